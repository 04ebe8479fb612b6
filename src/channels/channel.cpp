#include "tqivi/channel.h"

#include <chrono>
#include <random>
#include <stdexcept>

#include "configurations/property_bag.h"
#include "control/settings_store.h"
#include "driver/class_driver.h"
#include "errors/error_codes.h"
#include "errors/error_handler.h"
#include "errors/error_reporter.h"
#include "tqivi/channels.h"

namespace tqivi {

namespace {

constexpr std::size_t kSignatureLength = 64;
constexpr std::int32_t kStateCount = 5;

/// The query flag a failed operation records: 2^state, or 32 / 64 for a measurement.
std::int32_t StateFlag(std::int32_t state) {
    return state >= 0 && state < 31 ? std::int32_t{1} << state : 0;
}
std::int32_t MeasureFlag(std::int32_t type) {
    return type == tqividcpowerMeasureVoltage ? tqividcpowerMeasVoltage : tqividcpowerMeasCurrent;
}

std::string KeyStem(std::string_view prefix) {
    std::string stem(prefix);
    if (!stem.empty() && stem.back() != '_') stem += '_';
    stem += "Channel_";
    return stem;
}

}  // namespace

std::string RandomSignature() {
    // Seeded once per thread from the system's entropy source and the clock, so two channels
    // made in the same instant still get different tokens.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{
            device(), device(),
            static_cast<unsigned>(
                std::chrono::high_resolution_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }()};
    std::uniform_int_distribution<int> character('0', 'z');
    std::string signature(kSignatureLength, '0');
    for (char& c : signature) c = static_cast<char>(character(generator));
    return signature;
}

TQIviDCPowerChannel::TQIviDCPowerChannel() = default;

void TQIviDCPowerChannel::SetOwner(std::shared_ptr<CIviErrorReport> reporter,
                                   std::weak_ptr<CIviDCPowerPropImp> store) {
    reporter_ = std::move(reporter);
    store_ = std::move(store);
}

void TQIviDCPowerChannel::SetName(std::string value) {
    auto body = [&] {
        std::string old = std::exchange(name_, std::move(value));
        if (const auto store = store_.lock()) {
            store->RaiseCollectionChanged(std::string(TQIviDCPowerChannels::kClassName),
                                          store->Channels(), kChannelRenamed, std::move(old),
                                          name_);
        }
    };
    ErrorFrame("Name", ModeFor(!reporter_ || reporter_->ExceptionOnError()), reporter_.get(), body);
}

void TQIviDCPowerChannel::SetDefaults() {
    SetName("");
    SetCurrentLimit(0.5);
    SetCurrentLimitBehavior(tqividcpowerCurrentRegulate);
    SetOutputEnabled(true);
    SetOVPEnabled(true);
    SetOVPLimit(5.0);
    SetVoltageLevel(1.0);
    SetTriggerSource(tqividcpowerTrigImmediate);
    SetTriggeredCurrentLimit(0.0);
    SetTriggeredVoltageLevel(0.0);
    SetOutputRangeMode(tqividcpowerAutomatic);
    SetCurrentRange(0.0);
    SetVoltageRange(0.0);
    signature_ = RandomSignature();
}

void TQIviDCPowerChannel::ReadProperties(const CPropertyBag& bag, std::string_view prefix) {
    const std::string stem = KeyStem(prefix);
    const auto key = [&stem](std::string_view name) { return stem + std::string(name); };
    SetName(bag.ReadString(key("Name"), ""));
    SetCurrentLimit(bag.ReadDouble(key("CurrentLimit"), 0.5));
    SetCurrentLimitBehavior(
        bag.ReadInt32(key("CurrentLimitBehavior"), tqividcpowerCurrentRegulate));
    SetOutputEnabled(bag.ReadBool(key("OutputEnabled"), true));
    SetOVPEnabled(bag.ReadBool(key("OVPEnabled"), true));
    SetOVPLimit(bag.ReadDouble(key("OVPLimit"), 5.0));
    SetVoltageLevel(bag.ReadDouble(key("VoltageLevel"), 1.0));
    SetTriggerSource(bag.ReadInt32(key("TriggerSource"), tqividcpowerTrigImmediate));
    SetTriggeredCurrentLimit(bag.ReadDouble(key("TriggeredCurrentLimit"), 0.0));
    SetTriggeredVoltageLevel(bag.ReadDouble(key("TriggeredVoltageLevel"), 0.0));
    SetOutputRangeMode(bag.ReadInt32(key("OutputRangeMode"), tqividcpowerAutomatic));
    SetCurrentRange(bag.ReadDouble(key("CurrentRange"), 0.0));
    SetVoltageRange(bag.ReadDouble(key("VoltageRange"), 0.0));
    signature_ = RandomSignature();
}

void TQIviDCPowerChannel::WriteProperties(CPropertyBag& bag, std::string_view prefix) const {
    const std::string stem = KeyStem(prefix);
    const auto write = [&](std::string_view name, PropertyValue value, PropertyValue fallback) {
        bag.WriteProperty(stem + std::string(name), std::move(value), fallback);
    };
    write("Name", name_, std::string());
    write("CurrentLimit", currentLimit_, 0.5);
    write("CurrentLimitBehavior", currentLimitBehavior_, std::int32_t{tqividcpowerCurrentRegulate});
    write("OutputEnabled", outputEnabled_, true);
    write("OVPEnabled", ovpEnabled_, true);
    write("OVPLimit", ovpLimit_, 5.0);
    write("VoltageLevel", voltageLevel_, 1.0);
    write("TriggerSource", triggerSource_, std::int32_t{tqividcpowerTrigImmediate});
    write("TriggeredCurrentLimit", triggeredCurrentLimit_, 0.0);
    write("TriggeredVoltageLevel", triggeredVoltageLevel_, 0.0);
    write("OutputRangeMode", outputRangeMode_, std::int32_t{tqividcpowerAutomatic});
    write("CurrentRange", currentRange_, 0.0);
    write("VoltageRange", voltageRange_, 0.0);
}

void TQIviDCPowerChannel::CopyTo(TQIviDCPowerChannel& target) const {
    target.SetName(name_);
    target.SetCurrentLimit(currentLimit_);
    target.SetCurrentLimitBehavior(currentLimitBehavior_);
    target.SetOutputEnabled(outputEnabled_);
    target.SetOVPEnabled(ovpEnabled_);
    target.SetOVPLimit(ovpLimit_);
    target.SetVoltageLevel(voltageLevel_);
    target.SetTriggerSource(triggerSource_);
    target.SetTriggeredCurrentLimit(triggeredCurrentLimit_);
    target.SetTriggeredVoltageLevel(triggeredVoltageLevel_);
    target.SetOutputRangeMode(outputRangeMode_);
    target.SetCurrentRange(currentRange_);
    target.SetVoltageRange(voltageRange_);
    target.signature_ = signature_;
}

bool TQIviDCPowerChannel::LastStates(std::int32_t index) const {
    if (index < 0 || index >= kStateCount)
        throw std::out_of_range("output state index " + std::to_string(index) + " is not 0 to 4");
    return lastStates_[static_cast<std::size_t>(index)];
}

// Every operation: gate on a configured session (Busy while it runs, the state found put back
// afterwards), call the driver only when allowed, and on failure record the query flag before
// the common handler announces the error.
template <class Result, class Call>
Result TQIviDCPowerChannel::Operate(std::string_view operation, std::int32_t failedFlag,
                                    Call&& call) {
    const auto store = store_.lock();
    auto body = [&]() -> Result {
        try {
            if (!store || !reporter_)
                throw CIviErrorReport::TableError(-kErrForeignObject, operation);
            Result result{};
            const ErrorSource source(store->ObjectPath(), operation);
            reporter_->Guarded(~kStateConfigured, source, [&] {
                result = call(reporter_->Driver(), reporter_->hSession(), source);
            });
            return result;
        } catch (...) {
            if (failedFlag != 0 && store) store->RaiseQueryFailed(failedFlag);
            throw;
        }
    };
    return ErrorFrame(operation, ModeFor(!reporter_ || reporter_->ExceptionOnError()),
                      reporter_.get(), body);
}

void TQIviDCPowerChannel::ResetOutputProtection() {
    Operate<bool>("ResetOutputProtection", 0,
                  [&](IIviDCPwr& driver, ViSession vi, const ErrorSource& source) {
                      reporter_->IviCheckError(driver.ResetOutputProtection(vi, name_.c_str()),
                                               source);
                      return true;
                  });
}

double TQIviDCPowerChannel::QueryMaxCurrentLimit(double voltageLevel) {
    return Operate<double>(
        "QueryMaxCurrentLimit", 0, [&](IIviDCPwr& driver, ViSession vi, const ErrorSource& source) {
            ViReal64 max = 0.0;
            reporter_->IviCheckError(
                driver.QueryMaxCurrentLimit(vi, name_.c_str(), voltageLevel, &max), source);
            return max;
        });
}

double TQIviDCPowerChannel::QueryMaxVoltageLevel(double currentLimit) {
    return Operate<double>(
        "QueryMaxVoltageLevel", 0, [&](IIviDCPwr& driver, ViSession vi, const ErrorSource& source) {
            ViReal64 max = 0.0;
            reporter_->IviCheckError(
                driver.QueryMaxVoltageLevel(vi, name_.c_str(), currentLimit, &max), source);
            return max;
        });
}

bool TQIviDCPowerChannel::QueryOutputState(std::int32_t outputState) {
    return Operate<bool>(
        "QueryOutputState", StateFlag(outputState),
        [&](IIviDCPwr& driver, ViSession vi, const ErrorSource& source) {
            ViBoolean answer = VI_FALSE;
            reporter_->IviCheckError(
                driver.QueryOutputState(vi, name_.c_str(), outputState, &answer), source);
            const bool value = answer != VI_FALSE;
            if (outputState < 0 || outputState >= kStateCount)
                throw std::out_of_range("output state " + std::to_string(outputState) +
                                        " is not 0 to 4");
            const auto i = static_cast<std::size_t>(outputState);
            if (!knownStates_[i] || lastStates_[i] != value) {
                knownStates_[i] = true;
                lastStates_[i] = value;
                store_.lock()->RaiseOutputStateChanged(position_, outputState, value);
            }
            return value;
        });
}

double TQIviDCPowerChannel::Measure(std::int32_t measurementType) {
    return Operate<double>(
        "Measure", MeasureFlag(measurementType),
        [&](IIviDCPwr& driver, ViSession vi, const ErrorSource& source) {
            ViReal64 value = 0.0;
            reporter_->IviCheckError(driver.Measure(vi, name_.c_str(), measurementType, &value),
                                     source);
            if (measurementType == tqividcpowerMeasureVoltage) lastVoltage_ = value;
            if (measurementType == tqividcpowerMeasureCurrent) lastCurrent_ = value;
            store_.lock()->RaiseMeasureComplete(position_, measurementType, value);
            return value;
        });
}

void TQIviDCPowerChannel::AutoQuery(std::int32_t flags) {
    const auto store = store_.lock();
    if (!store) return;
    const auto wanted = [&](std::int32_t flag) {
        return (flags & flag) != 0 && (store->QueryFailMask & flag) == 0;
    };
    if (store->Extensions() & tqividcpowerMeasurementExt) {
        if (wanted(tqividcpowerMeasVoltage)) Measure(tqividcpowerMeasureVoltage);
        if (wanted(tqividcpowerMeasCurrent)) Measure(tqividcpowerMeasureCurrent);
    }
    for (std::int32_t state = 0; state < kStateCount; ++state)
        if (wanted(StateFlag(state))) QueryOutputState(state);
}

}  // namespace tqivi
