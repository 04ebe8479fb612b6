// `sessions`: what the shared session server holds (key, users, state); and the switch that
// makes the command-line host use it.
#include <ostream>

#include "tqdcpower/shared_sessions.h"

#ifdef TQIVI_SESSION_BUS
#include "tqivi/session_bus.h"
#endif

namespace tqivi::cli {

// Without TQIVI_SESSION_BUS in the build this does nothing, so callers need no check of their own.
void UseSessionServer() {
#ifdef TQIVI_SESSION_BUS
    session_bus::UseBusSessionServer();
#endif
}

int RunSessions(Console& console) {
#ifdef TQIVI_SESSION_BUS
    const auto bus = session_bus::BusFromEnvironment();
    // No bus from the environment means the server is switched off by the variable in
    // kSwitchVariable. That is reported as an error, not printed as an empty table.
    if (!bus) {
        console.err << "tqdcpower sessions: the shared session server is switched off ("
                    << session_bus::kSwitchVariable << ")" << std::endl;
        return kExitError;
    }
    // Listing throws when no server answers; the message is printed and the status is kExitError.
    try {
        const auto sessions = session_bus::ListSharedSessions(*bus);
        console.out << "key\tusers\tstate\n";
        for (const auto& session : sessions)
            console.out << session.key << '\t' << session.users << '\t' << session.state << '\n';
        console.out << std::flush;
        return kExitOk;
    } catch (const std::exception& error) {
        console.err << "tqdcpower sessions: no shared session server: " << error.what()
                    << std::endl;
        return kExitError;
    }
#else
    console.err << "tqdcpower sessions: built without the shared session server (sdbus-c++)"
                << std::endl;
    return kExitError;
#endif
}

}  // namespace tqivi::cli
