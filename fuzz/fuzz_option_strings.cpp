// Fuzzes the texts an instrument is opened with: Init's option string, the simulated and the
// SCPI driver's options and the SCPI resource. The first byte picks the reader; each gives a
// value or names the problem, never neither.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/scpi/scpi_setup.h"
#include "driver/simulated/simulated_options.h"
#include "driver/specific/option_string.h"

namespace {

template <class Parse>
void Check(Parse&& parse) {
    std::string error;
    const bool read = parse(error).has_value();
    if (!read && error.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
        case 0:
            Check([&](std::string& error) { return tqivi::ParseOptionString(text, error); });
            break;
        case 1:
            Check(
                [&](std::string& error) { return tqivi::sim::ParseSimulatedOptions(text, error); });
            break;
        case 2:
            Check([&](std::string& error) { return tqivi::scpi::ParseScpiOptions(text, error); });
            break;
        case 3:
            Check([&](std::string& error) { return tqivi::scpi::ParseScpiResource(text, error); });
            break;
        default: {
            std::string error;
            const bool whole =
                tqivi::VisitDriverOptions(text, error, [](const tqivi::DriverOption& option) {
                    // Each part's key and value lie inside the part.
                    if (option.key.data() < option.text.data() ||
                        option.value.data() + option.value.size() >
                            option.text.data() + option.text.size())
                        __builtin_trap();
                    return true;
                });
            if (!whole && error.empty()) __builtin_trap();
        }
    }
    return 0;
}
