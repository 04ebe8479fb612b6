// What a SCPI session is opened with: the driver options (the resource: scpi_resource.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_resource.h"

namespace tqivi::scpi {

inline constexpr std::chrono::milliseconds kDefaultTimeout{5000};
inline constexpr std::chrono::milliseconds kMaxTimeout{600000};

/// How a serial port is set; the logical name's options baud, databits, parity, stopbits, flow
/// and lineend.
struct SerialSettings {
    enum class Parity : unsigned char { None, Even, Odd };
    enum class Flow : unsigned char { None, XonXoff, RtsCts };
    unsigned baud = 9600;
    unsigned dataBits = 8;  ///< 5 to 8
    Parity parity = Parity::None;
    unsigned stopBits = 1;  ///< 1 or 2
    Flow flow = Flow::None;
    std::string lineEnd = "\n";  ///< ends each line both ways: "\n", "\r\n" or "\r"
};

struct ScpiOptions {
    std::chrono::milliseconds timeout = kDefaultTimeout;  ///< for connecting and for each reply
    const ScpiProfile* profile = nullptr;                 ///< forced; nullptr: by *IDN?
    /// errors=keep: the entries queued before Init are read and kept for the error query instead
    /// of being cleared with the rest of the status.
    bool keepErrors = false;
    SerialSettings serial;
    /// The first serial option given, empty for none: only serial resources take them.
    std::string serialOption;
};

/// Parses "timeout=2000; profile=TQ-DUAL-2; errors=keep; baud=115200"; keys compare without regard
/// to case and a later key overrides an earlier one. Returns nothing and the key and problem in
/// error otherwise.
std::optional<ScpiOptions> ParseScpiOptions(std::string_view text, std::string& error);

}  // namespace tqivi::scpi
