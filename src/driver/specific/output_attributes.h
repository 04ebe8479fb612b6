// The per-output attributes of the simulated supply as data: id, type, group, setting and range.
#pragma once

#include <array>
#include <string_view>

#include "driver/specific/output_model.h"
#include "driver/specific/supply_capabilities.h"
#include "tqivi/ivi_types.h"

namespace tqivi::sim {

/// A real attribute whose allowed values are one of the output's limits.
struct RealAttribute {
    ViAttr id;
    std::string_view name;
    std::string_view unit;
    Group group;
    // The field of OutputSettings this attribute reads and writes, used as settings.*setting.
    double OutputSettings::*setting;
    // Selects which of the output's limits bounds the value, so allowed values follow each
    // output's configuration.
    Range OutputLimits::*range;
};

/// An integer attribute with the same allowed values on every output.
struct Int32Attribute {
    ViAttr id;
    std::string_view name;
    Group group;
    ViInt32 OutputSettings::*setting;
    // Fixed allowed values, the same on every output.
    Range range;
};

// No range: any boolean value is allowed.
struct BooleanAttribute {
    ViAttr id;
    std::string_view name;
    Group group;
    bool OutputSettings::*setting;
};

inline constexpr RealAttribute kVoltageLevel{
    IVIDCPWR_ATTR_VOLTAGE_LEVEL,   "voltage level",       "V", Group::Base,
    &OutputSettings::voltageLevel, &OutputLimits::voltage};
inline constexpr RealAttribute kCurrentLimit{
    IVIDCPWR_ATTR_CURRENT_LIMIT,   "current limit",       "A", Group::Base,
    &OutputSettings::currentLimit, &OutputLimits::current};
inline constexpr RealAttribute kOvpLimit{
    IVIDCPWR_ATTR_OVP_LIMIT,   "OVP limit",       "V", Group::Base,
    &OutputSettings::ovpLimit, &OutputLimits::ovp};
// The triggered level shares the voltage limits of the immediate level, and the triggered current
// limit below shares the current limits.
inline constexpr RealAttribute kTriggeredVoltageLevel{
    IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL,  "triggered voltage level", "V", Group::Trigger,
    &OutputSettings::triggeredVoltageLevel, &OutputLimits::voltage};
inline constexpr RealAttribute kTriggeredCurrentLimit{
    IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT,  "triggered current limit", "A", Group::Trigger,
    &OutputSettings::triggeredCurrentLimit, &OutputLimits::current};
// FindAttribute searches these tables by id.
inline constexpr std::array kRealAttributes{kVoltageLevel, kCurrentLimit, kOvpLimit,
                                            kTriggeredVoltageLevel, kTriggeredCurrentLimit};

// Allowed values run from regulate to trip as Range defines them.
inline constexpr Int32Attribute kCurrentLimitBehavior{
    IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, "current limit behavior", Group::Base,
    &OutputSettings::currentLimitBehavior,
    Range{IVIDCPWR_VAL_CURRENT_REGULATE, IVIDCPWR_VAL_CURRENT_TRIP}};
// The range ends at IVIDCPWR_VAL_TRIG_LAST.
inline constexpr Int32Attribute kTriggerSource{
    IVIDCPWR_ATTR_TRIGGER_SOURCE, "trigger source", Group::Trigger, &OutputSettings::triggerSource,
    Range{IVIDCPWR_VAL_TRIG_IMMEDIATE, IVIDCPWR_VAL_TRIG_LAST}};
// The table holds both integer attributes; the boolean table below holds both boolean ones.
inline constexpr std::array kInt32Attributes{kCurrentLimitBehavior, kTriggerSource};

inline constexpr BooleanAttribute kOvpEnabled{IVIDCPWR_ATTR_OVP_ENABLED, "OVP enabled", Group::Base,
                                              &OutputSettings::ovpEnabled};
inline constexpr BooleanAttribute kOutputEnabled{IVIDCPWR_ATTR_OUTPUT_ENABLED, "output enabled",
                                                 Group::Base, &OutputSettings::outputEnabled};
inline constexpr std::array kBooleanAttributes{kOvpEnabled, kOutputEnabled};

/// Selector arguments that are no attributes but are checked the same way.
inline constexpr Range kRangeTypes{IVIDCPWR_VAL_RANGE_CURRENT, IVIDCPWR_VAL_RANGE_VOLTAGE};
// Measurement types and output states are selectors; their ranges are checked with CheckValue as
// attributes are.
inline constexpr Range kMeasurementTypes{IVIDCPWR_VAL_MEASURE_CURRENT,
                                         IVIDCPWR_VAL_MEASURE_VOLTAGE};
inline constexpr Range kOutputStates{IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE,
                                     IVIDCPWR_VAL_OUTPUT_UNREGULATED};

/// The row of table with that id, or nullptr.
template <class Table>
constexpr const typename Table::value_type* FindAttribute(const Table& table, ViAttr id) {
    // A linear search that returns the first row with the id; being constexpr, it can also run at
    // compile time.
    for (const auto& row : table)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace tqivi::sim
