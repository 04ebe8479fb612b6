// Timer dispatch: one AdvanceBy(1 ms) delivering a tick to each of n timers, on the loop alone,
// through CTimer and the registry, and through n controls polling (one session each). The cost
// per tick must not grow with n.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "control/control_access.h"
#include "control/driver_io.h"
#include "null_class_driver.h"
#include "tqivi/dc_power.h"
#include "tqivi/timer.h"

namespace tqivi {
namespace {

using std::chrono::milliseconds;

/// Makes loop the registry's service for the benchmark's lifetime.
class ServiceScope {
public:
    explicit ServiceScope(std::shared_ptr<HeadlessEventLoop> loop) {
        CTimerRegistry::Instance().SetService(std::move(loop));
    }
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;
    ~ServiceScope() { CTimerRegistry::Instance().SetService(HeadlessEventLoop::Default()); }
};

void BM_AdvanceByLoopOnly(benchmark::State& state) {
    HeadlessEventLoop loop;
    std::int64_t delivered = 0;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        loop.StartTimer(1, [&delivered](std::uint32_t) { ++delivered; });
    }
    for (auto _ : state) loop.AdvanceBy(milliseconds{1});
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_AdvanceByLoopOnly)->Arg(1)->Arg(8)->Arg(64)->Arg(1024);

void BM_AdvanceByThroughTimers(benchmark::State& state) {
    const auto loop = std::make_shared<HeadlessEventLoop>();
    const ServiceScope scope(loop);
    std::int64_t delivered = 0;
    std::vector<std::unique_ptr<CTimer>> timers;
    std::vector<ScopedConnection> connections;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        auto timer = std::make_unique<CTimer>();
        connections.emplace_back(timer->Timer.Connect([&delivered] { ++delivered; }));
        timer->SetInterval(1);
        timer->SetEnabled(true);
        timers.push_back(std::move(timer));
    }
    for (auto _ : state) loop->AdvanceBy(milliseconds{1});
    connections.clear();
    timers.clear();
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_AdvanceByThroughTimers)->Arg(1)->Arg(8)->Arg(64)->Arg(1024);

// n controls, each with its own session and one channel, polling every millisecond with no
// query selected: what is left of a tick is the dispatch to the control and its channel loop.
void BM_TimerDispatchSessions(benchmark::State& state) {
    const auto loop = std::make_shared<HeadlessEventLoop>();
    const ServiceScope scope(loop);
    const auto driver = std::make_shared<bench::NullClassDriver>();
    std::vector<std::unique_ptr<TQIviDCPower>> controls;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        auto control =
            std::make_unique<TQIviDCPower>(TQIviDCPower::Services{nullptr, driver, nullptr});
        control->InitProperties();
        control->Channels()->Add();
        control->SetAutoQueryFlags(0);
        control->SetAutoQueryInterval(1);
        ControlAccess::IO(*control).EnableAutoQuery(true);
        controls.push_back(std::move(control));
    }
    for (auto _ : state) loop->AdvanceBy(milliseconds{1});
    controls.clear();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TimerDispatchSessions)->Arg(8)->Arg(64)->Arg(1024);

}  // namespace
}  // namespace tqivi

BENCHMARK_MAIN();
