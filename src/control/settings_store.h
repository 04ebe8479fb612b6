// CIviDCPowerPropImp: the settings store of one control and the hub of its notifications.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "channels/channel_owner.h"
#include "configurations/configuration_target.h"
#include "tqivi/channels.h"
#include "tqivi/configurations.h"
#include "tqivi/enums.h"
#include "tqivi/signal.h"

namespace tqivi {

class CIviErrorReport;
class CPropertyBag;

class CIviDCPowerPropImp final : public std::enable_shared_from_this<CIviDCPowerPropImp>,
                                 public IChannelOwner,
                                 public IConfigurationTarget {
public:
    /// Creates a store with its empty channel and configuration collections. Call SetOwner next.
    static std::shared_ptr<CIviDCPowerPropImp> Create();

    // Run-time status read and written directly by the channels, the polling and the panels;
    // neither persisted nor cloned.
    std::int32_t QueryFailMask = 0;
    std::string QueryFailText;
    double LastVoltage = 0.0;
    double LastCurrent = 0.0;

    // Settings: each setter stores the value as given and announces PropertyChange.
    std::int32_t Extensions() const override { return extensions_; }
    void SetExtensions(std::int32_t value);
    std::int32_t AutoQueryInterval() const { return autoQueryInterval_; }
    void SetAutoQueryInterval(std::int32_t value);
    std::int32_t AutoQueryFlags() const { return autoQueryFlags_; }
    void SetAutoQueryFlags(std::int32_t value);
    const std::string& LogicalName() const { return logicalName_; }
    /// Also forgets which queries failed: they belonged to the previous instrument.
    void SetLogicalName(std::string value);
    bool AutoConfigure() const { return autoConfigure_; }
    void SetAutoConfigure(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    std::int32_t UIStyle() const { return uiStyle_; }
    /// Refuses a value outside 0..2 with error 30002, storing nothing.
    void SetUIStyle(std::int32_t value);
    bool ExceptionOnError() const { return exceptionOnError_; }
    /// Also sets the reporter's flag.
    void SetExceptionOnError(bool value);
    std::int32_t DisplayParams() const { return displayParams_; }
    /// Announces DisplayParamsChanged instead of PropertyChange.
    void SetDisplayParams(std::int32_t value);
    std::int32_t OldDisplayParams() const { return oldDisplayParams_; }
    void SetOldDisplayParams(std::int32_t value) { oldDisplayParams_ = value; }

    const std::shared_ptr<TQIviDCPowerChannels>& Channels() const override { return channels_; }
    /// Makes this store the one its configurations load into and store from, then returns them.
    const std::shared_ptr<TQIviConfigurations>& Configurations();
    const std::shared_ptr<CIviErrorReport>& Reporter() const { return reporter_; }

    /// Assigns every default through the setters, then empties the channel collection.
    void InitProperties();
    /// withConfigurations: the host's bag, which holds the configurations too; a snapshot never
    /// does. The whole bag is read before anything is assigned, so a bag that cannot be read (a
    /// value of the wrong kind) leaves the store as it was. A stored UIStyle outside 0..2 is
    /// refused and announced, and the rest is still taken.
    void ReadProperties(const CPropertyBag& bag, std::string_view prefix,
                        bool withConfigurations = false);
    /// A configuration's Load: reads the snapshot completely, then resets to the defaults
    /// (InitProperties) and takes what was read. A snapshot that cannot be read changes nothing.
    void LoadSnapshot(const CPropertyBag& snapshot) override;
    /// Reads snapshot as LoadSnapshot does and keeps nothing of it.
    void CheckSnapshot(const CPropertyBag& snapshot) const override;
    /// WriteProperties without the prefix and the configurations: what a configuration holds.
    void WriteSnapshot(CPropertyBag& snapshot) const override;
    void WriteProperties(CPropertyBag& bag, std::string_view prefix,
                         bool withConfigurations = false) const;
    /// Copies this store into target (a new one when none) and returns it, attached to reporter
    /// (this store's own when none).
    std::shared_ptr<CIviDCPowerPropImp> Clone(std::shared_ptr<CIviDCPowerPropImp> target,
                                              std::shared_ptr<CIviErrorReport> reporter = {}) const;
    /// Keeps the reporter and attaches both collections to it and to this store.
    void SetOwner(std::shared_ptr<CIviErrorReport> reporter);
    /// Lets the configurations forget this store; call before discarding it.
    void Detach();

    const std::string& ObjectPath() const override { return objectPath_; }
    void SetPath(std::string_view name);

    void RaiseCollectionChanged(const std::string& className,
                                const std::shared_ptr<TQIviDCPowerChannels>& collection,
                                std::int32_t kind, const CollectionDetail& first,
                                const CollectionDetail& second) override;
    void RaiseOutputStateChanged(std::int32_t channelIndex, std::int32_t stateType,
                                 bool newState) override;
    /// Keeps the value as the last voltage (type 1) or current (type 0), then announces it.
    void RaiseMeasureComplete(std::int32_t channelIndex, std::int32_t measurementType,
                              double value) override;
    /// Records a failed query flag once (mask and text), then announces it every time.
    void RaiseQueryFailed(std::int32_t flag) override;
    std::int32_t FailedQueries() const override { return QueryFailMask; }

    /// Display name of one query flag; "" for anything but a single known bit.
    static std::string_view StateFlagName(std::int32_t flag);

    // Notifications, in this order.
    Signal<const std::string&, const std::shared_ptr<TQIviDCPowerChannels>&, std::int32_t,
           const CollectionDetail&, const CollectionDetail&>
        CollectionChanged;
    Signal<std::int32_t, std::int32_t, bool> OutputStateChanged;
    Signal<std::int32_t, std::int32_t, double> MeasureComplete;
    Signal<std::int32_t> QueryFailed;
    Signal<std::string_view> PropertyChange;
    Signal<std::int32_t> DisplayParamsChanged;

    CIviDCPowerPropImp(const CIviDCPowerPropImp&) = delete;
    CIviDCPowerPropImp& operator=(const CIviDCPowerPropImp&) = delete;
    ~CIviDCPowerPropImp();

private:
    struct StoredState;

    CIviDCPowerPropImp();
    /// Every setting's default through its setter; the channels stay.
    void AssignDefaults();
    StoredState ReadState(const CPropertyBag& bag, std::string_view prefix,
                          bool withConfigurations) const;
    void TakeState(StoredState state);

    // The settings' defaults are in the table of settings_store.cpp, assigned at construction.
    std::int32_t extensions_ = 0;
    std::shared_ptr<TQIviDCPowerChannels> channels_;
    std::int32_t autoQueryInterval_ = 0;
    std::int32_t autoQueryFlags_ = 0;
    std::string logicalName_;
    bool autoConfigure_ = false;
    bool enabled_ = false;
    std::int32_t uiStyle_ = 0;
    bool exceptionOnError_ = false;
    std::shared_ptr<TQIviConfigurations> configurations_;
    std::shared_ptr<CIviErrorReport> reporter_;
    std::string objectPath_;
    std::int32_t displayParams_ = 0;
    std::int32_t oldDisplayParams_ = 0;
};

}  // namespace tqivi
