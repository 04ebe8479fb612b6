// tqdcpower: the command-line host of the TQIviDCPower component.
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "tqdcpower/cli.h"
#include "tqdcpower/shared_sessions.h"
#include "tqivi/instrument_waits.h"

namespace {

tqivi::cli::InterruptFlag interrupted = 0;

/// Also ends a wait on a silent instrument at once: the command then closes its session. The
/// flag holds the signal, for the exit status.
extern "C" void OnInterrupt(int signal) {
    interrupted = signal;
    tqivi::CancelInstrumentWaits();
}

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

int main(int argc, char** argv) {
    // Without SA_RESTART, so that a wait in progress ends at once.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    tqivi::cli::WallClock clock;
    tqivi::cli::Console console{std::cout, std::cerr, clock};
    const char* term = std::getenv("TERM");
    console.terminal = isatty(STDOUT_FILENO) != 0 && !(term && std::string_view(term) == "dumb");
    console.columns = console.terminal ? TerminalColumns() : 80;
    console.interrupted = &interrupted;
    tqivi::cli::UseSessionServer();
    return tqivi::cli::RunCommandLine(argc, argv, console);
}
