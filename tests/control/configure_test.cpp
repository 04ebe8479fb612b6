/*
 * Exercises the DC power IO layer's Configure sequence and the gates around it, through a shared
 * IO fixture. The fixture provides four things: a settings store, a recording driver whose
 * statuses the tests script and whose calls they read back, a reporter holding the session state,
 * and a notes list of announcements. Most tests shape the store and the driver's statuses, call
 * io.Configure, and then compare the driver calls, the thrown TQIviError number and source, the
 * reporter state and the notes. The later tests cover trigger operations gated by that state,
 * string attribute reading, the auto-query timer switch, and the static extension check against a
 * capabilities string.
 */
#include <gtest/gtest.h>

#include "channels/channel_access.h"
#include "support/error_check.h"
#include "support/io_fixture.h"
#include "tqivi/channels.h"

namespace tqivi {
namespace {

// Every test starts with one channel, "Out", already in the store.
class Configure : public test::IoFixture {
protected:
    // The tests set the properties of "Out" directly and expect them back as arguments in the
    // recorded driver calls.
    std::shared_ptr<TQIviDCPowerChannel> out;
    void SetUp() override {
        out = store->Channels()->Add("Out");
        // Adding the channel may leave notes behind; clearing them here means a test's note checks
        // only see what its own calls produced.
        notes.clear();
    }
};

// Channels are configured in the order they were added, and each channel's full sequence finishes
// before the next one starts. The triggered level calls appear only for Out, whose trigger source
// is software (2). Aux keeps source 0 and still gets ConfigureTriggerSource. Aux's values show the
// defaults: limit 0.5, OVP 5, voltage 1, output enabled.
TEST_F(Configure, WritesEachChannelInTheFixedOrderAndAnnouncesOnce) {
    store->Channels()->Add("Aux");
    store->SetExtensions(tqividcpowerTriggerExt | tqividcpowerMeasurementExt);
    out->SetTriggerSource(tqividcpowerSoftwareTrig);
    out->SetTriggeredVoltageLevel(2.0);
    out->SetTriggeredCurrentLimit(0.25);
    // Setting the trigger properties can add notes, so they are cleared to let the count below see
    // only what Configure announced.
    notes.clear();
    io.Configure(false);
    EXPECT_EQ(ConfigureCalls(),
              (std::vector<std::string>{
                  "ConfigureOutputRange(Out, 1, 0)", "ConfigureOutputRange(Out, 1, 1)",
                  "ConfigureCurrentLimit(Out, 0, 0.5)", "ConfigureOVP(Out, 1, 5)",
                  "ConfigureTriggerSource(Out, 2)", "ConfigureTriggeredVoltageLevel(Out, 2)",
                  "ConfigureTriggeredCurrentLimit(Out, 0.25)", "ConfigureVoltageLevel(Out, 1)",
                  "ConfigureOutputEnabled(Out, 1)",
                  // Aux: trigger source immediate, so no triggered levels.
                  "ConfigureOutputRange(Aux, 1, 0)", "ConfigureOutputRange(Aux, 1, 1)",
                  "ConfigureCurrentLimit(Aux, 0, 0.5)", "ConfigureOVP(Aux, 1, 5)",
                  "ConfigureTriggerSource(Aux, 0)", "ConfigureVoltageLevel(Aux, 1)",
                  "ConfigureOutputEnabled(Aux, 1)"}));
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "Configured"), 1);
    EXPECT_EQ(reporter->State(), kStateConfigured);
    EXPECT_EQ(driver->CallsOf("InitWithOptions").size(), 1u);  // opened its own session
}

// Each case changes only the output range mode and checks the second driver call. The first call
// is always the probe ConfigureOutputRange(Out, 1, 8), carrying the voltage range. Mode -1 then
// sends the voltage level 4 under type 1. Mode 0 sends the current range 0.2 under type 0. Mode 1
// sends the voltage range 8 again. Modes 2 and -7 send no second range call, so the current limit
// call comes straight after the probe.
TEST_F(Configure, RangeByMode) {
    struct Case {
        std::int32_t mode;
        std::string range;  // expected second range call, "" for none
    };
    const std::vector<Case> cases{{-1, "ConfigureOutputRange(Out, 1, 4)"},
                                  {0, "ConfigureOutputRange(Out, 0, 0.2)"},
                                  {1, "ConfigureOutputRange(Out, 1, 8)"},
                                  {2, ""},
                                  {-7, ""}};
    out->SetVoltageLevel(4);
    out->SetCurrentRange(0.2);
    out->SetVoltageRange(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        out->SetOutputRangeMode(c.mode);
        // Clearing the recorded calls each round keeps calls[0] and calls[1] from pointing at an
        // earlier case's sequence.
        driver->calls.clear();
        io.Configure(false);
        const auto calls = ConfigureCalls();
        // ASSERT rather than EXPECT, because the two lines below index the first two calls.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], "ConfigureOutputRange(Out, 1, 8)");  // the probe
        EXPECT_EQ(calls[1], c.range.empty() ? "ConfigureCurrentLimit(Out, 0, 0.5)" : c.range);
    }
}

// Trigger source 5 is stored, but with only the measurement extension switched on, no call whose
// name contains "Trigger" may be made, not even ConfigureTriggerSource.
TEST_F(Configure, WithoutTheTriggerExtensionNoTriggerCall) {
    out->SetTriggerSource(5);
    store->SetExtensions(tqividcpowerMeasurementExt);
    io.Configure(false);
    for (const auto& call : ConfigureCalls())
        EXPECT_EQ(call.find("Trigger"), std::string::npos) << call;
}

// A disabled control makes no driver call and adds no note. Once the channel list has been
// emptied, Configure raises -31620 with source "Bench.Configure" whether or not the control is
// enabled, so the empty-list check is not skipped by the disabled early exit.
TEST_F(Configure, DisabledDoesNothingAndNoChannelsIsAnError) {
    store->SetEnabled(false);
    notes.clear();
    io.Configure(false);
    EXPECT_TRUE(driver->calls.empty());
    EXPECT_TRUE(notes.empty());
    ChannelsAccess::Clear(*store->Channels());
    for (const bool enabled : {false, true}) {
        store->SetEnabled(enabled);
        EXPECT_TQIVI_ERROR(io.Configure(false), -31620, "Bench.Configure");
    }
}

// A bad channel name status on the very first range call ends the sequence at that call. The error
// -31617 carries "Out" as its source, the state stays initialized (the session was opened, but
// configuring never finished), and nothing is announced.
TEST_F(Configure, UnknownChannelStopsBeforeAnySettingOfIt) {
    driver->statuses["ConfigureOutputRange"] = IVI_ERROR_BADCHANNELNAME;
    EXPECT_TQIVI_ERROR(io.Configure(false), -31617, "Out");
    EXPECT_EQ(ConfigureCalls(), std::vector<std::string>{"ConfigureOutputRange(Out, 1, 0)"});
    EXPECT_EQ(reporter->State(), kStateInitialized);
    EXPECT_TRUE(notes.empty());
}

// One scripted failure. failingCall gets a driver error status, each listed check returns invalid
// value, and number and sourceEnd are the expected error number and the tail of its source.
struct RefusalCase {
    const char* name;
    std::string failingCall;
    std::vector<std::string> refusedChecks;  // "CheckAttributeViReal64" etc. that refuse
    std::int32_t number;
    std::string sourceEnd;
};

// When a Configure call fails, the control asks the driver's CheckAttribute functions which value
// was refused, and reports -30002 under that property's path. In the "behaviour reported first"
// case, where both the Int32 and the Real64 checks refuse, CurrentLimitBehavior is named rather
// than CurrentLimit. When no check refuses, the driver's own error stands, as -31018 with a source
// ending in "Base".
TEST_F(Configure, AFailingCallNamesTheRefusedProperty) {
    const std::vector<RefusalCase> cases{
        {"limit refused",
         "ConfigureCurrentLimit",
         {"CheckAttributeViReal64"},
         -30002,
         "Item(\"Out\").CurrentLimit"},
        {"behaviour reported first",
         "ConfigureCurrentLimit",
         {"CheckAttributeViInt32", "CheckAttributeViReal64"},
         -30002,
         "Item(\"Out\").CurrentLimitBehavior"},
        {"ovp enabled",
         "ConfigureOVP",
         {"CheckAttributeViBoolean"},
         -30002,
         "Item(\"Out\").OVPEnabled"},
        {"voltage level",
         "ConfigureVoltageLevel",
         {"CheckAttributeViReal64"},
         -30002,
         "Item(\"Out\").VoltageLevel"},
        {"values accepted: the driver's own error", "ConfigureOVP", {}, -31018, "Base"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver->statuses.clear();
        driver->statuses[c.failingCall] = StatusFromHex(0xBFFA2012u);
        // A check that returns invalid value counts as refusing the value currently set for its
        // property.
        for (const auto& check : c.refusedChecks) driver->statuses[check] = IVI_ERROR_INVALID_VALUE;
        driver->calls.clear();
        notes.clear();
        try {
            io.Configure(false);
            ADD_FAILURE() << "no error";
        } catch (const TQIviError& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_TRUE(e.Source().ends_with(c.sourceEnd)) << e.Source();
            // Only the property-named errors carry the invalid argument text, followed by the
            // channel name and the driver's status in hex.
            if (c.number == -30002) {
                EXPECT_NE(e.Description().find("An invalid argument has been passed"),
                          std::string::npos);
                EXPECT_NE(e.Description().find("(Out) driver message [IVI Error Code:  BFFA2012]"),
                          std::string::npos)
                    << e.Description();
            }
        }
        // In every case the failure leaves the state initialized, announces nothing and never
        // sends ConfigureOutputEnabled, so the sequence stops before its last step.
        EXPECT_EQ(reporter->State(), kStateInitialized);
        EXPECT_TRUE(notes.empty());
        EXPECT_TRUE(driver->CallsOf("ConfigureOutputEnabled").empty());
    }
}

TEST_F(Configure, UnsupportedCheckCountsAsAccepted) {
    driver->statuses["ConfigureVoltageLevel"] = StatusFromHex(0xBFFA2012u);
    // Not-supported from the Real64 check counts as accepting the value, not as refusing it.
    driver->statuses["CheckAttributeViReal64"] = IVI_ERROR_FUNCTION_NOT_SUPPORTED;
    // No check can name a property, so the driver's own error stands.
    EXPECT_TQIVI_ERROR(io.Configure(false), -31018, "Base");
}

// A warning status from ConfigureOVP reaches the reporter's Warning signal as 31501, but the
// sequence still completes: the state becomes configured and the last note is "Configured".
TEST_F(Configure, AWarningIsAnnouncedAndTheSequenceGoesOn) {
    std::vector<std::int32_t> warnings;
    const ScopedConnection c =
        reporter->Warning.Connect([&](std::int32_t code, const std::string&, const std::string&) {
            warnings.push_back(code);
        });
    driver->statuses["ConfigureOVP"] = StatusFromHex(0x3FFA4001u);
    io.Configure(false);
    EXPECT_EQ(warnings, std::vector<std::int32_t>{31501});
    EXPECT_EQ(reporter->State(), kStateConfigured);
    EXPECT_EQ(notes.back(), "Configured");
}

// The driver reports only the base group while trigger and measurement are requested. Error 30717
// lists the missing groups as its source, "Measurement, Trigger", and no Configure call reaches
// the driver.
TEST_F(Configure, MissingExtensionsStopBeforeAnyChannel) {
    driver->stringAttributes[IVIDCPWR_ATTR_GROUP_CAPABILITIES] = "IviDCPwrBase";
    store->SetExtensions(tqividcpowerTriggerExt | tqividcpowerMeasurementExt);
    EXPECT_TQIVI_ERROR(io.Configure(false), 30717, "Measurement, Trigger");
    EXPECT_TRUE(ConfigureCalls().empty());
}

// With the reporter forced busy after a full open and configure, Configure is refused with -31602,
// and the busy state is left as it was rather than reset.
TEST_F(Configure, RefusedWhileBusyLeavesTheRunningOperationsState) {
    OpenConfigured();
    reporter->SetState(kStateBusy);
    EXPECT_EQ(NumberOf([&] { io.Configure(false); }), -31602);
    EXPECT_EQ(reporter->State(), kStateBusy);
    EXPECT_TRUE(ConfigureCalls().empty());
}

// Each trigger operation is tried in four situations. Not initialized gives -31600 for all three.
// Initialized only gives -31601 for Initiate and SendSoftwareTrigger, while Abort succeeds and
// reaches the driver. Configured lets all three succeed without changing the state. Disabled makes
// each succeed without any driver call.
TEST_F(Configure, TriggerOperationsFollowTheGate) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::int32_t notInitialized, initialized;
    };
    const std::vector<Case> cases{
        {"Initiate", [&] { io.Initiate(); }, -31600, -31601},
        {"SendSoftwareTrigger", [&] { io.SendSoftwareTrigger(); }, -31600, -31601},
        {"Abort", [&] { io.Abort(); }, -31600, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reporter->SetState(kStateNotInitialized);
        EXPECT_EQ(NumberOf(c.call), c.notInitialized);
        std::string name = "Bench1";
        reporter->Init(name, false, false, "", tqiviNoOp);
        driver->calls.clear();
        EXPECT_EQ(NumberOf(c.call), c.initialized);
        // The driver function named after the operation is called exactly once when the operation
        // succeeds, and not at all when it is refused.
        EXPECT_EQ(driver->CallsOf(c.name).size(), c.initialized == 0 ? 1u : 0u);
        EXPECT_EQ(reporter->State(), kStateInitialized);
        reporter->SetState(kStateConfigured);
        EXPECT_EQ(NumberOf(c.call), 0);
        EXPECT_EQ(reporter->State(), kStateConfigured);
        store->SetEnabled(false);
        driver->calls.clear();
        EXPECT_EQ(NumberOf(c.call), 0);
        EXPECT_TRUE(driver->calls.empty());
        store->SetEnabled(true);
        reporter->CloseSession(true);
    }
}

// A 999-character value plus its terminator fits the 1000-character buffer and reads back whole. A
// driver that fills all 1000 characters with no NUL reads as an empty string instead.
TEST_F(Configure, StringAttributeOfAFullBufferWithoutNulReadsEmpty) {
    OpenConfigured();
    driver->stringAttributes[1234] = std::string(999, 'x');
    EXPECT_EQ(io.GetAttributeViString(1234, "").size(), 999u);
    // A driver that fills all 1000 characters without a NUL.
    struct NoNul : test::RecordingClassDriver {
        ViStatus GetAttributeViString(ViSession, ViConstString, ViAttr, ViInt32 size,
                                      ViChar* v) override {
            std::fill(v, v + size, 'y');
            return VI_SUCCESS;
        }
    };
    auto noNul = std::make_shared<NoNul>();
    // A second reporter and IO object share the fixture's store but use the NoNul driver, so the
    // fixture's own io is left untouched.
    auto otherReporter = std::make_shared<CIviErrorReport>(noNul);
    CIviDCPowerIOImp other;
    other.Construct(store, otherReporter);
    EXPECT_EQ(other.GetAttributeViString(1234, ""), "");
}

// Switching auto query on with interval 0 and nothing saved sets 1000 ms. Switching it off saves
// the current interval (250) and sets the store's interval to 0. Switching it on again restores
// 250 to both the store and the timer.
TEST_F(Configure, AutoQuerySwitchAndSavedInterval) {
    io.EnableAutoQuery(true);  // interval 0, nothing saved
    EXPECT_EQ(store->AutoQueryInterval(), 1000);
    EXPECT_TRUE(io.AutoQueryEnabled());
    EXPECT_EQ(io.PollTimer().Interval(), 1000);
    EXPECT_TRUE(io.PollTimer().Enabled());
    store->SetAutoQueryInterval(250);
    io.EnableAutoQuery(false);
    EXPECT_EQ(store->AutoQueryInterval(), 0);
    EXPECT_FALSE(io.PollTimer().Enabled());
    io.EnableAutoQuery(true);
    EXPECT_EQ(store->AutoQueryInterval(), 250);
    EXPECT_EQ(io.PollTimer().Interval(), 250);
}

// Configure copies the stored interval of 500 to the poll timer. With auto query never switched
// on, the timer is neither enabled nor given a timer id.
TEST_F(Configure, ConfigureWithTheSwitchOffLeavesThePollingStopped) {
    store->SetAutoQueryInterval(500);
    io.Configure(false);
    EXPECT_EQ(io.PollTimer().Interval(), 500);
    EXPECT_FALSE(io.PollTimer().Enabled());
    EXPECT_EQ(io.PollTimer().TimerID(), 0u);
}

// CheckExtensions compares a bitmask of requested extensions with a comma-separated capabilities
// string, and throws 30717 whose source lists what is missing. Mask 5 against base only is missing
// "Measurement, Trigger". Mask 7 against base and trigger is missing "Measurement,
// SoftwareTrigger". An empty mask is accepted with an empty string, and mask 2 is accepted by a
// string that does not list the base group.
TEST(CheckExtensions, NamesMissingGroupsInOrder) {
    struct Case {
        std::int32_t extensions;
        std::string capabilities;
        std::string missing;  // "" when accepted
    };
    const std::vector<Case> cases{
        {5, "IviDCPwrBase", "Measurement, Trigger"},
        {7, "IviDCPwrBase,IviDCPwrTrigger", "Measurement, SoftwareTrigger"},
        {7, "IviDCPwrBase,IviDCPwrTrigger,IviDCPwrSoftwareTrigger,IviDCPwrMeasurement", ""},
        {0, "", ""},
        {2, "IviDCPwrSoftwareTrigger", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities);
        try {
            CIviDCPowerIOImp::CheckExtensions(c.extensions, c.capabilities);
            // Reaching this line means nothing was thrown, which is right only for a case
            // expecting no missing groups.
            EXPECT_EQ(c.missing, "");
        } catch (const TQIviError& e) {
            EXPECT_EQ(e.Number(), 30717);
            EXPECT_EQ(e.Source(), c.missing);
        }
    }
}

}  // namespace
}  // namespace tqivi
