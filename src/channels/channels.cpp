/*
 * Keeps an ordered, 1-based list of DC power channels, addressed by position or by a name compared
 * without regard to case, together with an active channel that defaults to the first one. Public
 * calls run inside Frame, so a failure is either raised or handed to the error reporter, depending
 * on the reporter's setting. Adding a channel, removing one and changing the active channel notify
 * the owning store, but only while the weak store reference is alive. Each channel carries its
 * position (-1 once detached), its owner and an object path built from the collection's path and
 * its name. Saving writes a count and one key prefix per channel; loading reads every channel
 * before the list is replaced.
 */
#include "tqivi/channels.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "channels/channel_access.h"
#include "channels/channel_owner.h"
#include "driver/error_reporter.h"
#include "errors/error_codes.h"
#include "errors/error_handler.h"
#include "errors/object_path.h"
#include "text/ascii.h"
#include "tqivi/number.h"
#include "tqivi/property_bag.h"

namespace tqivi {

template <class Body>
auto TQIviDCPowerChannels::Frame(std::string_view procedure, Body&& body) {
    // With no reporter, errors are always raised; otherwise the reporter's ExceptionOnError
    // setting picks the mode.
    return ErrorFrame(procedure, ModeFor(!reporter_ || reporter_->ExceptionOnError()),
                      reporter_.get(), std::forward<Body>(body));
}

void TQIviDCPowerChannels::RaiseChanged(std::int32_t kind, const CollectionDetail& first,
                                        const CollectionDetail& second) {
    // Skipped once the store is gone, so a collection without a live store changes without raising
    // any event.
    if (const auto store = store_.lock())
        store->RaiseCollectionChanged(std::string(kClassName), shared_from_this(), kind, first,
                                      second);
}

std::shared_ptr<TQIviDCPowerChannel> TQIviDCPowerChannels::Item(const TQIviIndex& index) {
    return Frame("Item", [&]() -> std::shared_ptr<TQIviDCPowerChannel> {
        if (const auto* position = std::get_if<std::int32_t>(&index)) {
            // Positions are 1-based: with three channels, 1 gives items_[0], while 0 or 4 falls
            // through to the error below.
            if (*position >= 1 && *position <= Count())
                return items_[static_cast<std::size_t>(*position - 1)];
        } else {
            const auto& name = std::get<std::string>(index);
            // The first match wins, compared without regard to case.
            for (const auto& channel : items_)
                if (EqualsNoCase(channel->Name(), name)) return channel;
        }
        throw CIviErrorReport::TableError(-kErrNoSuchChannel, ErrorSource(objectPath_, "Item"));
    });
}

std::shared_ptr<TQIviDCPowerChannel> TQIviDCPowerChannels::Add(std::string_view channelName) {
    return Frame("Add", [&] {
        // Checked before anything is built, so a taken name leaves the list unchanged.
        RefuseTakenName(channelName, nullptr, objectPath_, "Add");
        auto channel = std::make_shared<TQIviDCPowerChannel>();
        ChannelAccess::SetOwner(*channel, reporter_, store_);
        ChannelAccess::SetDefaults(*channel);
        // An empty name gets the lowest free Channel<n>: Channel3 when Channel1 and Channel2
        // already exist.
        channel->SetName(channelName.empty() ? UniqueName("Channel") : std::string(channelName));
        // A channel added after the control got its path reports errors under it too.
        if (!objectPath_.empty()) ChannelAccess::SetObjectPath(*channel, ItemPath(*channel));
        // Pushed before the position is set and the active channel changes. Count() then equals
        // the new channel's position, and SetActiveChannel finds its signature in items_.
        items_.push_back(channel);
        ChannelAccess::SetPosition(*channel, Count());
        if (!store_.expired()) {
            SetActiveChannel(channel);
            RaiseChanged(kChannelAdded, Count(), std::string());
        }
        return channel;
    });
}

void TQIviDCPowerChannels::RefuseTakenName(std::string_view name,
                                           const TQIviDCPowerChannel* renamed,
                                           std::string_view path,
                                           std::string_view operation) const {
    if (name.empty()) return;
    for (const auto& channel : items_) {
        // Skipping the channel being renamed lets it keep its name, or change only the case of it.
        if (channel.get() == renamed || !EqualsNoCase(channel->Name(), name)) continue;
        const TQIviError table =
            CIviErrorReport::TableError(-kErrInvalidArgument, ErrorSource(path, operation));
        throw TQIviError(table.Number(), table.Source(),
                         table.Description() + " " + Quoted(channel->Name()) +
                             " is an output already; output names compare without regard to case");
    }
}

void TQIviDCPowerChannels::Remove(const TQIviIndex& index) {
    Frame("Remove", [&] {
        std::int32_t position = -1;
        if (const auto* number = std::get_if<std::int32_t>(&index)) {
            position = *number;
        } else {
            const auto& name = std::get<std::string>(index);
            // Names match without regard to case, and the loop stops at the first hit.
            for (std::int32_t i = 1; i <= Count() && position < 0; ++i)
                if (EqualsNoCase(items_[static_cast<std::size_t>(i - 1)]->Name(), name))
                    position = i;
        }
        if (position < 1 || position > Count())
            throw CIviErrorReport::TableError(-kErrInvalidIndex,
                                              ErrorSource(objectPath_, "Remove"));

        const auto active = ActiveChannel();
        // The new active channel is chosen before the erase, while it is still in items_ and so
        // passes the signature check. Removing channel 1 of 3 makes the old 2nd channel active;
        // removing channel 3 also makes the 2nd active.
        if (IndexOf(active.get()) == position) {
            if (Count() > 1)
                SetActiveChannel(
                    items_[static_cast<std::size_t>(position == 1 ? 1 : position - 2)]);
            else
                SetActiveChannel(nullptr);
        }
        // Marks the removed channel as detached before the list drops it; Renumber then moves each
        // later channel down by one.
        ChannelAccess::SetPosition(*items_[static_cast<std::size_t>(position - 1)], -1);
        items_.erase(items_.begin() + (position - 1));
        Renumber(static_cast<std::size_t>(position - 1));
        if (!store_.expired()) RaiseChanged(kChannelRemoved, position, std::string());
    });
}

std::shared_ptr<TQIviDCPowerChannel> TQIviDCPowerChannels::ActiveChannel() {
    // Lazily defaults to the first channel, so the result is null only while the list is empty.
    if (!active_ && !items_.empty()) active_ = items_.front();
    return active_;
}

void TQIviDCPowerChannels::SetActiveChannel(std::shared_ptr<TQIviDCPowerChannel> channel) {
    Frame("ActiveChannel", [&] {
        // Membership is by signature compared without regard to case, not by pointer. Passing null
        // clears the active channel and reports index -1.
        if (channel && !ContainsSignature(*channel))
            throw CIviErrorReport::TableError(-kErrForeignObject,
                                              ErrorSource(objectPath_, "Active_Channel"));
        active_ = std::move(channel);
        RaiseChanged(kActiveChannelChanged, IndexOf(active_.get()), std::string());
    });
}

void TQIviDCPowerChannels::SetOwner(std::shared_ptr<CIviErrorReport> reporter,
                                    std::weak_ptr<IChannelOwner> store) {
    reporter_ = std::move(reporter);
    store_ = std::move(store);
    // Every existing channel is re-pointed as well, so later errors and notifications go to the
    // new owner.
    for (const auto& channel : items_) ChannelAccess::SetOwner(*channel, reporter_, store_);
}

void TQIviDCPowerChannels::SetPath(std::string_view base) {
    objectPath_ = JoinPath(base, "Channels");
    for (const auto& channel : items_) ChannelAccess::SetObjectPath(*channel, ItemPath(*channel));
}

std::string TQIviDCPowerChannels::ItemPath(const TQIviDCPowerChannel& channel) const {
    // Built from the current name, so a renamed channel needs its path set again.
    return JoinPath(objectPath_, "Item(\"" + channel.Name() + "\")");
}

void TQIviDCPowerChannels::Renumber(std::size_t first) {
    for (std::size_t i = first; i < items_.size(); ++i)
        ChannelAccess::SetPosition(*items_[i], static_cast<std::int32_t>(i + 1));
}

void TQIviDCPowerChannels::Clear() {
    // Unlike Remove, this raises no change event.
    for (const auto& channel : items_) ChannelAccess::SetPosition(*channel, -1);
    items_.clear();
    active_.reset();
}

std::string TQIviDCPowerChannels::KeyStem(std::string_view prefix) {
    std::string stem(prefix);
    // Examples: "Out" and "Out_" both give "Out_Channels_", and an empty prefix gives "Channels_".
    if (!stem.empty() && stem.back() != '_') stem += '_';
    stem += "Channels_";
    return stem;
}

void TQIviDCPowerChannels::WriteProperties(CPropertyBag& bag, std::string_view prefix) const {
    const std::string stem = KeyStem(prefix);
    // The channels follow under stems such as Channels_Item1_, numbered by position from 1.
    bag.WriteProperty(stem + "ItemCount", Count(), std::int32_t{0});
    for (std::int32_t i = 1; i <= Count(); ++i)
        ChannelAccess::WriteProperties(*items_[static_cast<std::size_t>(i - 1)], bag,
                                       stem + "Item" + std::to_string(i) + "_");
}

std::int32_t TQIviDCPowerChannels::SavedCount(const CPropertyBag& bag, std::string_view prefix) {
    const std::string key = KeyStem(prefix) + "ItemCount";
    const std::int32_t count = bag.ReadInt32(key, 0);
    // A count out of range throws before any channel is built.
    if (count > kMaxSavedCount)
        throw std::overflow_error("property " + Quoted(key) + ": " + std::to_string(count) +
                                  " outputs are more than the " + std::to_string(kMaxSavedCount) +
                                  " a control holds");
    if (count < 0)
        throw std::underflow_error("property " + Quoted(key) + ": " + std::to_string(count) +
                                   " outputs: a count is 0 or more");
    return count;
}

void TQIviDCPowerChannels::ReadProperties(const CPropertyBag& bag, std::string_view prefix) {
    // Read everything first, so that a bag that fails half-way leaves the channels as they were.
    if (auto read = ReadItems(bag, prefix)) ReplaceItems(std::move(*read));
}

std::optional<TQIviDCPowerChannels::ChannelList> TQIviDCPowerChannels::ReadItems(
    const CPropertyBag& bag, std::string_view prefix) const {
    const std::string stem = KeyStem(prefix);
    const std::int32_t count = SavedCount(bag, prefix);
    // A count of 0 returns nothing, so ReadProperties keeps the current channels rather than
    // emptying the list.
    if (count <= 0) return std::nullopt;
    ChannelList read;
    for (std::int32_t i = 1; i <= count; ++i) {
        auto channel = std::make_shared<TQIviDCPowerChannel>();
        // Read channels get their owner here; their positions, paths and the active channel are
        // set in ReplaceItems.
        ChannelAccess::SetOwner(*channel, reporter_, store_);
        ChannelAccess::ReadProperties(*channel, bag, stem + "Item" + std::to_string(i) + "_");
        read.push_back(std::move(channel));
    }
    return read;
}

void TQIviDCPowerChannels::ReplaceItems(ChannelList items) {
    // The old channels are marked detached before they are dropped.
    for (const auto& channel : items_) ChannelAccess::SetPosition(*channel, -1);
    items_ = std::move(items);
    Renumber();
    active_.reset();
    // However a channel arrives, it reports errors under the control's path once there is one.
    if (!objectPath_.empty())
        for (const auto& channel : items_)
            ChannelAccess::SetObjectPath(*channel, ItemPath(*channel));
    // The list the panels and pages show is gone: they learn of the new one as of a new active
    // channel (the first, as a read of ActiveChannel would make it).
    active_ = items_.empty() ? nullptr : items_.front();
    // Reports position 1 for the new first channel, or -1 when the read list is empty.
    RaiseChanged(kActiveChannelChanged, active_ ? 1 : -1, std::string());
}

void TQIviDCPowerChannels::CopyTo(TQIviDCPowerChannels& target) const {
    // Each channel goes into the very channel its Add created: looking the copy up by name
    // would pour two channels of the same name into the first one. Added under a name of its
    // own, it takes its name with the settings: a copy keeps names that Add would refuse
    // (those of a state saved before Add refused them).
    for (const auto& channel : items_) {
        // Add with no name picks a fresh Channel<n>, so the name never clashes. A null result,
        // returned when the error is reported rather than raised, skips that channel.
        const auto copy = target.Add();
        if (!copy) continue;
        ChannelAccess::CopyTo(*channel, *copy);
        // The copy's name changed along with its settings, so its path is rebuilt.
        if (!target.objectPath_.empty())
            ChannelAccess::SetObjectPath(*copy, target.ItemPath(*copy));
    }
}

std::int32_t TQIviDCPowerChannels::IndexOf(const TQIviDCPowerChannel* channel) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == channel && channel != nullptr)
            return static_cast<std::int32_t>(i + 1);
    return -1;
}

std::int32_t TQIviDCPowerChannels::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Name() == name) return static_cast<std::int32_t>(i + 1);
    return -1;
}

bool TQIviDCPowerChannels::HasName(std::string_view name) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& item) { return EqualsNoCase(item->Name(), name); });
}

bool TQIviDCPowerChannels::ContainsSignature(const TQIviDCPowerChannel& channel) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
        // Two distinct channel objects that have the same signature count as the same member.
        return EqualsNoCase(item->Signature(), channel.Signature());
    });
}

std::string TQIviDCPowerChannels::UniqueName(std::string_view base) const {
    // One pass marks the numbers that names of the form base<n> already take; the answer is
    // never above Count() + 1, so larger numbers need no mark.
    std::vector<bool> taken(items_.size() + 2, false);
    for (const auto& channel : items_) {
        const std::string_view name = channel->Name();
        if (name.size() <= base.size() || !EqualsNoCase(name.substr(0, base.size()), base))
            continue;
        // Never empty, because the name is longer than base.
        const std::string_view digits = name.substr(base.size());
        // Only the decimal form std::to_string gives: "Channel01" does not take 1.
        if (digits.front() == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Example: with Channel1, CHANNEL2 and Channel04, slots 1 and 2 are marked and the answer
        // is Channel3. Channel99 lies beyond the vector and is ignored.
        const auto number = ParseInteger(digits, 1, INT32_MAX);
        if (number && static_cast<std::size_t>(*number) < taken.size())
            taken[static_cast<std::size_t>(*number)] = true;
    }
    for (std::size_t n = 1; n < taken.size() && n < INT32_MAX; ++n)
        if (!taken[n]) return std::string(base) + std::to_string(n);
    return {};
}

}  // namespace tqivi
