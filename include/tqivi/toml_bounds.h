// The bounds a TOML text must keep before it is handed to the TOML parser, which recurses once
// per level of nesting and keeps a node of some hundred bytes per key: a key nested 50 000 deep
// would end the process, and a file of short keys would take many times its size in memory. The
// logical-name store keeps them, and so does a host that reads its own TOML files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tqivi/export.h"

namespace tqivi {

struct TomlBounds {
    /// The most levels a value may sit below the root: `a.b = 1` is 2, `[a]` then `b.c = 1` 3,
    /// `a = { b = 1 }` 2, an array's elements one below the array.
    std::size_t depth = 0;
    /// The most keys and table headers the text may write, whatever its size.
    std::size_t keys = 0;
    /// Beyond kKeysInAnyText keys, the bytes of text each key must bring, so that the parser's
    /// memory stays a bounded multiple of the text's size however short its keys are.
    std::size_t bytesPerKey = 1;
};

/// The keys any text may write, however short: enough for a file written by hand.
inline constexpr std::size_t kKeysInAnyText = 4096;

/// The most keys and table headers a text of textSize bytes may write within bounds.
std::size_t KeyLimit(const TomlBounds& bounds, std::size_t textSize);

/// Where and how a text leaves its bounds; line and column count from 1.
struct TomlExcess {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::string problem;
};

/// The first place at which text goes beyond bounds, found in one pass without recursion; none
/// when it keeps them. Text that is not TOML is measured as far as it reads like TOML: the
/// parser reports what is wrong with it.
TQIVI_EXPORT std::optional<TomlExcess> FindTomlExcess(std::string_view text,
                                                      const TomlBounds& bounds);

}  // namespace tqivi
