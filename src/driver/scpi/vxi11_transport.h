// The VXI-11 connection of LAN instruments ("TCPIP0::host::inst0::INSTR"): SCPI messages over
// ONC RPC, the core channel found through the host's portmapper.
#pragma once

#include <chrono>
#include <string>

#include "driver/scpi/scpi_io.h"

namespace tqivi::scpi {

struct Vxi11Address {
    std::string host;
    std::string device = "inst0";  ///< the LAN device name: "inst0", "gpib0,5"
};

/// Creates a link to the device within timeout. The connection is message-based: each Send is
/// one device_write ending with END, each Receive one device_read, ScpiChunk::end set by the
/// reply's END. peer names host and device ("192.0.2.5 inst0").
ScpiOpening ConnectVxi11(const Vxi11Address& address, std::chrono::milliseconds timeout);

}  // namespace tqivi::scpi
