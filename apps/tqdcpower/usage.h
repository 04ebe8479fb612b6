// The usage texts of tqdcpower and its commands.
#pragma once

#include <string_view>

namespace tqivi::cli {

/// The text for command ("demo", "list", "run", "bench", "bench config", ..., "help"); the
/// overview for "" or an unknown name.
std::string_view UsageText(std::string_view command);

}  // namespace tqivi::cli
