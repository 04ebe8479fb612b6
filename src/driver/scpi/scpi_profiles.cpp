/*
 * Looks up model profiles in kProfiles: by name regardless of case, by the first identity pattern
 * the trimmed *IDN? reply matches, or as a comma-separated list of names.
 */
#include "driver/scpi/scpi_profiles.h"

#include <string>

#include "driver/scpi/scpi_syntax.h"
#include "driver/specific/option_string.h"
#include "text/ascii.h"

namespace tqivi::scpi {

const ScpiProfile* FindProfile(std::string_view name) noexcept {
    for (const auto& profile : kProfiles)
        if (EqualsNoCase(profile.name, name)) return &profile;
    return nullptr;
}

const ScpiProfile& MatchProfile(std::string_view identity) noexcept {
    identity = Trim(identity);
    for (const auto& profile : kProfiles)
        if (GlobMatches(profile.identityPattern, identity)) return profile;
    // Falls back to the last row, the generic profile, whose pattern the header's static_assert
    // requires to be "*".
    return kProfiles.back();
}

std::string ProfileNames() {
    std::string names;
    for (const auto& profile : kProfiles)
        names += (names.empty() ? "" : ", ") + std::string(profile.name);
    return names;
}

}  // namespace tqivi::scpi
