/*
 * Stores one CPropertyBag in a file made of an identifier text, then, when the bag is not empty, a
 * 16-byte record header (highest index, type tag, dimension count, element count, lower bound) and
 * the bag's encoded contents. LoadPropBagFile checks the identifier, checks each header field
 * against the bytes the file actually holds, and hands the contents to a fresh bag.
 * SavePropBagFile writes the same layout back. A dirty flag, set by the setters and by every write
 * through the object, decides whether a save writes anything; the destructor makes a last save.
 * All property access goes through RequireBag, so it fails until InitPropBagFile or a load that
 * found a file.
 */
#include "configurations/prop_bag_file.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "configurations/byte_io.h"
#include "errors/error_codes.h"
#include "tqivi/error.h"
#include "tqivi/file_io.h"

namespace tqivi {

namespace {

// Used as the error source of every fault raised while loading, including decode faults re-raised
// from the bag.
constexpr std::string_view kSource = "LoadPropBagFile";
/// Highest index, type tag, dimensions, element count and lower bound.
constexpr std::size_t kRecordHeaderSize = 4 + 2 + 2 + 4 + 4;

// The code is the negation of kErrImproperFileType, and the message is that code's standard text.
TQIviError ImproperFileType() {
    return {-kErrImproperFileType, std::string(kSource),
            std::string(ErrorMessage(kErrImproperFileType))};
}

// Offsets are absolute positions in the file, for example "Malformed configuration file: lower
// bound 3 instead of 0 at byte offset 20." for an 8-byte identifier.
TQIviError BadRecord(const std::string& fault, std::uintmax_t offset) {
    return {kFaultBadRecordLength, std::string(kSource),
            "Malformed configuration file: " + fault + " at byte offset " + std::to_string(offset) +
                "."};
}

// Always four uppercase digits, most significant first, so 0x1F gives "0x001F".
std::string Hex16(std::uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
    return text;
}

/// The contents record after the identifier (rest bytes, from offset at on): none when the file
/// holds the identifier alone (an empty bag) or a highest index of 0.
std::optional<std::vector<std::uint8_t>> ReadContents(std::span<const std::uint8_t> rest,
                                                      std::uintmax_t at) {
    // The file is exactly the identifier, which is what a save of an empty bag writes.
    if (rest.empty()) return std::nullopt;
    if (rest.size() < 4) throw BadRecord("the file ends inside the highest index", at);
    ByteReader record(rest);
    // Cannot be empty because four bytes were checked above. The value is read signed, so 0 or
    // anything above INT32_MAX counts as no contents.
    const auto highest = static_cast<std::int32_t>(*record.read_u32le());
    if (highest <= 0) return std::nullopt;
    // Guarantees the four fields below exist, so their dereferences cannot meet an empty optional.
    if (rest.size() < kRecordHeaderSize)
        throw BadRecord("the file ends inside the contents record", at + 4);
    const std::uint16_t tag = *record.read_u16le();
    const std::uint16_t dimensions = *record.read_u16le();
    const auto count = static_cast<std::int32_t>(*record.read_u32le());
    const auto lowerBound = static_cast<std::int32_t>(*record.read_u32le());
    const std::size_t holds = rest.size() - kRecordHeaderSize;
    if (tag != CPropBagFile::kByteArrayTag)
        throw BadRecord("type tag " + Hex16(tag) + " is not a byte array", at + 4);
    if (dimensions != CPropBagFile::kDimensions)
        throw BadRecord(std::to_string(dimensions) + " dimensions instead of 1", at + 6);
    // The count is checked against the bytes present before anything is copied; a count that went
    // negative as int32 is refused here as well. Only the first count bytes after the header are
    // taken.
    if (count < 0 || static_cast<std::size_t>(count) > holds)
        throw BadRecord("a contents length of " + std::to_string(count) +
                            " bytes where the file holds " + std::to_string(holds),
                        at + 8);
    if (lowerBound != 0)
        throw BadRecord("lower bound " + std::to_string(lowerBound) + " instead of 0", at + 12);
    const auto contents = rest.subspan(kRecordHeaderSize, static_cast<std::size_t>(count));
    return std::vector<std::uint8_t>(contents.begin(), contents.end());
}

}  // namespace

// Any exception from the save, including a filesystem or length error, is dropped here.
CPropBagFile::~CPropBagFile() {
    try {
        SavePropBagFile();
    } catch (...) {  // a destructor must not throw; Export saves explicitly to see failures
    }
}

// Dirty even when the bag is unchanged, so the next save writes to the new path.
void CPropBagFile::SetFilePath(std::filesystem::path value) {
    filePath_ = std::move(value);
    dirty_ = true;
}

void CPropBagFile::SetFileIdentifier(std::string value) {
    fileIdentifier_ = std::move(value);
    dirty_ = true;
}

// The bag is created before the setters mark the object dirty, so a save right after writes the
// identifier alone.
void CPropBagFile::InitPropBagFile(std::filesystem::path path, std::string identifier) {
    bag_.emplace();
    SetFilePath(std::move(path));
    SetFileIdentifier(std::move(identifier));
}

void CPropBagFile::LoadPropBagFile(std::filesystem::path path, std::string identifier) {
    // Path and identifier are kept even if the load throws below.
    filePath_ = std::move(path);
    fileIdentifier_ = std::move(identifier);
    // Cleared first, so every failed load leaves the object without a bag; the dirty flag keeps
    // whatever value it had.
    bag_.reset();
    if (!std::filesystem::exists(filePath_)) return;

    // The whole file, bounded in size; every length below is checked against what it holds, so a
    // short or lying file is refused instead of read past its end.
    const std::string file = ReadWholeFile(filePath_, kMaxSavedFileSize);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    const std::size_t idLength = fileIdentifier_.size();
    if (bytes.size() < idLength) throw ImproperFileType();
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(idLength),
                    fileIdentifier_.begin(), fileIdentifier_.end(),
                    [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); }))
        throw ImproperFileType();

    CPropertyBag bag;
    // Passing idLength as the start offset makes record fault offsets absolute. With an 8-byte
    // identifier, a bad tag is reported at byte 12.
    if (const auto contents = ReadContents(bytes.subspan(idLength), idLength)) {
        try {
            bag.SetContents(*contents);
        } catch (const TQIviError& e) {
            // Keeps the bag's fault description but reports it under kFaultBadRecordLength and
            // this loader's source.
            throw TQIviError(kFaultBadRecordLength, std::string(kSource), e.Description());
        }
    }
    // Assigned only after the whole decode has succeeded.
    bag_ = std::move(bag);
}

void CPropBagFile::SavePropBagFile() {
    // Nothing is written when clean, even if the file does not exist.
    if (!dirty_) return;
    // Without a bag the contents are empty, so only the identifier is written.
    const PropertyBytes contents = bag_ ? bag_->Contents() : PropertyBytes{};
    // Load reads the count and highest index back as signed 32-bit values, so larger contents
    // could not be read again.
    if (contents.size() > static_cast<std::size_t>(INT32_MAX))
        throw std::length_error("property bag too long for a configuration file");

    PropertyBytes head(fileIdentifier_.begin(), fileIdentifier_.end());
    if (!contents.empty()) {
        const auto count = static_cast<std::uint32_t>(contents.size());
        // For 25 content bytes this writes highest index 24, then count 25 and lower bound 0,
        // which are the values ReadContents accepts.
        write_u32le(head, count - 1);
        write_u16le(head, kByteArrayTag);
        write_u16le(head, kDimensions);
        write_u32le(head, count);
        write_u32le(head, 0);
    }
    std::string bytes(head.begin(), head.end());
    bytes.append(contents.begin(), contents.end());
    try {
        ReplaceFile(filePath_, bytes);
    } catch (const std::filesystem::filesystem_error& e) {
        // A failed write, whatever the reason: "cannot save FILE: REASON".
        throw std::ios_base::failure("cannot save " + filePath_.string(), e.code());
    }
    // Cleared only after a successful write, so a failed save stays dirty and the destructor tries
    // again.
    dirty_ = false;
}

const CPropertyBag& CPropBagFile::RequireBag() const {
    // Without a bag, reads and writes fail as a missing file at filePath_.
    if (!bag_)
        throw std::filesystem::filesystem_error(
            "no configuration file was read", filePath_,
            std::make_error_code(std::errc::no_such_file_or_directory));
    return *bag_;
}

PropertyValue CPropBagFile::ReadProperty(std::string_view key,
                                         const PropertyValue& defaultValue) const {
    return RequireBag().ReadProperty(key, defaultValue);
}

void CPropBagFile::WriteProperty(std::string_view key, PropertyValue value,
                                 const std::optional<PropertyValue>& defaultValue) {
    // Called only for its check; the write then goes through the non-const bag_.
    RequireBag();
    bag_->WriteProperty(key, std::move(value), defaultValue);
    dirty_ = true;
}

PropertyBytes CPropBagFile::Contents() const { return RequireBag().Contents(); }

void CPropBagFile::SetContents(std::span<const std::uint8_t> bytes) {
    RequireBag();
    bag_->SetContents(bytes);
    dirty_ = true;
}

}  // namespace tqivi
