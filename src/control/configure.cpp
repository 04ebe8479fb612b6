// The configure sequence of CIviDCPowerIOImp: every channel's settings to the driver, in order.
#include <string>

#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "errors/error_codes.h"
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

/// The configure steps of one channel, in their fixed order.
class ChannelSteps {
public:
    ChannelSteps(CIviDCPowerIOImp& io, CIviErrorReport& reporter, TQIviDCPowerChannel& channel)
        : io_(io),
          reporter_(reporter),
          driver_(reporter.Driver()),
          vi_(reporter.hSession()),
          channel_(channel),
          name_(channel.Name()),
          ch_(name_.c_str()) {}

    void Run(std::int32_t extensions) {
        Probe();
        Range();
        // c. Current limit, d. over-voltage protection.
        Step(kBaseGroup,
             driver_.ConfigureCurrentLimit(vi_, ch_, channel_.CurrentLimitBehavior(),
                                           channel_.CurrentLimit()),
             {Int("CurrentLimitBehavior", IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR,
                  channel_.CurrentLimitBehavior()),
              Real("CurrentLimit", IVIDCPWR_ATTR_CURRENT_LIMIT, channel_.CurrentLimit())});
        const bool levelWritten = Protection();
        if (extensions & tqividcpowerTriggerExt) Trigger();
        // f. Voltage level, g. output switch.
        if (!levelWritten) VoltageLevel();
        Step(
            kBaseGroup,
            driver_.ConfigureOutputEnabled(vi_, ch_, channel_.OutputEnabled() ? VI_TRUE : VI_FALSE),
            {Bool("OutputEnabled", IVIDCPWR_ATTR_OUTPUT_ENABLED, channel_.OutputEnabled())});
    }

private:
    ViStatus WriteProtection() {
        return driver_.ConfigureOVP(vi_, ch_, channel_.OVPEnabled() ? VI_TRUE : VI_FALSE,
                                    channel_.OVPLimit());
    }
    void ProtectionStep(ViStatus status) {
        Step(kBaseGroup, status,
             {Bool("OVPEnabled", IVIDCPWR_ATTR_OVP_ENABLED, channel_.OVPEnabled()),
              Real("OVPLimit", IVIDCPWR_ATTR_OVP_LIMIT, channel_.OVPLimit())},
             true);
    }
    void VoltageLevel() {
        Step(kBaseGroup, driver_.ConfigureVoltageLevel(vi_, ch_, channel_.VoltageLevel()),
             {Real("VoltageLevel", IVIDCPWR_ATTR_VOLTAGE_LEVEL, channel_.VoltageLevel())}, true);
    }

    /// d. The protection. A supply refuses a protection limit below the voltage level still
    /// set, so a bench lowered in one step (12 V with OVP at 15 V, then 5 V with OVP at 10 V)
    /// takes the new level first, then the limit. Only when the instrument reports a level set
    /// above the new limit, and a new level below the limit in force: no moment has a level
    /// above the protection in force, and the protection is never off in between. Returns
    /// whether the level (f) is written already.
    bool Protection() {
        const ViStatus status = WriteProtection();
        if (status >= 0 || !LevelFirstHelps()) {
            ProtectionStep(status);
            return false;
        }
        VoltageLevel();
        ProtectionStep(WriteProtection());
        return true;
    }
    bool LevelFirstHelps() {
        if (channel_.OVPLimit() < channel_.VoltageLevel()) return false;  // impossible itself
        ViReal64 levelSet = 0.0;
        ViReal64 limitInForce = 0.0;
        return driver_.GetAttributeViReal64(vi_, ch_, IVIDCPWR_ATTR_VOLTAGE_LEVEL, &levelSet) ==
                   VI_SUCCESS &&
               driver_.GetAttributeViReal64(vi_, ch_, IVIDCPWR_ATTR_OVP_LIMIT, &limitInForce) ==
                   VI_SUCCESS &&
               levelSet > channel_.OVPLimit() && channel_.VoltageLevel() <= limitInForce;
    }

    /// a. An unknown channel stops here, before anything of it is written.
    void Probe() {
        const ViStatus probe = driver_.ConfigureOutputRange(vi_, ch_, IVIDCPWR_VAL_RANGE_VOLTAGE,
                                                            channel_.VoltageRange());
        reporter_.IviCheckError(probe, kBaseGroup, kCheckQuiet, name_);
        if (probe == IVI_ERROR_BADCHANNELNAME) reporter_.DoStdError(-kErrInvalidChannelName, name_);
    }

    /// b. The range, by mode; a mode outside -1, 0, 1 writes none.
    void Range() {
        switch (channel_.OutputRangeMode()) {
            case tqividcpowerAutomatic:
                Step(kBaseGroup,
                     driver_.ConfigureOutputRange(vi_, ch_, IVIDCPWR_VAL_RANGE_VOLTAGE,
                                                  channel_.VoltageLevel()),
                     {Real("VoltageLevel", IVIDCPWR_ATTR_VOLTAGE_LEVEL, channel_.VoltageLevel())});
                break;
            case tqividcpowerUseCurrentRange:
                Step(kBaseGroup,
                     driver_.ConfigureOutputRange(vi_, ch_, IVIDCPWR_VAL_RANGE_CURRENT,
                                                  channel_.CurrentRange()),
                     {Real("CurrentRange", IVIDCPWR_ATTR_CURRENT_LIMIT, channel_.CurrentRange())});
                break;
            case tqividcpowerUseVoltageRange:
                Step(kBaseGroup,
                     driver_.ConfigureOutputRange(vi_, ch_, IVIDCPWR_VAL_RANGE_VOLTAGE,
                                                  channel_.VoltageRange()),
                     {Real("VoltageRange", IVIDCPWR_ATTR_VOLTAGE_LEVEL, channel_.VoltageRange())});
                break;
            default:
                break;
        }
    }

    /// e. The trigger source; the triggered levels only for a source other than immediate.
    void Trigger() {
        Step(kTriggerGroup, driver_.ConfigureTriggerSource(vi_, ch_, channel_.TriggerSource()),
             {Int("TriggerSource", IVIDCPWR_ATTR_TRIGGER_SOURCE, channel_.TriggerSource())});
        if (channel_.TriggerSource() == tqividcpowerTrigImmediate) return;
        Step(kTriggerGroup,
             driver_.ConfigureTriggeredVoltageLevel(vi_, ch_, channel_.TriggeredVoltageLevel()),
             {Real("TriggeredVoltageLevel", IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL,
                   channel_.TriggeredVoltageLevel())});
        Step(kTriggerGroup,
             driver_.ConfigureTriggeredCurrentLimit(vi_, ch_, channel_.TriggeredCurrentLimit()),
             {Real("TriggeredCurrentLimit", IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT,
                   channel_.TriggeredCurrentLimit())});
    }

    bool Accepted(const ValueCheck& check) {
        switch (check.kind) {
            case ValueCheck::Kind::Real:
                return io_.CheckAttributeViReal64(check.attribute, check.real, name_);
            case ValueCheck::Kind::Int:
                return io_.CheckAttributeViInt32(check.attribute, check.integer, name_);
            case ValueCheck::Kind::Bool:
                return io_.CheckAttributeViBoolean(check.attribute, check.boolean, name_);
        }
        return true;
    }

    /// A step succeeds on a status of 0 or a warning (which is announced). On an error, the
    /// values that fed the call are checked one by one so that the report names the property
    /// the driver refuses; when it accepts them all, its own error is reported. A step of the
    /// level or the protection (levelPair) names OVPLimit when the limit is below the level.
    void Step(std::string_view group, ViStatus status, std::initializer_list<ValueCheck> checks,
              bool levelPair = false) {
        if (status >= 0) {
            if (status > 0) reporter_.IviCheckError(status, group, 0, name_);
            return;
        }
        reporter_.IviCheckError(status, group, kCheckQuiet, name_);
        for (const ValueCheck& check : checks)
            if (!Accepted(check))
                reporter_.DoStdError(-kErrInvalidArgument,
                                     ErrorSource(channel_.ObjectPath(), check.property), status,
                                     name_);
        if (levelPair && channel_.OVPLimit() < channel_.VoltageLevel())
            reporter_.DoStdError(-kErrInvalidArgument,
                                 ErrorSource(channel_.ObjectPath(), "OVPLimit"), status, name_);
        reporter_.IviCheckError(status, {}, 0, name_);
        // A status outside every driver family is not raised by the check; it still ends
        // the configure.
        throw TQIviError(status, std::string(group),
                         reporter_.FormatIviMessage(status, name_, true));
    }

    CIviDCPowerIOImp& io_;
    CIviErrorReport& reporter_;
    IIviDCPwr& driver_;
    const ViSession vi_;
    TQIviDCPowerChannel& channel_;
    const std::string name_;
    const char* const ch_;
};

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
    ChannelSteps(*this, *reporter_, channel).Run(extensions);
}

}  // namespace tqivi
