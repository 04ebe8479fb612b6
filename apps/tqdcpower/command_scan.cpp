// tqdcpower list --scan
#include <ostream>

#include "tqdcpower/commands.h"
#include "tqdcpower/events.h"
#include "tqdcpower/json.h"
#include "tqivi/instrument_scan.h"

namespace tqivi::cli {

namespace {

// An empty identity or problem becomes JSON null rather than an empty string.
std::string JsonFound(const FoundInstrument& found) {
    return "{\"resource\":" + JsonString(found.resource) + ",\"kind\":" + JsonString(found.kind) +
           ",\"identity\":" + (found.identity.empty() ? "null" : JsonString(found.identity)) +
           ",\"problem\":" + (found.problem.empty() ? "null" : JsonString(found.problem)) + "}";
}

}  // namespace

int RunScan(const ListOptions& options, Console& console) {
    InstrumentScan scan;
    scan.hosts = options.hosts;
    // Serial ports are asked only when serial options were given, even empty ones; otherwise the
    // options are "".
    scan.askSerialPorts = options.serialOptions.has_value();
    scan.serialOptions = options.serialOptions.value_or("");
    const auto found = ScanInstruments(scan);
    // JSON mode prints one object per instrument and nothing at all when none is found.
    if (options.json) {
        for (const FoundInstrument& instrument : found)
            console.out << JsonFound(instrument) << '\n';
        console.out << std::flush;
        return kExitOk;
    }
    // In text mode an empty scan still prints this line, and the loops below then do nothing.
    if (found.empty()) console.out << "no usbtmc device or serial port found\n";
    std::size_t width = 0;
    for (const FoundInstrument& instrument : found)
        width = std::max(width, DisplayWidth(OneLine(instrument.resource)));
    for (const FoundInstrument& instrument : found) {
        // When there is no identity, the problem text is shown in its place.
        console.out << PadRight(OneLine(instrument.resource), width) << "  "
                    << (instrument.identity.empty()
                            ? "identity unknown: " + OneLine(instrument.problem)
                            : OneLine(instrument.identity))
                    << '\n';
    }
    console.out << std::flush;
    return kExitOk;
}

}  // namespace tqivi::cli
