// Console: what a command reads and writes besides its options (streams, clock, terminal,
// Ctrl-C), and the exit statuses.
#pragma once

#include <iosfwd>

#include "tqdcpower/run_loop.h"

namespace tqivi {
class TQIviError;
}

namespace tqivi::cli {

enum ExitStatus : int {
    kExitOk = 0,
    /// An error of the component or the instrument, or an IviError under --strict.
    kExitError = 1,
    kExitUsage = 2,
    /// Ctrl-C, as shells report a SIGINT.
    kExitInterrupted = 130,
    /// SIGTERM, as shells report it.
    kExitTerminated = 143,
};

struct Console {
    std::ostream& out;
    std::ostream& err;
    WaitClock& clock;
    /// stdout is a terminal: the live view may redraw in place.
    bool terminal = false;
    /// The terminal's width; the live view cuts its lines to it.
    int columns = 80;
    /// Non-zero once interrupted: the signal (SIGINT, SIGTERM), or 1.
    const InterruptFlag* interrupted = nullptr;
};

/// 143 after SIGTERM, 130 after any other interruption; every command that was interrupted ends
/// with it, whatever failure the interruption caused.
int InterruptedStatus(const Console& console);

/// "error -31614 in TQIviDCPower1.Init: ..." on err.
void ReportError(Console& console, const TQIviError& error);

}  // namespace tqivi::cli
