// Fuzzes the desktop host's state reader on a parsed bench file: it refuses with an error the
// host shows, or gives a state that the host saves as a file it reads back to the same state.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bench_input.h"
#include "shared/bench_file.h"
#include "tqdesk/host_state.h"

namespace {

bool Same(const tqivi::desk::HostState& a, const tqivi::desk::HostState& b) {
    if (a.runMode != b.runMode || a.components.size() != b.components.size()) return false;
    for (std::size_t i = 0; i < a.components.size(); ++i)
        if (a.components[i].name != b.components[i].name ||
            !(a.components[i].bag == b.components[i].bag))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const auto parsed = tqivi::fuzz::ReadBench(data, size);
    if (!parsed) return 0;
    tqivi::desk::HostState state;
    try {
        state = tqivi::desk::ReadHostState(parsed->bag, "fuzz.bench.toml");
    } catch (const tqivi::cli::BenchFileError&) {
        return 0;
    }
    // What the host would save: written, read as a file and as a state again, unchanged. A file
    // of one control is saved as a host state of that one component.
    std::string written;
    try {
        written = tqivi::cli::BenchFileText(tqivi::desk::HostStateBag(state));
    } catch (const std::invalid_argument&) {
        return 0;  // a key TOML cannot spell back
    }
    const auto again = tqivi::desk::ReadHostState(
        tqivi::cli::ParseBenchFile(written, "written.bench.toml").bag, "written.bench.toml");
    if (again.oneControl || !Same(again, state)) __builtin_trap();
    return 0;
}
