// RunSession: a bench opened, polled through its phases, closed; shared by demo and run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shared/bench_components.h"
#include "tqdcpower/arguments.h"
#include "tqdcpower/bench_description.h"
#include "tqdcpower/console.h"

namespace tqivi::cli {

struct Phase {
    /// Initiate and SendSoftwareTrigger before the phase.
    bool triggerFirst = false;
    /// Loop time the phase polls for.
    std::chrono::milliseconds duration{0};
    /// The phase lasts a number of polls (duration is that many intervals): the polls are timed
    /// from its start and a late one is delivered late rather than left out, so the phase ends
    /// right after the last poll.
    bool countsPolls = false;
};

struct SessionPlan {
    /// The live view's first line.
    std::string title;
    /// Printed before the run, then the outputs' settings (not in JSON).
    std::vector<std::string> introduction;
    std::vector<Phase> phases;
    ViewMode view = ViewMode::Auto;
    /// An IviError event during the run makes the exit status 1.
    bool strict = false;
    /// Reopen a session that stopped answering (RunOptions::reconnect).
    bool reconnect = false;
    /// Switch every output off before closing (RunOptions::offAtExit).
    bool offAtExit = false;
    /// RunOptions::csvFile and force; component is the control's name in the CSV log.
    std::optional<std::string> csvFile;
    std::string component = DefaultComponentName(1);
    bool replaceCsv = false;
};

/// Opens the bench, runs the phases on the process-wide headless loop, and closes the session
/// whatever happened. Returns the exit status: 1 also when the instrument stopped answering
/// (an IviError with no reading after it) and the run ended so.
int RunSession(const BenchDescription& described, const SessionPlan& plan, Console& console);

}  // namespace tqivi::cli
