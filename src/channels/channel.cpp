/*
 * Implements a DC power channel: its settings and their defaults, saving them to and loading them
 * from a property bag, copying them, and the driver operations that query and measure the channel.
 * One table, kSettings, drives defaults, reading, writing and copying, so every setting goes
 * through the same getter and setter in the same order. The channel reaches its settings store
 * only through a weak reference and its error reporter. SetOwner must run before any operation,
 * because Operate throws a foreign-object error without them. Each driver call goes through
 * Operate, which records unsupported queries in the store so that AutoQuery's polling skips them.
 */
#include "tqivi/channel.h"

#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "channels/channel_access.h"
#include "channels/channel_owner.h"
#include "configurations/setting_row.h"
#include "driver/error_reporter.h"
#include "errors/error_codes.h"
#include "errors/error_handler.h"
#include "tqivi/channels.h"
#include "tqivi/class_driver.h"
#include "tqivi/property_bag.h"

namespace tqivi {

namespace {

constexpr std::size_t kSignatureLength = 64;
constexpr std::int32_t kStateCount = 5;

/// The query flag a failed operation records: 2^state, or 32 / 64 for a measurement.
std::int32_t StateFlag(std::int32_t state) {
    // The range check keeps the shift defined. For example, state 3 gives 8, while -1 or 31 give
    // 0, and a flag of 0 makes Operate record nothing.
    return state >= 0 && state < 31 ? std::int32_t{1} << state : 0;
}
std::int32_t MeasureFlag(std::int32_t type) {
    // Any type other than the voltage measurement maps to the current flag.
    return type == tqividcpowerMeasureVoltage ? tqividcpowerMeasVoltage : tqividcpowerMeasCurrent;
}

/// True when the failure being handled is the driver saying it lacks the function or attribute:
/// asking again will not help. A lost connection, a timeout or a busy session pass.
bool FailedAsUnsupported() {
    // Rethrowing inspects the exception being handled, so this must be called only inside a catch
    // block. With no active exception, the bare throw calls std::terminate.
    try {
        throw;
    } catch (const TQIviError& e) {
        return e.Number() == -kErrExtensionNotSupported || e.Number() == -kErrAttributeNotSupported;
    } catch (...) {
        return false;
    }
}

std::string KeyStem(std::string_view prefix) {
    std::string stem(prefix);
    // A separator is added only when missing, so "Dev" and "Dev_" both give "Dev_Channel_", and an
    // empty prefix gives "Channel_".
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
    // The range '0' through 'z' also covers the punctuation codes that lie between the digits, the
    // capitals and the small letters.
    std::uniform_int_distribution<int> character('0', 'z');
    std::string signature(kSignatureLength, '0');
    for (char& c : signature) c = static_cast<char>(character(generator));
    return signature;
}

void TQIviDCPowerChannel::SetOwner(std::shared_ptr<CIviErrorReport> reporter,
                                   std::weak_ptr<IChannelOwner> store) {
    reporter_ = std::move(reporter);
    // The store is held weakly, so the channel never keeps it alive; each use locks it and must
    // handle a null result.
    store_ = std::move(store);
}

void TQIviDCPowerChannel::AssignName(std::string value, bool refuseTaken) {
    auto body = [&] {
        const auto store = store_.lock();
        // The uniqueness check runs only when asked for and when the store, its collection and a
        // positive position all exist. A channel not yet placed, or one whose store is gone, is
        // renamed without any check.
        if (refuseTaken && store && position_ > 0 && store->Channels())
            ChannelsAccess::RefuseTakenName(*store->Channels(), value, this, objectPath_, "Name");
        // The name is swapped before the event is raised, so listeners read the new name_ and get
        // the old one in the event's detail.
        std::string old = std::exchange(name_, std::move(value));
        if (store) {
            store->RaiseCollectionChanged(std::string(TQIviDCPowerChannels::kClassName),
                                          store->Channels(), kChannelRenamed, std::move(old),
                                          name_);
        }
    };
    ErrorFrame("Name", ModeFor(!reporter_ || reporter_->ExceptionOnError()), reporter_.get(), body);
}

namespace {

using Channel = TQIviDCPowerChannel;

/// A channel's settings are kept under "<prefix>_Channel_<key>".
using persisted::Row;

/// The thirteen settings of a channel, in the order they are assigned, written and copied.
constexpr auto kSettings = std::make_tuple(
    // Reading and copying keep a name an older state repeats: only SetName refuses it.
    Row<std::string_view>(
        "Name", &Channel::Name,
        [](Channel& channel, std::string name) {
            // This goes through ChannelAccess, which passes refuseTaken=false, so reading and
            // copying never hit the taken-name check.
            ChannelAccess::AssignName(channel, std::move(name));
        },
        ""),
    Row<double>("CurrentLimit", &Channel::CurrentLimit, &Channel::SetCurrentLimit, 0.5),
    Row<std::int32_t>("CurrentLimitBehavior", &Channel::CurrentLimitBehavior,
                      &Channel::SetCurrentLimitBehavior, tqividcpowerCurrentRegulate),
    Row<bool>("OutputEnabled", &Channel::OutputEnabled, &Channel::SetOutputEnabled, true),
    Row<bool>("OVPEnabled", &Channel::OVPEnabled, &Channel::SetOVPEnabled, true),
    Row<double>("OVPLimit", &Channel::OVPLimit, &Channel::SetOVPLimit, 5.0),
    Row<double>("VoltageLevel", &Channel::VoltageLevel, &Channel::SetVoltageLevel, 1.0),
    Row<std::int32_t>("TriggerSource", &Channel::TriggerSource, &Channel::SetTriggerSource,
                      tqividcpowerTrigImmediate),
    Row<double>("TriggeredCurrentLimit", &Channel::TriggeredCurrentLimit,
                &Channel::SetTriggeredCurrentLimit, 0.0),
    Row<double>("TriggeredVoltageLevel", &Channel::TriggeredVoltageLevel,
                &Channel::SetTriggeredVoltageLevel, 0.0),
    Row<std::int32_t>("OutputRangeMode", &Channel::OutputRangeMode, &Channel::SetOutputRangeMode,
                      tqividcpowerAutomatic),
    Row<double>("CurrentRange", &Channel::CurrentRange, &Channel::SetCurrentRange, 0.0),
    Row<double>("VoltageRange", &Channel::VoltageRange, &Channel::SetVoltageRange, 0.0));

/// Calls visit with every row of kSettings, in order.
template <class Visit>
void ForEachSetting(Visit&& visit) {
    // The comma fold evaluates left to right, which fixes the order the rows are visited in.
    std::apply([&](const auto&... row) { (visit(row), ...); }, kSettings);
}

/// The bag's value type of a setting: a text setting is stored as a text.
template <class Value>
using Stored = std::conditional_t<std::is_same_v<Value, std::string_view>, std::string, Value>;

template <class Value>
Stored<Value> ReadSetting(const CPropertyBag& bag, const std::string& key, Value fallback) {
    // Any type that is not text, double or bool falls through to the 32-bit integer read.
    if constexpr (std::is_same_v<Value, std::string_view>)
        return bag.ReadString(key, std::string(fallback));
    else if constexpr (std::is_same_v<Value, double>)
        return bag.ReadDouble(key, fallback);
    else if constexpr (std::is_same_v<Value, bool>)
        return bag.ReadBool(key, fallback);
    else
        return bag.ReadInt32(key, fallback);
}

}  // namespace

// Construction sets only the defaults; the signature is left to SetDefaults, ReadProperties or
// CopyTo.
TQIviDCPowerChannel::TQIviDCPowerChannel() { AssignDefaults(); }

void TQIviDCPowerChannel::AssignDefaults() {
    ForEachSetting([this](const auto& row) {
        std::invoke(row.set, *this, Stored<decltype(row.fallback)>(row.fallback));
    });
}

void TQIviDCPowerChannel::SetDefaults() {
    AssignDefaults();
    // A fresh signature marks this as a new channel, unlike CopyTo, which carries the source's
    // signature over.
    signature_ = RandomSignature();
}

void TQIviDCPowerChannel::ReadProperties(const CPropertyBag& bag, std::string_view prefix) {
    const std::string stem = KeyStem(prefix);
    ForEachSetting([&](const auto& row) {
        // Each key is the stem plus the row key, such as "Dev_Channel_OVPLimit", and the row's
        // fallback is passed to the read. Setters run in table order, so a later setting is
        // applied after the earlier ones.
        std::invoke(row.set, *this, ReadSetting(bag, stem + std::string(row.key), row.fallback));
    });
    // A channel loaded from the bag gets a new signature rather than one that was stored.
    signature_ = RandomSignature();
}

void TQIviDCPowerChannel::WriteProperties(CPropertyBag& bag, std::string_view prefix) const {
    const std::string stem = KeyStem(prefix);
    ForEachSetting([&](const auto& row) {
        using Value = Stored<decltype(row.fallback)>;
        // Both the current value and the row's fallback are handed to the bag for each key.
        bag.WriteProperty(stem + std::string(row.key), PropertyValue(Value((this->*row.get)())),
                          PropertyValue(Value(row.fallback)));
    });
}

void TQIviDCPowerChannel::CopyTo(TQIviDCPowerChannel& target) const {
    ForEachSetting([&](const auto& row) {
        using Value = Stored<decltype(row.fallback)>;
        // The values go through the target's own setters, so the same rules apply as when the
        // settings are assigned directly.
        std::invoke(row.set, target, Value((this->*row.get)()));
    });
    // The signature is copied last, so the target shares the source's token.
    target.signature_ = signature_;
}

bool TQIviDCPowerChannel::LastStates(std::int32_t index) const {
    // Only indexes 0 to 4 are valid; anything else throws instead of reading past the array.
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
    // Locking once here keeps the store alive for the whole call, including the lambdas that lock
    // store_ again.
    const auto store = store_.lock();
    auto body = [&]() -> Result {
        try {
            if (!store || !reporter_)
                throw CIviErrorReport::TableError(-kErrForeignObject, operation);
            // The result starts value-initialised and is filled only if the guarded call runs; on
            // failure the exception leaves before it is returned.
            Result result{};
            const ErrorSource source(store->ObjectPath(), operation);
            reporter_->Guarded(~kStateConfigured, source, [&] {
                result = call(reporter_->Driver(), reporter_->hSession(), source);
            });
            return result;
        } catch (...) {
            // Only a query the instrument cannot answer is recorded and left out of later polls.
            if (failedFlag != 0 && store && FailedAsUnsupported())
                store->RaiseQueryFailed(failedFlag);
            // A bare rethrow keeps the original exception type for ErrorFrame.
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
                      // The true result only satisfies Operate<bool>; callers ignore it.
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
            // The index is checked after the driver has answered, before it is used to index the
            // state arrays.
            if (outputState < 0 || outputState >= kStateCount)
                throw std::out_of_range("output state " + std::to_string(outputState) +
                                        " is not 0 to 4");
            const auto i = static_cast<std::size_t>(outputState);
            // An event fires on the first answer for a state, or when it changes. For example, a
            // first query of state 2 returning false still raises OutputStateChanged, but a second
            // false does not.
            if (!knownStates_[i] || lastStates_[i] != value) {
                knownStates_[i] = true;
                lastStates_[i] = value;
                // The lock succeeds here because Operate's own lock holds the store alive.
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
            // Only the voltage and current measurements update the cached values, while the
            // completion event is raised for any type the driver accepted.
            if (measurementType == tqividcpowerMeasureVoltage) lastVoltage_ = value;
            if (measurementType == tqividcpowerMeasureCurrent) lastCurrent_ = value;
            store_.lock()->RaiseMeasureComplete(position_, measurementType, value);
            return value;
        });
}

void TQIviDCPowerChannel::AutoQuery(std::int32_t flags) {
    const auto store = store_.lock();
    if (!store) return;
    // A failing query was announced by its own frame; the remaining flags are still queried.
    const auto query = [&](std::int32_t flag, auto&& call) {
        // A flag is skipped when it was not asked for or when the store already lists it as
        // failed. Errors are swallowed so that one failing query does not stop the rest.
        if ((flags & flag) == 0 || (store->FailedQueries() & flag) != 0) return;
        try {
            call();
        } catch (...) {
        }
    };
    // Measurements are polled only when the store reports the measurement extension; output states
    // are always polled.
    if (store->Extensions() & tqividcpowerMeasurementExt) {
        query(tqividcpowerMeasVoltage, [&] { Measure(tqividcpowerMeasureVoltage); });
        query(tqividcpowerMeasCurrent, [&] { Measure(tqividcpowerMeasureCurrent); });
    }
    // States 0 to 4 correspond to flags 1, 2, 4, 8 and 16, so for example flags = 6 polls states 1
    // and 2.
    for (std::int32_t state = 0; state < kStateCount; ++state)
        query(StateFlag(state), [&] { QueryOutputState(state); });
}

}  // namespace tqivi
