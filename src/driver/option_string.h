// Parsing of the IVI option string given to Init ("Simulate=1, DriverSetup=...").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tqivi {

struct InitOptions {
    std::optional<bool> simulate;
    /// Everything after "DriverSetup=", which by convention comes last and may hold commas.
    std::string driverSetup;
};

/// Parses comma-separated Name=Value pairs; names compare without regard to case. Returns the
/// problem in error and nothing when the text is malformed or names an unknown option.
std::optional<InitOptions> ParseOptionString(std::string_view text, std::string& error);

/// Whether two ASCII texts are equal without regard to case.
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;

}  // namespace tqivi
