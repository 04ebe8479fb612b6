// Fuzzes the bench-file reader: a clear error or a bag that writes back to an equal bag.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bench_input.h"
#include "shared/bench_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = tqivi::fuzz::ReadBench(data, size);
    if (!parsed) return 0;
    const tqivi::cli::BenchFileContents& read = *parsed;
    // What was read must write back and read again unchanged.
    std::string written;
    try {
        written = tqivi::cli::BenchFileText(read.bag);
    } catch (const std::invalid_argument&) {
        return 0;  // a key TOML cannot spell back
    }
    const auto again = tqivi::cli::ParseBenchFile(written, "written.bench.toml");
    if (!(again.bag == read.bag)) __builtin_trap();
    return 0;
}
