// What the component adds over the raw class-driver call, and how poll ticks and Configure grow
// with the number of channels. Heap allocations are counted per iteration ("allocs").
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "control/control_access.h"
#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "null_class_driver.h"
#include "tqivi/dc_power.h"

namespace tqivi {
namespace {

using bench::AllocationCounter;

/// A configured control with n channels on the given class driver (the simulated supply when
/// none is given).
std::unique_ptr<TQIviDCPower> ConfiguredControl(int channels,
                                                std::shared_ptr<IIviDCPwr> driver = nullptr) {
    auto control = std::make_unique<TQIviDCPower>(TQIviDCPower::Services{nullptr, driver, nullptr});
    control->InitProperties();
    for (int i = 0; i < channels; ++i) control->Channels()->Add();
    control->Configure();
    return control;
}

void BM_Raw_Measure(benchmark::State& state) {
    auto control = ConfiguredControl(1);
    IIviDCPwr& driver = ControlAccess::Reporter(*control).Driver();
    const ViSession vi = ControlAccess::Reporter(*control).hSession();
    ViReal64 value = 0;
    AllocationCounter allocations(state);
    for (auto _ : state) {
        driver.Measure(vi, "Channel1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_Raw_Measure);

void BM_Component_Measure(benchmark::State& state) {
    auto control = ConfiguredControl(1);
    auto channel = control->Channels()->Item(1);
    AllocationCounter allocations(state);
    for (auto _ : state) benchmark::DoNotOptimize(channel->Measure(tqividcpowerMeasureVoltage));
}
BENCHMARK(BM_Component_Measure);

void BM_Raw_QueryOutputState(benchmark::State& state) {
    auto control = ConfiguredControl(1);
    IIviDCPwr& driver = ControlAccess::Reporter(*control).Driver();
    const ViSession vi = ControlAccess::Reporter(*control).hSession();
    ViBoolean value = 0;
    AllocationCounter allocations(state);
    for (auto _ : state) {
        driver.QueryOutputState(vi, "Channel1", IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_Raw_QueryOutputState);

void BM_Component_QueryOutputState(benchmark::State& state) {
    auto control = ConfiguredControl(1);
    auto channel = control->Channels()->Item(1);
    AllocationCounter allocations(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(channel->QueryOutputState(tqividcpowerOutputConstantVoltage));
}
BENCHMARK(BM_Component_QueryOutputState);

// The component's own cost: a class driver that answers at once.
void BM_PollTick(benchmark::State& state) {
    auto control = ConfiguredControl(static_cast<int>(state.range(0)),
                                     std::make_shared<bench::NullClassDriver>());
    // The first tick announces every state; measure the steady state.
    ControlAccess::IO(*control).m_oTimer_Timer();
    AllocationCounter allocations(state);
    for (auto _ : state) ControlAccess::IO(*control).m_oTimer_Timer();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PollTick)->Arg(1)->Arg(8)->Arg(64)->Arg(512)->Complexity(benchmark::oN);

void BM_Configure(benchmark::State& state) {
    auto control = ConfiguredControl(static_cast<int>(state.range(0)),
                                     std::make_shared<bench::NullClassDriver>());
    AllocationCounter allocations(state);
    for (auto _ : state) control->Configure();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Configure)->Arg(1)->Arg(8)->Arg(64)->Arg(512)->Complexity(benchmark::oN);

// The same tick against the simulated supply (up to its 64 outputs).
void BM_PollTick_Simulated(benchmark::State& state) {
    auto control = ConfiguredControl(2);
    ControlAccess::IO(*control).m_oTimer_Timer();
    AllocationCounter allocations(state);
    for (auto _ : state) ControlAccess::IO(*control).m_oTimer_Timer();
}
BENCHMARK(BM_PollTick_Simulated);

// Adding n channels to a new control, unnamed (each takes the first free "Channel<n>") or named.
void BM_AddChannels(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const bool named = state.range(1) != 0;
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("Out" + std::to_string(i));
    for (auto _ : state) {
        state.PauseTiming();
        auto control = std::make_unique<TQIviDCPower>();
        control->InitProperties();
        const auto channels = control->Channels();
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            if (named)
                channels->Add(names[static_cast<std::size_t>(i)]);
            else
                channels->Add();
        }
        state.PauseTiming();
        control.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddChannels)
    ->ArgNames({"channels", "named"})
    ->Args({1024, 0})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tqivi

BENCHMARK_MAIN();
