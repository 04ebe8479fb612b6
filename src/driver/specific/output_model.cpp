/*
 * Models one supply output driving a resistive load and works out what its terminals carry. The
 * constructor, Configure, ResetProtection and Trigger each end in Recompute, which derives the
 * reading from the settings, the load and the trip state. A trip lasts until ResetProtection or
 * PowerOn; while it lasts, the reading stays Off with zero volts and amps. Trigger copies the
 * triggered levels into the active ones only while the output is armed and the source matches.
 */
#include "driver/specific/output_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tqivi::sim {

namespace {

// Power may exceed the maximum by rounding alone (30 V * 3 A on 10 ohm) without leaving regulation.
constexpr double kPowerTolerance = 1e-9;

}  // namespace

OutputModel::OutputModel(std::string name, const OutputLimits& limits, double loadOhms)
    : name_(std::move(name)), limits_(limits), loadOhms_(loadOhms) {
    // Running PowerOn here means the reading is already computed before the first query.
    PowerOn();
}

void OutputModel::PowerOn() {
    settings_ = OutputSettings{};
    settings_.currentLimit = limits_.current.max;
    settings_.ovpLimit = limits_.ovp.max;
    settings_.triggeredCurrentLimit = limits_.current.max;
    trip_ = Trip::None;
    armed_ = false;
    Recompute();
}

void OutputModel::Configure(const OutputSettings& settings) {
    settings_ = settings;
    Recompute();
}

void OutputModel::ResetProtection() {
    trip_ = Trip::None;
    Recompute();
}

void OutputModel::Initiate() {
    armed_ = true;
    // Tries an immediate trigger at once; with any other trigger source this does nothing and the
    // output stays armed until Trigger gets that source.
    Trigger(IVIDCPWR_VAL_TRIG_IMMEDIATE);
}

bool OutputModel::Trigger(ViInt32 source) {
    // A source mismatch leaves the output armed, so a later trigger from the right source still
    // fires.
    if (!armed_ || settings_.triggerSource != source) return false;
    armed_ = false;
    settings_.voltageLevel = settings_.triggeredVoltageLevel;
    settings_.currentLimit = settings_.triggeredCurrentLimit;
    Recompute();
    return true;
}

bool OutputModel::InState(ViInt32 outputState) const {
    switch (outputState) {
        case IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE:
            return reading_.regulation == Regulation::ConstantVoltage;
        case IVIDCPWR_VAL_OUTPUT_CONSTANT_CURRENT:
            return reading_.regulation == Regulation::ConstantCurrent;
        case IVIDCPWR_VAL_OUTPUT_OVER_VOLTAGE:
            return trip_ == Trip::OverVoltage;
        case IVIDCPWR_VAL_OUTPUT_OVER_CURRENT:
            return trip_ == Trip::OverCurrent;
        case IVIDCPWR_VAL_OUTPUT_UNREGULATED:
            return reading_.regulation == Regulation::Unregulated;
        default:
            return false;
    }
}

double OutputModel::MaxCurrentLimit(double voltageLevel) const {
    // At zero or negative volts power sets no bound. Example: maxPower 90 and current max 5 at 30
    // V gives min(5, 3) = 3 A.
    if (voltageLevel <= 0.0) return limits_.current.max;
    return std::min(limits_.current.max, limits_.maxPower / voltageLevel);
}

double OutputModel::MaxVoltageLevel(double currentLimit) const {
    if (currentLimit <= 0.0) return limits_.voltage.max;
    return std::min(limits_.voltage.max, limits_.maxPower / currentLimit);
}

void OutputModel::Recompute() {
    reading_ = OutputReading{};
    // A disabled or tripped output keeps the default Off reading; the trip itself is cleared only
    // by ResetProtection or PowerOn.
    if (!settings_.outputEnabled || trip_ != Trip::None) return;

    const double r = loadOhms_;
    const double v = settings_.voltageLevel;
    const double limit = settings_.currentLimit;
    // Current the load draws at the set voltage; a short draws without bound unless v is 0.
    const double demand =
        r > 0.0 ? v / r : (v > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);

    OutputReading next;
    // An open circuit (infinite ohms) gives demand 0, so it always lands in constant voltage.
    // Example: 10 V on 10 ohms with a 3 A limit gives 10 V at 1 A.
    if (demand <= limit) {
        next = {v, demand, Regulation::ConstantVoltage};
    } else if (settings_.currentLimitBehavior == IVIDCPWR_VAL_CURRENT_TRIP) {
        trip_ = Trip::OverCurrent;
        return;
    } else {
        // Example: 30 V on 5 ohms with a 3 A limit wants 6 A, so the output holds 3 A at 15 V; a
        // short gives 0 V at the limit.
        next = {limit * r, limit, Regulation::ConstantCurrent};
    }
    // Beyond its power the supply holds neither set point; on a resistive load it settles where
    // the load takes exactly the maximum power. Only a finite, non-zero load gets here.
    if (next.voltage * next.current > limits_.maxPower * (1.0 + kPowerTolerance))
        next = {std::sqrt(limits_.maxPower * r), std::sqrt(limits_.maxPower / r),
                Regulation::Unregulated};

    // Over-voltage is tested on the final voltage, after any power clamp. Example: 30 V at 3 A on
    // 10 ohms with maxPower 50 first settles at about 22.4 V and 2.24 A.
    if (settings_.ovpEnabled && next.voltage > settings_.ovpLimit) {
        trip_ = Trip::OverVoltage;
        return;
    }
    reading_ = next;
}

}  // namespace tqivi::sim
