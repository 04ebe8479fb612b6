// Signatures that inspect.signature and editors read: pybind11 writes each function's signature
// as the first line of its docstring, which CPython reads only in its own form.
#pragma once

#include <pybind11/pybind11.h>

namespace tqivi::python {

namespace py = pybind11;

/// Puts, before the docstring of every method of the module's classes that has one signature,
/// that signature as CPython's text signature ("measure(self, measurement)\n--\n\n"), so
/// that inspect.signature finds its parameters. Call once every class is defined.
void AddTextSignatures(py::module_& module);

}  // namespace tqivi::python
