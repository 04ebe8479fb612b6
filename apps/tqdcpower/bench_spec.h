// BenchSpec: the supply a run opens, its outputs, extensions and polling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tqdcpower/channel_spec.h"
#include "tqivi/enums.h"

namespace tqivi::cli {

struct BenchSpec {
    std::string logicalName = "SamplePowerSupply";
    /// The option string handed to Init ("Simulate=1, DriverSetup=...").
    std::string initOptions;
    std::vector<ChannelSpec> channels;
    std::int32_t extensions = tqividcpowerMeasurementExt;
    std::int32_t queryFlags = tqividcpowerQueryAll;
    /// Polling interval; 0 switches polling off.
    std::int32_t intervalMs = 250;
};

}  // namespace tqivi::cli
