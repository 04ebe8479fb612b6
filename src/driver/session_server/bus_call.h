// How the client side meets a failure of the server itself.
#pragma once

#include <sdbus-c++/Error.h>

namespace tqivi::session_bus {

/// Marks the failure as the session server's (the error handler then gives it the
/// "Session Manager: " prefix) and throws it as a plain error with the bus's message.
[[noreturn]] void ServerFailed(const sdbus::Error& error);

}  // namespace tqivi::session_bus
