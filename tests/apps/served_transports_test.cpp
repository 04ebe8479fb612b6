// The whole component through each connection the served supply offers besides its socket: a
// run configures, triggers and polls it through the stand-in for a usbtmc device file and
// through the pseudo-terminal of a serial port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "serve/scpi_server.h"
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

class ServedTransportTest : public testing::TestWithParam<const char*> {
protected:
    ServedTransportTest() {
        fs::create_directories(dir_);
        scpi::ScpiServerOptions options;
        options.usbtmcPath = (dir_ / "usbtmc0").string();
        options.pseudoTerminal = true;
        server_ = std::make_unique<scpi::ScpiServer>(std::move(options));
        server_->Start();
        const std::string kind = GetParam();
        const std::string resource = kind == "usbtmc"
                                         ? (dir_ / "usbtmc0").string()
                                         : "ASRL" + server_->PseudoTerminal() + "::INSTR";
        const std::string storedOptions =
            kind == "usbtmc" ? "timeout=1000" : "timeout=1000; baud=115200; lineend=crlf";
        std::ofstream(dir_ / "names.toml")
            << "[Served]\ndriver = \"scpi\"\nresource = \"" << resource << "\"\noptions = \""
            << storedOptions << "\"\n";
        setenv("TQIVI_LOGICAL_NAMES", (dir_ / "names.toml").c_str(), 1);
    }
    ~ServedTransportTest() override {
        setenv("TQIVI_LOGICAL_NAMES", "", 1);
        server_->Stop();
        server_.reset();
        fs::remove_all(dir_);
    }

    int Run(const std::vector<std::string>& arguments) {
        std::vector<const char*> argv{"tqdcpower"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), console_);
    }

    fs::path dir_ = fs::temp_directory_path() /
                    ("tqivi_transports_" + std::to_string(::getpid()) + "_" + GetParam());
    std::unique_ptr<scpi::ScpiServer> server_;
    std::ostringstream out_;
    std::ostringstream err_;
    SteppingClock clock_;
    Console console_{out_, err_, clock_, false, 80, nullptr};
};

TEST_P(ServedTransportTest, ARunConfiguresTriggersAndPolls) {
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
}

INSTANTIATE_TEST_SUITE_P(Transports, ServedTransportTest, testing::Values("usbtmc", "serial"));

}  // namespace
}  // namespace tqivi::cli
