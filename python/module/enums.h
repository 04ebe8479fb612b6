// The component's enumerations as Python enum classes, made from the C++ constants.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace tqivi::python {

namespace py = pybind11;

/// The Python enum classes, owned by the module.
struct EnumTypes {
    py::handle reInitBehavior;
    py::handle extensions;
    py::handle queryFlags;
    py::handle uiStyle;
    py::handle outputState;
    py::handle measurement;
    py::handle currentLimitBehavior;
    py::handle outputRangeMode;
    py::handle triggerSource;
};

/// Creates the classes as attributes of module (IntEnum, or IntFlag for the bit sets).
void AddEnums(py::module_& module);
const EnumTypes& Enums();

/// value as a member of type; a value outside the list (stored unchecked) stays a plain int.
py::object EnumValue(py::handle type, std::int32_t value);

}  // namespace tqivi::python
