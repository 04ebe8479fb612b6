// The configure sequence of CIviDCPowerIOImp: every channel's settings to the driver, in order.
#include <string>

#include "control/settings_store.h"
#include "driver/driver_io.h"
#include "errors/error_codes.h"
#include "errors/error_reporter.h"
#include "tqivi/channels.h"

namespace tqivi {

namespace {

/// One value that fed a failing driver call, to be checked against the driver so that the
/// report names the property the driver refuses.
struct ValueCheck {
    std::string_view property;
    ViAttr attribute;
    enum class Kind { Real, Int, Bool } kind;
    double real = 0.0;
    std::int32_t integer = 0;
    bool boolean = false;
};

ValueCheck Real(std::string_view property, ViAttr attribute, double value) {
    return {property, attribute, ValueCheck::Kind::Real, value, 0, false};
}
ValueCheck Int(std::string_view property, ViAttr attribute, std::int32_t value) {
    return {property, attribute, ValueCheck::Kind::Int, 0.0, value, false};
}
ValueCheck Bool(std::string_view property, ViAttr attribute, bool value) {
    return {property, attribute, ValueCheck::Kind::Bool, 0.0, 0, value};
}

constexpr std::string_view kBaseGroup = "Base";
constexpr std::string_view kTriggerGroup = "Trigger";

}  // namespace

void CIviDCPowerIOImp::Configure(bool suppressEvent) {
    const std::shared_ptr<CIviDCPowerPropImp> store = store_;
    CIviErrorReport& reporter = *reporter_;
    const auto& channels = *store->Channels();
    const ErrorSource source(store->ObjectPath(), "Configure");
    if (channels.Count() == 0) reporter.DoStdError(-kErrNoChannels, source);
    if (!store->Enabled()) return;

    const std::int32_t found = reporter.State();
    try {
        Init(false, false, "", tqiviNoOp);
        reporter.CheckForValidState(kStateNotInitialized | kStateBusy, source, true);
        m_oTimer.SetEnabled(false);
        const std::string capabilities = GetAttributeViString(IVIDCPWR_ATTR_GROUP_CAPABILITIES, "");
        const std::int32_t extensions = store->Extensions();
        CheckExtensions(extensions, capabilities);
        for (std::int32_t i = 0; i < channels.Count(); ++i)
            ConfigureChannel(**(channels.begin() + i), extensions);
        m_oTimer.SetInterval(store->AutoQueryInterval());
        m_oTimer.SetEnabled(autoQuery_);
        reporter.SetState(kStateConfigured);
    } catch (...) {
        // A call refused because another operation runs leaves that operation's state alone;
        // otherwise an open session falls back to Initialized.
        const bool refusedWhileBusy = found == kStateBusy && reporter.State() == kStateBusy;
        if (!refusedWhileBusy && reporter.State() > kStateNotInitialized)
            reporter.SetState(kStateInitialized);
        throw;
    }
    if (!suppressEvent) Configured();
}

void CIviDCPowerIOImp::ConfigureChannel(TQIviDCPowerChannel& channel, std::int32_t extensions) {
    CIviErrorReport& reporter = *reporter_;
    IIviDCPwr& driver = reporter.Driver();
    const ViSession vi = reporter.hSession();
    const std::string& name = channel.Name();
    const char* ch = name.c_str();

    // A step succeeds on a status of 0 or a warning (which is announced). On an error, the
    // values that fed the call are checked one by one so that the report names the property
    // the driver refuses; when it accepts them all, its own error is reported.
    const auto step = [&](std::string_view group, ViStatus status,
                          std::initializer_list<ValueCheck> checks) {
        if (status >= 0) {
            if (status > 0) reporter.IviCheckError(status, group, 0, name);
            return;
        }
        reporter.IviCheckError(status, group, kCheckQuiet, name);
        for (const ValueCheck& check : checks) {
            bool accepted = true;
            switch (check.kind) {
                case ValueCheck::Kind::Real:
                    accepted = CheckAttributeViReal64(check.attribute, check.real, name);
                    break;
                case ValueCheck::Kind::Int:
                    accepted = CheckAttributeViInt32(check.attribute, check.integer, name);
                    break;
                case ValueCheck::Kind::Bool:
                    accepted = CheckAttributeViBoolean(check.attribute, check.boolean, name);
                    break;
            }
            if (!accepted)
                reporter.DoStdError(-kErrInvalidArgument,
                                    ErrorSource(channel.ObjectPath(), check.property), status,
                                    name);
        }
        reporter.IviCheckError(status, {}, 0, name);
        // A status outside every driver family is not raised by the check; it still ends
        // the configure.
        throw TQIviError(status, std::string(group), reporter.FormatIviMessage(status, name, true));
    };

    // a. Probe: an unknown channel stops here, before anything of it is written.
    const ViStatus probe =
        driver.ConfigureOutputRange(vi, ch, IVIDCPWR_VAL_RANGE_VOLTAGE, channel.VoltageRange());
    reporter.IviCheckError(probe, kBaseGroup, kCheckQuiet, name);
    if (probe == IVI_ERROR_BADCHANNELNAME) reporter.DoStdError(-kErrInvalidChannelName, name);

    // b. Range, by mode.
    switch (channel.OutputRangeMode()) {
        case tqividcpowerAutomatic:
            step(kBaseGroup,
                 driver.ConfigureOutputRange(vi, ch, IVIDCPWR_VAL_RANGE_VOLTAGE,
                                             channel.VoltageLevel()),
                 {Real("VoltageLevel", IVIDCPWR_ATTR_VOLTAGE_LEVEL, channel.VoltageLevel())});
            break;
        case tqividcpowerUseCurrentRange:
            step(kBaseGroup,
                 driver.ConfigureOutputRange(vi, ch, IVIDCPWR_VAL_RANGE_CURRENT,
                                             channel.CurrentRange()),
                 {Real("CurrentRange", IVIDCPWR_ATTR_CURRENT_LIMIT, channel.CurrentRange())});
            break;
        case tqividcpowerUseVoltageRange:
            step(kBaseGroup,
                 driver.ConfigureOutputRange(vi, ch, IVIDCPWR_VAL_RANGE_VOLTAGE,
                                             channel.VoltageRange()),
                 {Real("VoltageRange", IVIDCPWR_ATTR_VOLTAGE_LEVEL, channel.VoltageRange())});
            break;
        default:
            break;
    }

    // c. Current limit, d. over-voltage protection.
    step(kBaseGroup,
         driver.ConfigureCurrentLimit(vi, ch, channel.CurrentLimitBehavior(),
                                      channel.CurrentLimit()),
         {Int("CurrentLimitBehavior", IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR,
              channel.CurrentLimitBehavior()),
          Real("CurrentLimit", IVIDCPWR_ATTR_CURRENT_LIMIT, channel.CurrentLimit())});
    step(kBaseGroup,
         driver.ConfigureOVP(vi, ch, channel.OVPEnabled() ? VI_TRUE : VI_FALSE, channel.OVPLimit()),
         {Bool("OVPEnabled", IVIDCPWR_ATTR_OVP_ENABLED, channel.OVPEnabled()),
          Real("OVPLimit", IVIDCPWR_ATTR_OVP_LIMIT, channel.OVPLimit())});

    // e. Trigger values, only with the trigger extension; levels only for a non-immediate source.
    if (extensions & tqividcpowerTriggerExt) {
        step(kTriggerGroup, driver.ConfigureTriggerSource(vi, ch, channel.TriggerSource()),
             {Int("TriggerSource", IVIDCPWR_ATTR_TRIGGER_SOURCE, channel.TriggerSource())});
        if (channel.TriggerSource() != tqividcpowerTrigImmediate) {
            step(kTriggerGroup,
                 driver.ConfigureTriggeredVoltageLevel(vi, ch, channel.TriggeredVoltageLevel()),
                 {Real("TriggeredVoltageLevel", IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL,
                       channel.TriggeredVoltageLevel())});
            step(kTriggerGroup,
                 driver.ConfigureTriggeredCurrentLimit(vi, ch, channel.TriggeredCurrentLimit()),
                 {Real("TriggeredCurrentLimit", IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT,
                       channel.TriggeredCurrentLimit())});
        }
    }

    // f. Voltage level, g. output switch.
    step(kBaseGroup, driver.ConfigureVoltageLevel(vi, ch, channel.VoltageLevel()),
         {Real("VoltageLevel", IVIDCPWR_ATTR_VOLTAGE_LEVEL, channel.VoltageLevel())});
    step(kBaseGroup,
         driver.ConfigureOutputEnabled(vi, ch, channel.OutputEnabled() ? VI_TRUE : VI_FALSE),
         {Bool("OutputEnabled", IVIDCPWR_ATTR_OUTPUT_ENABLED, channel.OutputEnabled())});
}

}  // namespace tqivi
