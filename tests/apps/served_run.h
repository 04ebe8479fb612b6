// The command-line host run against a served supply through a logical name of its own: the store
// written for one resource, the console captured, the run's time moved by its own waits.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tqdcpower/cli.h"

namespace tqivi::cli::test {

/// Moves its own time by each wait.
class SteppingClock final : public WaitClock {
public:
    std::chrono::milliseconds Now() override { return now_; }
    void Wait(std::chrono::milliseconds duration) override { now_ += duration; }

private:
    std::chrono::milliseconds now_{0};
};

/// A store naming the resource "Served", in a folder of its own named for tag, set as this
/// process's logical-name store while the object lives.
class ServedRun {
public:
    ServedRun(const std::string& tag, const std::string& resource, const std::string& options)
        : dir_(std::filesystem::temp_directory_path() /
               ("tqivi_" + tag + "_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "names.toml") << "[Served]\ndriver = \"scpi\"\nresource = \""
                                           << resource << "\"\noptions = \"" << options << "\"\n";
        setenv("TQIVI_LOGICAL_NAMES", (dir_ / "names.toml").c_str(), 1);
    }
    ~ServedRun() {
        setenv("TQIVI_LOGICAL_NAMES", "", 1);
        std::filesystem::remove_all(dir_);
    }
    ServedRun(const ServedRun&) = delete;
    ServedRun& operator=(const ServedRun&) = delete;

    int Run(const std::vector<std::string>& arguments) {
        std::vector<const char*> argv{"tqdcpower"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), console_);
    }
    std::string Out() const { return out_.str(); }
    std::string Err() const { return err_.str(); }

private:
    std::filesystem::path dir_;
    std::ostringstream out_;
    std::ostringstream err_;
    SteppingClock clock_;
    Console console_{out_, err_, clock_, false, 80, nullptr};
};

/// A run that configures Output1 at 1 V, triggers it to 4 V (0.5 A) by software and polls it
/// every 100 ms: the trigger and the triggered readings must show among its events.
inline void ExpectConfiguredTriggeredAndPolled(ServedRun& served) {
    ASSERT_EQ(served.Run({"run", "--name", "Served", "--channel",
                          "Output1:v=1,i=1,enabled=on,trig-source=software,trig-v=4,trig-i=0.5",
                          "--trigger", "--interval", "100", "--lines", "--seconds", "0.3"}),
              kExitOk)
        << served.Err() << served.Out();
    const std::string events = served.Out();
    EXPECT_NE(events.find("Triggered (Initiate, SendSoftwareTrigger)"), std::string::npos)
        << events;
    EXPECT_NE(events.find("0.100 s  Output1  voltage 4.000 V"), std::string::npos) << events;
    EXPECT_NE(events.find("0.200 s  Output1  current 0.400 A"), std::string::npos) << events;
}

}  // namespace tqivi::cli::test
