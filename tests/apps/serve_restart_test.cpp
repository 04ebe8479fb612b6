// A control polling a `tqdcpower serve` process that is killed in the middle of a poll and
// started again: the lost connection is reported, and readings resume after a plain Init and
// Configure.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "apps/serve_process.h"
#include "control/control_access.h"
#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "driver/ivi_dcpwr_class_driver.h"
#include "tqivi/dc_power.h"
#include "tqivi/timer.h"

namespace tqivi {
namespace {

#ifdef TQDCPOWER_PROGRAM

class ServeRestart : public testing::Test {
protected:
    void SetUp() override { CTimerRegistry::Instance().SetService(loop); }
    void TearDown() override {
        control.reset();
        CTimerRegistry::Instance().SetService(HeadlessEventLoop::Default());
    }

    void Create(int port) {
        const std::string store =
            "[Served]\ndriver = \"scpi\"\nresource = \"TCPIP0::127.0.0.1::" + std::to_string(port) +
            "::SOCKET\"\noptions = \"timeout=300\"\n";
        auto driver = std::make_shared<CIviDCPwrClassDriver>(
            [store] { return LogicalNameStore::FromText(store, "test store"); });
        control = std::make_unique<TQIviDCPower>(TQIviDCPower::Services{nullptr, driver, nullptr});
        control->InitProperties();
        control->SetLogicalName("Served");
        control->Channels()->Add("OUT1");
        control->Channels()->Add("OUT2");
        control->SetExceptionOnError(false);
        connections.emplace_back(
            control->MeasureComplete.Connect([this](std::int32_t, std::int32_t, double) {
                ++measurements;
                if (onMeasure) std::exchange(onMeasure, nullptr)();
            }));
        connections.emplace_back(control->IviError.Connect(
            [this](std::int32_t, const std::string&, const std::string&) { ++errors; }));
    }

    std::shared_ptr<HeadlessEventLoop> loop = std::make_shared<HeadlessEventLoop>();
    std::unique_ptr<TQIviDCPower> control;
    std::vector<ScopedConnection> connections;
    std::function<void()> onMeasure;
    int measurements = 0;
    int errors = 0;
};

TEST_F(ServeRestart, ReadingsResumeAfterTheNextInitAndConfigure) {
    auto served = std::make_unique<test::ServeProcess>(0);
    const int port = served->Port();
    ASSERT_NE(port, 0) << "tqdcpower serve did not start";
    Create(port);
    control->SetAutoQueryInterval(50);
    control->Configure();
    ControlAccess::IO(*control).EnableAutoQuery(true);
    loop->AdvanceBy(std::chrono::milliseconds(50));
    ASSERT_EQ(measurements, 4);  // two outputs, voltage and current
    ASSERT_EQ(errors, 0);

    // The first reading of the next poll kills the server: the rest of that poll and the next
    // ones fail on the lost connection, and none of them is taken for a query it lacks.
    onMeasure = [&served] { served->Kill(); };
    measurements = 0;
    loop->AdvanceBy(std::chrono::milliseconds(150));
    EXPECT_EQ(measurements, 1);
    EXPECT_GT(errors, 0);
    EXPECT_EQ(ControlAccess::Store(*control).QueryFailMask, 0);
    EXPECT_EQ(ControlAccess::Store(*control).QueryFailText, "");

    served = std::make_unique<test::ServeProcess>(port);
    ASSERT_EQ(served->Port(), port) << "tqdcpower serve did not start again";
    errors = 0;
    // A plain Init, which leaves a working session alone, opens the lost one again.
    control->Init();
    EXPECT_EQ(errors, 0);
    control->Configure();
    measurements = 0;
    loop->AdvanceBy(std::chrono::milliseconds(100));
    EXPECT_EQ(measurements, 8);
    EXPECT_EQ(errors, 0);
}

#else

TEST(ServeRestart, ReadingsResumeAfterTheNextInitAndConfigure) {
    GTEST_SKIP() << "built without the tqdcpower program";
}

#endif

}  // namespace
}  // namespace tqivi
