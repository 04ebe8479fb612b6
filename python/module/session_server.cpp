// The shared session server switch of the module: on as the module loads (unless
// TQIVI_SESSION_SERVER=off), off or on again with tqivi.use_session_server.
#include <stdexcept>

#include "bindings.h"
#include "tqivi/session_server.h"

#ifdef TQIVI_SESSION_BUS
#include "tqivi/session_bus.h"
#endif

namespace tqivi::python {

namespace {

void UseSessionServer(bool use) {
    if (!use) {
        SetDefaultSessionServer({});
        return;
    }
#ifdef TQIVI_SESSION_BUS
    SetDefaultSessionServer(session_bus::BusSessionServer(
        session_bus::BusFromEnvironment().value_or(session_bus::Bus::Session)));
#else
    throw std::runtime_error("this build of tqivi has no shared session server (sdbus-c++)");
#endif
}

}  // namespace

void AddSessionServer(py::module_& m) {
#ifdef TQIVI_SESSION_BUS
    session_bus::UseBusSessionServer();
#endif
    m.def("use_session_server", &UseSessionServer, py::arg("use"),
          R"(Whether DCPower objects created from now on share their driver sessions with other
programs through the shared session server (tqsessiond on the session bus) when it runs. On as
the module loads unless TQIVI_SESSION_SERVER=off; with the server absent the sessions are
opened directly, without an error.)");
}

}  // namespace tqivi::python
