// Parsing of the IVI option string given to Init ("Simulate=1, DriverSetup=...").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"

namespace tqivi {

struct InitOptions {
    std::optional<bool> simulate;
    /// Everything after "DriverSetup=", which by convention comes last and may hold commas.
    std::string driverSetup;
};

/// Parses comma-separated Name=Value pairs; names compare without regard to case. Returns the
/// problem in error and nothing when the text is malformed or names an unknown option.
std::optional<InitOptions> ParseOptionString(std::string_view text, std::string& error);

}  // namespace tqivi
