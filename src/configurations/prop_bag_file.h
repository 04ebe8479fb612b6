// CPropBagFile: a property bag kept in a file behind an identifier text (the .tqc layout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tqivi/property_bag.h"

namespace tqivi {

/// Reads and writes one property bag as a file: the identifier, then the bag's Contents as a
/// one-dimensional byte-array record (docs/tqc-file.md). The object is itself used as a property
/// bag; values pass through to the bag that LoadPropBagFile or InitPropBagFile created.
///
/// File-system failures reach the caller as std::filesystem::filesystem_error or, for a failed
/// save, std::ios_base::failure, both naming the file and the system's reason; a file larger than
/// kMaxSavedFileSize is refused unread; a file this class cannot read as its layout is a
/// TQIviError.
class CPropBagFile {
public:
    /// The variant type tag of an array of bytes, and the one dimension such a record has.
    static constexpr std::uint16_t kByteArrayTag = 0x2011;
    static constexpr std::uint16_t kDimensions = 1;

    CPropBagFile() = default;
    CPropBagFile(const CPropBagFile&) = delete;
    CPropBagFile& operator=(const CPropBagFile&) = delete;
    /// Saves unsaved changes, swallowing any failure: a caller that must know whether the file
    /// was written calls SavePropBagFile itself first.
    ~CPropBagFile();

    const std::filesystem::path& FilePath() const { return filePath_; }
    /// Marks the object dirty.
    void SetFilePath(std::filesystem::path value);
    const std::string& FileIdentifier() const { return fileIdentifier_; }
    /// Marks the object dirty.
    void SetFileIdentifier(std::string value);
    bool Dirty() const { return dirty_; }
    /// False after LoadPropBagFile found no file at its path.
    bool HasBag() const { return bag_.has_value(); }

    /// A new empty bag for path; dirty, so it is written on the next save.
    void InitPropBagFile(std::filesystem::path path, std::string identifier);
    /// Reads the file into a new bag. A missing file is no error: the object then has no bag.
    /// A file not starting with the identifier is refused with -60040 before anything else is
    /// read; a record or contents that do not decode give error 59 (source "LoadPropBagFile").
    void LoadPropBagFile(std::filesystem::path path, std::string identifier);
    /// Writes the file when there are unsaved changes: a new file beside it replaces it
    /// (ReplaceFile), so a failed save leaves the old file whole.
    void SavePropBagFile();

    /// The stored value or the default. Without a bag (no file was found) this fails as the
    /// missing file it is.
    PropertyValue ReadProperty(std::string_view key, const PropertyValue& defaultValue) const;
    /// Passes to the bag (same failure without one) and marks the object dirty.
    void WriteProperty(std::string_view key, PropertyValue value,
                       const std::optional<PropertyValue>& defaultValue = std::nullopt);
    PropertyBytes Contents() const;
    /// Replaces the bag's values and marks the object dirty.
    void SetContents(std::span<const std::uint8_t> bytes);

private:
    const CPropertyBag& RequireBag() const;

    std::filesystem::path filePath_;
    std::string fileIdentifier_;
    std::optional<CPropertyBag> bag_;
    bool dirty_ = false;
};

}  // namespace tqivi
