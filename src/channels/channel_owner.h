// IChannelOwner: what the channels need of the settings store that holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tqivi/channels.h"

namespace tqivi {

/// Implemented by the settings store: the channels announce through it and read the control's
/// extensions and failed queries from it.
class IChannelOwner {
public:
    virtual const std::string& ObjectPath() const = 0;
    virtual std::int32_t Extensions() const = 0;
    /// The query flags that failed as unsupported; the polling leaves them out.
    virtual std::int32_t FailedQueries() const = 0;
    virtual const std::shared_ptr<TQIviDCPowerChannels>& Channels() const = 0;

    virtual void RaiseCollectionChanged(const std::string& className,
                                        const std::shared_ptr<TQIviDCPowerChannels>& collection,
                                        std::int32_t kind, const CollectionDetail& first,
                                        const CollectionDetail& second) = 0;
    virtual void RaiseOutputStateChanged(std::int32_t channelIndex, std::int32_t stateType,
                                         bool newState) = 0;
    virtual void RaiseMeasureComplete(std::int32_t channelIndex, std::int32_t measurementType,
                                      double value) = 0;
    virtual void RaiseQueryFailed(std::int32_t flag) = 0;

protected:
    ~IChannelOwner() = default;
};

}  // namespace tqivi
