// JSON text for the event lines: quoted strings and numbers, without a JSON library.
#pragma once

#include <string>
#include <string_view>

#include "shared/plain_text.h"

namespace tqivi::cli {

/// The shortest text that reads back as value; null for NaN and the infinities, which JSON lacks.
std::string JsonNumber(double value);

}  // namespace tqivi::cli
