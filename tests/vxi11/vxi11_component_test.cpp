// The whole component over VXI-11: a run of the command-line host configures, triggers and polls
// the served supply through a logical name whose resource is TCPIP0::127.0.0.1::inst0::INSTR.
#include <gtest/gtest.h>

#include <string>

#include "apps/served_run.h"
#include "driver/scpi_test_support.h"
#include "serve/vxi11_server.h"

namespace tqivi::cli {
namespace {

TEST(Vxi11Component, ARunConfiguresTriggersAndPolls) {
    tqivi::test::ServedSupply served{"generic"};
    scpi::Vxi11Server vxi11{served.Server(), "127.0.0.1"};
    vxi11.Start();
    test::ServedRun run("vxi11", "TCPIP0::127.0.0.1::inst0::INSTR", "timeout=1000");
    test::ExpectConfiguredTriggeredAndPolled(run);
    // Every line went over VXI-11: the served supply saw the run's configure and trigger.
    bool triggered = false;
    for (const std::string& line : served.TakeLines()) triggered |= line.find("*TRG") == 0;
    EXPECT_TRUE(triggered);
}

}  // namespace
}  // namespace tqivi::cli
