// BusService: the session registry on the bus, a manager object and one object per session.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/IObject.h>
#include <sdbus-c++/IProxy.h>

#include "session_registry.h"

namespace tqsessiond {

/// Serves the registry on connection; the caller runs the connection's event loop. A program
/// that leaves the bus (exits or crashes) drops its references.
class BusService {
public:
    BusService(sdbus::IConnection& connection, SessionRegistry& registry);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

private:
    void RegisterManager();
    sdbus::ObjectPath GetSession(const std::string& key, std::int32_t flags);
    void Release(const sdbus::ObjectPath& path);
    /// Removes the objects of sessions the registry no longer holds and announces them.
    void Forget(std::uint64_t id);
    std::uint64_t IdOf(const sdbus::ObjectPath& path) const;
    std::string Caller() const;

    sdbus::IConnection& connection_;
    SessionRegistry& registry_;
    std::unique_ptr<sdbus::IObject> manager_;
    std::unique_ptr<sdbus::IProxy> bus_;
    struct Exposed {
        std::string key;
        std::unique_ptr<sdbus::IObject> object;
    };
    std::map<std::uint64_t, Exposed> sessions_;
};

}  // namespace tqsessiond
