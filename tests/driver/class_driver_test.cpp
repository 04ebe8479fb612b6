/*
 * Exercises the DC power class driver from the outside. Each test builds a Rig, whose class driver
 * reads a logical-name store (in-memory text or a temp file) at every init and opens sessions
 * through a recording fake registered as "fake". The tests check several things: how
 * InitWithOptions resolves a name to a store entry and a specific driver; how DriverSetup is
 * merged into the entry's options; and how failures are explained through the error-elaboration
 * attribute on session 0. Others check that handles route each operation to the driver that opened
 * them, that closed or unknown handles fail alike, that string reads are cut to the caller's
 * buffer, and the order in which error_message looks for a text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/fake_specific_driver.h"
#include "driver/ivi_dcpwr_class_driver.h"
#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi_test_support.h"
#include "driver/simulated/simulated_statuses.h"
#include "driver/specific/status_texts.h"

namespace tqivi {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Bench has a resource and options, Bare has only a driver, and Ghost names a driver that no test
// registers. Bench's "outputs=3" is expected at the front of every option string the fake receives
// for Bench.
constexpr const char* kStore = R"(
[Bench]
driver = "fake"
resource = "TCPIP::192.0.2.5::INSTR"
options = "outputs=3"

[Bare]
driver = "fake"

[Ghost]
driver = "absent"
)";

/// A class driver reading its store from storeText, with a recording driver registered as "fake".
struct Rig {
    // The key "fake" matches the driver of Bench and Bare. The shared log lets a test see every
    // open and call that the fake receives.
    Rig() { driver.RegisterDriver("fake", test::FakeDriverFactory(fake)); }

    // Opens with no id query and no reset. vi starts at zero, so a failed init is flagged as a
    // test failure and hands back 0, and the test carries on.
    ViSession Open(const char* name = "Bench", const char* options = "") {
        ViSession vi = 0;
        EXPECT_EQ(driver.InitWithOptions(name, VI_FALSE, VI_FALSE, options, &vi), VI_SUCCESS);
        return vi;
    }
    /// The elaboration of the last failure without a session, as a host reads it.
    std::string Elaboration() {
        std::array<ViChar, kAttributeStringSize> buffer{};
        EXPECT_EQ(driver.GetAttributeViString(0, "", IVIDCPWR_ATTR_ERROR_ELABORATION,
                                              kAttributeStringSize, buffer.data()),
                  VI_SUCCESS);
        return buffer.data();
    }
    // error_message takes no size, so the buffer is sized to kErrorMessageSize; the last test
    // checks nothing is written past it.
    std::string Message(ViSession vi, ViStatus status) {
        std::array<ViChar, kErrorMessageSize> message{};
        EXPECT_EQ(driver.error_message(vi, status, message.data()), VI_SUCCESS);
        return message.data();
    }

    // The store lambda reads this member through this at every init, so a test may replace it
    // between inits. "bench.toml" is only the name quoted in parse errors.
    std::string storeText = kStore;
    // Shared, so the factory and the test look at the same log.
    std::shared_ptr<test::FakeDriverLog> fake = std::make_shared<test::FakeDriverLog>();
    // Declared last, so storeText and fake are already built when the driver is constructed. The
    // lambda captures this, so a Rig is only used where it was made.
    CIviDCPwrClassDriver driver{
        [this] { return LogicalNameStore::FromText(storeText, "bench.toml"); }};
};

// Every failure path of InitWithOptions must leave the handle at 0, open no session, and name the
// cause in the elaboration on session 0.
TEST(ClassDriverTest, FailedInitLeavesNoSessionAndExplainsItselfOnSessionZero) {
    // Only compared, never interpreted: the fake returns it from open.
    constexpr ViStatus kRefused = StatusFromHex(0xBFFA4001u);
    struct Case {
        const char* label;
        const char* name;
        const char* options;
        // When set, replaces the store text for that case; an empty optional keeps kStore.
        std::optional<std::string> store;
        ViStatus expected;
        std::string elaboration;  ///< expected fragment
    };
    for (const auto& c : {
             // A null name and null options behave as empty strings, so the elaboration quotes "".
             // In "[Bench" the bracket is never closed; the name is six characters, so the
             // expected column 7 is just past it. Cache is accepted, so only Frobnicate is named.
             // "Simulate" has no "=", hence "no value".
             Case{"unknown name",
                  "Nowhere",
                  "",
                  {},
                  IVIDCPWR_ERROR_UNKNOWN_LOGICAL_NAME,
                  "\"Nowhere\""},
             Case{"no name", nullptr, nullptr, {}, IVIDCPWR_ERROR_UNKNOWN_LOGICAL_NAME, "\"\""},
             Case{"unregistered driver",
                  "Ghost",
                  "",
                  {},
                  IVIDCPWR_ERROR_UNKNOWN_DRIVER,
                  "\"absent\""},
             Case{"broken store", "Bench", "", "[Bench\n", IVIDCPWR_ERROR_LOGICAL_NAME_STORE,
                  "bench.toml:1:7: "},
             Case{"bad option value",
                  "Bench",
                  "Simulate=maybe",
                  {},
                  IVIDCPWR_ERROR_BAD_OPTION,
                  "\"Simulate\""},
             Case{"unknown option",
                  "Bench",
                  "Cache=1, Frobnicate=1",
                  {},
                  IVIDCPWR_ERROR_BAD_OPTION,
                  "\"Frobnicate\""},
             Case{"option without value",
                  "Bench",
                  "Simulate",
                  {},
                  IVIDCPWR_ERROR_BAD_OPTION,
                  "no value"},
             Case{"driver refuses", "Bench", "", {}, kRefused, "no answer at TCPIP"},
         }) {
        SCOPED_TRACE(c.label);
        Rig rig;
        if (c.store) rig.storeText = *c.store;
        // The fake refuses every open, so any case that reached it would return kRefused instead
        // of its own status. Only "driver refuses" is meant to get that far, which proves the
        // other checks happen before opening.
        rig.fake->openStatus = kRefused;
        // The test expects this text to reach the elaboration unchanged.
        rig.fake->openElaboration = "no answer at TCPIP::192.0.2.5::INSTR";

        // Starts non-zero, so the check below proves InitWithOptions cleared it on failure.
        ViSession vi = 1234;
        EXPECT_EQ(rig.driver.InitWithOptions(c.name, VI_TRUE, VI_FALSE, c.options, &vi),
                  c.expected);
        EXPECT_EQ(vi, 0u);
        EXPECT_EQ(rig.driver.OpenSessionCount(), 0u);
        EXPECT_THAT(rig.Elaboration(), HasSubstr(c.elaboration));

        // A later success leaves nothing to elaborate.
        rig.storeText = kStore;
        // With the store and open status restored, a successful init on the same rig must clear
        // the elaboration left by the failure.
        rig.fake->openStatus = VI_SUCCESS;
        EXPECT_NE(rig.Open("Bench"), 0u);
        EXPECT_THAT(rig.Elaboration(), IsEmpty());
    }
}

TEST(ClassDriverTest, StoreFileIsReadAtEveryInitAndNamedInErrors) {
    // The process id keeps concurrent test processes from sharing one file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("tqivi-class-driver-" + std::to_string(::getpid()) + ".toml");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before init reads it.
    std::ofstream(path) << "[Bench]\ndriver = 'fake'\nresource = 3\n";
    auto fake = std::make_shared<test::FakeDriverLog>();
    CIviDCPwrClassDriver driver([&] { return LogicalNameStore::FromFile(path); });
    driver.RegisterDriver("fake", test::FakeDriverFactory(fake));

    ViSession vi = 0;
    EXPECT_EQ(driver.InitWithOptions("Bench", VI_FALSE, VI_FALSE, "", &vi),
              IVIDCPWR_ERROR_LOGICAL_NAME_STORE);
    std::array<ViChar, kAttributeStringSize> elaboration{};
    driver.GetAttributeViString(0, "", IVIDCPWR_ATTR_ERROR_ELABORATION, kAttributeStringSize,
                                elaboration.data());
    EXPECT_THAT(elaboration.data(), StartsWith(path.string() + ":3:12: "));

    std::ofstream(path) << "[Bench]\ndriver = 'fake'\nresource = 'GPIB::5'\n";
    EXPECT_EQ(driver.InitWithOptions("Bench", VI_FALSE, VI_FALSE, "", &vi), VI_SUCCESS);
    // Exactly one open: the failed init opened nothing.
    ASSERT_EQ(fake->opened.size(), 1u);
    EXPECT_EQ(fake->opened[0].resource, "GPIB::5");
    std::filesystem::remove(path);
}

// Name lookup ignores case, and the driver receives the store's spelling, the entry's resource,
// the merged options, and idQuery and reset as given to init.
TEST(ClassDriverTest, DriverIsOpenedWithTheEntryAndTheInitArguments) {
    struct Case {
        const char* name;
        const char* options;
        std::string entry;  ///< the name as the store spells it
        std::string resource;
        std::string driverOptions;
    };
    for (const auto& c : {
             // DriverSetup is appended to the entry's options after a ';'. Commas inside it are
             // kept ("vmax=6,25,25"), an empty value adds nothing, and surrounding spaces are
             // trimmed. Bare has no options, so it gets only " outputs=1 " trimmed to "outputs=1".
             Case{"Bench", "", "Bench", "TCPIP::192.0.2.5::INSTR", "outputs=3"},
             Case{"bENCH", "DriverSetup=vmax=6,25,25;trace=1", "Bench", "TCPIP::192.0.2.5::INSTR",
                  "outputs=3;vmax=6,25,25;trace=1"},
             Case{"Bench", "Cache=0, DriverSetup=", "Bench", "TCPIP::192.0.2.5::INSTR",
                  "outputs=3"},
             Case{"BARE", "RangeCheck=1,DriverSetup= outputs=1 ", "Bare", "", "outputs=1"},
         }) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.options);
        Rig rig;
        ViSession vi = 0;
        ASSERT_EQ(rig.driver.InitWithOptions(c.name, VI_TRUE, VI_FALSE, c.options, &vi),
                  VI_SUCCESS);
        ASSERT_EQ(rig.fake->opened.size(), 1u);
        const auto& setup = rig.fake->opened[0];
        EXPECT_EQ(setup.logicalName, c.entry);
        EXPECT_EQ(setup.resource, c.resource);
        EXPECT_EQ(setup.options, c.driverOptions);
        EXPECT_TRUE(setup.idQuery);
        EXPECT_FALSE(setup.reset);
    }
}

// A true Simulate option, whose key and value are matched without regard to case, opens the driver
// registered as "simulated" instead of the entry's driver. The entry's resource and merged options
// are still used. Simulate=0 or no option keeps the entry's driver.
TEST(ClassDriverTest, SimulateOpensTheSimulatedDriverWithTheEntry) {
    struct Case {
        const char* options;
        bool simulated;
        std::string driverOptions;
    };
    for (const auto& c : {
             Case{"Simulate=1", true, "outputs=3"},
             Case{"simulate=TRUE, DriverSetup=vmax=5", true, "outputs=3;vmax=5"},
             Case{"Simulate=0", false, "outputs=3"},
             Case{"", false, "outputs=3"},
         }) {
        SCOPED_TRACE(c.options);
        Rig rig;
        auto simulated = std::make_shared<test::FakeDriverLog>();
        // A second recording log lets the test tell which of the two drivers was opened.
        rig.driver.RegisterDriver("simulated", test::FakeDriverFactory(simulated));
        ViSession vi = 0;
        ASSERT_EQ(rig.driver.InitWithOptions("Bench", VI_FALSE, VI_TRUE, c.options, &vi),
                  VI_SUCCESS);
        const auto& used = c.simulated ? simulated : rig.fake;
        // The driver not chosen must see no open at all.
        EXPECT_THAT((c.simulated ? rig.fake : simulated)->opened, IsEmpty());
        ASSERT_EQ(used->opened.size(), 1u);
        EXPECT_EQ(used->opened[0].resource, "TCPIP::192.0.2.5::INSTR");
        EXPECT_EQ(used->opened[0].options, c.driverOptions);
        // The VI_TRUE reset argument of this init reaches whichever driver opened the session.
        EXPECT_TRUE(used->opened[0].reset);
        // Calls on the session reach the driver that opened it.
        rig.driver.Initiate(vi);
        // Each log numbers the sessions it opened; this is the only open on the chosen log, hence
        // "#1".
        EXPECT_THAT(used->calls, ElementsAre("#1 Initiate()"));
    }
}

// Handles must be non-zero and distinct, so each set of four, zero included, must keep all four.
TEST(ClassDriverTest, HandlesAreNonZeroDistinctAndRouteToTheirSession) {
    Rig rig;
    const ViSession first = rig.Open();
    const ViSession second = rig.Open("Bare");
    const ViSession third = rig.Open();
    EXPECT_EQ(std::set<ViSession>({0, first, second, third}).size(), 4u);

    rig.driver.Initiate(third);
    rig.driver.Abort(first);
    EXPECT_EQ(rig.driver.close(second), VI_SUCCESS);
    const ViSession fourth = rig.Open();
    // second is left out of this set because its handle, freed by close, may come back as fourth.
    EXPECT_EQ(std::set<ViSession>({0, first, third, fourth}).size(), 4u);
    rig.driver.SendSoftwareTrigger(fourth);
    EXPECT_EQ(rig.driver.OpenSessionCount(), 3u);
    // The fake's numbers follow open order. fourth is "#4" even if its handle equals second's, so
    // calls reach the new session and not the closed one.
    EXPECT_THAT(rig.fake->calls, ElementsAre("#3 Initiate()", "#1 Abort()", "#2 close()",
                                             "#4 SendSoftwareTrigger()"));
}

// The class driver drops the handle even when the specific driver's close fails, and returns that
// driver's status.
TEST(ClassDriverTest, CloseForgetsTheHandleEvenWhenTheDriverFails) {
    constexpr ViStatus kCloseFailed = StatusFromHex(0xBFFA4002u);
    Rig rig;
    // Makes the fake answer the named operation with this status.
    rig.fake->statuses["close"] = kCloseFailed;
    const ViSession vi = rig.Open();
    EXPECT_EQ(rig.driver.close(vi), kCloseFailed);
    EXPECT_EQ(rig.driver.OpenSessionCount(), 0u);
    EXPECT_EQ(rig.driver.Initiate(vi), IVIDCPWR_ERROR_INVALID_SESSION);
}

/// Every routed operation, called with distinctive arguments, and how the fake records it.
struct Routed {
    std::function<ViStatus(IIviDCPwr&, ViSession)> call;
    std::string record;
};

// Enum arguments appear in the records as their numeric values, and attribute ids as raw numbers.
// Each read also checks its output: on an invalid session it must still hold the zero, false or
// empty value it started with; otherwise it holds the fake's answer.
std::vector<Routed> RoutedOperations() {
    return {
        {[](IIviDCPwr& d, ViSession vi) {
             return d.ConfigureOutputRange(vi, "Out1", IVIDCPWR_VAL_RANGE_VOLTAGE, 6.5);
         },
         "ConfigureOutputRange(Out1, 1, 6.5)"},
        {[](IIviDCPwr& d, ViSession vi) {
             return d.ConfigureCurrentLimit(vi, "Out2", IVIDCPWR_VAL_CURRENT_TRIP, 1.25);
         },
         "ConfigureCurrentLimit(Out2, 1, 1.25)"},
        {[](IIviDCPwr& d, ViSession vi) { return d.ConfigureOVP(vi, "Out1", VI_TRUE, 7.5); },
         "ConfigureOVP(Out1, 1, 7.5)"},
        {[](IIviDCPwr& d, ViSession vi) {
             return d.ConfigureTriggerSource(vi, "Out1", IVIDCPWR_VAL_SOFTWARE_TRIG);
         },
         "ConfigureTriggerSource(Out1, 2)"},
        {[](IIviDCPwr& d, ViSession vi) {
             return d.ConfigureTriggeredVoltageLevel(vi, "Out3", 3.3);
         },
         "ConfigureTriggeredVoltageLevel(Out3, 3.3)"},
        {[](IIviDCPwr& d, ViSession vi) {
             return d.ConfigureTriggeredCurrentLimit(vi, "Out3", 0.75);
         },
         "ConfigureTriggeredCurrentLimit(Out3, 0.75)"},
        {[](IIviDCPwr& d, ViSession vi) { return d.ConfigureVoltageLevel(vi, "Out2", 12.0); },
         "ConfigureVoltageLevel(Out2, 12)"},
        {[](IIviDCPwr& d, ViSession vi) { return d.ConfigureOutputEnabled(vi, "", VI_FALSE); },
         "ConfigureOutputEnabled(, 0)"},
        {[](IIviDCPwr& d, ViSession vi) { return d.Initiate(vi); }, "Initiate()"},
        {[](IIviDCPwr& d, ViSession vi) { return d.Abort(vi); }, "Abort()"},
        {[](IIviDCPwr& d, ViSession vi) { return d.SendSoftwareTrigger(vi); },
         "SendSoftwareTrigger()"},
        {[](IIviDCPwr& d, ViSession vi) { return d.ResetOutputProtection(vi, nullptr); },
         "ResetOutputProtection(null)"},
        {[](IIviDCPwr& d, ViSession vi) {
             ViReal64 value = 0;
             const ViStatus status = d.QueryMaxCurrentLimit(vi, "Out1", 5.0, &value);
             // The fake answers real reads with 2.5.
             EXPECT_EQ(value, status == IVIDCPWR_ERROR_INVALID_SESSION ? 0 : 2.5);
             return status;
         },
         "QueryMaxCurrentLimit(Out1, 5)"},
        {[](IIviDCPwr& d, ViSession vi) {
             ViReal64 value = 0;
             const ViStatus status = d.QueryMaxVoltageLevel(vi, "Out1", 0.5, &value);
             EXPECT_EQ(value, status == IVIDCPWR_ERROR_INVALID_SESSION ? 0 : 2.5);
             return status;
         },
         "QueryMaxVoltageLevel(Out1, 0.5)"},
        {[](IIviDCPwr& d, ViSession vi) {
             ViBoolean value = VI_FALSE;
             const ViStatus status =
                 d.QueryOutputState(vi, "Out1", IVIDCPWR_VAL_OUTPUT_OVER_VOLTAGE, &value);
             EXPECT_EQ(value, status == IVIDCPWR_ERROR_INVALID_SESSION ? VI_FALSE : VI_TRUE);
             return status;
         },
         "QueryOutputState(Out1, 2)"},
        {[](IIviDCPwr& d, ViSession vi) {
             ViReal64 value = 0;
             const ViStatus status = d.Measure(vi, "Out2", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value);
             EXPECT_EQ(value, status == IVIDCPWR_ERROR_INVALID_SESSION ? 0 : 2.5);
             return status;
         },
         "Measure(Out2, 1)"},
        {[](IIviDCPwr& d, ViSession vi) {
             ViBoolean value = VI_FALSE;
             const ViStatus status =
                 d.GetAttributeViBoolean(vi, "Out1", IVIDCPWR_ATTR_OVP_ENABLED, &value);
             EXPECT_EQ(value, status == IVIDCPWR_ERROR_INVALID_SESSION ? VI_FALSE : VI_TRUE);
             return status;
         },
         "GetAttributeViBoolean(Out1, 1250002)"},
        {[](IIviDCPwr& d, ViSession vi) {
             ViInt32 value = 0;
             const ViStatus status =
                 d.GetAttributeViInt32(vi, "", IVIDCPWR_ATTR_TRIGGER_SOURCE, &value);
             EXPECT_EQ(value, status == IVIDCPWR_ERROR_INVALID_SESSION ? 0 : 7);
             return status;
         },
         "GetAttributeViInt32(, 1250101)"},
        {[](IIviDCPwr& d, ViSession vi) {
             ViReal64 value = 0;
             const ViStatus status =
                 d.GetAttributeViReal64(vi, "Out1", IVIDCPWR_ATTR_VOLTAGE_LEVEL, &value);
             EXPECT_EQ(value, status == IVIDCPWR_ERROR_INVALID_SESSION ? 0 : 2.5);
             return status;
         },
         "GetAttributeViReal64(Out1, 1250001)"},
        {[](IIviDCPwr& d, ViSession vi) {
             ViSession value = 0;
             // An attribute id with no class constant is still routed, and recorded, exactly as
             // given.
             const ViStatus status = d.GetAttributeViSession(vi, "", 1050999, &value);
             EXPECT_EQ(value, status == IVIDCPWR_ERROR_INVALID_SESSION ? 0u : 99u);
             return status;
         },
         "GetAttributeViSession(, 1050999)"},
        {[](IIviDCPwr& d, ViSession vi) {
             // Sixteen bytes are more than enough for "fake" and its NUL, so the read is never cut
             // here.
             std::array<ViChar, 16> value{};
             const ViStatus status = d.GetAttributeViString(
                 vi, "", IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, 16, value.data());
             EXPECT_STREQ(value.data(), status == IVIDCPWR_ERROR_INVALID_SESSION ? "" : "fake");
             return status;
         },
         "GetAttributeViString(, 1050302)"},
        {[](IIviDCPwr& d, ViSession vi) {
             return d.CheckAttributeViBoolean(vi, "Out1", IVIDCPWR_ATTR_OUTPUT_ENABLED, VI_TRUE);
         },
         "CheckAttributeViBoolean(Out1, 1250006, 1)"},
        {[](IIviDCPwr& d, ViSession vi) {
             return d.CheckAttributeViInt32(vi, "Out1", IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, 1);
         },
         "CheckAttributeViInt32(Out1, 1250004, 1)"},
        {[](IIviDCPwr& d, ViSession vi) {
             return d.CheckAttributeViReal64(vi, "Out1", IVIDCPWR_ATTR_CURRENT_LIMIT, 0.25);
         },
         "CheckAttributeViReal64(Out1, 1250005, 0.25)"},
        {[](IIviDCPwr& d, ViSession vi) { return d.CheckAttributeViSession(vi, "", 1050999, 5); },
         "CheckAttributeViSession(, 1050999, 5)"},
        {[](IIviDCPwr& d, ViSession vi) {
             return d.CheckAttributeViString(vi, "", IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, "X");
         },
         "CheckAttributeViString(, 1050302, X)"},
    };
}

// The fake answers every call with kWarning, and each routed call must hand that status back
// unchanged, with its outputs still filled.
TEST(ClassDriverTest, EveryOperationReachesItsSessionWithItsArgumentsAndStatus) {
    constexpr ViStatus kWarning = StatusFromHex(0x3FFA4003u);
    Rig rig;
    rig.fake->callStatus = kWarning;
    // Opening Bare first makes the tested session the fake's second, so each record must carry
    // "#2", proving the call did not reach the first session.
    rig.Open("Bare");
    const ViSession vi = rig.Open();
    for (const auto& [call, record] : RoutedOperations()) {
        SCOPED_TRACE(record);
        // Cleared every round, so each operation must leave exactly one record.
        rig.fake->calls.clear();
        EXPECT_EQ(call(rig.driver, vi), kWarning);
        EXPECT_THAT(rig.fake->calls, ElementsAre("#2 " + record));
    }
}

// Zero, a closed handle and a never-issued handle are each refused by close and by every routed
// operation. None reaches the fake, and the one open session keeps working.
TEST(ClassDriverTest, UnknownOrClosedHandleIsAnInvalidSession) {
    Rig rig;
    const ViSession open = rig.Open();
    const ViSession closed = rig.Open();
    rig.driver.close(closed);
    rig.fake->calls.clear();
    for (const ViSession vi : {ViSession{0}, closed, ViSession{777}}) {
        SCOPED_TRACE(vi);
        EXPECT_EQ(rig.driver.close(vi), IVIDCPWR_ERROR_INVALID_SESSION);
        for (const auto& [call, record] : RoutedOperations()) {
            SCOPED_TRACE(record);
            EXPECT_EQ(call(rig.driver, vi), IVIDCPWR_ERROR_INVALID_SESSION);
            // Read after every failing call, so each call, not only init, must set the elaboration
            // to name the current handle.
            EXPECT_EQ(rig.Elaboration(), "no open session has the handle " + std::to_string(vi));
        }
    }
    // Calls were cleared just after the real close, so even close on an invalid handle must not
    // reach the fake.
    EXPECT_THAT(rig.fake->calls, IsEmpty());
    EXPECT_EQ(rig.driver.OpenSessionCount(), 1u);
    EXPECT_EQ(rig.driver.Initiate(open), VI_SUCCESS);
}

// On a short buffer the read returns the size needed, NUL included, and writes as much as fits
// followed by a NUL.
TEST(ClassDriverTest, StringReadsAreCutToTheCallersBuffer) {
    constexpr ViStatus kNeeded = 7;  // "abcdef" and its NUL
    struct Case {
        ViInt32 size;
        ViStatus expected;
        std::string text;  ///< what the buffer holds afterwards
    };
    Rig rig;
    rig.fake->stringValue = "abcdef";
    const ViSession vi = rig.Open();
    for (const auto& c : {
             // Size 0 writes nothing; size 1 writes only the NUL; size 6 gets "abcde" and a NUL;
             // sizes 7 and 8 hold all six characters and return VI_SUCCESS.
             Case{0, kNeeded, "########"},
             Case{1, kNeeded, ""},
             Case{6, kNeeded, "abcde"},
             Case{7, VI_SUCCESS, "abcdef"},
             Case{8, VI_SUCCESS, "abcdef"},
         }) {
        SCOPED_TRACE(c.size);
        // Nine bytes with eight set to '#', so the ninth stays NUL and the buffer reads as a
        // string even when nothing was written.
        std::array<ViChar, 9> buffer{};
        std::memset(buffer.data(), '#', 8);
        EXPECT_EQ(rig.driver.GetAttributeViString(vi, "", IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX,
                                                  c.size, buffer.data()),
                  c.expected);
        EXPECT_EQ(buffer.data(), c.text);
        // Nothing written past the given size.
        for (std::size_t i = static_cast<std::size_t>(c.size); i < 8; ++i)
            EXPECT_EQ(buffer[i], '#') << "at " << i;
    }
    // A null buffer with a non-zero size still reports the needed size.
    EXPECT_EQ(
        rig.driver.GetAttributeViString(vi, "", IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, 4, nullptr),
        kNeeded);

    // A failed read hands back the driver's status and an empty text.
    constexpr ViStatus kFailed = StatusFromHex(0xBFFA4004u);
    // The buffer starts as "xxx", so the empty result shows the class driver writes an empty text
    // when the driver's read fails.
    rig.fake->statuses["GetAttributeViString"] = kFailed;
    std::array<ViChar, 8> buffer{'x', 'x', 'x'};
    EXPECT_EQ(rig.driver.GetAttributeViString(vi, "", IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, 8,
                                              buffer.data()),
              kFailed);
    EXPECT_STREQ(buffer.data(), "");

    // The elaboration on session 0 is cut the same way; size 0 asks for its length.
    ViSession none = 0;
    // The init must fail with an unknown name; it is run only to leave an elaboration, and its
    // result is not checked.
    rig.driver.InitWithOptions("Nowhere", VI_FALSE, VI_FALSE, "", &none);
    const std::string elaboration = rig.Elaboration();
    // Size 0 with a null buffer returns the length plus one for the NUL.
    EXPECT_EQ(rig.driver.GetAttributeViString(0, "", IVIDCPWR_ATTR_ERROR_ELABORATION, 0, nullptr),
              static_cast<ViStatus>(elaboration.size() + 1));
    std::array<ViChar, 5> shortBuffer{};
    // Size 5 keeps four characters and the NUL.
    rig.driver.GetAttributeViString(0, "", IVIDCPWR_ATTR_ERROR_ELABORATION, 5, shortBuffer.data());
    EXPECT_EQ(shortBuffer.data(), elaboration.substr(0, 4));
}

// error_message first asks the session's driver. If the driver has no text for the status, the
// class texts are used, and a closed handle gets the class's unknown-status wording with the
// status in hex. The two unknown statuses in the last cases get different wording.
TEST(ClassDriverTest, ErrorMessagePrefersTheDriverAndFallsBackToClassTexts) {
    constexpr ViStatus kDriverError = StatusFromHex(0xBFFA4005u);
    Rig rig;
    // Gives the fake a text for this one status only.
    rig.fake->messages[kDriverError] = "Output 2 tripped.";
    const ViSession vi = rig.Open();
    const ViSession closed = rig.Open();
    rig.driver.close(closed);

    struct Case {
        ViSession vi;
        ViStatus status;
        std::string text;
    };
    for (const auto& c : {
             Case{vi, kDriverError, "Output 2 tripped."},
             Case{vi, IVI_ERROR_INVALID_VALUE, "Invalid attribute value."},
             Case{closed, kDriverError, "Unknown error status 0xBFFA4005."},
             Case{0, VI_SUCCESS, "Success."},
             Case{0, IVIDCPWR_ERROR_INVALID_SESSION, "The session handle is not valid."},
             Case{0, IVIDCPWR_ERROR_LOGICAL_NAME_STORE,
                  "The logical-name store could not be read."},
             Case{0, StatusFromHex(0x3FFA0001u), "Unknown status 0x3FFA0001."},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rig.Message(c.vi, c.status), c.text);
    }
}

// The table's statuses, texts and its re-text of a class status are used only by the next test, to
// show which source error_message prefers.
constexpr ViStatus kFakeTableStatus = StatusFromHex(0xBFFA4007u);
constexpr ViStatus kFakeSessionStatus = StatusFromHex(0xBFFA4008u);
constexpr std::array kFakeStatusTexts{
    StatusText{kFakeTableStatus, "Only in the fake's table."},
    StatusText{kFakeSessionStatus, "The fake's table."},
    StatusText{IVI_ERROR_INVALID_VALUE, "The fake's own text for a class status."},
};

// Registering "fake" again, now with kFakeStatusTexts, is what makes the table known. With a
// session only the session's own messages count, not the table. Without a session, class texts
// come before the driver's table. The simulated supply's table is found although this test
// registers no simulated driver.
TEST(ClassDriverTest, ErrorMessageWithoutASessionFindsTheRegisteredDriversTexts) {
    Rig rig;
    rig.driver.RegisterDriver("fake", test::FakeDriverFactory(rig.fake), kFakeStatusTexts);
    rig.fake->messages[kFakeSessionStatus] = "The session's text.";
    const ViSession vi = rig.Open();

    struct Case {
        const char* label;
        ViSession vi;
        ViStatus status;
        std::string text;
    };
    for (const auto& c : {
             Case{"the session first", vi, kFakeSessionStatus, "The session's text."},
             Case{"a session answers for its own statuses", vi, kFakeTableStatus,
                  "Unknown error status 0xBFFA4007."},
             Case{"no session: the driver's table", 0, kFakeTableStatus,
                  "Only in the fake's table."},
             Case{"no session: the class before the drivers", 0, IVI_ERROR_INVALID_VALUE,
                  "Invalid attribute value."},
             Case{"no session: the simulated supply's table", 0, TQSIMDCPWR_ERROR_NOT_ARMED,
                  std::string(FindStatusText(kSimulatedStatusTexts, TQSIMDCPWR_ERROR_NOT_ARMED))},
         }) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(rig.Message(c.vi, c.status), c.text);
    }
}

// A connect failure in the "scpi" driver, which the rig never registers, must be explained without
// a session: error_message knows its status, and the elaboration starts with the logical name.
TEST(ClassDriverTest, AFailedScpiInitIsExplainedWithoutASession) {
    std::uint16_t port = 0;
    {
        // Serving a supply only to get a port, then destroying it at the closing brace, leaves a
        // port where nothing listens.
        test::ServedSupply served("generic");
        port = served.Server().Port();
    }  // nothing listens there any more
    Rig rig;
    rig.storeText = "[Lab]\ndriver = \"scpi\"\nresource = \"" + test::SocketResource(port) + "\"\n";
    ViSession vi = 0;
    ASSERT_EQ(rig.driver.InitWithOptions("Lab", VI_FALSE, VI_FALSE, "", &vi),
              TQSCPIDCPWR_ERROR_CONNECT);
    EXPECT_EQ(rig.Message(0, TQSCPIDCPWR_ERROR_CONNECT), "The instrument could not be reached.");
    EXPECT_THAT(rig.Elaboration(), StartsWith("Lab: cannot connect to 127.0.0.1:"));
}

// The driver's text is 400 characters, yet error_message writes at most kErrorMessageSize - 1
// characters and a NUL.
TEST(ClassDriverTest, ErrorMessageNeverPassesItsBufferSize) {
    constexpr ViStatus kDriverError = StatusFromHex(0xBFFA4006u);
    Rig rig;
    rig.fake->messages[kDriverError] = std::string(400, 'm');
    const ViSession vi = rig.Open();
    // Twice the expected size and filled with '#', so a write past the limit would show at index
    // kErrorMessageSize.
    std::array<ViChar, 2 * kErrorMessageSize> message{};
    message.fill('#');
    EXPECT_EQ(rig.driver.error_message(vi, kDriverError, message.data()), VI_SUCCESS);
    EXPECT_EQ(std::strlen(message.data()), static_cast<std::size_t>(kErrorMessageSize - 1));
    EXPECT_EQ(message[kErrorMessageSize], '#');
}

}  // namespace
}  // namespace tqivi
