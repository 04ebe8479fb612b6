/*
 * Helpers for the SCPI text that the driver and the server exchange: matching a mnemonic in its
 * short or long form, writing numbers with std::to_chars so the locale never matters, reading NRf
 * numbers, matching identity globs and telling a query line from a command. ParseDecimal checks
 * the whole shape with DecimalLength before std::from_chars converts, so from_chars never accepts
 * a form NRf does not allow.
 */
#include "driver/scpi/scpi_syntax.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "driver/specific/option_string.h"

namespace tqivi::scpi {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char Lower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

/// Length of the NRf number at the start of text, or 0 when it does not start with one.
std::size_t DecimalLength(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // digits counts integer and fraction digits together, so ".5" and "5." pass while a lone sign
    // or a lone "." gives 0.
    std::size_t digits = 0;
    const auto skipDigits = [&] {
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    };
    skipDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        skipDigits();
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t start = j;
        while (j < text.size() && IsDigit(text[j])) ++j;
        // An "E" with no exponent digits rejects the whole text rather than ending the number
        // before it: "5E" gives 0, while "-1.5E+3" gives 7.
        if (j == start) return 0;
        i = j;
    }
    return i;
}

}  // namespace

bool MnemonicMatches(std::string_view mnemonic, std::string_view word) noexcept {
    // The short form is the run of leading capitals and digits: for "VOLTage" it is "VOLT", so
    // "volt" and "VOLTAGE" match but "volta" does not.
    std::size_t shortLength = 0;
    while (shortLength < mnemonic.size() &&
           (IsUpper(mnemonic[shortLength]) || IsDigit(mnemonic[shortLength])))
        ++shortLength;
    return EqualsNoCase(word, mnemonic.substr(0, shortLength)) || EqualsNoCase(word, mnemonic);
}

std::string FormatNumber(double value) {
    std::array<char, 32> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} ? std::string(text.data(), end) : std::string("0");
}

std::string FormatReplyNumber(double value) {
    std::array<char, 32> text{};
    const auto [end, ec] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific);
    // Scientific format with no precision gives the shortest mantissa that reads back exactly:
    // 0.25 becomes "2.5e-01", and the loop below turns it into "2.5E-01".
    std::string result = ec == std::errc{} ? std::string(text.data(), end) : std::string("0e+00");
    for (char& c : result)
        if (c == 'e') c = 'E';
    return result;
}

std::optional<double> ParseDecimal(std::string_view text) noexcept {
    if (text.empty() || DecimalLength(text) != text.size()) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value beyond the range of a double, such as "1E999", fails here either as a from_chars
    // error or as an infinity, and gives nothing.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool GlobMatches(std::string_view pattern, std::string_view text) noexcept {
    // Greedy match with one backtrack point: the classic wildcard walk, linear in practice.
    std::size_t p = 0, t = 0;
    // star is the last '*' seen and resume is the text position it began to cover; on a mismatch
    // the star takes one more character and matching restarts just after the star.
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool IsQuery(std::string_view line) noexcept {
    char quote = 0;
    for (const char c : line) {
        if (quote != 0) {
            if (c == quote) quote = 0;  // a doubled quote closes and opens again
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '?') {
            return true;
        }
    }
    return false;
}

std::string Printable(std::string_view text, std::size_t maxLength) {
    return QuotedVisible(text, maxLength);
}

}  // namespace tqivi::scpi
