#include "tqivi/channels.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "configurations/property_bag.h"
#include "control/settings_store.h"
#include "errors/error_codes.h"
#include "errors/error_handler.h"
#include "errors/error_reporter.h"
#include "errors/object_path.h"
#include "text/ascii.h"

namespace tqivi {

template <class Body>
auto TQIviDCPowerChannels::Frame(std::string_view procedure, Body&& body) {
    return ErrorFrame(procedure, ModeFor(!reporter_ || reporter_->ExceptionOnError()),
                      reporter_.get(), std::forward<Body>(body));
}

void TQIviDCPowerChannels::RaiseChanged(std::int32_t kind, const CollectionDetail& first,
                                        const CollectionDetail& second) {
    if (const auto store = store_.lock())
        store->RaiseCollectionChanged(std::string(kClassName), shared_from_this(), kind, first,
                                      second);
}

std::shared_ptr<TQIviDCPowerChannel> TQIviDCPowerChannels::Item(const TQIviIndex& index) {
    return Frame("Item", [&]() -> std::shared_ptr<TQIviDCPowerChannel> {
        if (const auto* position = std::get_if<std::int32_t>(&index)) {
            if (*position >= 1 && *position <= Count())
                return items_[static_cast<std::size_t>(*position - 1)];
        } else {
            const auto& name = std::get<std::string>(index);
            for (const auto& channel : items_)
                if (EqualsNoCase(channel->Name(), name)) return channel;
        }
        throw CIviErrorReport::TableError(-kErrNoSuchChannel, ErrorSource(objectPath_, "Item"));
    });
}

std::shared_ptr<TQIviDCPowerChannel> TQIviDCPowerChannels::Add(std::string_view channelName) {
    return Frame("Add", [&] {
        auto channel = std::make_shared<TQIviDCPowerChannel>();
        channel->SetOwner(reporter_, store_);
        channel->SetDefaults();
        channel->SetName(channelName.empty() ? UniqueName("Channel") : std::string(channelName));
        // A channel added after the control got its path reports errors under it too.
        if (!objectPath_.empty()) channel->SetObjectPath(ItemPath(*channel));
        items_.push_back(channel);
        channel->SetPosition(Count());
        if (!store_.expired()) {
            SetActiveChannel(channel);
            RaiseChanged(kChannelAdded, Count(), std::string());
        }
        return channel;
    });
}

void TQIviDCPowerChannels::Remove(const TQIviIndex& index) {
    Frame("Remove", [&] {
        std::int32_t position = -1;
        if (const auto* number = std::get_if<std::int32_t>(&index)) {
            position = *number;
        } else {
            const auto& name = std::get<std::string>(index);
            for (std::int32_t i = 1; i <= Count() && position < 0; ++i)
                if (EqualsNoCase(items_[static_cast<std::size_t>(i - 1)]->Name(), name))
                    position = i;
        }
        if (position < 1 || position > Count())
            throw CIviErrorReport::TableError(-kErrInvalidIndex,
                                              ErrorSource(objectPath_, "Remove"));

        const auto active = ActiveChannel();
        if (IndexOf(active.get()) == position) {
            if (Count() > 1)
                SetActiveChannel(
                    items_[static_cast<std::size_t>(position == 1 ? 1 : position - 2)]);
            else
                SetActiveChannel(nullptr);
        }
        items_[static_cast<std::size_t>(position - 1)]->SetPosition(-1);
        items_.erase(items_.begin() + (position - 1));
        Renumber(static_cast<std::size_t>(position - 1));
        if (!store_.expired()) RaiseChanged(kChannelRemoved, position, std::string());
    });
}

std::shared_ptr<TQIviDCPowerChannel> TQIviDCPowerChannels::ActiveChannel() {
    if (!active_ && !items_.empty()) active_ = items_.front();
    return active_;
}

void TQIviDCPowerChannels::SetActiveChannel(std::shared_ptr<TQIviDCPowerChannel> channel) {
    Frame("ActiveChannel", [&] {
        if (channel && !ContainsSignature(*channel))
            throw CIviErrorReport::TableError(-kErrForeignObject,
                                              ErrorSource(objectPath_, "Active_Channel"));
        active_ = std::move(channel);
        RaiseChanged(kActiveChannelChanged, IndexOf(active_.get()), std::string());
    });
}

void TQIviDCPowerChannels::SetOwner(std::shared_ptr<CIviErrorReport> reporter,
                                    std::weak_ptr<CIviDCPowerPropImp> store) {
    reporter_ = std::move(reporter);
    store_ = std::move(store);
    for (const auto& channel : items_) channel->SetOwner(reporter_, store_);
}

void TQIviDCPowerChannels::SetPath(std::string_view base) {
    objectPath_ = JoinPath(base, "Channels");
    for (const auto& channel : items_) channel->SetObjectPath(ItemPath(*channel));
}

std::string TQIviDCPowerChannels::ItemPath(const TQIviDCPowerChannel& channel) const {
    return JoinPath(objectPath_, "Item(\"" + channel.Name() + "\")");
}

void TQIviDCPowerChannels::Renumber(std::size_t first) {
    for (std::size_t i = first; i < items_.size(); ++i)
        items_[i]->SetPosition(static_cast<std::int32_t>(i + 1));
}

void TQIviDCPowerChannels::Clear() {
    for (const auto& channel : items_) channel->SetPosition(-1);
    items_.clear();
    active_.reset();
}

std::string TQIviDCPowerChannels::KeyStem(std::string_view prefix) {
    std::string stem(prefix);
    if (!stem.empty() && stem.back() != '_') stem += '_';
    stem += "Channels_";
    return stem;
}

void TQIviDCPowerChannels::WriteProperties(CPropertyBag& bag, std::string_view prefix) const {
    const std::string stem = KeyStem(prefix);
    bag.WriteProperty(stem + "ItemCount", Count(), std::int32_t{0});
    for (std::int32_t i = 1; i <= Count(); ++i)
        items_[static_cast<std::size_t>(i - 1)]->WriteProperties(
            bag, stem + "Item" + std::to_string(i) + "_");
}

std::int32_t TQIviDCPowerChannels::SavedCount(const CPropertyBag& bag, std::string_view prefix) {
    const std::string key = KeyStem(prefix) + "ItemCount";
    const std::int32_t count = bag.ReadInt32(key, 0);
    if (count > kMaxSavedCount)
        throw std::overflow_error("property " + Quoted(key) + ": " + std::to_string(count) +
                                  " outputs are more than the " + std::to_string(kMaxSavedCount) +
                                  " a control holds");
    return count;
}

void TQIviDCPowerChannels::ReadProperties(const CPropertyBag& bag, std::string_view prefix) {
    const std::string stem = KeyStem(prefix);
    const std::int32_t count = SavedCount(bag, prefix);
    if (count <= 0) return;
    // Read everything first, so that a bag that fails half-way leaves the channels as they were.
    ChannelList read;
    for (std::int32_t i = 1; i <= count; ++i) {
        auto channel = std::make_shared<TQIviDCPowerChannel>();
        channel->SetOwner(reporter_, store_);
        channel->ReadProperties(bag, stem + "Item" + std::to_string(i) + "_");
        read.push_back(std::move(channel));
    }
    for (const auto& channel : items_) channel->SetPosition(-1);
    items_ = std::move(read);
    Renumber();
    active_.reset();
}

void TQIviDCPowerChannels::CopyTo(TQIviDCPowerChannels& target) const {
    // Each channel goes into the very channel its Add created: looking the copy up by name
    // would pour two channels of the same name into the first one.
    for (const auto& channel : items_) {
        const auto copy = target.Add(channel->Name());
        if (copy) channel->CopyTo(*copy);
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

bool TQIviDCPowerChannels::ContainsSignature(const TQIviDCPowerChannel& channel) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
        return EqualsNoCase(item->Signature(), channel.Signature());
    });
}

std::string TQIviDCPowerChannels::UniqueName(std::string_view base) const {
    std::vector<std::string> taken;
    taken.reserve(items_.size());
    for (const auto& channel : items_) taken.push_back(ToLower(channel->Name()));
    const std::string lowerBase = ToLower(base);
    for (std::int32_t n = 1; n < INT32_MAX; ++n) {
        const std::string number = std::to_string(n);
        if (std::find(taken.begin(), taken.end(), lowerBase + number) == taken.end())
            return std::string(base) + number;
    }
    return {};
}

}  // namespace tqivi
