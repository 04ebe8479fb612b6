// ChannelAccess and ChannelsAccess: the members of a channel and of the channel collection that
// only the core and the panels call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tqivi/channel.h"
#include "tqivi/channels.h"

namespace tqivi {

/// Owner, persistence, copying, object path, position and panel state of a channel: kept out of
/// the public header so that users see only the settings and the operations.
class ChannelAccess {
public:
    static void SetOwner(TQIviDCPowerChannel& channel, std::shared_ptr<CIviErrorReport> reporter,
                         std::weak_ptr<IChannelOwner> store) {
        channel.SetOwner(std::move(reporter), std::move(store));
    }
    static void SetDefaults(TQIviDCPowerChannel& channel) { channel.SetDefaults(); }
    static void AssignName(TQIviDCPowerChannel& channel, std::string name) {
        channel.AssignName(std::move(name), false);
    }
    static void ReadProperties(TQIviDCPowerChannel& channel, const CPropertyBag& bag,
                               std::string_view prefix) {
        channel.ReadProperties(bag, prefix);
    }
    static void WriteProperties(const TQIviDCPowerChannel& channel, CPropertyBag& bag,
                                std::string_view prefix) {
        channel.WriteProperties(bag, prefix);
    }
    static void CopyTo(const TQIviDCPowerChannel& channel, TQIviDCPowerChannel& target) {
        channel.CopyTo(target);
    }
    static void SetObjectPath(TQIviDCPowerChannel& channel, std::string path) {
        channel.SetObjectPath(std::move(path));
    }
    static void SetPosition(TQIviDCPowerChannel& channel, std::int32_t position) {
        channel.SetPosition(position);
    }
    static void SetTripped(TQIviDCPowerChannel& channel, bool value) { channel.SetTripped(value); }
    static void SetPanelValue(TQIviDCPowerChannel& channel, double value) {
        channel.SetPanelValue(value);
    }
};

/// Owner, object path, persistence and copying of a channel collection: kept out of the public
/// header like the channel's own.
class ChannelsAccess {
public:
    using ChannelList = TQIviDCPowerChannels::ChannelList;

    static void SetOwner(TQIviDCPowerChannels& channels, std::shared_ptr<CIviErrorReport> reporter,
                         std::weak_ptr<IChannelOwner> store) {
        channels.SetOwner(std::move(reporter), std::move(store));
    }
    static void SetPath(TQIviDCPowerChannels& channels, std::string_view base) {
        channels.SetPath(base);
    }
    static void Clear(TQIviDCPowerChannels& channels) { channels.Clear(); }
    static void ReadProperties(TQIviDCPowerChannels& channels, const CPropertyBag& bag,
                               std::string_view prefix) {
        channels.ReadProperties(bag, prefix);
    }
    static std::optional<ChannelList> ReadItems(const TQIviDCPowerChannels& channels,
                                                const CPropertyBag& bag, std::string_view prefix) {
        return channels.ReadItems(bag, prefix);
    }
    static void ReplaceItems(TQIviDCPowerChannels& channels, ChannelList items) {
        channels.ReplaceItems(std::move(items));
    }
    static void WriteProperties(const TQIviDCPowerChannels& channels, CPropertyBag& bag,
                                std::string_view prefix) {
        channels.WriteProperties(bag, prefix);
    }
    static void CopyTo(const TQIviDCPowerChannels& channels, TQIviDCPowerChannels& target) {
        channels.CopyTo(target);
    }
    static void RefuseTakenName(const TQIviDCPowerChannels& channels, std::string_view name,
                                const TQIviDCPowerChannel* renamed, std::string_view path,
                                std::string_view operation) {
        channels.RefuseTakenName(name, renamed, path, operation);
    }
};

}  // namespace tqivi
