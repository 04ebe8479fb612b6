// SessionRegistry: the driver sessions the server holds, one per key, and who holds them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tqivi/class_driver.h"
#include "tqivi/session_server.h"

namespace tqsessiond {

using tqivi::IIviDCPwr;
using tqivi::SharedSessionInit;
using tqivi::ViSession;

/// A refusal of the server itself (not of the driver): an unknown key or session.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One driver session shared by everyone who asked for its key.
struct SharedDriverSession {
    std::string key;
    std::string logicalName;
    ViSession handle = 0;  ///< 0 until opened
    std::string optionText;
    /// References by bus peer (a program's unique connection name).
    std::map<std::string, std::uint32_t> users;
};

/// Sessions by id. Every driver call runs on the one thread that calls the registry, so the
/// calls of a session run one at a time.
class SessionRegistry {
public:
    /// The key prefix of a DC power session; what follows is the logical name.
    static constexpr std::string_view kKeyPrefix = "IVI::IVIDcPwr::";

    explicit SessionRegistry(std::shared_ptr<IIviDCPwr> driver);
    ~SessionRegistry();
    SessionRegistry(const SessionRegistry&) = delete;
    SessionRegistry& operator=(const SessionRegistry&) = delete;

    /// The session for key with one more reference for peer; made when there is none.
    /// Throws RegistryError for a key that names no DC power logical name.
    std::uint64_t Acquire(const std::string& key, const std::string& peer);
    /// One reference of peer less; the last one gone closes the driver session. Returns
    /// whether the session is gone. Throws RegistryError when peer holds none.
    bool Release(std::uint64_t id, const std::string& peer);
    /// Drops every reference of a peer that left the bus; returns the sessions gone.
    std::vector<std::uint64_t> PeerGone(const std::string& peer);

    /// Opens the driver session unless it is open and its link is not lost; the first option
    /// text wins and a differing later one is answered with a notice.
    SharedSessionInit Initialize(std::uint64_t id, const std::string& optionText);
    bool IsInitialized(std::uint64_t id) const;
    ViSession Handle(std::uint64_t id) const;
    /// "open", "not initialized" or "connection lost".
    std::string State(std::uint64_t id) const;

    const SharedDriverSession& Session(std::uint64_t id) const;
    const std::map<std::uint64_t, SharedDriverSession>& Sessions() const { return sessions_; }
    IIviDCPwr& Driver() { return *driver_; }

private:
    SharedDriverSession& Find(std::uint64_t id);
    bool LinkLost(const SharedDriverSession& session) const;
    void Close(SharedDriverSession& session);

    std::shared_ptr<IIviDCPwr> driver_;
    std::map<std::uint64_t, SharedDriverSession> sessions_;
    std::uint64_t nextId_ = 1;
};

}  // namespace tqsessiond
