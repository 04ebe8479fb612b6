// Parsing of the values the command line gives: numbers, whole numbers, on/off; quoting for
// messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace tqivi::cli {

using tqivi::Quoted;

/// A finite decimal number, the whole text ("5", "0.25", "1e-3"); none otherwise.
std::optional<double> ParseNumber(std::string_view text);
/// A whole number in the 32-bit range, the whole text; none otherwise.
std::optional<std::int32_t> ParseInteger(std::string_view text);
/// on/off, true/false, yes/no, 1/0; none otherwise.
std::optional<bool> ParseOnOff(std::string_view text);

}  // namespace tqivi::cli
