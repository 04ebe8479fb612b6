/*
 * Converts Python objects into the C++ argument types of the core, checking types strictly so that
 * a bool never passes as an int or a number. Each checker refuses a wrong type through WrongType,
 * whose py::type_error names the parameter, what it takes and the class of what it got; range and
 * name failures raise py::value_error instead. EnumArgument hands ints on to IntArgument, so an
 * enum member, being an int, goes through the same 32-bit check.
 */
#include "arguments.h"

#include <limits>
#include <string>

namespace tqivi::python {

namespace {

// The class name rather than the repr, so passing 1.5 for an int reads "takes an int, not float".
std::string TypeName(py::handle value) {
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

[[noreturn]] void WrongType(py::handle value, const char* parameter, const std::string& expected) {
    throw py::type_error(std::string(parameter) + " takes " + expected + ", not " +
                         TypeName(value));
}

// bool is a subclass of int in Python, so every int or number check must refuse it explicitly.
bool IsBool(py::handle value) { return py::isinstance<py::bool_>(value); }

}  // namespace

std::int32_t EnumArgument(py::handle value, py::handle type, const char* parameter) {
    const std::string typeName = py::str(type.attr("__name__")).cast<std::string>();
    if (py::isinstance<py::str>(value)) {
        // Upper-casing lets "voltage" find VOLTAGE; lookup is by name in __members__, so an alias
        // name is found as well.
        const py::object name = value.attr("upper")();
        const py::dict members = type.attr("__members__");
        if (!members.contains(name)) {
            std::string names;
            // Joins every member name with ", " so that the error lists the accepted choices.
            for (const auto item : members)
                names += (names.empty() ? "" : ", ") + py::str(item.first).cast<std::string>();
            throw py::value_error(std::string(parameter) + ": " +
                                  py::repr(value).cast<std::string>() + " is not a " + typeName +
                                  " (" + names + ")");
        }
        return members[name].cast<std::int32_t>();
    }
    // An enum member passes here as an int, and its value is what reaches the core.
    if (!py::isinstance<py::int_>(value) || IsBool(value))
        WrongType(value, parameter, "a " + typeName + ", its name or an int");
    return IntArgument(value, parameter);
}

double NumberArgument(py::handle value, const char* parameter) {
    // Any real number (NumPy's too), but not a switch setting.
    if (IsBool(value) || PyNumber_Check(value.ptr()) == 0 || PyComplex_Check(value.ptr()) != 0)
        WrongType(value, parameter, "a number (float or int)");
    // py::float_ calls float() on the object, which NumPy scalars and any class with __float__
    // answer.
    return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
}

bool BoolArgument(py::handle value, const char* parameter) {
    if (!IsBool(value)) WrongType(value, parameter, "a bool");
    return value.cast<bool>();
}

std::string TextArgument(py::handle value, const char* parameter) {
    if (!py::isinstance<py::str>(value)) WrongType(value, parameter, "a str");
    return value.cast<std::string>();
}

std::int32_t IntArgument(py::handle value, const char* parameter) {
    if (IsBool(value) || !py::isinstance<py::int_>(value)) WrongType(value, parameter, "an int");
    // Casting to long long first lets the check below see values beyond 32 bits and refuse them
    // with ValueError.
    const auto number = value.cast<long long>();
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        throw py::value_error(std::string(parameter) + ": " + std::to_string(number) +
                              " is outside the 32-bit range");
    return static_cast<std::int32_t>(number);
}

}  // namespace tqivi::python
