/*
 * Ties one Tango device to one output of a logical name. init_device reads the LogicalName and
 * Output properties, and TakeOutput gets the shared Supply, claims the channel and opens the
 * session. delete_device gives the claim back. problem_ holds the reason for any failure: Channel
 * throws it and State and Status report it. dev_state and dev_status both go through Assess, which
 * checks in order whether an output is held, whether a session is open, the link, whether the
 * settings are configured, and then the output's protection and enable state.
 */
#include "tqtango/output_device.h"

#include "tqivi/enums.h"
#include "tqivi/error.h"

namespace tqtango {

namespace {

std::string ErrorText(const tqivi::TQIviError& error) {
    return "error " + std::to_string(error.Number()) + ": " + error.Description();
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string LinkLostText(const std::string& logicalName) {
    return "The link to the instrument of " + Quoted(logicalName) +
           " is lost; run Init once the instrument is back.";
}

}  // namespace

OutputDevice::OutputDevice(Tango::DeviceClass* deviceClass, std::string& name, Supplies& supplies)
    : Tango::Device_5Impl(deviceClass, name), supplies_(supplies) {
    init_device();
}

OutputDevice::~OutputDevice() { delete_device(); }

void OutputDevice::init_device() {
    // Cleared so that a reason from an earlier Init does not outlive a rerun.
    problem_.clear();
    if (!Tango::Util::_UseDb) {
        problem_ =
            "The device properties need a database: run the server with -file=<path> "
            "rather than -nodb.";
        return;
    }
    // Both properties are fetched in one call; indices 0 and 1 follow this order.
    Tango::DbData properties{Tango::DbDatum("LogicalName"), Tango::DbDatum("Output")};
    get_db_device()->get_property(properties);
    // Cleared so that a property removed since the last Init reads as empty instead of keeping its
    // old value.
    logicalName_.clear();
    output_.clear();
    if (!properties[0].is_empty()) properties[0] >> logicalName_;
    if (!properties[1].is_empty()) properties[1] >> output_;
    if (logicalName_.empty() || output_.empty()) {
        problem_ =
            "The device properties LogicalName and Output name the output this device "
            "serves; set both, then run Init.";
        return;
    }
    TakeOutput();
}

// A failed claim, for example an output another device already serves, leaves channel_ null and
// the device in FAULT. A failed Open keeps the channel, so settings stay readable and writable,
// and the reason is kept in problem_.
void OutputDevice::TakeOutput() {
    try {
        supply_ = supplies_.Get(logicalName_);
        channel_ = supply_->Claim(output_, get_name());
    } catch (const tqivi::TQIviError& error) {
        problem_ = ErrorText(error);
        return;
    }
    try {
        supply_->Open();
    } catch (const tqivi::TQIviError& error) {
        problem_ = "Init failed with " + ErrorText(error);
    }
}

void OutputDevice::delete_device() {
    // Releases only when the claim succeeded, so a device whose claim failed does not drop another
    // device's entry.
    if (supply_ && channel_) supply_->Release(output_);
    channel_.reset();
    supply_.reset();
}

tqivi::TQIviDCPowerChannel& OutputDevice::Channel() {
    if (!channel_) Tango::Except::throw_exception("TQTango_NoOutput", problem_, get_name());
    return *channel_;
}

Supply& OutputDevice::OutputSupply() {
    // Called only for its exception when no output is held.
    Channel();
    return *supply_;
}

Tango::DevState OutputDevice::dev_state() {
    const Condition condition = Assess();
    set_state(condition.state);
    return condition.state;
}

Tango::ConstDevString OutputDevice::dev_status() {
    // Kept in a member because the returned pointer must stay valid after the call.
    status_ = Assess().status;
    return status_.c_str();
}

OutputDevice::Condition OutputDevice::Assess() {
    if (!channel_) return {Tango::FAULT, problem_};
    const std::string name = Quoted(logicalName_);
    if (!supply_->Control().SessionOpen()) {
        return {Tango::UNKNOWN,
                "No session is open to " + name +
                    (problem_.empty() ? ": run Init or Configure." : "; " + problem_)};
    }
    // An open session clears a problem from an earlier failed Open, for example after a later
    // Configure has opened it.
    problem_.clear();
    if (supply_->LinkLost()) return {Tango::FAULT, LinkLostText(logicalName_)};
    if (!supply_->Configured())
        return {Tango::STANDBY, "A session to " + name +
                                    " is open; its settings are not configured: run Configure."};
    return AssessOutput();
}

OutputDevice::Condition OutputDevice::AssessOutput() {
    const std::string output = "Output " + Quoted(output_) + " of " + Quoted(logicalName_);
    bool overVoltage = false;
    bool overCurrent = false;
    try {
        // A query error means FAULT when the link is lost and UNKNOWN otherwise.
        overVoltage = channel_->QueryOutputState(tqivi::tqividcpowerOutputOverVoltage);
        overCurrent = channel_->QueryOutputState(tqivi::tqividcpowerOutputOverCurrent);
    } catch (const tqivi::TQIviError& error) {
        if (supply_->LinkLost()) return {Tango::FAULT, LinkLostText(logicalName_)};
        return {Tango::UNKNOWN,
                "The state of " + Quoted(output_) + " is unknown: " + ErrorText(error)};
    }
    if (overVoltage || overCurrent) {
        // Names over-voltage when both protections have tripped.
        return {Tango::ALARM, output + " tripped on " +
                                  (overVoltage ? "over-voltage" : "over-current") +
                                  "; run ResetOutputProtection once the cause is gone."};
    }
    if (channel_->OutputEnabled()) return {Tango::ON, output + " is on."};
    return {Tango::OFF, output + " is off."};
}

}  // namespace tqtango
