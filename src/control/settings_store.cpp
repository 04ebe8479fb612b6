#include "control/settings_store.h"
#include "channels/channel_access.h"

#include <optional>
#include <utility>

#include "configurations/property_bag.h"
#include "driver/error_reporter.h"
#include "errors/error_codes.h"
#include "errors/error_handler.h"
#include "errors/object_path.h"

namespace tqivi {

namespace {

struct FlagName {
    std::int32_t flag;
    std::string_view name;
};

constexpr FlagName kFlagNames[] = {
    {tqividcpowerQueryConstantVoltage, "Constant Voltage Mode"},
    {tqividcpowerQueryConstantCurrent, "Constant Current Mode"},
    {tqividcpowerQueryOverVoltage, "Over Voltage"},
    {tqividcpowerQueryOverCurrent, "Over Current"},
    {tqividcpowerQueryUnregulated, "Unregulated"},
    {tqividcpowerMeasVoltage, "Measure Voltage"},
    {tqividcpowerMeasCurrent, "Measure Current"},
};

// Defaults of the persisted settings, shared by InitProperties, ReadProperties and
// WriteProperties.
constexpr std::int32_t kDefaultExtensions = tqividcpowerMeasurementExt;
constexpr std::int32_t kDefaultAutoQueryInterval = 0;
constexpr std::int32_t kDefaultAutoQueryFlags = tqividcpowerQueryAll;
constexpr std::string_view kDefaultLogicalName = "SamplePowerSupply";
constexpr bool kDefaultAutoConfigure = false;
constexpr bool kDefaultEnabled = true;
constexpr std::int32_t kDefaultUIStyle = tqividcpowerAllowControl;
constexpr bool kDefaultExceptionOnError = true;

}  // namespace

CIviDCPowerPropImp::CIviDCPowerPropImp()
    : channels_(std::make_shared<TQIviDCPowerChannels>()),
      configurations_(std::make_shared<TQIviConfigurations>()) {}

CIviDCPowerPropImp::~CIviDCPowerPropImp() {
    // Released in a fixed order: the channels, the configurations, then the reporter.
    channels_.reset();
    configurations_.reset();
    reporter_.reset();
}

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
    if (reporter_) reporter_->SetExceptionOnError(value);
    PropertyChange("ExceptionOnError");
}

void CIviDCPowerPropImp::SetDisplayParams(std::int32_t value) {
    displayParams_ = value;
    DisplayParamsChanged(value);
}

void CIviDCPowerPropImp::InitProperties() {
    SetExtensions(kDefaultExtensions);
    SetAutoQueryInterval(kDefaultAutoQueryInterval);
    SetAutoQueryFlags(kDefaultAutoQueryFlags);
    SetLogicalName(std::string(kDefaultLogicalName));
    SetAutoConfigure(kDefaultAutoConfigure);
    SetEnabled(kDefaultEnabled);
    SetUIStyle(kDefaultUIStyle);
    SetExceptionOnError(kDefaultExceptionOnError);
    ChannelsAccess::Clear(*channels_);
}

const std::shared_ptr<TQIviConfigurations>& CIviDCPowerPropImp::Configurations() {
    configurations_->SetTarget(weak_from_this());
    return configurations_;
}

/// Everything a bag holds for a store, read and converted but not yet assigned.
struct CIviDCPowerPropImp::StoredState {
    std::int32_t extensions;
    std::int32_t autoQueryInterval;
    std::int32_t autoQueryFlags;
    std::string logicalName;
    bool autoConfigure;
    bool enabled;
    std::int32_t uiStyle;
    bool exceptionOnError;
    std::optional<TQIviDCPowerChannels::ChannelList> channels;
    TQIviConfigurations::ConfigurationList configurations;
};

CIviDCPowerPropImp::StoredState CIviDCPowerPropImp::ReadState(const CPropertyBag& bag,
                                                              std::string_view prefix,
                                                              bool withConfigurations) const {
    const std::string p(prefix);
    StoredState state{
        .extensions = bag.ReadInt32(p + "Extensions", kDefaultExtensions),
        .autoQueryInterval = bag.ReadInt32(p + "AutoQueryInterval", kDefaultAutoQueryInterval),
        .autoQueryFlags = bag.ReadInt32(p + "AutoQueryFlags", kDefaultAutoQueryFlags),
        .logicalName = bag.ReadString(p + "LogicalName", kDefaultLogicalName),
        .autoConfigure = bag.ReadBool(p + "AutoConfigure", kDefaultAutoConfigure),
        .enabled = bag.ReadBool(p + "Enabled", kDefaultEnabled),
        .uiStyle = bag.ReadInt32(p + "UIStyle", kDefaultUIStyle),
        .exceptionOnError = bag.ReadBool(p + "ExceptionOnError", kDefaultExceptionOnError),
        .channels = ChannelsAccess::ReadItems(*channels_, bag, prefix),
        .configurations = {},
    };
    if (withConfigurations) state.configurations = configurations_->ReadItems(bag);
    return state;
}

void CIviDCPowerPropImp::TakeState(StoredState state) {
    SetExtensions(state.extensions);
    SetAutoQueryInterval(state.autoQueryInterval);
    SetAutoQueryFlags(state.autoQueryFlags);
    SetLogicalName(std::move(state.logicalName));
    SetAutoConfigure(state.autoConfigure);
    SetEnabled(state.enabled);
    // A style out of range is refused and announced; one bad value does not lose the rest.
    ErrorFrame("UIStyle", ErrorMode::Announce, reporter_.get(), [&] { SetUIStyle(state.uiStyle); });
    SetExceptionOnError(state.exceptionOnError);
    if (state.channels) ChannelsAccess::ReplaceItems(*channels_, std::move(*state.channels));
    configurations_->AppendItems(std::move(state.configurations));
}

void CIviDCPowerPropImp::ReadProperties(const CPropertyBag& bag, std::string_view prefix,
                                        bool withConfigurations) {
    TakeState(ReadState(bag, prefix, withConfigurations));
}

void CIviDCPowerPropImp::LoadSnapshot(const CPropertyBag& snapshot) {
    StoredState state = ReadState(snapshot, "", false);
    InitProperties();
    TakeState(std::move(state));
}

void CIviDCPowerPropImp::CheckSnapshot(const CPropertyBag& snapshot) const {
    ReadState(snapshot, "", false);
}

void CIviDCPowerPropImp::WriteSnapshot(CPropertyBag& snapshot) const {
    WriteProperties(snapshot, "", false);
}

void CIviDCPowerPropImp::WriteProperties(CPropertyBag& bag, std::string_view prefix,
                                         bool withConfigurations) const {
    const std::string p(prefix);
    bag.WriteProperty(p + "Extensions", extensions_, kDefaultExtensions);
    bag.WriteProperty(p + "AutoQueryInterval", autoQueryInterval_, kDefaultAutoQueryInterval);
    bag.WriteProperty(p + "AutoQueryFlags", autoQueryFlags_, kDefaultAutoQueryFlags);
    bag.WriteProperty(p + "LogicalName", logicalName_);  // always stored
    bag.WriteProperty(p + "AutoConfigure", autoConfigure_, kDefaultAutoConfigure);
    bag.WriteProperty(p + "Enabled", enabled_, kDefaultEnabled);
    bag.WriteProperty(p + "UIStyle", UIStyle(), kDefaultUIStyle);
    bag.WriteProperty(p + "ExceptionOnError", exceptionOnError_, kDefaultExceptionOnError);
    ChannelsAccess::WriteProperties(*channels_, bag, prefix);
    if (withConfigurations) configurations_->WriteProperties(bag);
}

std::shared_ptr<CIviDCPowerPropImp> CIviDCPowerPropImp::Clone(
    std::shared_ptr<CIviDCPowerPropImp> target, std::shared_ptr<CIviErrorReport> reporter) const {
    if (!target) target = Create();
    if (!reporter) reporter = reporter_;
    target->SetOwner(reporter);
    target->SetExtensions(extensions_);
    target->SetAutoQueryInterval(autoQueryInterval_);
    target->SetAutoQueryFlags(autoQueryFlags_);
    target->SetLogicalName(logicalName_);
    target->SetAutoConfigure(autoConfigure_);
    target->SetEnabled(enabled_);
    target->SetUIStyle(uiStyle_);
    target->SetExceptionOnError(exceptionOnError_);
    ChannelsAccess::CopyTo(*channels_, *target->channels_);
    configurations_->CopyTo(*target->configurations_);
    ChannelsAccess::SetOwner(*target->channels_, reporter, target);
    target->configurations_->SetOwner(target, reporter, "");
    return target;
}

void CIviDCPowerPropImp::SetOwner(std::shared_ptr<CIviErrorReport> reporter) {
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
    if (measurementType == tqividcpowerMeasureCurrent) LastCurrent = value;
    if (measurementType == tqividcpowerMeasureVoltage) LastVoltage = value;
    MeasureComplete(channelIndex, measurementType, value);
}

void CIviDCPowerPropImp::RaiseQueryFailed(std::int32_t flag) {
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
