// The resource strings a SCPI session is opened at (VISA syntax), one form per kind of
// connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "driver/scpi/vxi11_transport.h"

namespace tqivi::scpi {

/// The raw-socket port of LXI instruments, taken when the resource names none.
inline constexpr std::uint16_t kDefaultPort = 5025;

/// "TCPIP0::<host>[::<port>]::SOCKET"
struct SocketAddress {
    std::string host;
    std::uint16_t port = kDefaultPort;
};

/// "USB0::<vid>::<pid>::<serial>[::INSTR]", looked up among the kernel's usbtmc devices, or the
/// device file given directly ("/dev/usbtmc0"): then path is set and the rest is not.
struct UsbtmcAddress {
    std::string path;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string serial;
};

/// "ASRL/dev/ttyUSB0::INSTR", or "ASRL<n>::INSTR" for /dev/ttyS<n-1>.
struct SerialAddress {
    std::string path;
};

using ScpiResource = std::variant<SocketAddress, UsbtmcAddress, SerialAddress, Vxi11Address>;

/// Parses any of the forms above and "TCPIP[n]::<host>[::<device>]::INSTR" for VXI-11 (device
/// "inst0" when none is named); the words in any case, an IPv6 host in brackets. Returns nothing
/// and the problem in error for anything else.
std::optional<ScpiResource> ParseScpiResource(std::string_view resource, std::string& error);

/// The socket form alone.
std::optional<SocketAddress> ParseSocketResource(std::string_view resource, std::string& error);

/// The resource string of each form, as ParseScpiResource reads it back.
std::string ResourceText(const ScpiResource& resource);

}  // namespace tqivi::scpi
