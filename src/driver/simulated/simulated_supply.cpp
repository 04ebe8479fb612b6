#include "driver/simulated/simulated_supply.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/option_string.h"
#include "driver/simulated/output_attributes.h"
#include "driver/simulated/output_model.h"
#include "driver/simulated/simulated_options.h"
#include "driver/simulated/simulated_statuses.h"
#include "driver/simulated/supply_capabilities.h"

namespace tqivi {

namespace {

using sim::Function;
using sim::OutputModel;
using sim::Range;

/// The session-wide attributes; all are read-only.
struct SessionAttribute {
    ViAttr id;
    std::string_view name;
    std::string_view type;
};

constexpr std::array kSessionAttributes{
    SessionAttribute{IVIDCPWR_ATTR_GROUP_CAPABILITIES, "group capabilities", "ViString"},
    SessionAttribute{IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, "driver prefix", "ViString"},
    SessionAttribute{IVIDCPWR_ATTR_ERROR_ELABORATION, "error elaboration", "ViString"},
    SessionAttribute{IVIDCPWR_ATTR_SIMULATE, "simulate", "ViBoolean"},
    SessionAttribute{IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, "class version",
                     "ViInt32"},
};

const SessionAttribute* FindSessionAttribute(ViAttr id, std::string_view type) {
    const auto* found = sim::FindAttribute(kSessionAttributes, id);
    return found != nullptr && found->type == type ? found : nullptr;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string WithUnit(double value, std::string_view unit) {
    return unit.empty() ? Number(value) : Number(value) + " " + std::string(unit);
}

std::string Hex(ViStatus status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

class SimulatedSupply final : public ISpecificDriver {
public:
    explicit SimulatedSupply(sim::SimulatedOptions options)
        : groups_(options.groups),
          missing_(options.missing),
          classVersion_(options.classVersion),
          warning_(options.warning),
          warningOn_(options.warningOn) {
        outputs_.reserve(options.outputs.size());
        for (auto& output : options.outputs)
            outputs_.emplace_back(std::move(output.name), output.limits, output.loadOhms);
    }

    ViStatus close() override { return VI_SUCCESS; }

    ViStatus ConfigureOutputRange(ViConstString channel, ViInt32 rangeType,
                                  ViReal64 range) override {
        // One range per output spans all its limits: a valid request selects it.
        return OnOutput(Function::ConfigureOutputRange, channel, [&](OutputModel& out) {
            if (const ViStatus s = CheckValue(out, "range type", {}, sim::kRangeTypes, rangeType))
                return s;
            return rangeType == IVIDCPWR_VAL_RANGE_CURRENT
                       ? CheckValue(out, "current range", "A", out.Limits().current, range)
                       : CheckValue(out, "voltage range", "V", out.Limits().voltage, range);
        });
    }

    ViStatus ConfigureCurrentLimit(ViConstString channel, ViInt32 behavior,
                                   ViReal64 limit) override {
        return OnOutput(Function::ConfigureCurrentLimit, channel, [&](OutputModel& out) {
            if (const ViStatus s = Check(out, sim::kCurrentLimitBehavior, behavior)) return s;
            if (const ViStatus s = Check(out, sim::kCurrentLimit, limit)) return s;
            auto settings = out.Settings();
            settings.currentLimitBehavior = behavior;
            settings.currentLimit = limit;
            out.Configure(settings);
            return VI_SUCCESS;
        });
    }

    ViStatus ConfigureOVP(ViConstString channel, ViBoolean enabled, ViReal64 limit) override {
        return OnOutput(Function::ConfigureOVP, channel, [&](OutputModel& out) {
            if (const ViStatus s = Check(out, sim::kOvpLimit, limit)) return s;
            auto settings = out.Settings();
            settings.ovpEnabled = enabled != VI_FALSE;
            settings.ovpLimit = limit;
            out.Configure(settings);
            return VI_SUCCESS;
        });
    }

    ViStatus ConfigureTriggerSource(ViConstString channel, ViInt32 source) override {
        return OnOutput(Function::ConfigureTriggerSource, channel,
                        [&](OutputModel& out) { return Set(out, sim::kTriggerSource, source); });
    }
    ViStatus ConfigureTriggeredVoltageLevel(ViConstString channel, ViReal64 level) override {
        return OnOutput(Function::ConfigureTriggeredVoltageLevel, channel, [&](OutputModel& out) {
            return Set(out, sim::kTriggeredVoltageLevel, level);
        });
    }
    ViStatus ConfigureTriggeredCurrentLimit(ViConstString channel, ViReal64 limit) override {
        return OnOutput(Function::ConfigureTriggeredCurrentLimit, channel, [&](OutputModel& out) {
            return Set(out, sim::kTriggeredCurrentLimit, limit);
        });
    }
    ViStatus ConfigureVoltageLevel(ViConstString channel, ViReal64 level) override {
        return OnOutput(Function::ConfigureVoltageLevel, channel,
                        [&](OutputModel& out) { return Set(out, sim::kVoltageLevel, level); });
    }
    ViStatus ConfigureOutputEnabled(ViConstString channel, ViBoolean enabled) override {
        return OnOutput(Function::ConfigureOutputEnabled, channel, [&](OutputModel& out) {
            auto settings = out.Settings();
            settings.outputEnabled = enabled != VI_FALSE;
            out.Configure(settings);
            return VI_SUCCESS;
        });
    }

    ViStatus Initiate() override {
        return Run(Function::Initiate, [&] {
            for (auto& out : outputs_) out.Initiate();
            return VI_SUCCESS;
        });
    }
    ViStatus Abort() override {
        return Run(Function::Abort, [&] {
            for (auto& out : outputs_) out.Abort();
            return VI_SUCCESS;
        });
    }
    ViStatus SendSoftwareTrigger() override {
        return Run(Function::SendSoftwareTrigger, [&] {
            bool fired = false;
            for (auto& out : outputs_) fired = out.Trigger(IVIDCPWR_VAL_SOFTWARE_TRIG) || fired;
            if (!fired)
                return Fail(TQSIMDCPWR_ERROR_NOT_ARMED,
                            "software trigger while no output waits for one: Initiate arms the "
                            "outputs whose trigger source is 2 (software)");
            return VI_SUCCESS;
        });
    }

    ViStatus ResetOutputProtection(ViConstString channel) override {
        return OnOutput(Function::ResetOutputProtection, channel, [](OutputModel& out) {
            out.ResetProtection();
            return VI_SUCCESS;
        });
    }

    ViStatus QueryMaxCurrentLimit(ViConstString channel, ViReal64 voltageLevel,
                                  ViReal64* maxCurrentLimit) override {
        return OnOutput(Function::QueryMaxCurrentLimit, channel, [&](OutputModel& out) {
            if (maxCurrentLimit == nullptr) return NullPointer("maxCurrentLimit");
            if (const ViStatus s = Check(out, sim::kVoltageLevel, voltageLevel)) return s;
            *maxCurrentLimit = out.MaxCurrentLimit(voltageLevel);
            return VI_SUCCESS;
        });
    }
    ViStatus QueryMaxVoltageLevel(ViConstString channel, ViReal64 currentLimit,
                                  ViReal64* maxVoltageLevel) override {
        return OnOutput(Function::QueryMaxVoltageLevel, channel, [&](OutputModel& out) {
            if (maxVoltageLevel == nullptr) return NullPointer("maxVoltageLevel");
            if (const ViStatus s = Check(out, sim::kCurrentLimit, currentLimit)) return s;
            *maxVoltageLevel = out.MaxVoltageLevel(currentLimit);
            return VI_SUCCESS;
        });
    }
    ViStatus QueryOutputState(ViConstString channel, ViInt32 outputState,
                              ViBoolean* inState) override {
        return OnOutput(Function::QueryOutputState, channel, [&](OutputModel& out) {
            if (inState == nullptr) return NullPointer("inState");
            if (const ViStatus s =
                    CheckValue(out, "output state", {}, sim::kOutputStates, outputState))
                return s;
            *inState = out.InState(outputState) ? VI_TRUE : VI_FALSE;
            return VI_SUCCESS;
        });
    }
    ViStatus Measure(ViConstString channel, ViInt32 measurementType,
                     ViReal64* measurement) override {
        return OnOutput(Function::Measure, channel, [&](OutputModel& out) {
            if (measurement == nullptr) return NullPointer("measurement");
            if (const ViStatus s = CheckValue(out, "measurement type", {}, sim::kMeasurementTypes,
                                              measurementType))
                return s;
            *measurement = measurementType == IVIDCPWR_VAL_MEASURE_CURRENT ? out.Reading().current
                                                                           : out.Reading().voltage;
            return VI_SUCCESS;
        });
    }

    ViStatus GetAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean* value) override {
        return Run(Function::GetAttributeViBoolean, [&] {
            if (value == nullptr) return NullPointer("value");
            if (const auto* attr = sim::FindAttribute(sim::kBooleanAttributes, id))
                return OnAttributeOutput(*attr, channel, [&](OutputModel& out) {
                    *value = out.Settings().*attr->setting ? VI_TRUE : VI_FALSE;
                    return VI_SUCCESS;
                });
            if (FindSessionAttribute(id, "ViBoolean") == nullptr)
                return UnknownAttribute(id, "ViBoolean");
            return OnSession(channel, [&] {
                *value = VI_TRUE;  // IVIDCPWR_ATTR_SIMULATE
                return VI_SUCCESS;
            });
        });
    }
    ViStatus GetAttributeViInt32(ViConstString channel, ViAttr id, ViInt32* value) override {
        return Run(Function::GetAttributeViInt32, [&] {
            if (value == nullptr) return NullPointer("value");
            if (const auto* attr = sim::FindAttribute(sim::kInt32Attributes, id))
                return OnAttributeOutput(*attr, channel, [&](OutputModel& out) {
                    *value = out.Settings().*attr->setting;
                    return VI_SUCCESS;
                });
            if (FindSessionAttribute(id, "ViInt32") == nullptr)
                return UnknownAttribute(id, "ViInt32");
            return OnSession(channel, [&] {
                *value = classVersion_;  // IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION
                return VI_SUCCESS;
            });
        });
    }
    ViStatus GetAttributeViReal64(ViConstString channel, ViAttr id, ViReal64* value) override {
        return Run(Function::GetAttributeViReal64, [&] {
            if (value == nullptr) return NullPointer("value");
            const auto* attr = sim::FindAttribute(sim::kRealAttributes, id);
            if (attr == nullptr) return UnknownAttribute(id, "ViReal64");
            return OnAttributeOutput(*attr, channel, [&](OutputModel& out) {
                *value = out.Settings().*attr->setting;
                return VI_SUCCESS;
            });
        });
    }
    ViStatus GetAttributeViSession(ViConstString /*channel*/, ViAttr id,
                                   ViSession* /*value*/) override {
        return Run(Function::GetAttributeViSession,
                   [&] { return UnknownAttribute(id, "ViSession"); });
    }
    ViStatus GetAttributeViString(ViConstString channel, ViAttr id, std::string& value) override {
        return Run(Function::GetAttributeViString, [&] {
            if (FindSessionAttribute(id, "ViString") == nullptr)
                return UnknownAttribute(id, "ViString");
            return OnSession(channel, [&] {
                value = SessionText(id);
                return VI_SUCCESS;
            });
        });
    }

    ViStatus CheckAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean) override {
        return Run(Function::CheckAttributeViBoolean, [&] {
            // Any value is a valid boolean: non-zero reads as true.
            if (const auto* attr = sim::FindAttribute(sim::kBooleanAttributes, id))
                return OnAttributeOutput(*attr, channel, [](OutputModel&) { return VI_SUCCESS; });
            return ReadOnlyOrUnknown(channel, id, "ViBoolean");
        });
    }
    ViStatus CheckAttributeViInt32(ViConstString channel, ViAttr id, ViInt32 value) override {
        return Run(Function::CheckAttributeViInt32, [&] {
            if (const auto* attr = sim::FindAttribute(sim::kInt32Attributes, id))
                return OnAttributeOutput(
                    *attr, channel, [&](OutputModel& out) { return Check(out, *attr, value); });
            return ReadOnlyOrUnknown(channel, id, "ViInt32");
        });
    }
    ViStatus CheckAttributeViReal64(ViConstString channel, ViAttr id, ViReal64 value) override {
        return Run(Function::CheckAttributeViReal64, [&] {
            if (const auto* attr = sim::FindAttribute(sim::kRealAttributes, id))
                return OnAttributeOutput(
                    *attr, channel, [&](OutputModel& out) { return Check(out, *attr, value); });
            return ReadOnlyOrUnknown(channel, id, "ViReal64");
        });
    }
    ViStatus CheckAttributeViSession(ViConstString channel, ViAttr id, ViSession) override {
        return Run(Function::CheckAttributeViSession,
                   [&] { return ReadOnlyOrUnknown(channel, id, "ViSession"); });
    }
    ViStatus CheckAttributeViString(ViConstString channel, ViAttr id, ViConstString) override {
        return Run(Function::CheckAttributeViString,
                   [&] { return ReadOnlyOrUnknown(channel, id, "ViString"); });
    }

    std::string ErrorMessage(ViStatus status) const override {
        for (const auto& entry : kSimulatedStatusTexts)
            if (entry.status == status) return std::string(entry.text);
        if (warning_ != VI_SUCCESS && status == warning_)
            return "Warning injected by the simulated supply (option warning=" + Hex(status) + ").";
        return {};
    }

private:
    ViStatus Fail(ViStatus status, std::string elaboration) {
        elaboration_ = std::move(elaboration);
        return status;
    }

    ViStatus NullPointer(std::string_view argument) {
        return Fail(IVI_ERROR_INVALID_VALUE, "the " + std::string(argument) + " pointer is null");
    }

    /// Runs call when the session offers function; the injected warning replaces its success.
    template <class Call>
    ViStatus Run(Function function, Call&& call) {
        const auto& info = sim::Info(function);
        if (missing_.test(static_cast<std::size_t>(function)))
            return Fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                        std::string(info.name) + " is not offered by this simulated supply " +
                            "(option missing)");
        if (!groups_.test(sim::Bit(info.group)))
            return Fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                        std::string(info.name) + " belongs to IviDCPwr" +
                            std::string(sim::GroupName(info.group)) +
                            ", which this simulated supply does not have (option groups)");
        const ViStatus status = call();
        if (status == VI_SUCCESS && info.mayWarn && (!warningOn_ || *warningOn_ == function))
            return warning_;
        return status;
    }

    template <class Call>
    ViStatus OnOutput(Function function, ViConstString channel, Call&& call) {
        return Run(function, [&] { return WithOutput(channel, call); });
    }

    template <class Call>
    ViStatus WithOutput(ViConstString channel, Call&& call) {
        const std::string_view name = channel != nullptr ? channel : "";
        for (auto& out : outputs_)
            if (EqualsNoCase(out.Name(), name)) return call(out);
        return Fail(IVI_ERROR_BADCHANNELNAME, "channel \"" + std::string(name) +
                                                  "\" is not an output of this supply (" +
                                                  OutputList() + ")");
    }

    /// A per-output attribute: its group must be present and the channel must name an output.
    template <class Attribute, class Call>
    ViStatus OnAttributeOutput(const Attribute& attr, ViConstString channel, Call&& call) {
        if (!groups_.test(sim::Bit(attr.group)))
            return Fail(IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED,
                        "attribute " + std::to_string(attr.id) + " (" + std::string(attr.name) +
                            ") belongs to IviDCPwr" + std::string(sim::GroupName(attr.group)) +
                            ", which this simulated supply does not have (option groups)");
        return WithOutput(channel, call);
    }

    /// A session-wide attribute: channel "" or any output's name.
    template <class Call>
    ViStatus OnSession(ViConstString channel, Call&& call) {
        if (channel == nullptr || *channel == '\0') return call();
        return WithOutput(channel, [&](OutputModel&) { return call(); });
    }

    ViStatus ReadOnlyOrUnknown(ViConstString channel, ViAttr id, std::string_view type) {
        const auto* attr = FindSessionAttribute(id, type);
        if (attr == nullptr) return UnknownAttribute(id, type);
        return OnSession(channel, [&] {
            return Fail(TQSIMDCPWR_ERROR_ATTRIBUTE_READ_ONLY, "attribute " + std::to_string(id) +
                                                                  " (" + std::string(attr->name) +
                                                                  ") is read-only");
        });
    }

    /// Not supported: either no attribute of that id, or one of another type.
    ViStatus UnknownAttribute(ViAttr id, std::string_view type) {
        std::string text = "attribute " + std::to_string(id);
        const auto describe = [&](std::string_view name, std::string_view actual) {
            text += " (" + std::string(name) + ") is " + std::string(actual) + ", not " +
                    std::string(type);
        };
        if (const auto* a = sim::FindAttribute(sim::kRealAttributes, id))
            describe(a->name, "ViReal64");
        else if (const auto* b = sim::FindAttribute(sim::kInt32Attributes, id))
            describe(b->name, "ViInt32");
        else if (const auto* c = sim::FindAttribute(sim::kBooleanAttributes, id))
            describe(c->name, "ViBoolean");
        else if (const auto* d = sim::FindAttribute(kSessionAttributes, id))
            describe(d->name, d->type);
        else
            text += " is not supported by this simulated supply";
        return Fail(IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, std::move(text));
    }

    /// The one check of a value against its allowed range; the elaboration names the output,
    /// the quantity, the value and the range.
    ViStatus CheckValue(const OutputModel& out, std::string_view what, std::string_view unit,
                        const Range& range, double value) {
        if (range.Contains(value)) return VI_SUCCESS;
        return Fail(IVI_ERROR_INVALID_VALUE, "output \"" + out.Name() + "\": " + std::string(what) +
                                                 " " + WithUnit(value, unit) + " is outside " +
                                                 WithUnit(range.min, unit) + " to " +
                                                 WithUnit(range.max, unit));
    }
    ViStatus Check(const OutputModel& out, const sim::RealAttribute& attr, double value) {
        return CheckValue(out, attr.name, attr.unit, out.Limits().*attr.range, value);
    }
    ViStatus Check(const OutputModel& out, const sim::Int32Attribute& attr, ViInt32 value) {
        return CheckValue(out, attr.name, {}, attr.range, value);
    }

    template <class Attribute, class Value>
    ViStatus Set(OutputModel& out, const Attribute& attr, Value value) {
        if (const ViStatus s = Check(out, attr, value)) return s;
        auto settings = out.Settings();
        settings.*attr.setting = value;
        out.Configure(settings);
        return VI_SUCCESS;
    }

    std::string SessionText(ViAttr id) const {
        if (id == IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX) return std::string(kSimulatedDriverPrefix);
        if (id == IVIDCPWR_ATTR_ERROR_ELABORATION) return elaboration_;
        std::string text = "IviDCPwrBase";  // IVIDCPWR_ATTR_GROUP_CAPABILITIES
        for (const auto& group : sim::kExtensionGroups)
            if (groups_.test(sim::Bit(group.group))) text += ",IviDCPwr" + std::string(group.name);
        return text;
    }

    std::string OutputList() const {
        std::string list = "outputs:";
        for (const auto& out : outputs_)
            list += (&out == &outputs_.front() ? " " : ", ") + out.Name();
        return list;
    }

    std::vector<OutputModel> outputs_;
    sim::GroupSet groups_;
    sim::FunctionSet missing_;
    ViInt32 classVersion_;
    ViStatus warning_;
    std::optional<Function> warningOn_;
    /// Elaboration of the last error this session returned; successes leave it alone, so it can
    /// still be read after the calls that investigate the error.
    std::string elaboration_;
};

}  // namespace

ViStatus OpenSimulatedSupply(const DriverSetup& setup, std::unique_ptr<ISpecificDriver>& session,
                             std::string& elaboration) {
    session.reset();
    std::string problem;
    auto options = sim::ParseSimulatedOptions(setup.options, problem);
    if (!options) {
        elaboration = setup.logicalName.empty() ? problem : setup.logicalName + ": " + problem;
        return IVIDCPWR_ERROR_BAD_OPTION;
    }
    // A new simulated supply is at its power-on state, which is what setup.reset asks for, and
    // there is no instrument whose identity setup.idQuery could find wrong.
    session = std::make_unique<SimulatedSupply>(std::move(*options));
    return VI_SUCCESS;
}

}  // namespace tqivi
