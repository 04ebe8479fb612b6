// The exact lines each dialect sends when the component configures outputs through the class
// driver, in the order of its Configure sequence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/ivi_dcpwr_class_driver.h"
#include "driver/scpi_test_support.h"
#include "tqivi/logical_name_store.h"

namespace tqivi {
namespace {

struct ChannelSettings {
    const char* name;
    double voltageRange;
    ViInt32 behavior;
    double currentLimit;
    bool ovpEnabled;
    double ovpLimit;
    ViInt32 triggerSource;
    double triggeredVoltage;
    double triggeredCurrent;
    double voltageLevel;
    bool outputEnabled;
};

struct Dialect {
    const char* profile;
    bool trigger;  ///< the Trigger extension is enabled
    std::vector<ChannelSettings> channels;
    const char* transcript;  ///< the lines received, each ended by "\n"
};

/// The driver calls of Configure for one channel with OutputRangeMode 1 (voltage range).
void Configure(IIviDCPwr& driver, ViSession vi, const ChannelSettings& c, bool trigger) {
    const auto boolean = [](bool on) { return on ? VI_TRUE : VI_FALSE; };
    EXPECT_EQ(driver.ConfigureOutputRange(vi, c.name, IVIDCPWR_VAL_RANGE_VOLTAGE, c.voltageRange),
              VI_SUCCESS);  // the channel probe
    EXPECT_EQ(driver.ConfigureOutputRange(vi, c.name, IVIDCPWR_VAL_RANGE_VOLTAGE, c.voltageRange),
              VI_SUCCESS);
    EXPECT_EQ(driver.ConfigureCurrentLimit(vi, c.name, c.behavior, c.currentLimit), VI_SUCCESS);
    EXPECT_EQ(driver.ConfigureOVP(vi, c.name, boolean(c.ovpEnabled), c.ovpLimit), VI_SUCCESS);
    if (trigger) {
        EXPECT_EQ(driver.ConfigureTriggerSource(vi, c.name, c.triggerSource), VI_SUCCESS);
        if (c.triggerSource != IVIDCPWR_VAL_TRIG_IMMEDIATE) {
            EXPECT_EQ(driver.ConfigureTriggeredVoltageLevel(vi, c.name, c.triggeredVoltage),
                      VI_SUCCESS);
            EXPECT_EQ(driver.ConfigureTriggeredCurrentLimit(vi, c.name, c.triggeredCurrent),
                      VI_SUCCESS);
        }
    }
    EXPECT_EQ(driver.ConfigureVoltageLevel(vi, c.name, c.voltageLevel), VI_SUCCESS);
    EXPECT_EQ(driver.ConfigureOutputEnabled(vi, c.name, boolean(c.outputEnabled)), VI_SUCCESS);
}

class ScpiTranscriptTest : public ::testing::TestWithParam<Dialect> {};

TEST_P(ScpiTranscriptTest, ConfigureSendsTheDialectsLines) {
    const Dialect& dialect = GetParam();
    test::ServedSupply served(dialect.profile);
    const std::string store = "[Bench]\ndriver = \"scpi\"\nresource = \"" + served.Resource() +
                              "\"\noptions = \"timeout=5000\"\n";
    CIviDCPwrClassDriver driver([&] { return LogicalNameStore::FromText(store, "test.toml"); });

    ViSession vi = 0;
    ASSERT_EQ(driver.InitWithOptions("Bench", VI_TRUE, VI_TRUE, "", &vi), VI_SUCCESS);
    auto init = served.TakeLines();
    init.resize(4);  // then what the driver learns of the instrument
    EXPECT_THAT(init, ::testing::ElementsAre("*IDN?", "*RST", "*CLS", "*OPC?"));

    for (const auto& channel : dialect.channels) Configure(driver, vi, channel, dialect.trigger);
    std::string transcript;
    for (const auto& line : served.TakeLines()) transcript += line + "\n";
    EXPECT_EQ(transcript, dialect.transcript);
    EXPECT_EQ(driver.close(vi), VI_SUCCESS);
}

// Output 1: voltage range 20, 1.5 A regulated, OVP on at 22 V, 12 V, enabled; triggered levels
// used only with a trigger source other than immediate.
constexpr ChannelSettings kFirst{
    "", 20,  IVIDCPWR_VAL_CURRENT_REGULATE, 1.5, true, 22, IVIDCPWR_VAL_SOFTWARE_TRIG, 5, 0.5,
    12, true};
// Output 2: voltage range 30, 0.25 A tripping, OVP off at 33 V, 3.3 V, disabled.
constexpr ChannelSettings kSecond{
    "",  30,   IVIDCPWR_VAL_CURRENT_TRIP, 0.25, false, 33, IVIDCPWR_VAL_TRIG_IMMEDIATE, 0, 0,
    3.3, false};

ChannelSettings Named(ChannelSettings settings, const char* name) {
    settings.name = name;
    return settings;
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ScpiTranscriptTest,
    ::testing::Values(
        Dialect{"generic", false, {Named(kFirst, "Output1")}, R"(SOUR:VOLT:RANG 20
SYST:ERR?
SOUR:VOLT:RANG 20
SYST:ERR?
SOUR:CURR 1.5
SYST:ERR?
SOUR:CURR:PROT:STAT OFF
SYST:ERR?
SOUR:VOLT:PROT 22
SYST:ERR?
SOUR:VOLT:PROT:STAT ON
SYST:ERR?
SOUR:VOLT 12
SYST:ERR?
OUTP:STAT ON
SYST:ERR?
)"},
        Dialect{"generic", true, {Named(kFirst, "output1")}, R"(SOUR:VOLT:RANG 20
SYST:ERR?
SOUR:VOLT:RANG 20
SYST:ERR?
SOUR:CURR 1.5
SYST:ERR?
SOUR:CURR:PROT:STAT OFF
SYST:ERR?
SOUR:VOLT:PROT 22
SYST:ERR?
SOUR:VOLT:PROT:STAT ON
SYST:ERR?
TRIG:SOUR BUS
SYST:ERR?
SOUR:VOLT:TRIG 5
SYST:ERR?
SOUR:CURR:TRIG 0.5
SYST:ERR?
SOUR:VOLT 12
SYST:ERR?
OUTP:STAT ON
SYST:ERR?
)"},
        // One range per output: the range calls only check their value and send nothing.
        Dialect{"TQ-BENCH-3", false, {Named(kFirst, "CH2"), Named(kSecond, "CH3")}, R"(INST:NSEL 2
CURR 1.5
SYST:ERR?
INST:NSEL 2
CURR:PROT:STAT 0
SYST:ERR?
INST:NSEL 2
VOLT:PROT 22
SYST:ERR?
INST:NSEL 2
VOLT:PROT:STAT 1
SYST:ERR?
INST:NSEL 2
VOLT 12
SYST:ERR?
INST:NSEL 2
OUTP 1
SYST:ERR?
INST:NSEL 3
CURR 0.25
SYST:ERR?
INST:NSEL 3
CURR:PROT:STAT 1
SYST:ERR?
INST:NSEL 3
VOLT:PROT 33
SYST:ERR?
INST:NSEL 3
VOLT:PROT:STAT 0
SYST:ERR?
INST:NSEL 3
VOLT 3.3
SYST:ERR?
INST:NSEL 3
OUTP 0
SYST:ERR?
)"},
        Dialect{"TQ-DUAL-2",
                true,
                {Named(kFirst, "OUT1"), Named(kSecond, "OUT2")},
                R"(VOLTage:RANGe 20,(@1)
SYSTem:ERRor?
VOLTage:RANGe 20,(@1)
SYSTem:ERRor?
CURRent 1.5,(@1)
SYSTem:ERRor?
CURRent:PROTection:STATe OFF,(@1)
SYSTem:ERRor?
VOLTage:PROTection:LEVel 22,(@1)
SYSTem:ERRor?
VOLTage:PROTection:STATe ON,(@1)
SYSTem:ERRor?
TRIGger:SOURce BUS,(@1)
SYSTem:ERRor?
VOLTage:TRIGgered 5,(@1)
SYSTem:ERRor?
CURRent:TRIGgered 0.5,(@1)
SYSTem:ERRor?
VOLTage 12,(@1)
SYSTem:ERRor?
OUTPut:STATe ON,(@1)
SYSTem:ERRor?
VOLTage:RANGe 30,(@2)
SYSTem:ERRor?
VOLTage:RANGe 30,(@2)
SYSTem:ERRor?
CURRent 0.25,(@2)
SYSTem:ERRor?
CURRent:PROTection:STATe ON,(@2)
SYSTem:ERRor?
VOLTage:PROTection:LEVel 33,(@2)
SYSTem:ERRor?
VOLTage:PROTection:STATe OFF,(@2)
SYSTem:ERRor?
TRIGger:SOURce IMMediate,(@2)
SYSTem:ERRor?
VOLTage 3.3,(@2)
SYSTem:ERRor?
OUTPut:STATe OFF,(@2)
SYSTem:ERRor?
)"},
        // Selected outputs with the Trigger extension; one range per output as above.
        Dialect{"TQ-LAB-4", true, {Named(kFirst, "CH1"), Named(kSecond, "ch2")}, R"(INST:NSEL 1
CURR 1.5
SYST:ERR?
INST:NSEL 1
CURR:PROT:STAT OFF
SYST:ERR?
INST:NSEL 1
VOLT:PROT:LEV 22
SYST:ERR?
INST:NSEL 1
VOLT:PROT:STAT ON
SYST:ERR?
INST:NSEL 1
TRIG:SOUR BUS
SYST:ERR?
INST:NSEL 1
VOLT:TRIG 5
SYST:ERR?
INST:NSEL 1
CURR:TRIG 0.5
SYST:ERR?
INST:NSEL 1
VOLT 12
SYST:ERR?
INST:NSEL 1
OUTP:STAT ON
SYST:ERR?
INST:NSEL 2
CURR 0.25
SYST:ERR?
INST:NSEL 2
CURR:PROT:STAT ON
SYST:ERR?
INST:NSEL 2
VOLT:PROT:LEV 33
SYST:ERR?
INST:NSEL 2
VOLT:PROT:STAT OFF
SYST:ERR?
INST:NSEL 2
TRIG:SOUR IMM
SYST:ERR?
INST:NSEL 2
VOLT 3.3
SYST:ERR?
INST:NSEL 2
OUTP:STAT OFF
SYST:ERR?
)"}),
    [](const auto& test) {
        std::string name = test.param.profile;
        for (char& c : name)
            if (c == '-') c = '_';
        return name + (test.param.trigger ? "_Trigger" : "");
    });

}  // namespace
}  // namespace tqivi
