// Python's sequence indexing over the component's collections.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

namespace tqivi::python {

/// The 0-based position of a Python index (negative counts from the end); IndexError outside.
inline std::size_t Position(pybind11::ssize_t index, std::size_t count) {
    const auto size = static_cast<pybind11::ssize_t>(count);
    if (index < 0) index += size;
    if (index < 0 || index >= size) throw pybind11::index_error("index out of range");
    return static_cast<std::size_t>(index);
}

}  // namespace tqivi::python
