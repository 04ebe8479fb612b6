#include "shared/plain_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace tqivi::cli {

namespace {

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) -> unsigned char {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    const unsigned char lead = at(0);
    const auto continuation = [&](std::size_t k) { return InRange(at(k), 0x80, 0xBF); };
    if (lead < 0x80) return 1;
    if (InRange(lead, 0xC2, 0xDF)) return continuation(1) ? 2 : 0;
    if (InRange(lead, 0xE0, 0xEF)) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return InRange(at(1), low, high) && continuation(2) ? 3 : 0;
    }
    if (InRange(lead, 0xF0, 0xF4)) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return InRange(at(1), low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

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
        if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f') {
            line += ' ';
            ++i;
            continue;
        }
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

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        // Combining diacritical marks (U+0300 to U+036F: CC 80 to CD AF) add no column.
        const auto lead = static_cast<unsigned char>(text[i]);
        const bool combining =
            length == 2 &&
            (lead == 0xCC || (lead == 0xCD && static_cast<unsigned char>(text[i + 1]) < 0xB0));
        if (!combining) ++width;
        i += std::max<std::size_t>(length, 1);
    }
    return width;
}

std::string PadRight(std::string text, std::size_t width) {
    const std::size_t has = DisplayWidth(text);
    if (has < width) text.append(width - has, ' ');
    return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
    const std::size_t has = DisplayWidth(text);
    return has < width ? std::string(width - has, ' ') + text : text;
}

std::string FormatNumber(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    const auto format =
        std::fabs(value) < 1e15 ? std::chars_format::fixed : std::chars_format::scientific;
    std::string text(32, '\0');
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
