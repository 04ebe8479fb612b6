// The commands of tqdcpower; each returns the exit status.
#pragma once

#include "tqdcpower/arguments.h"
#include "tqdcpower/console.h"

namespace tqivi::cli {

int RunDemo(const DemoOptions& options, Console& console);
int RunList(const ListOptions& options, Console& console);
/// `list --scan`: the instruments connected, as resources.
int RunScan(const ListOptions& options, Console& console);
/// `run`, on the outputs of the command line or on a bench file.
int RunBench(const RunOptions& options, Console& console);
/// `bench ACTION FILE ...`.
int RunBenchCommand(const BenchCommand& command, Console& console);
/// `set` and `measure`: Init, one action, CloseSession.
int RunOneShot(const OneShotOptions& options, Console& console);
/// `identify`, `scpi` and `errors`: Init, direct I/O, CloseSession.
int RunInstrumentCommand(const InstrumentCommand& command, Console& console);
/// `serve`: until interrupted; the status is that of an interrupted command.
int RunServe(const ServeOptions& options, Console& console);

}  // namespace tqivi::cli
