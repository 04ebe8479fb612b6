// Checks and clean-ups of text that came from a file or an instrument, shared by the hosts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tqivi::cli {

/// Length of the well-formed UTF-8 sequence starting at text[i]; 0 when there is none (a stray
/// continuation byte, an overlong form, a surrogate, a code point above U+10FFFF, a cut tail).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

/// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool IsUtf8(std::string_view text);

/// text as a JSON string in quotes: the quote, the backslash and control characters (DEL too)
/// escaped, bytes that do not form UTF-8 replaced by U+FFFD. A JSON string is also a TOML basic
/// string, so the bench file writes its texts with it.
std::string JsonString(std::string_view text);

/// text with control characters turned into blanks, so that it stays on one line.
std::string OneLine(std::string_view text);

}  // namespace tqivi::cli
