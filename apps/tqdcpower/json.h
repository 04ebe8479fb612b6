// JSON text for the event lines: quoted strings and numbers, without a JSON library.
#pragma once

#include <string>
#include <string_view>

#include "shared/plain_text.h"

namespace tqivi::cli {

/// text as a JSON string in quotes: the quote, the backslash and control characters escaped,
/// bytes that do not form UTF-8 replaced by U+FFFD so that the line stays valid JSON.
std::string JsonString(std::string_view text);

/// The shortest text that reads back as value; null for NaN and the infinities, which JSON lacks.
std::string JsonNumber(double value);

}  // namespace tqivi::cli
