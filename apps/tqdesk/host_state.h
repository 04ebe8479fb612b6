// The desktop host's state as a bench file: its mode and each component's name and saved bag.
// A file of one control (tqdcpower bench) opens as one component.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shared/bench_components.h"
#include "tqivi/property_bag.h"

namespace tqivi::desk {

/// One component as saved: the name the host knows it by and the bag WriteProperties filled.
using SavedComponent = cli::BenchComponent;

struct HostState {
    bool runMode = true;
    std::vector<SavedComponent> components;
    /// The file held one control's bag, not a host's state.
    bool oneControl = false;
};

/// The state as a property bag (cli::HostStateBag).
CPropertyBag HostStateBag(const HostState& state);
/// Reads what HostStateBag wrote, or a bag of one control as one component; throws
/// cli::BenchFileError for a count or a component that is missing or of the wrong kind.
HostState ReadHostState(const CPropertyBag& bag, const std::string& source);

/// Saves through the shared bench-file writer (atomically); throws cli::BenchFileError.
void SaveHostState(const std::filesystem::path& path, const HostState& state);
/// Loads through the shared bench-file reader; throws cli::BenchFileError.
HostState LoadHostState(const std::filesystem::path& path);

}  // namespace tqivi::desk
