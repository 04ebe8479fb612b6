// The shared session server on D-Bus: its bus names, and the factory that finds it. Built (as
// tqivi::session_bus) only where sdbus-c++ is found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tqivi/session_server.h"

namespace tqivi::session_bus {

/// The well-known name the server owns, and its manager object.
inline constexpr const char* kServiceName = "org.tqivi.SessionServer";
inline constexpr const char* kManagerPath = "/org/tqivi/SessionServer";
inline constexpr const char* kManagerInterface = "org.tqivi.SessionServer";
/// Every session object carries both: its life, and the class-driver calls it runs.
inline constexpr const char* kSessionInterface = "org.tqivi.SharedSession";
inline constexpr const char* kDriverInterface = "org.tqivi.IviDCPwr";
/// The error name of the server's own refusals; its message says why.
inline constexpr const char* kErrorName = "org.tqivi.SessionServer.Error.Refused";
/// Hosts read it: "off" (or "0") keeps the direct path, "system" uses the system bus.
inline constexpr const char* kSwitchVariable = "TQIVI_SESSION_SERVER";

enum class Bus { Session, System };

/// A factory that connects to the bus and finds the server there (D-Bus starts it when its
/// service file is installed). It throws when there is no bus or no server, or the server
/// refuses: the control then opens its sessions directly. The connection is shared by every
/// server object of the process.
SessionServerFactory BusSessionServer(Bus bus = Bus::Session);

/// The bus kSwitchVariable asks for; none when it says "off" or "0".
std::optional<Bus> BusFromEnvironment();

/// What a host does as it starts: unless kSwitchVariable says "off", the controls it creates
/// with the default class driver share their sessions through the server on the bus it names
/// (SetDefaultSessionServer), whenever that server runs.
void UseBusSessionServer();

/// One session the server holds.
struct SharedSessionInfo {
    std::string key;
    std::uint32_t users = 0;  ///< programs holding it
    std::string state;        ///< "open", "not initialized" or "connection lost"
};

/// What the server holds now. Throws std::runtime_error when it cannot be reached.
std::vector<SharedSessionInfo> ListSharedSessions(Bus bus = Bus::Session);

}  // namespace tqivi::session_bus
