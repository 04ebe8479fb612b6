#include "tqivi/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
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

/// Whether a matched number that from_chars found out of range lies beyond the largest double
/// rather than below the smallest one, from the decimal exponent of its first significant digit.
/// Such numbers sit hundreds of decades away from 10^0, so a rough exponent decides exactly.
bool BeyondLargest(std::string_view number) noexcept {
    long long integerDigits = 0;  // significant digits before the point
    long long fractionZeros = 0;  // zeros after the point before the first significant digit
    bool significant = false;
    bool afterPoint = false;
    std::size_t at = 0;
    for (; at < number.size() && number[at] != 'e' && number[at] != 'E'; ++at) {
        const char c = number[at];
        if (c == '.') {
            afterPoint = true;
        } else if (c == '0' && !significant && afterPoint) {
            ++fractionZeros;
        } else if (IsDigit(c) && (significant || c != '0')) {
            significant = true;
            if (!afterPoint) ++integerDigits;
        }
    }
    long long exponent = 0;
    bool negative = false;
    if (at < number.size()) {
        ++at;
        if (number[at] == '+' || number[at] == '-') negative = number[at++] == '-';
        for (; at < number.size(); ++at)
            exponent = std::min(exponent * 10 + (number[at] - '0'), 1'000'000'000LL);
    }
    const long long leading = integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);
    return leading + (negative ? -exponent : exponent) >= 0;
}

struct Scanned {
    NumberReading reading;
    std::size_t length;
};

/// The grammar's match at the start of text with its value, whatever its range.
std::optional<Scanned> Scan(std::string_view text) noexcept {
    const std::size_t length = MatchNumber(text);
    if (length == 0) return std::nullopt;
    // from_chars takes no plus sign; the grammar has already checked everything else.
    const bool negative = text.front() == '-';
    const std::size_t sign = text.front() == '+' ? 1 : 0;
    const std::string_view number = text.substr(sign, length - sign);
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (end != number.data() + number.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        if (BeyondLargest(number)) {
            const double infinity = std::numeric_limits<double>::infinity();
            return Scanned{{negative ? -infinity : infinity, NumberRange::Overflow}, length};
        }
        return Scanned{{negative ? -0.0 : 0.0, NumberRange::Underflow}, length};
    }
    if (ec != std::errc{} || !std::isfinite(value)) return std::nullopt;
    return Scanned{{value, NumberRange::InRange}, length};
}

}  // namespace

std::optional<NumberPrefix> ParseNumberPrefix(std::string_view text) noexcept {
    const auto scanned = Scan(text);
    if (!scanned || scanned->reading.range != NumberRange::InRange) return std::nullopt;
    return NumberPrefix{scanned->reading.value, scanned->length};
}

std::optional<NumberReading> ReadNumber(std::string_view text) noexcept {
    text = Trim(text);
    const auto scanned = Scan(text);
    if (!scanned || scanned->length != text.size()) return std::nullopt;
    return scanned->reading;
}

std::optional<double> ParseNumber(std::string_view text) noexcept {
    const auto reading = ReadNumber(text);
    if (!reading || reading->range != NumberRange::InRange) return std::nullopt;
    return reading->value;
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
