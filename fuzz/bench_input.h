// The bench-file targets' first step: the fuzzer's bytes read as a bench file, or nothing when
// the reader refuses them with its clear error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "shared/bench_file.h"

namespace tqivi::fuzz {

inline std::optional<cli::BenchFileContents> ReadBench(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        return cli::ParseBenchFile(text, "fuzz.bench.toml");
    } catch (const cli::BenchFileError&) {
        return std::nullopt;
    }
}

}  // namespace tqivi::fuzz
