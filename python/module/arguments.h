// Arguments of the module's members read from any Python object, so that a value of the wrong
// type is refused in the module's own words, naming the parameter and the type it takes.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <type_traits>

namespace tqivi::python {

namespace py = pybind11;

/// A member of the enum class type, an int, or a member's name in any case ("voltage" for
/// Measurement.VOLTAGE). TypeError for another type, ValueError for a name type does not have;
/// both name parameter.
std::int32_t EnumArgument(py::handle value, py::handle type, const char* parameter);

/// A real number: an int, a float, a NumPy scalar (not a bool, not text); TypeError naming
/// parameter otherwise.
double NumberArgument(py::handle value, const char* parameter);

/// A bool; TypeError naming parameter otherwise (1 and "yes" are no switch settings).
bool BoolArgument(py::handle value, const char* parameter);

/// An int (not a bool); TypeError naming parameter otherwise, ValueError outside 32 bits.
std::int32_t IntArgument(py::handle value, const char* parameter);

/// A str; TypeError naming parameter otherwise.
std::string TextArgument(py::handle value, const char* parameter);

/// The argument as the setting's type takes it (one of the above).
template <class Value>
Value SettingArgument(py::handle value, const char* parameter) {
    if constexpr (std::is_same_v<Value, double>)
        return NumberArgument(value, parameter);
    else if constexpr (std::is_same_v<Value, bool>)
        return BoolArgument(value, parameter);
    else if constexpr (std::is_same_v<Value, std::int32_t>)
        return IntArgument(value, parameter);
    else
        return TextArgument(value, parameter);
}

}  // namespace tqivi::python
