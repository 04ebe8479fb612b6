/*
 * Formats doubles for the JSON lines: to_chars without a precision gives the shortest round-trip
 * form in a 32-byte buffer, and null when the value is not finite.
 */
#include "tqdcpower/json.h"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace tqivi::cli {

std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, result.ptr};
}

}  // namespace tqivi::cli
