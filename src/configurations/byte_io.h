// Little-endian byte writers and a bounds-checked reader for the component's binary encodings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace tqivi {

/// Appends an unsigned integer, least significant byte first.
template <class U>
void write_le(std::vector<std::uint8_t>& out, U value) {
    static_assert(std::is_unsigned_v<U>);
    for (std::size_t i = 0; i < sizeof(U); ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void write_u8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }
inline void write_u16le(std::vector<std::uint8_t>& out, std::uint16_t value) {
    write_le(out, value);
}
inline void write_u32le(std::vector<std::uint8_t>& out, std::uint32_t value) {
    write_le(out, value);
}
inline void write_u64le(std::vector<std::uint8_t>& out, std::uint64_t value) {
    write_le(out, value);
}
inline void write_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    // resize + copy rather than insert: g++ 12 at -O2 warns falsely about insert here.
    if (bytes.empty()) return;
    const std::size_t old = out.size();
    out.resize(old + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(old));
}

/// Reads a byte span front to back. A read that needs more bytes than remain returns nothing
/// and leaves the position where it was, so the caller can report the offset that failed.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::size_t offset() const noexcept { return pos_; }
    std::size_t remaining() const noexcept { return bytes_.size() - pos_; }

    std::optional<std::uint8_t> read_u8() noexcept { return read_le<std::uint8_t>(); }
    std::optional<std::uint16_t> read_u16le() noexcept { return read_le<std::uint16_t>(); }
    std::optional<std::uint32_t> read_u32le() noexcept { return read_le<std::uint32_t>(); }
    std::optional<std::uint64_t> read_u64le() noexcept { return read_le<std::uint64_t>(); }

    /// The next count bytes, as a view into the reader's span.
    std::optional<std::span<const std::uint8_t>> read_bytes(std::size_t count) noexcept {
        if (remaining() < count) return std::nullopt;
        const auto view = bytes_.subspan(pos_, count);
        pos_ += count;
        return view;
    }

private:
    template <class U>
    std::optional<U> read_le() noexcept {
        if (remaining() < sizeof(U)) return std::nullopt;
        U value = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i)
            value = static_cast<U>(value | (static_cast<U>(bytes_[pos_ + i]) << (8 * i)));
        pos_ += sizeof(U);
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace tqivi
