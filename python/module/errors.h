// tqivi.Error: the one Python exception of the module, made from the component's TQIviError.
#pragma once

#include <pybind11/pybind11.h>

namespace tqivi::python {

namespace py = pybind11;

/// Creates tqivi.Error and registers the translation of TQIviError into it.
void AddErrors(py::module_& module);

}  // namespace tqivi::python
