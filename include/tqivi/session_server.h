// The shared session server as the component sees it: driver sessions shared between programs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tqivi/class_driver.h"
#include "tqivi/export.h"
#include "tqivi/ivi_types.h"

namespace tqivi {

/// What opening a shared session gave: the driver status (0 when the session is open, or was
/// already) and, when a user opened it before with other option text, a notice saying so.
struct SharedSessionInit {
    ViStatus status = VI_SUCCESS;
    std::string notice;
};

/// One session handed out by the server; releasing the last reference closes the driver session.
class TQIVI_EXPORT ISharedSession {
public:
    virtual ~ISharedSession() = default;
    /// Opens the driver session with an option text such as "Reset=1,IDQuery=0,Simulate=1";
    /// the first user's text wins. A driver failure comes back as the status; a failure of the
    /// server itself is thrown.
    virtual SharedSessionInit Initialize(const std::string& optionText) = 0;
    virtual bool IsInitialized() const = 0;
    /// The driver handle when asked with 1.
    virtual ViSession Handle(std::int32_t which) const = 0;
    /// The class driver that serves Handle(1): every call on the shared handle goes through it.
    virtual IIviDCPwr& Driver() = 0;
};

class TQIVI_EXPORT ISessionServer {
public:
    virtual ~ISessionServer() = default;
    /// The session for a key such as "IVI::IVIDcPwr::Bench1"; flags is 0.
    virtual std::shared_ptr<ISharedSession> GetSession(const std::string& key,
                                                       std::int32_t flags) = 0;
    /// The logical names the server knows for a class key such as "IVI::IviDCPwr";
    /// GetLogicalNames asks with selection 1 and flags 0.
    virtual std::vector<std::string> LogicalNames(const std::string& classKey,
                                                  std::int32_t selection, std::int32_t flags) = 0;
};

/// Creates the server; throwing, or returning none, leaves the component on the direct path.
using SessionServerFactory = std::function<std::shared_ptr<ISessionServer>()>;

/// The factory a control uses when its host gives neither a class driver nor a factory of its
/// own; none (the direct path) until a host sets one. Set it before creating controls.
TQIVI_EXPORT void SetDefaultSessionServer(SessionServerFactory factory);
TQIVI_EXPORT const SessionServerFactory& DefaultSessionServer();

/// The names of this machine's logical-name store for a class key, as a server lists them:
/// the DC power class key (in any case) or an empty key gives them all, any other key none.
TQIVI_EXPORT std::vector<std::string> StoreLogicalNames(std::string_view classKey);

}  // namespace tqivi
