// TQIviDCPowerChannels: the ordered channels of a control and which one is active.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tqivi/channel.h"
#include "tqivi/export.h"
#include "tqivi/index.h"

namespace tqivi {

/// Details of a CollectionChanged notification: a position or a name.
using CollectionDetail = std::variant<std::int32_t, std::string>;

/// Kinds of CollectionChanged.
enum CollectionChangeKind : std::int32_t {
    kChannelAdded = 1,
    kChannelRemoved = 2,
    kChannelRenamed = 4,
    kActiveChannelChanged = 8,
};

class TQIVI_EXPORT TQIviDCPowerChannels
    : public std::enable_shared_from_this<TQIviDCPowerChannels> {
public:
    using ChannelList = std::vector<std::shared_ptr<TQIviDCPowerChannel>>;
    static constexpr std::string_view kClassName = "TQIviDCPowerChannels";
    /// The most outputs a saved state may list; a larger count is refused before anything is read.
    static constexpr std::int32_t kMaxSavedCount = 1024;

    /// By position, or by the first name equal without regard to case; error 31624 if none.
    std::shared_ptr<TQIviDCPowerChannel> Item(const TQIviIndex& index);
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    /// Appends a channel with default settings, named ChannelName or "Channel<n>"; error 30002
    /// when a channel has that name already (names compare without regard to case).
    std::shared_ptr<TQIviDCPowerChannel> Add(std::string_view channelName = {});
    /// Removes by position or name; error 31611 when there is no such channel.
    void Remove(const TQIviIndex& index);
    /// The channel the panels show; the first one when none was chosen.
    std::shared_ptr<TQIviDCPowerChannel> ActiveChannel();
    /// Error 31618 for a channel that does not belong to this collection.
    void SetActiveChannel(std::shared_ptr<TQIviDCPowerChannel> channel);

    ChannelList::const_iterator begin() const { return items_.begin(); }
    ChannelList::const_iterator end() const { return items_.end(); }

    const std::string& ObjectPath() const { return objectPath_; }
    /// Position of this very object, -1 if absent.
    std::int32_t IndexOf(const TQIviDCPowerChannel* channel) const;
    /// Position of the first channel named exactly so (with case), -1 if none.
    std::int32_t IndexOfName(std::string_view name) const;
    /// Whether a channel has this name without regard to case, as Item(name) finds it; asking
    /// announces nothing.
    bool HasName(std::string_view name) const;
    /// base followed by the first number that gives a name no channel has (without case).
    std::string UniqueName(std::string_view base) const;

private:
    // Owner, persistence and copying: the core reaches them through ChannelsAccess.
    friend class ChannelsAccess;
    void SetOwner(std::shared_ptr<CIviErrorReport> reporter, std::weak_ptr<IChannelOwner> store);
    void SetPath(std::string_view base);
    /// Empties the list and forgets the active channel, without notification.
    void Clear();
    /// Replaces the channels by those the bag holds under prefix, when it holds any.
    void ReadProperties(const CPropertyBag& bag, std::string_view prefix);
    /// The channels the bag holds under prefix, read but not yet placed; none when its count is
    /// missing or 0, which keeps the channels there are.
    std::optional<ChannelList> ReadItems(const CPropertyBag& bag, std::string_view prefix) const;
    /// Replaces the channels by channels read with ReadItems; the first becomes the active one
    /// (announced as kActiveChannelChanged).
    void ReplaceItems(ChannelList items);
    /// The count of outputs a bag holds under prefix; std::overflow_error naming the key for one
    /// above kMaxSavedCount.
    static std::int32_t SavedCount(const CPropertyBag& bag, std::string_view prefix);
    void WriteProperties(CPropertyBag& bag, std::string_view prefix) const;
    /// Adds a copy of every channel to target, in order.
    void CopyTo(TQIviDCPowerChannels& target) const;
    bool ContainsSignature(const TQIviDCPowerChannel& channel) const;
    /// Error 30002 (source path and operation) naming the channel other than renamed that has
    /// name already, without regard to case; an empty name passes. Add and a channel's SetName
    /// ask it; reading and copying a saved state do not, as older states may repeat a name.
    void RefuseTakenName(std::string_view name, const TQIviDCPowerChannel* renamed,
                         std::string_view path, std::string_view operation) const;

    template <class Body>
    auto Frame(std::string_view procedure, Body&& body);
    void RaiseChanged(std::int32_t kind, const CollectionDetail& first,
                      const CollectionDetail& second);
    static std::string KeyStem(std::string_view prefix);
    std::string ItemPath(const TQIviDCPowerChannel& channel) const;
    /// Tells every channel from index first on its position (events carry it on every poll).
    void Renumber(std::size_t first = 0);

    ChannelList items_;
    std::shared_ptr<TQIviDCPowerChannel> active_;
    std::shared_ptr<CIviErrorReport> reporter_;
    std::weak_ptr<IChannelOwner> store_;
    std::string objectPath_;
};

}  // namespace tqivi
