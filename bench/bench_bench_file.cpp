// Loading a bench file by its number of keys: reading its text, parsing the TOML and building
// the bag with every key's place. Linear in the keys: each costs about the same at 200k as at 2k.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "shared/bench_file.h"

namespace {

namespace fs = std::filesystem;

/// A bench file of about keys keys: a control with outputs of six settings each.
fs::path WriteBenchFile(std::int64_t keys) {
    const std::int64_t channels = std::max<std::int64_t>(1, keys / 6);
    tqivi::CPropertyBag bag;
    bag.WriteProperty("LogicalName", std::string("SamplePowerSupply"));
    bag.WriteProperty("Channels_ItemCount", static_cast<std::int32_t>(channels));
    for (std::int64_t i = 1; i <= channels; ++i) {
        const std::string stem = "Channels_Item" + std::to_string(i) + "_Channel_";
        bag.WriteProperty(stem + "Name", "Output" + std::to_string(i));
        bag.WriteProperty(stem + "VoltageLevel", 0.001 * static_cast<double>(i));
        bag.WriteProperty(stem + "CurrentLimit", 0.5);
        bag.WriteProperty(stem + "OVPLimit", 30.0);
        bag.WriteProperty(stem + "OutputEnabled", true);
        bag.WriteProperty(stem + "VoltageRange", 60.0);
    }
    const fs::path path = fs::temp_directory_path() /
                          ("bench_bench_file_" + std::to_string(getpid()) + ".bench.toml");
    tqivi::cli::SaveBenchFile(path, bag);
    return path;
}

/// The bench file's text to its bag (the reader's own work).
void BM_LoadBenchFile(benchmark::State& state) {
    const fs::path path = WriteBenchFile(state.range(0));
    std::size_t keys = 0;
    for (auto _ : state) {
        const auto contents = tqivi::cli::LoadBenchFile(path);
        keys = contents.bag.Count();
        benchmark::DoNotOptimize(keys);
    }
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["per key"] = benchmark::Counter(
        static_cast<double>(keys),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    fs::remove(path);
}
BENCHMARK(BM_LoadBenchFile)->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
