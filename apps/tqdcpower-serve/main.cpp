// tqdcpower-serve: serves the simulated supply as a SCPI instrument on a TCP port.
#include <csignal>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_server.h"
#include "driver/scpi/scpi_setup.h"

namespace {

// Set only by RequestStop from a signal handler and read by the server's loop through the
// reference handed to RunForeground; an atomic flag can be written from a handler without a data
// race.
std::atomic<bool> stopRequested{false};

// C linkage lets this serve as a sigaction handler; it only raises the flag and leaves all
// shutdown work to the server's loop.
extern "C" void RequestStop(int) { stopRequested = true; }

// The default port and the profile names are filled in when this runs, so the text follows the
// server library's own values.
void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: tqdcpower-serve [--port N] [--bind ADDRESS] [--profile NAME] "
                 "[--options TEXT]\n"
                 "Serves the simulated supply as a SCPI instrument over TCP until interrupted.\n\n"
                 "  --port N        TCP port; 0 picks a free one (default %u)\n"
                 "  --bind ADDRESS  address to listen on (default 127.0.0.1: this computer "
                 "only)\n"
                 "  --profile NAME  identity and dialect: %s (default generic)\n"
                 "  --options TEXT  simulated-supply options for the outputs: vmax, imax, ovpmax,\n"
                 "                  pmax, load, e.g. \"load=open\" or \"vmax=20,60; load=5\"\n"
                 "  --help          this text\n",
                 static_cast<unsigned>(tqivi::scpi::kDefaultPort),
                 tqivi::scpi::ProfileNames().c_str());
}

// Prints the problem, then the usage, both on stderr, and yields exit status 2, kept apart from
// status 1 for a server failure.
int UsageError(const std::string& problem) {
    std::fprintf(stderr, "tqdcpower-serve: %s\n", problem.c_str());
    PrintUsage(stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tqivi::scpi::ScpiServerOptions options;
    options.port = tqivi::scpi::kDefaultPort;
    // Every option accepted here takes a value, so each step consumes a pair of words; --help is
    // the only word that stands alone.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        // A last word with nothing after it can't be told apart from an unknown one at this point,
        // so both cases get this message.
        if (i + 1 >= argc)
            return UsageError("unknown argument or missing value: " + std::string(argument));
        const std::string_view value = argv[++i];
        if (argument == "--port") {
            unsigned port = 0;
            // from_chars into an unsigned rejects a sign, so "-1" fails; the end check refuses
            // trailing text such as "80x", and the range test runs before the narrowing cast, so
            // 70000 is refused rather than wrapped.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc{} || end != value.data() + value.size() || port > 65535)
                return UsageError("--port takes a number from 0 to 65535, not \"" +
                                  std::string(value) + "\"");
            options.port = static_cast<std::uint16_t>(port);
        } else if (argument == "--bind") {
            options.bindAddress = value;
        } else if (argument == "--profile") {
            options.profile = value;
        } else if (argument == "--options") {
            options.modelOptions = value;
        } else {
            return UsageError("unknown argument " + std::string(argument));
        }
    }

    // Without SA_RESTART, so that the signal also ends the server's wait at once.
    struct sigaction action {};
    // The empty-brace initialisation leaves sa_flags at zero, which is what keeps SA_RESTART off.
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    try {
        tqivi::scpi::ScpiServer server(options);
        // With --port 0, the number printed is the one Listen returns, not the 0 that was asked
        // for.
        const auto port = server.Listen();
        std::printf("Serving %.*s (profile %.*s) on %s port %u; Ctrl+C stops.\n",
                    static_cast<int>(server.Profile().identity.size()),
                    server.Profile().identity.data(),
                    static_cast<int>(server.Profile().name.size()), server.Profile().name.data(),
                    options.bindAddress.c_str(), static_cast<unsigned>(port));
        // Flushed because output to a pipe is buffered, and the next call blocks until a signal
        // arrives.
        std::fflush(stdout);
        server.RunForeground(stopRequested);
    } catch (const tqivi::scpi::ScpiServerError& e) {
        std::fprintf(stderr, "tqdcpower-serve: %s\n", e.what());
        return 1;
    }
    return 0;
}
