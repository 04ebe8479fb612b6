// What a bench file holds: the bag of one control (as tqdcpower bench writes it) or a desktop
// host's state, whose components' bags are nested in it under Component_Item<i>_Bag.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tqivi/property_bag.h"

namespace tqivi::cli {

/// One control of a bench file: the name its host knows it by and its bag.
struct BenchComponent {
    std::string name;
    CPropertyBag bag;
    /// The key its bag is nested under ("Component_Item2_Bag"); empty when the bag is the file's
    /// own (a file of one control).
    std::string bagKey;
};

/// The host state's keys at the top of the file.
inline constexpr std::string_view kRunModeKey = "RunMode";
inline constexpr std::string_view kComponentCountKey = "Component_Count";
/// A host holds at most this many components.
inline constexpr int kMaxBenchComponents = 64;

/// The name a file of one control gives its control, and a host state an unnamed component.
std::string DefaultComponentName(std::size_t position);

/// A host's state (it counts its components) rather than one control's bag.
bool IsHostState(const CPropertyBag& bag);

/// The controls the file's bag holds: for a host state its components in order (read from their
/// nested bags), else the bag itself as one control named DefaultComponentName(1). Throws
/// BenchFileError naming source for a count or a component that is missing or of the wrong kind.
std::vector<BenchComponent> ReadBenchComponents(const CPropertyBag& bag, const std::string& source);

/// A host state of components: RunMode, Component_Count, and per component (from 1)
/// Component_Item<i>_Name and Component_Item<i>_Bag (its bag, nested).
CPropertyBag HostStateBag(bool runMode, const std::vector<BenchComponent>& components);

/// ` (components: "A", "B")`, or ` (components: none)`.
std::string ComponentNamesText(const std::vector<BenchComponent>& components);

}  // namespace tqivi::cli
