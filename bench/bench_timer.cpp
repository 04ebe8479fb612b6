// AdvanceBy delivering one tick to each of 1, 8 and 64 timers: the loop alone and through CTimer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "control/timer.h"

namespace {

using std::chrono::milliseconds;

void BM_AdvanceByLoopOnly(benchmark::State& state) {
    tqivi::HeadlessEventLoop loop;
    std::int64_t delivered = 0;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        loop.StartTimer(1, [&delivered](std::uint32_t) { ++delivered; });
    }
    for (auto _ : state) loop.AdvanceBy(milliseconds{1});
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_AdvanceByLoopOnly)->Arg(1)->Arg(8)->Arg(64);

void BM_AdvanceByThroughTimers(benchmark::State& state) {
    const auto loop = std::make_shared<tqivi::HeadlessEventLoop>();
    tqivi::CTimerRegistry::Instance().SetService(loop);
    std::int64_t delivered = 0;
    {
        std::vector<std::unique_ptr<tqivi::CTimer>> timers;
        std::vector<tqivi::ScopedConnection> connections;
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            auto timer = std::make_unique<tqivi::CTimer>();
            connections.emplace_back(timer->Timer.Connect([&delivered] { ++delivered; }));
            timer->SetInterval(1);
            timer->SetEnabled(true);
            timers.push_back(std::move(timer));
        }
        for (auto _ : state) loop->AdvanceBy(milliseconds{1});
    }
    tqivi::CTimerRegistry::Instance().SetService(tqivi::HeadlessEventLoop::Default());
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_AdvanceByThroughTimers)->Arg(1)->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
