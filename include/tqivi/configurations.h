// TQIviConfiguration and TQIviConfigurations: named snapshots of a control's whole state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tqivi/export.h"
#include "tqivi/index.h"

namespace tqivi {

class CIviErrorReport;
class CPropertyBag;
class IConfigurationTarget;
class TQIviConfigurations;

/// One named snapshot: driver, automatic query and user-interface settings and all channels.
/// It belongs to one collection for life; Load and Store go through it to the control.
class TQIVI_EXPORT TQIviConfiguration {
public:
    TQIviConfiguration();
    TQIviConfiguration(const TQIviConfiguration&) = delete;
    TQIviConfiguration& operator=(const TQIviConfiguration&) = delete;
    ~TQIviConfiguration();

    const std::string& Name() const { return name_; }
    /// Replaces the snapshot by the one in a .tqc file; the name stays. Errors are raised with
    /// the source "Import", and the snapshot is kept when the file cannot be read.
    void Import(const std::filesystem::path& filePath);
    /// Writes the snapshot (not the name) to a .tqc file; errors are raised with the source
    /// "Export".
    void Export(const std::filesystem::path& filePath);
    /// Resets the control to its defaults, then reads this snapshot into it. A snapshot the
    /// control cannot read (a value of the wrong kind) is reported and leaves the control as it
    /// was.
    void Load();
    /// Captures the control's current state as this snapshot.
    void Store();

    // ---- used by the collection, the store and the pages ------------------------------------
    void SetOwner(std::shared_ptr<CIviErrorReport> reporter,
                  std::weak_ptr<TQIviConfigurations> collection, std::string fileIdentifier);
    const std::string& ObjectPath() const { return objectPath_; }
    void SetPath(std::string value) { objectPath_ = std::move(value); }
    void SetName(std::string value) { name_ = std::move(value); }
    CPropertyBag& Bag() { return *bag_; }
    const CPropertyBag& Bag() const { return *bag_; }
    void SetBag(CPropertyBag bag);
    /// Gives target this name and snapshot.
    void CopyTo(TQIviConfiguration& target) const;
    /// Reads prefix + "Bag" (a byte array, required) and, unless importing, prefix + "Name".
    void ReadProperties(const CPropertyBag& bag, std::string_view prefix);
    /// Writes prefix + "Bag" and, unless exporting, prefix + "Name", both always stored.
    void WriteProperties(CPropertyBag& bag, std::string_view prefix) const;

private:
    template <class Source>
    void ReadFrom(const Source& bag, std::string_view prefix);
    template <class Target>
    void WriteTo(Target& bag, std::string_view prefix) const;
    /// The collection, or error 31618 under operation when it is gone.
    std::shared_ptr<TQIviConfigurations> Collection(std::string_view operation) const;

    std::string name_;
    std::unique_ptr<CPropertyBag> bag_;
    std::string objectPath_;
    std::shared_ptr<CIviErrorReport> reporter_;
    std::weak_ptr<TQIviConfigurations> collection_;
    std::string fileIdentifier_;
    bool importing_ = false;
    bool exporting_ = false;
};

/// The configurations of a control in insertion order, from 1. Names need not be unique and
/// compare with case.
class TQIVI_EXPORT TQIviConfigurations : public std::enable_shared_from_this<TQIviConfigurations> {
public:
    using ConfigurationList = std::vector<std::shared_ptr<TQIviConfiguration>>;
    /// The identifier of .tqc files when the owner gives none.
    static constexpr std::string_view kDefaultFileIdentifier = "TQIviDCPower";

    /// By position, or the first configuration named exactly so; error 31623 if none.
    std::shared_ptr<TQIviConfiguration> Item(const TQIviIndex& index);
    ConfigurationList::const_iterator begin() const { return items_.begin(); }
    ConfigurationList::const_iterator end() const { return items_.end(); }
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    /// Appends a configuration named name holding the control's current state, or the snapshot
    /// of the .tqc file at filePath when one is given.
    std::shared_ptr<TQIviConfiguration> Add(std::string_view name,
                                            const std::filesystem::path& filePath = {});
    /// Removes by position or by the first exact name; error 31611 when there is no such one.
    void Remove(const TQIviIndex& index);

    // ---- used by the store, the configurations and the pages --------------------------------
    /// An empty fileIdentifier selects kDefaultFileIdentifier.
    void SetOwner(std::weak_ptr<IConfigurationTarget> store,
                  std::shared_ptr<CIviErrorReport> reporter, std::string_view fileIdentifier);
    /// Forgets the store (and the load/store target) before the store is discarded.
    void ReleaseStore();
    /// The store that Load and Store act on.
    void SetTarget(std::weak_ptr<IConfigurationTarget> target);
    void SetPath(std::string_view base);
    const std::string& ObjectPath() const { return objectPath_; }
    /// Appends existing, or a new configuration capturing the store's state (filePath empty) or
    /// importing filePath, under name.
    std::shared_ptr<TQIviConfiguration> AddItem(std::string_view name,
                                                const std::filesystem::path& filePath,
                                                std::shared_ptr<TQIviConfiguration> existing);
    /// Reads configuration's snapshot, then resets the target to its defaults and gives it what
    /// was read.
    void LoadItem(const TQIviConfiguration& configuration);
    /// Throws what LoadItem would throw for snapshot (an imported one), changing nothing.
    void CheckSnapshot(const CPropertyBag& snapshot) const;
    /// Captures the target's state as configuration's snapshot.
    void StoreItem(TQIviConfiguration& configuration);
    /// Position of the first configuration named exactly so, -1 if none.
    std::int32_t IndexOfName(std::string_view name) const;
    /// Appends the configurations saved under "Config_Count" and "Config_Item<i>_".
    void ReadProperties(const CPropertyBag& bag);
    /// The configurations saved in bag, read but not yet appended.
    ConfigurationList ReadItems(const CPropertyBag& bag);
    /// Appends configurations read with ReadItems, under their own names.
    void AppendItems(ConfigurationList items);
    /// The most configurations a saved state may list; a larger count is refused before
    /// anything is read.
    static constexpr std::int32_t kMaxSavedCount = 10000;
    /// "Config_Count" of bag; std::overflow_error naming the key for one above kMaxSavedCount.
    static std::int32_t SavedCount(const CPropertyBag& bag);
    void WriteProperties(CPropertyBag& bag) const;
    /// Adds a copy of every configuration to target, in order.
    void CopyTo(TQIviConfigurations& target) const;

private:
    template <class Body>
    auto Frame(std::string_view procedure, Body&& body);
    std::string ItemPath(const TQIviConfiguration& configuration) const;
    /// The target store, after checking that configuration belongs here (31623 otherwise).
    std::shared_ptr<IConfigurationTarget> TargetFor(const TQIviConfiguration& configuration,
                                                    std::string_view operation) const;
    std::shared_ptr<TQIviConfiguration> NewConfiguration();

    ConfigurationList items_;
    std::weak_ptr<IConfigurationTarget> store_;
    std::weak_ptr<IConfigurationTarget> target_;
    std::shared_ptr<CIviErrorReport> reporter_;
    std::string fileIdentifier_{kDefaultFileIdentifier};
    std::string objectPath_;
};

}  // namespace tqivi
