/*
 * Models a DC supply's outputs in memory as a specific driver that never talks to an instrument.
 * OpenSimulatedSupply parses the options text into SimulatedOptions and builds a SimulatedSupply
 * from it. The constructor hands the groups, class version and read-only status to
 * SpecificDriverBase and turns each OutputConfig into an OutputModel. Every per-channel function
 * goes through OnModel, which wraps OnOutput so the resolved channel index becomes a reference to
 * the matching model; session-wide functions go through Run. Refuse and Finish are the overridden
 * hooks for functions listed as missing and for the injected warning. Setters check a value
 * against its Range, copy the output's settings, change one field and pass the copy to Configure.
 */
#include "driver/simulated/simulated_supply.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/simulated/simulated_options.h"
#include "driver/simulated/simulated_statuses.h"
#include "driver/specific/output_attributes.h"
#include "driver/specific/output_model.h"
#include "driver/specific/specific_driver_base.h"
#include "driver/specific/status_texts.h"
#include "driver/specific/supply_capabilities.h"

namespace tqivi {

namespace {

using sim::Function;
using sim::OutputModel;
using sim::Range;

// Formats a status as "0x" plus eight upper-case hex digits. The cast to unsigned makes a negative
// error status print its bit pattern, so -1 becomes 0xFFFFFFFF. Sixteen chars cover the ten
// printed characters and the terminator.
std::string Hex(ViStatus status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

class SimulatedSupply final : public SpecificDriverBase {
public:
    // Options arrive by value so that each output name can be moved into its model rather than
    // copied.
    explicit SimulatedSupply(sim::SimulatedOptions options)
        : SpecificDriverBase(
              {.prefix = kSimulatedDriverPrefix,
               .name = "this simulated supply",
               .lacksGroup = "which this simulated supply does not have (option groups)",
               .readOnly = TQSIMDCPWR_ERROR_ATTRIBUTE_READ_ONLY,
               .groups = options.groups,
               .simulate = true,
               .classVersion = options.classVersion}),
          missing_(options.missing),
          warning_(options.warning),
          warningOn_(options.warningOn) {
        // Models are built in the options' order, so output index i here is options.outputs[i],
        // which is what OutputCount, OutputName and OnModel rely on.
        outputs_.reserve(options.outputs.size());
        for (auto& output : options.outputs)
            outputs_.emplace_back(std::move(output.name), output.limits, output.loadOhms);
    }

    // Nothing to release: the models live in outputs_ and there is no connection.
    ViStatus close() override { return VI_SUCCESS; }

    ViStatus ConfigureOutputRange(ViConstString channel, ViInt32 rangeType,
                                  ViReal64 range) override {
        // One range per output spans all its limits: a valid request selects it.
        return OnModel(Function::ConfigureOutputRange, channel, [&](OutputModel& out) {
            // The range type is checked first, with no unit because it is a selector; only after
            // it passes may the next line treat any value other than current as voltage.
            if (const ViStatus s = CheckValue(out, "range type", {}, sim::kRangeTypes, rangeType))
                return s;
            // Nothing is stored: a range that lies within the output's current or voltage limits
            // is simply accepted.
            return rangeType == IVIDCPWR_VAL_RANGE_CURRENT
                       ? CheckValue(out, "current range", "A", out.Limits().current, range)
                       : CheckValue(out, "voltage range", "V", out.Limits().voltage, range);
        });
    }

    ViStatus ConfigureCurrentLimit(ViConstString channel, ViInt32 behavior,
                                   ViReal64 limit) override {
        return OnModel(Function::ConfigureCurrentLimit, channel, [&](OutputModel& out) {
            // The behaviour is checked before the limit, so a bad behaviour is the error reported
            // even when the limit is also out of range.
            if (const ViStatus s = Check(out, sim::kCurrentLimitBehavior, behavior)) return s;
            if (const ViStatus s = Check(out, sim::kCurrentLimit, limit)) return s;
            // Both fields change in one copy and one Configure call, so a failure in either check
            // leaves the output untouched.
            auto settings = out.Settings();
            settings.currentLimitBehavior = behavior;
            settings.currentLimit = limit;
            out.Configure(settings);
            return VI_SUCCESS;
        });
    }

    ViStatus ConfigureOVP(ViConstString channel, ViBoolean enabled, ViReal64 limit) override {
        return OnModel(Function::ConfigureOVP, channel, [&](OutputModel& out) {
            // Only the limit is checked; any nonzero ViBoolean counts as enabled.
            if (const ViStatus s = Check(out, sim::kOvpLimit, limit)) return s;
            auto settings = out.Settings();
            settings.ovpEnabled = enabled != VI_FALSE;
            settings.ovpLimit = limit;
            out.Configure(settings);
            return VI_SUCCESS;
        });
    }

    ViStatus ConfigureTriggerSource(ViConstString channel, ViInt32 source) override {
        // Set checks the source against kTriggerSource's fixed range before storing it.
        return OnModel(Function::ConfigureTriggerSource, channel,
                       [&](OutputModel& out) { return Set(out, sim::kTriggerSource, source); });
    }
    ViStatus ConfigureTriggeredVoltageLevel(ViConstString channel, ViReal64 level) override {
        return OnModel(Function::ConfigureTriggeredVoltageLevel, channel, [&](OutputModel& out) {
            return Set(out, sim::kTriggeredVoltageLevel, level);
        });
    }
    ViStatus ConfigureTriggeredCurrentLimit(ViConstString channel, ViReal64 limit) override {
        return OnModel(Function::ConfigureTriggeredCurrentLimit, channel, [&](OutputModel& out) {
            return Set(out, sim::kTriggeredCurrentLimit, limit);
        });
    }
    ViStatus ConfigureVoltageLevel(ViConstString channel, ViReal64 level) override {
        return OnModel(Function::ConfigureVoltageLevel, channel,
                       [&](OutputModel& out) { return Set(out, sim::kVoltageLevel, level); });
    }
    ViStatus ConfigureOutputEnabled(ViConstString channel, ViBoolean enabled) override {
        return OnModel(Function::ConfigureOutputEnabled, channel, [&](OutputModel& out) {
            auto settings = out.Settings();
            settings.outputEnabled = enabled != VI_FALSE;
            out.Configure(settings);
            return VI_SUCCESS;
        });
    }

    // Each output's Initiate is called, whatever its trigger source; which ones become armed is up
    // to OutputModel.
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
            // The call is on the left of || so every output receives the trigger; written as fired
            // || out.Trigger(...), the outputs after the first one that fired would be skipped.
            for (auto& out : outputs_) fired = out.Trigger(IVIDCPWR_VAL_SOFTWARE_TRIG) || fired;
            // The error only comes when no output at all took the trigger.
            if (!fired)
                return Fail(TQSIMDCPWR_ERROR_NOT_ARMED,
                            "software trigger while no output waits for one: Initiate arms the "
                            "outputs whose trigger source is 2 (software)");
            return VI_SUCCESS;
        });
    }

    ViStatus ResetOutputProtection(ViConstString channel) override {
        // The lambda captures nothing because the reset needs no argument beyond the output.
        return OnModel(Function::ResetOutputProtection, channel, [](OutputModel& out) {
            out.ResetProtection();
            return VI_SUCCESS;
        });
    }

    ViStatus QueryMaxCurrentLimit(ViConstString channel, ViReal64 voltageLevel,
                                  ViReal64* maxCurrentLimit) override {
        return OnModel(Function::QueryMaxCurrentLimit, channel, [&](OutputModel& out) {
            // The null pointer is reported before the voltage is checked, and nothing is written
            // when either check fails.
            if (maxCurrentLimit == nullptr) return NullPointer("maxCurrentLimit");
            // The voltage level is checked against this output's own voltage limits through
            // kVoltageLevel.
            if (const ViStatus s = Check(out, sim::kVoltageLevel, voltageLevel)) return s;
            *maxCurrentLimit = out.MaxCurrentLimit(voltageLevel);
            return VI_SUCCESS;
        });
    }
    ViStatus QueryMaxVoltageLevel(ViConstString channel, ViReal64 currentLimit,
                                  ViReal64* maxVoltageLevel) override {
        return OnModel(Function::QueryMaxVoltageLevel, channel, [&](OutputModel& out) {
            if (maxVoltageLevel == nullptr) return NullPointer("maxVoltageLevel");
            // Mirror of QueryMaxCurrentLimit: the current limit is checked against this output's
            // current limits before the query.
            if (const ViStatus s = Check(out, sim::kCurrentLimit, currentLimit)) return s;
            *maxVoltageLevel = out.MaxVoltageLevel(currentLimit);
            return VI_SUCCESS;
        });
    }
    ViStatus QueryOutputState(ViConstString channel, ViInt32 outputState,
                              ViBoolean* inState) override {
        return OnModel(Function::QueryOutputState, channel, [&](OutputModel& out) {
            if (inState == nullptr) return NullPointer("inState");
            // The state selector is checked against kOutputStates before InState is asked.
            if (const ViStatus s =
                    CheckValue(out, "output state", {}, sim::kOutputStates, outputState))
                return s;
            *inState = out.InState(outputState) ? VI_TRUE : VI_FALSE;
            return VI_SUCCESS;
        });
    }
    ViStatus Measure(ViConstString channel, ViInt32 measurementType,
                     ViReal64* measurement) override {
        return OnModel(Function::Measure, channel, [&](OutputModel& out) {
            if (measurement == nullptr) return NullPointer("measurement");
            if (const ViStatus s = CheckValue(out, "measurement type", {}, sim::kMeasurementTypes,
                                              measurementType))
                return s;
            *measurement = measurementType == IVIDCPWR_VAL_MEASURE_CURRENT ? out.Reading().current
                                                                           : out.Reading().voltage;
            return VI_SUCCESS;
        });
    }

    // All three direct I/O calls fail with the same text, naming the function that was called.
    ViStatus WriteInstrData(std::string_view /*command*/) override {
        return NoDirectIo("WriteInstrData");
    }
    ViStatus QueryInstrData(std::string_view /*query*/, std::string& /*reply*/) override {
        return NoDirectIo("QueryInstrData");
    }
    ViStatus ErrorQuery(ViInt32& /*code*/, std::string& /*message*/) override {
        return NoDirectIo("error_query");
    }

    std::string ErrorMessage(ViStatus status) const override {
        // The driver's own statuses come first, so an injected warning equal to one of them still
        // gets the fixed text.
        if (const auto text = FindStatusText(kSimulatedStatusTexts, status); !text.empty())
            return std::string(text);
        // The guard keeps VI_SUCCESS from getting the warning text when no warning is configured;
        // any other unknown status gets an empty string.
        if (warning_ != VI_SUCCESS && status == warning_)
            return "Warning injected by the simulated supply (option warning=" + Hex(status) + ").";
        return {};
    }

private:
    // Neither accessor checks bounds: output must be below OutputCount.
    std::size_t OutputCount() const override { return outputs_.size(); }
    std::string_view OutputName(std::size_t output) const override {
        return outputs_[output].Name();
    }
    ViStatus UnknownChannel(std::string_view channel) override {
        // The elaboration lists the valid outputs, e.g. channel "Out9" followed by OutputList's
        // text.
        return Fail(IVI_ERROR_BADCHANNELNAME, "channel \"" + std::string(channel) +
                                                  "\" is not an output of this supply (" +
                                                  OutputList() + ")");
    }

    template <class Attribute>
    ViStatus Read(std::size_t output, const Attribute& attr, auto& value) const {
        // attr.setting is a pointer to a member of OutputSettings, so one template reads the field
        // of any boolean, integer or real attribute.
        value = outputs_[output].Settings().*attr.setting;
        return VI_SUCCESS;
    }
    ViStatus ReadSetting(std::size_t output, const sim::BooleanAttribute& attr,
                         bool& value) override {
        return Read(output, attr, value);
    }
    ViStatus ReadSetting(std::size_t output, const sim::Int32Attribute& attr,
                         ViInt32& value) override {
        return Read(output, attr, value);
    }
    ViStatus ReadSetting(std::size_t output, const sim::RealAttribute& attr,
                         double& value) override {
        return Read(output, attr, value);
    }
    // Validation only: nothing is stored. The real overload takes its range from this output's
    // limits, the integer one from the attribute.
    ViStatus CheckSetting(std::size_t output, const sim::Int32Attribute& attr,
                          ViInt32 value) override {
        return Check(outputs_[output], attr, value);
    }
    ViStatus CheckSetting(std::size_t output, const sim::RealAttribute& attr,
                          double value) override {
        return Check(outputs_[output], attr, value);
    }

    ViStatus Refuse(Function function) override {
        // The missing set is indexed by the Function's integer value; success means the function
        // is offered and the call may go on.
        if (!missing_.test(static_cast<std::size_t>(function))) return VI_SUCCESS;
        return Fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                    std::string(sim::Info(function).name) +
                        " is not offered by this simulated supply (option missing)");
    }
    /// The outputs are modelled, not an instrument that takes commands or keeps an error queue.
    ViStatus NoDirectIo(std::string_view function) {
        return Fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                    std::string(function) +
                        ": direct I/O is not offered by this simulated supply, which has no "
                        "instrument to send commands to (the scpi driver has)");
    }
    /// The injected warning replaces the success of the calls it applies to.
    ViStatus Finish(Function function, ViStatus status) override {
        // The warning replaces only a success, only for functions whose Info allows a warning,
        // and, when warningOn is set, only for that one function. With no warning configured
        // warning_ is VI_SUCCESS, so returning it changes nothing.
        if (status == VI_SUCCESS && sim::Info(function).mayWarn &&
            (!warningOn_ || *warningOn_ == function))
            return warning_;
        return status;
    }

    /// Runs call on the output model channel names.
    template <class Call>
    ViStatus OnModel(Function function, ViConstString channel, Call&& call) {
        // OnOutput resolves the channel name to an index; call is captured by reference and runs
        // on that model.
        return OnOutput(function, channel,
                        [&](std::size_t output) { return call(outputs_[output]); });
    }

    /// The one check of a value against its allowed range; the elaboration names the output,
    /// the quantity, the value and the range.
    ViStatus CheckValue(const OutputModel& out, std::string_view what, std::string_view unit,
                        const Range& range, double value) {
        // Integer values reach here converted to double, so one check serves both kinds of
        // attribute.
        if (range.Contains(value)) return VI_SUCCESS;
        return Fail(IVI_ERROR_INVALID_VALUE,
                    OutsideRangeText(out.Name(), what, unit, range, value));
    }
    ViStatus Check(const OutputModel& out, const sim::RealAttribute& attr, double value) {
        // attr.range picks which limit of this output applies, so the same attribute can allow
        // different values on different outputs.
        return CheckValue(out, attr.name, attr.unit, out.Limits().*attr.range, value);
    }
    ViStatus Check(const OutputModel& out, const sim::Int32Attribute& attr, ViInt32 value) {
        return CheckValue(out, attr.name, {}, attr.range, value);
    }

    template <class Attribute, class Value>
    ViStatus Set(OutputModel& out, const Attribute& attr, Value value) {
        // The Check overload is chosen by the attribute type, and value keeps its deduced type,
        // ViInt32 or double, for the store.
        if (const ViStatus s = Check(out, attr, value)) return s;
        auto settings = out.Settings();
        settings.*attr.setting = value;
        out.Configure(settings);
        return VI_SUCCESS;
    }

    // One model per configured output, in option order; indices from OnOutput index this vector.
    std::vector<OutputModel> outputs_;
    sim::FunctionSet missing_;
    ViStatus warning_;
    // Empty means the warning applies to every function that allows one.
    std::optional<Function> warningOn_;
};

}  // namespace

ViStatus OpenSimulatedSupply(const DriverSetup& setup, std::unique_ptr<ISpecificDriver>& session,
                             std::string& elaboration) {
    // The session is cleared first, so a failed parse leaves no driver behind.
    session.reset();
    std::string problem;
    auto options = sim::ParseSimulatedOptions(setup.options, problem);
    if (!options) {
        // With a logical name the problem is prefixed, e.g. "Bench1: <problem>"; without one it
        // stands alone.
        elaboration = setup.logicalName.empty() ? problem : setup.logicalName + ": " + problem;
        return IVIDCPWR_ERROR_BAD_OPTION;
    }
    // A new simulated supply is at its power-on state, which is what setup.reset asks for, and
    // there is no instrument whose identity setup.idQuery could find wrong.
    session = std::make_unique<SimulatedSupply>(std::move(*options));
    // A parse that succeeds always opens: there is no instrument to fail.
    return VI_SUCCESS;
}

}  // namespace tqivi
