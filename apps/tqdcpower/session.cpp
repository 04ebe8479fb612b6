/*
 * Runs one monitoring session of a bench and turns its outcome into an exit status. RunSession
 * picks the event view, optionally puts a CsvLog in front of it, builds the Bench and prints its
 * introduction unless the output is JSON. It then opens the bench and runs each phase through the
 * event loop, refreshing the view and, with --reconnect, letting Reconnection reopen a failing
 * bench. A failure is kept, not thrown, and an interruption clears it. CloseBench then always
 * runs, keeping the first error, and RunStatus chooses the status in a fixed order of priority.
 */
#include "tqdcpower/session.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shared/plain_text.h"
#include "tqdcpower/bench.h"
#include "tqdcpower/csv_log.h"
#include "tqdcpower/event_view.h"
#include "tqdcpower/live_view.h"
#include "tqivi/error.h"
#include "tqivi/error_codes.h"
#include "tqivi/instrument_waits.h"
#include "tqivi/timer.h"

namespace tqivi::cli {

namespace {

// With --reconnect, the wait between attempts doubles from the first of these to the second.
constexpr std::chrono::milliseconds kFirstReconnectWait{1000};
constexpr std::chrono::milliseconds kLongestReconnectWait{60000};

/// "1.25 s" for a loop time.
std::string SecondsText(std::chrono::milliseconds time) {
    return FormatNumber(static_cast<double>(time.count()) / 1000.0, 2) + " s";
}

std::unique_ptr<EventView> MakeView(const SessionPlan& plan, Console& console) {
    // Auto means the live view on a terminal and plain lines otherwise, such as when output goes
    // to a pipe.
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

/// --reconnect: while the bench fails, reopens it after waits that double from 1 s to 60 s.
class Reconnection {
public:
    // Called on every loop turn. If the bench fails at 5 s, the first attempt comes at 6 s, then 2
    // s later, then 4, 8, 16 and 32 s later, then every 60 s; a bench answering again resets the
    // wait to 1 s.
    void Advance(Bench& bench) {
        if (!bench.FailingSince()) {
            wait_ = kFirstReconnectWait;
            nextAttempt_.reset();
            return;
        }
        if (!nextAttempt_) nextAttempt_ = bench.Elapsed() + wait_;
        if (bench.Elapsed() < *nextAttempt_) return;
        ++attempts_;
        try {
            // A failed reopen is only counted and scheduled again; the error has already reached
            // the view.
            bench.Reopen();
        } catch (const TQIviError&) {  // announced as IviError; the next attempt waits longer
        }
        wait_ = std::min(wait_ * 2, kLongestReconnectWait);
        nextAttempt_ = bench.Elapsed() + wait_;
    }
    std::size_t Attempts() const { return attempts_; }

private:
    std::chrono::milliseconds wait_ = kFirstReconnectWait;
    std::optional<std::chrono::milliseconds> nextAttempt_;
    // Never reset, so it counts every attempt of the run for RunStatus's message.
    std::size_t attempts_ = 0;
};

/// Switches the outputs off when the plan says so, then closes the session; the first error
/// goes to failure unless it holds one already. False when an output is not read back off.
bool CloseBench(Bench& bench, const SessionPlan& plan, EventView& view,
                std::optional<TQIviError>& failure, Console& console) {
    std::vector<std::string> notOff;
    // Switching off is tried only when the plan asks, and Close runs even if switching off threw.
    if (plan.offAtExit) {
        try {
            notOff = bench.SwitchOff();
        } catch (const TQIviError& error) {
            if (!failure) failure = error;
        }
    }
    try {
        bench.Close();
    } catch (const TQIviError& error) {
        if (!failure) failure = error;
    }
    // Finished only after the bench is closed, so events raised while closing still reach the
    // view.
    view.Finish();
    if (!notOff.empty()) {
        console.err << "tqdcpower: not switched off (--off-at-exit):";
        for (const std::string& output : notOff) console.err << ' ' << output;
        console.err << std::endl;
    }
    // True when nothing was asked to switch off.
    return notOff.empty();
}

/// The exit status of a closed run, its reason printed on err.
int RunStatus(const Bench& bench, const SessionPlan& plan, RunEnd end,
              const std::optional<TQIviError>& failure, std::size_t reconnects, Console& console) {
    // In order of priority: a kept error, then an interruption, then a bench that never recovered,
    // then --strict with errors seen, then success.
    if (failure) {
        ReportError(console, *failure);
        // An invalid channel name is reported together with the output name the bench did not
        // know.
        if (failure->Number() == -kErrInvalidChannelName && !bench.UnknownOutput().empty())
            console.err << "tqdcpower: " << bench.UnknownOutput() << std::endl;
        return kExitError;
    }
    if (end == RunEnd::Interrupted) {
        console.err << "tqdcpower: interrupted; the session is closed" << std::endl;
        return kExitInterrupted;
    }
    if (const auto since = bench.FailingSince()) {
        console.err << "tqdcpower: the instrument stopped answering at " << SecondsText(*since)
                    << " and did not recover"
                    << (plan.reconnect
                            ? " (" + std::to_string(reconnects) + " reconnection attempts)"
                            : std::string(" (--reconnect tries again)"))
                    << std::endl;
        return kExitError;
    }
    if (plan.strict && bench.ErrorCount() > 0) {
        console.err << "tqdcpower: " << bench.ErrorCount()
                    << " IviError event(s) during the run (--strict)" << std::endl;
        return kExitError;
    }
    return kExitOk;
}

}  // namespace

int RunSession(const BenchDescription& described, const SessionPlan& plan, Console& console) {
    HeadlessEventLoop& loop = *HeadlessEventLoop::Default();
    const std::unique_ptr<EventView> shown = MakeView(plan, console);
    std::unique_ptr<CsvLog> csv;
    if (plan.csvFile)
        csv = std::make_unique<CsvLog>(*plan.csvFile, plan.replaceCsv, plan.component, *shown);
    // With a CSV file the bench reports to the CsvLog, which was built around the shown view;
    // otherwise it reports to the shown view itself.
    EventView* const view = csv ? static_cast<EventView*>(csv.get()) : shown.get();
    Bench bench(described, *view, loop, plan.reconnect);
    // JSON output holds JSON lines only, so the plain-text introduction is left out.
    if (plan.view != ViewMode::Json) {
        for (const std::string& line : plan.introduction) console.out << line << '\n';
        for (const std::string& line : bench.Describe()) console.out << line << '\n';
        console.out << std::flush;
    }

    std::optional<TQIviError> failure;
    RunEnd end = RunEnd::Completed;
    Reconnection reconnection;
    // RunFor calls this on every turn of the loop.
    const auto advanced = [&] {
        view->Refresh(bench.Elapsed());
        if (plan.reconnect) reconnection.Advance(bench);
    };
    try {
        // A failure while opening skips every phase and goes straight to closing.
        bench.Open();
        for (const Phase& phase : plan.phases) {
            if (phase.triggerFirst) bench.Trigger();
            end = RunFor(loop, console.clock, phase.duration, console.interrupted, advanced,
                         phase.countsPolls ? HeadlessEventLoop::Missed::DeliverEach
                                           : HeadlessEventLoop::Missed::FireOnce);
            if (end == RunEnd::Interrupted) break;
        }
    } catch (const TQIviError& error) {
        failure = error;
    }
    // Checked after the try, so an interruption overrides whatever error the interrupted call
    // raised.
    if (console.interrupted != nullptr && *console.interrupted != 0) {
        // A call the interruption cut short failed for that reason alone.
        end = RunEnd::Interrupted;
        failure.reset();
        ResumeInstrumentWaits();
    }
    const bool allOff = CloseBench(bench, plan, *view, failure, console);
    const int status = RunStatus(bench, plan, end, failure, reconnection.Attempts(), console);
    // Outputs left on turn a success into an error but never replace a status that is already an
    // error.
    return status == kExitOk && !allOff ? kExitError : status;
}

}  // namespace tqivi::cli
