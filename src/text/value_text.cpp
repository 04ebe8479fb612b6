#include "text/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "text/ascii.h"
#include "tqivi/number.h"

namespace tqivi {
namespace {

struct Band {
    double lowest;  // smallest decimal exponent of the band
    std::int32_t exponent;
    std::string_view letter;
};

// Tested from the top; the last row takes everything below -15.
constexpr std::array<Band, 13> kBands{{
    {18, 18, "E"},
    {15, 15, "P"},
    {12, 12, "T"},
    {9, 9, "G"},
    {6, 6, "M"},
    {3, 3, "k"},
    {0, 0, ""},
    {-3, -3, "m"},
    {-6, -6, "u"},
    {-9, -9, "n"},
    {-12, -12, "p"},
    {-15, -15, "f"},
    {-HUGE_VAL, -18, "a"},
}};

const Band& BandOf(double value) {
    const double e = Log10Magnitude(value, true);
    return *std::find_if(kBands.begin(), kBands.end(),
                         [e](const Band& b) { return e >= b.lowest; });
}

/// Powers of ten as exact doubles where they exist: a division by 1e3 is closer than a
/// multiplication by 1e-3.
double Scale(double value, std::int32_t exponent) {
    const double power = std::pow(10.0, std::abs(exponent));
    return exponent >= 0 ? value / power : value * power;
}

/// The shortest decimal text of a non-negative finite value rounded to digits decimals, half
/// away from zero, done on the decimal digits so that 1.2345 rounds to 1.235 as it reads.
std::string RoundDecimal(double magnitude, std::int32_t digits) {
    std::array<char, 400> buffer{};  // fixed notation of the largest double is 309 digits
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                         std::chars_format::fixed);
    if (ec != std::errc{}) return std::string(kNotLiveText);
    std::string text(buffer.data(), end);
    std::size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
        text += '.';
    }
    const std::size_t wanted = point + 1 + static_cast<std::size_t>(digits);
    const bool roundUp = text.size() > wanted && text[wanted] >= '5';
    text.resize(wanted, '0');
    if (roundUp) {
        std::size_t at = text.size();
        for (;;) {
            if (at == 0) {
                text.insert(text.begin(), '1');
                break;
            }
            --at;
            if (text[at] == '.') continue;
            if (text[at] == '9') {
                text[at] = '0';
                continue;
            }
            ++text[at];
            break;
        }
    }
    if (digits == 0) text.pop_back();  // the point
    return text;
}

constexpr bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

struct Located {
    double value;
    std::size_t end;  // position after the number in the text
};

/// The leading number and where it ends.
std::optional<Located> LocateLeadingNumber(std::string_view text) noexcept {
    if (const auto whole = ParseNumber(text)) return Located{*whole, text.size()};
    const auto digit = std::find_if(text.begin(), text.end(), IsDigit);
    if (digit == text.end()) return std::nullopt;
    std::size_t from = static_cast<std::size_t>(digit - text.begin());
    // A sign, a point or a blank just before the first digit belongs to the number.
    if (from > 0 && ParseNumber(text.substr(from - 1, 2))) --from;
    while (from < text.size() && IsBlank(text[from])) ++from;
    const auto number = ParseNumberPrefix(text.substr(from));
    if (!number) return std::nullopt;  // out of range: no number rather than a shorter one
    const std::size_t end = from + number->length;
    // "0x1F" is hexadecimal, not a zero followed by words.
    const std::string_view matched = text.substr(from, number->length);
    if (end < text.size() && (text[end] == 'x' || text[end] == 'X') &&
        (matched == "0" || matched == "-0" || matched == "+0")) {
        return std::nullopt;
    }
    return Located{number->value, end};
}

}  // namespace

double Log10Magnitude(double x, bool zeroGivesZero) noexcept {
    if (x == 0.0 && zeroGivesZero) return 0.0;
    return std::log10(std::fabs(x));
}

EngineeringParts FormatEngineeringParts(double value, std::int32_t digits) {
    if (!std::isfinite(value)) return {" ", std::string(kNotLiveText), ""};
    digits = std::clamp(digits, std::int32_t{0}, kMaxDigits);
    const Band& band = BandOf(value);
    const double scaled = Scale(value, band.exponent);
    EngineeringParts parts;
    parts.sign = std::signbit(value) && value != 0.0 ? "" : " ";
    parts.number = RoundDecimal(std::fabs(scaled), digits);
    if (parts.sign.empty()) parts.number.insert(parts.number.begin(), '-');
    parts.prefix = std::string(band.letter);
    return parts;
}

std::string FormatEngineering(double value, std::int32_t digits) {
    const EngineeringParts parts = FormatEngineeringParts(value, digits);
    return parts.sign + parts.number + " " + parts.prefix;
}

std::int32_t PrefixExponent(std::string_view letter) noexcept {
    if (letter.size() != 1) return 0;
    for (const Band& band : kBands) {
        if (band.letter == letter) return band.exponent;
    }
    return 0;
}

std::optional<double> ParseLeadingNumber(std::string_view text) noexcept {
    const auto located = LocateLeadingNumber(text);
    if (!located) return std::nullopt;
    return located->value;
}

std::optional<EngineeringEntry> ParseEngineeringEntry(std::string_view text, std::string_view unit,
                                                      std::int32_t digits) {
    const auto located = LocateLeadingNumber(text);
    if (!located) return std::nullopt;
    std::int32_t exponent = 0;
    std::size_t at = located->end;
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at < text.size()) exponent = PrefixExponent(text.substr(at, 1));
    const double value = Scale(located->value, -exponent);
    if (!std::isfinite(value)) return std::nullopt;
    std::string display = FormatEngineering(value, digits);
    if (display.front() != '-') display.erase(0, 1);
    display += unit;
    return EngineeringEntry{value, std::move(display)};
}

}  // namespace tqivi
