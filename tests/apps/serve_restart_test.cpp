// A control polling a `tqdcpower serve` process that is killed in the middle of a poll and
// started again: the lost connection is reported, and readings resume after a plain Init and
// Configure.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "control/driver_io.h"
#include "control/settings_store.h"
#include "control/timer.h"
#include "driver/error_reporter.h"
#include "driver/ivi_dcpwr_class_driver.h"
#include "tqivi/dc_power.h"

namespace tqivi {
namespace {

#ifdef TQDCPOWER_PROGRAM

/// `tqdcpower serve` as a child process, with the port it reports in its banner.
class ServeProcess {
public:
    /// Starts the program on port (0: a free one) and waits for its banner.
    explicit ServeProcess(int port) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string portText = std::to_string(port);
            const char* argv[] = {TQDCPOWER_PROGRAM, "serve",     "--port", portText.c_str(),
                                  "--profile",       "TQ-DUAL-2", nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = out[0];
        port_ = ReadPort();
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;
    ~ServeProcess() {
        Kill();
        if (output_ >= 0) ::close(output_);
    }

    /// The port it serves on; 0 when it did not start.
    int Port() const { return port_; }
    /// SIGKILL: no goodbye to its clients.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    int ReadPort() {
        std::string banner;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const std::regex port("port ([0-9]+)");
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd wait{output_, POLLIN, 0};
            if (::poll(&wait, 1, 200) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0) return 0;
            banner.append(buffer, static_cast<std::size_t>(n));
            std::smatch found;
            if (std::regex_search(banner, found, port)) return std::stoi(found[1]);
        }
        return 0;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
};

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
    auto served = std::make_unique<ServeProcess>(0);
    const int port = served->Port();
    ASSERT_NE(port, 0) << "tqdcpower serve did not start";
    Create(port);
    control->SetAutoQueryInterval(50);
    control->Configure();
    control->IO().EnableAutoQuery(true);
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
    EXPECT_EQ(control->Store().QueryFailMask, 0);
    EXPECT_EQ(control->Store().QueryFailText, "");

    served = std::make_unique<ServeProcess>(port);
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
