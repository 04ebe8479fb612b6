// The SCPI-over-TCP supply: the specific driver for instruments on a raw socket (LXI port 5025).
#pragma once

#include <memory>
#include <string>

#include "driver/specific/specific_driver.h"

namespace tqivi {

/// Connects to setup.resource ("TCPIP0::<host>[::<port>]::SOCKET"), picks the model profile by
/// the option profile= or by *IDN?, resets when asked and clears the instrument's status (see
/// docs/scpi-supplies.md). Matches SpecificDriverFactory.
ViStatus OpenScpiSupply(const DriverSetup& setup, std::unique_ptr<ISpecificDriver>& session,
                        std::string& elaboration);

}  // namespace tqivi
