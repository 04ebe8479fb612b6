// The simulated supply's own statuses (specific-driver range 0xBFFA4000..) and its fixed texts.
#pragma once

#include <array>
#include <string_view>

#include "driver/specific/status_texts.h"
#include "tqivi/ivi_types.h"

namespace tqivi {

/// The value of IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX.
inline constexpr std::string_view kSimulatedDriverPrefix = "TQSimDCPwr";

inline constexpr ViStatus TQSIMDCPWR_ERROR_NOT_ARMED = StatusFromHex(0xBFFA4001u);
inline constexpr ViStatus TQSIMDCPWR_ERROR_ATTRIBUTE_READ_ONLY = StatusFromHex(0xBFFA4002u);

inline constexpr std::array kSimulatedStatusTexts{
    StatusText{TQSIMDCPWR_ERROR_NOT_ARMED,
               "No output is armed for a software trigger; set the trigger source to "
               "software and call Initiate first."},
    StatusText{TQSIMDCPWR_ERROR_ATTRIBUTE_READ_ONLY, kReadOnlyAttributeText},
};

}  // namespace tqivi
