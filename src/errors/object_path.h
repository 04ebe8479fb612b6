// JoinPath: how object paths, the prefixes of error sources, are formed.
#pragma once

#include <string>
#include <string_view>

namespace tqivi {

/// a with a full stop appended unless it ends in one, then b without one leading full stop and
/// with a full stop appended unless it ends in one. JoinPath("", "") is ".".
std::string JoinPath(std::string_view a, std::string_view b);

}  // namespace tqivi
