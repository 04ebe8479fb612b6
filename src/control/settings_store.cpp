/*
 * Keeps one control's eight settings, channel collection and configuration collection, and moves
 * them between property bags, snapshots and clones. Every pass over the settings walks the
 * kSettings table in one fixed order. Loading happens in two steps: ReadState reads and converts
 * everything without touching the store, and only then does TakeState assign the values, so a read
 * that throws changes nothing. The Raise methods record measurement and query-failure status, then
 * forward each event to the matching signal.
 */
#include "control/settings_store.h"
#include "channels/channel_access.h"

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "configurations/setting_row.h"
#include "driver/error_reporter.h"
#include "errors/error_codes.h"
#include "errors/error_handler.h"
#include "errors/object_path.h"
#include "tqivi/property_bag.h"

namespace tqivi {

namespace {

// Pairs a query flag with the text that RaiseQueryFailed appends to QueryFailText.
struct FlagName {
    std::int32_t flag;
    std::string_view name;
};

// StateFlagName compares whole values, so any value that matches no entry exactly, such as two
// flags or'ed together, gets an empty name.
constexpr FlagName kFlagNames[] = {
    {tqividcpowerQueryConstantVoltage, "Constant Voltage Mode"},
    {tqividcpowerQueryConstantCurrent, "Constant Current Mode"},
    {tqividcpowerQueryOverVoltage, "Over Voltage"},
    {tqividcpowerQueryOverCurrent, "Over Current"},
    {tqividcpowerQueryUnregulated, "Unregulated"},
    {tqividcpowerMeasVoltage, "Measure Voltage"},
    {tqividcpowerMeasCurrent, "Measure Current"},
};

}  // namespace

namespace {

using Store = CIviDCPowerPropImp;

using persisted::Keep;
using persisted::Row;

/// The eight settings of a control, in the order they are assigned, read, written and copied;
/// each default is written here and nowhere else.
constexpr auto kSettings = std::make_tuple(
    Row<std::int32_t>("Extensions", &Store::Extensions, &Store::SetExtensions,
                      tqividcpowerMeasurementExt),
    Row<std::int32_t>("AutoQueryInterval", &Store::AutoQueryInterval, &Store::SetAutoQueryInterval,
                      0),
    Row<std::int32_t>("AutoQueryFlags", &Store::AutoQueryFlags, &Store::SetAutoQueryFlags,
                      tqividcpowerQueryAll),
    Row<std::string_view>("LogicalName", &Store::LogicalName, &Store::SetLogicalName,
                          "SamplePowerSupply", Keep::Always),
    Row<bool>("AutoConfigure", &Store::AutoConfigure, &Store::SetAutoConfigure, false),
    Row<bool>("Enabled", &Store::Enabled, &Store::SetEnabled, true),
    Row<std::int32_t>("UIStyle", &Store::UIStyle, &Store::SetUIStyle, tqividcpowerAllowControl,
                      Keep::Checked),
    Row<bool>("ExceptionOnError", &Store::ExceptionOnError, &Store::SetExceptionOnError, true));

// Eight, one per row; it sizes the index sequence in ForEachSetting.
constexpr std::size_t kSettingCount = std::tuple_size_v<decltype(kSettings)>;

/// Calls visit with every row of kSettings and its position, in order.
template <class Visit>
void ForEachSetting(Visit&& visit) {
    // The comma fold runs the calls left to right. Each position is passed as an
    // integral_constant, so callers can use it as a compile-time index, as TakeState does with
    // std::get.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (visit(std::get<I>(kSettings), std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<kSettingCount>{});
}

/// The bag's value type of a setting: a text setting is stored as a text.
template <class Value>
using Stored = std::conditional_t<std::is_same_v<Value, std::string_view>, std::string, Value>;

// Only declared, never called: decltype uses it to build the tuple type int32, int32, int32,
// std::string, bool, bool, int32, bool from the rows' fallback types.
template <class... Rows>
std::tuple<Stored<decltype(Rows::fallback)>...> ValuesOf(const std::tuple<Rows...>&);
/// One value per setting, as read from a bag.
using SettingValues = decltype(ValuesOf(kSettings));

// Picks the bag reader at compile time from the fallback's type. A type that is neither
// string_view nor bool goes through ReadInt32.
template <class Value>
Stored<Value> ReadSetting(const CPropertyBag& bag, const std::string& key, Value fallback) {
    if constexpr (std::is_same_v<Value, std::string_view>)
        return bag.ReadString(key, fallback);
    else if constexpr (std::is_same_v<Value, bool>)
        return bag.ReadBool(key, fallback);
    else
        return bag.ReadInt32(key, fallback);
}

SettingValues ReadSettings(const CPropertyBag& bag, const std::string& prefix) {
    // A braced list reads the keys in table order.
    return std::apply(
        [&](const auto&... row) {
            // Each key is the prefix followed by the row's key, so prefix "" and row "Enabled"
            // read the key "Enabled".
            return SettingValues{ReadSetting(bag, prefix + std::string(row.key), row.fallback)...};
        },
        kSettings);
}

}  // namespace

// Both collections exist before AssignDefaults runs. reporter_ is still empty here, so setters
// that consult it skip it. The constructor is private, so stores come only from Create.
CIviDCPowerPropImp::CIviDCPowerPropImp()
    : channels_(std::make_shared<TQIviDCPowerChannels>()),
      configurations_(std::make_shared<TQIviConfigurations>()) {
    AssignDefaults();
}

// Each fallback is converted to its stored type first, so "SamplePowerSupply" reaches
// SetLogicalName as a std::string. Every setter fires its PropertyChange.
void CIviDCPowerPropImp::AssignDefaults() {
    ForEachSetting([this](const auto& row, auto) {
        (this->*row.set)(Stored<decltype(row.fallback)>(row.fallback));
    });
}

CIviDCPowerPropImp::~CIviDCPowerPropImp() {
    // Released in a fixed order: the channels, the configurations, then the reporter.
    channels_.reset();
    configurations_.reset();
    reporter_.reset();
}

// Uses new rather than make_shared because make_shared cannot reach the private constructor.
// Shared ownership is what weak_from_this in SetOwner and Configurations relies on.
std::shared_ptr<CIviDCPowerPropImp> CIviDCPowerPropImp::Create() {
    return std::shared_ptr<CIviDCPowerPropImp>(new CIviDCPowerPropImp());
}

void CIviDCPowerPropImp::SetExtensions(std::int32_t value) {
    extensions_ = value;
    PropertyChange("Extensions");
}

void CIviDCPowerPropImp::SetAutoQueryInterval(std::int32_t value) {
    autoQueryInterval_ = value;
    PropertyChange("AutoQueryInterval");
}

void CIviDCPowerPropImp::SetAutoQueryFlags(std::int32_t value) {
    autoQueryFlags_ = value;
    PropertyChange("AutoQueryFlags");
}

void CIviDCPowerPropImp::SetLogicalName(std::string value) {
    logicalName_ = std::move(value);
    QueryFailMask = 0;
    QueryFailText.clear();
    PropertyChange("LogicalName");
}

void CIviDCPowerPropImp::SetAutoConfigure(bool value) {
    autoConfigure_ = value;
    PropertyChange("AutoConfigure");
}

void CIviDCPowerPropImp::SetEnabled(bool value) {
    enabled_ = value;
    PropertyChange("Enabled");
}

void CIviDCPowerPropImp::SetUIStyle(std::int32_t value) {
    // An out-of-range value is reported through the reporter when there is one, and is thrown
    // either way, so uiStyle_ keeps its old value.
    if (value < tqividcpowerInvisibleAtRuntime || value > tqividcpowerDisplayOnly) {
        const ErrorSource source(objectPath_, "UIStyle");
        if (reporter_) reporter_->DoStdError(-kErrInvalidArgument, source);
        throw CIviErrorReport::TableError(-kErrInvalidArgument, source);
    }
    uiStyle_ = value;
    PropertyChange("UIStyle");
}

void CIviDCPowerPropImp::SetExceptionOnError(bool value) {
    exceptionOnError_ = value;
    // Keeps the reporter's flag in step. Before SetOwner, only the field changes.
    if (reporter_) reporter_->SetExceptionOnError(value);
    PropertyChange("ExceptionOnError");
}

void CIviDCPowerPropImp::SetDisplayParams(std::int32_t value) {
    displayParams_ = value;
    DisplayParamsChanged(value);
}

// Channels are emptied, but the configurations are left as they are.
void CIviDCPowerPropImp::InitProperties() {
    AssignDefaults();
    ChannelsAccess::Clear(*channels_);
}

const std::shared_ptr<TQIviConfigurations>& CIviDCPowerPropImp::Configurations() {
    // Rebinds the target on every call, so the configurations load into and store from whichever
    // store handed them out last.
    configurations_->SetTarget(weak_from_this());
    return configurations_;
}

/// Everything a bag holds for a store, read and converted but not yet assigned.
struct CIviDCPowerPropImp::StoredState {
    SettingValues settings;
    // Empty when the bag produced no channel list; TakeState then leaves the current channels in
    // place.
    std::optional<TQIviDCPowerChannels::ChannelList> channels;
    TQIviConfigurations::ConfigurationList configurations;
};

CIviDCPowerPropImp::StoredState CIviDCPowerPropImp::ReadState(const CPropertyBag& bag,
                                                              std::string_view prefix,
                                                              bool withConfigurations) const {
    const std::string p(prefix);
    StoredState state{
        .settings = ReadSettings(bag, p),
        .channels = ChannelsAccess::ReadItems(*channels_, bag, prefix),
        .configurations = {},
    };
    // Without the flag the list stays empty, so TakeState appends nothing.
    if (withConfigurations) state.configurations = configurations_->ReadItems(bag);
    return state;
}

void CIviDCPowerPropImp::TakeState(StoredState state) {
    // Keep::Checked rows (UIStyle) run inside an Announce frame, so a refused value is announced
    // and the rows after it are still assigned. A failure in any other setter propagates and stops
    // the pass.
    ForEachSetting([&](const auto& row, auto index) {
        // The compile-time position picks the matching value, for example position 6 (UIStyle)
        // takes the seventh element of settings.
        auto& value = std::get<decltype(index)::value>(state.settings);
        if (row.keep == Keep::Checked)
            ErrorFrame(row.key, ErrorMode::Announce, reporter_.get(),
                       [&] { (this->*row.set)(std::move(value)); });
        else
            (this->*row.set)(std::move(value));
    });
    if (state.channels) ChannelsAccess::ReplaceItems(*channels_, std::move(*state.channels));
    // Appends rather than replaces: configurations already held are kept, and the ones read follow
    // them.
    configurations_->AppendItems(std::move(state.configurations));
}

void CIviDCPowerPropImp::ReadProperties(const CPropertyBag& bag, std::string_view prefix,
                                        bool withConfigurations) {
    TakeState(ReadState(bag, prefix, withConfigurations));
}

void CIviDCPowerPropImp::LoadSnapshot(const CPropertyBag& snapshot) {
    // Reading first means a bad snapshot throws before InitProperties wipes anything. A snapshot
    // with no channel list leaves the channels empty after the reset.
    StoredState state = ReadState(snapshot, "", false);
    InitProperties();
    TakeState(std::move(state));
}

void CIviDCPowerPropImp::CheckSnapshot(const CPropertyBag& snapshot) const {
    // Throws where ReadState would throw; the result is discarded.
    ReadState(snapshot, "", false);
}

void CIviDCPowerPropImp::WriteSnapshot(CPropertyBag& snapshot) const {
    WriteProperties(snapshot, "", false);
}

void CIviDCPowerPropImp::WriteProperties(CPropertyBag& bag, std::string_view prefix,
                                         bool withConfigurations) const {
    const std::string p(prefix);
    ForEachSetting([&](const auto& row, auto) {
        using Value = Stored<decltype(row.fallback)>;
        // The getter's value is copied into the stored type, for example LogicalName's const
        // std::string& becomes its own std::string.
        PropertyValue value(Value((this->*row.get)()));
        const std::string key = p + std::string(row.key);
        // Keep::Always rows (LogicalName) are written with no default; every other row passes its
        // default along with the value.
        if (row.keep == Keep::Always)
            bag.WriteProperty(key, std::move(value));
        else
            bag.WriteProperty(key, std::move(value), PropertyValue(Value(row.fallback)));
    });
    ChannelsAccess::WriteProperties(*channels_, bag, prefix);
    if (withConfigurations) configurations_->WriteProperties(bag);
}

std::shared_ptr<CIviDCPowerPropImp> CIviDCPowerPropImp::Clone(
    std::shared_ptr<CIviDCPowerPropImp> target, std::shared_ptr<CIviErrorReport> reporter) const {
    if (!target) target = Create();
    // The owner is set before the settings are copied, so SetExceptionOnError and SetUIStyle on
    // the target already reach the new reporter. Settings go through setters and fire the target's
    // PropertyChange. Display params, the object path and the run-time status fields are not
    // copied, and SetLogicalName clears the target's query-failure status.
    if (!reporter) reporter = reporter_;
    target->SetOwner(reporter);
    ForEachSetting([&](const auto& row, auto) {
        using Value = Stored<decltype(row.fallback)>;
        ((*target).*row.set)(Value((this->*row.get)()));
    });
    ChannelsAccess::CopyTo(*channels_, *target->channels_);
    configurations_->CopyTo(*target->configurations_);
    // After the contents are copied, both target collections are attached once more to the target
    // and the reporter.
    ChannelsAccess::SetOwner(*target->channels_, reporter, target);
    target->configurations_->SetOwner(target, reporter, "");
    return target;
}

void CIviDCPowerPropImp::SetOwner(std::shared_ptr<CIviErrorReport> reporter) {
    // weak_from_this needs the store to be held by a shared_ptr, as Create ensures.
    reporter_ = std::move(reporter);
    // An empty file identifier gives the configurations their default one.
    configurations_->SetOwner(weak_from_this(), reporter_, "");
    ChannelsAccess::SetOwner(*channels_, reporter_, weak_from_this());
}

void CIviDCPowerPropImp::Detach() { configurations_->ReleaseStore(); }

void CIviDCPowerPropImp::SetPath(std::string_view name) {
    objectPath_ = JoinPath(name, "");
    ChannelsAccess::SetPath(*channels_, objectPath_);
    configurations_->SetPath(objectPath_);
}

void CIviDCPowerPropImp::RaiseCollectionChanged(
    const std::string& className, const std::shared_ptr<TQIviDCPowerChannels>& collection,
    std::int32_t kind, const CollectionDetail& first, const CollectionDetail& second) {
    CollectionChanged(className, collection, kind, first, second);
}

void CIviDCPowerPropImp::RaiseOutputStateChanged(std::int32_t channelIndex, std::int32_t stateType,
                                                 bool newState) {
    OutputStateChanged(channelIndex, stateType, newState);
}

void CIviDCPowerPropImp::RaiseMeasureComplete(std::int32_t channelIndex,
                                              std::int32_t measurementType, double value) {
    // Any other measurement type leaves both fields unchanged and is still announced.
    if (measurementType == tqividcpowerMeasureCurrent) LastCurrent = value;
    if (measurementType == tqividcpowerMeasureVoltage) LastVoltage = value;
    MeasureComplete(channelIndex, measurementType, value);
}

void CIviDCPowerPropImp::RaiseQueryFailed(std::int32_t flag) {
    // Only bits not yet in the mask add text. A flag that fails twice is named once, but
    // QueryFailed fires both times.
    if ((QueryFailMask & flag) != flag) {
        QueryFailMask |= flag;
        const std::string_view name = StateFlagName(flag);
        if (!QueryFailText.empty()) QueryFailText += ", ";
        QueryFailText += name;
    }
    QueryFailed(flag);
}

std::string_view CIviDCPowerPropImp::StateFlagName(std::int32_t flag) {
    for (const auto& entry : kFlagNames)
        if (entry.flag == flag) return entry.name;
    return {};
}

}  // namespace tqivi
