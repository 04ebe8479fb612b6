// Loading a bench file by its number of keys: reading its text, parsing the TOML and building
// the bag with every key's place. Linear in the keys: each costs about the same at 200k as at 2k.
// Also files at each limit the reader sets, with the most heap they take against their size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "allocation_counter.h"
#include "shared/bench_file.h"

namespace {

namespace fs = std::filesystem;
using tqivi::kMaxSavedFileSize;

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

enum class AtLimit { ShortKeys, LargestFile, DeepestNesting, TooDeep };

/// The text of a file at a limit: the most keys (as short as keys can be, in as few bytes as
/// the reader takes for so many), the largest size (in lines a control writes), the deepest
/// nesting the reader takes (with 10 000 keys at the bottom), and a key nested 50 000 deep,
/// which is refused.
std::string TextAt(AtLimit limit) {
    std::string text;
    switch (limit) {
        case AtLimit::ShortKeys:  // each in the 32 bytes a key must bring, blanks filling them
            for (std::size_t i = 0; i < kMaxSavedFileSize / 64; ++i) {
                const std::string number = std::to_string(i);
                text.append("k").append(number).append("=1").append(28 - number.size(), ' ');
                text.append("\n");
            }
            break;
        case AtLimit::LargestFile:
            for (std::size_t i = 1; text.size() < kMaxSavedFileSize - 100; ++i)
                text.append("Config_Item")
                    .append(std::to_string(i / 8192 + 1))
                    .append("_Bag.Channels_Item")
                    .append(std::to_string(i % 8192))
                    .append("_Channel_TriggeredVoltageLevel = 5.125\n");
            break;
        case AtLimit::DeepestNesting: {
            std::string prefix;
            for (int level = 1; level < 32; ++level) prefix += "n.";
            for (int i = 0; i < 10'000; ++i)
                text.append(prefix).append("k").append(std::to_string(i)).append(" = 1\n");
            break;
        }
        case AtLimit::TooDeep:
            for (int level = 1; level < 50'000; ++level) text += "k.";
            text += "k = 1\n";
            break;
    }
    return text;
}

/// Loading (or refusing) a file at a limit: its time, and the most heap the load held above
/// what was held before, per byte of the file.
void BM_LoadAtTheLimit(benchmark::State& state) {
    const auto limit = static_cast<AtLimit>(state.range(0));
    const fs::path path =
        fs::temp_directory_path() / ("bench_limit_" + std::to_string(getpid()) + ".bench.toml");
    const std::string text = TextAt(limit);
    std::ofstream(path, std::ios::binary) << text;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = tqivi::bench::g_liveBytes.load();
        tqivi::bench::ResetPeakBytes();
        try {
            benchmark::DoNotOptimize(tqivi::cli::LoadBenchFile(path));
        } catch (const tqivi::cli::BenchFileError&) {  // the file nested too deep
        }
        peak = std::max(peak, tqivi::bench::g_peakBytes.load() - before);
    }
    state.counters["file MiB"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["peak MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["peak/file"] = static_cast<double>(peak) / static_cast<double>(text.size());
    fs::remove(path);
}
BENCHMARK(BM_LoadAtTheLimit)
    ->ArgName("limit")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
