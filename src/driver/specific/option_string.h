// Parsing of the IVI option string given to Init ("Simulate=1, DriverSetup=...") and of the
// "key=value;key=value" options a specific driver is opened with.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/ascii.h"

namespace tqivi {

struct InitOptions {
    std::optional<bool> simulate;
    /// Everything after "DriverSetup=", which by convention comes last and may hold commas.
    std::string driverSetup;
};

/// Parses comma-separated Name=Value pairs; names compare without regard to case. Returns the
/// problem in error and nothing when the text is malformed or names an unknown option.
std::optional<InitOptions> ParseOptionString(std::string_view text, std::string& error);

/// One "key=value" of a specific driver's options (DriverSetup::options); each text without its
/// surrounding blanks.
struct DriverOption {
    std::string_view text;  ///< the whole part
    std::string_view key;
    std::string_view value;
};

/// Calls visit with each part of a specific driver's options in order, skipping empty parts;
/// the driver judges keys and values. Stops and returns false at the first part without "=",
/// with the problem in error, or where visit returns false (having set error itself).
bool VisitDriverOptions(std::string_view text, std::string& error,
                        const std::function<bool(const DriverOption&)>& visit);

}  // namespace tqivi
