#include "tqdcpower/session.h"

#include <memory>
#include <optional>
#include <ostream>

#include "control/timer.h"
#include "tqdcpower/bench.h"
#include "tqdcpower/event_view.h"
#include "tqdcpower/live_view.h"
#include "tqivi/error.h"
#include "tqivi/instrument_waits.h"

namespace tqivi::cli {

namespace {

std::unique_ptr<EventView> MakeView(const SessionPlan& plan, Console& console) {
    switch (plan.view) {
        case ViewMode::Json:
            return std::make_unique<JsonLinesView>(console.out);
        case ViewMode::Lines:
            return std::make_unique<TextLinesView>(console.out);
        case ViewMode::Auto:
            break;
    }
    if (console.terminal)
        return std::make_unique<LiveView>(console.out, plan.title, console.columns);
    return std::make_unique<TextLinesView>(console.out);
}

}  // namespace

int RunSession(const BenchDescription& described, const SessionPlan& plan, Console& console) {
    HeadlessEventLoop& loop = *HeadlessEventLoop::Default();
    const std::unique_ptr<EventView> view = MakeView(plan, console);
    Bench bench(described, *view, loop);
    if (plan.view != ViewMode::Json) {
        for (const std::string& line : plan.introduction) console.out << line << '\n';
        for (const std::string& line : bench.Describe()) console.out << line << '\n';
        console.out << std::flush;
    }

    std::optional<TQIviError> failure;
    RunEnd end = RunEnd::Completed;
    try {
        bench.Open();
        for (const Phase& phase : plan.phases) {
            if (phase.triggerFirst) bench.Trigger();
            end = RunFor(loop, console.clock, phase.duration, console.interrupted,
                         [&] { view->Refresh(bench.Elapsed()); });
            if (end == RunEnd::Interrupted) break;
        }
    } catch (const TQIviError& error) {
        failure = error;
    }
    if (console.interrupted != nullptr && *console.interrupted != 0) {
        // A call the interruption cut short failed for that reason alone.
        end = RunEnd::Interrupted;
        failure.reset();
        ResumeInstrumentWaits();
    }
    try {
        bench.Close();
    } catch (const TQIviError& error) {
        if (!failure) failure = error;
    }
    view->Finish();

    if (failure) {
        ReportError(console, *failure);
        return kExitError;
    }
    if (end == RunEnd::Interrupted) {
        console.err << "tqdcpower: interrupted; the session is closed" << std::endl;
        return kExitInterrupted;
    }
    if (plan.strict && bench.ErrorCount() > 0) {
        console.err << "tqdcpower: " << bench.ErrorCount()
                    << " IviError event(s) during the run (--strict)" << std::endl;
        return kExitError;
    }
    return kExitOk;
}

}  // namespace tqivi::cli
