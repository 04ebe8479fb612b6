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

struct ScpiOptions {
    std::chrono::milliseconds timeout = kDefaultTimeout;  ///< for connecting and for each reply
    const ScpiProfile* profile = nullptr;                 ///< forced; nullptr: by *IDN?
    /// errors=keep: the entries queued before Init are read and kept for the error query instead
    /// of being cleared with the rest of the status.
    bool keepErrors = false;
};

/// Parses "timeout=2000; profile=TQ-DUAL-2; errors=keep"; keys compare without regard to case and a
/// later key overrides an earlier one. Returns nothing and the key and problem in error otherwise.
std::optional<ScpiOptions> ParseScpiOptions(std::string_view text, std::string& error);

}  // namespace tqivi::scpi
