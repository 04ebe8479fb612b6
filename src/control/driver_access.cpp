/*
 * Lets outside code reach the driver through the control's error reporter. It offers the session
 * state, the driver interface, the session handle and message text. Checked runs a caller's driver
 * call in a raising error frame and checks the returned status against an error source.
 */
#include "tqivi/driver_access.h"

#include "control/control_access.h"
#include "errors/error_handler.h"
#include "tqivi/channel.h"

namespace tqivi {

namespace {

ViStatus CheckedCall(CIviErrorReport& reporter, std::string_view procedure,
                     const ErrorSource& source, const DriverAccess::Call& call) {
    // Always raises, whatever the control's ExceptionOnError says.
    return ErrorFrame(procedure, ErrorMode::Raise, &reporter, [&] {
        const ViStatus status = call(reporter.Driver(), reporter.hSession());
        // A failing status is handed to IviCheckError; when that does not raise, the status is
        // returned unchanged.
        reporter.IviCheckError(status, source);
        return status;
    });
}

}  // namespace

bool DriverAccess::SessionOpen() const { return ControlAccess::Reporter(control_).IsInitialized(); }

IIviDCPwr& DriverAccess::Driver() const { return ControlAccess::Reporter(control_).Driver(); }

ViSession DriverAccess::Session() const { return ControlAccess::Reporter(control_).hSession(); }

std::string DriverAccess::StatusText(ViStatus status, std::string_view callText) const {
    return ControlAccess::Reporter(control_).FormatIviMessage(status, callText, true);
}

ViStatus DriverAccess::Checked(std::string_view procedure, const Call& call) {
    CIviErrorReport& reporter = ControlAccess::Reporter(control_);
    return CheckedCall(reporter, procedure, ErrorSource(reporter.ObjectPath(), procedure), call);
}

ViStatus DriverAccess::Checked(const TQIviDCPowerChannel& channel, std::string_view procedure,
                               const Call& call) {
    // For a channel the operation gets a leading dot, so procedure "Measure" becomes ".Measure"
    // under the channel's object path.
    const std::string operation = "." + std::string(procedure);
    return CheckedCall(ControlAccess::Reporter(control_), procedure,
                       ErrorSource(channel.ObjectPath(), operation), call);
}

}  // namespace tqivi
