// DriverAccess: the class driver and the open session of a control, for a host that calls the
// class driver itself: to read what the instrument holds without a Configure and without touching
// the control's error record, or to talk to the instrument in its own words (direct I/O).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tqivi/class_driver.h"
#include "tqivi/export.h"
#include "tqivi/ivi_types.h"

namespace tqivi {

class TQIviDCPower;
class TQIviDCPowerChannel;

/// Holds the control by reference: the control outlives it. Driver() and Session() are for calls
/// while SessionOpen() is true; the control opens and closes the session (Init, CloseSession).
class TQIVI_EXPORT DriverAccess {
public:
    /// A class-driver call on the control's session; returns its status.
    using Call = std::function<ViStatus(IIviDCPwr& driver, ViSession session)>;

    explicit DriverAccess(TQIviDCPower& control) : control_(control) {}

    /// Whether the control has a driver session open.
    bool SessionOpen() const;
    /// The class driver the control opened its session through.
    IIviDCPwr& Driver() const;
    /// The handle of the control's open session.
    ViSession Session() const;
    /// The text the control's errors give for status: the driver's message and the session's
    /// elaboration, callText naming what was called (a channel name, a command).
    std::string StatusText(ViStatus status, std::string_view callText) const;

    /// Runs call as a member of the control named procedure would: a failing status or a
    /// failure inside call is announced as IviError and then thrown as TQIviError, whatever
    /// ExceptionOnError says, with the control's object path and procedure as its source; a
    /// warning is announced as IviWarning. Returns the status (positive: a warning, or what the
    /// call says a positive status means, such as the size a cut reply needed).
    ViStatus Checked(std::string_view procedure, const Call& call);
    /// The same for a call on one channel: the channel's object path, ".", procedure is the
    /// source.
    ViStatus Checked(const TQIviDCPowerChannel& channel, std::string_view procedure,
                     const Call& call);

private:
    TQIviDCPower& control_;
};

}  // namespace tqivi
