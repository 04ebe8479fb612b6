// tqdcpower list
#include <algorithm>
#include <ostream>
#include <vector>

#include "driver/logical_name_store.h"
#include "errors/error_codes.h"
#include "tqdcpower/commands.h"
#include "tqdcpower/events.h"
#include "tqdcpower/json.h"
#include "tqivi/ivi_types.h"

namespace tqivi::cli {

namespace {

// Every field is written as a JSON string, even when empty, unlike the scan's entries, which use
// null for an empty identity or problem.
std::string JsonEntry(const LogicalNameEntry& entry) {
    return "{\"name\":" + JsonString(entry.name) + ",\"driver\":" + JsonString(entry.driver) +
           ",\"resource\":" + JsonString(entry.resource) +
           ",\"options\":" + JsonString(entry.options) +
           ",\"description\":" + JsonString(entry.description) + "}";
}

}  // namespace

int RunList(const ListOptions& options, Console& console) {
    // With --scan the logical name store is never read; the same options go to RunScan.
    if (options.scan) return RunScan(options, console);
    std::vector<LogicalNameEntry> entries;
    try {
        entries = LogicalNameStore::Load().Entries();
    } catch (const LogicalNameStoreError& error) {
        // The number Init gives for the same store.
        console.err << "error "
                    << ErrorSummary(FoldDriverStatus(IVIDCPWR_ERROR_LOGICAL_NAME_STORE),
                                    "LogicalNameStore", error.what())
                    << std::endl;
        return kExitError;
    }
    if (options.json) {
        // JSON lines: one object per line with no enclosing array, so an empty store prints
        // nothing at all.
        for (const LogicalNameEntry& entry : entries) console.out << JsonEntry(entry) << '\n';
        console.out << std::flush;
        return kExitOk;
    }
    // resourceWidth starts at 1 because an empty resource is shown as "-", which is one column
    // wide.
    std::size_t nameWidth = 0, driverWidth = 0, resourceWidth = 1;
    for (const LogicalNameEntry& entry : entries) {
        // Widths are measured on the OneLine text with DisplayWidth, the same text PadRight is
        // given below, so the columns line up as printed.
        nameWidth = std::max(nameWidth, DisplayWidth(OneLine(entry.name)));
        driverWidth = std::max(driverWidth, DisplayWidth(OneLine(entry.driver)));
        resourceWidth = std::max(resourceWidth, DisplayWidth(OneLine(entry.resource)));
    }
    for (const LogicalNameEntry& entry : entries) {
        const std::string line =
            PadRight(OneLine(entry.name), nameWidth) + "  " +
            PadRight(OneLine(entry.driver), driverWidth) + "  " +
            PadRight(entry.resource.empty() ? "-" : OneLine(entry.resource), resourceWidth) + "  " +
            OneLine(entry.description);
        // Cuts the trailing spaces that padding leaves, for example when the description is empty
        // and the line ends in "  ".
        console.out << line.substr(0, line.find_last_not_of(' ') + 1) << '\n';
    }
    console.out << std::flush;
    return kExitOk;
}

}  // namespace tqivi::cli
