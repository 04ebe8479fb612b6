// The seam for a shared session server that hands out driver sessions shared between programs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tqivi/ivi_types.h"

namespace tqivi {

/// One session handed out by the server; releasing the last reference closes the driver session.
class ISharedSession {
public:
    virtual ~ISharedSession() = default;
    /// Opens the driver session with an option text such as "Reset=1,IDQuery=0,Simulate=1".
    /// Failures are thrown.
    virtual void Initialize(const std::string& optionText) = 0;
    virtual bool IsInitialized() const = 0;
    /// The driver handle when asked with 1.
    virtual ViSession Handle(std::int32_t which) const = 0;
};

class ISessionServer {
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

}  // namespace tqivi
