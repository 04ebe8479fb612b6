// BenchDescription: the supply a run opens, its outputs, extensions and polling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tqdcpower/channel_description.h"
#include "tqivi/enums.h"
#include "tqivi/property_bag.h"

namespace tqivi::cli {

struct BenchDescription {
    /// A saved control (a bench file's bag): the control reads it instead of starting from its
    /// defaults, and the settings below, applied after it, are what the run overrides.
    std::optional<CPropertyBag> savedState;
    std::string logicalName = "SamplePowerSupply";
    /// The option string handed to Init ("Simulate=1, DriverSetup=...").
    std::string initOptions;
    std::vector<ChannelDescription> channels;
    std::int32_t extensions = tqividcpowerMeasurementExt;
    std::int32_t queryFlags = tqividcpowerQueryAll;
    /// Polling interval; 0 switches polling off.
    std::int32_t intervalMs = 250;
};

}  // namespace tqivi::cli
