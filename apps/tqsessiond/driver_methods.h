// The class-driver calls a session object runs: one bus method per class-driver function.
#pragma once

#include <cstdint>

#include <sdbus-c++/IObject.h>

#include "session_registry.h"

namespace tqsessiond {

/// Registers on object the class-driver interface of session id: each call runs on that
/// session's driver handle and answers the driver's status and out values.
void RegisterDriverMethods(sdbus::IObject& object, SessionRegistry& registry, std::uint64_t id);

}  // namespace tqsessiond
