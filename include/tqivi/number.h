// The one number grammar of the system: every option, setting, entry and reply parser we own
// reads numbers through these functions, so a text means the same number everywhere; a host that
// reads numbers from its user reads them so too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tqivi/export.h"

namespace tqivi {

/// A number read from the start of a text and how many characters it took.
struct NumberPrefix {
    double value;
    std::size_t length;
};

/// The finite decimal number at the very start of text: an optional sign ("+" or "-"), digits
/// with an optional fraction (".5" and "5." count), an optional exponent ("e-3"). No "inf",
/// "nan" or hexadecimal, and a value beyond the range of double (either way) is no number.
TQIVI_EXPORT std::optional<NumberPrefix> ParseNumberPrefix(std::string_view text) noexcept;

/// The whole text, blanks around it allowed, as one finite decimal number.
TQIVI_EXPORT std::optional<double> ParseNumber(std::string_view text) noexcept;

/// Where a number the grammar matched lies against the range of double.
enum class NumberRange {
    InRange,
    Overflow,   ///< beyond the largest double, either sign
    Underflow,  ///< nearer to zero than the smallest double
};

/// A number read whatever its range: an overflow holds an infinity of its sign, an underflow a
/// zero of its sign.
struct NumberReading {
    double value;
    NumberRange range;
};

/// The whole text as ParseNumber reads it, but telling a number out of the range of double
/// from a text that is no number (which gives none).
TQIVI_EXPORT std::optional<NumberReading> ReadNumber(std::string_view text) noexcept;

/// The whole text, blanks around it allowed, as a decimal integer of the given width: an
/// optional sign and digits only; a value outside the type's range is no number.
TQIVI_EXPORT std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min,
                                                      std::int64_t max) noexcept;

}  // namespace tqivi
