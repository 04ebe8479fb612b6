// tqivi.Configurations and tqivi.Configuration.
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"
#include "core_call.h"
#include "sequence.h"
#include "tqivi/configurations.h"

namespace tqivi::python {

namespace {

using ConfigurationPtr = std::shared_ptr<TQIviConfiguration>;
using Path = std::filesystem::path;

// Only the name is exposed as data; the snapshot itself moves only between the control, this
// object and files.
void AddConfiguration(py::module_& m) {
    py::class_<TQIviConfiguration, ConfigurationPtr> type(
        m, "Configuration",
        "A named snapshot of the control's whole state (settings and channels).");
    type.def_property_readonly("name", [](TQIviConfiguration& c) {
        return CallCore(Gil::Keep, [&] { return c.Name(); });
    });
    // load and store keep the GIL: they copy between the control and the snapshot in memory,
    // whereas import_file and export_file release it while the file is read or written.
    type.def(
        "load", [](TQIviConfiguration& c) { CallCore(Gil::Keep, [&] { c.Load(); }); },
        "Resets the control to its defaults, then puts this snapshot into it.");
    type.def(
        "store", [](TQIviConfiguration& c) { CallCore(Gil::Keep, [&] { c.Store(); }); },
        "Captures the control's current state as this snapshot.");
    type.def(
        "import_file",
        [](TQIviConfiguration& c, const Path& path) {
            CallCore(Gil::Release, [&] { c.Import(path); });
        },
        py::arg("path"), "Replaces the snapshot by the one in a .tqc file; the name stays.");
    type.def(
        "export_file",
        [](TQIviConfiguration& c, const Path& path) {
            CallCore(Gil::Release, [&] { c.Export(path); });
        },
        py::arg("path"), "Writes the snapshot (not the name) to a .tqc file.");
    // The repr follows Channel's: the name read under the core lock, quoted by the repr of a str.
    type.def("__repr__", [](TQIviConfiguration& c) {
        return "<tqivi.Configuration " +
               py::repr(py::str(CallCore(Gil::Keep, [&] { return c.Name(); })))
                   .cast<std::string>() +
               ">";
    });
}

// Unlike Channels, names here are compared with case and may repeat, so membership scans every
// configuration for an exact match.
void AddConfigurationCollection(py::module_& m) {
    using Collection = TQIviConfigurations;
    py::class_<Collection, std::shared_ptr<Collection>> type(
        m, "Configurations", R"(The configurations of a control, in order.

configurations[i] counts from 0 (negative from the end); configurations["name"] finds the first
one of exactly that name (with case). Names need not be unique.)");
    AddSequenceProtocol<Collection>(type);
    AddMembership<Collection, TQIviConfiguration>(
        type, "Configurations",
        [](Collection& c, const std::string& name) {
            // any_of stops at the first match; an empty collection answers False.
            return std::any_of(c.begin(), c.end(), [&](const ConfigurationPtr& configuration) {
                return configuration->Name() == name;
            });
        },
        "A name (with case, as configurations[name] finds it) or a Configuration.");
    type.def(
        "add",
        [](Collection& c, const std::string& name, const std::optional<Path>& path) {
            // None for path reaches the core as an empty Path through value_or; the GIL is
            // released because Add may read a file.
            return CallCore(Gil::Release, [&] { return c.Add(name, path.value_or(Path{})); });
        },
        py::arg("name"), py::arg("path") = py::none(),
        "Appends a configuration holding the control's current state, or the snapshot of the "
        ".tqc file at path.");
}

}  // namespace

// Registers Configuration before Configurations, whose members return it.
void AddConfigurations(py::module_& m) {
    AddConfiguration(m);
    AddConfigurationCollection(m);
}

}  // namespace tqivi::python
