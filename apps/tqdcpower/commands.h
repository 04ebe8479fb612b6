// The commands of tqdcpower; each returns the exit status.
#pragma once

#include "tqdcpower/arguments.h"
#include "tqdcpower/console.h"

namespace tqivi::cli {

int RunDemo(const DemoOptions& options, Console& console);
int RunList(const ListOptions& options, Console& console);
int RunBench(const RunOptions& options, Console& console);

}  // namespace tqivi::cli
