// Fuzzes the control reading a parsed bench file: ReadProperties takes the bag or refuses it
// with an error; what it took writes back to a bag that a fresh control reads to the same bag,
// and every configuration's snapshot loads or is refused with an error.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "bench_input.h"
#include "shared/bench_file.h"
#include "tqivi/dc_power.h"
#include "tqivi/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const auto parsed = tqivi::fuzz::ReadBench(data, size);
    if (!parsed) return 0;
    const tqivi::cli::BenchFileContents& read = *parsed;
    tqivi::TQIviDCPower control;
    try {
        control.ReadProperties(read.bag);
    } catch (const tqivi::TQIviError&) {
        return 0;
    } catch (const std::exception&) {
        return 0;  // a value of a kind the control cannot take
    }
    tqivi::CPropertyBag written;
    control.WriteProperties(written);
    tqivi::TQIviDCPower again;
    again.ReadProperties(written);  // what the control wrote, it reads: no catch
    tqivi::CPropertyBag rewritten;
    again.WriteProperties(rewritten);
    if (!(rewritten == written)) __builtin_trap();
    for (const auto& configuration : *again.Configurations()) {
        try {
            configuration->Load();
        } catch (const tqivi::TQIviError&) {
        }
    }
    return 0;
}
