#include "text/number.h"

#include <charconv>
#include <cmath>
#include <string>

#include "text/ascii.h"

namespace tqivi {
namespace {

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

std::size_t CountDigits(std::string_view text, std::size_t from) noexcept {
    std::size_t at = from;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at - from;
}

/// Length of the grammar's longest match at the start of text, 0 when none.
std::size_t MatchNumber(std::string_view text) noexcept {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t whole = CountDigits(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = CountDigits(text, at + 1);
        if (whole + fraction > 0) at += 1 + fraction;
    }
    if (whole + fraction == 0) return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const std::size_t digits = CountDigits(text, exponent);
        if (digits > 0) at = exponent + digits;
    }
    return at;
}

}  // namespace

std::optional<NumberPrefix> ParseNumberPrefix(std::string_view text) noexcept {
    const std::size_t length = MatchNumber(text);
    if (length == 0) return std::nullopt;
    // from_chars takes no plus sign; the grammar has already checked everything else.
    const std::size_t sign = text.front() == '+' ? 1 : 0;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + sign, text.data() + length, value);
    if (ec != std::errc{} || end != text.data() + length || !std::isfinite(value)) {
        return std::nullopt;
    }
    return NumberPrefix{value, length};
}

std::optional<double> ParseNumber(std::string_view text) noexcept {
    text = Trim(text);
    const auto number = ParseNumberPrefix(text);
    if (!number || number->length != text.size()) return std::nullopt;
    return number->value;
}

std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min,
                                         std::int64_t max) noexcept {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && !IsDigit(text.front())) return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < min ||
        value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tqivi
