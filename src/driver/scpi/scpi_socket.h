// The raw-socket connection of LXI instruments: SCPI lines over TCP.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "driver/scpi/scpi_io.h"

namespace tqivi::scpi {

/// Connects to host:port within timeout, with TCP_NODELAY set. A reply costs one receive where
/// the system stamps received data with its arrival time (Linux does), which tells data received
/// before a send from the reply; elsewhere whatever is readable is taken in before each send,
/// one receive more. A wait blocks in the receive itself for kBlockingSlice, then in poll.
ScpiOpening ConnectSocket(const std::string& host, std::uint16_t port,
                          std::chrono::milliseconds timeout);

}  // namespace tqivi::scpi
