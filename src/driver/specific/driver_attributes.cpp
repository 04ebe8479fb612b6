/*
 * Looks up attributes by id across the per-output tables and the session table, and builds the
 * error and capability texts that name them.
 */
#include "driver/specific/driver_attributes.h"

#include "driver/specific/output_attributes.h"

namespace tqivi {

const SessionAttribute* FindSessionAttribute(ViAttr id, std::string_view type) {
    // Both the id and the type must match; a known session id asked for with another type gives
    // nullptr.
    const auto* found = sim::FindAttribute(kSessionAttributes, id);
    return found != nullptr && found->type == type ? found : nullptr;
}

std::string AttributeLabel(ViAttr id, std::string_view name) {
    return "attribute " + std::to_string(id) + " (" + std::string(name) + ")";
}

std::string UnsupportedAttributeText(ViAttr id, std::string_view type, std::string_view driver) {
    const auto mismatch = [&](std::string_view name, std::string_view actual) {
        return AttributeLabel(id, name) + " is " + std::string(actual) + ", not " +
               std::string(type);
    };
    // The tables are searched in order real, integer, boolean, session; the first one holding the
    // id supplies the name and true type for the mismatch text.
    if (const auto* a = sim::FindAttribute(sim::kRealAttributes, id))
        return mismatch(a->name, "ViReal64");
    if (const auto* b = sim::FindAttribute(sim::kInt32Attributes, id))
        return mismatch(b->name, "ViInt32");
    if (const auto* c = sim::FindAttribute(sim::kBooleanAttributes, id))
        return mismatch(c->name, "ViBoolean");
    if (const auto* d = sim::FindAttribute(kSessionAttributes, id))
        return mismatch(d->name, d->type);
    // Only an id found in no table gets the "not supported" text.
    return "attribute " + std::to_string(id) + " is not supported by " + std::string(driver);
}

std::string GroupCapabilities(const sim::GroupSet& groups) {
    std::string text = "IviDCPwrBase";
    // Groups appear in kExtensionGroups order, whatever order they were set in, e.g.
    // "IviDCPwrBase,IviDCPwrTrigger".
    for (const auto& group : sim::kExtensionGroups)
        if (groups.test(sim::Bit(group.group))) text += ",IviDCPwr" + std::string(group.name);
    return text;
}

}  // namespace tqivi
