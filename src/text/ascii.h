// Small text helpers shared by the parsers and lookups of the core. ASCII only, whatever the
// process locale says.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace tqivi {

constexpr bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr char LowerAscii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// text without leading and trailing blanks.
constexpr std::string_view Trim(std::string_view text) noexcept {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

/// Whether two texts are equal without regard to the case of ASCII letters.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

/// text between double quotes. Appended piece by piece: g++ 12 at -O2 warns falsely about
/// "\"" + std::string(text).
inline std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '"').append(text).append(1, '"');
    return quoted;
}

/// text between double quotes for a message: control characters as \xNN, quote and backslash
/// after a backslash, and a text longer than maxLength cut there and followed by "...".
std::string QuotedVisible(std::string_view text, std::size_t maxLength = std::string_view::npos);

/// text with ASCII letters in lower case.
inline std::string ToLower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), LowerAscii);
    return lower;
}

}  // namespace tqivi
