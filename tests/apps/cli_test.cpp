// tqdcpower end to end through its library entry point, on the simulated supply and a fake clock.
#include "tqdcpower/cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/fake_clock.h"
#include "errors/error_codes.h"
#include "tqivi/ivi_types.h"

namespace tqivi::cli {
namespace {

// Splits on newlines with getline; a final newline adds no empty entry, so the result compares
// line for line with the printed output.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the command line against string streams and a FakeClock, so stdout and stderr can be read
// back after each call. The clock's interrupted flag is handed to the console, which lets a test
// stop a run.
class CommandLineTest : public testing::Test {
protected:
    // Puts the program name in argv[0] so the given arguments start at argv[1], as main would
    // receive them.
    int Run(std::initializer_list<const char*> arguments) {
        std::vector<const char*> argv{"tqdcpower"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), console);
    }

    /// Position of the first stdout line holding text at or after from; -1 if none.
    long Find(const std::string& text, long from = 0) const {
        // Splits out afresh on each call, so it sees everything written so far; from lets a search
        // begin after a known line, such as the trigger.
        const auto lines = Lines(out.str());
        for (auto i = static_cast<std::size_t>(from); i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
        return -1;
    }

    std::ostringstream out;
    std::ostringstream err;
    test::FakeClock clock;
    Console console{out, err, clock, false, 80, &clock.interrupted};
};

TEST_F(CommandLineTest, RunPollsTheSimulatedSupplyAndPrintsJsonEvents) {
    // 5 V on the default 10-ohm load with a 1 A limit: constant voltage at 0.5 A. The first
    // poll announces every state, the second only the measurements.
    EXPECT_EQ(Run({"run", "--channel", "Channel1:v=5,i=1,ovp=6", "--polls", "2", "--json",
                   "--interval", "100"}),
              kExitOk);
    // Shared by every event line of output 1, so the lambdas below build lines identical to the
    // printed ones.
    const std::string channel = R"("channel":1,"name":"Channel1",)";
    const auto measured = [&](const char* type, const char* value, int time) {
        return R"({"event":"MeasureComplete",)" + channel + R"("type":")" + type + R"(","value":)" +
               value + R"(,"time_ms":)" + std::to_string(time) + "}";
    };
    const auto state = [&](const char* name, bool on) {
        return R"({"event":"OutputStateChanged",)" + channel + R"("state":")" + name +
               R"(","on":)" + (on ? "true" : "false") + R"(,"time_ms":100})";
    };
    // Polls at a 100 ms interval are stamped 100 and 200. The five output states appear only on
    // the first poll, with CV on and the rest off, and SessionClosed carries the last poll's time.
    const std::vector<std::string> expected{
        R"({"event":"Initialized","time_ms":0})",
        R"({"event":"Configured","time_ms":0})",
        measured("voltage", "5", 100),
        measured("current", "0.5", 100),
        state("CV", true),
        state("CC", false),
        state("OV", false),
        state("OC", false),
        state("UNREG", false),
        measured("voltage", "5", 200),
        measured("current", "0.5", 200),
        R"({"event":"SessionClosed","time_ms":200})",
    };
    EXPECT_EQ(Lines(out.str()), expected);
    EXPECT_EQ(err.str(), "");
}

TEST_F(CommandLineTest, DemoShowsConstantVoltageAndCurrentAndTheTriggerChangesChannel2) {
    // No command given, so the demo runs. The first Triggered event must be stamped 500 ms,
    // matching --seconds 0.5, and the session closes at 1000 ms.
    EXPECT_EQ(Run({"--json", "--seconds", "0.5"}), kExitOk);
    EXPECT_EQ(err.str(), "");
    const long triggered = Find(R"("event":"Triggered")");
    ASSERT_GT(triggered, 0);
    EXPECT_EQ(Find(R"("event":"Triggered","time_ms":500})"), triggered);
    // Before the trigger: Channel1 in CV at 5 V, Channel2 held at 0.2 A (CC, 2 V).
    const auto before = [&](const std::string& text) {
        // A text that is not found gives -1 and fails this check as well.
        const long at = Find(text);
        EXPECT_TRUE(at >= 0 && at < triggered) << text;
    };
    before(R"("name":"Channel1","state":"CV","on":true)");
    before(R"("name":"Channel1","type":"voltage","value":5,)");
    before(R"("name":"Channel2","state":"CC","on":true)");
    before(R"("name":"Channel2","type":"voltage","value":2,)");
    before(R"("name":"Channel2","type":"current","value":0.2,)");
    // After: the 1.5 A limit lets Channel2 reach its 12 V (CV, 1.2 A); Channel1 is unchanged.
    EXPECT_GT(Find(R"("name":"Channel2","state":"CV","on":true)", triggered), triggered);
    EXPECT_GT(Find(R"("name":"Channel2","state":"CC","on":false)", triggered), triggered);
    EXPECT_GT(Find(R"("name":"Channel2","type":"voltage","value":12,)", triggered), triggered);
    EXPECT_GT(Find(R"("name":"Channel2","type":"current","value":1.2,)", triggered), triggered);
    // States are printed only when they change, so Channel1, which the trigger leaves alone, shows
    // none after it.
    EXPECT_EQ(Find(R"("name":"Channel1","state":)", triggered), -1);
    EXPECT_EQ(Find("IviError"), -1);
    EXPECT_EQ(Lines(out.str()).back(), R"({"event":"SessionClosed","time_ms":1000})");
}

TEST_F(CommandLineTest, FailingOperationsEndTheRunWithTheErrorOnStderr) {
    // Each case gives the arguments, the start of stderr, whether SessionClosed is printed, and an
    // optional second stderr line.
    const struct {
        std::vector<const char*> arguments;
        std::string error;  // the start of stderr
        bool sessionClosed;
        std::string note = {};  // the host's line under the error
    } cases[] = {
        {{"run", "--name", "NoSuchSupply", "--channel", "A", "--json"},
         "error " + std::to_string(FoldDriverStatus(IVIDCPWR_ERROR_UNKNOWN_LOGICAL_NAME)) + " in ",
         false},
        // An output the instrument does not have: the outputs it has are named.
        {{"run", "--channel", "Channel9", "--json"},
         "error -31617 in ",
         true,
         "tqdcpower: the driver says: channel \"Channel9\" is not an output of this supply "
         "(outputs: Channel1, Channel2)"},
        {{"run", "--channel", "Channel1:v=99", "--json"}, "error -30002 in ", true},
        {{"run", "--channel", "Channel1", "--interval", "0", "--seconds", "0", "--json",
          "--init-options", "Simulate=1, DriverSetup=missing=Initiate", "--trigger"},
         "error ",
         true},
    };
    for (const auto& c : cases) {
        // Labels the case by its third argument: the logical name in the first case, the channel
        // string in the others.
        SCOPED_TRACE(c.arguments[2]);
        // The fixture's streams are shared by all cases, so each case starts from empty output.
        out.str("");
        err.str("");
        std::vector<const char*> argv{"tqdcpower"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(RunCommandLine(static_cast<int>(argv.size()), argv.data(), console), kExitError);
        // An rfind at position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(err.str().rfind(c.error, 0), 0u) << err.str();
        const auto lines = Lines(err.str());
        EXPECT_EQ(lines.size(), c.note.empty() ? 1u : 2u) << err.str();
        if (!c.note.empty() && lines.size() == 2) {
            EXPECT_EQ(lines[1], c.note);
        }
        // The same error was announced as an event on stdout.
        const std::string code = err.str().substr(6, err.str().find(" in ") - 6);
        EXPECT_GE(Find(R"({"event":"IviError","code":)" + code + ","), 0) << out.str();
        // A logical name the store lacks ends the run with no SessionClosed; in the other cases
        // the session was opened and is closed.
        EXPECT_EQ(Find("SessionClosed") >= 0, c.sessionClosed);
    }
    // set says the same under the component's message.
    err.str("");
    // The set command reports the same channel error, with the component's message on the first
    // line and the note below it.
    EXPECT_EQ(Run({"set", "--channel", "Channel9:v=1"}), kExitError);
    EXPECT_EQ(Lines(err.str()),
              (std::vector<std::string>{
                  "error -31617 in Configure: Channel name specified is not valid for the "
                  "instrument. (Channel9)",
                  "tqdcpower: the driver says: channel \"Channel9\" is not an output of this "
                  "supply (outputs: Channel1, Channel2)"}));
}

TEST_F(CommandLineTest, PollingErrorsAreEventsAndFailTheRunOnlyWhenStrict) {
    // Naming QueryOutputState as missing in the init options makes the polls raise IviError
    // events. Only --strict turns them into an error exit with "(--strict)" on stderr; without it
    // the run exits OK with stderr empty, and the session closes either way.
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict);
        out.str("");
        err.str("");
        std::vector<const char*> argv{"tqdcpower",
                                      "run",
                                      "--channel",
                                      "Channel1",
                                      "--polls",
                                      "2",
                                      "--interval",
                                      "100",
                                      "--json",
                                      "--init-options",
                                      "Simulate=1, DriverSetup=missing=QueryOutputState"};
        if (strict) argv.push_back("--strict");
        const int status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), console);
        EXPECT_GE(Find(R"({"event":"IviError")"), 0);
        EXPECT_GE(Find("SessionClosed"), 0);
        if (strict) {
            EXPECT_EQ(status, kExitError);
            EXPECT_NE(err.str().find("(--strict)"), std::string::npos) << err.str();
        } else {
            EXPECT_EQ(status, kExitOk);
            EXPECT_EQ(err.str(), "");
        }
    }
}

TEST_F(CommandLineTest, CtrlCClosesTheSessionAndExits130) {
    // The fake clock is set to raise its interrupted flag after two waits. The demo must then stop
    // before any trigger, print the interrupted note and still close the session.
    clock.interruptAfterWaits = 2;
    EXPECT_EQ(Run({"demo", "--lines"}), kExitInterrupted);
    EXPECT_EQ(err.str(), "tqdcpower: interrupted; the session is closed\n");
    EXPECT_EQ(Find("Triggered"), -1);
    EXPECT_NE(Lines(out.str()).back().find("SessionClosed"), std::string::npos) << out.str();
}

// Runs on the real clock under load: each of the six polls must be stamped at an exact multiple of
// the 10 ms interval. So no poll may be skipped or stamped late.
TEST(CommandLineWallClockTest, PollsCountsEveryPollOnABusyMachine) {
    // Two threads spin for as long as the run lasts, so the process's own ticks come late.
    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    for (int i = 0; i < 2; ++i)
        load.emplace_back([&busy] {
            // volatile keeps the spin loop from being optimized away, so the threads really load
            // the machine.
            volatile std::uint64_t sink = 0;
            while (busy.load(std::memory_order_relaxed)) sink = sink + 1;
        });
    std::ostringstream out;
    std::ostringstream err;
    WallClock clock;
    Console console{out, err, clock, false, 80, nullptr};
    std::vector<const char*> argv{"tqdcpower", "run",        "--channel", "Channel1", "--polls",
                                  "6",         "--interval", "10",        "--json"};
    const int status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), console);
    // Cleared before joining, otherwise the spinning threads never return and join blocks.
    busy = false;
    for (std::thread& thread : load) thread.join();
    EXPECT_EQ(status, kExitOk) << err.str();
    // Each poll measures the voltage once, at its own time from the start.
    std::vector<std::string> times;
    for (const std::string& line : Lines(out.str()))
        if (line.find(R"("type":"voltage")") != std::string::npos)
            times.push_back(line.substr(line.find("time_ms")));
    const std::vector<std::string> expected{"time_ms\":10}", "time_ms\":20}", "time_ms\":30}",
                                            "time_ms\":40}", "time_ms\":50}", "time_ms\":60}"};
    EXPECT_EQ(times, expected) << out.str();
    EXPECT_NE(Lines(out.str()).back().find(R"("event":"SessionClosed","time_ms":60)"),
              std::string::npos)
        << out.str();
}

TEST_F(CommandLineTest, OnATerminalTheViewRedrawsInPlace) {
    // Terminal mode redraws the view with escape sequences instead of printing events.
    console.terminal = true;
    EXPECT_EQ(
        Run({"run", "--channel", "Channel1:v=5,i=1,ovp=6", "--polls", "2", "--interval", "100"}),
        kExitOk);
    const std::string text = out.str();
    EXPECT_NE(text.find("\x1b[?25l"), std::string::npos);  // cursor hidden while drawing
    EXPECT_NE(text.find("\x1b[5A"), std::string::npos);    // back over the five lines drawn
    EXPECT_EQ(text.substr(text.size() - 6), "\x1b[?25h");  // and shown again at the end
    // The row shows the set 5 V and 1 A, the measured 5 V and 0.5 A, and the CV state.
    EXPECT_NE(text.find("  Channel1         5.000     1.000     5.000     0.500  CV"),
              std::string::npos)
        << text;
}

TEST_F(CommandLineTest, PollsWithoutTheMeasurementExtensionSaySoOnce) {
    // With the measurement extension off, the default flags still ask for measurements, so one
    // warning is printed and no MeasureComplete appears. Asking only for cv draws no warning.
    EXPECT_EQ(Run({"run", "--channel", "Channel1", "--extensions", "none", "--polls", "2",
                   "--interval", "100", "--json"}),
              kExitOk);
    EXPECT_EQ(err.str(),
              "tqdcpower: warning: the polls take no measurements: the flags ask for them but the "
              "measurement extension is off (--extensions measurement)\n");
    EXPECT_EQ(Find("MeasureComplete"), -1);
    err.str("");
    EXPECT_EQ(Run({"run", "--channel", "Channel1", "--extensions", "none", "--flags", "cv",
                   "--polls", "1", "--interval", "100", "--json"}),
              kExitOk);
    EXPECT_EQ(err.str(), "");
}

TEST_F(CommandLineTest, UsageErrorsExit2WithTheCommandsHint) {
    // A usage error exits with kExitUsage and prints nothing on stdout. stderr names the
    // subcommand and the option, then a line pointing to that subcommand's help.
    EXPECT_EQ(Run({"run", "--channel", "A", "--bogus"}), kExitUsage);
    EXPECT_EQ(
        err.str(),
        "tqdcpower run: unknown option \"--bogus\"\n(tqdcpower run --help shows the usage)\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(CommandLineTest, HelpAndVersion) {
    // Each case only checks that stdout starts with the given text. "bench channel remove" and
    // "help bench config" show the "add" usage first, so related subcommands share one usage text.
    const struct {
        std::vector<const char*> arguments;
        const char* start;
    } cases[] = {
        {{"--help"}, "usage: tqdcpower [--json] [COMMAND]"},
        {{"help"}, "usage: tqdcpower [--json] [COMMAND]"},
        {{"demo", "--help"}, "usage: tqdcpower [demo]"},
        {{"help", "list"}, "usage: tqdcpower list"},
        {{"run", "-h"}, "usage: tqdcpower run"},
        {{"help", "help"}, "usage: tqdcpower help"},
        {{"bench", "--help"}, "usage: tqdcpower bench COMMAND"},
        {{"bench", "new", "-h"}, "usage: tqdcpower bench new"},
        {{"help", "bench", "show"}, "usage: tqdcpower bench show"},
        {{"bench", "set", "f", "--help"}, "usage: tqdcpower bench set"},
        {{"bench", "channel", "remove", "--help"}, "usage: tqdcpower bench channel add"},
        {{"help", "bench", "config"}, "usage: tqdcpower bench config add"},
        {{"bench", "run", "--help"}, "usage: tqdcpower bench run"},
        {{"--version"}, "tqdcpower 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        out.str("");
        std::vector<const char*> argv{"tqdcpower"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(RunCommandLine(static_cast<int>(argv.size()), argv.data(), console), kExitOk);
        EXPECT_EQ(out.str().rfind(c.start, 0), 0u) << out.str();
    }
    EXPECT_EQ(err.str(), "");
}

/// Points TQIVI_LOGICAL_NAMES at a file of its own for the test's lifetime.
class ListTest : public CommandLineTest {
protected:
    // Saves any earlier value of the variable so the destructor can restore it. The pid in the
    // file name keeps test processes running at once from sharing a store.
    ListTest() {
        if (const char* old = std::getenv("TQIVI_LOGICAL_NAMES")) saved_ = old;
        setenv("TQIVI_LOGICAL_NAMES", path_.c_str(), 1);
    }
    ~ListTest() override {
        if (saved_)
            setenv("TQIVI_LOGICAL_NAMES", saved_->c_str(), 1);
        else
            unsetenv("TQIVI_LOGICAL_NAMES");
        std::filesystem::remove(path_);
    }
    // Replaces the whole store file with text.
    void Write(const std::string& text) { std::ofstream(path_) << text; }

    std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                  ("tqdcpower_list_" + std::to_string(getpid()) + ".toml");

private:
    std::optional<std::string> saved_;
};

TEST_F(ListTest, PrintsEveryNameAsTextOrJson) {
    // list prints the built-in SamplePowerSupply first, then the file's entries in file order.
    // Text form shows "-" for a missing resource and a space for the tab. JSON escapes the quotes
    // and the tab and gives empty strings for missing fields.
    Write(R"toml(
[Bench3]
driver = "simulated"
resource = "SIM::Bench3"
options = "outputs=3"
description = "the \"left\" rack	(tab)"

["Rack 2"]
driver = "simulated"
)toml");
    EXPECT_EQ(Run({"list"}), kExitOk);
    EXPECT_EQ(Lines(out.str()),
              (std::vector<std::string>{
                  "SamplePowerSupply  simulated  SIM::SamplePowerSupply  simulated bench supply "
                  "with two outputs",
                  "Bench3             simulated  SIM::Bench3             the \"left\" rack (tab)",
                  "Rack 2             simulated  -",
              }));
    out.str("");
    EXPECT_EQ(Run({"list", "--json"}), kExitOk);
    EXPECT_EQ(
        Lines(out.str()),
        (std::vector<std::string>{
            R"({"name":"SamplePowerSupply","driver":"simulated","resource":"SIM::SamplePowerSupply","options":"outputs=2; names=Channel1,Channel2","description":"simulated bench supply with two outputs"})",
            R"json({"name":"Bench3","driver":"simulated","resource":"SIM::Bench3","options":"outputs=3","description":"the \"left\" rack\t(tab)"})json",
            R"({"name":"Rack 2","driver":"simulated","resource":"","options":"","description":""})",
        }));
    EXPECT_EQ(err.str(), "");
}

TEST_F(ListTest, AnUnreadableStoreIsAnError) {
    // An unknown key in an entry makes the store unreadable. list must fail with nothing on stdout
    // and an error naming the store file's path.
    Write("[Bench3]\nadress = \"x\"\n");
    EXPECT_EQ(Run({"list"}), kExitError);
    EXPECT_EQ(out.str(), "");
    const std::string start = "error " +
                              std::to_string(FoldDriverStatus(IVIDCPWR_ERROR_LOGICAL_NAME_STORE)) +
                              " in LogicalNameStore: " + path_.string() + ":";
    EXPECT_EQ(err.str().rfind(start, 0), 0u) << err.str();
}

}  // namespace
}  // namespace tqivi::cli
