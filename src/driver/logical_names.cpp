#include "driver/logical_names.h"

#include <algorithm>

#include "text/ascii.h"
#include "tqivi/logical_name_store.h"
#include "tqivi/session_server.h"

namespace tqivi {

namespace {

/// Drops the names that would not fit a name buffer; none when nothing is left.
LogicalNameList Offered(std::vector<std::string> names) {
    std::erase_if(names,
                  [](const std::string& name) { return name.size() >= kLogicalNameBufferSize; });
    if (names.empty()) return std::nullopt;
    return names;
}

}  // namespace

LogicalNameList GetLogicalNames(std::string_view classKey, ISessionServer* server) {
    if (server != nullptr) return Offered(server->LogicalNames(std::string(classKey), 1, 0));
    return GetLogicalNames(classKey, LogicalNameStore::Load());
}

LogicalNameList GetLogicalNames(std::string_view classKey, const LogicalNameStore& store) {
    if (!classKey.empty() && !EqualsNoCase(classKey, kDCPowerClassKey)) return std::nullopt;
    return Offered(store.Names());
}

}  // namespace tqivi
