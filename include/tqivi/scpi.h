// The SCPI a host reads and writes when it talks to an instrument in its own words through
// direct I/O (DriverAccess): whether a line asks for a reply, the *IDN? reply, error queue entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tqivi/export.h"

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

/// Whether a program line asks for a reply: a '?' outside its quoted strings ("*IDN?",
/// "VOLT 5;VOLT?"; not DISP:TEXT "why?").
TQIVI_EXPORT bool IsQuery(std::string_view line) noexcept;

/// Four comma-separated fields, each trimmed of blanks; commas after the third belong to the
/// fourth (firmware). Nothing for a reply of fewer fields.
TQIVI_EXPORT std::optional<Identity> ParseIdentity(std::string_view reply);

/// An error queue entry as an instrument writes it: `-222,"Data out of range"`, a quote in the
/// text doubled.
TQIVI_EXPORT std::string FormatErrorReply(const InstrumentError& error);

/// text for an error message: in double quotes, control characters shown as \xHH, cut after
/// maxLength characters with "..." so that a long reply does not flood the message.
TQIVI_EXPORT std::string Printable(std::string_view text, std::size_t maxLength = 80);

}  // namespace tqivi::scpi
