// ChannelAccess: the members of a channel that only the core and the panels call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tqivi/channel.h"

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

}  // namespace tqivi
