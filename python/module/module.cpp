// The tqivi Python module: the component's control, channels and configurations.
#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "bindings.h"
#include "enums.h"
#include "errors.h"
#include "events.h"
#include "polling.h"
#include "signatures.h"

namespace tqivi::python {

// Both classes are held by shared_ptr, matching the shared_ptrs that Event::Connect returns and
// that DCPower's event properties hand out, so Python shares ownership with the C++ side.
void AddEvents(py::module_& m) {
    py::class_<Connection, std::shared_ptr<Connection>>(m, "Connection",
                                                        "One callable connected to an event.")
        .def("disconnect", &Connection::Disconnect, "Stops the deliveries; twice does nothing.")
        .def_property_readonly("connected", [](const Connection& c) { return c.connected; })
        .def_property_readonly("callback", [](const Connection& c) { return c.callback; });
    py::class_<Event, std::shared_ptr<Event>>(m, "Event", R"(One event of a control.

connect(callable) returns a Connection; callables are called in connection order, on the thread
that runs the core (the caller's, or the background poller's). An exception a callable raises
reaches the caller of the operation that raised the event, after the other callables ran.)")
        .def("connect", &Event::Connect, py::arg("callback"),
             "Calls callback with the event's arguments from now on.")
        .def(
            "disconnect",
            [](Event& e, const py::object& target) {
                // A Connection argument disconnects just that connection and reports 1, even if it
                // was already disconnected. Any other object goes to Event::Disconnect, which
                // compares it by == against every connected callback.
                if (py::isinstance<Connection>(target)) {
                    target.cast<Connection&>().Disconnect();
                    return std::size_t{1};
                }
                return e.Disconnect(target);
            },
            py::arg("callback"),
            "Disconnects a Connection, or every connection of a callable; returns how many.")
        .def("__len__", &Event::Count)
        .def("__repr__", [](const Event& e) { return "<tqivi.Event " + e.Name() + ">"; });
}

}  // namespace tqivi::python

// The Add calls run in this order; AddTextSignatures comes after every class is added because it
// walks the classes already in the module's dict, so a class added later would keep docstrings
// without a text signature.
PYBIND11_MODULE(tqivi, m) {
    namespace py = pybind11;
    namespace tp = tqivi::python;
    m.doc() =
        "A programmable DC power supply as a Python object: tqivi.DCPower, its channels, "
        "configurations and events.";
#ifdef TQIVI_VERSION_TEXT
    // The attribute exists only in builds that define the version macro.
    m.attr("__version__") = TQIVI_VERSION_TEXT;
#endif
    tp::AddEnums(m);
    tp::AddErrors(m);
    tp::AddEvents(m);
    tp::AddChannels(m);
    tp::AddConfigurations(m);
    tp::AddSupply(m);
    tp::AddSessionServer(m);
    tp::AddTextSignatures(m);
    // The background thread must be gone before the interpreter is.
    py::module_::import("atexit").attr("register")(
        py::cpp_function([] { tp::ShutDownBackground(); }));
}
