/*
 * Keeps an ordered, 1-based list of configurations, each one a snapshot of the control's settings,
 * addressed by position or by exact name. Names may repeat, and a lookup by name takes the first
 * match. A new configuration either captures its snapshot from the store or imports it from a
 * file. Load and Store on a configuration come back through LoadItem and StoreItem, which check
 * that the configuration still belongs here and reach the target through a weak reference. Saving
 * writes Config_Count and one Config_Item<n>_ prefix per entry; reading appends entries only after
 * all of them have been read.
 */
#include "tqivi/configurations.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "configurations/configuration_target.h"
#include "driver/error_reporter.h"
#include "errors/error_codes.h"
#include "errors/error_handler.h"
#include "errors/object_path.h"
#include "tqivi/property_bag.h"

namespace tqivi {

namespace {

std::string ItemPrefix(std::int32_t position) {
    // Position 3 gives "Config_Item3_".
    return "Config_Item" + std::to_string(position) + "_";
}

}  // namespace

template <class Body>
auto TQIviConfigurations::Frame(std::string_view procedure, Body&& body) {
    return ErrorFrame(procedure, ModeFor(!reporter_ || reporter_->ExceptionOnError()),
                      reporter_.get(), std::forward<Body>(body));
}

std::shared_ptr<TQIviConfiguration> TQIviConfigurations::Item(const TQIviIndex& index) {
    return Frame("Item", [&]() -> std::shared_ptr<TQIviConfiguration> {
        std::int32_t position = -1;
        if (const auto* number = std::get_if<std::int32_t>(&index))
            position = *number;
        else
            position = IndexOfName(std::get<std::string>(index));
        if (position >= 1 && position <= Count())
            return items_[static_cast<std::size_t>(position - 1)];
        throw CIviErrorReport::TableError(-kErrNoSuchConfiguration,
                                          ErrorSource(objectPath_, "Item"));
    });
}

std::shared_ptr<TQIviConfiguration> TQIviConfigurations::Add(
    std::string_view name, const std::filesystem::path& filePath) {
    return Frame("Add", [&] { return AddItem(name, filePath, nullptr); });
}

void TQIviConfigurations::Remove(const TQIviIndex& index) {
    Frame("Remove", [&] {
        std::int32_t position = -1;
        if (const auto* number = std::get_if<std::int32_t>(&index))
            position = *number;
        else
            position = IndexOfName(std::get<std::string>(index));
        if (position < 1 || position > Count())
            throw CIviErrorReport::TableError(-kErrInvalidIndex,
                                              ErrorSource(objectPath_, "Remove"));
        // Nothing else is updated. A removed configuration keeps its back reference, but fails the
        // membership check in TargetFor when it is loaded or stored.
        items_.erase(items_.begin() + (position - 1));
    });
}

void TQIviConfigurations::SetOwner(std::weak_ptr<IConfigurationTarget> store,
                                   std::shared_ptr<CIviErrorReport> reporter,
                                   std::string_view fileIdentifier) {
    store_ = std::move(store);
    reporter_ = std::move(reporter);
    // An empty identifier falls back to kDefaultFileIdentifier, which every configuration then
    // uses for its files.
    fileIdentifier_ = fileIdentifier.empty() ? kDefaultFileIdentifier : fileIdentifier;
    for (const auto& configuration : items_)
        configuration->SetOwner(reporter_, weak_from_this(), fileIdentifier_);
}

void TQIviConfigurations::ReleaseStore() {
    // Both links are weak. Dropping them makes Add without a file, Load and Store fail, and makes
    // CheckSnapshot accept any snapshot.
    store_.reset();
    target_.reset();
}

void TQIviConfigurations::SetTarget(std::weak_ptr<IConfigurationTarget> target) {
    target_ = std::move(target);
}

void TQIviConfigurations::SetPath(std::string_view base) {
    objectPath_ = JoinPath(base, "Configurations");
    for (const auto& configuration : items_) configuration->SetPath(ItemPath(*configuration));
}

std::string TQIviConfigurations::ItemPath(const TQIviConfiguration& configuration) const {
    return JoinPath(objectPath_, "Item(\"" + configuration.Name() + "\")");
}

std::shared_ptr<TQIviConfiguration> TQIviConfigurations::NewConfiguration() {
    auto configuration = std::make_shared<TQIviConfiguration>();
    configuration->SetOwner(reporter_, weak_from_this(), fileIdentifier_);
    return configuration;
}

std::shared_ptr<TQIviConfiguration> TQIviConfigurations::AddItem(
    std::string_view name, const std::filesystem::path& filePath,
    std::shared_ptr<TQIviConfiguration> existing) {
    auto configuration = std::move(existing);
    if (!configuration) {
        configuration = NewConfiguration();
        // With no file, the snapshot is taken from the live store; with a file, it is imported.
        // Import raises whatever the error mode is, and a failed import leaves nothing added.
        if (filePath.empty()) {
            const auto store = store_.lock();
            if (!store)
                throw CIviErrorReport::TableError(-kErrForeignObject,
                                                  ErrorSource(objectPath_, "Add"));
            store->WriteSnapshot(configuration->Bag());
        } else {
            configuration->Import(filePath);
        }
    }
    // Named after the snapshot is taken, since an import does not read a name; the object path is
    // then built from this name.
    configuration->SetName(std::string(name));
    // A configuration added after the control got its path reports errors under it too.
    if (!objectPath_.empty()) configuration->SetPath(ItemPath(*configuration));
    items_.push_back(configuration);
    return configuration;
}

std::shared_ptr<IConfigurationTarget> TQIviConfigurations::TargetFor(
    const TQIviConfiguration& configuration, std::string_view operation) const {
    // The configuration itself, not the first one of its name: names need not be unique.
    const bool member = std::any_of(items_.begin(), items_.end(),
                                    [&](const auto& item) { return item.get() == &configuration; });
    if (!member)
        throw CIviErrorReport::TableError(-kErrNoSuchConfiguration,
                                          ErrorSource(objectPath_, "Item"));
    auto target = target_.lock();
    // This error is reported under the configuration's own path, not the collection's.
    if (!target)
        throw CIviErrorReport::TableError(-kErrForeignObject,
                                          ErrorSource(configuration.ObjectPath(), operation));
    return target;
}

void TQIviConfigurations::LoadItem(const TQIviConfiguration& configuration) {
    TargetFor(configuration, "Load")->LoadSnapshot(configuration.Bag());
}

void TQIviConfigurations::CheckSnapshot(const CPropertyBag& snapshot) const {
    // With no target there is nothing to check against, so any snapshot passes.
    if (const auto target = target_.lock()) target->CheckSnapshot(snapshot);
}

void TQIviConfigurations::StoreItem(TQIviConfiguration& configuration) {
    const auto target = TargetFor(configuration, "Store");
    // Written into a fresh bag and moved in only once WriteSnapshot returns, so a failure keeps
    // the old snapshot.
    CPropertyBag snapshot;
    target->WriteSnapshot(snapshot);
    configuration.SetBag(std::move(snapshot));
}

std::int32_t TQIviConfigurations::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Name() == name) return static_cast<std::int32_t>(i + 1);
    return -1;
}

std::int32_t TQIviConfigurations::SavedCount(const CPropertyBag& bag) {
    const std::int32_t count = bag.ReadInt32("Config_Count", 0);
    if (count > kMaxSavedCount)
        throw std::overflow_error("property \"Config_Count\": " + std::to_string(count) +
                                  " configurations are more than the " +
                                  std::to_string(kMaxSavedCount) + " a control holds");
    if (count < 0)
        throw std::underflow_error("property \"Config_Count\": " + std::to_string(count) +
                                   " configurations: a count is 0 or more");
    return count;
}

// Appends to the current list rather than replacing it. ReadItems finishes first, so a failure
// part-way through adds nothing.
void TQIviConfigurations::ReadProperties(const CPropertyBag& bag) { AppendItems(ReadItems(bag)); }

TQIviConfigurations::ConfigurationList TQIviConfigurations::ReadItems(const CPropertyBag& bag) {
    const std::int32_t count = SavedCount(bag);
    ConfigurationList read;
    for (std::int32_t i = 1; i <= count; ++i) {
        auto configuration = NewConfiguration();
        configuration->ReadProperties(bag, ItemPrefix(i));
        read.push_back(std::move(configuration));
    }
    return read;
}

void TQIviConfigurations::AppendItems(ConfigurationList items) {
    for (auto& configuration : items) {
        // Copied first because AddItem takes the pointer by value, and the unspecified order of
        // argument evaluation could move the pointer away before Name() runs.
        const std::string name = configuration->Name();
        AddItem(name, {}, std::move(configuration));
    }
}

void TQIviConfigurations::WriteProperties(CPropertyBag& bag) const {
    bag.WriteProperty("Config_Count", Count(), std::int32_t{0});
    for (std::int32_t i = 1; i <= Count(); ++i)
        items_[static_cast<std::size_t>(i - 1)]->WriteProperties(bag, ItemPrefix(i));
}

void TQIviConfigurations::CopyTo(TQIviConfigurations& target) const {
    // Each configuration goes into the very one its Add created: looking the copy up by name
    // would pour two configurations of the same name into the first one.
    for (const auto& configuration : items_) {
        // Add takes a fresh snapshot from the target collection's store, and CopyTo then
        // overwrites it with this configuration's name and contents. A null result skips the copy.
        const auto copy = target.Add(configuration->Name());
        if (copy) configuration->CopyTo(*copy);
    }
}

}  // namespace tqivi
