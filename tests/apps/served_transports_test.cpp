// The whole component through each connection the served supply offers besides its socket: a
// run configures, triggers and polls it through the stand-in for a usbtmc device file and
// through the pseudo-terminal of a serial port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "apps/served_run.h"
#include "serve/scpi_server.h"

namespace tqivi::cli {
namespace {

namespace fs = std::filesystem;

class ServedTransportTest : public testing::TestWithParam<const char*> {
protected:
    ServedTransportTest() {
        fs::create_directories(dir_);
        scpi::ScpiServerOptions options;
        options.usbtmcPath = (dir_ / "usbtmc0").string();
        options.pseudoTerminal = true;
        server_ = std::make_unique<scpi::ScpiServer>(std::move(options));
        server_->Start();
    }
    ~ServedTransportTest() override {
        server_->Stop();
        server_.reset();
        fs::remove_all(dir_);
    }

    fs::path dir_ = fs::temp_directory_path() /
                    ("tqivi_transports_" + std::to_string(::getpid()) + "_" + GetParam());
    std::unique_ptr<scpi::ScpiServer> server_;
};

TEST_P(ServedTransportTest, ARunConfiguresTriggersAndPolls) {
    const bool usbtmc = std::string(GetParam()) == "usbtmc";
    test::ServedRun served(
        std::string("run_") + GetParam(),
        usbtmc ? (dir_ / "usbtmc0").string() : "ASRL" + server_->PseudoTerminal() + "::INSTR",
        usbtmc ? "timeout=1000" : "timeout=1000; baud=115200; lineend=crlf");
    test::ExpectConfiguredTriggeredAndPolled(served);
}

INSTANTIATE_TEST_SUITE_P(Transports, ServedTransportTest, testing::Values("usbtmc", "serial"));

}  // namespace
}  // namespace tqivi::cli
