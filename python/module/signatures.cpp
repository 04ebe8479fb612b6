#include "signatures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tqivi::python {

namespace {

/// The parameters of "name(a: T, b: U = 1) -> R": {"a: T", "b: U = 1"}; none when the text is
/// not one such signature.
bool Parameters(std::string_view doc, std::string_view name, std::vector<std::string>& out) {
    if (!doc.starts_with(name) || doc.size() <= name.size() || doc[name.size()] != '(')
        return false;
    int depth = 0;
    std::string current;
    for (std::size_t i = name.size() + 1; i < doc.size(); ++i) {
        const char c = doc[i];
        if (depth == 0 && (c == ',' || c == ')')) {
            if (!current.empty()) out.push_back(current);
            current.clear();
            if (c == ')') return true;
            continue;
        }
        if (c == '[' || c == '(' || c == '<') ++depth;
        if (c == ']' || c == ')' || c == '>') --depth;
        if (c == '\n') return false;
        if (!(current.empty() && c == ' ')) current += c;
    }
    return false;
}

/// "a: T = 1" as a text signature's "a=1"; the first one must be the instance, "self" (not
/// "$self": pybind11's functions have a __self__, which would make inspect drop it twice).
std::string TextParameter(const std::string& parameter, bool first) {
    if (first) return parameter.starts_with("self") ? "self" : "<";
    const std::size_t colon = parameter.find(':');
    const std::size_t equals = parameter.find(" = ");
    std::string text = parameter.substr(0, std::min(colon, equals));
    if (equals != std::string::npos) text += "=" + parameter.substr(equals + 3);
    return text;
}

void AddTextSignature(PyObject* function) {
    if (function == nullptr || !PyCFunction_Check(function)) return;
    PyMethodDef* method = reinterpret_cast<PyCFunctionObject*>(function)->m_ml;
    if (method->ml_doc == nullptr || method->ml_name == nullptr) return;
    const std::string_view doc = method->ml_doc;
    std::vector<std::string> parameters;
    if (doc.find("\n--\n\n") != std::string_view::npos ||
        !Parameters(doc, method->ml_name, parameters))
        return;
    std::string text = std::string(method->ml_name) + "(";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // A default other than a plain literal cannot be spelt, nor an overload set's
        // (*args, **kwargs): no signature then.
        const std::string parameter = TextParameter(parameters[i], i == 0);
        if (parameter.find('<') != std::string::npos) return;
        text += (i == 0 ? "" : ", ") + parameter;
    }
    text += ")\n--\n\n" + std::string(doc);
    // pybind11 frees the docstring it holds when the function goes: it frees this one then.
    char* old = const_cast<char*>(method->ml_doc);
    method->ml_doc = strdup(text.c_str());
    std::free(old);
}

}  // namespace

void AddTextSignatures(py::module_& module) {
    for (const auto& item : module.attr("__dict__").cast<py::dict>()) {
        const py::handle type = item.second;
        if (!PyType_Check(type.ptr()) || !py::hasattr(type, "__dict__") ||
            PyObject_IsSubclass(type.ptr(), PyExc_BaseException) == 1)
            continue;
        for (const py::handle member : type.attr("__dict__").attr("values")()) {
            PyObject* value = member.ptr();
            if (PyInstanceMethod_Check(value))
                AddTextSignature(PyInstanceMethod_GET_FUNCTION(value));
        }
    }
}

}  // namespace tqivi::python
