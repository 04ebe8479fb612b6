// Parsing of instrument replies: numbers, booleans, registers, keywords, error queue; the identity
// and the error entry a host reads too are public (tqivi/scpi.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tqivi/scpi.h"

namespace tqivi::scpi {

// Every parser ignores blanks around the reply and returns nothing for any reply it cannot read.

/// The text inside double quotes around the whole reply ("\"BUS\"" gives BUS); else the reply.
std::string_view Unquoted(std::string_view reply) noexcept;
/// A decimal number (NR1, NR2 or NR3). SCPI's codes for not a number (9.91E37) and for an
/// overload (+9.9E37, -9.9E37) are no values: they give a quiet NaN, a reading that is not live.
std::optional<double> ParseNumberReply(std::string_view reply) noexcept;
/// "1"/"0" (also "ON"/"OFF" and "YES"/"NO", which some instruments answer).
std::optional<bool> ParseBooleanReply(std::string_view reply) noexcept;
/// A status register value: an unsigned NR1 that fits 32 bits.
std::optional<std::uint32_t> ParseRegisterReply(std::string_view reply) noexcept;
/// Position of the mnemonic ("IMMediate", "BUS", ...) the reply is a short or long form of.
std::optional<std::size_t> ParseKeywordReply(std::span<const std::string_view> mnemonics,
                                             std::string_view reply) noexcept;
/// `<code>,"<text>"`; a doubled quote inside the text stands for one. An unquoted text is taken
/// as it is. FormatErrorReply's text reads back unchanged.
std::optional<InstrumentError> ParseErrorReply(std::string_view reply);

/// The error an in-band error line carries: "**ERROR [13-12-26 03:26:18]: -108,\"...\"" or
/// "**ERROR: 309,\"...\"" (the entry after the first ": "); nothing for other lines.
std::optional<InstrumentError> ParseErrorNotice(std::string_view line);

}  // namespace tqivi::scpi
