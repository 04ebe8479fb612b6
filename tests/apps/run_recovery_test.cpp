// A run whose instrument stops answering: without --reconnect it fails, with it the session is
// opened again once the instrument is back; --off-at-exit leaves the outputs off. Against the
// served SCPI supply on a real socket, the run on a clock that moves by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/scpi/scpi_server.h"
#include "driver/scpi/scpi_transport.h"
#include "tqdcpower/cli.h"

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

class RunRecoveryTest : public testing::Test {
protected:
    RunRecoveryTest() {
        port_ = server_.Start();
        std::ofstream(store_) << "[Served]\ndriver = \"scpi\"\nresource = \"TCPIP0::127.0.0.1::"
                              << port_ << "::SOCKET\"\noptions = \"timeout=300\"\n";
        setenv("TQIVI_LOGICAL_NAMES", store_.c_str(), 1);
    }
    ~RunRecoveryTest() override {
        setenv("TQIVI_LOGICAL_NAMES", "", 1);
        fs::remove(store_);
        server_.Stop();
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

TEST_F(RunRecoveryTest, AnInstrumentThatStopsAnsweringFailsTheRun) {
    clock.At(milliseconds(150), [&] { server_.Stop(); });
    EXPECT_EQ(Run({"--seconds", "1"}), kExitError) << out.str();
    EXPECT_NE(err.str().find("tqdcpower: the instrument stopped answering at 0.20 s and did not "
                             "recover (--reconnect tries again)\n"),
              std::string::npos)
        << err.str();
}

TEST_F(RunRecoveryTest, ReconnectOpensTheSessionAgainAndOffAtExitSwitchesOff) {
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

}  // namespace
}  // namespace tqivi::cli
