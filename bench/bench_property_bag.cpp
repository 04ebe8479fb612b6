// Contents encode and decode of a bag such as a control with eight channels writes.
#include <benchmark/benchmark.h>

#include <string>

#include "tqivi/property_bag.h"

namespace {

// Writes 41 distinct names: nine for the control itself, including Channels_ItemCount of 8, and
// four for each of the eight channels.
tqivi::CPropertyBag ControlBag() {
    tqivi::CPropertyBag bag;
    bag.WriteProperty("Extensions", std::int32_t{7});
    bag.WriteProperty("AutoQueryInterval", std::int32_t{250});
    bag.WriteProperty("AutoQueryFlags", std::int32_t{96});
    bag.WriteProperty("LogicalName", std::string("SamplePowerSupply"));
    bag.WriteProperty("AutoConfigure", true);
    bag.WriteProperty("Enabled", false);
    bag.WriteProperty("UIStyle", std::int32_t{2});
    bag.WriteProperty("ExceptionOnError", false);
    bag.WriteProperty("Channels_ItemCount", std::int32_t{8});
    for (int i = 1; i <= 8; ++i) {
        // For i = 3 the stem is "Channels_Item3_Channel_", giving names such as
        // "Channels_Item3_Channel_VoltageLevel".
        const std::string stem = "Channels_Item" + std::to_string(i) + "_Channel_";
        bag.WriteProperty(stem + "Name", "Output" + std::to_string(i));
        bag.WriteProperty(stem + "VoltageLevel", 1.25 * i);
        bag.WriteProperty(stem + "CurrentLimit", 0.1 * i);
        bag.WriteProperty(stem + "OutputEnabled", true);
    }
    return bag;
}

void BM_ContentsEncode(benchmark::State& state) {
    const tqivi::CPropertyBag bag = ControlBag();
    // Each iteration encodes the whole bag anew; DoNotOptimize keeps the encoded result from being
    // discarded.
    for (auto _ : state) benchmark::DoNotOptimize(bag.Contents());
    // The byte count comes from one more encoding made after the loop, so that encoding is not
    // timed.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bag.Contents().size()));
    state.counters["keys"] = static_cast<double>(bag.Count());
}
BENCHMARK(BM_ContentsEncode);

void BM_ContentsDecode(benchmark::State& state) {
    // The bytes are encoded once, before timing, so only decoding is measured.
    const tqivi::PropertyBytes bytes = ControlBag().Contents();
    tqivi::CPropertyBag bag;
    for (auto _ : state) {
        bag.SetContents(bytes);
        // Reading Count uses the decoded bag, so the decode cannot be optimized away.
        benchmark::DoNotOptimize(bag.Count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ContentsDecode);

}  // namespace

BENCHMARK_MAIN();
