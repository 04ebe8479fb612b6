// The attributes every specific driver knows by id (the session-wide ones here, the per-output
// ones in specific/output_attributes.h) and the texts of the errors about them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "driver/specific/supply_capabilities.h"
#include "tqivi/ivi_types.h"

namespace tqivi {

/// A session-wide attribute; all are read-only.
struct SessionAttribute {
    ViAttr id;
    std::string_view name;
    std::string_view type;
};

inline constexpr std::array kSessionAttributes{
    SessionAttribute{IVIDCPWR_ATTR_GROUP_CAPABILITIES, "group capabilities", "ViString"},
    SessionAttribute{IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, "driver prefix", "ViString"},
    SessionAttribute{IVIDCPWR_ATTR_ERROR_ELABORATION, "error elaboration", "ViString"},
    SessionAttribute{IVIDCPWR_ATTR_SIMULATE, "simulate", "ViBoolean"},
    SessionAttribute{TQIVIDCPWR_ATTR_CONNECTION_LOST, "connection lost", "ViBoolean"},
    SessionAttribute{IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, "class version",
                     "ViInt32"},
};

/// The session attribute with that id, provided it has that type; otherwise nullptr.
const SessionAttribute* FindSessionAttribute(ViAttr id, std::string_view type);

/// "attribute 1250001 (voltage level)"
std::string AttributeLabel(ViAttr id, std::string_view name);

/// Why id is no attribute of type: "attribute 1250001 (voltage level) is ViReal64, not ViInt32",
/// or for an id that no table has, "attribute 42 is not supported by <driver>".
std::string UnsupportedAttributeText(ViAttr id, std::string_view type, std::string_view driver);

/// The value of IVIDCPWR_ATTR_GROUP_CAPABILITIES: "IviDCPwrBase" followed by ",IviDCPwr<name>"
/// for each extension group in groups.
std::string GroupCapabilities(const sim::GroupSet& groups);

}  // namespace tqivi
