// Scalar types, special statuses and attribute ids of the DC power class-driver interface.
#pragma once

#include <cstdint>

namespace tqivi {

using ViStatus = std::int32_t;
using ViSession = std::uint32_t;
using ViBoolean = std::uint16_t;
using ViInt16 = std::int16_t;
using ViInt32 = std::int32_t;
using ViReal64 = double;
using ViAttr = std::uint32_t;
using ViChar = char;
using ViConstString = const char*;

inline constexpr ViBoolean VI_TRUE = 1;
inline constexpr ViBoolean VI_FALSE = 0;

/// Status codes are written as the class driver publishes them (unsigned hexadecimal).
constexpr ViStatus StatusFromHex(std::uint32_t hex) { return static_cast<ViStatus>(hex); }

inline constexpr ViStatus VI_SUCCESS = 0;
inline constexpr ViStatus IVI_ERROR_INVALID_VALUE = StatusFromHex(0xBFFA0010u);
inline constexpr ViStatus IVI_ERROR_FUNCTION_NOT_SUPPORTED = StatusFromHex(0xBFFA0011u);
inline constexpr ViStatus IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED = StatusFromHex(0xBFFA0012u);
inline constexpr ViStatus IVI_ERROR_BADCHANNELNAME = StatusFromHex(0xBFFA0020u);
// Statuses of our own class driver (class-driver error family 0xBFFA2000..).
inline constexpr ViStatus IVIDCPWR_ERROR_INVALID_SESSION = StatusFromHex(0xBFFA2001u);
inline constexpr ViStatus IVIDCPWR_ERROR_UNKNOWN_LOGICAL_NAME = StatusFromHex(0xBFFA2002u);
inline constexpr ViStatus IVIDCPWR_ERROR_LOGICAL_NAME_STORE = StatusFromHex(0xBFFA2003u);
inline constexpr ViStatus IVIDCPWR_ERROR_UNKNOWN_DRIVER = StatusFromHex(0xBFFA2004u);
inline constexpr ViStatus IVIDCPWR_ERROR_BAD_OPTION = StatusFromHex(0xBFFA2005u);

/// Buffer sizes the component uses with the class driver.
inline constexpr ViInt32 kAttributeStringSize = 1000;
inline constexpr ViInt32 kErrorMessageSize = 256;

// Attribute ids.
inline constexpr ViAttr IVIDCPWR_ATTR_VOLTAGE_LEVEL = 1250001;
inline constexpr ViAttr IVIDCPWR_ATTR_OVP_ENABLED = 1250002;
inline constexpr ViAttr IVIDCPWR_ATTR_OVP_LIMIT = 1250003;
inline constexpr ViAttr IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR = 1250004;
inline constexpr ViAttr IVIDCPWR_ATTR_CURRENT_LIMIT = 1250005;
inline constexpr ViAttr IVIDCPWR_ATTR_OUTPUT_ENABLED = 1250006;
inline constexpr ViAttr IVIDCPWR_ATTR_TRIGGER_SOURCE = 1250101;
inline constexpr ViAttr IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT = 1250102;
inline constexpr ViAttr IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL = 1250103;
inline constexpr ViAttr IVIDCPWR_ATTR_GROUP_CAPABILITIES = 1050401;
inline constexpr ViAttr IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION = 1050515;
inline constexpr ViAttr IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX = 1050302;
inline constexpr ViAttr IVIDCPWR_ATTR_SIMULATE = 1050005;
inline constexpr ViAttr IVIDCPWR_ATTR_ERROR_ELABORATION = 1050103;
/// True once the session's connection to its instrument is gone for good (closed by the peer,
/// reset, refused); a timeout does not count. Drivers without a connection answer false, and a
/// driver that does not know the attribute is taken as connected.
inline constexpr ViAttr TQIVIDCPWR_ATTR_CONNECTION_LOST = 1150001;

// Values the class defines for the configure calls.
inline constexpr ViInt32 IVIDCPWR_VAL_RANGE_CURRENT = 0;
inline constexpr ViInt32 IVIDCPWR_VAL_RANGE_VOLTAGE = 1;
inline constexpr ViInt32 IVIDCPWR_VAL_CURRENT_REGULATE = 0;
inline constexpr ViInt32 IVIDCPWR_VAL_CURRENT_TRIP = 1;
inline constexpr ViInt32 IVIDCPWR_VAL_TRIG_IMMEDIATE = 0;
inline constexpr ViInt32 IVIDCPWR_VAL_TRIG_EXTERNAL = 1;
inline constexpr ViInt32 IVIDCPWR_VAL_SOFTWARE_TRIG = 2;
inline constexpr ViInt32 IVIDCPWR_VAL_TRIG_LAST = 20;
inline constexpr ViInt32 IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE = 0;
inline constexpr ViInt32 IVIDCPWR_VAL_OUTPUT_CONSTANT_CURRENT = 1;
inline constexpr ViInt32 IVIDCPWR_VAL_OUTPUT_OVER_VOLTAGE = 2;
inline constexpr ViInt32 IVIDCPWR_VAL_OUTPUT_OVER_CURRENT = 3;
inline constexpr ViInt32 IVIDCPWR_VAL_OUTPUT_UNREGULATED = 4;
inline constexpr ViInt32 IVIDCPWR_VAL_MEASURE_CURRENT = 0;
inline constexpr ViInt32 IVIDCPWR_VAL_MEASURE_VOLTAGE = 1;

}  // namespace tqivi
