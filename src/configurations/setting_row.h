// One row of a table of persisted settings (the control's, a channel's): its bag key, getter,
// setter, default, and how it is written and taken back.
#pragma once

#include <string_view>

namespace tqivi::persisted {

/// How a setting is written and taken back from a bag.
enum class Keep {
    /// Written only when it differs from its default.
    Plain,
    /// Written whatever its value.
    Always,
    /// Its setter may refuse a stored value: refused and announced, the rest is still taken.
    Checked,
};

template <class Value, class Get, class Set>
struct Setting {
    std::string_view key;
    Get get;
    Set set;
    Value fallback;
    Keep keep;
};

template <class Value, class Get, class Set>
constexpr Setting<Value, Get, Set> Row(std::string_view key, Get get, Set set, Value fallback,
                                       Keep keep = Keep::Plain) {
    return {key, get, set, fallback, keep};
}

}  // namespace tqivi::persisted
