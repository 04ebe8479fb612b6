// tqdcpower run
#include <memory>
#include <ostream>

#include "shared/bench_document.h"
#include "shared/output_path.h"
#include "shared/plain_text.h"
#include "tqdcpower/commands.h"
#include "tqdcpower/session.h"

namespace tqivi::cli {

namespace {

/// The control a bench file holds, chosen by --component where it holds several.
std::unique_ptr<BenchDocument> OpenBench(const RunOptions& options, Console& console) {
    // The interrupt flag and the chosen component, if any, go to the document as it reads the
    // file.
    auto document = std::make_unique<BenchDocument>(*options.benchFile, BenchDocument::Start::File,
                                                    console.interrupted, options.component);
    const std::size_t components = document->Components().size();
    // A host-state file with exactly one component needs no --component; with none or several it
    // does. For example, three components and no --component throws, naming the components and
    // asking for --component NAME.
    if (document->IsHostState() && !options.component && components != 1)
        throw BenchFileError(*options.benchFile + " is the desktop host's state of " +
                             std::to_string(components) + " components" +
                             ComponentNamesText(document->Components()) +
                             (components == 0 ? ": there is no control to run"
                                              : ": --component NAME chooses the one to run"));
    // Unknown keys only warn, one line each, and the run goes on.
    for (const std::string& warning : document->UnknownKeyWarnings())
        console.err << "tqdcpower: warning: " << OneLine(warning) << '\n';
    return document;
}

/// The measurement log never replaces a file the run reads (the bench file, the store).
void RefuseCsvOverInputs(const RunOptions& options) {
    if (!options.csvFile) return;
    // The inputs are the store's files plus the bench file when one is given; CheckOutputPath
    // refuses a CSV path that names one of them.
    std::vector<ReadFile> read = StoreRead();
    if (options.benchFile) read.push_back({*options.benchFile, "the bench file"});
    CheckOutputPath(*options.csvFile, read);
}

}  // namespace

int RunBench(const RunOptions& options, Console& console) {
    BenchDescription described = options.bench;
    std::chrono::milliseconds duration = options.duration;
    std::string title = "tqdcpower run: " + described.logicalName;
    // Checked before the bench file is opened, so a bad --csv fails before anything is read.
    RefuseCsvOverInputs(options);
    // The default name stands for a bench built from the command line; a bench file replaces it
    // with its own.
    std::string component = DefaultComponentName(1);
    if (options.benchFile) {
        // The control as the file holds it; what the command line gives overrides it.
        const std::unique_ptr<BenchDocument> document = OpenBench(options, console);
        component = document->ComponentName();
        TQIviDCPower& control = document->Control();
        described.savedState = document->FileState();
        // Each setting the command line did not give is taken from the file's control.
        if (!options.given.logicalName) described.logicalName = control.LogicalName();
        if (!options.given.extensions) {
            described.extensions = control.Extensions();
            // --trigger adds both trigger extensions to the file's extensions, but only when
            // --extensions was not given; extensions that were given are used as they stand.
            if (options.trigger)
                described.extensions |= tqividcpowerTriggerExt | tqividcpowerSoftwareTriggerExt;
        }
        if (!options.given.queryFlags) described.queryFlags = control.AutoQueryFlags();
        if (!options.given.intervalMs) described.intervalMs = control.AutoQueryInterval();
        // --polls becomes a duration: 10 polls at a 250 ms interval give 2500 ms. The product is
        // taken in 64 bits, so a large count cannot overflow the 32-bit interval.
        if (options.polls) {
            if (described.intervalMs <= 0)
                throw UsageError("run", "--polls counts polling ticks: " + *options.benchFile +
                                            " does not poll (interval " +
                                            std::to_string(described.intervalMs) +
                                            "); give an --interval above 0");
            duration =
                std::chrono::milliseconds(std::int64_t{*options.polls} * described.intervalMs);
        }
        title = "tqdcpower run: " + *options.benchFile +
                (document->IsHostState() ? " component " + component : std::string()) + " on " +
                described.logicalName;
    }

    constexpr std::int32_t kMeasuring = tqividcpowerMeasVoltage | tqividcpowerMeasCurrent;
    if (described.intervalMs > 0 && (described.queryFlags & kMeasuring) != 0 &&
        (described.extensions & tqividcpowerMeasurementExt) == 0)
        console.err << "tqdcpower: warning: the polls take no measurements: the flags ask for "
                       "them but the measurement extension is off (--extensions measurement)\n";

    SessionPlan plan;
    // For example, an interval of 500 with --polls 1 gives "polling every 500 ms, 1 poll".
    std::string polling = described.intervalMs > 0
                              ? "polling every " + std::to_string(described.intervalMs) + " ms"
                              : std::string("no polling");
    if (options.polls)
        polling +=
            ", " + std::to_string(*options.polls) + (*options.polls == 1 ? " poll" : " polls");
    plan.title = title + ", " + polling;
    plan.introduction = {plan.title, "outputs:"};
    // A single phase: whether it triggers, how long it lasts, and whether a poll count ends it.
    plan.phases = {{options.trigger, duration, options.polls.has_value()}};
    plan.view = options.view;
    plan.strict = options.strict;
    plan.reconnect = options.reconnect;
    plan.offAtExit = options.offAtExit;
    plan.csvFile = options.csvFile;
    plan.component = component;
    plan.replaceCsv = options.force;
    // The session's own status is the command's exit status.
    return RunSession(described, plan, console);
}

}  // namespace tqivi::cli
