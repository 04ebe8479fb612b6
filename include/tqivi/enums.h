// Enumerations of the component's public interface.
#pragma once

#include <cstdint>

namespace tqivi {

enum TQIviReInitBehaviors : std::int32_t {
    tqiviNoOp = 0,          ///< an open session to the current logical name makes Init do nothing
    tqiviCloseAndInit = 1,  ///< close it and open a new one
    tqiviRaiseError = 2,    ///< Init fails
};

/// Bit set of extension groups.
enum TQIviDCPowerExtensions : std::int32_t {
    tqividcpowerNoExt = 0,
    tqividcpowerTriggerExt = 1,
    tqividcpowerSoftwareTriggerExt = 2,
    tqividcpowerMeasurementExt = 4,
};

/// Bit set of what the automatic query reads; bit 2^i selects output state i.
enum TQIviDCPowerQueryFlags : std::int32_t {
    tqividcpowerQueryConstantVoltage = 1,
    tqividcpowerQueryConstantCurrent = 2,
    tqividcpowerQueryOverVoltage = 4,
    tqividcpowerQueryOverCurrent = 8,
    tqividcpowerQueryUnregulated = 16,
    tqividcpowerMeasVoltage = 32,
    tqividcpowerMeasCurrent = 64,
    tqividcpowerQueryAll = -1,
};

enum TQIviDCPowerUIStyleTypes : std::int32_t {
    tqividcpowerInvisibleAtRuntime = 0,
    tqividcpowerAllowControl = 1,
    tqividcpowerDisplayOnly = 2,
};

enum TQIviDCPowerOutputStates : std::int32_t {
    tqividcpowerOutputConstantVoltage = 0,
    tqividcpowerOutputConstantCurrent = 1,
    tqividcpowerOutputOverVoltage = 2,
    tqividcpowerOutputOverCurrent = 3,
    tqividcpowerOutputUnregulated = 4,
};

enum TQIviDCPowerMeasurements : std::int32_t {
    tqividcpowerMeasureCurrent = 0,
    tqividcpowerMeasureVoltage = 1,
};

enum TQIviDCPowerCurrentLimitBehaviors : std::int32_t {
    tqividcpowerCurrentRegulate = 0,
    tqividcpowerCurrentTrip = 1,
};

enum TQIviDCPowerOutputRangeModes : std::int32_t {
    tqividcpowerAutomatic = -1,
    tqividcpowerUseCurrentRange = 0,
    tqividcpowerUseVoltageRange = 1,
};

enum TQIviDCPowerTriggerSources : std::int32_t {
    tqividcpowerTrigImmediate = 0,
    tqividcpowerTrigExternal = 1,
    tqividcpowerSoftwareTrig = 2,
    tqividcpowerTrigTTL0 = 3,
    tqividcpowerTrigTTL1 = 4,
    tqividcpowerTrigTTL2 = 5,
    tqividcpowerTrigTTL3 = 6,
    tqividcpowerTrigTTL4 = 7,
    tqividcpowerTrigTTL5 = 8,
    tqividcpowerTrigTTL6 = 9,
    tqividcpowerTrigTTL7 = 10,
    tqividcpowerTrigECL0 = 11,
    tqividcpowerTrigECL1 = 12,
    tqividcpowerTrigPXIStar = 13,
    tqividcpowerTrigRTSI0 = 14,
    tqividcpowerTrigRTSI1 = 15,
    tqividcpowerTrigRTSI2 = 16,
    tqividcpowerTrigRTSI3 = 17,
    tqividcpowerTrigRTSI4 = 18,
    tqividcpowerTrigRTSI5 = 19,
    tqividcpowerTrigRTSI6 = 20,
};

}  // namespace tqivi
