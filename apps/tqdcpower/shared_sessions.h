// The shared session server as the command-line host uses it.
#pragma once

#include "tqdcpower/console.h"

namespace tqivi::cli {

/// The controls created from now on share their sessions through the session server when it
/// runs, unless TQIVI_SESSION_SERVER=off; nothing when built without it.
void UseSessionServer();

/// `sessions`: one line per session the server holds: key, users (programs), state.
int RunSessions(Console& console);

}  // namespace tqivi::cli
