/*
 * Prints a component error as a single "error ..." line on the error stream, and turns the
 * interrupt flag a command saw into its exit status.
 */
#include "tqdcpower/console.h"

#include <csignal>
#include <ostream>

#include "tqdcpower/events.h"
#include "tqivi/error.h"

namespace tqivi::cli {

void ReportError(Console& console, const TQIviError& error) {
    console.err << "error "
                << OneLine(ErrorSummary(error.Number(), error.Source(), error.Description()))
                << std::endl;
}

int InterruptedStatus(const Console& console) {
    // Only a flag holding SIGTERM gives 143; SIGINT, the plain value 1, or no flag at all gives
    // 130.
    const bool terminated = console.interrupted != nullptr && *console.interrupted == SIGTERM;
    return terminated ? kExitTerminated : kExitInterrupted;
}

}  // namespace tqivi::cli
