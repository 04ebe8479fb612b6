/*
 * Keeps an ordered list of key/value entries with an index from key to position, encodes them as a
 * versioned binary layout, and decodes that layout with bounds checks that name each fault and its
 * byte offset. Values are text, double, 32-bit or 16-bit integer, boolean or byte array. The typed
 * reads convert between kinds: text is parsed as a number, and doubles are rounded half-to-even
 * into integers. They throw invalid_argument or overflow_error when no conversion fits. Find marks
 * every entry it returns as read, which UnreadKeys relies on. WriteProperty drops an entry equal
 * to the given default. Contents and SetContents round-trip entries in insertion order, and an
 * empty bag encodes as no bytes.
 */
#include "tqivi/property_bag.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "configurations/byte_io.h"
#include "errors/error_codes.h"
#include "text/ascii.h"
#include "tqivi/error.h"
#include "tqivi/number.h"

namespace tqivi {

namespace {

// ---- Encoding (docs/bag-contents.md) ----

constexpr std::array<std::uint8_t, 4> kMagic{'T', 'Q', 'P', 'B'};
// SetContents refuses any other version byte.
constexpr std::uint8_t kVersion = 1;

// Kind tags; their numbers are part of the format and never follow the variant's order.
enum Tag : std::uint8_t {
    kTagText = 1,
    kTagDouble = 2,
    kTagInt32 = 3,
    kTagInt16 = 4,
    kTagBool = 5,
    kTagBytes = 6,
};

// The smallest entry: an empty key (4-byte length), a tag and a one-byte boolean.
constexpr std::size_t kMinEntrySize = 4 + 1 + 1;

// All length and count fields are 32 bits. A larger size throws length_error naming the field
// instead of being truncated.
std::uint32_t LengthField(std::size_t size, const char* what) {
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error(std::string("property bag: ") + what + " too long to encode");
    return static_cast<std::uint32_t>(size);
}

// Writes the length prefix, then the bytes; this is the layout ReadCounted reads back.
void WriteCounted(PropertyBytes& out, std::span<const std::uint8_t> bytes, const char* what) {
    write_u32le(out, LengthField(bytes.size(), what));
    write_bytes(out, bytes);
}

// A view only; it must not outlive the text.
std::span<const std::uint8_t> AsBytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Writes a tag byte, then the payload, with all multi-byte fields little-endian. A double is
// stored as its bit pattern, so -0.0 and NaN payloads survive. For example, int16 -2 becomes tag 4
// followed by FE FF.
void WriteValue(PropertyBytes& out, const PropertyValue& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                write_u8(out, kTagText);
                WriteCounted(out, AsBytes(v), "text");
            } else if constexpr (std::is_same_v<T, double>) {
                write_u8(out, kTagDouble);
                write_u64le(out, std::bit_cast<std::uint64_t>(v));
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                write_u8(out, kTagInt32);
                write_u32le(out, std::bit_cast<std::uint32_t>(v));
            } else if constexpr (std::is_same_v<T, std::int16_t>) {
                write_u8(out, kTagInt16);
                write_u16le(out, std::bit_cast<std::uint16_t>(v));
            } else if constexpr (std::is_same_v<T, bool>) {
                write_u8(out, kTagBool);
                write_u8(out, v ? 1 : 0);
            } else {
                // Adding an alternative to the variant fails to compile until it is handled here.
                static_assert(std::is_same_v<T, PropertyBytes>);
                write_u8(out, kTagBytes);
                WriteCounted(out, v, "byte array");
            }
        },
        value);
}

// ---- Decoding: every fault names what is wrong and the byte offset where it was found ----

[[noreturn]] void Malformed(const std::string& what) {
    // Every decode fault uses kFaultBadRecordLength with source "Contents".
    throw TQIviError(kFaultBadRecordLength, "Contents",
                     "Malformed property bag contents: " + what + ".");
}

std::string At(std::size_t offset) { return " at byte offset " + std::to_string(offset); }

// A key as printable text for a message, long keys cut.
std::string Printable(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kMaxShown = 40;
    // Key text is cut to at most 40 visible characters for the message.
    return QuotedVisible({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, kMaxShown);
}

template <class T>
T Need(std::optional<T> value, const ByteReader& reader, const std::string& what) {
    // Turns a failed fixed-size read into a truncation fault, for example "int32 needs 4 bytes ...
    // but only 2 remain".
    if (!value)
        Malformed("truncated: " + what + " needs " + std::to_string(sizeof(T)) + " bytes" +
                  At(reader.offset()) + " but only " + std::to_string(reader.remaining()) +
                  " remain");
    return *value;
}

// A u32le length followed by that many bytes; the length is checked against what remains
// before anything is copied.
std::span<const std::uint8_t> ReadCounted(ByteReader& reader, const std::string& what) {
    // Taken before the length is read, so the message points at the length field rather than the
    // data.
    const std::size_t at = reader.offset();
    const std::uint32_t length = Need(reader.read_u32le(), reader, what + " length");
    // Fails when the length exceeds the bytes remaining, so a lying length copies nothing.
    const auto bytes = reader.read_bytes(length);
    if (!bytes)
        Malformed(what + " length " + std::to_string(length) + At(at) + " exceeds the " +
                  std::to_string(reader.remaining()) + " bytes that remain");
    return *bytes;
}

PropertyValue ReadValue(ByteReader& reader) {
    const std::size_t tagAt = reader.offset();
    const std::uint8_t tag = Need(reader.read_u8(), reader, "value kind");
    switch (tag) {
        case kTagText: {
            const auto bytes = ReadCounted(reader, "text");
            return std::string(bytes.begin(), bytes.end());
        }
        case kTagDouble:
            return std::bit_cast<double>(Need(reader.read_u64le(), reader, "double"));
        case kTagInt32:
            return std::bit_cast<std::int32_t>(Need(reader.read_u32le(), reader, "int32"));
        case kTagInt16:
            return std::bit_cast<std::int16_t>(Need(reader.read_u16le(), reader, "int16"));
        case kTagBool: {
            const std::size_t at = reader.offset();
            const std::uint8_t b = Need(reader.read_u8(), reader, "boolean");
            // Only 0 and 1 are accepted, so decoding and re-encoding give identical bytes.
            if (b > 1)
                Malformed("boolean byte " + std::to_string(b) + At(at) + " is neither 0 nor 1");
            return b == 1;
        }
        case kTagBytes: {
            const auto bytes = ReadCounted(reader, "byte array");
            return PropertyBytes(bytes.begin(), bytes.end());
        }
        default:
            // Malformed never returns, so no value is needed after the switch.
            Malformed("unknown value kind " + std::to_string(tag) + At(tagAt));
    }
}

// ---- Conversions of typed reads ----

[[noreturn]] void TypeMismatch(std::string_view key, const char* stored, const char* wanted) {
    throw std::invalid_argument("property \"" + std::string(key) + "\": " + stored +
                                " cannot be read as " + wanted);
}

[[noreturn]] void OutOfRange(std::string_view key, const std::string& value, const char* wanted) {
    throw std::overflow_error("property \"" + std::string(key) + "\": " + value +
                              " is out of the range of " + wanted);
}

// The texts NumberText writes for a double that is no finite number, read back as one.
std::optional<double> NonFiniteText(std::string_view text) {
    // Handles an optional sign and then "inf", "infinity" or "nan" in any case, so "-Infinity"
    // gives negative infinity and "-nan" gives a negated NaN.
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    double value = 0;
    if (EqualsNoCase(text, "inf") || EqualsNoCase(text, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else if (EqualsNoCase(text, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// The number in a text, by the one number grammar. Nothing when the text is no number; a
// number too near zero for a double gives a zero of its sign, one too large throws.
std::optional<double> ParseNumber(std::string_view text, std::string_view key) {
    // Non-finite words are tried on the trimmed text before ReadNumber sees the text.
    if (const auto special = NonFiniteText(Trim(text))) return special;
    const auto reading = ReadNumber(text);
    if (!reading) return std::nullopt;
    // Only overflow throws; an underflowing reading is returned as its value.
    if (reading->range == NumberRange::Overflow)
        OutOfRange(key, "\"" + std::string(text) + "\"", "a double");
    return reading->value;
}

// Ties go to the even neighbour by rounding half the value: 2.5 gives 2*round(1.25)=2, 3.5 gives
// 2*round(1.75)=4, and -2.5 gives -2.
double RoundHalfEven(double x) noexcept {
    const double nearest = std::round(x);  // ties away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return nearest;
}

std::string NumberText(double value) {
    std::array<char, 32> buffer{};
    // The shortest text that converts back to the same double; the 32-char buffer holds any
    // double's shortest form.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), result.ptr};
}

template <class Int>
constexpr const char* IntName() {
    return sizeof(Int) == 4 ? "a 32-bit integer" : "a 16-bit integer";
}

template <class Int>
Int DoubleToInteger(double value, std::string_view key) {
    // Rounds first, then checks the range: 32767.4 fits int16 as 32767, while 2147483647.5 rounds
    // to 2147483648 and overflows int32.
    const double rounded = RoundHalfEven(value);
    constexpr auto kMin = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr auto kMax = static_cast<double>(std::numeric_limits<Int>::max());
    // Written as a negated range test so that NaN, for which both comparisons are false, also goes
    // to OutOfRange.
    if (!(rounded >= kMin && rounded <= kMax)) OutOfRange(key, NumberText(value), IntName<Int>());
    return static_cast<Int>(rounded);
}

template <class Int>
Int ToInteger(const PropertyValue& stored, std::string_view key) {
    // Text goes through the same number parsing and rounding as a double, so "12.5" reads as 12.
    if (const auto* text = std::get_if<std::string>(&stored)) {
        const auto number = ParseNumber(*text, key);
        if (!number) TypeMismatch(key, "text that is no number", IntName<Int>());
        return DoubleToInteger<Int>(*number, key);
    }
    if (const auto* d = std::get_if<double>(&stored)) return DoubleToInteger<Int>(*d, key);
    if (const auto* i = std::get_if<std::int32_t>(&stored)) {
        // Matters only when reading as int16: a stored 40000 throws overflow_error.
        if (!std::in_range<Int>(*i)) OutOfRange(key, std::to_string(*i), IntName<Int>());
        return static_cast<Int>(*i);
    }
    if (const auto* i = std::get_if<std::int16_t>(&stored)) return static_cast<Int>(*i);
    if (const auto* b = std::get_if<bool>(&stored)) return static_cast<Int>(*b ? 1 : 0);
    // Only a byte array is left, and it has no number form.
    TypeMismatch(key, "a byte array", IntName<Int>());
}

double ToDouble(const PropertyValue& stored, std::string_view key) {
    if (const auto* text = std::get_if<std::string>(&stored)) {
        const auto number = ParseNumber(*text, key);
        if (!number) TypeMismatch(key, "text that is no number", "a double");
        return *number;
    }
    if (const auto* d = std::get_if<double>(&stored)) return *d;
    if (const auto* i = std::get_if<std::int32_t>(&stored)) return *i;
    if (const auto* i = std::get_if<std::int16_t>(&stored)) return *i;
    if (const auto* b = std::get_if<bool>(&stored)) return *b ? 1.0 : 0.0;
    TypeMismatch(key, "a byte array", "a double");
}

// "true" or "false" in any case after trimming, otherwise any nonzero number. " TRUE " gives true,
// "0.0" gives false, and "yes" throws invalid_argument.
bool ToBool(const PropertyValue& stored, std::string_view key) {
    if (const auto* text = std::get_if<std::string>(&stored)) {
        const std::string_view trimmed = Trim(*text);
        if (EqualsNoCase(trimmed, "true")) return true;
        if (EqualsNoCase(trimmed, "false")) return false;
        const auto number = ParseNumber(*text, key);
        if (!number) TypeMismatch(key, "text that is neither a number nor True/False", "a boolean");
        return *number != 0.0;
    }
    if (const auto* d = std::get_if<double>(&stored)) return *d != 0.0;  // NaN reads as true
    if (const auto* i = std::get_if<std::int32_t>(&stored)) return *i != 0;
    if (const auto* i = std::get_if<std::int16_t>(&stored)) return *i != 0;
    if (const auto* b = std::get_if<bool>(&stored)) return *b;
    TypeMismatch(key, "a byte array", "a boolean");
}

std::string ToText(const PropertyValue& stored, std::string_view key) {
    if (const auto* text = std::get_if<std::string>(&stored)) return *text;
    if (const auto* d = std::get_if<double>(&stored)) return NumberText(*d);
    if (const auto* i = std::get_if<std::int32_t>(&stored)) return std::to_string(*i);
    if (const auto* i = std::get_if<std::int16_t>(&stored)) return std::to_string(*i);
    // These words are the ones ToBool reads back.
    if (const auto* b = std::get_if<bool>(&stored)) return *b ? "True" : "False";
    TypeMismatch(key, "a byte array", "text");
}

}  // namespace

// Values of different kinds never match, so int32 1 differs from int16 1. Doubles compare by bit
// pattern, so a NaN matches the same NaN and 0.0 differs from -0.0.
bool SameValue(const PropertyValue& a, const PropertyValue& b) noexcept {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<double>(&a))
        return std::bit_cast<std::uint64_t>(*x) ==
               std::bit_cast<std::uint64_t>(std::get<double>(b));
    return a == b;
}

bool operator==(const CPropertyBag& a, const CPropertyBag& b) noexcept {
    // Compared in order, so the same entries in another order are unequal; the read flags are
    // ignored.
    return std::ranges::equal(a.entries_, b.entries_, [](const auto& x, const auto& y) {
        return x.key == y.key && SameValue(x.value, y.value);
    });
}

const PropertyValue* CPropertyBag::Find(std::string_view key) const noexcept {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    const Entry& entry = entries_[it->second];
    // Set through a const method, so Contains and every typed read also count as reading the key.
    entry.read = true;
    return &entry.value;
}

void CPropertyBag::Clear() noexcept {
    entries_.clear();
    index_.clear();
}

// Needed after an erase, because every later entry's position drops by one.
void CPropertyBag::Reindex() {
    index_.clear();
    index_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
}

bool CPropertyBag::Contains(std::string_view key) const noexcept { return Find(key) != nullptr; }

std::vector<std::string> CPropertyBag::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) keys.push_back(entry.key);
    return keys;
}

std::vector<std::string> CPropertyBag::UnreadKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : entries_)
        if (!entry.read) keys.push_back(entry.key);
    return keys;
}

PropertyValue CPropertyBag::ReadProperty(std::string_view key,
                                         const PropertyValue& defaultValue) const {
    const auto* stored = Find(key);
    // Returns the stored value of whatever kind it is, with no conversion.
    return stored ? *stored : defaultValue;
}

std::string CPropertyBag::ReadString(std::string_view key, std::string_view defaultValue) const {
    const auto* stored = Find(key);
    return stored ? ToText(*stored, key) : std::string(defaultValue);
}

double CPropertyBag::ReadDouble(std::string_view key, double defaultValue) const {
    const auto* stored = Find(key);
    return stored ? ToDouble(*stored, key) : defaultValue;
}

std::int32_t CPropertyBag::ReadInt32(std::string_view key, std::int32_t defaultValue) const {
    const auto* stored = Find(key);
    return stored ? ToInteger<std::int32_t>(*stored, key) : defaultValue;
}

std::int16_t CPropertyBag::ReadInt16(std::string_view key, std::int16_t defaultValue) const {
    const auto* stored = Find(key);
    return stored ? ToInteger<std::int16_t>(*stored, key) : defaultValue;
}

bool CPropertyBag::ReadBool(std::string_view key, bool defaultValue) const {
    const auto* stored = Find(key);
    return stored ? ToBool(*stored, key) : defaultValue;
}

PropertyBytes CPropertyBag::ReadBytes(std::string_view key) const {
    const auto* stored = Find(key);
    // A missing key gives an empty array, since there is no default parameter; a value of any
    // other kind throws.
    if (!stored) return {};
    if (const auto* bytes = std::get_if<PropertyBytes>(stored)) return *bytes;
    TypeMismatch(key, "a value that is no byte array", "a byte array");
}

void CPropertyBag::WriteProperty(std::string_view key, PropertyValue value,
                                 const std::optional<PropertyValue>& defaultValue) {
    const auto it = index_.find(key);
    // A value equal to the default (by SameValue) is removed or never added, so only non-default
    // values are stored and encoded.
    if (defaultValue && SameValue(value, *defaultValue)) {
        if (it == index_.end()) return;
        // Removal shifts the later entries; it is rare next to reads and writes.
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
        Reindex();
    } else if (it != index_.end()) {
        // Overwriting keeps the entry's position and its read flag.
        entries_[it->second].value = std::move(value);
    } else {
        // New keys go at the end, which fixes their order in Contents.
        entries_.push_back({std::string(key), std::move(value), false});
        try {
            index_.emplace(entries_.back().key, entries_.size() - 1);
        } catch (...) {
            // Undoes the append when indexing fails, so the entries and the index stay in step.
            entries_.pop_back();
            throw;
        }
    }
}

PropertyBytes CPropertyBag::Contents() const {
    PropertyBytes out;
    // An empty bag is no bytes at all; SetContents refuses an explicit count of 0.
    if (entries_.empty()) return out;
    // The layout is "TQPB", the version byte, a u32 entry count, and then per entry a counted key
    // and a value. One entry with key "a" and value true takes 4+1+4+4+1+1+1 = 16 bytes.
    write_bytes(out, kMagic);
    write_u8(out, kVersion);
    write_u32le(out, LengthField(entries_.size(), "entry count"));
    for (const auto& entry : entries_) {
        WriteCounted(out, AsBytes(entry.key), "key");
        WriteValue(out, entry.value);
    }
    return out;
}

void CPropertyBag::SetContents(std::span<const std::uint8_t> bytes, std::size_t maxEntries) {
    // Decodes into locals, so any fault leaves the current entries untouched.
    std::vector<Entry> decoded;
    Index index;
    ByteReader reader(bytes);
    // Empty input decodes to an empty bag.
    if (!bytes.empty()) {
        const auto magic = reader.read_bytes(kMagic.size());
        if (!magic || !std::ranges::equal(*magic, kMagic))
            Malformed("the first 4 bytes" + At(0) + " are not the magic text \"TQPB\"");
        const std::uint8_t version = Need(reader.read_u8(), reader, "version");
        if (version != kVersion)
            Malformed("unknown version " + std::to_string(version) + At(kMagic.size()) +
                      " (version " + std::to_string(kVersion) + " is known)");
        const std::size_t countAt = reader.offset();
        const std::uint32_t count = Need(reader.read_u32le(), reader, "entry count");
        // Refused so that each bag has exactly one encoding.
        if (count == 0)
            Malformed("entry count 0" + At(countAt) + ": an empty bag is encoded as no bytes");
        if (count > maxEntries)
            Malformed("entry count " + std::to_string(count) + At(countAt) + " is more than the " +
                      std::to_string(maxEntries) + " entries allowed here");
        // Each entry takes at least 6 bytes, so with 60 bytes left at most 10 entries fit. A
        // larger count is refused before the reserve below can allocate for it.
        if (count > reader.remaining() / kMinEntrySize)
            Malformed("entry count " + std::to_string(count) + At(countAt) + " exceeds what the " +
                      std::to_string(reader.remaining()) + " bytes that remain can hold");
        decoded.reserve(count);
        index.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t keyAt = reader.offset();
            const auto key = ReadCounted(reader, "key");
            const std::string_view keyText(reinterpret_cast<const char*>(key.data()), key.size());
            // Keys must be unique, as the index allows only one position per key.
            if (index.contains(keyText)) Malformed("duplicate key " + Printable(key) + At(keyAt));
            PropertyValue value = ReadValue(reader);
            decoded.push_back({std::string(keyText), std::move(value), false});
            index.emplace(decoded.back().key, decoded.size() - 1);
        }
        // The encoding must end exactly after the last entry.
        if (reader.remaining() != 0)
            Malformed(std::to_string(reader.remaining()) + " trailing bytes" + At(reader.offset()) +
                      " after the last entry");
    }
    entries_ = std::move(decoded);
    index_ = std::move(index);
}

}  // namespace tqivi
