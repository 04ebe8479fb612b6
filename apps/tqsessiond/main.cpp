// tqsessiond: the shared session server. Owns the driver sessions that programs share, on the
// session bus (or the system bus with --system), until SIGTERM or Ctrl+C.
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <string_view>
#include <thread>

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IConnection.h>

#include "bus_service.h"
#include "session_registry.h"
#include "tqivi/class_driver.h"
#include "tqivi/session_bus.h"

namespace {

constexpr std::string_view kUsage = R"(usage: tqsessiond [--system]

Serves driver sessions shared between programs on the session bus (the system bus with
--system) under the name org.tqivi.SessionServer, until SIGTERM or Ctrl+C. Sessions open
logical names of this user's logical-name store (TQIVI_LOGICAL_NAMES, else
~/.config/tqivi/logical-names.toml). See docs/session-server.md.
)";

void Report(const sdbus::Error& error) {
    std::cerr << "tqsessiond: " << error.getMessage() << " (" << error.getName() << ")"
              << std::endl;
}

/// Runs the event loop until SIGINT or SIGTERM, which a thread of its own waits for (they are
/// blocked in every thread), or until the bus goes. Returns the exit status.
int Serve(sdbus::IConnection& connection, const sigset_t& signals) {
    std::thread stopper([&connection, signals] {
        int received = 0;
        sigwait(&signals, &received);
        connection.leaveEventLoop();
    });
    int status = 0;
    try {
        connection.enterEventLoop();
    } catch (const sdbus::Error& error) {
        Report(error);
        status = 1;
    }
    pthread_kill(stopper.native_handle(), SIGTERM);  // when the loop ended of itself
    stopper.join();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    bool systemBus = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--system") {
            systemBus = true;
        } else {
            const bool help = argument == "--help" || argument == "-h";
            (help ? std::cout : std::cerr) << kUsage;
            return help ? 0 : 2;
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        auto connection =
            systemBus ? sdbus::createSystemBusConnection() : sdbus::createSessionBusConnection();
        tqsessiond::SessionRegistry registry(tqivi::DefaultClassDriver());
        tqsessiond::BusService service(*connection, registry);
        connection->requestName(tqivi::session_bus::kServiceName);
        std::cout << "tqsessiond: serving " << tqivi::session_bus::kServiceName << " on the "
                  << (systemBus ? "system" : "session") << " bus" << std::endl;
        // The driver sessions close with the registry, whichever way the loop ended.
        return Serve(*connection, signals);
    } catch (const sdbus::Error& error) {
        Report(error);
        return 1;
    }
}
