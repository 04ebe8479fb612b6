// `serve`: the simulated supply served as a SCPI instrument until Ctrl-C.
#include <chrono>
#include <ostream>

#include "serve/scpi_server.h"
#include "serve/vxi11_server.h"
#include "tqdcpower/commands.h"

namespace tqivi::cli {

int RunServe(const ServeOptions& options, Console& console) {
    scpi::ScpiServerOptions server;
    server.bindAddress = options.bindAddress;
    server.port = options.port;
    server.profile = options.profile;
    server.modelOptions = options.modelOptions;
    server.identity = options.identity;
    server.maxClients = options.maxClients;
    // The idle timeout is given in whole seconds.
    server.idleTimeout = std::chrono::seconds(options.idleSeconds);
    server.usbtmcPath = options.usbtmcPath;
    server.pseudoTerminal = options.pseudoTerminal;
    try {
        // The options are moved into the server and not used again here.
        scpi::ScpiServer instrument(std::move(server));
        // The VXI-11 server is always built over the SCPI instrument but started only with
        // --vxi11.
        scpi::Vxi11Server vxi11(instrument, options.bindAddress);
        // The port printed is the one Start returns, not options.port.
        const std::uint16_t port = instrument.Start();
        // core stays 0 without --vxi11; it is printed only when VXI-11 runs.
        const std::uint16_t core = options.vxi11 ? vxi11.Start() : 0;
        const auto& profile = instrument.Profile();
        console.out << "Serving " << instrument.Identity() << " (profile " << profile.name
                    << ") on " << options.bindAddress << " port " << port;
        if (!options.usbtmcPath.empty()) console.out << ", usbtmc " << options.usbtmcPath;
        if (!instrument.PseudoTerminal().empty())
            console.out << ", serial ASRL" << instrument.PseudoTerminal() << "::INSTR";
        console.out << "; Ctrl+C stops." << std::endl;
        if (options.vxi11)
            console.out << "Answering VXI-11 as TCPIP0::" << options.bindAddress
                        << "::" << scpi::kVxi11Device << "::INSTR (core channel on port " << core
                        << ")." << std::endl;
        // The server answers on its own thread; this one only waits for the user to stop it.
        while (console.interrupted == nullptr || *console.interrupted == 0)
            console.clock.Wait(std::chrono::milliseconds(100));
        // VXI-11 stops before the instrument it answers for.
        vxi11.Stop();
        instrument.Stop();
    } catch (const scpi::Vxi11ServerError& error) {
        console.err << "tqdcpower serve: " << error.what() << std::endl;
        // A failure of either server ends the command with kExitError.
        return kExitError;
    } catch (const scpi::ScpiServerError& error) {
        console.err << "tqdcpower serve: " << error.what() << std::endl;
        return kExitError;
    }
    // A stop always gives 130, even after SIGTERM, since InterruptedStatus is not consulted.
    return kExitInterrupted;
}

}  // namespace tqivi::cli
