// What the component adds over the raw class-driver call, and how poll ticks and Configure grow
// with the number of channels. Heap allocations are counted per iteration ("allocs").
#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "control/settings_store.h"
#include "driver/driver_io.h"
#include "errors/error_reporter.h"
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
    IIviDCPwr& driver = control->Reporter().Driver();
    const ViSession vi = control->Reporter().hSession();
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
    IIviDCPwr& driver = control->Reporter().Driver();
    const ViSession vi = control->Reporter().hSession();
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
    control->IO().m_oTimer_Timer();  // first tick announces every state; measure steady state
    AllocationCounter allocations(state);
    for (auto _ : state) control->IO().m_oTimer_Timer();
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
    control->IO().m_oTimer_Timer();
    AllocationCounter allocations(state);
    for (auto _ : state) control->IO().m_oTimer_Timer();
}
BENCHMARK(BM_PollTick_Simulated);

}  // namespace
}  // namespace tqivi

BENCHMARK_MAIN();
