/*
 * Checks settings against the instrument with a session of its own. It clones the settings under a
 * fresh error reporter that shares the control's class driver and session server. It then
 * initializes and configures that session through a separate I/O object and closes it again. The
 * first error announced on the way, or otherwise the state the session reached, becomes the
 * VerifyOutcome.
 */
#include "widgets/pages/configuration_verify.h"

#include <memory>

#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "errors/error_handler.h"
#include "tqivi/enums.h"

namespace tqivi {

VerifyOutcome VerifyConfiguration(const CIviDCPowerPropImp& settings,
                                  const CIviErrorReport& control) {
    SessionServerFactory server;
    // The factory stays empty when the control has no session server; otherwise it hands out that
    // same server.
    if (const auto& shared = control.SessionServer()) server = [shared] { return shared; };
    auto reporter = std::make_shared<CIviErrorReport>(control.SharedDriver(), server);
    // The clone reports to the new reporter, so the check's errors and state never reach the
    // control's reporter.
    const auto store = settings.Clone(nullptr, reporter);
    if (!store->Enabled())
        return {VerifyResult::NothingVerified,
                "Nothing was verified: the control is not enabled, so no session was opened."};

    std::string failure;
    const ScopedConnection errors = reporter->Error.Connect(
        [&failure](std::int32_t, const std::string&, const std::string& description) {
            // Only the first error is kept. An empty description is replaced so that it still
            // marks the check as failed.
            if (failure.empty()) failure = description.empty() ? "(no description)" : description;
        });
    bool configured = false;
    {
        CIviDCPowerIOImp io;
        io.Construct(store, reporter);
        ErrorFrame("Verify", ErrorMode::Announce, reporter.get(), [&] {
            io.Init(false, false, "", tqiviNoOp);
            io.Configure(true);
            // If Init or Configure throws, this line is not reached and configured stays false.
            configured = reporter->State() == kStateConfigured;
        });
        // The session is this check's own: it goes whatever happened above.
        ErrorFrame("Verify", ErrorMode::Announce, reporter.get(), [&] {
            // The session is closed only when Init got as far as opening it.
            if (reporter->IsInitialized()) io.CloseSession();
        });
    }
    // An announced error takes precedence over the state reached.
    if (!failure.empty()) return {VerifyResult::Failed, failure};
    if (!configured)
        return {VerifyResult::Failed, "The session did not reach the configured state."};
    return {VerifyResult::Verified, {}};
}

}  // namespace tqivi
