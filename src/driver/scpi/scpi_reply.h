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

/// A decimal number (NR1, NR2 or NR3).
std::optional<double> ParseNumberReply(std::string_view reply) noexcept;
/// "1"/"0" (also "ON"/"OFF", which some instruments answer).
std::optional<bool> ParseBooleanReply(std::string_view reply) noexcept;
/// A status register value: an unsigned NR1 that fits 32 bits.
std::optional<std::uint32_t> ParseRegisterReply(std::string_view reply) noexcept;
/// Position of the mnemonic ("IMMediate", "BUS", ...) the reply is a short or long form of.
std::optional<std::size_t> ParseKeywordReply(std::span<const std::string_view> mnemonics,
                                             std::string_view reply) noexcept;
/// `<code>,"<text>"`; a doubled quote inside the text stands for one. An unquoted text is taken
/// as it is.
std::optional<InstrumentError> ParseErrorReply(std::string_view reply);
/// Four comma-separated fields, each trimmed of blanks.
std::optional<Identity> ParseIdentity(std::string_view reply);

/// An error queue entry as an instrument writes it: `-222,"Data out of range"`, a quote in the
/// text doubled. ParseErrorReply reads it back unchanged.
std::string FormatErrorReply(const InstrumentError& error);

}  // namespace tqivi::scpi
