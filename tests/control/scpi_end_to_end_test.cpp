// The whole component over a real socket: the SCPI driver against the served simulated supply.
#include <gtest/gtest.h>

#include "control/control_access.h"
#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "driver/ivi_dcpwr_class_driver.h"
#include "driver/scpi/scpi_profiles.h"
#include "serve/scpi_server.h"
#include "tqivi/dc_power.h"
#include "tqivi/error.h"
#include "tqivi/timer.h"

namespace tqivi {
namespace {

constexpr const char* kDualModel = "vmax=60; imax=2.5; ovpmax=66; pmax=100; load=10";

class ScpiEndToEnd : public testing::Test {
protected:
    // Routes timers to this test's loop, so auto-query polling runs only when the test calls
    // AdvanceBy.
    void SetUp() override { CTimerRegistry::Instance().SetService(loop); }
    void TearDown() override {
        // Controls go first, while the test loop is still the timer service, and only then is the
        // default service restored.
        controls.clear();
        CTimerRegistry::Instance().SetService(HeadlessEventLoop::Default());
    }

    /// Serves a profile on a free loopback port.
    scpi::ScpiServer& Serve(std::string profile, std::string modelOptions = {}) {
        scpi::ScpiServerOptions options;
        options.profile = std::move(profile);
        options.modelOptions = std::move(modelOptions);
        // A second Serve replaces the server, and the earlier server is destroyed on reassignment.
        server = std::make_unique<scpi::ScpiServer>(std::move(options));
        server->Start();
        return *server;
    }

    /// A class driver whose store knows "Served" (the server), "Generic" (the server through the
    /// generic profile) and "Local" (the simulated supply shaped like the served dual-output
    /// profile).
    std::shared_ptr<IIviDCPwr> ClassDriver() const {
        // Reads the port of the running server, so Serve must have been called first. The
        // "timeout=300" option on the socket entries is the same span the disconnect test advances
        // by after stopping the server.
        const std::string store =
            "[Served]\ndriver = \"scpi\"\nresource = \"TCPIP0::127.0.0.1::" +
            std::to_string(server->Port()) + "::SOCKET\"\noptions = \"timeout=300\"\n" +
            "[Local]\ndriver = \"simulated\"\noptions = \"names=OUT1,OUT2; " + kDualModel + "\"\n" +
            "[Generic]\ndriver = \"scpi\"\nresource = \"TCPIP0::127.0.0.1::" +
            std::to_string(server->Port()) +
            "::SOCKET\"\noptions = \"timeout=300; profile=generic\"\n";
        // The store text is captured by value, so the factory can parse it whenever the class
        // driver calls it.
        return std::make_shared<CIviDCPwrClassDriver>(
            [store] { return LogicalNameStore::FromText(store, "test store"); });
    }

    /// A control on logicalName with two channels and every event written down in events.
    TQIviDCPower& Control(const std::string& logicalName, std::vector<std::string>& events) {
        // Only a class driver is given; no host is involved.
        auto control =
            std::make_unique<TQIviDCPower>(TQIviDCPower::Services{nullptr, ClassDriver(), nullptr});
        auto& c = *control;
        c.InitProperties();
        c.SetLogicalName(logicalName);
        // With exceptions off, failures arrive as IviError events and end up in the log instead of
        // stopping the test.
        c.SetExceptionOnError(false);
        const auto record = [&events](std::string text) { events.push_back(std::move(text)); };
        keep(c.IviError.Connect(
            [record](std::int32_t code, const std::string& source, const std::string&) {
                record("IviError " + std::to_string(code) + " " + source);
            }));
        keep(c.Initialized.Connect([record] { record("Initialized"); }));
        keep(c.Configured.Connect([record] { record("Configured"); }));
        keep(c.OutputStateChanged.Connect([record](std::int32_t i, std::int32_t s, bool v) {
            record("State " + std::to_string(i) + " " + std::to_string(s) + " " + (v ? "1" : "0"));
        }));
        // Values are printed with four decimals, so comparisons such as "Measure 2 0 1.2000" are
        // exact text matches.
        keep(c.MeasureComplete.Connect([record](std::int32_t i, std::int32_t t, double v) {
            char text[64];
            std::snprintf(text, sizeof text, "Measure %d %d %.4f", i, t, v);
            record(text);
        }));
        // Channels are 1-based in the event text: OUT1 is 1 and OUT2 is 2.
        auto one = c.Channels()->Add("OUT1");
        auto two = c.Channels()->Add("OUT2");
        one->SetVoltageLevel(5.0);
        one->SetCurrentLimit(1.0);
        one->SetOVPLimit(6.0);
        two->SetVoltageLevel(12.0);
        two->SetCurrentLimit(0.5);  // 12 V on 10 ohm wants 1.2 A: constant current
        two->SetOVPLimit(20.0);
        // The fixture keeps the control, so the returned reference stays valid until TearDown.
        controls.push_back(std::move(control));
        return c;
    }

    std::shared_ptr<HeadlessEventLoop> loop = std::make_shared<HeadlessEventLoop>();
    std::unique_ptr<scpi::ScpiServer> server;
    std::vector<std::unique_ptr<TQIviDCPower>> controls;

private:
    // Handles are kept as ScopedConnection for the fixture's lifetime, so the recorded handlers
    // stay connected.
    void keep(ConnectionHandle handle) { connections_.emplace_back(std::move(handle)); }
    std::vector<ScopedConnection> connections_;
};

TEST_F(ScpiEndToEnd, SameEventsAsTheSimulatedSupply) {
    Serve("TQ-DUAL-2");
    std::vector<std::string> served, local;
    // The same sequence runs once over the socket and once on the local simulation, and the two
    // event logs must match entry for entry.
    for (auto* run : {&served, &local}) {
        auto& c = Control(run == &served ? "Served" : "Local", *run);
        c.SetExtensions(tqividcpowerTriggerExt | tqividcpowerSoftwareTriggerExt |
                        tqividcpowerMeasurementExt);
        auto two = c.Channels()->Item(2);
        two->SetTriggerSource(tqividcpowerSoftwareTrig);
        // The trigger lifts channel 2's limit from 0.5 A to 2.0 A, above the 1.2 A that 12 V draws
        // on 10 ohm.
        two->SetTriggeredVoltageLevel(12.0);
        two->SetTriggeredCurrentLimit(2.0);
        c.SetAutoQueryInterval(100);
        c.Configure();
        ControlAccess::IO(c).EnableAutoQuery(true);
        // With a 100 ms interval, each 100 ms advance gives one poll tick: one before the trigger
        // and one after it.
        loop->AdvanceBy(std::chrono::milliseconds(100));
        c.Initiate();
        c.SendSoftwareTrigger();
        loop->AdvanceBy(std::chrono::milliseconds(100));
        c.CloseSession();
    }
    EXPECT_EQ(served, local);
    // Channel 2 runs in constant current until the trigger lifts its limit.
    EXPECT_NE(std::find(served.begin(), served.end(), "State 2 1 1"), served.end());
    // 1.2 is 12 V over 10 ohm once the triggered limit lets the full current flow.
    EXPECT_NE(std::find(served.begin(), served.end(), "Measure 2 0 1.2000"), served.end());
    EXPECT_EQ(std::count_if(served.begin(), served.end(),
                            [](const auto& e) { return e.rfind("IviError", 0) == 0; }),
              0);
}

TEST_F(ScpiEndToEnd, ATrippedOutputIsReportedAsOverCurrent) {
    Serve("TQ-DUAL-2");
    std::vector<std::string> events;
    auto& c = Control("Served", events);
    // The 1.2 A demand against the 0.5 A limit now trips the output instead of limiting it.
    c.Channels()->Item(2)->SetCurrentLimitBehavior(tqividcpowerCurrentTrip);
    c.SetAutoQueryFlags(tqividcpowerQueryOverCurrent);
    c.SetAutoQueryInterval(50);
    c.Configure();
    ControlAccess::IO(c).EnableAutoQuery(true);
    loop->AdvanceBy(std::chrono::milliseconds(50));
    // The one poll tick must end with channel 2 reported in state 3, which the test name calls
    // over-current.
    EXPECT_EQ(events.back(), "State 2 3 1");
}

TEST_F(ScpiEndToEnd, AValueTheInstrumentRefusesCarriesItsText) {
    Serve("TQ-DUAL-2", "vmax=20,60");  // within the profile, beyond what this unit takes
    std::vector<std::string> events;
    auto& c = Control("Served", events);
    // Exceptions are on, so the instrument's refusal comes back as a thrown TQIviError.
    c.SetExceptionOnError(true);
    c.Channels()->Item(1)->SetVoltageLevel(30.0);
    try {
        c.Configure();
        FAIL() << "accepted";
    } catch (const TQIviError& e) {
        EXPECT_NE(e.Description().find("Data out of range"), std::string::npos) << e.Description();
        EXPECT_EQ(e.Source(), "Configure");
    }
    // A value the instrument refuses leaves the session initialized, so Configure can be tried
    // again.
    EXPECT_EQ(ControlAccess::Reporter(c).State(), kStateInitialized);

    // Beyond the profile's own limit: the check names the property.
    c.Channels()->Item(1)->SetVoltageLevel(70.0);
    try {
        c.Configure();
        FAIL() << "accepted";
    } catch (const TQIviError& e) {
        EXPECT_EQ(e.Number(), -30002);
        // The number is expected, with the channel name in the text.
        EXPECT_NE(e.Description().find("OUT1"), std::string::npos) << e.Description();
    }
}

TEST_F(ScpiEndToEnd, TheServerGoingAwayMidPollGivesErrorsThenInitWorksAgain) {
    auto& s = Serve("TQ-DUAL-2");
    std::vector<std::string> events;
    auto& c = Control("Served", events);
    c.SetAutoQueryInterval(100);
    c.Configure();
    ControlAccess::IO(c).EnableAutoQuery(true);
    loop->AdvanceBy(std::chrono::milliseconds(100));
    // One tick has run; the log is cleared so that only events after the stop are counted.
    events.clear();
    s.Stop();
    loop->AdvanceBy(std::chrono::milliseconds(300));  // must come back: no hang
    const auto errors = std::count_if(events.begin(), events.end(),
                                      [](const auto& e) { return e.rfind("IviError", 0) == 0; });
    EXPECT_GT(errors, 0);
    // A failure from the connection must not be recorded as a query the model cannot answer.
    EXPECT_EQ(ControlAccess::Store(c).QueryFailMask,
              0);  // a lost connection is no query the model lacks

    s.Start();
    events.clear();
    c.SetExceptionOnError(true);
    // Closes the failed session and opens a new one on the restarted server.
    c.Init(false, false, "", tqiviCloseAndInit);
    c.Configure();
    EXPECT_EQ(events, (std::vector<std::string>{"Initialized", "Configured"}));
    // Output 1 was set to 5 V and is read back over the new connection.
    EXPECT_DOUBLE_EQ(c.Channels()->Item(1)->Measure(tqividcpowerMeasureVoltage), 5.0);
    events.clear();
    loop->AdvanceBy(std::chrono::milliseconds(100));  // the polling goes on
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const auto& e) { return e.rfind("Measure", 0) == 0; }),
              4);
}

TEST_F(ScpiEndToEnd, EveryPersonaIsConfiguredTriggeredAndPolled) {
    // Each profile served in turn, each with a new server and control.
    for (const auto& profile : scpi::kProfiles) {
        SCOPED_TRACE(profile.name);
        Serve(std::string(profile.name));
        std::vector<std::string> events;
        auto c =
            std::make_unique<TQIviDCPower>(TQIviDCPower::Services{nullptr, ClassDriver(), nullptr});
        c->InitProperties();
        c->SetLogicalName("Served");
        c->SetExceptionOnError(false);
        // Declared after the control, so these connections go away before it.
        std::vector<ScopedConnection> connections;
        connections.emplace_back(c->IviError.Connect(
            [&](std::int32_t code, const std::string& source, const std::string& text) {
                events.push_back("IviError " + std::to_string(code) + " " + source + " " + text);
            }));
        connections.emplace_back(
            c->OutputStateChanged.Connect([&](std::int32_t i, std::int32_t s, bool v) {
                events.push_back("State " + std::to_string(i) + " " + std::to_string(s) + " " +
                                 (v ? "1" : "0"));
            }));
        // The trigger extension is asked for only where the profile has the Trigger group;
        // otherwise Configure would report it as unsupported.
        const bool trigger = profile.Has(sim::Group::Trigger);
        c->SetExtensions(tqividcpowerMeasurementExt |
                         (trigger ? tqividcpowerTriggerExt | tqividcpowerSoftwareTriggerExt : 0));
        // Output 1 in constant voltage (5 V on 10 ohm), output 2 in constant current.
        auto one = c->Channels()->Add(std::string(profile.channels[0].name));
        one->SetVoltageLevel(5.0);
        one->SetCurrentLimit(1.0);
        // An OVP limit of 5.4 leaves a small margin over the 5 V level.
        one->SetOVPLimit(5.4);
        if (trigger) {
            one->SetTriggerSource(tqividcpowerSoftwareTrig);
            one->SetTriggeredVoltageLevel(3.0);
            one->SetTriggeredCurrentLimit(1.0);
        }
        if (profile.channels.size() > 1) {
            auto two = c->Channels()->Add(std::string(profile.channels[1].name));
            two->SetVoltageLevel(5.0);
            two->SetCurrentLimit(0.25);
            two->SetOVPLimit(5.4);
        }
        c->SetAutoQueryFlags(tqividcpowerQueryConstantVoltage | tqividcpowerQueryConstantCurrent |
                             tqividcpowerQueryOverCurrent);
        c->SetAutoQueryInterval(50);
        c->Configure();
        ControlAccess::IO(*c).EnableAutoQuery(true);
        loop->AdvanceBy(std::chrono::milliseconds(50));
        // Output 1 is expected as constant voltage on, constant current off and over-current off;
        // output 2 is expected as constant current on.
        EXPECT_NE(std::find(events.begin(), events.end(), "State 1 0 1"), events.end());
        EXPECT_NE(std::find(events.begin(), events.end(), "State 1 1 0"), events.end());
        EXPECT_NE(std::find(events.begin(), events.end(), "State 1 3 0"), events.end());
        if (profile.channels.size() > 1) {
            EXPECT_NE(std::find(events.begin(), events.end(), "State 2 1 1"), events.end());
            // In constant current, output 2 is held at its 0.25 A limit.
            EXPECT_DOUBLE_EQ(c->Channels()->Item(2)->Measure(tqividcpowerMeasureCurrent), 0.25);
        }
        EXPECT_DOUBLE_EQ(one->Measure(tqividcpowerMeasureVoltage), 5.0);
        if (trigger) {
            c->Initiate();
            c->SendSoftwareTrigger();
            // After the software trigger, output 1 moves to its triggered 3 V level.
            EXPECT_DOUBLE_EQ(one->Measure(tqividcpowerMeasureVoltage), 3.0);
        }
        // rfind from the end finding no match at position 0 means no event starts with "IviError".
        for (const auto& e : events) EXPECT_EQ(e.rfind("IviError", 0), std::string::npos) << e;
        c->CloseSession();
    }
}

TEST_F(ScpiEndToEnd, ABenchIsLoweredAndRaisedInOneConfigureEachWay) {
    // Two named personas and the generic profile go through the same up and down sequence.
    for (const char* persona : {"BB3", "H24005", "generic"}) {
        SCOPED_TRACE(persona);
        Serve(persona);
        std::vector<std::string> events;
        auto c =
            std::make_unique<TQIviDCPower>(TQIviDCPower::Services{nullptr, ClassDriver(), nullptr});
        c->InitProperties();
        c->SetLogicalName("Served");
        c->SetExceptionOnError(true);
        const std::string name(server->Profile().channels[0].name);
        auto channel = c->Channels()->Add(name);
        channel->SetOVPEnabled(true);
        channel->SetOutputEnabled(true);
        // The limit stays above the current drawn at every step, so only the voltage and OVP
        // changes are under test.
        channel->SetCurrentLimit(2.5);  // 20 V on 10 ohm draws 2 A: constant voltage throughout
        // Reads an attribute straight from the driver session by channel name, bypassing the
        // control. The -1 start value stays visible if the call fails.
        const auto read = [&](ViAttr id) {
            ViReal64 value = -1;
            EXPECT_EQ(ControlAccess::Reporter(*c).Driver().GetAttributeViReal64(
                          ControlAccess::Reporter(*c).hSession(), name.c_str(), id, &value),
                      VI_SUCCESS);
            return value;
        };
        for (const auto& [level, limit] :
             {std::pair{12.0, 15.0}, {5.0, 10.0}, {12.0, 15.0}, {2.0, 2.5}, {20.0, 22.0}}) {
            SCOPED_TRACE(level);
            channel->SetVoltageLevel(level);
            channel->SetOVPLimit(limit);
            EXPECT_NO_THROW(c->Configure());
            EXPECT_EQ(read(IVIDCPWR_ATTR_VOLTAGE_LEVEL), level);
            EXPECT_EQ(read(IVIDCPWR_ATTR_OVP_LIMIT), limit);
            EXPECT_NEAR(channel->Measure(tqividcpowerMeasureVoltage), level, 1e-9);  // not tripped
        }
        channel->SetVoltageLevel(5.0);
        // An OVP limit below the level is refused before anything is written.
        channel->SetOVPLimit(4.0);
        try {
            c->Configure();
            ADD_FAILURE() << "accepted";
        } catch (const TQIviError& e) {
            EXPECT_EQ(e.Number(), -30002);
            EXPECT_NE(e.Description().find(".OVPLimit"), std::string::npos) << e.Description();
        }
        // The instrument still holds 20 V from the last accepted Configure.
        EXPECT_EQ(read(IVIDCPWR_ATTR_VOLTAGE_LEVEL), 20.0);
        c->CloseSession();
    }
}

TEST_F(ScpiEndToEnd, TheGenericProfilePollsOnlyTheStatesTheSupplyCanTell) {
    // Existing comment; the generic profile talks to this persona.
    Serve("DP832");  // a mode query, but trip queries of its own the generic profile does not know
    std::vector<std::string> events;
    auto c =
        std::make_unique<TQIviDCPower>(TQIviDCPower::Services{nullptr, ClassDriver(), nullptr});
    c->InitProperties();
    c->SetLogicalName("Generic");
    c->SetExceptionOnError(false);
    std::vector<ScopedConnection> connections;
    connections.emplace_back(
        c->IviError.Connect([&](std::int32_t code, const std::string&, const std::string&) {
            events.push_back("IviError " + std::to_string(code));
        }));
    connections.emplace_back(
        c->OutputStateChanged.Connect([&](std::int32_t i, std::int32_t s, bool v) {
            events.push_back("State " + std::to_string(i) + " " + std::to_string(s) + " " +
                             (v ? "1" : "0"));
        }));
    auto output = c->Channels()->Add("Output1");
    output->SetVoltageLevel(5.0);
    output->SetCurrentLimit(1.0);
    output->SetOutputEnabled(true);
    c->SetAutoQueryFlags(tqividcpowerQueryConstantVoltage | tqividcpowerQueryOverVoltage);
    c->SetAutoQueryInterval(50);
    c->Configure();
    // Polling is switched on through the control's own property here, not through the IO helper.
    c->SetAutoQueryEnabled(true);
    loop->AdvanceBy(std::chrono::milliseconds(150));  // three ticks
    // Over three ticks, the unchanged constant-voltage state is reported once.
    EXPECT_EQ(std::count(events.begin(), events.end(), "State 1 0 1"), 1);
    // The over-voltage state is not known: announced once, then left out, never a wrong "0".
    EXPECT_EQ(std::count(events.begin(), events.end(), "IviError -30717"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "State 1 2 0"), 0);
    // The over-voltage flag is recorded as failing, which keeps it out of later polls.
    EXPECT_EQ(ControlAccess::Store(*c).QueryFailMask, tqividcpowerQueryOverVoltage);
}

TEST_F(ScpiEndToEnd, ProfileLimitsTheExtensionsAndTheChannels) {
    Serve("TQ-BENCH-3");
    std::vector<std::string> events;
    auto& c = Control("Served", events);
    // This model lacks the Trigger extension, so Configure stops with an error event naming it.
    c.SetExtensions(tqividcpowerTriggerExt | tqividcpowerMeasurementExt);
    c.Configure();
    EXPECT_EQ(events.back(), "IviError -30717 Configure");
    EXPECT_EQ(ControlAccess::Reporter(c).LastErrorDescription(),
              "Extension capability not supported by instrument driver.  (Trigger)");

    // With only the measurement extension, Configure gets further and fails instead on the channel
    // name.
    c.SetExtensions(tqividcpowerMeasurementExt);
    c.Configure();  // OUT1 is not a channel of this model
    EXPECT_EQ(events.back(), "IviError -31617 Configure");
}

}  // namespace
}  // namespace tqivi
