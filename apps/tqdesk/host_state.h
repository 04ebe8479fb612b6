// The desktop host's state as a bench file: its mode and each component's name and saved bag.
#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tqivi/property_bag.h"

namespace tqivi::desk {

/// One component as saved: the name the host knows it by and the bag WriteProperties filled.
struct SavedComponent {
    std::string name;
    CPropertyBag bag;
};

struct HostState {
    bool runMode = true;
    std::vector<SavedComponent> components;
};

/// The state as a property bag: "RunMode", "Component_Count", and per component (from 1)
/// "Component_Item<i>_Name" and "Component_Item<i>_Bag" (the component's bag, nested).
CPropertyBag HostStateBag(const HostState& state);
/// Reads what HostStateBag wrote; throws cli::BenchFileError for a count or a component that is
/// missing or of the wrong kind.
HostState ReadHostState(const CPropertyBag& bag, const std::string& source);

/// Saves through the shared bench-file writer (atomically); throws cli::BenchFileError.
void SaveHostState(const std::filesystem::path& path, const HostState& state);
/// Loads through the shared bench-file reader; throws cli::BenchFileError.
HostState LoadHostState(const std::filesystem::path& path);

}  // namespace tqivi::desk
