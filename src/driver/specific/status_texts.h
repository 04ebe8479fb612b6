// StatusText: a status and its fixed text, the row of every status-text table of the driver layer.
#pragma once

#include <span>
#include <string_view>

#include "tqivi/ivi_types.h"

namespace tqivi {

struct StatusText {
    ViStatus status;
    std::string_view text;
};

/// The text table has for status, or an empty text.
constexpr std::string_view FindStatusText(std::span<const StatusText> table, ViStatus status) {
    for (const auto& row : table)
        if (row.status == status) return row.text;
    return {};
}

/// Every driver's text for its status "the attribute is read-only".
inline constexpr std::string_view kReadOnlyAttributeText =
    "The attribute is read-only; it cannot be set or checked.";

}  // namespace tqivi
