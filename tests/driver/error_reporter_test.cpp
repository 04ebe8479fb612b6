/*
 * Tests CIviErrorReport against a RecordingClassDriver. The cases cover descriptions built from
 * standard codes, driver text, elaboration and IVI codes, and the folding of driver statuses into
 * error or warning codes under check flags. They also cover the common HandleError/ErrorFrame
 * path, which announces through AllError and Error before raising, showing a message box or
 * returning a zero value. ReporterTest connects a recorder to each of the three signals, so every
 * announcement lands in events in the order it was emitted. HandleErrorTest runs a failing lambda
 * and calls HandleError from inside the catch handler, where the exception is still current.
 */
#include "driver/error_reporter.h"

#include <gtest/gtest.h>

#include <optional>

#include <stdexcept>
#include <vector>

#include "errors/error_handler.h"
#include "support/error_check.h"
#include "support/recording_class_driver.h"
#include "tqivi/error.h"

namespace tqivi {
namespace {

using test::RecordingClassDriver;

// The defaulted equality lets a test compare a single announcement, or the whole events vector,
// against expected values.
struct Event {
    std::string kind;
    std::int32_t code;
    std::string source;
    std::string description;
    bool operator==(const Event&) const = default;
};

class ReporterTest : public testing::Test {
protected:
    ReporterTest() {
        // The returned connections are stored in connections_ so that each recorder stays
        // connected for the life of the fixture.
        connections_.emplace_back(reporter.Error.Connect(Recorder("Error")));
        connections_.emplace_back(reporter.AllError.Connect(Recorder("AllError")));
        connections_.emplace_back(reporter.Warning.Connect(Recorder("Warning")));
    }
    std::function<void(std::int32_t, const std::string&, const std::string&)> Recorder(
        std::string kind) {
        // kind is captured by value, so each recorder keeps its own label after the argument is
        // gone. this is captured so the lambda appends to the fixture's events.
        return [this, kind](std::int32_t code, const std::string& source, const std::string& text) {
            events.push_back(Event{kind, code, source, text});
        };
    }
    // Returns the thrown TQIviError by value and lets any other exception propagate. If nothing is
    // thrown, it records a failure and returns an error numbered 0, so the expectations that
    // follow fail instead of touching a missing object.
    template <class Body>
    TQIviError Caught(Body&& body) {
        try {
            body();
        } catch (const TQIviError& e) {
            return e;
        }
        ADD_FAILURE() << "no TQIviError thrown";
        return TQIviError(0, "", "");
    }

    // Members initialize in declaration order, so driver must be declared before reporter, which
    // is constructed from it.
    std::shared_ptr<RecordingClassDriver> driver = std::make_shared<RecordingClassDriver>();
    CIviErrorReport reporter{driver};
    std::vector<Event> events;

private:
    // Declared last, so it is destroyed before events and reporter.
    std::vector<ScopedConnection> connections_;
};

TEST_F(ReporterTest, DoStdErrorBuildsMessageSourceAndDriverText) {
    // Without a driver status, the description is the standard text for the code followed by the
    // source in parentheses.
    const auto plain = Caught([&] { reporter.DoStdError(-31600, "Bench.Initiate"); });
    EXPECT_EQ(plain.Number(), -31600);
    EXPECT_EQ(plain.Source(), "Bench.Initiate");
    EXPECT_EQ(plain.Description(),
              "To access this property or method, you must first initialize the device by calling "
              "the Init method. (Bench.Initiate)");

    // Both the driver's error text and the elaboration attribute feed the description when a
    // status and channel are passed.
    driver->errorText = "Invalid attribute value.";
    driver->stringAttributes[IVIDCPWR_ATTR_ERROR_ELABORATION] = "31 V exceeds 30 V";
    const auto withDriver = Caught([&] {
        reporter.DoStdError(-30002, "Bench.Output1.VoltageLevel", StatusFromHex(0xBFFA0010u),
                            "Output1");
    });
    // Expected shape: the standard text with the source, two spaces, the channel in parentheses,
    // the driver text, the elaboration, then the status in hex.
    EXPECT_EQ(withDriver.Description(),
              "An invalid argument has been passed to a property or method. "
              "(Bench.Output1.VoltageLevel)  (Output1) Invalid attribute value. 31 V exceeds 30 V "
              "[IVI Error Code:  BFFA0010]");
}

TEST_F(ReporterTest, FormatIviMessageShapes) {
    driver->errorText = "message text";
    // A negative status is labelled Error and a non-negative one Warning. A non-empty procedure
    // name is prepended in parentheses.
    EXPECT_EQ(reporter.FormatIviMessage(StatusFromHex(0xBFFA0012u),
                                        "IviDCPwr_ConfigureVoltageLevel", false),
              "(IviDCPwr_ConfigureVoltageLevel) message text [IVI Error Code:  BFFA0012]");
    EXPECT_EQ(reporter.FormatIviMessage(StatusFromHex(0x3FFA2001u), "", false),
              "message text [IVI Warning Code:  3FFA2001]");
    // Positive statuses print without leading zeros.
    EXPECT_EQ(reporter.FormatIviMessage(0x1F, "", false), "message text [IVI Warning Code:  1F]");
    // The elaboration is read only when asked for, and an empty one adds nothing.
    driver->calls.clear();
    // With elaboration requested, exactly one string attribute is read. This fixture sets no
    // elaboration, so the next call adds nothing: -1 prints as FFFFFFFF.
    reporter.FormatIviMessage(-1, "", true);
    EXPECT_EQ(driver->CallsOf("GetAttributeViString").size(), 1u);
    EXPECT_EQ(reporter.FormatIviMessage(-1, "", true), "message text [IVI Error Code:  FFFFFFFF]");
}

TEST_F(ReporterTest, IviCheckErrorRaisesErrorsAndAnnouncesWarnings) {
    driver->errorText = "bad";
    // Per these expectations, 0xBFFA2012 is raised as -31018. The description starts with the
    // channel because no procedure name is given.
    const auto error =
        Caught([&] { reporter.IviCheckError(StatusFromHex(0xBFFA2012u), "Base", 0, "Output1"); });
    EXPECT_EQ(error.Number(), -31018);
    EXPECT_EQ(error.Source(), "Base");
    EXPECT_EQ(error.Description(), "(Output1) bad [IVI Error Code:  BFFA2012]");
    EXPECT_EQ(reporter.GetLastIviError(), -31018);

    // A warning is announced on Warning rather than thrown. Its number is the positive 31001, and
    // because the source is empty it reuses the earlier "Base".
    reporter.IviCheckError(StatusFromHex(0x3FFA2001u), "", 0);  // empty source: the last one
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Event{"Warning", 31001, "Base", "bad [IVI Warning Code:  3FFA2001]"}));
    EXPECT_EQ(reporter.GetLastIviError(), 31001);

    // A success status resets the last IVI error to 0.
    reporter.IviCheckError(VI_SUCCESS, "x", 0);
    EXPECT_EQ(reporter.GetLastIviError(), 0);
}

// One row per flag combination. raises and announces give the expected outcome, and lastIvi gives
// the value GetLastIviError must report afterwards.
struct FlagCase {
    const char* name;
    std::uint32_t status;
    std::int32_t flags;
    bool raises;
    bool announces;
    std::int32_t lastIvi;
};

TEST_F(ReporterTest, IviCheckErrorFlags) {
    // Flags 1 and 2 turn the function-unsupported and attribute-unsupported statuses into success
    // (last error 0). Flag 4 stops raising but still warns, and flag 8 suppresses both. Flag 32
    // raises only the function-unsupported status. A status outside these families is kept as is.
    const std::vector<FlagCase> cases{
        {"unsupported as success", 0xBFFA0011u, 1, false, false, 0},
        {"attribute unsupported as success", 0xBFFA0012u, 2, false, false, 0},
        {"flag 1 leaves other errors", 0xBFFA0012u, 1, true, false, -30718},
        {"no raise", 0xBFFA2001u, 4, false, false, -31001},
        {"no raise still warns", 0x3FFA2001u, 4, false, true, 31001},
        {"quiet error", 0xBFFA2001u, 8, false, false, -31001},
        {"quiet warning", 0x3FFA2001u, 8, false, false, 31001},
        {"only unsupported: other error", 0xBFFA2001u, 32, false, false, -31001},
        {"only unsupported: unsupported", 0xBFFA0011u, 32, true, false, -30717},
        {"not folded", 0x12345678u, 0, false, false, 0x12345678},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing events per case stops one case's announcements from counting for the next.
        // Reporter state carries over, but every case sets the last IVI error again.
        events.clear();
        bool raised = false;
        try {
            reporter.IviCheckError(static_cast<ViStatus>(c.status), "src", c.flags);
        } catch (const TQIviError&) {
            raised = true;
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(!events.empty(), c.announces);
        EXPECT_EQ(reporter.GetLastIviError(), c.lastIvi);
    }
}

TEST_F(ReporterTest, NoElaborationFlagSkipsTheAttributeRead) {
    driver->calls.clear();
    // kCheckQuiet keeps the call from throwing, so no Caught wrapper is needed. The flag under
    // test then shows up as the absence of any string read.
    reporter.IviCheckError(StatusFromHex(0xBFFA2001u), "src", kCheckQuiet | kCheckNoElaboration);
    EXPECT_TRUE(driver->CallsOf("GetAttributeViString").empty());
}

TEST_F(ReporterTest, StatusFilterAndPath) {
    // FilterStatus drops only function-not-supported to 0 and passes other statuses through.
    EXPECT_EQ(CIviErrorReport::FilterStatus(IVI_ERROR_FUNCTION_NOT_SUPPORTED), 0);
    EXPECT_EQ(CIviErrorReport::FilterStatus(IVI_ERROR_INVALID_VALUE), IVI_ERROR_INVALID_VALUE);
    // SetPath appends a single dot unless the path already ends with one; an empty path becomes
    // ".".
    reporter.SetPath("Bench");
    EXPECT_EQ(reporter.ObjectPath(), "Bench.");
    reporter.SetPath("Bench.");
    EXPECT_EQ(reporter.ObjectPath(), "Bench.");
    reporter.SetPath("");
    EXPECT_EQ(reporter.ObjectPath(), ".");
}

TEST_F(ReporterTest, ReRaiseKeepsEveryField) {
    std::optional<TQIviError> error;
    // ReRaise is called inside catch(...) and must rethrow the current error with every field.
    // ThrowsError checks the number and source and stores the error for the remaining checks.
    ASSERT_TRUE(test::ThrowsError(
        [] {
            try {
                throw TQIviError(-31602, "a.b", "busy", "tqivi.chm", 7);
            } catch (...) {
                CIviErrorReport::ReRaise();
            }
        },
        -31602, "a.b", &error));
    EXPECT_EQ(error->Description(), "busy");
    EXPECT_EQ(error->HelpFile(), "tqivi.chm");
    EXPECT_EQ(error->HelpContext(), 7);
}

// ---- the common handler ---------------------------------------------------------------------

class HandleErrorTest : public ReporterTest {
protected:
    // HandleError is called from inside the catch-all, where it can still inspect the exception in
    // flight.
    void Handle(std::string_view procedure, ErrorMode mode, const std::function<void()>& fail) {
        try {
            fail();
        } catch (...) {
            HandleError(procedure, mode, &reporter);
        }
    }
    // Not attached to the reporter until a test calls SetUserInterface.
    std::shared_ptr<HeadlessUserInterface> ui = std::make_shared<HeadlessUserInterface>();
};

TEST_F(HandleErrorTest, RaiseModeAnnouncesAllErrorThenErrorThenRaises) {
    const std::string description =
        "To access this property or method, you must first initialize "
        "the device by calling the Init method. (Bench.Initiate)";
    const auto raised = Caught([&] {
        // The raised error takes the procedure name as its source, keeps the table description
        // including "(Bench.Initiate)", and carries help file tqivi.chm with context 200. AllError
        // is announced before Error.
        Handle("Initiate", ErrorMode::Raise,
               [&] { reporter.DoStdError(-31600, "Bench.Initiate"); });
    });
    EXPECT_EQ(raised.Number(), -31600);
    EXPECT_EQ(raised.Source(), "Initiate");
    EXPECT_EQ(raised.Description(), description);
    EXPECT_EQ(raised.HelpFile(), "tqivi.chm");
    EXPECT_EQ(raised.HelpContext(), 200);
    EXPECT_EQ(events, (std::vector<Event>{{"AllError", -31600, "Initiate", description},
                                          {"Error", -31600, "Initiate", description}}));
    // The last error code and source follow the raised error, not the original source.
    EXPECT_EQ(reporter.LastErrorCode(), -31600);
    EXPECT_EQ(reporter.LastErrorSource(), "Initiate");
}

TEST_F(HandleErrorTest, AnnounceModeOnlyAnnounces) {
    EXPECT_NO_THROW(
        Handle("Initiate", ErrorMode::Announce, [&] { reporter.DoStdError(-31600, "Initiate"); }));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, "AllError");
    EXPECT_EQ(events[1].kind, "Error");
}

TEST_F(HandleErrorTest, MessageBoxModeShowsTheCodeAndDescription) {
    reporter.SetUserInterface(ui);
    // A std::invalid_argument maps to 30003. The box shows the number unsigned, uses 30003 as the
    // help context, and takes the procedure name as its title.
    EXPECT_NO_THROW(Handle("PIviX.Apply", ErrorMode::MessageBox,
                           [] { throw std::invalid_argument("Type mismatch"); }));
    ASSERT_EQ(ui->Shown().size(), 1u);
    const auto& box = ui->Shown()[0];
    EXPECT_EQ(box.title, "PIviX.Apply");
    EXPECT_EQ(box.text, "An error has occurred.\n\nError 30003:  Type mismatch");
    EXPECT_EQ(box.helpFile, "tqivi.chm");
    EXPECT_EQ(box.helpContext, 30003);
    // Both announcements happen before the box is shown.
    EXPECT_EQ(events.size(), 2u);  // announced before the box
}

TEST_F(HandleErrorTest, RunTimeFaultKeepsItsOwnDescription) {
    const auto raised = Caught([&] {
        // An exception that is not a TQIviError keeps its what() text as the description, and its
        // number becomes negative (-30003).
        Handle("VoltageLevel", ErrorMode::Raise,
               [] { throw std::invalid_argument("Type mismatch"); });
    });
    EXPECT_EQ(raised.Number(), -30003);
    EXPECT_EQ(raised.Description(), "Type mismatch");
}

TEST_F(HandleErrorTest, EmptyProcedureNameBecomesTheComponentName) {
    // An empty procedure name is replaced by "TQIviDCPower", and std::runtime_error maps to
    // -30000.
    Handle("", ErrorMode::Announce, [] { throw std::runtime_error("x"); });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].source, "TQIviDCPower");
    EXPECT_EQ(events[0].code, -30000);
}

TEST_F(HandleErrorTest, UnsupportedExtensionGetsItsPublicMessage) {
    const auto raised = Caught([&] {
        // A positive 30717 is negated. The driver text is replaced by the public message, followed
        // by two spaces and the thrown source in parentheses.
        Handle("Configure", ErrorMode::Raise,
               [] { throw TQIviError(30717, "Measurement, Trigger", "driver text"); });
    });
    EXPECT_EQ(raised.Number(), -30717);
    EXPECT_EQ(raised.Description(),
              "Extension capability not supported by instrument driver.  (Measurement, Trigger)");
}

TEST_F(HandleErrorTest, SessionServerFailuresArePresentedAsSuch) {
    // The marker flags a session-server call. HandleError turns a plain exception under it into
    // -31619 with "Session Manager: " plus the text up to the first line break, and clears the
    // marker.
    SessionServerCallMarker() = true;
    const auto raised = Caught([&] {
        Handle("Init", ErrorMode::Raise,
               [] { throw std::runtime_error("server refused\r\nsecond line"); });
    });
    EXPECT_EQ(raised.Number(), -31619);
    EXPECT_EQ(raised.Description(), "Session Manager: server refused");
    EXPECT_FALSE(SessionServerCallMarker());

    // A description starting with a line break is kept whole; table errors keep their code.
    SessionServerCallMarker() = true;
    // A leading line break would leave nothing before the cut, so the text is kept whole.
    Handle("Init", ErrorMode::Announce, [] { throw std::runtime_error("\nodd"); });
    EXPECT_EQ(events.back().description, "Session Manager: \nodd");
    SessionServerCallMarker() = true;
    // An error already coded from the table keeps its code, and the marker is still cleared.
    Handle("Init", ErrorMode::Announce, [&] { reporter.DoStdError(-31602, "x"); });
    EXPECT_EQ(events.back().code, -31602);
    EXPECT_FALSE(SessionServerCallMarker());
}

TEST_F(HandleErrorTest, ErrorFrameReturnsZeroValueWhenAnnouncing) {
    // In Announce mode a failing body yields a value-initialized result (0.0 here), with
    // std::overflow_error announced as -30006. A succeeding body's value passes straight through.
    const double value = ErrorFrame("LastVoltage", ErrorMode::Announce, &reporter,
                                    []() -> double { throw std::overflow_error("overflow"); });
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(events.back().code, -30006);
    EXPECT_EQ(ErrorFrame("Answer", ErrorMode::Raise, &reporter, [] { return 42; }), 42);
}

}  // namespace
}  // namespace tqivi
