// The process-wide session server factory and the store's names as a server lists them.
#include "tqivi/session_server.h"

#include "driver/logical_names.h"
#include "tqivi/logical_name_store.h"

namespace tqivi {

namespace {

SessionServerFactory& DefaultFactory() {
    static SessionServerFactory factory;
    return factory;
}

}  // namespace

void SetDefaultSessionServer(SessionServerFactory factory) {
    DefaultFactory() = std::move(factory);
}

const SessionServerFactory& DefaultSessionServer() { return DefaultFactory(); }

std::vector<std::string> StoreLogicalNames(std::string_view classKey) {
    return GetLogicalNames(classKey, LogicalNameStore::Load()).value_or(std::vector<std::string>{});
}

}  // namespace tqivi
