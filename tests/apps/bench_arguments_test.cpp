// The command lines of tqdcpower bench and run --bench, parsed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "apps/parse_cases.h"
#include "tqdcpower/arguments.h"

namespace tqivi::cli {
namespace {

// Prints an optional value as "-" when absent, as itself when it holds a string, and through
// std::to_string otherwise. A bool therefore prints as 0 or 1 and a double with six decimals, so
// v=2.5 reads 2.500000.
std::string Optional(const auto& value) {
    if (!value) return "-";
    if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>)
        return *value;
    else
        return std::to_string(*value);
}

/// The parsed request in one line, so that a table can state it.
std::string Summary(const CommandLine& commandLine) {
    if (const auto* help = std::get_if<HelpRequest>(&commandLine)) return "help " + help->command;
    // The four given fields are printed back to back with no separators. For example, "1110" means
    // a name, extensions and flags were given on the command line but no interval.
    if (const auto* run = std::get_if<RunOptions>(&commandLine))
        return "run bench=" + Optional(run->benchFile) +
               " given=" + std::to_string(run->given.logicalName) +
               std::to_string(run->given.extensions) + std::to_string(run->given.queryFlags) +
               std::to_string(run->given.intervalMs) +
               " ext=" + std::to_string(run->bench.extensions) +
               " interval=" + std::to_string(run->bench.intervalMs) +
               " polls=" + Optional(run->polls) +
               " duration=" + std::to_string(run->duration.count());
    // Anything that is neither help nor run is read as a bench command. The action prints as its
    // underlying integer: the table shows new as 0, show 1, set 2, channel add 3, channel set 4,
    // config list 10, config export 11 and config import 12.
    const auto& bench = std::get<BenchCommand>(commandLine);
    const ControlSettings& set = bench.settings;
    const ChannelDescription& channel = bench.channel;
    return "bench " + std::to_string(static_cast<int>(bench.action)) + " file=" + bench.file +
           " name=" + bench.name + " logical=" + Optional(bench.logicalName) +
           " force=" + std::to_string(bench.force) + " json=" + std::to_string(bench.json) +
           " tqc=" + bench.tqcFile + " set=" + Optional(set.logicalName) + "," +
           Optional(set.extensions) + "," + Optional(set.queryFlags) + "," +
           Optional(set.intervalMs) + "," + Optional(set.autoConfigure) + "," +
           Optional(set.enabled) + "," + Optional(set.uiStyle) + "," +
           Optional(set.exceptionOnError) + " channel=" + channel.name + ":" +
           Optional(channel.voltageLevel) + "," + Optional(channel.trip);
}

// The tail of a bench command that sets no control setting and names no output: eight dashes for
// the settings and an empty channel name with neither level nor trip.
constexpr std::string_view kNothingSet = " set=-,-,-,-,-,-,-,- channel=:-,-";

TEST(ParseBenchCommandLine, GoodCommandLines) {
    // Joins the action number with the fields every bench command prints; each expected line then
    // appends its own settings tail.
    const auto summary = [](std::string action, std::string rest) {
        return "bench " + action + " " + rest;
    };
    // The settings print in Summary's order, so set=B,5,33,5,1,0,2,1 reads as logical name B,
    // extensions 5, flags 33, interval 5, auto-configure yes as 1, enabled off as 0, display-only
    // as style 2 and exception-on-error 1. flags=all prints -1 and a plain number is taken as a
    // style. Output names keep spaces and colons, as in "Out 1" and "A:B". config import accepts
    // an empty name, which prints as nothing. bench run f --polls 2 prints a 250 ms interval and
    // duration 500, 2 times 250, because the file is not read yet.
    const test::ParsedCase cases[] = {
        {{"bench", "new", "f", "--name", "Bench3", "--force"},
         summary("0", "file=f name= logical=Bench3 force=1 json=0 tqc=") +
             std::string(kNothingSet)},
        {{"--json", "bench", "show", "f"},
         summary("1", "file=f name= logical=- force=0 json=1 tqc=") + std::string(kNothingSet)},
        {{"bench", "config", "list", "f", "--json"},
         summary("10", "file=f name= logical=- force=0 json=1 tqc=") + std::string(kNothingSet)},
        {{"bench", "set", "f", "logical-name=B", "extensions=trigger,measurement", "flags=cv,v",
          "interval=5", "auto-configure=yes", "enabled=off", "style=display-only",
          "exception-on-error=1"},
         summary("2", "file=f name= logical=- force=0 json=0 tqc=") +
             " set=B,5,33,5,1,0,2,1 channel=:-,-"},
        {{"bench", "set", "f", "style=7", "flags=all"},
         summary("2", "file=f name= logical=- force=0 json=0 tqc=") +
             " set=-,-,-1,-,-,-,7,- channel=:-,-"},
        {{"bench", "channel", "add", "f", "Out 1"},
         summary("3", "file=f name=Out 1 logical=- force=0 json=0 tqc=") +
             " set=-,-,-,-,-,-,-,- channel=Out 1:-,-"},
        {{"bench", "channel", "set", "f", "A:B", "v=2.5,trip=on"},
         summary("4", "file=f name=A:B logical=- force=0 json=0 tqc=") +
             " set=-,-,-,-,-,-,-,- channel=A:B:2.500000,1"},
        {{"bench", "config", "export", "f", "A B", "x.tqc"},
         summary("11", "file=f name=A B logical=- force=0 json=0 tqc=x.tqc") +
             std::string(kNothingSet)},
        {{"bench", "config", "import", "f", "", "x.tqc"},
         summary("12", "file=f name= logical=- force=0 json=0 tqc=x.tqc") +
             std::string(kNothingSet)},
        // The bench's interval is known only once the file is read; the command recomputes.
        {{"bench", "run", "f", "--polls", "2"},
         "run bench=f given=0000 ext=4 interval=250 polls=2 duration=500"},
        {{"run", "--bench", "f", "--interval=20", "--polls", "3", "--trigger"},
         "run bench=f given=0001 ext=7 interval=20 polls=3 duration=60"},
        {{"run", "--bench=f", "--name", "X", "--extensions", "none", "--flags", "v"},
         "run bench=f given=1110 ext=0 interval=250 polls=- duration=3000"},
        {{"bench", "--help"}, "help bench"},
        {{"bench", "bogus", "-h"}, "help bench"},
        {{"bench", "new", "--help"}, "help bench new"},
        {{"bench", "config", "add", "f", "--help"}, "help bench config"},
        {{"bench", "run", "f", "--bogus", "--help"}, "help bench run"},
        {{"help", "bench"}, "help bench"},
        {{"help", "bench", "channel"}, "help bench channel"},
    };
    test::ExpectParsed(cases, Summary);
}

// The second field names the command down to its subcommand, such as "bench config export", so
// each message points at the part of the command line that failed.
TEST(ParseBenchCommandLine, BadCommandLinesNameTheOperandAndTheCommand) {
    // An empty bench file name and an empty output name to add are refused, unlike the empty name
    // config import accepts. Keys repeated within one bench set, or within one channel SETTINGS
    // string, are refused. run with a bench file refuses --channel, since the file holds the
    // outputs. bench run refuses a second bench file given through --bench. --polls with a zero
    // interval is refused as it is for plain run.
    const test::RefusedCase cases[] = {
        {{"bench"}, "bench", "give a bench command: new, show, set, channel, config, run"},
        {{"bench", "frob"},
         "bench",
         "unknown bench command \"frob\" (new, show, set, channel, config, run)"},
        {{"bench", "config"},
         "bench config",
         "give a bench config command: add, store, load, remove, list, export, import"},
        {{"bench", "channel", "move", "f"},
         "bench channel",
         "unknown bench channel command \"move\" (add, set, remove)"},
        {{"bench", "show"}, "bench show", "missing FILE (bench show FILE)"},
        {{"bench", "show", "f", "g"}, "bench show", "unexpected argument \"g\""},
        {{"bench", "show", "f", "--force"}, "bench show", "unknown option \"--force\""},
        {{"bench", "show", ""}, "bench show", "the bench FILE must not be empty"},
        {{"bench", "new", "f", "--name="}, "bench new", "--name needs a logical name, not \"\""},
        {{"bench", "config", "export", "f", "A"},
         "bench config export",
         "missing OUT.tqc (bench config export FILE NAME OUT.tqc)"},
        {{"bench", "set", "f"}, "bench set", "missing KEY=VALUE... (bench set FILE KEY=VALUE...)"},
        {{"bench", "set", "f", "interval"}, "bench set", "\"interval\" is not KEY=VALUE"},
        {{"bench", "set", "f", "interval=1", "interval=2"},
         "bench set",
         "key \"interval\" is given twice"},
        {{"bench", "set", "f", "interval=-1"},
         "bench set",
         "\"interval\" needs a whole number of milliseconds (0 or more), not \"-1\""},
        {{"bench", "set", "f", "flags=v,x"},
         "bench set",
         "\"flags\" needs cv, cc, ov, oc, unreg, v, i, all or none, not \"x\""},
        {{"bench", "set", "f", "style=big"},
         "bench set",
         "\"style\" needs invisible-at-runtime, allow-control, display-only or a number, not "
         "\"big\""},
        {{"bench", "set", "f", "enabled=maybe"},
         "bench set",
         "\"enabled\" is on or off, not \"maybe\""},
        {{"bench", "set", "f", "logical-name="},
         "bench set",
         "\"logical-name\" needs a logical name, not \"\""},
        {{"bench", "channel", "set", "f", "A"},
         "bench channel set",
         "missing SETTINGS (bench channel set FILE NAME SETTINGS)"},
        {{"bench", "channel", "set", "f", "A", ""},
         "bench channel set",
         "SETTINGS must set something: key=value,... with keys v, i, ovp, ovp-enabled, trip, "
         "enabled, range-mode, v-range, i-range, trig-source, trig-v, trig-i"},
        {{"bench", "channel", "add", "f", ""},
         "bench channel add",
         "the output NAME must not be empty"},
        {{"bench", "channel", "add", "f", "A", "v=1,v=2"},
         "bench channel add",
         "\"v=1,v=2\": key \"v\" is given twice"},
        {{"bench", "run"}, "bench run", "give the bench FILE first: bench run FILE [OPTIONS]"},
        {{"bench", "run", "f", "--bench", "g"}, "bench run", "the bench file is given twice"},
        {{"run", "--bench", "f", "--channel", "A"},
         "run",
         "--channel and a bench file exclude each other: the bench file holds the outputs "
         "(tqdcpower bench channel add changes them)"},
        {{"run", "--bench", "f", "--polls", "2", "--interval", "0"},
         "run",
         "--polls counts polling ticks: it needs an --interval above 0"},
        {{"help", "bench", "frob"}, "help", "unknown bench command \"frob\""},
        {{"help", "bench", "config", "add"}, "help", "unexpected argument \"add\""},
    };
    test::ExpectRefused(cases);
}

}  // namespace
}  // namespace tqivi::cli
