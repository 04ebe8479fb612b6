// The client side of the shared session server against tqsessiond on a private bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "driver/error_reporter.h"
#include "driver/logical_names.h"
#include "errors/error_handler.h"
#include "support/private_bus.h"
#include "tqivi/session_bus.h"

namespace tqivi {
namespace {

using session_bus::BusSessionServer;

// Each test gets a private bus and a logical-name store holding one simulated entry, Bench1, found
// through TQIVI_LOGICAL_NAMES.
class BusClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto store = bus_.Folder() / "logical-names.toml";
        // The stream is a temporary, so the file is written and closed before the environment
        // variable points at it.
        std::ofstream(store) << "[Bench1]\ndriver = \"simulated\"\n";
        ::setenv("TQIVI_LOGICAL_NAMES", store.c_str(), 1);
    }
    // Unset after each test so the store path of this fixture does not reach later tests.
    void TearDown() override { ::unsetenv("TQIVI_LOGICAL_NAMES"); }

    test::PrivateBus bus_{"tqivi-test-bus-client"};
};

TEST_F(BusClientTest, NoServerOnTheBusMeansTheDirectPath) {
    // Calling the object BusSessionServer returns throws while no tqsessiond is on the bus. The
    // reporter then takes the direct path, which is checked next.
    EXPECT_THROW(BusSessionServer()(), std::exception);
    CIviErrorReport reporter(nullptr, BusSessionServer());
    EXPECT_FALSE(reporter.UsingSessionMgr());
    std::string name = "Bench1";
    reporter.Init(name, false, false, "", tqiviNoOp);
    EXPECT_TRUE(reporter.IsInitialized());
    reporter.CloseSession(true);
}

TEST_F(BusClientTest, LogicalNamesThroughTheServerAreFilteredByClass) {
    ASSERT_TRUE(bus_.StartServer(TQSESSIOND_PROGRAM));
    const auto server = BusSessionServer()();
    EXPECT_EQ(GetLogicalNames(kDCPowerClassKey, server.get()),
              (std::vector<std::string>{"SamplePowerSupply", "Bench1"}));
    EXPECT_EQ(GetLogicalNames("IVI::IviDmm", server.get()), std::nullopt);
}

TEST_F(BusClientTest, TwoReportersShareOneDriverSession) {
    ASSERT_TRUE(bus_.StartServer(TQSESSIOND_PROGRAM));
    CIviErrorReport first(nullptr, BusSessionServer());
    CIviErrorReport second(nullptr, BusSessionServer());
    ASSERT_TRUE(first.UsingSessionMgr());
    std::string name = "SamplePowerSupply";
    first.Init(name, false, true, "", tqiviNoOp);
    second.Init(name, false, true, "", tqiviNoOp);
    EXPECT_NE(first.hSession(), 0u);
    // An equal handle value shows that the server gave both reporters one driver session for the
    // same name.
    EXPECT_EQ(second.hSession(), first.hSession());
    // A call on the shared handle runs in the server; its status and message come back.
    ViReal64 volts = -1;
    const ViSession shared = second.hSession();
    EXPECT_EQ(second.Driver().ConfigureVoltageLevel(shared, "Channel1", 2.5), VI_SUCCESS);
    EXPECT_EQ(second.Driver().ConfigureOutputEnabled(shared, "Channel1", VI_TRUE), VI_SUCCESS);
    // What one user set, the other reads: it is one instrument session.
    EXPECT_EQ(
        first.Driver().Measure(first.hSession(), "Channel1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &volts),
        VI_SUCCESS);
    // The voltage set through the second reporter is read back through the first, so both use one
    // simulated instrument.
    EXPECT_DOUBLE_EQ(volts, 2.5);
    const ViStatus unknown =
        second.Driver().Measure(shared, "Nowhere", IVIDCPWR_VAL_MEASURE_VOLTAGE, &volts);
    // An unknown channel gives a negative status from the server, and error_message fetches a
    // non-empty text for it through the same shared handle.
    EXPECT_LT(unknown, 0);
    ViChar message[kErrorMessageSize] = {};
    EXPECT_EQ(second.Driver().error_message(shared, unknown, message), VI_SUCCESS);
    EXPECT_NE(std::string(message), "");

    first.CloseSession(true);
    // The first close drops only that reporter's reference, so the session stays open for the
    // second.
    EXPECT_TRUE(second.IsInitialized());  // the other user still holds it
    second.CloseSession(true);
}

TEST_F(BusClientTest, AFailureOfTheServerIsMarkedAsTheServers) {
    ASSERT_TRUE(bus_.StartServer(TQSESSIOND_PROGRAM));
    CIviErrorReport reporter(nullptr, BusSessionServer());
    std::string name = "Bench1";
    reporter.Init(name, false, false, "", tqiviNoOp);
    // Killing the server after Init leaves the reporter holding a handle that the server no longer
    // serves, so the next driver call throws.
    bus_.KillServer();
    ViReal64 volts = 0;
    EXPECT_THROW(reporter.Driver().Measure(reporter.hSession(), "Channel1",
                                           IVIDCPWR_VAL_MEASURE_VOLTAGE, &volts),
                 std::runtime_error);
    EXPECT_TRUE(SessionServerCallMarker());
    // The marker is process-wide, and resetting it keeps later tests from seeing this failure.
    SessionServerCallMarker() = false;
}

}  // namespace
}  // namespace tqivi
