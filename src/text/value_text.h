// Value text of the user interface: engineering notation with metric prefixes, and the parsers
// that read typed entries back. Fixed to "." as the decimal separator, as the number grammar is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tqivi {

/// What a display shows instead of a value that is not current (or not a finite number).
inline constexpr std::string_view kNotLiveText = "- - -.- - -";

/// The pieces of an engineering text: the sign slot (" " unless negative), the printed number
/// and the prefix letter ("" for the band without one).
struct EngineeringParts {
    std::string sign;
    std::string number;
    std::string prefix;
};

/// Decimals are clamped to 0..kMaxDigits so a text stays short whatever a caller asks.
inline constexpr std::int32_t kMaxDigits = 15;

/// value scaled into its metric band and printed with digits decimals, rounded half away from
/// zero. The band is chosen before rounding, so 999.9996 with 3 digits prints 1000.000. A NaN or
/// infinite value gives the sign slot " ", kNotLiveText and no prefix.
EngineeringParts FormatEngineeringParts(double value, std::int32_t digits);

/// Sign slot + number + " " + prefix: 1234.5 with 3 digits gives " 1.235 k".
std::string FormatEngineering(double value, std::int32_t digits);

/// The exponent of a one-letter metric prefix ("k" 3, "m" -3, "M" 6, ...); 0 for anything else.
std::int32_t PrefixExponent(std::string_view letter) noexcept;

/// The finite decimal number a free text begins with, units and other words around it ignored
/// ("12.5 mV" 12.5, "Vout -3A" -3, ".5" 0.5); none when the text holds no number, or when what
/// it holds is out of range or written in another notation (hexadecimal).
std::optional<double> ParseLeadingNumber(std::string_view text) noexcept;

/// A typed entry read back: the value in base units and its normalised display with the unit.
struct EngineeringEntry {
    double value;
    std::string display;
};

/// Reads an entry such as "2.5k" or "-3 mV": the leading number, scaled by the prefix letter
/// that is the first non-blank character after it ("2.5 kV" 2500, "5 Amps" 5). The display is
/// FormatEngineering of the value without the sign slot's space, plus unit ("2.500 kV"). None
/// when the text holds no number or the scaled value is out of range.
std::optional<EngineeringEntry> ParseEngineeringEntry(std::string_view text, std::string_view unit,
                                                      std::int32_t digits);

/// The decimal logarithm of |x|; with zeroGivesZero, 0 for x = 0 (otherwise -infinity).
double Log10Magnitude(double x, bool zeroGivesZero) noexcept;

constexpr double MinOf(double a, double b) noexcept { return a <= b ? a : b; }
constexpr double MaxOf(double a, double b) noexcept { return a >= b ? a : b; }
constexpr std::int16_t BoolToBit(bool flag) noexcept { return flag ? 1 : 0; }

}  // namespace tqivi
