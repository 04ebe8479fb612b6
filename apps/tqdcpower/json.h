// JSON text for the event lines: quoted strings and numbers, without a JSON library; and the
// UTF-8 check they share with the bench file.
#pragma once

#include <string>
#include <string_view>

namespace tqivi::cli {

/// text as a JSON string in quotes: the quote, the backslash and control characters escaped,
/// bytes that do not form UTF-8 replaced by U+FFFD so that the line stays valid JSON.
std::string JsonString(std::string_view text);

/// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool IsUtf8(std::string_view text);

/// The shortest text that reads back as value; null for NaN and the infinities, which JSON lacks.
std::string JsonNumber(double value);

}  // namespace tqivi::cli
