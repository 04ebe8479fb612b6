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

/// text safe to print on one line of a terminal: tabs and line breaks become blanks, other
/// control characters (C0, DEL, C1) and bytes that do not form UTF-8 are written as \xNN, so
/// that nothing a file or an instrument sends can break a line or drive the terminal.
/// Well-formed UTF-8 text stays as it is.
std::string OneLine(std::string_view text);

/// The columns text takes on a terminal: one per code point, two for East Asian wide and
/// fullwidth characters and emoji, none for combining marks and zero-width characters (a small
/// table of ranges, the same whatever the locale); bytes that do not form UTF-8 count one each.
std::size_t DisplayWidth(std::string_view text);
/// text followed by blanks up to width columns (by DisplayWidth); never cut.
std::string PadRight(std::string text, std::size_t width);
/// Blanks, then text, up to width columns (by DisplayWidth); never cut.
std::string PadLeft(const std::string& text, std::size_t width);

/// text between double quotes, as a message names what it quotes.
std::string Quoted(std::string_view text);
/// text without leading and trailing blanks (space, tab, line breaks, vertical tab, form feed).
std::string_view Trim(std::string_view text);
/// text with the ASCII letters in lower case, whatever the locale.
std::string ToLower(std::string_view text);

/// value with decimals digits after the point ("5.000"), or in scientific form once it reaches
/// 1e15 ("9.900e+37"), so that no digit is cut or made up; "nan", "inf", "-inf" for the rest.
/// Through std::to_chars: the same text whatever the locale.
std::string FormatNumber(double value, int decimals);

}  // namespace tqivi::cli
