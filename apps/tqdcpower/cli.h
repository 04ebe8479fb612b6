// RunCommandLine: the whole of tqdcpower behind main, callable from tests with their own
// streams and clock.
#pragma once

#include "tqdcpower/console.h"

namespace tqivi::cli {

/// Parses argv (argv[0] is the program) and runs the command. Returns the exit status: usage
/// errors 2, errors of the component 1 (each printed as "error CODE in SOURCE: MESSAGE").
int RunCommandLine(int argc, const char* const* argv, Console& console);

}  // namespace tqivi::cli
