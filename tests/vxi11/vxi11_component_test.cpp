// The whole component over VXI-11: a run of the command-line host configures, triggers and polls
// the served supply through a logical name whose resource is TCPIP0::127.0.0.1::inst0::INSTR.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/scpi_test_support.h"
#include "serve/vxi11_server.h"
#include "tqdcpower/cli.h"

namespace tqivi::cli {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

/// Moves its own time by each wait.
class SteppingClock final : public WaitClock {
public:
    milliseconds Now() override { return now_; }
    void Wait(milliseconds duration) override { now_ += duration; }

private:
    milliseconds now_{0};
};

class Vxi11ComponentTest : public testing::Test {
protected:
    Vxi11ComponentTest() {
        vxi11_.Start();
        fs::create_directories(dir_);
        std::ofstream(dir_ / "names.toml")
            << "[Served]\ndriver = \"scpi\"\nresource = \"TCPIP0::127.0.0.1::inst0::INSTR\"\n"
               "options = \"timeout=1000\"\n";
        setenv("TQIVI_LOGICAL_NAMES", (dir_ / "names.toml").c_str(), 1);
    }
    ~Vxi11ComponentTest() override {
        setenv("TQIVI_LOGICAL_NAMES", "", 1);
        fs::remove_all(dir_);
    }

    int Run(const std::vector<std::string>& arguments) {
        std::vector<const char*> argv{"tqdcpower"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), console_);
    }

    test::ServedSupply served_{"generic"};
    scpi::Vxi11Server vxi11_{served_.Server(), "127.0.0.1"};
    fs::path dir_ = fs::temp_directory_path() / ("tqivi_vxi11_" + std::to_string(::getpid()));
    std::ostringstream out_;
    std::ostringstream err_;
    SteppingClock clock_;
    Console console_{out_, err_, clock_, false, 80, nullptr};
};

TEST_F(Vxi11ComponentTest, ARunConfiguresTriggersAndPolls) {
    ASSERT_EQ(Run({"run", "--name", "Served", "--channel",
                   "Output1:v=1,i=1,enabled=on,trig-source=software,trig-v=4,trig-i=0.5",
                   "--trigger", "--interval", "100", "--lines", "--seconds", "0.3"}),
              kExitOk)
        << err_.str() << out_.str();
    const std::string events = out_.str();
    EXPECT_NE(events.find("Triggered (Initiate, SendSoftwareTrigger)"), std::string::npos)
        << events;
    EXPECT_NE(events.find("0.100 s  Output1  voltage 4.000 V"), std::string::npos) << events;
    EXPECT_NE(events.find("0.200 s  Output1  current 0.400 A"), std::string::npos) << events;
    // Every line went over VXI-11: the served supply saw the run's configure and trigger.
    bool triggered = false;
    for (const std::string& line : served_.TakeLines()) triggered |= line.find("*TRG") == 0;
    EXPECT_TRUE(triggered);
}

}  // namespace
}  // namespace tqivi::cli
