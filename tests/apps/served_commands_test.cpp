// Commands against the served SCPI supply on a real socket: set and measure once; a run whose
// instrument stops answering fails without --reconnect, and with it the session is opened again
// once the instrument is back; --off-at-exit leaves the outputs off. Runs take a clock that
// moves by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/scpi/scpi_transport.h"
#include "serve/scpi_server.h"
#include "tqdcpower/cli.h"
#include "tqdcpower/events.h"

namespace tqivi::cli {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

/// Moves its own time by each wait and runs what is due at the new time.
class ScriptedClock final : public WaitClock {
public:
    milliseconds Now() override { return now_; }
    void Wait(milliseconds duration) override {
        now_ += duration;
        while (!due_.empty() && due_.begin()->first <= now_) {
            const auto action = due_.begin()->second;
            due_.erase(due_.begin());
            action();
        }
    }
    void At(milliseconds time, std::function<void()> action) { due_.emplace(time, action); }

    InterruptFlag interrupted = 0;

private:
    milliseconds now_{0};
    std::multimap<milliseconds, std::function<void()>> due_;
};

class ServedSupplyTest : public testing::Test {
protected:
    ServedSupplyTest() {
        port_ = server_.Start();
        std::ofstream(store_) << "[Served]\ndriver = \"scpi\"\nresource = \"TCPIP0::127.0.0.1::"
                              << port_ << "::SOCKET\"\noptions = \"timeout=300\"\n";
        setenv("TQIVI_LOGICAL_NAMES", store_.c_str(), 1);
    }
    ~ServedSupplyTest() override {
        setenv("TQIVI_LOGICAL_NAMES", "", 1);
        fs::remove(store_);
        server_.Stop();
    }

    int Command(const std::vector<std::string>& arguments) {
        out.str("");
        err.str("");
        std::vector<const char*> argv{"tqdcpower"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), console);
    }
    int Run(std::vector<std::string> arguments) {
        std::vector<const char*> argv{"tqdcpower",  "run",       "--name",
                                      "Served",     "--channel", "Output1:v=5,i=1,enabled=on",
                                      "--interval", "100",       "--lines"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), console);
    }
    std::string Query(const std::string& query) {
        scpi::ScpiTransport client;
        std::string reply;
        if (client.Connect("127.0.0.1", port_, milliseconds(2000)) ==
            scpi::ScpiTransport::Result::Ok)
            client.Query(query, reply);
        return reply;
    }

    scpi::ScpiServer server_{scpi::ScpiServerOptions{}};
    std::uint16_t port_ = 0;
    fs::path store_ =
        fs::temp_directory_path() / ("tqdcpower_recovery_" + std::to_string(getpid()) + ".toml");
    std::ostringstream out;
    std::ostringstream err;
    ScriptedClock clock;
    Console console{out, err, clock, false, 80, &clock.interrupted};
};

TEST_F(ServedSupplyTest, AnInstrumentThatStopsAnsweringFailsTheRun) {
    clock.At(milliseconds(150), [&] { server_.Stop(); });
    EXPECT_EQ(Run({"--seconds", "1"}), kExitError) << out.str();
    EXPECT_NE(err.str().find("tqdcpower: the instrument stopped answering at 0.20 s and did not "
                             "recover (--reconnect tries again)\n"),
              std::string::npos)
        << err.str();
}

TEST_F(ServedSupplyTest, ReconnectOpensTheSessionAgainAndOffAtExitSwitchesOff) {
    clock.At(milliseconds(150), [&] { server_.Stop(); });
    clock.At(milliseconds(600), [&] { server_.Start(); });
    EXPECT_EQ(Run({"--seconds", "3", "--reconnect", "--off-at-exit"}), kExitOk)
        << err.str() << out.str();
    // Opened again once: a second Initialized event after the failure.
    const std::string events = out.str();
    const auto first = events.find("Initialized");
    ASSERT_NE(first, std::string::npos) << events;
    EXPECT_NE(events.find("Initialized", first + 1), std::string::npos) << events;
    EXPECT_EQ(Query("OUTP:STAT?"), "0");
}

TEST_F(ServedSupplyTest, ALostLinkIsShownInFullOnceThenInOneShortLinePerPoll) {
    clock.At(milliseconds(150), [&] { server_.Stop(); });
    EXPECT_EQ(Run({"--seconds", "2", "--reconnect"}), kExitError) << out.str();
    std::istringstream lines(out.str());
    std::vector<std::string> full;
    std::vector<std::string> lost;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("IviError") != std::string::npos) full.push_back(line);
        if (line.find("link lost") != std::string::npos) lost.push_back(line);
    }
    ASSERT_EQ(full.size(), 1u) << out.str();
    EXPECT_NE(full[0].find("0.200 s  IviError -31521 in Measure: The connection to the instrument "
                           "was closed; close the session and initialize again."),
              std::string::npos)
        << full[0];
    // Every poll from 0.3 s on says so once, until the reconnection at 1.3 s closes the session;
    // the attempt that fails says why in one more line.
    ASSERT_EQ(lost.size(), 12u) << out.str();
    for (std::size_t i = 0; i < lost.size(); ++i) {
        SCOPED_TRACE(lost[i]);
        const auto time = milliseconds(300 + 100 * static_cast<long>(std::min<std::size_t>(i, 10)));
        EXPECT_EQ(lost[i].substr(0, 12), TextLine(Event{.time = time}).substr(0, 12));
        EXPECT_LT(lost[i].size(), 100u);
        EXPECT_NE(lost[i].find("; reconnecting"), std::string::npos);
    }
    EXPECT_EQ(lost[0],
              "   0.300 s  link lost: -31521 The connection to the instrument was closed; "
              "reconnecting");
    EXPECT_EQ(lost[11].find("link lost: -31521"), std::string::npos);
    EXPECT_NE(err.str().find("did not recover (1 reconnection attempts)"), std::string::npos)
        << err.str();
}

TEST_F(ServedSupplyTest, OffAtExitAfterRefusedQueriesLeavesTheOutputsOffAndSaysSo) {
    // The N5700 dialect reads regulation from STAT:OPER:COND?, which this persona lacks: each
    // poll's query is refused and answered by nothing. Its error must not fail the switch-off.
    std::ofstream(store_) << "[Served]\ndriver = \"scpi\"\nresource = \"TCPIP0::127.0.0.1::"
                          << port_ << "::SOCKET\"\noptions = \"timeout=300; profile=N5767A\"\n";
    EXPECT_EQ(Run({"--seconds", "1", "--flags", "cv,v", "--off-at-exit"}), kExitOk)
        << err.str() << out.str();
    EXPECT_EQ(err.str().find("not switched off"), std::string::npos) << err.str();
    EXPECT_EQ(Query("OUTP:STAT?"), "0");
}

TEST_F(ServedSupplyTest, OffAtExitNamesTheOutputsThatAreStillOn) {
    // Switching off never reaches the instrument once it has gone; the switch reads back
    // nothing, and the output is named.
    clock.At(milliseconds(150), [&] { server_.Stop(); });
    EXPECT_EQ(Run({"--seconds", "1", "--off-at-exit"}), kExitError) << out.str();
    EXPECT_NE(
        err.str().find("tqdcpower: not switched off (--off-at-exit): Output1 (not read back: "),
        std::string::npos)
        << err.str();
}

TEST_F(ServedSupplyTest, SigtermEndsEveryCommandWith143) {
    clock.At(milliseconds(150), [&] { clock.interrupted = SIGTERM; });
    EXPECT_EQ(Run({"--seconds", "1"}), kExitTerminated) << err.str();
    clock.interrupted = 0;
    clock.At(milliseconds(150), [&] { clock.interrupted = SIGINT; });
    EXPECT_EQ(Run({"--seconds", "1"}), kExitInterrupted) << err.str();
    clock.interrupted = 0;
}

TEST_F(ServedSupplyTest, SetWritesOnceAndMeasureReadsWithoutWriting) {
    ASSERT_EQ(Command({"set", "--name", "Served", "--channel", "Output1:v=5,i=1,enabled=on"}),
              kExitOk)
        << err.str();
    EXPECT_EQ(out.str() + err.str(), "");
    EXPECT_EQ(Query("SOUR:VOLT?"), "5E+00");
    // The instrument keeps its settings between sessions: 5 V on the 10-ohm load.
    ASSERT_EQ(Command({"measure", "--name", "Served", "--channel", "Output1"}), kExitOk)
        << err.str();
    EXPECT_EQ(out.str(), "Output1  5.000 V  0.500 A\n");
    ASSERT_EQ(Command({"--json", "measure", "--name", "Served", "--channel", "Output1"}), kExitOk);
    EXPECT_EQ(out.str(), "{\"output\":\"Output1\",\"voltage\":5,\"current\":0.5}\n");
    EXPECT_EQ(Query("SOUR:VOLT?"), "5E+00");  // measuring wrote nothing
}

TEST_F(ServedSupplyTest, OneShotCommandsOnTheSimulatedSupplyAndTheirErrors) {
    ASSERT_EQ(Command({"measure", "--channel", "Channel1", "--channel", "Channel2"}), kExitOk)
        << err.str();
    EXPECT_EQ(out.str(), "Channel1  0.000 V  0.000 A\nChannel2  0.000 V  0.000 A\n");
    EXPECT_EQ(Command({"set", "--channel", "Channel1:v=5", "--json"}), kExitUsage);
    EXPECT_EQ(Command({"measure"}), kExitUsage);
    EXPECT_EQ(err.str().rfind("tqdcpower measure: give at least one --channel NAME", 0), 0u)
        << err.str();
    EXPECT_EQ(Command({"measure", "--name", "Served", "--channel", "Output9"}), kExitError);
    EXPECT_EQ(err.str().rfind("error -", 0), 0u) << err.str();
}

}  // namespace
}  // namespace tqivi::cli
