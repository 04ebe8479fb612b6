// The classes of the Python module, each added by its own function.
#pragma once

#include <pybind11/pybind11.h>

namespace tqivi::python {

namespace py = pybind11;

void AddSupply(py::module_& module);
void AddChannels(py::module_& module);
void AddConfigurations(py::module_& module);
void AddEvents(py::module_& module);
void AddSessionServer(py::module_& module);

}  // namespace tqivi::python
