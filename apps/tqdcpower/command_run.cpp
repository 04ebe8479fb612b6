// tqdcpower run
#include "tqdcpower/bench_document.h"
#include "tqdcpower/commands.h"
#include "tqdcpower/session.h"

namespace tqivi::cli {

int RunBench(const RunOptions& options, Console& console) {
    BenchSpec spec = options.bench;
    std::chrono::milliseconds duration = options.duration;
    std::string title = "tqdcpower run: " + spec.logicalName;
    if (options.benchFile) {
        // The control as the file holds it; what the command line gives overrides it.
        BenchDocument document(*options.benchFile, BenchDocument::Start::File);
        TQIviDCPower& control = document.Control();
        spec.savedState = document.FileState();
        if (!options.given.logicalName) spec.logicalName = control.LogicalName();
        if (!options.given.extensions) {
            spec.extensions = control.Extensions();
            if (options.trigger)
                spec.extensions |= tqividcpowerTriggerExt | tqividcpowerSoftwareTriggerExt;
        }
        if (!options.given.queryFlags) spec.queryFlags = control.AutoQueryFlags();
        if (!options.given.intervalMs) spec.intervalMs = control.AutoQueryInterval();
        if (options.polls) {
            if (spec.intervalMs <= 0)
                throw UsageError("run", "--polls counts polling ticks: " + *options.benchFile +
                                            " does not poll (interval " +
                                            std::to_string(spec.intervalMs) +
                                            "); give an --interval above 0");
            duration = std::chrono::milliseconds(std::int64_t{*options.polls} * spec.intervalMs);
        }
        title = "tqdcpower run: " + *options.benchFile + " on " + spec.logicalName;
    }

    SessionPlan plan;
    std::string polling = spec.intervalMs > 0
                              ? "polling every " + std::to_string(spec.intervalMs) + " ms"
                              : std::string("no polling");
    if (options.polls)
        polling +=
            ", " + std::to_string(*options.polls) + (*options.polls == 1 ? " poll" : " polls");
    plan.title = title + ", " + polling;
    plan.introduction = {plan.title, "outputs:"};
    plan.phases = {{options.trigger, duration}};
    plan.view = options.view;
    plan.strict = options.strict;
    return RunSession(spec, plan, console);
}

}  // namespace tqivi::cli
