// OutputModel: one output of the simulated supply: its settings, limits, load and what it delivers.
#pragma once

#include <string>

#include "tqivi/ivi_types.h"

namespace tqivi::sim {

/// A closed interval of allowed values; NaN lies in none.
struct Range {
    double min = 0.0;
    double max = 0.0;
    constexpr bool Contains(double value) const { return value >= min && value <= max; }
};

/// What one output can be set to.
struct OutputLimits {
    Range voltage;  ///< voltage level, triggered voltage level, voltage range
    Range current;  ///< current limit, triggered current limit, current range
    Range ovp;      ///< over-voltage protection limit
    double maxPower = 0.0;
};

/// What the instrument was told; the class driver's per-output attributes read these back.
struct OutputSettings {
    double voltageLevel = 0.0;
    double currentLimit = 0.0;
    ViInt32 currentLimitBehavior = IVIDCPWR_VAL_CURRENT_REGULATE;
    bool ovpEnabled = false;
    double ovpLimit = 0.0;
    bool outputEnabled = false;
    ViInt32 triggerSource = IVIDCPWR_VAL_TRIG_IMMEDIATE;
    double triggeredVoltageLevel = 0.0;
    double triggeredCurrentLimit = 0.0;
};

enum class Regulation { Off, ConstantVoltage, ConstantCurrent, Unregulated };
enum class Trip { None, OverVoltage, OverCurrent };

/// What the output terminals carry.
struct OutputReading {
    double voltage = 0.0;
    double current = 0.0;
    Regulation regulation = Regulation::Off;
};

/// Settings, protection and trigger state of one output driving a resistive load. Every change
/// recomputes the operating point, so readings are always current.
class OutputModel {
public:
    /// loadOhms: +infinity for an open circuit, 0 for a short. Starts at the power-on state:
    /// disabled, 0 V, current limit and OVP limit at their maximum, OVP off, nothing tripped.
    OutputModel(std::string name, const OutputLimits& limits, double loadOhms);

    const std::string& Name() const { return name_; }
    const OutputLimits& Limits() const { return limits_; }
    const OutputSettings& Settings() const { return settings_; }
    const OutputReading& Reading() const { return reading_; }

    void Configure(const OutputSettings& settings);
    /// Clears a trip; an enabled output resumes (and trips again if the cause is still there).
    void ResetProtection();
    /// Arms the trigger; with source immediate the triggered levels take effect at once.
    void Initiate();
    void Abort() { armed_ = false; }
    /// When armed for this trigger source: takes the triggered levels and disarms.
    bool Trigger(ViInt32 source);
    /// Whether the output is in one of the class driver's output states (CV, CC, OV, OC,
    /// unregulated); false for any other state value.
    bool InState(ViInt32 outputState) const;

    /// Highest current limit the output can hold at voltageLevel, and the reverse.
    double MaxCurrentLimit(double voltageLevel) const;
    double MaxVoltageLevel(double currentLimit) const;

private:
    void PowerOn();
    void Recompute();

    std::string name_;
    OutputLimits limits_;
    double loadOhms_;
    OutputSettings settings_;
    OutputReading reading_;
    Trip trip_ = Trip::None;
    bool armed_ = false;
};

}  // namespace tqivi::sim
