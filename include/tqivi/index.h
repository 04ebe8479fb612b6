// TQIviIndex: how collections are addressed, by position or by name.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tqivi {

/// A position (from 1) or a name: a number and a text of digits are different indexes.
using TQIviIndex = std::variant<std::int32_t, std::string>;

}  // namespace tqivi
