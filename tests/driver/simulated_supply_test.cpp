// The simulated supply as a specific driver: options, load model, triggers, attributes, statuses.
#include "driver/simulated/simulated_supply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/simulated/simulated_statuses.h"

namespace tqivi {
namespace {

using ::testing::HasSubstr;

// The status the warning options below inject, built from the same hex text, so warned calls can
// be compared against it.
constexpr ViStatus kWarning = StatusFromHex(0x3FFA4001u);

// Fixture holding one simulated supply; a test may call Open more than once, and each call
// replaces the driver in supply_.
class SimulatedSupplyTest : public ::testing::Test {
protected:
    /// Opens a supply from an options text; a refused text fails the test with its elaboration.
    void Open(const std::string& options, bool reset = false) {
        // Receives the refusal text from OpenSimulatedSupply; it is only read when the status is
        // not VI_SUCCESS.
        std::string elaboration;
        // The first field is the name that refusal elaborations start with, as
        // BadOptionsAreRefusedWithTheKeyAndProblem checks with "Bench3: ". The last field carries
        // the reset flag that AttributesReadBackPerOutput sets.
        const DriverSetup setup{"Bench", "SIM::Bench", options, true, reset};
        // Throwing rather than using ASSERT stops the whole test, because gtest reports the
        // escaped exception; an ASSERT here would only leave this helper.
        if (OpenSimulatedSupply(setup, supply_, elaboration) != VI_SUCCESS)
            throw std::runtime_error("options refused: " + elaboration);
    }

    // Dereferences without a check, so it is only valid after Open has succeeded.
    ISpecificDriver& Supply() { return *supply_; }

    /// Sets one output the way the component's configure sequence does.
    void Drive(const char* channel, double volts, double amps,
               ViInt32 behavior = IVIDCPWR_VAL_CURRENT_REGULATE, bool ovp = false,
               double ovpLimit = 0.0, bool enabled = true) {
        // Limit and protection are set before the level, and the output is enabled last. Trips
        // latch until ResetOutputProtection, so this order applies the whole operating point
        // before the output can trip on it. EXPECT rather than ASSERT lets all four steps run even
        // if one is refused.
        EXPECT_EQ(supply_->ConfigureCurrentLimit(channel, behavior, amps), VI_SUCCESS);
        EXPECT_EQ(supply_->ConfigureOVP(channel, ovp ? VI_TRUE : VI_FALSE, ovpLimit), VI_SUCCESS);
        EXPECT_EQ(supply_->ConfigureVoltageLevel(channel, volts), VI_SUCCESS);
        EXPECT_EQ(supply_->ConfigureOutputEnabled(channel, enabled ? VI_TRUE : VI_FALSE),
                  VI_SUCCESS);
    }

    // Shared by Volts and Amps; the -1.0 sentinel shows up in the result if Measure fails and
    // never writes the value.
    double Measured(const char* channel, ViInt32 type) {
        ViReal64 value = -1.0;
        EXPECT_EQ(supply_->Measure(channel, type, &value), VI_SUCCESS);
        return value;
    }
    double Volts(const char* channel) { return Measured(channel, IVIDCPWR_VAL_MEASURE_VOLTAGE); }
    double Amps(const char* channel) { return Measured(channel, IVIDCPWR_VAL_MEASURE_CURRENT); }

    /// The output states that hold, as "CV", "CC", "OV", "OC", "UR" joined by blanks.
    std::string States(const char* channel) {
        // The position of each name is the state id passed to QueryOutputState, so the ids 0 to 4
        // must keep this order.
        static constexpr const char* kNames[] = {"CV", "CC", "OV", "OC", "UR"};
        std::string states;
        for (ViInt32 state = 0; state < 5; ++state) {
            // Starts at 2, which is neither VI_TRUE nor VI_FALSE; only an explicit VI_TRUE from
            // the driver adds the name.
            ViBoolean in = 2;
            EXPECT_EQ(supply_->QueryOutputState(channel, state, &in), VI_SUCCESS);
            // A single blank separates names, and an output with no state holding, such as a
            // disabled one, yields the empty string.
            if (in == VI_TRUE) states += (states.empty() ? "" : " ") + std::string(kNames[state]);
        }
        return states;
    }

    // The -1.0 sentinel survives to the comparison if the driver never writes the value.
    double Real(const char* channel, ViAttr id) {
        ViReal64 value = -1.0;
        EXPECT_EQ(supply_->GetAttributeViReal64(channel, id, &value), VI_SUCCESS);
        return value;
    }
    // -1 is outside every valid enum the tests read back, so an unwritten value fails the
    // comparison.
    ViInt32 Int(const char* channel, ViAttr id) {
        ViInt32 value = -1;
        EXPECT_EQ(supply_->GetAttributeViInt32(channel, id, &value), VI_SUCCESS);
        return value;
    }
    // 2 is neither VI_TRUE nor VI_FALSE, so a read that writes nothing cannot pass as either.
    ViBoolean Bool(const char* channel, ViAttr id) {
        ViBoolean value = 2;
        EXPECT_EQ(supply_->GetAttributeViBoolean(channel, id, &value), VI_SUCCESS);
        return value;
    }
    // The channel defaults to empty because session attributes such as the prefix and the
    // elaboration are read with "". "untouched" stays if the driver writes nothing.
    std::string Text(ViAttr id, const char* channel = "") {
        std::string value = "untouched";
        EXPECT_EQ(supply_->GetAttributeViString(channel, id, value), VI_SUCCESS);
        return value;
    }
    // Returns the elaboration of the last error. InherentAttributes shows that later successes
    // leave it unchanged.
    std::string Elaboration() { return Text(IVIDCPWR_ATTR_ERROR_ELABORATION); }

    // Owned by the fixture and replaced on each successful Open.
    std::unique_ptr<ISpecificDriver> supply_;
};

// ---- load model ----------------------------------------------------------------------------

struct OperatingPoint {
    // Used as the test-name suffix through the instantiation's name generator, so each name must
    // be a valid, unique identifier.
    const char* name;
    // Appended after "outputs=1; ", so a row only adds keys such as load and pmax.
    const char* options;
    // Voltage set point given to ConfigureVoltageLevel.
    double volts;
    // Current limit given to ConfigureCurrentLimit.
    double amps;
    // Either kRegulate or kTrip.
    ViInt32 behavior;
    // Whether OVP is enabled; ovpLimit is still passed, and checked, when this is false.
    bool ovp;
    double ovpLimit;
    bool enabled;
    // What Measure must return for voltage once the load model has settled the output.
    double expectVolts;
    double expectAmps;
    // The output states expected from the fixture's States helper, in its fixed order.
    const char* expectStates;
};

// Combines the fixture's helpers with the OperatingPoint rows below.
class SimulatedOperatingPointTest : public SimulatedSupplyTest,
                                    public ::testing::WithParamInterface<OperatingPoint> {};

// Each row checks one point of the load model. A resistive load draws V/R. Past the current limit
// the output either regulates current or trips to zero. Past pmax it becomes unregulated. OVP
// compares the actual output voltage, not the set point.
TEST_P(SimulatedOperatingPointTest, MeasuresAndReportsStates) {
    const auto& p = GetParam();
    // A single output keeps each row independent of any other channel.
    Open(std::string("outputs=1; ") + p.options);
    Drive("Output1", p.volts, p.amps, p.behavior, p.ovp, p.ovpLimit, p.enabled);
    // A tolerance rather than exact equality, because the unregulated rows expect the rounded
    // results of std::sqrt.
    EXPECT_NEAR(Volts("Output1"), p.expectVolts, 1e-9);
    EXPECT_NEAR(Amps("Output1"), p.expectAmps, 1e-9);
    // Compared as a whole string, so an extra state that holds at the same time also fails the
    // row.
    EXPECT_EQ(States("Output1"), p.expectStates);
}

// Short aliases for the two current-limit behaviours, used by the rows and the later tests.
constexpr ViInt32 kRegulate = IVIDCPWR_VAL_CURRENT_REGULATE;
constexpr ViInt32 kTrip = IVIDCPWR_VAL_CURRENT_TRIP;

// Worked rows on 10 ohm: 5 V wants 0.5 A, under 1 A, so CV. 10 V wants exactly 1 A and stays CV.
// 20 V wants 2 A, so CC holds 1 A at 1×10 = 10 V, which also stays under an OVP limit of 15. With
// pmax=20, 20 V would draw 40 W, so UR settles where V²/R = 20, giving V = √200 ≈ 14.14 and I =
// √2. That exceeds an OVP limit of 12, which trips OV. A short at 0 V draws nothing and stays CV.
INSTANTIATE_TEST_SUITE_P(
    Simulated, SimulatedOperatingPointTest,
    ::testing::Values(
        OperatingPoint{"ConstantVoltage", "load=10", 5, 1, kRegulate, false, 0, true, 5, 0.5, "CV"},
        OperatingPoint{"CrossoverPointIsStillCV", "load=10", 10, 1, kRegulate, false, 0, true, 10,
                       1, "CV"},
        OperatingPoint{"ConstantCurrentPastLimit", "load=10", 20, 1, kRegulate, false, 0, true, 10,
                       1, "CC"},
        OperatingPoint{"TripPastLimit", "load=10", 20, 1, kTrip, false, 0, true, 0, 0, "OC"},
        OperatingPoint{"TripBehaviourBelowLimit", "load=10", 5, 1, kTrip, false, 0, true, 5, 0.5,
                       "CV"},
        OperatingPoint{"OpenLoad", "load=open", 12, 0.1, kRegulate, false, 0, true, 12, 0, "CV"},
        OperatingPoint{"ShortRegulates", "load=short", 5, 2, kRegulate, false, 0, true, 0, 2, "CC"},
        OperatingPoint{"ShortTrips", "load=short", 5, 2, kTrip, false, 0, true, 0, 0, "OC"},
        OperatingPoint{"ShortAtZeroVolts", "load=short", 0, 2, kTrip, false, 0, true, 0, 0, "CV"},
        OperatingPoint{"Disabled", "load=10", 5, 1, kRegulate, false, 0, false, 0, 0, ""},
        OperatingPoint{"OverVoltageTrip", "load=open", 12, 1, kRegulate, true, 10, true, 0, 0,
                       "OV"},
        OperatingPoint{"OvpOffIgnoresLimit", "load=open", 12, 1, kRegulate, false, 10, true, 12, 0,
                       "CV"},
        OperatingPoint{"OvpWatchesOutputNotSetPoint", "load=10", 20, 1, kRegulate, true, 15, true,
                       10, 1, "CC"},
        OperatingPoint{"AtPowerLimitStillRegulates", "load=5; pmax=20", 10, 3, kRegulate, false, 0,
                       true, 10, 2, "CV"},
        OperatingPoint{"UnregulatedFromCV", "load=10; pmax=20", 20, 3, kRegulate, false, 0, true,
                       std::sqrt(200.0), std::sqrt(2.0), "UR"},
        OperatingPoint{"UnregulatedFromCC", "load=10; pmax=20", 30, 2, kRegulate, false, 0, true,
                       std::sqrt(200.0), std::sqrt(2.0), "UR"},
        OperatingPoint{"UnregulatedVoltageTripsOvp", "load=10; pmax=20", 20, 3, kRegulate, true, 12,
                       true, 0, 0, "OV"}),
    [](const auto& row) { return std::string(row.param.name); });

// Walks one output through the over-voltage and over-current trips and the ways they clear.
TEST_F(SimulatedSupplyTest, TripsLatchUntilResetOutputProtection) {
    Open("outputs=1; load=10");
    // 12 V into 10 ohm under an OVP limit of 10 trips OV as soon as the output is enabled.
    Drive("Output1", 12, 3, kRegulate, true, 10);
    ASSERT_EQ(States("Output1"), "OV");
    // The trip forces the output to zero but keeps the stored enabled setting.
    EXPECT_EQ(Bool("Output1", IVIDCPWR_ATTR_OUTPUT_ENABLED), VI_TRUE) << "a trip keeps the setting";

    // 8 V would now sit under the 10 V limit, yet the latch holds.
    ASSERT_EQ(Supply().ConfigureVoltageLevel("Output1", 8), VI_SUCCESS);
    EXPECT_EQ(States("Output1"), "OV") << "removing the cause does not clear the trip";
    // Exact comparison with 0.0 is intended, because a tripped output measures exactly zero.
    EXPECT_EQ(Volts("Output1"), 0.0);

    // The lower-case channel name shows that protection reset also matches names without regard to
    // case.
    ASSERT_EQ(Supply().ResetOutputProtection("output1"), VI_SUCCESS);
    EXPECT_EQ(States("Output1"), "CV");
    // 8 V on 10 ohm is 0.8 A, under the 3 A limit, so the output resumes in CV.
    EXPECT_DOUBLE_EQ(Volts("Output1"), 8.0);

    // Over current: a reset with the cause still present trips again at once.
    ASSERT_EQ(Supply().ConfigureCurrentLimit("Output1", kTrip, 0.5), VI_SUCCESS);
    // 0.8 A exceeds the new 0.5 A trip limit.
    ASSERT_EQ(States("Output1"), "OC");
    ASSERT_EQ(Supply().ResetOutputProtection("Output1"), VI_SUCCESS);
    // The reset clears the latch, but re-evaluation trips at once while 0.8 A still exceeds 0.5 A.
    EXPECT_EQ(States("Output1"), "OC");
    // A 1 A limit leaves the 0.8 A draw below it, so the next reset holds.
    ASSERT_EQ(Supply().ConfigureCurrentLimit("Output1", kTrip, 1), VI_SUCCESS);
    ASSERT_EQ(Supply().ResetOutputProtection("Output1"), VI_SUCCESS);
    EXPECT_EQ(States("Output1"), "CV");
    // 8 V over 10 ohm.
    EXPECT_DOUBLE_EQ(Amps("Output1"), 0.8);

    // A disabled output resumes only when enabled again.
    Drive("Output1", 12, 3, kRegulate, true, 10);
    // Disabling before the reset shows that a reset alone does not turn the output back on.
    ASSERT_EQ(Supply().ConfigureOutputEnabled("Output1", VI_FALSE), VI_SUCCESS);
    // Removes the trip's cause, so the later enable does not trip again at 12 V.
    ASSERT_EQ(Supply().ConfigureOVP("Output1", VI_FALSE, 10), VI_SUCCESS);
    ASSERT_EQ(Supply().ResetOutputProtection("Output1"), VI_SUCCESS);
    // Empty because a disabled output reports no state at all.
    EXPECT_EQ(States("Output1"), "");
    ASSERT_EQ(Supply().ConfigureOutputEnabled("Output1", VI_TRUE), VI_SUCCESS);
    // 12 V into 10 ohm draws 1.2 A, under the 3 A limit from the earlier Drive, and OVP is now
    // off.
    EXPECT_EQ(States("Output1"), "CV");
}

// Without an outputs key the supply has two outputs, as the "3 values for 2 outputs" refusal also
// shows. Each load item goes to the output at the same position.
TEST_F(SimulatedSupplyTest, OutputsAreIndependent) {
    Open("load=10,open");
    Drive("Output1", 20, 1);
    // 20 V into 10 ohm wants 2 A against a 1 A limit.
    EXPECT_EQ(States("Output1"), "CC");
    // Output2 has not been driven, so it reports no state while Output1 is in CC.
    EXPECT_EQ(States("Output2"), "");
    Drive("Output2", 20, 1);
    // The open load draws no current, so 20 V holds in CV.
    EXPECT_EQ(States("Output2"), "CV");
    EXPECT_DOUBLE_EQ(Volts("Output2"), 20.0);
}

// The maximum current at a voltage is min(imax, pmax / V), and the maximum voltage at a current is
// min(vmax, pmax / I).
TEST_F(SimulatedSupplyTest, MaxLimitsFollowPowerAndRanges) {
    Open("outputs=1; vmax=30; imax=3; pmax=20");
    ViReal64 value = -1;
    // At 0 and 5 V the 3 A range bounds, since 5 × 3 = 15 W is under 20 W. At 10 V, 20 / 10 = 2 A.
    // At 30 V, 20 / 30 A. 0 V gives the range maximum instead of dividing by zero.
    const std::pair<double, double> maxCurrentAt[] = {{0, 3}, {5, 3}, {10, 2}, {30, 20 / 30.0}};
    for (const auto& [volts, maxAmps] : maxCurrentAt) {
        // Labels a failure with the voltage of the failing pair.
        SCOPED_TRACE(volts);
        ASSERT_EQ(Supply().QueryMaxCurrentLimit("Output1", volts, &value), VI_SUCCESS);
        EXPECT_DOUBLE_EQ(value, maxAmps);
    }
    // At 0 A the 30 V range bounds. At 0.5 A power would allow 40 V but vmax caps it at 30 V. At 1
    // A the bound is 20 V, and at 3 A it is 20 / 3 V.
    const std::pair<double, double> maxVoltageAt[] = {{0, 30}, {0.5, 30}, {1, 20}, {3, 20 / 3.0}};
    for (const auto& [amps, maxVolts] : maxVoltageAt) {
        // Labels a failure with the current of the failing pair.
        SCOPED_TRACE(amps);
        ASSERT_EQ(Supply().QueryMaxVoltageLevel("Output1", amps, &value), VI_SUCCESS);
        EXPECT_DOUBLE_EQ(value, maxVolts);
    }
    // The query argument itself must lie within the output's ranges: 31 V exceeds vmax 30, and 3.5
    // A exceeds imax 3.
    EXPECT_EQ(Supply().QueryMaxCurrentLimit("Output1", 31, &value), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Supply().QueryMaxVoltageLevel("Output1", 3.5, &value), IVI_ERROR_INVALID_VALUE);
}

// ---- triggers --------------------------------------------------------------------------------

TEST_F(SimulatedSupplyTest, ImmediateTriggerAppliesLevelsWhenInitiated) {
    // Triggered levels are stored by the Configure calls and applied only when the trigger fires;
    // an immediate source fires during Initiate.
    Open("outputs=1; load=10");
    // 2 V on 10 ohm draws 0.2 A, well under the 3 A limit.
    Drive("Output1", 2, 3);
    ASSERT_EQ(Supply().ConfigureTriggerSource("Output1", IVIDCPWR_VAL_TRIG_IMMEDIATE), VI_SUCCESS);
    ASSERT_EQ(Supply().ConfigureTriggeredVoltageLevel("Output1", 7), VI_SUCCESS);
    ASSERT_EQ(Supply().ConfigureTriggeredCurrentLimit("Output1", 0.5), VI_SUCCESS);
    // Stored triggered levels do not yet touch the output.
    EXPECT_DOUBLE_EQ(Volts("Output1"), 2.0) << "stored triggered levels wait for Initiate";

    // With an immediate source, Initiate copies both triggered levels into the regular voltage and
    // current settings.
    ASSERT_EQ(Supply().Initiate(), VI_SUCCESS);
    // The triggered level now reads back as the regular voltage level.
    EXPECT_DOUBLE_EQ(Real("Output1", IVIDCPWR_ATTR_VOLTAGE_LEVEL), 7.0);
    EXPECT_DOUBLE_EQ(Real("Output1", IVIDCPWR_ATTR_CURRENT_LIMIT), 0.5);
    EXPECT_EQ(States("Output1"), "CC") << "7 V on 10 ohm wants 0.7 A against the new 0.5 A";
    // CC at the new 0.5 A limit gives 0.5 × 10 = 5 V across the load.
    EXPECT_DOUBLE_EQ(Volts("Output1"), 5.0);
    // Also shows that SendSoftwareTrigger is refused when nothing is armed, and does not just do
    // nothing.
    EXPECT_EQ(Supply().SendSoftwareTrigger(), TQSIMDCPWR_ERROR_NOT_ARMED)
        << "an immediate trigger has fired and disarmed";
}

// Only outputs whose source is the software trigger take their triggered levels on
// SendSoftwareTrigger; the trigger disarms after one firing, and Abort disarms without applying.
TEST_F(SimulatedSupplyTest, SoftwareTriggerFiresOnlyOutputsArmedForIt) {
    Open("load=open");
    Drive("Output1", 1, 1);
    Drive("Output2", 1, 1);
    // Output1 waits for the software trigger.
    ASSERT_EQ(Supply().ConfigureTriggerSource("Output1", IVIDCPWR_VAL_SOFTWARE_TRIG), VI_SUCCESS);
    // Output2 waits for an external trigger, which the simulation never delivers.
    ASSERT_EQ(Supply().ConfigureTriggerSource("Output2", IVIDCPWR_VAL_TRIG_EXTERNAL), VI_SUCCESS);
    for (const char* channel : {"Output1", "Output2"})
        ASSERT_EQ(Supply().ConfigureTriggeredVoltageLevel(channel, 9), VI_SUCCESS);

    // Before Initiate nothing is armed, so the trigger is refused.
    EXPECT_EQ(Supply().SendSoftwareTrigger(), TQSIMDCPWR_ERROR_NOT_ARMED) << "not initiated";
    // The refusal's elaboration mentions Initiate.
    EXPECT_THAT(Elaboration(), HasSubstr("Initiate"));
    ASSERT_EQ(Supply().Initiate(), VI_SUCCESS);
    // Initiating arms the outputs but applies nothing for a software source.
    EXPECT_DOUBLE_EQ(Volts("Output1"), 1.0);

    ASSERT_EQ(Supply().SendSoftwareTrigger(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(Volts("Output1"), 9.0);
    // Output2 stays at 1 V because its external trigger never comes.
    EXPECT_DOUBLE_EQ(Volts("Output2"), 1.0) << "an external trigger never comes";
    // One trigger per Initiate: the first firing disarms.
    EXPECT_EQ(Supply().SendSoftwareTrigger(), TQSIMDCPWR_ERROR_NOT_ARMED) << "fired once";

    // A new triggered level that Abort must keep from ever being applied.
    ASSERT_EQ(Supply().ConfigureTriggeredVoltageLevel("Output1", 4), VI_SUCCESS);
    ASSERT_EQ(Supply().Initiate(), VI_SUCCESS);
    ASSERT_EQ(Supply().Abort(), VI_SUCCESS);
    EXPECT_EQ(Supply().SendSoftwareTrigger(), TQSIMDCPWR_ERROR_NOT_ARMED) << "aborted";
    // Output1 keeps 9 V from the earlier firing, not the aborted 4.
    EXPECT_DOUBLE_EQ(Volts("Output1"), 9.0);
}

// ---- channels, groups and missing functions -------------------------------------------------

TEST_F(SimulatedSupplyTest, ChannelNamesCompareWithoutCaseAndEmptyOnlyForSessionAttributes) {
    // The names option gives two outputs named Main and Aux, replacing the default OutputN names.
    Open("names=Main,Aux");
    ViReal64 real = 0;
    ViBoolean flag = 0;
    // Every call here needs an output; each is tried with a differently cased valid name and three
    // invalid ones.
    const std::vector<std::pair<const char*, std::function<ViStatus(const char*)>>> calls = {
        {"ConfigureVoltageLevel",
         [&](const char* c) { return Supply().ConfigureVoltageLevel(c, 1); }},
        {"ConfigureOutputEnabled",
         [&](const char* c) { return Supply().ConfigureOutputEnabled(c, VI_TRUE); }},
        {"ResetOutputProtection", [&](const char* c) { return Supply().ResetOutputProtection(c); }},
        {"QueryOutputState", [&](const char* c) { return Supply().QueryOutputState(c, 0, &flag); }},
        {"Measure", [&](const char* c) { return Supply().Measure(c, 1, &real); }},
        {"GetAttributeViReal64",
         [&](const char* c) {
             return Supply().GetAttributeViReal64(c, IVIDCPWR_ATTR_VOLTAGE_LEVEL, &real);
         }},
        {"CheckAttributeViReal64",
         [&](const char* c) {
             return Supply().CheckAttributeViReal64(c, IVIDCPWR_ATTR_VOLTAGE_LEVEL, 1);
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // "aUX" matches Aux, because names compare without regard to case.
        EXPECT_EQ(call("aUX"), VI_SUCCESS);
        // Once names are given, the default name Output1 no longer exists.
        EXPECT_EQ(call("Output1"), IVI_ERROR_BADCHANNELNAME);
        // Empty and null channels are rejected for per-output calls; only session attributes
        // accept an empty channel.
        EXPECT_EQ(call(""), IVI_ERROR_BADCHANNELNAME);
        EXPECT_EQ(call(nullptr), IVI_ERROR_BADCHANNELNAME);
    }
    // A bad-name elaboration lists the valid outputs in their option order.
    EXPECT_THAT(Elaboration(), HasSubstr("outputs: Main, Aux"));

    // A session attribute reads the same with an empty channel or with any valid output name in
    // any case.
    EXPECT_EQ(Text(IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, ""), "TQSimDCPwr");
    EXPECT_EQ(Text(IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, "main"), "TQSimDCPwr");
    std::string text;
    // An unknown channel name is still rejected for session attributes.
    EXPECT_EQ(Supply().GetAttributeViString("Output1", IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, text),
              IVI_ERROR_BADCHANNELNAME);
}

// Names in the missing option are matched without regard to case and with blanks around items
// trimmed.
TEST_F(SimulatedSupplyTest, MissingFunctionsAreNotSupported) {
    // Removes ConfigureOVP and QueryOutputState; every other function keeps working.
    Open("missing=configureovp, QueryOutputState");
    ViBoolean flag = 0;
    EXPECT_EQ(Supply().ConfigureOVP("Output1", VI_TRUE, 10), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    // The elaboration names the unsupported function in its standard casing.
    EXPECT_THAT(Elaboration(), HasSubstr("ConfigureOVP"));
    EXPECT_EQ(Supply().QueryOutputState("Output1", 0, &flag), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    // The unknown channel and the state id 9 would each be errors, yet not-supported wins, so
    // support is checked first.
    EXPECT_EQ(Supply().QueryOutputState("nope", 9, &flag), IVI_ERROR_FUNCTION_NOT_SUPPORTED)
        << "support is decided before the arguments";
    // Other functions are unaffected by the missing list.
    EXPECT_EQ(Supply().ConfigureVoltageLevel("Output1", 5), VI_SUCCESS);
    EXPECT_EQ(Supply().ResetOutputProtection("Output1"), VI_SUCCESS);
}

// With groups=none only the base group remains; functions and attributes of the absent groups
// report not supported.
TEST_F(SimulatedSupplyTest, AbsentGroupsTakeTheirFunctionsAndAttributes) {
    // No Trigger or Measurement group.
    Open("groups=none");
    ViReal64 real = 0;
    ViInt32 integer = 0;
    // Each call here belongs to the Trigger, SoftwareTrigger or Measurement group.
    const std::vector<std::pair<const char*, std::function<ViStatus()>>> functions = {
        {"ConfigureTriggerSource", [&] { return Supply().ConfigureTriggerSource("Output1", 0); }},
        {"ConfigureTriggeredVoltageLevel",
         [&] { return Supply().ConfigureTriggeredVoltageLevel("Output1", 1); }},
        {"ConfigureTriggeredCurrentLimit",
         [&] { return Supply().ConfigureTriggeredCurrentLimit("Output1", 1); }},
        {"Initiate", [&] { return Supply().Initiate(); }},
        {"Abort", [&] { return Supply().Abort(); }},
        {"SendSoftwareTrigger", [&] { return Supply().SendSoftwareTrigger(); }},
        {"Measure", [&] { return Supply().Measure("Output1", 0, &real); }},
    };
    for (const auto& [name, call] : functions) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
        // Each not-supported elaboration names the function that was called.
        EXPECT_THAT(Elaboration(), HasSubstr(name));
    }
    // Attributes of an absent group are refused just like its functions.
    EXPECT_EQ(Supply().GetAttributeViInt32("Output1", IVIDCPWR_ATTR_TRIGGER_SOURCE, &integer),
              IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    EXPECT_EQ(Supply().CheckAttributeViReal64("Output1", IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL, 1),
              IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    // The attribute elaboration names the group the attribute belongs to.
    EXPECT_THAT(Elaboration(), HasSubstr("IviDCPwrTrigger"));
    // Base attributes are still available with no optional groups.
    EXPECT_EQ(Supply().GetAttributeViReal64("Output1", IVIDCPWR_ATTR_VOLTAGE_LEVEL, &real),
              VI_SUCCESS);

    // Reopening replaces the driver: with Trigger alone, Initiate works but the software trigger
    // is absent.
    Open("groups=Trigger");
    EXPECT_EQ(Supply().Initiate(), VI_SUCCESS);
    EXPECT_EQ(Supply().SendSoftwareTrigger(), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    // The refusal names the SoftwareTrigger group, not Trigger.
    EXPECT_THAT(Elaboration(), HasSubstr("IviDCPwrSoftwareTrigger"));
}

// The capability text lists the base group first, then present groups in a fixed order, whatever
// the option order or casing.
TEST_F(SimulatedSupplyTest, CapabilityTextListsPresentGroups) {
    // An empty option text gives all groups, and groups=none gives the base group alone.
    const std::pair<const char*, const char*> cases[] = {
        {"", "IviDCPwrBase,IviDCPwrTrigger,IviDCPwrSoftwareTrigger,IviDCPwrMeasurement"},
        {"groups=none", "IviDCPwrBase"},
        {"groups=Measurement", "IviDCPwrBase,IviDCPwrMeasurement"},
        {"groups=measurement, softwaretrigger, trigger",
         "IviDCPwrBase,IviDCPwrTrigger,IviDCPwrSoftwareTrigger,IviDCPwrMeasurement"},
        {"groups=Trigger", "IviDCPwrBase,IviDCPwrTrigger"},
    };
    // Labels a failure with the options of the failing case.
    for (const auto& [options, text] : cases) {
        SCOPED_TRACE(options);
        // Open replaces the previous case's driver each time.
        Open(options);
        // Compared as a whole, comma-separated and without blanks.
        EXPECT_EQ(Text(IVIDCPWR_ATTR_GROUP_CAPABILITIES), text);
    }
}

// ---- values and attributes -------------------------------------------------------------------

TEST_F(SimulatedSupplyTest, ValuesAreCheckedAgainstEachOutputsLimits) {
    // Each list holds one value per output in name order, so Low and High get different voltage,
    // current and OVP bounds.
    Open("names=Low,High; vmax=6,25; imax=5,1; ovpmax=7,27");
    // NaN must be rejected even though it fails every ordering comparison.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr ViStatus kOk = VI_SUCCESS;
    constexpr ViStatus kBad = IVI_ERROR_INVALID_VALUE;
    ISpecificDriver& s = Supply();
    ViBoolean flag = 0;
    ViReal64 real = 0;
    // Bounds are inclusive and per output. Negative and NaN values fail. Behaviour takes 0 or 1,
    // range type 0 or 1, trigger source 0 to 20, output state 0 to 4, and measurement type 0 or 1.
    // The OVP limit is checked even with OVP off. Triggered levels and CheckAttribute use the same
    // bounds as the matching Configure calls.
    const struct {
        const char* what;
        std::function<ViStatus()> call;
        ViStatus expected;
    } cases[] = {
        {"voltage at max", [&] { return s.ConfigureVoltageLevel("Low", 6); }, kOk},
        {"voltage above max", [&] { return s.ConfigureVoltageLevel("Low", 6.01); }, kBad},
        {"voltage of other output", [&] { return s.ConfigureVoltageLevel("High", 25); }, kOk},
        {"negative voltage", [&] { return s.ConfigureVoltageLevel("Low", -0.1); }, kBad},
        {"NaN voltage", [&] { return s.ConfigureVoltageLevel("Low", kNaN); }, kBad},
        {"current at max", [&] { return s.ConfigureCurrentLimit("Low", 0, 5); }, kOk},
        {"current above max", [&] { return s.ConfigureCurrentLimit("High", 0, 1.5); }, kBad},
        {"behaviour 2", [&] { return s.ConfigureCurrentLimit("Low", 2, 1); }, kBad},
        {"behaviour -1", [&] { return s.ConfigureCurrentLimit("Low", -1, 1); }, kBad},
        {"OVP limit at max", [&] { return s.ConfigureOVP("High", VI_TRUE, 27); }, kOk},
        {"OVP limit above max", [&] { return s.ConfigureOVP("Low", VI_TRUE, 7.5); }, kBad},
        {"OVP limit checked when off", [&] { return s.ConfigureOVP("Low", VI_FALSE, 30); }, kBad},
        {"voltage range", [&] { return s.ConfigureOutputRange("Low", 1, 6); }, kOk},
        {"voltage range too high", [&] { return s.ConfigureOutputRange("Low", 1, 7); }, kBad},
        {"current range", [&] { return s.ConfigureOutputRange("Low", 0, 5); }, kOk},
        {"current range too high", [&] { return s.ConfigureOutputRange("Low", 0, 5.5); }, kBad},
        {"range type 2", [&] { return s.ConfigureOutputRange("Low", 2, 1); }, kBad},
        {"trigger source 20", [&] { return s.ConfigureTriggerSource("Low", 20); }, kOk},
        {"trigger source 21", [&] { return s.ConfigureTriggerSource("Low", 21); }, kBad},
        {"trigger source -1", [&] { return s.ConfigureTriggerSource("Low", -1); }, kBad},
        {"triggered voltage", [&] { return s.ConfigureTriggeredVoltageLevel("Low", 7); }, kBad},
        {"triggered current", [&] { return s.ConfigureTriggeredCurrentLimit("High", 1.2); }, kBad},
        {"output state 5", [&] { return s.QueryOutputState("Low", 5, &flag); }, kBad},
        {"output state -1", [&] { return s.QueryOutputState("Low", -1, &flag); }, kBad},
        {"measurement type 2", [&] { return s.Measure("Low", 2, &real); }, kBad},
        {"check voltage", [&] { return s.CheckAttributeViReal64("Low", 1250001, 6); }, kOk},
        {"check voltage high", [&] { return s.CheckAttributeViReal64("Low", 1250001, 6.5); }, kBad},
        {"check voltage other", [&] { return s.CheckAttributeViReal64("High", 1250001, 6.5); },
         kOk},
        {"check current", [&] { return s.CheckAttributeViReal64("High", 1250005, 1.1); }, kBad},
        {"check OVP limit", [&] { return s.CheckAttributeViReal64("Low", 1250003, 8); }, kBad},
        {"check triggered current", [&] { return s.CheckAttributeViReal64("High", 1250102, 1.2); },
         kBad},
        {"check triggered voltage", [&] { return s.CheckAttributeViReal64("Low", 1250103, 6.5); },
         kBad},
        {"check behaviour 1", [&] { return s.CheckAttributeViInt32("Low", 1250004, 1); }, kOk},
        {"check behaviour 2", [&] { return s.CheckAttributeViInt32("Low", 1250004, 2); }, kBad},
        {"check trigger source", [&] { return s.CheckAttributeViInt32("Low", 1250101, 21); }, kBad},
        {"check OVP enabled", [&] { return s.CheckAttributeViBoolean("Low", 1250002, 1); }, kOk},
        {"check output enabled", [&] { return s.CheckAttributeViBoolean("Low", 1250006, 0); }, kOk},
    };
    // Every case runs, and SCOPED_TRACE names whichever one fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Uses EXPECT so one failing case does not hide the rest.
        EXPECT_EQ(c.call(), c.expected);
    }
    // The elaboration names output, quantity, value and limits of the last rejection.
    EXPECT_EQ(s.ConfigureVoltageLevel("Low", 35), kBad);
    // The whole text is fixed: quoted output name, quantity, value with unit, then the lower and
    // upper bound.
    EXPECT_EQ(Elaboration(), "output \"Low\": voltage level 35 V is outside 0 V to 6 V");
}

// A refused call must leave every value it carries unchanged, not only the one that failed the
// check.
TEST_F(SimulatedSupplyTest, RejectedCallChangesNothing) {
    Open("outputs=1");
    ASSERT_EQ(Supply().ConfigureCurrentLimit("Output1", kTrip, 0.5), VI_SUCCESS);
    // 9 A exceeds the range, so the valid behaviour in the same call must not be stored either.
    EXPECT_EQ(Supply().ConfigureCurrentLimit("Output1", kRegulate, 9), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Int("Output1", IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR), kTrip);
    EXPECT_EQ(Real("Output1", IVIDCPWR_ATTR_CURRENT_LIMIT), 0.5);
    // 40 V is beyond the OVP limit bound; the enable in the same call must stay off.
    EXPECT_EQ(Supply().ConfigureOVP("Output1", VI_TRUE, 40), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Bool("Output1", IVIDCPWR_ATTR_OVP_ENABLED), VI_FALSE);
}

// After a reset, outputs start at 0 V, disabled, with a 3 A limit and an OVP limit 10 % above
// vmax. Values then read back per output exactly as configured.
TEST_F(SimulatedSupplyTest, AttributesReadBackPerOutput) {
    Open("outputs=2; vmax=6,25", /*reset=*/true);
    // Power-on state, with the OVP limit allowing 10 % above the voltage maximum.
    EXPECT_EQ(Real("Output1", IVIDCPWR_ATTR_VOLTAGE_LEVEL), 0.0);
    EXPECT_EQ(Bool("Output1", IVIDCPWR_ATTR_OUTPUT_ENABLED), VI_FALSE);
    EXPECT_EQ(Real("Output1", IVIDCPWR_ATTR_CURRENT_LIMIT), 3.0);
    // 10 % above vmax: 6 × 1.1 = 6.6.
    EXPECT_DOUBLE_EQ(Real("Output1", IVIDCPWR_ATTR_OVP_LIMIT), 6.6);
    // 25 × 1.1 = 27.5 for the second output's bound.
    EXPECT_DOUBLE_EQ(Real("Output2", IVIDCPWR_ATTR_OVP_LIMIT), 27.5);

    ASSERT_EQ(Supply().ConfigureVoltageLevel("Output2", 12.5), VI_SUCCESS);
    ASSERT_EQ(Supply().ConfigureCurrentLimit("Output2", kTrip, 0.25), VI_SUCCESS);
    ASSERT_EQ(Supply().ConfigureOVP("Output2", VI_TRUE, 20), VI_SUCCESS);
    // 7 is a non-zero ViBoolean, and it is stored as VI_TRUE.
    ASSERT_EQ(Supply().ConfigureOutputEnabled("Output2", 7), VI_SUCCESS);
    // 5 lies within the accepted 0 to 20 trigger sources.
    ASSERT_EQ(Supply().ConfigureTriggerSource("Output2", 5), VI_SUCCESS);
    ASSERT_EQ(Supply().ConfigureTriggeredVoltageLevel("Output2", 11), VI_SUCCESS);
    ASSERT_EQ(Supply().ConfigureTriggeredCurrentLimit("Output2", 0.125), VI_SUCCESS);

    EXPECT_EQ(Real("Output2", IVIDCPWR_ATTR_VOLTAGE_LEVEL), 12.5);
    EXPECT_EQ(Int("Output2", IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR), kTrip);
    EXPECT_EQ(Real("Output2", IVIDCPWR_ATTR_CURRENT_LIMIT), 0.25);
    EXPECT_EQ(Bool("Output2", IVIDCPWR_ATTR_OVP_ENABLED), VI_TRUE);
    EXPECT_EQ(Real("Output2", IVIDCPWR_ATTR_OVP_LIMIT), 20.0);
    // Reads back VI_TRUE, not the 7 that was passed.
    EXPECT_EQ(Bool("Output2", IVIDCPWR_ATTR_OUTPUT_ENABLED), VI_TRUE) << "non-zero reads as true";
    EXPECT_EQ(Int("Output2", IVIDCPWR_ATTR_TRIGGER_SOURCE), 5);
    EXPECT_EQ(Real("Output2", IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL), 11.0);
    EXPECT_EQ(Real("Output2", IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT), 0.125);
    EXPECT_EQ(Real("Output1", IVIDCPWR_ATTR_VOLTAGE_LEVEL), 0.0) << "the other output is untouched";
}

// classversion sets the reported class-spec major version; session attributes use the empty
// channel.
TEST_F(SimulatedSupplyTest, InherentAttributes) {
    Open("classversion=4");
    EXPECT_EQ(Bool("", IVIDCPWR_ATTR_SIMULATE), VI_TRUE);
    EXPECT_EQ(Int("", IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION), 4);
    EXPECT_EQ(Text(IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX), "TQSimDCPwr");
    // The elaboration is empty until a call fails.
    EXPECT_EQ(Elaboration(), "") << "no error yet";

    // Session attributes are read-only; unknown ids and wrong types are not supported.
    EXPECT_EQ(Supply().CheckAttributeViString("", IVIDCPWR_ATTR_GROUP_CAPABILITIES, "x"),
              TQSIMDCPWR_ERROR_ATTRIBUTE_READ_ONLY);
    EXPECT_EQ(Supply().CheckAttributeViBoolean("", IVIDCPWR_ATTR_SIMULATE, VI_FALSE),
              TQSIMDCPWR_ERROR_ATTRIBUTE_READ_ONLY);
    ViInt32 integer = 0;
    // Reading a ViReal64 attribute through the ViInt32 getter is not supported.
    EXPECT_EQ(Supply().GetAttributeViInt32("Output1", IVIDCPWR_ATTR_VOLTAGE_LEVEL, &integer),
              IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    // The elaboration names the attribute's actual type and the requested one.
    EXPECT_THAT(Elaboration(), HasSubstr("is ViReal64, not ViInt32"));
    ViSession session = 0;
    ViReal64 real = 0;
    std::string text;
    // Unknown ids fail the same way for every getter type.
    EXPECT_EQ(Supply().GetAttributeViSession("", 1, &session), IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    EXPECT_EQ(Supply().GetAttributeViReal64("Output1", 1250999, &real),
              IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    EXPECT_EQ(Supply().GetAttributeViString("", 1250999, text), IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    // The elaboration quotes the unknown id.
    EXPECT_THAT(Elaboration(), HasSubstr("1250999"));

    // Later successes keep the elaboration of the last error.
    EXPECT_EQ(Supply().ConfigureVoltageLevel("Output1", 1), VI_SUCCESS);
    // The failure's elaboration is kept until the next error replaces it.
    EXPECT_THAT(Elaboration(), HasSubstr("1250999"));
}

// ---- options ---------------------------------------------------------------------------------

TEST_F(SimulatedSupplyTest, OptionsShapeTheOutputs) {
    // names sets the count and names, and vmax gives each output its own bound by position.
    Open("outputs=3; names=P6V,P25V,N25V; vmax=6,25,25");
    // "p6v" matches P6V, and 6.5 exceeds its 6 V bound.
    EXPECT_EQ(Supply().ConfigureVoltageLevel("p6v", 6.5), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Supply().ConfigureVoltageLevel("N25V", 25), VI_SUCCESS);
    // A 3 A limit is within the default current bound.
    EXPECT_EQ(Supply().ConfigureCurrentLimit("P25V", 0, 3), VI_SUCCESS);

    // Keys match without regard to case, blanks around "=" and items are trimmed, and the later
    // vmax replaces the earlier one. A single vmax value then applies to every output, as C shows.
    Open("VMAX=5; Names = A , B , C ; vmax=8");  // later keys win; names give the count
    EXPECT_EQ(Supply().ConfigureVoltageLevel("C", 8), VI_SUCCESS);
    EXPECT_EQ(Supply().ConfigureVoltageLevel("C", 8.5), IVI_ERROR_INVALID_VALUE);
    // The default name is gone once names are given.
    EXPECT_EQ(Supply().ConfigureVoltageLevel("Output1", 1), IVI_ERROR_BADCHANNELNAME);

    // outputs alone gives outputs named Output1 to Output4.
    Open("outputs=4");
    EXPECT_EQ(Supply().ConfigureVoltageLevel("Output4", 30), VI_SUCCESS);
}

// Each bad option text is refused with IVIDCPWR_ERROR_BAD_OPTION, no driver, and an elaboration
// that starts with the setup's name.
TEST(SimulatedSupplyOptionsTest, BadOptionsAreRefusedWithTheKeyAndProblem) {
    // Rules shown: list lengths must match the output count (2 by default). pmax must be positive.
    // Loads are non-negative ohms, open or short. outputs is 1 to 64. Names are unique without
    // regard to case. SoftwareTrigger needs Trigger. warning takes decimal or hex and must fit 0
    // to 2147483647. warningon names only configure, trigger or protection functions.
    const std::pair<const char*, const char*> cases[] = {
        {"vmax", "\"vmax\" is not key=value"},
        {"=5", "has no key"},
        {"colour=red", "unknown option \"colour\" (known: outputs, names,"},
        {"vmax=", "option \"vmax\": no value"},
        {"vmax=abc", "option \"vmax\": \"abc\" is not a number"},
        {"imax=3A", "option \"imax\": \"3A\" is not a number"},
        {"pmax=0", "option \"pmax\": \"0\" must be greater than 0"},
        {"ovpmax=inf", "option \"ovpmax\""},
        {"vmax=1,2,3", "option \"vmax\": 3 values for 2 outputs"},
        {"load=1,,2", "option \"load\": empty item"},
        {"load=-5", "option \"load\": \"-5\" must be ohms"},
        {"load=closed", "option \"load\": \"closed\" is not a number"},
        {"outputs=0", "option \"outputs\": \"0\" is outside 1 to 64"},
        {"outputs=two", "option \"outputs\": \"two\" is not an integer"},
        {"outputs=3; names=A,B", "option \"names\": 2 names for 3 outputs"},
        {"names=A,a", "option \"names\": \"a\" appears twice"},
        {"groups=Scope", "option \"groups\": \"Scope\" is not a group"},
        {"groups=SoftwareTrigger", "SoftwareTrigger needs Trigger"},
        {"missing=Fly", "option \"missing\": \"Fly\" is not a class-driver function"},
        {"classversion=x", "option \"classversion\""},
        {"warning=-5", "option \"warning\": \"-5\" is outside 0 to 2147483647"},
        {"warning=0x1FFFFFFFF", "option \"warning\""},
        {"warning=0x3FFA400G", "option \"warning\": \"0x3FFA400G\" is not an integer"},
        {"warning=1; warningon=Measure", "\"Measure\" is not a configure, trigger or protection"},
    };
    for (const auto& [options, fragment] : cases) {
        SCOPED_TRACE(options);
        std::unique_ptr<ISpecificDriver> supply;
        std::string elaboration;
        // Only three setup fields are given; the rest keep their defaults.
        EXPECT_EQ(OpenSimulatedSupply({"Bench3", "SIM::Bench3", options}, supply, elaboration),
                  IVIDCPWR_ERROR_BAD_OPTION);
        // On refusal the output pointer stays null.
        EXPECT_EQ(supply, nullptr);
        EXPECT_THAT(elaboration, HasSubstr(fragment));
        EXPECT_THAT(elaboration, ::testing::StartsWith("Bench3: "));
    }
}

// ---- statuses --------------------------------------------------------------------------------

TEST_F(SimulatedSupplyTest, InjectedWarningReplacesSuccessOfConfigureTriggerAndProtection) {
    Open("outputs=1; warning=0x3FFA4001");
    ISpecificDriver& s = Supply();
    ViReal64 real = 0;
    // An injected warning replaces VI_SUCCESS for every configure, trigger and protection call.
    // Measure and the attribute getters and checkers still return VI_SUCCESS, and an error is
    // still returned as the error.
    const struct {
        const char* what;
        std::function<ViStatus()> call;
        ViStatus expected;
    } cases[] = {
        {"ConfigureOutputRange", [&] { return s.ConfigureOutputRange("Output1", 1, 5); }, kWarning},
        {"ConfigureCurrentLimit", [&] { return s.ConfigureCurrentLimit("Output1", 0, 1); },
         kWarning},
        {"ConfigureOVP", [&] { return s.ConfigureOVP("Output1", 0, 5); }, kWarning},
        {"ConfigureVoltageLevel", [&] { return s.ConfigureVoltageLevel("Output1", 5); }, kWarning},
        {"ConfigureOutputEnabled", [&] { return s.ConfigureOutputEnabled("Output1", 1); },
         kWarning},
        {"ConfigureTriggerSource", [&] { return s.ConfigureTriggerSource("Output1", 2); },
         kWarning},
        {"ConfigureTriggeredVoltageLevel",
         [&] { return s.ConfigureTriggeredVoltageLevel("Output1", 1); }, kWarning},
        {"ConfigureTriggeredCurrentLimit",
         [&] { return s.ConfigureTriggeredCurrentLimit("Output1", 1); }, kWarning},
        {"Initiate", [&] { return s.Initiate(); }, kWarning},
        {"SendSoftwareTrigger", [&] { return s.SendSoftwareTrigger(); }, kWarning},
        {"Abort", [&] { return s.Abort(); }, kWarning},
        {"ResetOutputProtection", [&] { return s.ResetOutputProtection("Output1"); }, kWarning},
        {"Measure", [&] { return s.Measure("Output1", 1, &real); }, VI_SUCCESS},
        {"GetAttribute", [&] { return s.GetAttributeViReal64("Output1", 1250001, &real); },
         VI_SUCCESS},
        {"CheckAttribute", [&] { return s.CheckAttributeViReal64("Output1", 1250001, 1); },
         VI_SUCCESS},
        {"an error stays an error", [&] { return s.ConfigureVoltageLevel("Output1", 99); },
         IVI_ERROR_INVALID_VALUE},
    };
    // Each case runs in table order on the same driver.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
    }
    // The driver's message for the injected warning quotes its hex value.
    EXPECT_THAT(s.ErrorMessage(kWarning), HasSubstr("0x3FFA4001"));

    // The decimal form of the status is accepted too, and warningOn, matched without regard to
    // case, limits the warning to the named function.
    Open("warning=" + std::to_string(kWarning) + "; warningOn=configureovp");
    EXPECT_EQ(Supply().ConfigureOVP("Output1", VI_FALSE, 5), kWarning);
    // Not named by warningOn, so this call keeps VI_SUCCESS.
    EXPECT_EQ(Supply().ConfigureVoltageLevel("Output1", 5), VI_SUCCESS);

    // A later warning=0 replaces the earlier value and turns injection off.
    Open("warning=0x3FFA4001; warning=0");
    EXPECT_EQ(Supply().ConfigureVoltageLevel("Output1", 5), VI_SUCCESS);
}

// ErrorMessage answers every status in the driver's own table and returns the empty string for
// statuses it does not own.
TEST_F(SimulatedSupplyTest, ErrorMessageCoversOwnStatusesAndLeavesStandardOnes) {
    Open("");
    // Every table entry must round-trip through ErrorMessage exactly and carry text.
    for (const auto& entry : kSimulatedStatusTexts) {
        SCOPED_TRACE(entry.status);
        EXPECT_EQ(Supply().ErrorMessage(entry.status), entry.text);
        EXPECT_FALSE(entry.text.empty());
    }
    // Standard IVI statuses get no text from the specific driver.
    EXPECT_EQ(Supply().ErrorMessage(IVI_ERROR_INVALID_VALUE), "");
    // Without a warning option the warning status is not the driver's own, so it gets no text
    // either.
    EXPECT_EQ(Supply().ErrorMessage(kWarning), "") << "no warning configured";
}

}  // namespace
}  // namespace tqivi
