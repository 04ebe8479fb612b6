// GetLogicalNames: the logical names a design-time page offers for the control's LogicalName.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tqivi {

class ISessionServer;
class LogicalNameStore;

/// The class key the General page asks with.
inline constexpr std::string_view kDCPowerClassKey = "IVI::IviDCPwr";
/// Names are read into buffers of this size, terminator included: a name of this length or
/// more does not fit and is not offered.
inline constexpr std::size_t kLogicalNameBufferSize = 512;

/// An array of names, or none (the non-array value) when there are none.
using LogicalNameList = std::optional<std::vector<std::string>>;

/// The names for classKey: from server when one is given (it filters by class), otherwise from
/// the logical-name store in force (LogicalNameStore::Load), which is not consulted then. A
/// store file that cannot be read throws LogicalNameStoreError.
LogicalNameList GetLogicalNames(std::string_view classKey, ISessionServer* server = nullptr);

/// The names of store for classKey. Every entry of the store names a DC power supply, so the
/// DC power class key (in any case) or an empty key gives them all and any other key none.
LogicalNameList GetLogicalNames(std::string_view classKey, const LogicalNameStore& store);

}  // namespace tqivi
