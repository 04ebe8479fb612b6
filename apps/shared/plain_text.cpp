/*
 * Works on text as UTF-8 bytes, without a locale. Utf8SequenceLength is the core: IsUtf8, OneLine,
 * DisplayWidth and JsonString walk the text by the lengths it returns and each handles a 0 in its
 * own way. DisplayWidth decodes each sequence with CodePoint and looks it up in two range tables,
 * and the padding helpers measure with it. The remaining helpers trim, lower-case, quote and
 * format numbers.
 */
#include "shared/plain_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <system_error>

namespace tqivi::cli {

namespace {

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    // Bytes past the end read as 0, which is no continuation byte, so a sequence cut short by the
    // end yields 0 without reading out of range.
    const auto at = [&](std::size_t k) -> unsigned char {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    const unsigned char lead = at(0);
    const auto continuation = [&](std::size_t k) { return InRange(at(k), 0x80, 0xBF); };
    if (lead < 0x80) return 1;
    // Leads C0 and C1 could only spell overlong two-byte forms, so the range starts at C2; é is C3
    // A9 and gives 2.
    if (InRange(lead, 0xC2, 0xDF)) return continuation(1) ? 2 : 0;
    if (InRange(lead, 0xE0, 0xEF)) {
        // Narrowing the second byte rejects overlong forms after E0 and, after ED, the surrogates
        // U+D800 to U+DFFF.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return InRange(at(1), low, high) && continuation(2) ? 3 : 0;
    }
    if (InRange(lead, 0xF0, 0xF4)) {
        // After F0 the second byte must be 90 or more, to rule out overlong forms; after F4 at
        // most 8F, which caps the code point at U+10FFFF. Leads above F4 fall through to 0.
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return InRange(at(1), low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// Empty text counts as well-formed.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string OneLine(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(text.size());
    const auto escape = [&](unsigned char byte) {
        line += "\\x";
        line += kHex[byte >> 4];
        line += kHex[byte & 0xF];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceLength(text, i);
        // C1 controls are the two-byte sequences C2 80 to C2 9F.
        const bool c1 =
            length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        // Each of these becomes one blank, so a line break in a reply cannot split the printed
        // line.
        if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f') {
            line += ' ';
            ++i;
            continue;
        }
        // A bad byte (length 0) is escaped alone and the scan resumes at the next byte; a C1
        // control escapes both its bytes, so C2 85 becomes \xC2\x85.
        if (length == 0 || byte < 0x20 || byte == 0x7F || c1) {
            for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k)
                escape(static_cast<unsigned char>(text[i + k]));
            i += std::max<std::size_t>(length, 1);
            continue;
        }
        line.append(text.substr(i, length));
        i += length;
    }
    return line;
}

namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

/// Combining marks and zero-width characters: no column of their own.
constexpr CodeRange kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

/// East Asian wide and fullwidth characters, and the emoji blocks: two columns each.
constexpr CodeRange kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

bool InRanges(std::span<const CodeRange> ranges, char32_t code) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [code](const CodeRange& r) { return code >= r.first && code <= r.last; });
}

/// The code point of the well-formed sequence of length bytes at text[i].
char32_t CodePoint(std::string_view text, std::size_t i, std::size_t length) {
    // Indexed by the length; entry 0 is never used. C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(text[i]) & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return code;
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {  // a byte that is no UTF-8 is shown as one column
            ++width;
            ++i;
            continue;
        }
        const char32_t code = CodePoint(text, i, length);
        // The wide table is checked first; a code point in neither table takes one column.
        if (InRanges(kWide, code)) {
            width += 2;
        } else if (!InRanges(kZeroWidth, code)) {
            ++width;
        }
        i += length;
    }
    return width;
}

// Width is in columns, not bytes: "日本" takes 4, so padding it to 6 adds 2 blanks although it is
// already 6 bytes long.
std::string PadRight(std::string text, std::size_t width) {
    const std::size_t has = DisplayWidth(text);
    if (has < width) text.append(width - has, ' ');
    return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
    const std::size_t has = DisplayWidth(text);
    return has < width ? std::string(width - has, ' ') + text : text;
}

std::string Quoted(std::string_view text) {
    // Appended piece by piece: g++ 12 at -O2 warns falsely about "\"" + std::string(text).
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '"').append(text).append(1, '"');
    return quoted;
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\r\v\f";
    const std::size_t first = text.find_first_not_of(kBlanks);
    // Empty or all-blank text gives an empty view; the result points into text, so it is valid
    // only as long as the caller's storage.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string ToLower(std::string_view text) {
    std::string lower(text);
    // Only A to Z change; bytes from 0x80 up pass through, so UTF-8 sequences stay intact.
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

std::string FormatNumber(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // The switch compares the absolute value, so -2e15 is written in scientific form too.
    const auto format =
        std::fabs(value) < 1e15 ? std::chars_format::fixed : std::chars_format::scientific;
    std::string text(32, '\0');
    // to_chars fails when the buffer is too short, as fixed form with many decimals can be; the
    // buffer doubles until the text fits.
    for (;;) {
        const auto result =
            std::to_chars(text.data(), text.data() + text.size(), value, format, decimals);
        if (result.ec == std::errc()) {
            text.resize(static_cast<std::size_t>(result.ptr - text.data()));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

std::string JsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {  // DEL too, so that TOML takes the text
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                    break;
                }
                // A well-formed sequence, ASCII included, is copied whole; continue skips the ++i
                // below because i has already moved past it.
                if (const std::size_t length = Utf8SequenceLength(text, i); length > 0) {
                    out.append(text.substr(i, length));
                    i += length;
                    continue;
                }
                out += "\\ufffd";
                break;
        }
        ++i;
    }
    out += '"';
    return out;
}

}  // namespace tqivi::cli
