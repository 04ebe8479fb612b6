// Fuzzes the bench-file reader: a clear error or a bag that writes back to an equal bag.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "shared/bench_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tqivi::cli::BenchFileContents read;
    try {
        read = tqivi::cli::ParseBenchFile(text, "fuzz.bench.toml");
    } catch (const tqivi::cli::BenchFileError&) {
        return 0;
    }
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
