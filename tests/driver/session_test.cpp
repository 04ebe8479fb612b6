/*
 * Tests CIviErrorReport's session handling against a RecordingClassDriver: Init and CloseSession
 * moving through the states, the re-init behaviours, failed inits that must leave no session open,
 * the state gate, and Guarded. The fixture records each new state from StateChanged and counts the
 * Initialized and SessionClosed signals, which the tests then compare. Errors are compared by
 * their TQIviError number through NumberOf, where 0 means nothing was thrown. The last group plugs
 * a fake server factory into the reporter, so Init goes to a shared session that runs calls on its
 * own driver and builds its own option text.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "driver/error_reporter.h"
#include "errors/error_handler.h"
#include "support/error_check.h"
#include "support/recording_class_driver.h"
#include "tqivi/error.h"

namespace tqivi {
namespace {

using test::RecordingClassDriver;

class SessionTest : public testing::Test {
protected:
    // The connections are kept in members, so the handlers stay attached for the whole test and
    // are detached before the reporter they observe is destroyed.
    SessionTest() {
        reporter.SetPath("Bench");
        states_ = reporter.StateChanged.Connect(
            [this](std::int32_t, std::int32_t now) { stateTrail.push_back(now); });
        initialized_ = reporter.Initialized.Connect([this] { ++initializedCount; });
        closed_ = reporter.SessionClosed.Connect([this] { ++closedCount; });
    }
    // Takes the name by value, so a name that Init writes back is lost; the tests that check a
    // write-back call reporter.Init directly.
    void Init(std::string name, std::int32_t behavior = tqiviNoOp, std::string_view options = "") {
        reporter.Init(name, false, false, options, behavior);
    }
    // Only TQIviError is caught, so any other exception still fails the test; e.g. a body that
    // returns normally gives 0.
    static std::int32_t NumberOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const TQIviError& e) {
            return e.Number();
        }
        return 0;
    }

    // Must be declared before reporter, because members are built in declaration order and
    // reporter is built from this pointer.
    std::shared_ptr<RecordingClassDriver> driver = std::make_shared<RecordingClassDriver>();
    CIviErrorReport reporter{driver};
    std::vector<std::int32_t> stateTrail;
    int initializedCount = 0;
    int closedCount = 0;

private:
    // Declared after reporter, so these are destroyed first and no handler can run into a fixture
    // that is being torn down.
    ScopedConnection states_, initialized_, closed_;
};

TEST_F(SessionTest, InitAndCloseWalkTheStates) {
    Init("Bench1");
    EXPECT_EQ(reporter.State(), kStateInitialized);
    EXPECT_EQ(reporter.hSession(), 7u);
    EXPECT_TRUE(reporter.IsInitialized());
    EXPECT_EQ(initializedCount, 1);
    EXPECT_EQ(driver->CallsOf("InitWithOptions"),
              std::vector<std::string>{"InitWithOptions(Bench1, 0, 0, )"});

    reporter.CloseSession(true);
    EXPECT_EQ(reporter.State(), kStateNotInitialized);
    EXPECT_EQ(reporter.hSession(), 0u);
    EXPECT_EQ(closedCount, 1);
    // Init and CloseSession each cause two state changes; the second and fourth values are the
    // initialized and not-initialized states asserted above.
    EXPECT_EQ(stateTrail, (std::vector<std::int32_t>{8, 2, 8, 1}));
    EXPECT_EQ(driver->openSessions, 0u);
}

// The re-init behaviour matters only for the same name: with another name the open session is
// closed and opened again even under tqiviNoOp.
TEST_F(SessionTest, ReInitBehaviours) {
    Init("Bench1");
    Init("Bench1", tqiviNoOp);  // same name: nothing at all
    EXPECT_EQ(initializedCount, 1);
    EXPECT_EQ(driver->CallsOf("InitWithOptions").size(), 1u);

    Init("Bench1", tqiviCloseAndInit);
    EXPECT_EQ(driver->CallsOf("close").size(), 1u);
    EXPECT_EQ(initializedCount, 2);

    Init("Bench2", tqiviNoOp);  // another name: closed and opened again
    EXPECT_EQ(driver->CallsOf("close").size(), 2u);
    EXPECT_EQ(driver->CallsOf("InitWithOptions").back(), "InitWithOptions(Bench2, 0, 0, )");

    std::string empty;
    // An empty name means the last one used, and Init writes that name back into the string it was
    // given.
    reporter.Init(empty, false, false, "", tqiviCloseAndInit);  // empty: the last name
    EXPECT_EQ(empty, "Bench2");
    EXPECT_EQ(driver->CallsOf("InitWithOptions").back(), "InitWithOptions(Bench2, 0, 0, )");

    // Asking for an error on an open session both throws and closes that session.
    EXPECT_EQ(NumberOf([&] { Init("Bench2", tqiviRaiseError); }), -31612);
    EXPECT_EQ(reporter.State(), kStateNotInitialized);  // closed by the failure path
    EXPECT_FALSE(reporter.IsInitialized());
    EXPECT_EQ(driver->openSessions, 0u);
}

// The two flags reach InitWithOptions as 0 and 1, and the option text is passed through unchanged.
TEST_F(SessionTest, DirectPathPassesFlagsAndOptionsAsGiven) {
    std::string name = "Bench1";
    reporter.Init(name, false, true, "Simulate=1", tqiviNoOp);
    EXPECT_EQ(driver->CallsOf("InitWithOptions").back(),
              "InitWithOptions(Bench1, 0, 1, Simulate=1)");
}

struct FailedInitCase {
    const char* name;
    std::function<void(RecordingClassDriver&)> arrange;
    std::int32_t number;
};

// Each case gets a new driver and a new reporter, so a failure in one case cannot leave state for
// the next.
TEST_F(SessionTest, EveryFailedInitLeavesNoSessionOpen) {
    const std::vector<FailedInitCase> cases{
        {"driver refuses",
         [](RecordingClassDriver& d) {
             d.statuses["InitWithOptions"] = StatusFromHex(0xBFFA2002u);
         },
         -31002},
        {"class version 0",
         [](RecordingClassDriver& d) {
             // A major class version of 0, or one that cannot be read, is rejected with the same
             // number after the driver has opened, so the session opened for the check must be
             // closed again.
             d.int32Attributes[IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION] = 0;
         },
         -31610},
        {"class version unreadable",
         [](RecordingClassDriver& d) {
             d.int32Attributes.erase(IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION);
             d.statuses["GetAttributeViInt32"] = IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED;
         },
         -31610},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<RecordingClassDriver>();
        c.arrange(*fresh);
        CIviErrorReport session(fresh);
        std::string name = "Bench1";
        EXPECT_EQ(NumberOf([&] { session.Init(name, false, false, "", tqiviNoOp); }), c.number);
        EXPECT_EQ(session.State(), kStateNotInitialized);
        EXPECT_FALSE(session.IsInitialized());
        EXPECT_EQ(fresh->openSessions, 0u);
    }
}

TEST_F(SessionTest, AHandleGivenBackWithAFailureIsClosed) {
    // Some drivers hand out a handle even when Init fails; it must not leak.
    driver->statuses["InitWithOptions"] = StatusFromHex(0xBFFA4001u);
    // Hands out handle 9 and counts it as open even when the base call fails, so openSessions is
    // back at 0 only if the reporter closed that handle.
    struct HandleOnFailure : RecordingClassDriver {
        ViStatus InitWithOptions(ViConstString n, ViBoolean q, ViBoolean r, ViConstString o,
                                 ViSession* vi) override {
            const ViStatus status = RecordingClassDriver::InitWithOptions(n, q, r, o, vi);
            *vi = 9;
            ++openSessions;
            return status;
        }
    };
    auto leaky = std::make_shared<HandleOnFailure>();
    leaky->statuses["InitWithOptions"] = StatusFromHex(0xBFFA4001u);
    CIviErrorReport session(leaky);
    std::string name = "Bench1";
    EXPECT_EQ(NumberOf([&] { session.Init(name, false, false, "", tqiviNoOp); }), -31501);
    EXPECT_EQ(leaky->CallsOf("close"), std::vector<std::string>{"close(9)"});
    EXPECT_EQ(leaky->openSessions, 0u);
    EXPECT_EQ(session.hSession(), 0u);
}

// Each case sets a state and calls the gate with a mask. On success the gate returns the previous
// state and leaves the state busy; on failure the state is left as it was.
TEST_F(SessionTest, GateErrorsByState) {
    struct GateCase {
        std::int32_t state;
        std::int32_t mask;
        std::int32_t number;
    };
    const std::vector<GateCase> cases{
        {kStateNotInitialized, 9, -31600}, {kStateInitialized, -5, -31601},
        {kStateBusy, 8, -31602},           {kStateConfigured, 4, -30002},
        {kStateConfigured, -5, 0},         {kStateInitialized, 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        reporter.SetState(c.state);
        std::int32_t previous = -1;
        EXPECT_EQ(
            NumberOf([&] { previous = reporter.CheckForValidState(c.mask, "Bench.Op", true); }),
            c.number);
        if (c.number == 0) {
            EXPECT_EQ(previous, c.state);
            EXPECT_EQ(reporter.State(), kStateBusy);
        } else {
            EXPECT_EQ(reporter.State(), c.state);
        }
    }
}

TEST_F(SessionTest, GateMessageNamesTheSource) {
    std::optional<TQIviError> error;
    // With false as the third argument the gate only checks and throws; the source name is
    // appended to the description in parentheses.
    ASSERT_TRUE(test::ThrowsError([&] { reporter.CheckForValidState(9, "Bench.Abort", false); },
                                  -31600, "Bench.Abort", &error));
    EXPECT_EQ(error->Description(),
              "To access this property or method, you must first initialize the device by "
              "calling the Init method. (Bench.Abort)");
}

TEST_F(SessionTest, CloseSessionWithoutSessionAndWhileBusy) {
    // With no session, CloseSession(true) reports that nothing is initialized, while
    // CloseSession(false) stays silent.
    EXPECT_EQ(NumberOf([&] { reporter.CloseSession(true); }), -31600);
    EXPECT_NO_THROW(reporter.CloseSession(false));

    Init("Bench1");
    reporter.SetState(kStateBusy);  // another operation runs
    EXPECT_EQ(NumberOf([&] { reporter.CloseSession(true); }), -31602);
    EXPECT_EQ(reporter.State(), kStateBusy);  // the running operation keeps its state
    EXPECT_TRUE(reporter.IsInitialized());
}

// A failing driver close is still reported, but the reporter drops the handle and the state
// anyway.
TEST_F(SessionTest, CloseFailureStillEndsTheSession) {
    Init("Bench1");
    driver->statuses["close"] = StatusFromHex(0xBFFA2001u);
    EXPECT_EQ(NumberOf([&] { reporter.CloseSession(true); }), -31001);
    EXPECT_EQ(reporter.State(), kStateNotInitialized);
    EXPECT_EQ(reporter.hSession(), 0u);
}

// Either refusal number is accepted, but neither behaviour may close the session whose operation
// is running.
TEST_F(SessionTest, InitRefusedWhileBusyLeavesTheRunningSessionAlone) {
    Init("Bench1");
    reporter.SetState(kStateBusy);  // an operation on this session is running
    for (const auto behavior : {tqiviCloseAndInit, tqiviRaiseError}) {
        SCOPED_TRACE(behavior);
        const auto number = NumberOf([&] { Init("Bench1", behavior); });
        EXPECT_TRUE(number == -31602 || number == -31612) << number;
        EXPECT_EQ(reporter.State(), kStateBusy);
        EXPECT_TRUE(reporter.IsInitialized());
        EXPECT_TRUE(driver->CallsOf("close").empty());
    }
}

// The busy check comes before the driver is called, so nothing is opened.
TEST_F(SessionTest, InitWhileBusyIsRefused) {
    reporter.SetState(kStateBusy);
    EXPECT_EQ(NumberOf([&] { Init("Bench1"); }), -31602);
    EXPECT_TRUE(driver->CallsOf("InitWithOptions").empty());
}

// Guarded marks the state busy while its body runs and afterwards restores the state it found,
// also when the body throws; the exception passes through unchanged.
TEST_F(SessionTest, GuardedRestoresTheStateFoundAlsoOnFailure) {
    Init("Bench1");
    reporter.SetState(kStateConfigured);
    std::int32_t during = 0;
    reporter.Guarded(-5, "Bench.Initiate", [&] { during = reporter.State(); });
    EXPECT_EQ(during, kStateBusy);
    EXPECT_EQ(reporter.State(), kStateConfigured);

    EXPECT_THROW(reporter.Guarded(-5, "Bench.Initiate", [] { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(reporter.State(), kStateConfigured);
}

// ---- the shared session server seam ---------------------------------------------------------

// The server's session runs its calls on a driver of its own, not the control's.
struct FakeSharedSession : ISharedSession {
    std::string options;
    bool initialized = false;
    bool failInit = false;
    SharedSessionInit answer;
    RecordingClassDriver driver;
    // Records the option text it is given. Fails with a two-line message when failInit is set, and
    // counts as initialized only if the answer's status is VI_SUCCESS.
    SharedSessionInit Initialize(const std::string& text) override {
        options = text;
        if (failInit) throw std::runtime_error("no such resource\nsecond line");
        initialized = answer.status == VI_SUCCESS;
        return answer;
    }
    bool IsInitialized() const override { return initialized; }
    // Handle 1 is the one the reporter is expected to adopt, 42 here; any other value gives 0.
    ViSession Handle(std::int32_t which) const override { return which == 1 ? 42 : 0; }
    IIviDCPwr& Driver() override { return driver; }
};

struct FakeServer : ISessionServer {
    std::vector<std::string> keys;
    std::shared_ptr<FakeSharedSession> session = std::make_shared<FakeSharedSession>();
    // Records every key it is asked for and always returns the one session, so tests can inspect
    // what Init sent.
    std::shared_ptr<ISharedSession> GetSession(const std::string& key, std::int32_t) override {
        keys.push_back(key);
        return session;
    }
    std::vector<std::string> LogicalNames(const std::string&, std::int32_t, std::int32_t) override {
        return {};
    }
};

TEST(SessionServer, OptionTextKeyAndHandle) {
    auto server = std::make_shared<FakeServer>();
    auto driver = std::make_shared<RecordingClassDriver>();
    CIviErrorReport reporter(driver, [&] { return server; });
    ASSERT_TRUE(reporter.UsingSessionMgr());

    std::string name = "Bench1";
    reporter.Init(name, false, true, "Simulate=1, Cache=0", tqiviNoOp);
    // The key is the fixed prefix followed by the logical name.
    EXPECT_EQ(server->keys, std::vector<std::string>{"IVI::IVIDcPwr::Bench1"});
    // The flags come first as Reset and IDQuery, taken from reset=true and idQuery=false, and the
    // caller's options follow exactly as given, space included.
    EXPECT_EQ(server->session->options, "Reset=1,IDQuery=0,Simulate=1, Cache=0");
    EXPECT_EQ(reporter.hSession(), 42u);
    // The handle is the shared session's handle, so setting another one has no effect.
    reporter.SethSession(5);  // ignored while the server's session is held
    EXPECT_EQ(reporter.hSession(), 42u);
    EXPECT_TRUE(driver->CallsOf("InitWithOptions").empty());
    // The class check runs on the session's driver, with the shared handle.
    EXPECT_TRUE(driver->CallsOf("GetAttributeViInt32").empty());
    EXPECT_EQ(server->session->driver.CallsOf("GetAttributeViInt32").size(), 1u);

    reporter.CloseSession(true);
    name = "Bench1";
    reporter.Init(name, true, false, "", tqiviNoOp);
    // With the flags swapped and no options, the text ends after IDQuery with no trailing comma.
    EXPECT_EQ(server->session->options, "Reset=0,IDQuery=1");
}

TEST(SessionServer, FailureLeavesNoSessionAndMarksTheCall) {
    auto server = std::make_shared<FakeServer>();
    server->session->failInit = true;
    CIviErrorReport reporter(std::make_shared<RecordingClassDriver>(), [&] { return server; });
    std::string name = "Bench1";
    // The server's own failure comes back as it was described; the handler presents it.
    EXPECT_THROW(reporter.Init(name, false, false, "", tqiviNoOp), TQIviError);
    EXPECT_EQ(reporter.State(), kStateNotInitialized);
    EXPECT_FALSE(reporter.IsInitialized());
    // The marker is global, so it is reset here, otherwise later tests that expect it false would
    // fail.
    EXPECT_TRUE(SessionServerCallMarker());  // left for the error handler to read
    SessionServerCallMarker() = false;
}

TEST(SessionServer, DriverFailureIsTheDriversAndANoticeIsAWarning) {
    auto server = std::make_shared<FakeServer>();
    CIviErrorReport reporter(std::make_shared<RecordingClassDriver>(), [&] { return server; });
    std::vector<std::string> warnings;
    const ScopedConnection onWarning = reporter.Warning.Connect(
        [&](std::int32_t code, const std::string&, const std::string& text) {
            warnings.push_back(std::to_string(code) + " " + text);
        });
    std::string name = "Bench1";
    // A success that carries text is passed on as a warning with code 31619 and a "Session
    // Manager: " prefix, and Init still succeeds.
    server->session->answer = {VI_SUCCESS, "opened before with \"Reset=1,IDQuery=0\""};
    reporter.Init(name, false, false, "", tqiviNoOp);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "31619 Session Manager: opened before with \"Reset=1,IDQuery=0\""});
    reporter.CloseSession(true);

    server->session->answer = {IVI_ERROR_INVALID_VALUE, ""};
    try {
        reporter.Init(name, false, false, "", tqiviNoOp);
        FAIL() << "Init succeeded";
    } catch (const TQIviError& error) {
        // A failing status from the session is reported as the driver's error, not the
        // session-manager number, and its description carries the driver's message.
        EXPECT_NE(error.Number(), -31619);
        EXPECT_NE(error.Description().find("driver message"), std::string::npos);
    }
    // The message was asked of the session's driver, the one that failed.
    EXPECT_EQ(server->session->driver.lastMessageStatus, IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(reporter.State(), kStateNotInitialized);
    EXPECT_FALSE(SessionServerCallMarker());
}

// If the server factory throws, the reporter falls back to opening sessions directly.
TEST(SessionServer, CreationFailureMeansTheDirectPath) {
    CIviErrorReport reporter(
        std::make_shared<RecordingClassDriver>(),
        []() -> std::shared_ptr<ISessionServer> { throw std::runtime_error("no server"); });
    EXPECT_FALSE(reporter.UsingSessionMgr());
}

}  // namespace
}  // namespace tqivi
