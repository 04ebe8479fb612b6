/*
 * Tests the TQIviDCPower control end to end, through its public members and signals, on a headless
 * host, user interface and event loop whose virtual time the tests advance. The fixture installs
 * its own loop as the timer registry's service in SetUp and restores the default in TearDown.
 * Create builds a control, optionally on a recording driver; with no driver given, the tests
 * configure and measure a simulated supply. Create also turns every public signal into a string in
 * events, so a test can compare whole event sequences. The tests cover session and polling
 * switches, error reporting, auto-configure, polling failures, and loading saved state and
 * snapshots.
 */
#include "tqivi/dc_power.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "configurations/file_fixture.h"
#include "configurations/prop_bag_file.h"
#include "control/control_access.h"
#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "support/error_check.h"
#include "support/recording_class_driver.h"
#include "tqivi/error.h"
#include "tqivi/property_bag.h"
#include "tqivi/timer.h"

namespace tqivi {
namespace {

/// A control on a fresh virtual-time loop, with every public event written down.
class Control : public testing::Test {
protected:
    // The control's timers go through the registry singleton, so pointing it at this loop lets
    // AdvanceBy drive both the polling and any deferred work.
    void SetUp() override { CTimerRegistry::Instance().SetService(loop); }
    void TearDown() override {
        // The control is destroyed while the test loop is still the registry's service, so timers
        // it releases are released on the loop they were made on.
        control.reset();
        CTimerRegistry::Instance().SetService(HeadlessEventLoop::Default());
    }

    // runMode becomes the host's user mode, and the host is named "Bench", the name that appears
    // in error sources and object paths.
    void Create(std::shared_ptr<IIviDCPwr> driver = nullptr, bool runMode = true) {
        host = std::make_shared<HeadlessHost>("Bench", runMode);
        control =
            std::make_unique<TQIviDCPower>(TQIviDCPower::Services{host, std::move(driver), ui});
        auto& c = *control;
        // Signals are recorded as "IviError code source", "IviWarning code source", "State index
        // state 1|0" and "Measure index type value", the value with three decimals, so that tests
        // can compare exact strings.
        keep(c.IviError.Connect(
            [this](std::int32_t code, const std::string& source, const std::string&) {
                events.push_back("IviError " + std::to_string(code) + " " + source);
            }));
        keep(c.IviWarning.Connect(
            [this](std::int32_t code, const std::string& source, const std::string&) {
                events.push_back("IviWarning " + std::to_string(code) + " " + source);
            }));
        keep(c.Initialized.Connect([this] { events.push_back("Initialized"); }));
        keep(c.Configured.Connect([this] { events.push_back("Configured"); }));
        keep(c.OutputStateChanged.Connect([this](std::int32_t i, std::int32_t s, bool v) {
            events.push_back("State " + std::to_string(i) + " " + std::to_string(s) + " " +
                             (v ? "1" : "0"));
        }));
        keep(c.MeasureComplete.Connect([this](std::int32_t i, std::int32_t t, double v) {
            char text[64];
            std::snprintf(text, sizeof text, "Measure %d %d %.3f", i, t, v);
            events.push_back(text);
        }));
        // InitProperties is called after the connections exist, so anything it announces is
        // recorded.
        c.InitProperties();
    }
    // Returns the number of the TQIviError that body throws, or 0 when nothing is thrown; any
    // other exception passes through.
    std::int32_t NumberOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const TQIviError& e) {
            return e.Number();
        }
        return 0;
    }
    /// Channels "A" and "B" on a driver that cannot answer the over-current query, polled every
    /// 100 ms from now on; the driver's calls so far are forgotten.
    std::shared_ptr<test::RecordingClassDriver> PollTwoChannelsWithoutOverCurrent() {
        struct NoOverCurrent : test::RecordingClassDriver {
            ViStatus QueryOutputState(ViSession vi, ViConstString ch, ViInt32 s,
                                      ViBoolean* out) override {
                // Calling the base first keeps every query in driver->calls, including the refused
                // over-current one, because tests count those calls.
                const ViStatus status = RecordingClassDriver::QueryOutputState(vi, ch, s, out);
                return s == IVIDCPWR_VAL_OUTPUT_OVER_CURRENT ? IVI_ERROR_FUNCTION_NOT_SUPPORTED
                                                             : status;
            }
        };
        auto driver = std::make_shared<NoOverCurrent>();
        // The capabilities list measurement but no trigger group.
        driver->stringAttributes[IVIDCPWR_ATTR_GROUP_CAPABILITIES] =
            "IviDCPwrBase,IviDCPwrMeasurement";
        Create(driver);
        control->Channels()->Add("A");
        control->Channels()->Add("B");
        control->SetAutoQueryInterval(100);
        ControlAccess::IO(*control).EnableAutoQuery(true);
        driver->calls.clear();
        return driver;
    }
    // rfind(prefix, 0) == 0 is a prefix test, so Count("Measure") counts every measurement event.
    std::size_t Count(const std::string& prefix) const {
        return static_cast<std::size_t>(std::count_if(
            events.begin(), events.end(), [&](const auto& e) { return e.rfind(prefix, 0) == 0; }));
    }

    std::shared_ptr<HeadlessEventLoop> loop = std::make_shared<HeadlessEventLoop>();
    std::shared_ptr<HeadlessHost> host;
    std::shared_ptr<HeadlessUserInterface> ui = std::make_shared<HeadlessUserInterface>();
    std::unique_ptr<TQIviDCPower> control;
    std::vector<std::string> events;

private:
    // The handles are kept for the fixture's lifetime, so the recording lambdas stay connected
    // until the fixture is destroyed.
    void keep(ConnectionHandle handle) { connections_.emplace_back(std::move(handle)); }
    std::vector<ScopedConnection> connections_;
};

// Switching auto query on runs Configure, which opens the session. Over 200 ms at a 100 ms
// interval, that gives two ticks and two voltage readings. Switching it off stops the
// measurements, and CloseSession fires SessionClosed once.
TEST_F(Control, PollingAndTheSessionAreSwitchedAndReadThroughThePublicMembers) {
    Create();
    int closed = 0;
    const ScopedConnection closing = control->SessionClosed.Connect([&] { ++closed; });
    control->Channels()->Add("Channel1");
    control->SetAutoQueryInterval(100);
    EXPECT_FALSE(control->SessionOpen());
    EXPECT_FALSE(control->AutoQueryEnabled());

    control->SetAutoQueryEnabled(true);  // configures, opening the session
    EXPECT_TRUE(control->SessionOpen());
    EXPECT_TRUE(control->AutoQueryEnabled());
    events.clear();
    loop->AdvanceBy(std::chrono::milliseconds(200));
    EXPECT_EQ(Count("Measure 1 1"), 2u) << "one voltage reading per poll";

    control->SetAutoQueryEnabled(false);
    events.clear();
    loop->AdvanceBy(std::chrono::milliseconds(500));
    EXPECT_EQ(Count("Measure"), 0u);

    control->CloseSession();
    EXPECT_FALSE(control->SessionOpen());
    EXPECT_EQ(closed, 1);
}

// With ExceptionOnError on, Initiate before Init both throws and signals IviError, and the
// description ends with the control name and the method. With it off, the call only signals, which
// brings the count to 2.
TEST_F(Control, InitiateBeforeInitAnnouncesAndRaisesByExceptionOnError) {
    Create();
    std::optional<TQIviError> error;
    ASSERT_TRUE(test::ThrowsError([&] { control->Initiate(); }, -31600, "Initiate", &error));
    EXPECT_EQ(error->Description(),
              "To access this property or method, you must first initialize the device by "
              "calling the Init method. (Bench.Initiate)");
    EXPECT_EQ(error->HelpFile(), "tqivi.chm");
    EXPECT_EQ(events, std::vector<std::string>{"IviError -31600 Initiate"});

    control->SetExceptionOnError(false);
    EXPECT_FALSE(ControlAccess::Reporter(*control).ExceptionOnError());
    EXPECT_NO_THROW(control->Initiate());
    EXPECT_EQ(Count("IviError -31600"), 2u);
}

// The simulated supply behaves like the 10 ohm load that the comment below describes. Channel one
// at 5 V draws 5/10 = 0.5 A and stays in constant voltage. Channel two wants 0.4 A but is limited
// to 0.2 A, so it reads 0.2 × 10 = 2 V in constant current.
TEST_F(Control, ConfigureOpensTheSessionItselfOnTheSimulatedSupply) {
    Create();
    auto channels = control->Channels();
    auto one = channels->Add();
    auto two = channels->Add();
    one->SetVoltageLevel(5.0);
    one->SetCurrentLimit(1.0);
    one->SetOVPLimit(6.0);
    two->SetVoltageLevel(4.0);
    two->SetCurrentLimit(0.2);  // 4 V on 10 ohm wants 0.4 A: constant current at 0.2 A
    control->Configure();
    // Configure opens the session itself, so Initialized is announced before Configured.
    EXPECT_EQ(events, (std::vector<std::string>{"Initialized", "Configured"}));
    EXPECT_NE(control->SessionHandle(), 0);

    EXPECT_DOUBLE_EQ(one->Measure(tqividcpowerMeasureVoltage), 5.0);
    EXPECT_DOUBLE_EQ(one->Measure(tqividcpowerMeasureCurrent), 0.5);
    EXPECT_DOUBLE_EQ(two->Measure(tqividcpowerMeasureCurrent), 0.2);
    EXPECT_DOUBLE_EQ(two->Measure(tqividcpowerMeasureVoltage), 2.0);
    EXPECT_TRUE(one->QueryOutputState(tqividcpowerOutputConstantVoltage));
    EXPECT_TRUE(two->QueryOutputState(tqividcpowerOutputConstantCurrent));
    // The state queries also announce changes, and the last announcement is channel two's state 1
    // turning true.
    EXPECT_EQ(events.back(), "State 2 1 1");
}

// After Init but before Configure, Initiate is refused with -31601 while Abort is allowed.
TEST_F(Control, InitiateAfterInitBeforeConfigure) {
    Create();
    control->Init();
    EXPECT_EQ(NumberOf([&] { control->Initiate(); }), -31601);
    EXPECT_NO_THROW(control->Abort());
}

// Initiate alone leaves the output at 2.0 V; the triggered 3.0 V applies only once
// SendSoftwareTrigger runs.
TEST_F(Control, TriggeredLevelsTakeEffectOnTheSoftwareTrigger) {
    Create();
    control->SetExtensions(tqividcpowerTriggerExt | tqividcpowerSoftwareTriggerExt |
                           tqividcpowerMeasurementExt);
    auto out = control->Channels()->Add();
    out->SetVoltageLevel(2.0);
    out->SetTriggerSource(tqividcpowerSoftwareTrig);
    out->SetTriggeredVoltageLevel(3.0);
    out->SetTriggeredCurrentLimit(0.5);
    control->Configure();
    control->Initiate();
    EXPECT_DOUBLE_EQ(out->Measure(tqividcpowerMeasureVoltage), 2.0);
    control->SendSoftwareTrigger();
    EXPECT_DOUBLE_EQ(out->Measure(tqividcpowerMeasureVoltage), 3.0);
}

// The refused value -1 leaves the earlier 2 in place, and the error is signalled with source
// "UIStyle".
TEST_F(Control, UIStyleOutsideItsRangeIsRefused) {
    Create();
    control->SetUIStyle(2);
    EXPECT_EQ(NumberOf([&] { control->SetUIStyle(-1); }), -30002);
    EXPECT_EQ(control->UIStyle(), 2);
    EXPECT_EQ(events.back(), "IviError -30002 UIStyle");
}

// Converting the control to a string yields its logical name.
TEST_F(Control, LogicalNameIsTheDefaultMember) {
    Create();
    control->SetLogicalName("Bench7");
    EXPECT_EQ(static_cast<std::string>(*control), "Bench7");
}

// ReadProperties with AutoConfigure set defers Init and Configure to the host's loop. In run mode,
// a known logical name leads to Initialized and Configured. An unknown name is signalled as -31002
// under AutoConfigure rather than thrown from ReadProperties. Design mode does nothing.
TEST_F(Control, AutoConfigureAfterLoadingInRunMode) {
    struct Case {
        const char* name;
        bool runMode;
        std::string logicalName;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"valid name", true, "SamplePowerSupply", {"Initialized", "Configured"}},
        {"unknown name", true, "NoSuchSupply", {"IviError -31002 AutoConfigure"}},
        {"design mode", false, "SamplePowerSupply", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Create(nullptr, c.runMode);
        CPropertyBag bag;
        bag.WriteProperty("LogicalName", c.logicalName);
        bag.WriteProperty("AutoConfigure", true);
        bag.WriteProperty("Channels_ItemCount", std::int32_t{1});
        bag.WriteProperty("Channels_Item1_Channel_Name", std::string("Channel1"));
        events.clear();
        EXPECT_NO_THROW(control->ReadProperties(bag));
        EXPECT_TRUE(events.empty());  // deferred until the host's loop runs
        loop->AdvanceBy(std::chrono::milliseconds(5));
        EXPECT_EQ(events, c.expected);
        control.reset();
    }
}

// Auto-configure waits while the host is in design mode, and runs on the loop once
// AmbientChanged("UserMode") reports that the host has switched to run mode.
TEST_F(Control, AutoConfigureWhenTheHostEntersRunMode) {
    Create(nullptr, false);
    control->SetAutoConfigure(true);
    control->Channels()->Add();
    loop->AdvanceBy(std::chrono::milliseconds(5));
    EXPECT_TRUE(events.empty());
    host->SetUserMode(true);
    control->AmbientChanged("UserMode");
    loop->AdvanceBy(std::chrono::milliseconds(5));
    EXPECT_EQ(events, (std::vector<std::string>{"Initialized", "Configured"}));
}

// A StateChanged handler that calls Configure at the busy-to-initialized change is refused with
// -31602. The control therefore still counts as busy while that change is being announced.
// Initialized is signalled after the handler returns, and the state stays initialized.
TEST_F(Control, AHandlerCallingConfigureDuringInitIsRefused) {
    Create();
    control->Channels()->Add();
    control->SetExceptionOnError(false);
    const ScopedConnection c = ControlAccess::Reporter(*control).StateChanged.Connect(
        [&](std::int32_t from, std::int32_t to) {
            if (from == kStateBusy && to == kStateInitialized) control->Configure();
        });
    control->Init();
    EXPECT_EQ(events, (std::vector<std::string>{"IviError -31602 Configure", "Initialized"}));
    EXPECT_EQ(ControlAccess::Reporter(*control).State(), kStateInitialized);
}

// With the control disabled, Init, Configure and Initiate make no driver call and raise no event,
// not even an error.
TEST_F(Control, DisabledControlTouchesNoInstrument) {
    auto driver = std::make_shared<test::RecordingClassDriver>();
    Create(driver);
    control->Channels()->Add();
    control->SetEnabled(false);
    control->Init();
    control->Configure();
    control->Initiate();
    EXPECT_TRUE(driver->calls.empty());
    EXPECT_TRUE(events.empty());
}

// Destroying the control after Init closes its session exactly once and leaves the driver with no
// open session.
TEST_F(Control, DestructionClosesTheSession) {
    auto driver = std::make_shared<test::RecordingClassDriver>();
    Create(driver);
    control->Init();
    control.reset();
    EXPECT_EQ(driver->CallsOf("close").size(), 1u);
    EXPECT_EQ(driver->openSessions, 0u);
}

// Setters report the changed property name to the host, and AboutBox shows the control's name
// through the user interface.
TEST_F(Control, PropertyChangesReachTheHost) {
    Create();
    control->SetAutoQueryFlags(32);
    EXPECT_EQ(host->ChangedProperties().back(), "AutoQueryFlags");
    control->AboutBox();
    ASSERT_EQ(ui->AboutShown().size(), 1u);
    EXPECT_EQ(ui->AboutShown()[0].name, "TQIviDCPower");
}

// ---- polling --------------------------------------------------------------------------------

TEST_F(Control, PollingRunsOnlyWithTheSwitchOn) {
    // Configure alone does not start polling, even with an interval set. After EnableAutoQuery,
    // each tick measures voltage (type 1), then current (type 0), and then queries five output
    // states. The default 1 V over the simulated 10 ohm gives the 0.100 A reading. A state is
    // announced only on its first read or when it changes, so the second tick shows measurements
    // only.
    Create();
    control->Channels()->Add();
    control->SetAutoQueryInterval(500);
    control->Configure();
    events.clear();
    loop->AdvanceBy(std::chrono::milliseconds(2000));
    EXPECT_TRUE(events.empty());

    ControlAccess::IO(*control).EnableAutoQuery(true);
    EXPECT_EQ(control->AutoQueryInterval(), 500);
    events.clear();
    loop->AdvanceBy(std::chrono::milliseconds(500));
    // Voltage and current, then the five states (each announced on its first read).
    EXPECT_EQ(events, (std::vector<std::string>{"Measure 1 1 1.000", "Measure 1 0 0.100",
                                                "State 1 0 1", "State 1 1 0", "State 1 2 0",
                                                "State 1 3 0", "State 1 4 0"}));
    events.clear();
    loop->AdvanceBy(std::chrono::milliseconds(500));
    EXPECT_EQ(events, (std::vector<std::string>{"Measure 1 1 1.000", "Measure 1 0 0.100"}));
}

// CloseSession stops the polling and leaves QueryFailMask at 0. The next Configure restarts
// polling at the saved interval, giving two measurements for the one channel in a 100 ms tick.
TEST_F(Control, CloseSessionStopsThePollingUntilTheNextConfigure) {
    Create();
    control->Channels()->Add();
    control->SetAutoQueryInterval(100);
    control->Configure();
    ControlAccess::IO(*control).EnableAutoQuery(true);
    control->CloseSession();
    events.clear();
    loop->AdvanceBy(std::chrono::milliseconds(500));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(ControlAccess::Store(*control).QueryFailMask, 0);
    control->Configure();
    events.clear();
    loop->AdvanceBy(std::chrono::milliseconds(100));
    EXPECT_EQ(Count("Measure"), 2u);
}

// Three 100 ms ticks over two channels. The first over-current failure sets flag 8, whose text is
// "Over Current", fires QueryFailed once and is reported once. After that the query is skipped,
// even for channel B in the same tick. Measurements continue: 2 per channel per tick × 2 channels
// × 3 ticks = 12.
TEST_F(Control, AQueryTheDriverLacksIsRecordedOnceAndSkipped) {
    const auto driver = PollTwoChannelsWithoutOverCurrent();
    control->SetExceptionOnError(false);
    std::vector<std::int32_t> failed;
    const ScopedConnection c = ControlAccess::Store(*control).QueryFailed.Connect(
        [&](std::int32_t flag) { failed.push_back(flag); });
    loop->AdvanceBy(std::chrono::milliseconds(300));
    EXPECT_EQ(failed, std::vector<std::int32_t>{8});
    EXPECT_EQ(ControlAccess::Store(*control).QueryFailText, "Over Current");
    const auto overCurrent = std::count_if(driver->calls.begin(), driver->calls.end(), [](auto& s) {
        return s.rfind("QueryOutputState", 0) == 0 && s.ends_with(", 3)");
    });
    EXPECT_EQ(overCurrent, 1);  // first channel of the first tick only
    EXPECT_EQ(Count("IviError -30717 QueryOutputState"), 1u);
    // Three ticks, two channels: every other query on both channels in every tick.
    EXPECT_EQ(driver->CallsOf("Measure").size(), 12u);
}

TEST_F(Control, AFailedQueryDoesNotCutTheChannelsPollShort) {
    // ExceptionOnError stays true: the failure is raised inside the tick, which must not leave
    // the channel's remaining flags unqueried.
    const auto driver = PollTwoChannelsWithoutOverCurrent();
    loop->AdvanceBy(std::chrono::milliseconds(100));
    // Channel B's list has no state 3 because channel A's failure earlier in the same tick already
    // marked that flag.
    EXPECT_EQ(driver->CallsOf("QueryOutputState"),
              (std::vector<std::string>{
                  "QueryOutputState(A, 0)", "QueryOutputState(A, 1)", "QueryOutputState(A, 2)",
                  "QueryOutputState(A, 3)", "QueryOutputState(A, 4)", "QueryOutputState(B, 0)",
                  "QueryOutputState(B, 1)", "QueryOutputState(B, 2)", "QueryOutputState(B, 4)"}));
    EXPECT_EQ(driver->CallsOf("Measure").size(), 4u);
    EXPECT_EQ(ControlAccess::Store(*control).QueryFailMask, 8);
    EXPECT_EQ(Count("IviError -30717 QueryOutputState"), 1u);
}

// A transport failure is not recorded as unsupported. With one channel, each tick makes two
// measurements and five state queries, so two ticks give 14 reported errors while the mask and
// text stay empty. After the statuses are cleared, re-opening with tqiviCloseAndInit and
// configuring resumes polling without errors.
TEST_F(Control, ALostConnectionIsReportedWithoutStoppingThePolling) {
    constexpr ViStatus kIoError = StatusFromHex(0xBFFF003Eu);  // the transport failed
    auto driver = std::make_shared<test::RecordingClassDriver>();
    driver->stringAttributes[IVIDCPWR_ATTR_GROUP_CAPABILITIES] = "IviDCPwrBase,IviDCPwrMeasurement";
    Create(driver);
    control->Channels()->Add("A");
    control->SetExceptionOnError(false);
    control->SetAutoQueryInterval(100);
    ControlAccess::IO(*control).EnableAutoQuery(true);
    driver->statuses["Measure"] = kIoError;
    driver->statuses["QueryOutputState"] = kIoError;
    events.clear();
    loop->AdvanceBy(std::chrono::milliseconds(200));
    EXPECT_EQ(Count("IviError"), 14u);  // every flag of both ticks, each reported
    EXPECT_EQ(ControlAccess::Store(*control).QueryFailMask, 0);
    EXPECT_EQ(ControlAccess::Store(*control).QueryFailText, "");

    // The instrument is back: a new session, and every flag is polled again.
    driver->statuses.clear();
    control->Init(false, false, "", tqiviCloseAndInit);
    control->Configure();
    events.clear();
    loop->AdvanceBy(std::chrono::milliseconds(100));
    EXPECT_EQ(Count("Measure 1"), 2u);
    EXPECT_EQ(Count("IviError"), 0u);
}

// Session-level errors and warnings carry the control's name. CloseSession with no session gives
// -31600, with a description ending "(Bench.CloseSession)". A warning status from InitWithOptions
// is signalled as a warning from "Bench.Init". A driver reporting class spec major version 0 makes
// the re-open fail with -31610, described under "(Bench.Init)".
TEST_F(Control, SessionErrorsAndWarningsNameTheControl) {
    constexpr ViStatus kWarning = StatusFromHex(0x3FFA4001u);
    auto driver = std::make_shared<test::RecordingClassDriver>();
    Create(driver);
    std::vector<std::string> descriptions;
    const ScopedConnection errors = control->IviError.Connect(
        [&](std::int32_t, const std::string&, const std::string& d) { descriptions.push_back(d); });
    std::vector<std::string> warningSources;
    const ScopedConnection warnings =
        control->IviWarning.Connect([&](std::int32_t, const std::string& source,
                                        const std::string&) { warningSources.push_back(source); });

    EXPECT_EQ(NumberOf([&] { control->CloseSession(); }), -31600);
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_TRUE(descriptions.back().ends_with("(Bench.CloseSession)")) << descriptions.back();

    driver->statuses["InitWithOptions"] = kWarning;
    control->Init();
    EXPECT_EQ(warningSources, std::vector<std::string>{"Bench.Init"});

    driver->statuses.clear();
    driver->int32Attributes[IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION] = 0;
    EXPECT_EQ(NumberOf([&] { control->Init(false, false, "", tqiviCloseAndInit); }), -31610);
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_TRUE(descriptions.back().ends_with("(Bench.Init)")) << descriptions.back();
}

// ---- loading saved state and snapshots ------------------------------------------------------

TEST_F(Control, ASavedStateThatCannotBeReadLeavesTheControlAsItWas) {
    // The bag is written from the control itself, then its LogicalName is changed and one
    // unreadable entry is added. Reading it fails with the case's number, signalled under
    // ReadProperties, and the logical name, the channel and the configurations all stay as they
    // were, so even the new name is not applied.
    struct Case {
        const char* fault;
        std::string key;
        PropertyValue value;
        std::int32_t number;
    };
    const std::vector<Case> cases{
        {"a voltage stored as text", "Channels_Item1_Channel_VoltageLevel", std::string("five"),
         -30003},
        {"a snapshot that is no byte array", "Config_Item1_Bag", std::string("x"), -31609},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Create();
        control->SetLogicalName("Keep");
        control->Channels()->Add("Out")->SetVoltageLevel(3.0);
        control->Configurations()->Add("A");
        CPropertyBag bag;
        control->WriteProperties(bag);
        bag.WriteProperty("LogicalName", std::string("Other"));
        bag.WriteProperty(c.key, c.value);
        events.clear();
        EXPECT_EQ(NumberOf([&] { control->ReadProperties(bag); }), c.number);
        EXPECT_EQ(events, std::vector<std::string>{"IviError " + std::to_string(c.number) +
                                                   " ReadProperties"});
        EXPECT_EQ(control->LogicalName(), "Keep");
        ASSERT_EQ(control->Channels()->Count(), 1);
        EXPECT_EQ(control->Channels()->Item(1)->VoltageLevel(), 3.0);
        EXPECT_EQ(control->Configurations()->Count(), 1);
        control.reset();
    }
}

// An out-of-range UIStyle in saved state is signalled as -30002 without stopping the read. UIStyle
// stays 1, while the channel, the configuration and ExceptionOnError false are still read in. The
// UI child is then rebuilt as the class that the comparison below expects.
TEST_F(Control, AnOutOfRangeUIStyleInTheSavedStateIsRefusedAndTheRestIsRead) {
    CPropertyBag bag;
    {
        // A control built without services, used only to produce a complete saved bag.
        TQIviDCPower writer;
        writer.InitProperties();
        writer.Channels()->Add("Out");
        writer.Configurations()->Add("A");
        writer.SetExceptionOnError(false);
        writer.WriteProperties(bag);
    }
    bag.WriteProperty("UIStyle", std::int32_t{7});
    Create();
    events.clear();
    EXPECT_NO_THROW(control->ReadProperties(bag));
    EXPECT_EQ(events, std::vector<std::string>{"IviError -30002 UIStyle"});
    EXPECT_EQ(control->UIStyle(), 1);
    EXPECT_EQ(control->Channels()->Count(), 1);
    EXPECT_FALSE(control->ExceptionOnError());
    EXPECT_EQ(control->Configurations()->Count(), 1);
    ASSERT_NE(host->Child("UI"), nullptr);  // the refresh ran
    EXPECT_EQ(host->Child("UI")->ClassName(), "TQIviDCPowerLib.XUIDCPower1");
}

TEST_F(Control, ASnapshotThatCannotBeReadLeavesTheControlAsItWas) {
    Create();
    control->SetLogicalName("Keep");
    control->Channels()->Add("Out")->SetVoltageLevel(3.0);
    // A snapshot holding a voltage as text: Import refuses it as Load would, but a saved bag
    // read back brings it in unread.
    CPropertyBag snapshot;
    snapshot.WriteProperty("LogicalName", std::string("Other"));
    snapshot.WriteProperty("Channels_ItemCount", std::int32_t{1});
    snapshot.WriteProperty("Channels_Item1_Channel_Name", std::string("X"));
    snapshot.WriteProperty("Channels_Item1_Channel_VoltageLevel", std::string("five"));
    const test::ScratchFolder folder;
    const auto path = folder / "crafted.tqc";
    {
        CPropBagFile file;
        file.InitPropBagFile(path, std::string(TQIviConfigurations::kDefaultFileIdentifier));
        // The snapshot's contents go under the "Bag" key, in a file with the configurations'
        // default identifier.
        file.WriteProperty("Bag", snapshot.Contents());
        file.SavePropBagFile();
    }
    // Adding a configuration from this file is refused with -30003 and leaves the list empty.
    EXPECT_EQ(NumberOf([&] { control->Configurations()->Add("Crafted", path); }), -30003);
    EXPECT_EQ(control->Configurations()->Count(), 0);
    CPropertyBag saved;
    control->WriteProperties(saved);
    saved.WriteProperty("Config_Count", std::int32_t{1});
    // The same contents placed in a saved bag as a configuration's Bag are accepted by
    // ReadProperties without being read.
    saved.WriteProperty("Config_Item1_Bag", snapshot.Contents());
    saved.WriteProperty("Config_Item1_Name", std::string("Crafted"));
    control->ReadProperties(saved);
    const auto crafted = control->Configurations()->Item(std::string("Crafted"));
    ASSERT_NE(crafted, nullptr);

    events.clear();
    EXPECT_EQ(NumberOf([&] { crafted->Load(); }), -30003);
    EXPECT_EQ(events, std::vector<std::string>{"IviError -30003 Load"});
    control->SetExceptionOnError(false);
    EXPECT_NO_THROW(crafted->Load());
    EXPECT_EQ(Count("IviError -30003 Load"), 2u);
    EXPECT_EQ(control->LogicalName(), "Keep");
    ASSERT_EQ(control->Channels()->Count(), 1);
    EXPECT_EQ(control->Channels()->Item(1)->Name(), "Out");
    EXPECT_EQ(control->Channels()->Item(1)->VoltageLevel(), 3.0);
}

// After Load, the channel's object path runs from the control name through the Channels
// collection. When the driver refuses the range call and the Real64 check, Configure reports
// -30002 with the channel's VoltageLevel under that path.
TEST_F(Control, ChannelsALoadBringsReportErrorsUnderTheirPath) {
    auto driver = std::make_shared<test::RecordingClassDriver>();
    driver->stringAttributes[IVIDCPWR_ATTR_GROUP_CAPABILITIES] = "IviDCPwrBase,IviDCPwrMeasurement";
    Create(driver);
    control->Channels()->Add("Out")->SetVoltageLevel(70.0);
    const auto saved = control->Configurations()->Add("A");
    saved->Load();
    EXPECT_EQ(control->Channels()->Item(1)->ObjectPath(), "Bench.Channels.Item(\"Out\").");
    // The driver refuses the voltage: the report names the channel's property.
    driver->statuses["ConfigureOutputRange"] = IVI_ERROR_INVALID_VALUE;
    driver->statuses["CheckAttributeViReal64"] = IVI_ERROR_INVALID_VALUE;
    try {
        control->Configure();
        FAIL() << "accepted";
    } catch (const TQIviError& e) {
        EXPECT_EQ(e.Number(), -30002);
        EXPECT_NE(e.Description().find("(Bench.Channels.Item(\"Out\").VoltageLevel)"),
                  std::string::npos)
            << e.Description();
    }
}

// Setting a new logical name clears the query fail mask, so a query that failed earlier (flag 8
// here) is tried again.
TEST_F(Control, ReplacingTheLogicalNameRetriesFailedQueries) {
    Create();
    ControlAccess::Store(*control).RaiseQueryFailed(8);
    control->SetLogicalName("SamplePowerSupply");
    EXPECT_EQ(ControlAccess::Store(*control).QueryFailMask, 0);
}

}  // namespace
}  // namespace tqivi
