// Parsing of instrument replies: numbers, booleans, registers, keywords, error queue, identity.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tqivi::scpi {

/// One entry of the instrument's error queue, as SYSTem:ERRor? reads it; code 0 is "no error".
struct InstrumentError {
    std::int32_t code = 0;
    std::string text;
};

/// The four fields of a *IDN? reply.
struct Identity {
    std::string manufacturer;
    std::string model;
    std::string serial;
    std::string firmware;
};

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
/// as it is.
std::optional<InstrumentError> ParseErrorReply(std::string_view reply);
/// Four comma-separated fields, each trimmed of blanks; commas after the third belong to the
/// fourth (firmware).
std::optional<Identity> ParseIdentity(std::string_view reply);

/// The error an in-band error line carries: "**ERROR [13-12-26 03:26:18]: -108,\"...\"" or
/// "**ERROR: 309,\"...\"" (the entry after the first ": "); nothing for other lines.
std::optional<InstrumentError> ParseErrorNotice(std::string_view line);

/// An error queue entry as an instrument writes it: `-222,"Data out of range"`, a quote in the
/// text doubled. ParseErrorReply reads it back unchanged.
std::string FormatErrorReply(const InstrumentError& error);

}  // namespace tqivi::scpi
