// Instruments on a serial port ("ASRL/dev/ttyUSB0::INSTR"): SCPI lines over a terminal device.
#pragma once

#include <string>

#include "driver/scpi/scpi_io.h"
#include "driver/scpi/scpi_setup.h"

namespace tqivi::scpi {

/// Opens the port at path, taken for this session alone (an exclusive flock, which a second
/// session finds taken, and TIOCEXCL, which keeps other programs out), in raw mode with settings.
/// A port carries no arrival times, so before each send whatever has come is taken in, one read
/// more. Lines go out ending in settings.lineEnd, and replies ending so are read as lines.
ScpiOpening OpenSerial(const std::string& path, const SerialSettings& settings);

}  // namespace tqivi::scpi
