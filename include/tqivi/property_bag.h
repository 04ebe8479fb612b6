// The property bag: named, typed values with write-with-default, and their byte encoding
// (Contents) that every persistence path shares: host state, nested snapshots and .tqc files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "tqivi/export.h"

namespace tqivi {

using PropertyBytes = std::vector<std::uint8_t>;
using PropertyValue =
    std::variant<std::string, double, std::int32_t, std::int16_t, bool, PropertyBytes>;

/// Same kind and same value. Doubles compare by bit pattern: -0.0 differs from 0.0 and a NaN
/// equals a NaN with the same bits, so a value survives a save and load exactly.
TQIVI_EXPORT bool SameValue(const PropertyValue& a, const PropertyValue& b) noexcept;

/// A keyed store of typed values. Keys compare exactly (with case) and keep the order in which
/// they were first written. The encoding of Contents is described in docs/bag-contents.md.
///
/// Typed reads convert the stored value the way a loosely typed caller expects:
/// - numbers and booleans convert to each other: true reads as 1, false as 0, and any non-zero
///   number (NaN included) reads as true;
/// - a float read as an integer rounds to the nearest integer, ties to even (2.5 gives 2);
/// - text holding a number ("12", " 3.5 ", "+1e3", "inf") converts to that number, blanks around
///   it allowed; "True" and "False" in any case read as booleans;
/// - numbers read as text give their shortest round-trip decimal form ("0.1", "-0", "1e+300"),
///   booleans give "True" or "False";
/// - a value that cannot convert (a byte array read as anything else, anything but a byte array
///   read as bytes, text that is no number) throws std::invalid_argument;
/// - a number outside the target's range (NaN and infinities for integers, text beyond the range
///   of a double) throws std::overflow_error.
/// An absent key gives the default without conversion.
class TQIVI_EXPORT CPropertyBag {
public:
    /// The stored value, or defaultValue when the key is absent.
    PropertyValue ReadProperty(std::string_view key, const PropertyValue& defaultValue) const;

    std::string ReadString(std::string_view key, std::string_view defaultValue) const;
    double ReadDouble(std::string_view key, double defaultValue) const;
    std::int32_t ReadInt32(std::string_view key, std::int32_t defaultValue) const;
    std::int16_t ReadInt16(std::string_view key, std::int16_t defaultValue) const;
    bool ReadBool(std::string_view key, bool defaultValue) const;
    /// The stored byte array; empty when the key is absent.
    PropertyBytes ReadBytes(std::string_view key) const;

    /// Stores value; when it equals defaultValue (SameValue) nothing is stored and a stored value
    /// of the key is removed. Without a default the value is always stored. An existing key is
    /// rewritten in place and keeps its position.
    void WriteProperty(std::string_view key, PropertyValue value,
                       const std::optional<PropertyValue>& defaultValue = std::nullopt);

    bool Contains(std::string_view key) const noexcept;
    /// The stored keys in insertion order.
    std::vector<std::string> Keys() const;
    /// The stored keys no read (Read*, Contains) has asked for since they were stored, in
    /// insertion order: after a reader took what it knows, the keys it does not know. Reads mark
    /// keys, so a bag is not read from two threads at once.
    std::vector<std::string> UnreadKeys() const;
    std::size_t Count() const noexcept { return entries_.size(); }
    void Clear() noexcept;

    /// The whole bag as bytes (empty when the bag holds nothing); keys in insertion order.
    PropertyBytes Contents() const;
    /// Replaces the whole bag; empty bytes give an empty bag. Bytes that are not an encoding
    /// Contents could have produced throw TQIviError 59 (source "Contents", the description
    /// names the fault and its byte offset) and leave the bag unchanged, as does a count of more
    /// than maxEntries entries, refused before any is read (a reader's bound on the memory a
    /// file of many small entries takes).
    void SetContents(std::span<const std::uint8_t> bytes, std::size_t maxEntries = SIZE_MAX);

    /// Same keys in the same order with the same values (SameValue).
    friend bool operator==(const CPropertyBag& a, const CPropertyBag& b) noexcept;

private:
    struct Entry {
        std::string key;
        PropertyValue value;
        mutable bool read = false;
    };

    /// Hashes keys given as any text, so that a lookup copies nothing.
    struct KeyHash {
        using is_transparent = void;  // NOLINT(readability-identifier-naming): the standard's name
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };

    using Index = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;

    const PropertyValue* Find(std::string_view key) const noexcept;
    /// Rebuilds index_ from entries_.
    void Reindex();

    std::vector<Entry> entries_;
    /// Position of each key in entries_, so that a lookup costs the same however large the bag.
    Index index_;
};

}  // namespace tqivi
