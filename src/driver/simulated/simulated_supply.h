// The simulated multi-output bench supply: the specific driver behind "SamplePowerSupply".
#pragma once

#include <memory>
#include <string>

#include "driver/specific/specific_driver.h"

namespace tqivi {

/// Opens a simulated supply shaped by setup.options (see docs/simulated-supply.md).
/// Matches SpecificDriverFactory.
ViStatus OpenSimulatedSupply(const DriverSetup& setup, std::unique_ptr<ISpecificDriver>& session,
                             std::string& elaboration);

}  // namespace tqivi
