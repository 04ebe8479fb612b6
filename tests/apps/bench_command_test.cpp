// tqdcpower bench and run --bench end to end through the library entry point, on the simulated
// supply and a fake clock, with bench files in a directory of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/fake_clock.h"
#include "shared/bench_file.h"
#include "tqdcpower/cli.h"

namespace tqivi::cli {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a fresh directory, created when the fixture is built and removed with everything
// in it when the fixture is destroyed. The fixture also holds the two streams that capture the
// program's output and a fake clock wired into the Console.
class BenchCommandTest : public testing::Test {
protected:
    BenchCommandTest() { fs::create_directories(dir_); }
    ~BenchCommandTest() override { fs::remove_all(dir_); }

    // The program name goes first, as on a real command line, so the test's arguments start at
    // argv[1]. The c_str pointers stay valid because `arguments` outlives the call.
    int Run(const std::vector<std::string>& arguments) {
        std::vector<const char*> argv{"tqdcpower"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), console);
    }
    /// Runs each command, which must succeed quietly.
    void RunAll(const std::vector<std::vector<std::string>>& commands) {
        for (const auto& command : commands) {
            // The trace names the command by its second and third words, so every command given
            // here needs at least three; at() throws on a shorter one.
            SCOPED_TRACE(command.at(1) + " " + command.at(2));
            EXPECT_EQ(Run(command), kExitOk) << err.str();
        }
        // The streams are checked only after the whole batch, so any output from any of the
        // commands fails the test.
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "");
    }
    // Both streams accumulate across runs. This empties them before a run whose output is compared
    // on its own.
    void Clear() {
        out.str("");
        err.str("");
    }
    // Builds a path inside this test's directory, so the tests never touch files elsewhere.
    std::string File(const std::string& name) const { return (dir_ / name).string(); }

    std::ostringstream out;
    std::ostringstream err;
    test::FakeClock clock;
    // Members are initialised in declaration order, so out, err and clock exist before the Console
    // takes references to them. The Console also gets a pointer to the clock's interrupted flag.
    Console console{out, err, clock, false, 80, &clock.interrupted};
    // The process id keeps concurrent test processes apart. Tests in one process reuse the name
    // one after another, and each fixture removes the directory when it ends.
    fs::path dir_ = fs::temp_directory_path() / ("tqdcpower_bench_" + std::to_string(getpid()));
};

// Builds one MeasureComplete event line as the program prints it. The value is inserted as raw
// text, so it appears unquoted. For example, Measured(1, "Channel1", "voltage", "6", 100) gives
// {"event":"MeasureComplete","channel":1,"name":"Channel1","type":"voltage","value":6,"time_ms":100}.
std::string Measured(int channel, const char* name, const char* type, const char* value, int time) {
    return R"({"event":"MeasureComplete","channel":)" + std::to_string(channel) + R"(,"name":")" +
           name + R"(","type":")" + type + R"(","value":)" + value + R"(,"time_ms":)" +
           std::to_string(time) + "}";
}

// Builds one OutputStateChanged event line. Its time is fixed at 100 ms, the time of the single
// poll in the runs that use it.
std::string State(int channel, const char* name, const char* state, bool on) {
    return R"({"event":"OutputStateChanged","channel":)" + std::to_string(channel) +
           R"(,"name":")" + name + R"(","state":")" + state + R"(","on":)" +
           (on ? "true" : "false") + R"(,"time_ms":100})";
}

TEST_F(BenchCommandTest, RoundTripFromOneBenchThroughATqcFileToARunOfAnother) {
    const std::string a = File("a.bench.toml"), b = File("b.bench.toml"), tqc = File("setup.tqc");
    // Channel1 is raised to 6 V after "Setup" is added, and then the configuration is stored
    // again. The snapshot therefore holds 6 V, not 5 V. B is created under another name, then
    // imports that snapshot and loads it.
    RunAll({
        {"bench", "new", a},
        {"bench", "channel", "add", a, "Channel1", "v=5,i=1,ovp=6"},
        {"bench", "channel", "add", a, "Channel2", "v=3,i=0.5"},
        {"bench", "set", a, "interval=100"},
        {"bench", "config", "add", a, "Setup"},
        {"bench", "channel", "set", a, "Channel1", "v=6,ovp=7"},
        {"bench", "config", "store", a, "Setup"},
        {"bench", "config", "export", a, "Setup", tqc},
        {"bench", "new", b, "--name", "Elsewhere"},
        {"bench", "config", "import", b, "Setup", tqc},
        {"bench", "config", "load", b, "Setup"},
    });

    // A keeps its stored snapshot as readable keys, under the configuration's name.
    const std::string textA = Read(a);
    // The snapshot's own keys appear as dotted keys under Config_Item1_Bag, and the double is
    // written as 6.0.
    EXPECT_NE(textA.find("\nConfig_Item1_Bag.Channels_Item1_Channel_VoltageLevel = 6.0\n"),
              std::string::npos)
        << textA;
    EXPECT_NE(textA.find("\nConfig_Item1_Name = \"Setup\"\n"), std::string::npos);
    // The exported file begins with these 12 characters.
    EXPECT_EQ(Read(tqc).substr(0, 12), "TQIviDCPower");
    // B imported the same snapshot and its state became the snapshot's, configurations aside.
    const CPropertyBag benchA = LoadBenchFile(a).bag;
    const CPropertyBag benchB = LoadBenchFile(b).bag;
    // The imported snapshot is byte-for-byte the one that A stored.
    EXPECT_EQ(benchB.ReadBytes("Config_Item1_Bag"), benchA.ReadBytes("Config_Item1_Bag"));
    EXPECT_EQ(benchB.ReadString("Config_Item1_Name", ""), "Setup");
    CPropertyBag snapshot;
    snapshot.SetContents(benchA.ReadBytes("Config_Item1_Bag"));
    // Each key in the snapshot must read back equal from B's top-level state, so loading the
    // snapshot set every value it holds.
    for (const std::string& key : snapshot.Keys()) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(SameValue(benchB.ReadProperty(key, false), snapshot.ReadProperty(key, true)));
    }
    // B was created with --name Elsewhere, yet loading the snapshot replaced that name with the
    // one the snapshot carries.
    EXPECT_EQ(benchB.ReadString("LogicalName", ""), "SamplePowerSupply");

    const std::string before = Read(b);
    // This is one poll at the file's 100 ms interval, printed as JSON lines. For each channel the
    // run prints its two measurements and then its five state flags, and the session closes at the
    // poll's time.
    EXPECT_EQ(Run({"run", "--bench", b, "--polls", "1", "--json"}), kExitOk) << err.str();
    // 6 V and 3 V on the default 10-ohm loads, both under their current limits: CV.
    const std::vector<std::string> expected{
        R"({"event":"Initialized","time_ms":0})",
        R"({"event":"Configured","time_ms":0})",
        Measured(1, "Channel1", "voltage", "6", 100),
        Measured(1, "Channel1", "current", "0.6", 100),
        State(1, "Channel1", "CV", true),
        State(1, "Channel1", "CC", false),
        State(1, "Channel1", "OV", false),
        State(1, "Channel1", "OC", false),
        State(1, "Channel1", "UNREG", false),
        Measured(2, "Channel2", "voltage", "3", 100),
        Measured(2, "Channel2", "current", "0.3", 100),
        State(2, "Channel2", "CV", true),
        State(2, "Channel2", "CC", false),
        State(2, "Channel2", "OV", false),
        State(2, "Channel2", "OC", false),
        State(2, "Channel2", "UNREG", false),
        R"({"event":"SessionClosed","time_ms":100})",
    };
    // Comparing the whole vector checks the order and the count of the events as well as their
    // text.
    EXPECT_EQ(Lines(out.str()), expected);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(Read(b), before);  // running saves nothing
}

TEST_F(BenchCommandTest, ConfigLoadRestoresAnEarlierVoltage) {
    const std::string f = File("lab.bench.toml");
    // Two snapshots are taken, at 5 V and at 7 V. A later change sets 9 V and a 2 A current limit,
    // and neither snapshot holds that limit.
    RunAll({
        {"bench", "new", f},
        {"bench", "channel", "add", f, "Channel1", "v=5"},
        {"bench", "config", "add", f, "5 V"},
        {"bench", "channel", "set", f, "Channel1", "v=7"},
        {"bench", "config", "add", f, "7 V"},
        {"bench", "channel", "set", f, "Channel1", "v=9,i=2"},
    });
    // Reads the file afresh on each call. The default 1.0 appears only when the key is absent,
    // which would then fail the comparison.
    const auto level = [&] {
        return LoadBenchFile(f).bag.ReadDouble("Channels_Item1_Channel_VoltageLevel", 1.0);
    };
    for (const auto& [name, volts] : {std::pair{"5 V", 5.0}, std::pair{"7 V", 7.0}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run({"bench", "config", "load", f, name}), kExitOk) << err.str();
        EXPECT_EQ(level(), volts);
        // Load starts from the defaults: the limit set after the snapshots is gone.
        EXPECT_FALSE(LoadBenchFile(f).bag.Contains("Channels_Item1_Channel_CurrentLimit"));
        // Loading leaves the list of configurations alone, so both snapshots remain.
        EXPECT_EQ(LoadBenchFile(f).bag.ReadInt32("Config_Count", 0), 2);
    }

    // Names compare with case, as the component compares them.
    const std::string before = Read(f);
    // "5 v" differs from "5 V" only in case, and the load fails.
    EXPECT_EQ(Run({"bench", "config", "load", f, "5 v"}), kExitError);
    const auto lines = Lines(err.str());
    ASSERT_EQ(lines.size(), 2u) << err.str();
    // rfind(prefix, 0) == 0 is a starts-with test. The first line carries the component's error,
    // and the second explains it and lists the existing names.
    EXPECT_EQ(lines[0].rfind("error -31623 in ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "tqdcpower: " + f +
                            " has no configuration named \"5 v\"; names compare with case "
                            "(configurations: \"5 V\", \"7 V\")");
    // The failed load leaves the file byte-for-byte unchanged.
    EXPECT_EQ(Read(f), before);
}

TEST_F(BenchCommandTest, SetShowAndRemove) {
    const std::string f = File("show.bench.toml");
    // Out2 is added with no options and captured in "Both", then removed under the name "out2".
    // That removal succeeds, since show no longer lists Out2.
    RunAll({
        {"bench", "new", f},
        {"bench", "set", f, "logical-name=Bench3", "extensions=trigger,measurement", "flags=v,i",
         "interval=250", "auto-configure=on", "enabled=off", "style=display-only",
         "exception-on-error=off"},
        {"bench", "channel", "add", f, "Out1",
         "v=2.5,trip=on,range-mode=voltage,v-range=10,trig-source=7,trig-v=3"},
        {"bench", "channel", "add", f, "Out2"},
        {"bench", "config", "add", f, "Both"},
        {"bench", "channel", "remove", f, "out2"},
    });
    // Show lists every value of each remaining output, including the ones never set (i=0.5,
    // ovp=5). A configuration lists the outputs it held when taken, so "Both" still names Out2.
    EXPECT_EQ(Run({"bench", "show", f}), kExitOk) << err.str();
    EXPECT_EQ(Lines(out.str()),
              (std::vector<std::string>{
                  "bench " + f,
                  "  logical-name        Bench3",
                  "  extensions          trigger,measurement",
                  "  flags               v,i",
                  "  interval            250 ms",
                  "  auto-configure      on",
                  "  enabled             off",
                  "  style               display-only",
                  "  exception-on-error  off",
                  "outputs",
                  "  Out1:v=2.5,i=0.5,ovp=5,ovp-enabled=on,trip=on,enabled=on,range-mode=voltage,"
                  "v-range=10,i-range=0,trig-source=7,trig-v=3,trig-i=0",
                  "configurations",
                  "  1  \"Both\": Bench3; outputs Out1, Out2",
              }));
    Clear();
    // --json is accepted before the subcommand. In this form trig_source is printed as a string
    // while the other numbers are not.
    EXPECT_EQ(Run({"--json", "bench", "show", f}), kExitOk) << err.str();
    EXPECT_EQ(
        out.str(),
        "{\"file\":\"" + f +
            R"(","logical_name":"Bench3","extensions":"trigger,measurement","flags":"v,i",)"
            R"("interval_ms":250,"auto_configure":true,"enabled":false,"style":"display-only",)"
            R"("exception_on_error":false,"outputs":[{"name":"Out1","v":2.5,"i":0.5,"ovp":5,)"
            R"("ovp_enabled":true,"trip":true,"enabled":true,"range_mode":"voltage",)"
            R"("v_range":10,"i_range":0,"trig_source":"7","trig_v":3,"trig_i":0}],)"
            R"("configurations":[{"name":"Both","logical_name":"Bench3",)"
            R"("outputs":["Out1","Out2"]}]})"
            "\n");
    Clear();
    // --json is accepted after the file too. The list prints one line per configuration, with its
    // 1-based position.
    EXPECT_EQ(Run({"bench", "config", "list", f, "--json"}), kExitOk);
    EXPECT_EQ(out.str(), "{\"position\":1,\"name\":\"Both\"}\n");
}

TEST_F(BenchCommandTest, FailuresReportTheirCauseAndLeaveTheFileAlone) {
    const std::string f = File("lab.bench.toml");
    const std::string missing = File("missing.bench.toml");
    // Each case gives the command, its expected exit status and the text that stderr must start
    // with.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string error;  // the start of stderr
    } cases[] = {
        {{"bench", "show", missing}, kExitError, "tqdcpower: " + missing + ": no such file"},
        {{"bench", "new", f}, kExitError, "tqdcpower: " + f + " exists already (--force"},
        {{"bench", "channel", "add", f, "CHANNEL1"}, kExitError, "error -30002 in "},
        {{"bench", "channel", "set", f, "Channel9", "v=1"}, kExitError, "error -31624 in "},
        {{"bench", "channel", "remove", f, "Channel9"}, kExitError, "error -31624 in "},
        {{"bench", "config", "add", f, "Setup"},
         kExitError,
         "tqdcpower: " + f + " has a configuration named \"Setup\" already"},
        {{"bench", "config", "remove", f, "setup"}, kExitError, "error -31623 in "},
        {{"bench", "config", "export", f, "Nope", File("out.tqc")}, kExitError, "error -31623 in "},
        {{"bench", "config", "import", f, "Setup", File("missing.tqc")}, kExitError, "error -"},
        {{"bench", "set", f, "style=7"}, kExitError, "error -30002 in "},
        {{"bench", "set", f, "volume=11"},
         kExitUsage,
         "tqdcpower bench set: unknown key \"volume\" (keys: logical-name, "},
        {{"bench", "channel", "add", f, "Channel2", "v=abc"},
         kExitUsage,
         "tqdcpower bench channel add: \"v=abc\": \"v\" needs a number, not \"abc\""},
        {{"run", "--bench", f, "--polls", "1"},
         kExitUsage,
         "tqdcpower run: --polls counts polling ticks: " + f +
             " does not poll (interval 0); give an --interval above 0"},
    };
    // The control raises its errors or only announces them, as the file says; either way the
    // command fails.
    for (const char* raise : {"exception-on-error=on", "exception-on-error=off"}) {
        // Each pass starts from an empty directory, so the file is rebuilt with the other
        // exception setting.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Clear();
        RunAll({
            {"bench", "new", f},
            {"bench", "channel", "add", f, "Channel1"},
            {"bench", "config", "add", f, "Setup"},
            {"bench", "set", f, raise},
        });
        // Every case runs against this same file. Because each must leave it unchanged, the cases
        // cannot affect one another.
        const std::string before = Read(f);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(raise) + ": " + c.arguments[1] + " " + c.arguments[2]);
            Clear();
            EXPECT_EQ(Run(c.arguments), c.status);
            EXPECT_EQ(err.str().rfind(c.error, 0), 0u) << err.str();
            EXPECT_EQ(Read(f), before);
        }
        // The export of an unknown configuration never creates its output file.
        EXPECT_FALSE(fs::exists(File("out.tqc")));
    }
}

TEST_F(BenchCommandTest, ValuesTheControlCannotTakeAreShownAtTheirPlace) {
    const std::string f = File("hand.bench.toml");
    // Each case writes a file by hand, runs a command on it and gives the start of each stderr
    // line expected.
    const struct {
        const char* text;
        std::vector<std::string> arguments;
        std::vector<std::string> errors;  // the start of each stderr line
    } cases[] = {
        {"LogicalName = \"SamplePowerSupply\"\n"
         "Channels_ItemCount = 1\n"
         "Channels_Item1_Channel_Name = \"Channel1\"\n"
         "Channels_Item1_Channel_VoltageLevel = \"five\"\n",
         {"bench", "show", f},
         {"tqdcpower: " + f + ":4:1: property \"Channels_Item1_Channel_VoltageLevel\": "}},
        {"Config_Count = 1\n"
         "Config_Item1_Bag = { bytes = \"\" }\n"
         "Config_Item1_Name = 5\n",
         {"bench", "config", "list", f},
         {"tqdcpower: " + f + ":3:1: property \"Config_Item1_Name\" is not text"}},
        // A snapshot is read when it is loaded or shown.
        {"Config_Count = 1\n"
         "\n"
         "Config_Item1_Bag.LogicalName = \"SamplePowerSupply\"\n"
         "Config_Item1_Bag.AutoQueryInterval = 1e99\n"
         "\n"
         "Config_Item1_Name = \"Bad\"\n",
         {"bench", "config", "load", f, "Bad"},
         {"tqdcpower: " + f + ":4:18: property \"AutoQueryInterval\": "}},
        {"AutoQueryInterval = 1e99\n",
         {"run", "--bench", f},
         {"tqdcpower: " + f + ":1:1: property \"AutoQueryInterval\": "}},
        // A value of the right kind that the control refuses: the component's error, placed.
        {"LogicalName = \"SamplePowerSupply\"\nUIStyle = 9\n",
         {"bench", "set", f, "interval=5"},
         {"error -30002 in ",
          "tqdcpower: " + f + ":2:1: the control refuses this value of \"UIStyle\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Clear();
        // The temporary stream is flushed and closed at the end of this statement, before Run
        // reads the file.
        std::ofstream(f) << c.text;
        EXPECT_EQ(Run(c.arguments), kExitError);
        const auto lines = Lines(err.str());
        // ASSERT stops the case when the count differs, keeping the indexing below in range.
        ASSERT_EQ(lines.size(), c.errors.size()) << err.str();
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(c.errors[i], 0), 0u) << lines[i];
        // Even the failing "bench set" leaves the hand-written text as it was.
        EXPECT_EQ(Read(f), c.text);
    }
}

TEST_F(BenchCommandTest, RunOptionsOverrideTheBenchsSettings) {
    const std::string f = File("run.bench.toml");
    // The file sets a 100 ms interval and all flags, and the run options below override both.
    RunAll({
        {"bench", "new", f},
        {"bench", "channel", "add", f, "Channel1", "v=5"},
        {"bench", "set", f, "interval=100", "flags=all"},
    });
    // At 50 ms with two polls, the measurements come at 50 and 100 ms. With only the v flag, each
    // poll prints the voltage alone and no state events.
    EXPECT_EQ(
        Run({"bench", "run", f, "--interval", "50", "--polls", "2", "--flags", "v", "--json"}),
        kExitOk)
        << err.str();
    EXPECT_EQ(Lines(out.str()), (std::vector<std::string>{
                                    R"({"event":"Initialized","time_ms":0})",
                                    R"({"event":"Configured","time_ms":0})",
                                    Measured(1, "Channel1", "voltage", "5", 50),
                                    Measured(1, "Channel1", "voltage", "5", 100),
                                    R"({"event":"SessionClosed","time_ms":100})",
                                }));
    Clear();
    // Without overrides, the run uses the file's 100 ms interval, and the first --lines line
    // states the file, the logical name, the interval and the poll count.
    EXPECT_EQ(Run({"run", "--bench", f, "--polls", "1", "--lines"}), kExitOk) << err.str();
    EXPECT_EQ(Lines(out.str()).at(0),
              "tqdcpower run: " + f + " on SamplePowerSupply, polling every 100 ms, 1 poll");
}

}  // namespace
}  // namespace tqivi::cli
