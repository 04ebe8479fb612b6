/*
 * Looks up the capability tables by linear scan: GroupName turns a group into its capability text,
 * and FindFunction and FindExtensionGroup turn a name into its enum value, ignoring case.
 */
#include "driver/specific/supply_capabilities.h"

#include "driver/specific/option_string.h"

namespace tqivi::sim {

std::string_view GroupName(Group group) {
    for (const auto& info : kExtensionGroups)
        if (info.group == group) return info.name;
    // kExtensionGroups has no row for Group::Base, so this fallback is how the base group gets its
    // name.
    return "Base";
}

std::optional<Function> FindFunction(std::string_view name) {
    for (const auto& info : kFunctions)
        if (EqualsNoCase(info.name, name)) return info.function;
    return std::nullopt;
}

std::optional<Group> FindExtensionGroup(std::string_view name) {
    for (const auto& info : kExtensionGroups)
        if (EqualsNoCase(info.name, name)) return info.group;
    return std::nullopt;
}

}  // namespace tqivi::sim
