/*
 * Creates the module's one exception class, with code, message and source defaulted as class
 * attributes, and registers a translator that turns a TQIviError thrown from any bound call into
 * that class. The translator builds an instance with the description as its argument, copies the
 * error's number, description and source onto it, and sets it as the pending Python exception.
 */
#include "errors.h"

#include <exception>

#include "tqivi/error.h"

namespace tqivi::python {

namespace {
PyObject* errorType = nullptr;  // owned by the module
}

void AddErrors(py::module_& module) {
    py::dict defaults;
    defaults["code"] = 0;
    defaults["message"] = "";
    defaults["source"] = "";
    errorType = PyErr_NewExceptionWithDoc(
        "tqivi.Error",
        "An error of the component.\n\n"
        "code: the number a host sees, the negated control code (-31600 for 31600).\n"
        "message: the description (the table's message, then the object path in parentheses).\n"
        "source: the member that failed (\"Initiate\", \"Measure\", ...).",
        PyExc_Exception, defaults.ptr());
    // A failed class creation leaves its Python error pending, which this raises out of module
    // initialisation.
    if (errorType == nullptr) throw py::error_already_set();
    module.attr("Error") = py::reinterpret_steal<py::object>(errorType);

    // The translator's type takes the pointer by value.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            // Exceptions other than TQIviError leave the lambda uncaught, so pybind11 passes them
            // to its other translators.
            if (thrown) std::rethrow_exception(thrown);
        } catch (const TQIviError& error) {
            py::object raised = py::handle(errorType)(error.Description());
            raised.attr("code") = error.Number();
            raised.attr("message") = error.Description();
            raised.attr("source") = error.Source();
            PyErr_SetObject(errorType, raised.ptr());
        }
    });
}

}  // namespace tqivi::python
