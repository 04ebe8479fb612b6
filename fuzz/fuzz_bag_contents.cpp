// Arbitrary bytes as property bag Contents: a malformed input may only fail with TQIviError; an
// accepted one must re-encode to the very same bytes and decode again to an equal bag, and its
// values may only fail typed reads with the documented conversion errors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "tqivi/error.h"
#include "tqivi/property_bag.h"

namespace {

template <class Read>
void ReadQuietly(Read&& read) {
    try {
        read();
    } catch (const std::invalid_argument&) {
    } catch (const std::overflow_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    tqivi::CPropertyBag bag;
    try {
        bag.SetContents(input);
    } catch (const tqivi::TQIviError&) {
        if (bag.Count() != 0) __builtin_trap();  // a failed assignment leaves the bag as it was
        return 0;
    }
    const tqivi::PropertyBytes bytes = bag.Contents();
    if (!std::ranges::equal(bytes, input)) __builtin_trap();
    tqivi::CPropertyBag again;
    again.SetContents(bytes);
    if (!(again == bag)) __builtin_trap();

    for (const auto& key : bag.Keys()) {
        ReadQuietly([&] { return bag.ReadString(key, ""); });
        ReadQuietly([&] { return bag.ReadDouble(key, 0); });
        ReadQuietly([&] { return bag.ReadInt32(key, 0); });
        ReadQuietly([&] { return bag.ReadInt16(key, 0); });
        ReadQuietly([&] { return bag.ReadBool(key, false); });
        ReadQuietly([&] { return bag.ReadBytes(key); });
    }
    return 0;
}
