// VerifyConfiguration: checks a page's settings against the instrument without touching the
// control that the settings will later be applied to.
#pragma once

#include <string>

namespace tqivi {

class CIviDCPowerPropImp;
class CIviErrorReport;

enum class VerifyResult { Verified, Failed, NothingVerified };

struct VerifyOutcome {
    VerifyResult result;
    /// Why it failed, or why nothing was verified; empty when verified.
    std::string description;
};

/// Opens a session of its own to the settings' logical name, through the control's class driver
/// and session server, configures it with the settings and closes it again. Verified only when
/// the session reached the configured state with no error announced on the way (whether the
/// settings raise errors or not). The control's own session, settings and events are untouched.
VerifyOutcome VerifyConfiguration(const CIviDCPowerPropImp& settings,
                                  const CIviErrorReport& control);

}  // namespace tqivi
