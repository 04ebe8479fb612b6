// The SCPI driver's own statuses (specific-driver range 0xBFFA4000..) and their fixed texts.
#pragma once

#include <array>
#include <string_view>

#include "driver/specific/status_texts.h"
#include "tqivi/ivi_types.h"

namespace tqivi {

/// The value of IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX.
inline constexpr std::string_view kScpiDriverPrefix = "TQScpiDCPwr";

// The low parts stay below 0x64 so that no status folds onto one of the control's own codes.
inline constexpr ViStatus TQSCPIDCPWR_ERROR_INSTRUMENT = StatusFromHex(0xBFFA4011u);
inline constexpr ViStatus TQSCPIDCPWR_ERROR_BAD_RESOURCE = StatusFromHex(0xBFFA4012u);
inline constexpr ViStatus TQSCPIDCPWR_ERROR_CONNECT = StatusFromHex(0xBFFA4013u);
inline constexpr ViStatus TQSCPIDCPWR_ERROR_TIMEOUT = StatusFromHex(0xBFFA4014u);
inline constexpr ViStatus TQSCPIDCPWR_ERROR_CONNECTION_CLOSED = StatusFromHex(0xBFFA4015u);
inline constexpr ViStatus TQSCPIDCPWR_ERROR_REPLY_TOO_LONG = StatusFromHex(0xBFFA4016u);
inline constexpr ViStatus TQSCPIDCPWR_ERROR_BAD_REPLY = StatusFromHex(0xBFFA4017u);
inline constexpr ViStatus TQSCPIDCPWR_ERROR_ATTRIBUTE_READ_ONLY = StatusFromHex(0xBFFA4018u);
inline constexpr ViStatus TQSCPIDCPWR_ERROR_CANCELLED = StatusFromHex(0xBFFA4019u);

/// Fixed texts; TQSCPIDCPWR_ERROR_INSTRUMENT takes the instrument's own text instead.
inline constexpr std::array kScpiStatusTexts{
    StatusText{TQSCPIDCPWR_ERROR_BAD_RESOURCE,
               "The resource is not a socket address of the form "
               "TCPIP0::<host>[::<port>]::SOCKET."},
    StatusText{TQSCPIDCPWR_ERROR_CONNECT, "The instrument could not be reached."},
    StatusText{TQSCPIDCPWR_ERROR_TIMEOUT, "The instrument did not answer within the I/O timeout."},
    StatusText{TQSCPIDCPWR_ERROR_CANCELLED,
               "The wait for the instrument was cancelled by the host."},
    StatusText{TQSCPIDCPWR_ERROR_CONNECTION_CLOSED,
               "The connection to the instrument was closed; close the session and "
               "initialize again."},
    StatusText{TQSCPIDCPWR_ERROR_REPLY_TOO_LONG,
               "The instrument sent a reply longer than the driver accepts; close the "
               "session and initialize again."},
    StatusText{TQSCPIDCPWR_ERROR_BAD_REPLY,
               "The instrument's reply is not what the query asks for."},
    StatusText{TQSCPIDCPWR_ERROR_ATTRIBUTE_READ_ONLY, kReadOnlyAttributeText},
};

}  // namespace tqivi
