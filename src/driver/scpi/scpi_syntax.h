// Pieces of SCPI syntax shared by the driver and the server: mnemonics, numbers, identity globs;
// what a host needs too is public (tqivi/scpi.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tqivi/scpi.h"

namespace tqivi::scpi {

/// Whether word is the short or the long form of a mnemonic written as "VOLTage" (the leading
/// upper-case letters are the short form), compared without regard to case.
bool MnemonicMatches(std::string_view mnemonic, std::string_view word) noexcept;

/// A finite number as the driver writes it into a command: the shortest text that reads back
/// as the same double, independent of the locale ("5", "0.25", "1e-05").
std::string FormatNumber(double value);

/// A finite number as the server answers a query: NR3 with the shortest exact mantissa
/// ("5E+00", "2.5E-01").
std::string FormatReplyNumber(double value);

/// A decimal number in SCPI's NRf form: [+|-] digits [. digits] [E [+|-] digits], also ".5" and
/// "5."; nothing for any other text (hexadecimal, "inf", "nan", blanks inside) or when it does
/// not fit a finite double.
std::optional<double> ParseDecimal(std::string_view text) noexcept;

/// Whether text matches pattern without regard to case; '*' in the pattern stands for any run of
/// characters, every other character for itself.
bool GlobMatches(std::string_view pattern, std::string_view text) noexcept;

}  // namespace tqivi::scpi
