/*
 * Builds a double-quoted, printable form of arbitrary bytes for messages: control bytes are
 * escaped, and text longer than maxLength is cut.
 */
#include "text/ascii.h"

namespace tqivi {

std::string QuotedVisible(std::string_view text, std::size_t maxLength) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string_view shown = text.substr(0, maxLength);
    std::string result = "\"";
    result.reserve(shown.size() + 5);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes below 0x20 and DEL become \xNN, so a tab prints as \x09; bytes from 0x80
        // upward pass through unchanged.
        if (byte < 0x20 || byte == 0x7F) {
            result += "\\x";
            result += kHex[byte >> 4];
            result += kHex[byte & 0x0F];
        } else {
            if (c == '"' || c == '\\') result += '\\';
            result += c;
        }
    }
    result += shown.size() < text.size() ? "\"..." : "\"";
    return result;
}

}  // namespace tqivi
