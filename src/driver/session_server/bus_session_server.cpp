// The client side of the shared session server: finds the service, hands out its sessions.
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/IProxy.h>
#include <sdbus-c++/Types.h>

#include "driver/session_server/bus_call.h"
#include "driver/session_server/bus_class_driver.h"
#include "errors/error_handler.h"
#include "tqivi/session_bus.h"

namespace tqivi::session_bus {

namespace {

using Connection = std::shared_ptr<sdbus::IConnection>;

/// The process's connection to bus, shared by every server object while one lives.
Connection Connect(Bus bus) {
    // One slot per bus, 1 for the system bus and 0 for the session bus; weak pointers let the
    // connection close once no server or session holds it, and the next call opens a new one.
    static std::weak_ptr<sdbus::IConnection> connections[2];
    std::weak_ptr<sdbus::IConnection>& kept = connections[bus == Bus::System ? 1 : 0];
    // A live connection is reused, so the servers and sessions of the process share one connection
    // per bus.
    if (Connection alive = kept.lock()) return alive;
    Connection made = bus == Bus::System ? sdbus::createSystemBusConnection()
                                         : sdbus::createSessionBusConnection();
    kept = made;
    return made;
}

/// A session of the server, held by this program until released.
class BusSession final : public ISharedSession {
public:
    // connection_ and manager_ are kept so that both outlive the session's proxy and its release
    // call; they are initialised before proxy_ because they are declared before it.
    BusSession(Connection connection, std::shared_ptr<sdbus::IProxy> manager,
               const sdbus::ObjectPath& path)
        : connection_(std::move(connection)),
          manager_(std::move(manager)),
          path_(path),
          proxy_(sdbus::createProxy(*connection_, kServiceName, path)),
          driver_(*proxy_) {}
    BusSession(const BusSession&) = delete;
    BusSession& operator=(const BusSession&) = delete;
    // The destructor body runs before any member is destroyed, so manager_ and the connection are
    // still usable for the release call; no exception may leave it.
    ~BusSession() override {
        try {
            manager_->callMethod("Release").onInterface(kManagerInterface).withArguments(path_);
        } catch (const sdbus::Error&) {  // a server that is gone holds nothing of ours
        }
    }

    // Bus failures are thrown through ServerFailed, while the driver's own outcome comes back in
    // the status and notice fields.
    SharedSessionInit Initialize(const std::string& optionText) override {
        SharedSessionInit opened;
        try {
            proxy_->callMethod("Initialize")
                .onInterface(kSessionInterface)
                .withArguments(optionText)
                .storeResultsTo(opened.status, opened.notice);
        } catch (const sdbus::Error& error) {
            ServerFailed(error);
        }
        return opened;
    }
    bool IsInitialized() const override {
        bool initialized = false;
        try {
            proxy_->callMethod("IsInitialized")
                .onInterface(kSessionInterface)
                .storeResultsTo(initialized);
        } catch (const sdbus::Error& error) {
            ServerFailed(error);
        }
        return initialized;
    }
    ViSession Handle(std::int32_t which) const override {
        ViSession handle = 0;
        try {
            proxy_->callMethod("Handle")
                .onInterface(kSessionInterface)
                .withArguments(which)
                .storeResultsTo(handle);
        } catch (const sdbus::Error& error) {
            ServerFailed(error);
        }
        return handle;
    }
    // The driver sends over proxy_, so the reference is usable only while this session lives.
    IIviDCPwr& Driver() override { return driver_; }

private:
    Connection connection_;
    std::shared_ptr<sdbus::IProxy> manager_;
    sdbus::ObjectPath path_;
    std::unique_ptr<sdbus::IProxy> proxy_;
    // Declared after proxy_, so it is built from an existing proxy and destroyed before it.
    BusClassDriver driver_;
};

/// The server's manager object; its sessions keep it and the connection alive.
class BusServer final : public ISessionServer {
public:
    // connection_ is declared before manager_, so it is ready when the manager proxy is created on
    // it.
    explicit BusServer(Bus bus)
        : connection_(Connect(bus)),
          manager_(sdbus::createProxy(*connection_, kServiceName, kManagerPath)) {
        // Finds the service (D-Bus starts it when it can); throws when it is not there.
        manager_->callMethod("Ping").onInterface("org.freedesktop.DBus.Peer");
    }

    std::shared_ptr<ISharedSession> GetSession(const std::string& key,
                                               std::int32_t flags) override {
        sdbus::ObjectPath path;
        try {
            manager_->callMethod("GetSession")
                .onInterface(kManagerInterface)
                .withArguments(key, flags)
                .storeResultsTo(path);
        } catch (const sdbus::Error& error) {
            ServerFailed(error);
        }
        // The session holds shared references to the connection and the manager, so both stay
        // alive while a session is held, even after this server object is gone.
        return std::make_shared<BusSession>(connection_, manager_, path);
    }

    std::vector<std::string> LogicalNames(const std::string& classKey, std::int32_t selection,
                                          std::int32_t flags) override {
        std::vector<std::string> names;
        try {
            manager_->callMethod("LogicalNames")
                .onInterface(kManagerInterface)
                .withArguments(classKey, selection, flags)
                .storeResultsTo(names);
        } catch (const sdbus::Error& error) {
            ServerFailed(error);
        }
        return names;
    }

    // Exposed for ListSharedSessions, which calls a manager method that ISessionServer does not
    // declare.
    sdbus::IProxy& Manager() { return *manager_; }

private:
    Connection connection_;
    std::shared_ptr<sdbus::IProxy> manager_;
};

}  // namespace

void ServerFailed(const sdbus::Error& error) {
    SessionServerCallMarker() = true;
    // The error's name is used when the bus gives no message.
    throw std::runtime_error(error.getMessage().empty() ? error.getName() : error.getMessage());
}

// Nothing is connected here; the server is built, and the service pinged, each time the factory is
// called.
SessionServerFactory BusSessionServer(Bus bus) {
    return [bus]() -> std::shared_ptr<ISessionServer> { return std::make_shared<BusServer>(bus); };
}

std::optional<Bus> BusFromEnvironment() {
    // An unset or empty variable selects the session bus; only "off" and "0" disable the server
    // and only "system" picks the system bus, all compared case-sensitively.
    const char* value = std::getenv(kSwitchVariable);
    const std::string_view text = value != nullptr ? value : "";
    if (text == "off" || text == "0") return std::nullopt;
    return text == "system" ? Bus::System : Bus::Session;
}

void UseBusSessionServer() {
    // When the variable turns the server off, the default factory is left as it was.
    if (const std::optional<Bus> bus = BusFromEnvironment())
        SetDefaultSessionServer(BusSessionServer(*bus));
}

std::vector<SharedSessionInfo> ListSharedSessions(Bus bus) {
    std::vector<sdbus::Struct<std::string, std::uint32_t, std::string>> listed;
    try {
        // A server made just for the listing; an sdbus error from its constructor's Ping or from
        // the call is turned into a plain error here without setting the server marker.
        BusServer server(bus);
        server.Manager()
            .callMethod("Sessions")
            .onInterface(kManagerInterface)
            .storeResultsTo(listed);
    } catch (const sdbus::Error& error) {
        throw std::runtime_error(error.getMessage().empty() ? error.getName() : error.getMessage());
    }
    std::vector<SharedSessionInfo> sessions;
    // Each reply struct's three fields are copied in order into a SharedSessionInfo.
    for (const auto& entry : listed)
        sessions.push_back({std::get<0>(entry), std::get<1>(entry), std::get<2>(entry)});
    return sessions;
}

}  // namespace tqivi::session_bus
