// The simulated supply's own statuses (specific-driver range 0xBFFA4000..) and its fixed texts.
#pragma once

#include <array>
#include <string_view>

#include "driver/ivi_types.h"

namespace tqivi {

/// The value of IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX.
inline constexpr std::string_view kSimulatedDriverPrefix = "TQSimDCPwr";

inline constexpr ViStatus TQSIMDCPWR_ERROR_NOT_ARMED = StatusFromHex(0xBFFA4001u);
inline constexpr ViStatus TQSIMDCPWR_ERROR_ATTRIBUTE_READ_ONLY = StatusFromHex(0xBFFA4002u);

struct SimulatedStatusText {
    ViStatus status;
    std::string_view text;
};

inline constexpr std::array kSimulatedStatusTexts{
    SimulatedStatusText{TQSIMDCPWR_ERROR_NOT_ARMED,
                        "No output is armed for a software trigger; set the trigger source to "
                        "software and call Initiate first."},
    SimulatedStatusText{TQSIMDCPWR_ERROR_ATTRIBUTE_READ_ONLY,
                        "The attribute is read-only; it cannot be set or checked."},
};

}  // namespace tqivi
