/*
 * Puts a SessionRegistry on the bus: a manager object answers GetSession, Release, LogicalNames
 * and Sessions, and each acquired session gets its own object at the manager path plus "/session"
 * and its id, carrying the session methods and the driver methods. Users are recorded in the
 * registry by the caller's unique bus name. When Release, or a NameOwnerChanged signal for a
 * vanished connection, ends a session in the registry, Forget drops its object and emits
 * SessionClosed with its key. Calls wrapped in Refusing turn a std::exception into a bus error
 * under the server's error name.
 */
#include "bus_service.h"

#include <stdexcept>
#include <tuple>
#include <vector>

#include <sdbus-c++/Error.h>
#include <sdbus-c++/Message.h>

#include "driver_methods.h"
#include "tqivi/session_bus.h"

namespace tqsessiond {

namespace {

using tqivi::session_bus::kManagerInterface;
using tqivi::session_bus::kSessionInterface;

/// Runs call; a failure of the server's own (a refusal, an unreadable logical-name store)
/// goes back to the caller as a bus error whose message says what went wrong.
template <class Call>
auto Refusing(Call&& call) {
    // An sdbus::Error passes through with its own name; any other std::exception becomes a bus
    // error carrying kErrorName and its what() text.
    try {
        return call();
    } catch (const sdbus::Error&) {
        throw;
    } catch (const std::exception& failure) {
        throw sdbus::Error(tqivi::session_bus::kErrorName, failure.what());
    }
}

// Session objects live at the manager path followed by this and the decimal id, e.g. id 7 gives
// kManagerPath + "/session7"; IdOf parses the same form back.
constexpr std::string_view kSessionPathPart = "/session";

}  // namespace

BusService::BusService(sdbus::IConnection& connection, SessionRegistry& registry)
    : connection_(connection), registry_(registry) {
    RegisterManager();
    // The bus says when a program's connection goes: its references go with it.
    bus_ = sdbus::createProxy(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    bus_->uponSignal("NameOwnerChanged")
        .onInterface("org.freedesktop.DBus")
        .call([this](const std::string& name, const std::string&, const std::string& owner) {
            // Only a unique connection name (starting with ':') whose new owner is empty means a
            // program left the bus; well-known names and names gaining an owner are ignored.
            if (!owner.empty() || name.empty() || name.front() != ':') return;
            // PeerGone yields the ids of the sessions that ended with that peer; each loses its
            // object and is announced with SessionClosed.
            for (const std::uint64_t id : registry_.PeerGone(name)) Forget(id);
        });
    bus_->finishRegistration();
}

BusService::~BusService() = default;

void BusService::RegisterManager() {
    manager_ = sdbus::createObject(connection_, tqivi::session_bus::kManagerPath);
    manager_->registerMethod("GetSession")
        .onInterface(kManagerInterface)
        .withInputParamNames("key", "flags")
        .withOutputParamNames("session")
        .implementedAs([this](const std::string& key, std::int32_t flags) {
            // flags is passed on to GetSession, which does not use it.
            return Refusing([&] { return GetSession(key, flags); });
        });
    manager_->registerMethod("Release")
        .onInterface(kManagerInterface)
        .withInputParamNames("session")
        .implementedAs([this](const sdbus::ObjectPath& path) { Refusing([&] { Release(path); }); });
    manager_->registerMethod("LogicalNames")
        .onInterface(kManagerInterface)
        .withInputParamNames("classKey", "selection", "flags")
        .withOutputParamNames("names")
        .implementedAs([](const std::string& classKey, std::int32_t, std::int32_t) {
            // Only classKey selects the names read from the logical-name store; selection and
            // flags are ignored.
            return Refusing([&] { return tqivi::StoreLogicalNames(classKey); });
        });
    manager_->registerMethod("Sessions")
        .onInterface(kManagerInterface)
        .withOutputParamNames("sessions")
        .implementedAs([this] {
            // One entry per registry session: its key, how many users hold it, and the registry's
            // state for it.
            std::vector<sdbus::Struct<std::string, std::uint32_t, std::string>> list;
            for (const auto& [id, session] : registry_.Sessions())
                list.emplace_back(session.key, static_cast<std::uint32_t>(session.users.size()),
                                  registry_.State(id));
            return list;
        });
    manager_->registerSignal("SessionClosed")
        .onInterface(kManagerInterface)
        .withParameters<std::string>("key");
    manager_->finishRegistration();
}

sdbus::ObjectPath BusService::GetSession(const std::string& key, std::int32_t) {
    // Acquire runs before the existence check, so the caller is recorded in the registry even when
    // the session's object already exists and only its path is returned.
    const std::uint64_t id = registry_.Acquire(key, Caller());
    const std::string path = std::string(tqivi::session_bus::kManagerPath) +
                             std::string(kSessionPathPart) + std::to_string(id);
    // An id that is already exposed keeps its one object and is answered with its path alone.
    if (sessions_.count(id) != 0) return {path};

    auto object = sdbus::createObject(connection_, path);
    object->registerMethod("Initialize")
        .onInterface(kSessionInterface)
        .withInputParamNames("optionText")
        .withOutputParamNames("status", "notice")
        .implementedAs([this, id](const std::string& optionText) {
            return Refusing([&] {
                // The option text goes to the registry, and its status and notice return as the
                // method's two out values.
                const tqivi::SharedSessionInit opened = registry_.Initialize(id, optionText);
                return std::make_tuple(opened.status, opened.notice);
            });
        });
    object->registerMethod("IsInitialized")
        .onInterface(kSessionInterface)
        .withOutputParamNames("initialized")
        .implementedAs(
            [this, id] { return Refusing([&] { return registry_.IsInitialized(id); }); });
    object->registerMethod("Handle")
        .onInterface(kSessionInterface)
        .withInputParamNames("which")
        .withOutputParamNames("handle")
        .implementedAs([this, id](std::int32_t which) {
            // Only which == 1 returns the registry's handle; any other value answers 0.
            return Refusing([&] { return which == 1 ? registry_.Handle(id) : ViSession{0}; });
        });
    RegisterDriverMethods(*object, registry_, id);
    object->finishRegistration();
    // The key is stored beside the object so Forget can name the session in SessionClosed after
    // removing it.
    sessions_[id] = Exposed{key, std::move(object)};
    return {path};
}

void BusService::Release(const sdbus::ObjectPath& path) {
    const std::uint64_t id = IdOf(path);
    // The object is removed only when the registry's Release returns true; a false result leaves
    // it in place.
    if (registry_.Release(id, Caller())) Forget(id);
}

void BusService::Forget(std::uint64_t id) {
    const auto found = sessions_.find(id);
    // An id without an object is ignored, so reaching Forget through both Release and PeerGone for
    // one id sends a single SessionClosed.
    if (found == sessions_.end()) return;
    // The key is copied before erase, which destroys the entry that holds it.
    const std::string key = found->second.key;
    sessions_.erase(found);
    manager_->emitSignal("SessionClosed").onInterface(kManagerInterface).withArguments(key);
}

std::uint64_t BusService::IdOf(const sdbus::ObjectPath& path) const {
    const std::string prefix =
        std::string(tqivi::session_bus::kManagerPath) + std::string(kSessionPathPart);
    // rfind(prefix, 0) is a prefix test; the rest must be only decimal digits, so ".../session12"
    // gives 12, while ".../session", ".../session1a" or a foreign path throw RegistryError, which
    // Refusing turns into a bus error.
    if (path.rfind(prefix, 0) == 0) {
        const std::string digits = path.substr(prefix.size());
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
            return std::stoull(digits);
    }
    throw RegistryError("\"" + path + "\" is not a session of this server");
}

std::string BusService::Caller() const {
    // The sender is the unique bus name of the message being handled, the same form
    // NameOwnerChanged reports, so Caller is only meaningful inside a method handler.
    return manager_->getCurrentlyProcessedMessage()->getSender();
}

}  // namespace tqsessiond
