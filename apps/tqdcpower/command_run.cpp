// tqdcpower run
#include "tqdcpower/commands.h"
#include "tqdcpower/session.h"

namespace tqivi::cli {

int RunBench(const RunOptions& options, Console& console) {
    const BenchSpec& spec = options.bench;
    SessionPlan plan;
    std::string polling = spec.intervalMs > 0
                              ? "polling every " + std::to_string(spec.intervalMs) + " ms"
                              : std::string("no polling");
    if (options.polls)
        polling +=
            ", " + std::to_string(*options.polls) + (*options.polls == 1 ? " poll" : " polls");
    plan.title = "tqdcpower run: " + spec.logicalName + ", " + polling;
    plan.introduction = {plan.title, "outputs:"};
    plan.phases = {{options.trigger, options.duration}};
    plan.view = options.view;
    plan.strict = options.strict;
    return RunSession(spec, plan, console);
}

}  // namespace tqivi::cli
