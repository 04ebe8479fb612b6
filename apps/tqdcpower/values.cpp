/*
 * Wraps the shared number grammar for whole numbers in the 32-bit range, and maps the accepted
 * on/off spellings to bool.
 */
#include "tqdcpower/values.h"

#include <limits>

#include "tqivi/number.h"

namespace tqivi::cli {

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    // Bounds given to the general parser make out-of-range text fail there, so the cast below
    // keeps the value.
    const auto value = tqivi::ParseInteger(text, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<bool> ParseOnOff(std::string_view text) {
    if (text == "on" || text == "true" || text == "yes" || text == "1") return true;
    if (text == "off" || text == "false" || text == "no" || text == "0") return false;
    return std::nullopt;
}

}  // namespace tqivi::cli
