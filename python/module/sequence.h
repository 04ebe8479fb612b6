// Python's sequence protocol over the component's collections.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core_call.h"

namespace tqivi::python {

/// The 0-based position of a Python index (negative counts from the end); IndexError outside.
inline std::size_t Position(pybind11::ssize_t index, std::size_t count) {
    const auto size = static_cast<pybind11::ssize_t>(count);
    if (index < 0) index += size;
    if (index < 0 || index >= size) throw pybind11::index_error("index out of range");
    return static_cast<std::size_t>(index);
}

/// len(), [position] (from 0, negative from the end), ["name"] (KeyError when absent), del by
/// either, and iteration over a copy, so the loop's body may add or remove items. Positions are
/// the collection's own from 1.
template <class Collection, class Class>
void AddSequenceProtocol(Class& type) {
    namespace py = pybind11;
    using ItemPtr = decltype(std::declval<Collection&>().Item(std::string()));
    type.def("__len__",
             [](Collection& c) { return CallCore(Gil::Keep, [&] { return c.Count(); }); });
    type.def(
        "__getitem__",
        [](Collection& c, py::ssize_t index) {
            return CallCore(Gil::Keep, [&] {
                const std::size_t position = Position(index, static_cast<std::size_t>(c.Count()));
                return c.Item(static_cast<std::int32_t>(position + 1));
            });
        },
        py::arg("index"));
    type.def(
        "__getitem__",
        [](Collection& c, const std::string& name) {
            ItemPtr found = CallCore(Gil::Keep, [&] { return c.Item(name); });
            if (!found) throw py::key_error(name);
            return found;
        },
        py::arg("name"));
    type.def("__delitem__", [](Collection& c, py::ssize_t index) {
        CallCore(Gil::Keep, [&] {
            const std::size_t position = Position(index, static_cast<std::size_t>(c.Count()));
            c.Remove(static_cast<std::int32_t>(position + 1));
        });
    });
    type.def("__delitem__", [](Collection& c, const std::string& name) {
        CallCore(Gil::Keep, [&] { c.Remove(name); });
    });
    type.def("__iter__", [](Collection& c) {
        const std::vector<ItemPtr> items =
            CallCore(Gil::Keep, [&] { return std::vector<ItemPtr>(c.begin(), c.end()); });
        return py::iter(py::cast(items));
    });
}

/// `in` and repr for a collection of named items: item in c holds for one of its very objects,
/// or for a name that hasName(c, name) finds; repr shows the names ("<tqivi.Channels [...]>").
template <class Collection, class Item, class Class, class HasName>
void AddMembership(Class& type, const char* pythonName, HasName hasName, const char* doc) {
    namespace py = pybind11;
    using ItemPtr = decltype(std::declval<Collection&>().Item(std::string()));
    type.def(
        "__contains__",
        [hasName](Collection& c, const py::object& item) {
            return CallCore(Gil::Keep, [&] {
                if (py::isinstance<py::str>(item)) return hasName(c, item.cast<std::string>());
                if (!py::isinstance<Item>(item)) return false;
                const ItemPtr wanted = item.cast<ItemPtr>();
                return std::any_of(c.begin(), c.end(),
                                   [&](const ItemPtr& each) { return each == wanted; });
            });
        },
        py::arg("item"), doc);
    type.def("__repr__", [pythonName](Collection& c) {
        py::list names;
        for (const ItemPtr& each : c) names.append(py::str(each->Name()));
        return "<tqivi." + std::string(pythonName) + " " + py::repr(names).cast<std::string>() +
               ">";
    });
}

}  // namespace tqivi::python
