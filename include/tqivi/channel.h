// TQIviDCPowerChannel: the settings of one output channel and its instrument operations.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tqivi/enums.h"
#include "tqivi/export.h"

namespace tqivi {

class CIviErrorReport;
class IChannelOwner;
class CPropertyBag;

/// Settings are stored as given, never checked: the instrument sees them at Configure. The five
/// operations talk to the instrument for this channel and need a configured session.
class TQIVI_EXPORT TQIviDCPowerChannel {
public:
    TQIviDCPowerChannel();

    const std::string& Name() const { return name_; }
    /// Announces the rename through the store (kind 4), also when the text does not change.
    /// Error 30002 when another channel of the collection has the name already (names compare
    /// without regard to case), as Add refuses it.
    void SetName(std::string value) { AssignName(std::move(value), true); }
    double CurrentLimit() const { return currentLimit_; }
    void SetCurrentLimit(double value) { currentLimit_ = value; }
    std::int32_t CurrentLimitBehavior() const { return currentLimitBehavior_; }
    void SetCurrentLimitBehavior(std::int32_t value) { currentLimitBehavior_ = value; }
    bool OutputEnabled() const { return outputEnabled_; }
    void SetOutputEnabled(bool value) { outputEnabled_ = value; }
    bool OVPEnabled() const { return ovpEnabled_; }
    void SetOVPEnabled(bool value) { ovpEnabled_ = value; }
    double OVPLimit() const { return ovpLimit_; }
    void SetOVPLimit(double value) { ovpLimit_ = value; }
    double VoltageLevel() const { return voltageLevel_; }
    void SetVoltageLevel(double value) { voltageLevel_ = value; }
    std::int32_t TriggerSource() const { return triggerSource_; }
    void SetTriggerSource(std::int32_t value) { triggerSource_ = value; }
    double TriggeredCurrentLimit() const { return triggeredCurrentLimit_; }
    void SetTriggeredCurrentLimit(double value) { triggeredCurrentLimit_ = value; }
    double TriggeredVoltageLevel() const { return triggeredVoltageLevel_; }
    void SetTriggeredVoltageLevel(double value) { triggeredVoltageLevel_ = value; }
    std::int32_t OutputRangeMode() const { return outputRangeMode_; }
    void SetOutputRangeMode(std::int32_t value) { outputRangeMode_ = value; }
    double CurrentRange() const { return currentRange_; }
    void SetCurrentRange(double value) { currentRange_ = value; }
    double VoltageRange() const { return voltageRange_; }
    void SetVoltageRange(double value) { voltageRange_ = value; }

    void ResetOutputProtection();
    double QueryMaxCurrentLimit(double voltageLevel);
    double QueryMaxVoltageLevel(double currentLimit);
    /// Announces OutputStateChanged when the answer differs from the last one (or is the first).
    bool QueryOutputState(std::int32_t outputState);
    /// Announces MeasureComplete on every successful measurement.
    double Measure(std::int32_t measurementType);

    // ---- what the control, the polling and the panels read and run ------------------------
    const std::string& ObjectPath() const { return objectPath_; }
    /// 64 characters "0" to "z" naming this channel's identity.
    const std::string& Signature() const { return signature_; }
    /// One pass of the automatic query over the selected flags that have not failed.
    void AutoQuery(std::int32_t flags);
    /// The last answer for output state index (0..4); other indexes are out of range.
    bool LastStates(std::int32_t index) const;
    /// This channel's own last measured voltage and current; none until one was measured (the
    /// store's LastVoltage and LastCurrent hold whichever channel was measured last).
    std::optional<double> LastVoltage() const { return lastVoltage_; }
    std::optional<double> LastCurrent() const { return lastCurrent_; }
    bool Tripped() const { return tripped_; }
    double PanelValue() const { return panelValue_; }

private:
    // The collection, the store and the panels reach these through ChannelAccess.
    friend class ChannelAccess;

    void SetOwner(std::shared_ptr<CIviErrorReport> reporter, std::weak_ptr<IChannelOwner> store);
    /// Takes the name and announces it; refuseTaken asks the collection first (a rename by the
    /// user), reading and copying a saved state do not, as older states may repeat a name.
    void AssignName(std::string value, bool refuseTaken);
    /// Assigns every default through the setters, then makes a new signature.
    void SetDefaults();
    void ReadProperties(const CPropertyBag& bag, std::string_view prefix);
    void WriteProperties(CPropertyBag& bag, std::string_view prefix) const;
    /// Assigns the settings to target through its setters and gives it this signature.
    void CopyTo(TQIviDCPowerChannel& target) const;
    void SetObjectPath(std::string value) { objectPath_ = std::move(value); }
    void SetTripped(bool value) { tripped_ = value; }
    void SetPanelValue(double value) { panelValue_ = value; }
    /// Kept by the collection: this channel's position, -1 when it is in none.
    void SetPosition(std::int32_t position) { position_ = position; }

    template <class Result, class Call>
    Result Operate(std::string_view operation, std::int32_t failedFlag, Call&& call);

    /// Every setting's default through its setter (the table in channel.cpp); the signature
    /// stays.
    void AssignDefaults();

    // The settings' defaults are in the table of channel.cpp, assigned at construction.
    std::string name_;
    double currentLimit_ = 0.0;
    std::int32_t currentLimitBehavior_ = 0;
    bool outputEnabled_ = false;
    bool ovpEnabled_ = false;
    double ovpLimit_ = 0.0;
    double voltageLevel_ = 0.0;
    std::int32_t triggerSource_ = 0;
    double triggeredCurrentLimit_ = 0.0;
    double triggeredVoltageLevel_ = 0.0;
    std::int32_t outputRangeMode_ = 0;
    double currentRange_ = 0.0;
    double voltageRange_ = 0.0;

    std::string signature_;
    std::string objectPath_;
    std::shared_ptr<CIviErrorReport> reporter_;
    std::weak_ptr<IChannelOwner> store_;
    std::array<bool, 5> knownStates_{};
    std::array<bool, 5> lastStates_{};
    std::optional<double> lastVoltage_;
    std::optional<double> lastCurrent_;
    bool tripped_ = false;
    double panelValue_ = 0.0;
    std::int32_t position_ = -1;
};

/// A fresh 64-character identity token of characters "0" to "z".
TQIVI_EXPORT std::string RandomSignature();

}  // namespace tqivi
