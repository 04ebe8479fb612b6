// identify, scpi and errors: against a `tqdcpower serve` process over a real socket, and refused
// by the simulated supply, which has no instrument to talk to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/fake_clock.h"
#include "apps/serve_process.h"
#include "driver/scpi/scpi_transport.h"
#include "driver/scpi_test_support.h"
#include "tqdcpower/cli.h"

namespace tqivi::cli {
namespace {

namespace fs = std::filesystem;

// Runs one command line through RunCommandLine with the program name first, capturing stdout and
// stderr in string streams and waiting on a FakeClock.
class InstrumentCommandTest : public testing::Test {
protected:
    int Command(const std::vector<std::string>& arguments) {
        // Cleared on every call, so each check reads only the latest command's output.
        out.str("");
        err.str("");
        std::vector<const char*> argv{"tqdcpower"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), console);
    }

    std::ostringstream out;
    std::ostringstream err;
    test::FakeClock clock;
    Console console{out, err, clock, false, 80, &clock.interrupted};
};

TEST_F(InstrumentCommandTest, TheSimulatedSupplyRefusesDirectIoWithTheComponentsError) {
    // TQIVI_LOGICAL_NAMES is set empty for these commands.
    setenv("TQIVI_LOGICAL_NAMES", "", 1);
    const std::vector<std::vector<std::string>> commands = {
        {"identify", "SamplePowerSupply"},
        {"scpi", "SamplePowerSupply", "*IDN?"},
        {"scpi", "SamplePowerSupply", "VOLT 5"},
        {"errors", "SamplePowerSupply"},
    };
    // Each of identify, scpi (query and command) and errors must fail with kExitError, print
    // nothing on stdout and give an error that starts with the component's code and says there is
    // no direct I/O.
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command.back());
        EXPECT_EQ(Command(command), kExitError);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str().rfind("error -30717 in ", 0), 0u) << err.str();
        EXPECT_NE(err.str().find("Extension capability not supported by instrument driver."),
                  std::string::npos)
            << err.str();
        EXPECT_NE(err.str().find("has no direct I/O"), std::string::npos) << err.str();
    }
}

TEST_F(InstrumentCommandTest, UsageErrors) {
    // A missing name, a missing SCPI line and an extra argument each give kExitUsage; only the
    // last message is checked because Command clears err every time.
    EXPECT_EQ(Command({"identify"}), kExitUsage);
    EXPECT_EQ(Command({"scpi", "Served"}), kExitUsage);
    EXPECT_EQ(Command({"errors", "Served", "extra"}), kExitUsage);
    EXPECT_EQ(err.str().rfind("tqdcpower errors: unexpected argument \"extra\"", 0), 0u)
        << err.str();
}

TEST_F(InstrumentCommandTest, AReplyHoldingANulIsRefusedWholeNeverCut) {
    using Answer = tqivi::test::FakeInstrument::Answer;
    // The fake answers each known line; the reply to DATA? is built with length 6 so the NUL and
    // the bytes after it are kept.
    tqivi::test::FakeInstrument fake([](const std::string& line) {
        if (line == "*IDN?") return Answer{"MAKER,MODEL-1,0001,1.0\n"};
        if (line == "*OPC?") return Answer{"1\n"};
        if (line == "SYST:ERR?") return Answer{"0,\"No error\"\n"};
        if (line == "DATA?") return Answer{std::string("AB\0CD\n", 6)};
        // Any other line gets an empty answer, except MEAS:VOLT?, which gets 1.5.
        return Answer{line == "MEAS:VOLT?" ? "1.5\n" : ""};
    });
    const fs::path store =
        fs::temp_directory_path() / ("tqdcpower_nul_" + std::to_string(getpid()) + ".toml");
    // A store naming the fake's resource under the logical name Fake, read through
    // TQIVI_LOGICAL_NAMES.
    std::ofstream(store) << "[Fake]\ndriver = \"scpi\"\nresource = \"" << fake.Resource()
                         << "\"\noptions = \"profile=TQ-LAB-4; timeout=1000\"\n";
    setenv("TQIVI_LOGICAL_NAMES", store.c_str(), 1);
    // The refusal is checked once in text form and once with --json; the empty entry adds no
    // argument.
    for (const char* json : {"", "--json"}) {
        SCOPED_TRACE(json);
        std::vector<std::string> command{"scpi", "Fake", "DATA?"};
        if (*json != 0) command.emplace_back(json);
        EXPECT_EQ(Command(command), kExitError);
        EXPECT_EQ(out.str(), "");
        // Without its newline the reply is the 5 bytes "AB\0CD", and the NUL is the third of them.
        EXPECT_NE(err.str().find("the reply to \"DATA?\" holds a NUL byte (byte 3 of 5)"),
                  std::string::npos)
            << err.str();
        // The message shows the whole reply with the NUL escaped as \x00.
        EXPECT_NE(err.str().find("\"AB\\x00CD\""), std::string::npos) << err.str();
    }
    // The session stays in step: the next query gets its own reply.
    EXPECT_EQ(Command({"scpi", "Fake", "MEAS:VOLT?"}), kExitOk) << err.str();
    EXPECT_EQ(out.str(), "1.5\n");
    // TQIVI_LOGICAL_NAMES is emptied again before the store file is removed.
    setenv("TQIVI_LOGICAL_NAMES", "", 1);
    fs::remove(store);
}

#ifdef TQDCPOWER_PROGRAM

class ServedInstrumentTest : public InstrumentCommandTest {
protected:
    ServedInstrumentTest() {
        std::ofstream(store_) << "[Served]\ndriver = \"scpi\"\nresource = \"TCPIP0::127.0.0.1::"
                              << served_.Port() << "::SOCKET\"\noptions = \"timeout=300\"\n";
        setenv("TQIVI_LOGICAL_NAMES", store_.c_str(), 1);
    }
    ~ServedInstrumentTest() override {
        setenv("TQIVI_LOGICAL_NAMES", "", 1);
        fs::remove(store_);
    }

    // Declared before store_, so the serve process exists and has its port when the constructor
    // body writes the store.
    tqivi::test::ServeProcess served_{0, "TQ-DUAL-2"};
    fs::path store_ =
        fs::temp_directory_path() / ("tqdcpower_direct_io_" + std::to_string(getpid()) + ".toml");
};

TEST_F(ServedInstrumentTest, IdentifyGivesTheFourFields) {
    // Port() is 0 when the serve process did not start, so each served test stops there first.
    ASSERT_NE(served_.Port(), 0) << "tqdcpower serve did not start";
    ASSERT_EQ(Command({"identify", "Served"}), kExitOk) << err.str();
    // The text form aligns the four field names in one column; --json gives the same four fields
    // as one object.
    EXPECT_EQ(out.str(),
              "manufacturer  TQIVI\n"
              "model         TQ-DUAL-2\n"
              "serial        SIM0001\n"
              "firmware      1.0\n");
    ASSERT_EQ(Command({"--json", "identify", "Served"}), kExitOk) << err.str();
    EXPECT_EQ(out.str(),
              "{\"manufacturer\":\"TQIVI\",\"model\":\"TQ-DUAL-2\",\"serial\":\"SIM0001\","
              "\"firmware\":\"1.0\"}\n");
}

TEST_F(ServedInstrumentTest, ACommandThenAQueryAndTheErrorsOfARefusedCommand) {
    ASSERT_NE(served_.Port(), 0) << "tqdcpower serve did not start";
    // Setting the voltage prints nothing; the query reads it back in the instrument's own format,
    // 4.5E+00.
    ASSERT_EQ(Command({"scpi", "Served", "SOUR:VOLT 4.5"}), kExitOk) << err.str();
    EXPECT_EQ(out.str() + err.str(), "");
    ASSERT_EQ(Command({"scpi", "Served", "SOUR:VOLT?"}), kExitOk) << err.str();
    EXPECT_EQ(out.str(), "4.5E+00\n");
    ASSERT_EQ(Command({"scpi", "Served", "SOUR:VOLT?", "--json"}), kExitOk) << err.str();
    EXPECT_EQ(out.str(), "{\"reply\":\"4.5E+00\"}\n");

    // A command the instrument refuses: its queued error is reported, read and so cleared.
    EXPECT_EQ(Command({"scpi", "Served", "SOUR:BOGUS 1"}), kExitError);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("tqdcpower: the instrument reported -113,\"Undefined header", 0), 0u)
        << err.str();
    ASSERT_EQ(Command({"errors", "Served"}), kExitOk) << err.str();
    EXPECT_EQ(out.str(), "no errors queued\n");

    // Two lines in one, which would leave a reply unread, never reach the instrument.
    EXPECT_EQ(Command({"scpi", "Served", "SOUR:VOLT 1\nSOUR:VOLT?"}), kExitError);
    EXPECT_NE(err.str().find("\\x0A"), std::string::npos) << err.str();  // shown escaped
    // The voltage is still 4.5 after the refused two-line command, so neither of its parts reached
    // the instrument.
    ASSERT_EQ(Command({"scpi", "Served", "SOUR:VOLT?"}), kExitOk) << err.str();
    EXPECT_EQ(out.str(), "4.5E+00\n");
}

TEST_F(ServedInstrumentTest, ErrorsListsWhatAnotherClientLeftQueuedAndClearsIt) {
    ASSERT_NE(served_.Port(), 0) << "tqdcpower serve did not start";
    {
        // Another program refuses twice and leaves without reading the queue.
        scpi::ScpiTransport other;
        // A second, independent connection to the same serve process, closed when this block ends.
        ASSERT_EQ(other.Connect("127.0.0.1", static_cast<std::uint16_t>(served_.Port()),
                                std::chrono::milliseconds(2000)),
                  scpi::ScpiTransport::Result::Ok);
        const std::string lines[] = {"SOUR:BOGUS 1", "SOUR:VOLT banana"};
        ASSERT_EQ(other.Send(lines), scpi::ScpiTransport::Result::Ok);
        // The string receives the *OPC? reply.
        std::string reply;  // answered once the two lines before it are done
        ASSERT_EQ(other.Query("*OPC?", reply), scpi::ScpiTransport::Result::Ok);
    }
    // With --json each queued error is one object on its own line; the first is the -113 of the
    // bogus header.
    ASSERT_EQ(Command({"errors", "Served", "--json"}), kExitOk) << err.str();
    const auto lines = out.str();
    EXPECT_EQ(lines.rfind("{\"code\":-113,\"message\":\"Undefined header", 0), 0u) << lines;
    EXPECT_NE(lines.find("\n{\"code\":-1"), std::string::npos) << lines;  // the second one
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    ASSERT_EQ(Command({"errors", "Served"}), kExitOk) << err.str();
    // Reading the queue emptied it, so a second errors finds nothing.
    EXPECT_EQ(out.str(), "no errors queued\n");
}

#endif

}  // namespace
}  // namespace tqivi::cli
