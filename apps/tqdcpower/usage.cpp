/*
 * Holds the help text of tqdcpower and of each command as raw string literals, and turns a command
 * name into its finished usage text. WrittenText picks the literal by exact name and falls back to
 * the overview. UsageText then replaces an "{options}" line, where a text has one, with the table
 * OptionsHelp builds from CommandOptions plus a trailing --help row. A text without the
 * placeholder carries any options section written out by hand and is returned unchanged.
 */
#include "tqdcpower/usage.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tqdcpower/arguments.h"

namespace tqivi::cli {

namespace {

// Returned for "" and for every name WrittenText does not match. It has no {options} line, so its
// options are the fixed ones written here.
constexpr std::string_view kOverview = R"(usage: tqdcpower [--json] [COMMAND] [OPTIONS]
       tqdcpower --version | --help

Programs a DC power supply through the TQIviDCPower component and shows its events.

commands:
  demo      the component at work on the simulated SamplePowerSupply (the default
            command)
  list      the known logical names
  run       a bench described on the command line or kept in a bench file: open,
            configure, poll, close
  bench     make, show and change a bench file, its outputs and configurations
  serve     the simulated supply as a SCPI instrument on a TCP port
  set       write outputs' settings to the instrument once (Init, Configure, close)
  measure   read each output's voltage and current once (Init, Measure, close)
  identify  the instrument's manufacturer, model, serial and firmware (*IDN?)
  scpi      one raw command or query to the instrument; a query prints its reply
  errors    read and clear the instrument's error queue
  sessions  the sessions the shared session server holds: key, users, state
  help      this text, or a command's: tqdcpower help run, tqdcpower help bench
            config

options:
  --json      events as JSON lines, for other programs (any command)
  --version   the version of tqdcpower and of the component
  --help, -h  this text; after a command, that command's usage

Logical names come from the TOML file named by TQIVI_LOGICAL_NAMES, else
~/.config/tqivi/logical-names.toml, else the built-in SamplePowerSupply alone.
Sessions are shared with other programs through the shared session server
(tqsessiond) when it runs on the session bus; TQIVI_SESSION_SERVER=off opens
them directly.

exit status: 0 done, 1 an error of the component or the instrument (printed as
"error CODE in SOURCE: MESSAGE"), 2 a bad command line, 130 ended by Ctrl-C
(SIGINT), 143 ended by SIGTERM; every command, also while it waits.
)";

// The default command's text; its {options} line becomes the table of the demo command's options.
constexpr std::string_view kDemo =
    R"(usage: tqdcpower [demo] [--seconds S] [--interval MS] [--json | --lines]

Shows the component on the simulated SamplePowerSupply: two outputs described
(Channel1 5 V with a 1 A limit, Channel2 12 V with a 0.2 A limit and a software
trigger to 12 V, 1.5 A), Init, Configure with polling switched on, a view of both
outputs for S seconds, Initiate and SendSoftwareTrigger, S seconds more, CloseSession.
On the default 10-ohm load Channel1 holds its voltage (CV) and Channel2 its current
limit (CC) until the trigger raises the limit and it reaches 12 V (CV).

{options}

Ctrl-C ends the demo early and closes the session.
)";

// Two usage lines, the plain listing and --scan, share the one {options} table of the list
// command.
constexpr std::string_view kList = R"(usage: tqdcpower list [--json]
       tqdcpower list --scan [--host HOST]... [--serial-options TEXT] [--json]

Prints the known logical names, one per line: name, driver, resource, description.
With --json, one JSON object per name:
  {"name":"...","driver":"...","resource":"...","options":"...","description":"..."}

With --scan, prints the instruments connected instead, one per line: the resource to
put in a logical name, and the *IDN? answer or why it is unknown. Usbtmc devices are
asked; serial ports only with --serial-options (the port's settings, e.g. "baud=9600"),
as bytes sent to a device that is no instrument may do harm; each --host adds its
VXI-11 instrument. With --json, one JSON object each:
  {"resource":"...","kind":"usbtmc|serial|vxi11","identity":"..."|null,"problem":"..."|null}

{options}

The names come from the file named by TQIVI_LOGICAL_NAMES, else
~/.config/tqivi/logical-names.toml, else the built-in SamplePowerSupply alone.
A file that cannot be read is an error (exit status 1).
)";

// Used for run. bench run has its own short text, kBenchRun, which points back here instead of
// repeating these options.
constexpr std::string_view kRun =
    R"(usage: tqdcpower run --channel NAME[:key=value,...] [--channel ...] [OPTIONS]
       tqdcpower run --bench FILE [OPTIONS]

Opens a session on a logical name (Init), configures the outputs given (Configure),
optionally triggers, polls for a while printing every event, then CloseSession.
With --bench the control is the one a bench file keeps (see tqdcpower help bench):
its logical name, outputs, extensions and polling, which --name, --extensions,
--flags and --interval override where given.

{options}

Errors of Init, Configure, the trigger and CloseSession end the run (the session is
closed) with exit status 1. Errors while polling are announced as IviError events
and the run goes on; they change the exit status only with --strict, or when the
instrument stopped answering (an IviError with no reading after it) and the run
ended so: exit status 1.

example:
  tqdcpower run --channel Channel1:v=5,i=1,ovp=6 --polls 4 --interval 100 --json
)";

// An overview of the bench subcommands with no {options} line. Each group has its own text under a
// two-word key such as "bench config".
constexpr std::string_view kBench = R"(usage: tqdcpower bench COMMAND FILE ...

A bench file (.bench.toml) keeps one control as its host saves it: the logical name,
extensions, polling, the outputs and the configurations, in a readable TOML file.
Every command reads the control from the file, changes it through the component and
writes it back; a save replaces the file only once the new one is complete.

commands:
  bench new FILE [--name LOGICAL] [--force]      a fresh control's defaults
  bench show FILE [--json]                       settings, outputs, configurations
  bench set FILE KEY=VALUE...                    the control's settings
  bench channel add FILE NAME [SETTINGS]             outputs (tqdcpower help bench channel)
  bench channel set FILE NAME SETTINGS
  bench channel remove FILE NAME
  bench config add|store|load|remove FILE NAME   configurations (tqdcpower help bench config)
  bench config list FILE [--json]
  bench config export FILE NAME OUT.tqc [--force]
  bench config import FILE NAME IN.tqc
  bench run FILE [OPTIONS]                       the same as tqdcpower run --bench FILE

Errors of the component are printed as "error CODE in SOURCE: MESSAGE" (exit status 1),
and a file that cannot be read names its line and column.

example:
  tqdcpower bench new lab.bench.toml
  tqdcpower bench channel add lab.bench.toml Channel1 v=5,i=1,ovp=6
  tqdcpower bench set lab.bench.toml interval=100
  tqdcpower bench run lab.bench.toml --polls 4 --json
)";

// The options are written out here rather than generated, as this text has no {options} line.
constexpr std::string_view kBenchNew = R"(usage: tqdcpower bench new FILE [--name LOGICAL] [--force]

Writes a bench file holding a fresh control: every setting at its default
(InitProperties), no outputs, no configurations.

options:
  --name LOGICAL   the logical name the control opens (default SamplePowerSupply)
  --force          replace FILE when it exists
)";

// Fixed text. The JSON keys it lists use underscores, while the keys of bench set and of the
// channel settings use hyphens.
constexpr std::string_view kBenchShow = R"(usage: tqdcpower bench show FILE [--json]

Prints the control a bench file keeps: its settings under the keys of bench set,
each output as NAME:SETTINGS (the --channel syntax of tqdcpower run), and each
configuration with the logical name and outputs its snapshot holds.

options:
  --json   one JSON object: file, logical_name, extensions, flags, interval_ms,
           auto_configure, enabled, style, exception_on_error, outputs (name and
           the output description's keys: v, i, ovp, ovp_enabled, trip, enabled, range_mode,
           v_range, i_range, trig_source, trig_v, trig_i) and configurations (name,
           logical_name, outputs)
)";

// Fixed text listing the keys bench set takes; nothing in it is generated.
constexpr std::string_view kBenchSet = R"(usage: tqdcpower bench set FILE KEY=VALUE...

Changes the control's settings; keys not given stay as they are.

keys:
  logical-name=LOGICAL          the logical name Init opens
  extensions=LIST               trigger,software-trigger,measurement or none
  flags=LIST                    what polling reads: cv,cc,ov,oc,unreg,v,i, all or none
  interval=MS                   polling interval in milliseconds, 0 for none
  auto-configure=on|off         configure by itself once the control is loaded
  enabled=on|off                while off, Init, Configure and the trigger do nothing
  style=STYLE                   invisible-at-runtime, allow-control, display-only or
                                its number (the component refuses one outside 0 to 2)
  exception-on-error=on|off     whether the control raises its errors

example:
  tqdcpower bench set lab.bench.toml interval=100 flags=v,i extensions=measurement
)";

// One text serves add, set and remove, found under the key "bench channel".
constexpr std::string_view kBenchChannel =
    R"(usage: tqdcpower bench channel add FILE NAME [SETTINGS]
       tqdcpower bench channel set FILE NAME SETTINGS
       tqdcpower bench channel remove FILE NAME

add      appends an output NAME (the driver's name for it) with the settings SETTINGS
         gives; the others keep the component's defaults. A name the bench has
         already (compared without regard to case) is refused.
set      changes the settings SETTINGS gives of the output NAME.
remove   removes the output NAME.

SETTINGS is key=value,... as in tqdcpower run --channel NAME:SETTINGS, with keys
  v, i, ovp, ovp-enabled, trip, enabled, range-mode, v-range, i-range,
  trig-source, trig-v, trig-i (tqdcpower help run describes them).

example:
  tqdcpower bench channel add lab.bench.toml Channel2 v=12,i=0.2,trip=on
)";

// One text serves every configuration subcommand, found under the key "bench config".
constexpr std::string_view kBenchConfig =
    R"(usage: tqdcpower bench config add|store|load|remove FILE NAME
       tqdcpower bench config list FILE [--json]
       tqdcpower bench config export FILE NAME OUT.tqc [--force]
       tqdcpower bench config import FILE NAME IN.tqc

A configuration is a named snapshot of the control: its settings and outputs.

add      a new configuration NAME holding the control's current state (a name the
         bench has already is refused)
store    replaces NAME's snapshot by the control's current state
load     sets the control to NAME's snapshot (defaults first, then the snapshot)
remove   removes NAME
list     one line per configuration: position and name (--json: one JSON object each)
export   writes NAME's snapshot to a .tqc file (the name stays out of it); an
         existing OUT.tqc is replaced only with --force, the bench file never
import   reads a .tqc file into NAME's snapshot, or adds NAME holding it

Names compare with case, as the component does; a name the bench lacks is the
component's error -31623, with the names the bench has below it.

example:
  tqdcpower bench config add lab.bench.toml "5 V"
  tqdcpower bench config export lab.bench.toml "5 V" five.tqc
)";

// Only a pointer to the run text; its options are not shown here.
constexpr std::string_view kBenchRun = R"(usage: tqdcpower bench run FILE [OPTIONS]

The same as tqdcpower run --bench FILE [OPTIONS]: opens, configures and polls the
control the bench file keeps. tqdcpower help run lists the options.
)";

// Three usage lines; the {options} line below them takes the serve command's table.
constexpr std::string_view kServe =
    R"(usage: tqdcpower serve [--port N] [--bind ADDRESS] [--profile NAME] [--idn TEXT]
                       [--options TEXT] [--clients N] [--idle SECONDS]
                       [--usbtmc PATH] [--serial] [--vxi11]

Serves the simulated supply as a SCPI instrument on a TCP port until Ctrl+C, so that
the scpi driver, or any SCPI client, can drive it over a real socket. The first line
printed names the port ("... port N; Ctrl+C stops."), and the resource of the
pseudo-terminal with --serial ("..., serial ASRL/dev/pts/3::INSTR; Ctrl+C stops.");
with --vxi11 the second names the VXI-11 resource. All share one instrument.

{options}

Unknown or malformed commands go to the error queue (SYST:ERR?), never into replies.
See docs/scpi-supplies.md. Exit status: 130 when stopped by Ctrl-C, 143 by SIGTERM, 1 when it cannot listen.
)";

// Fixed text with no options table. It names the keys help accepts.
constexpr std::string_view kHelp = R"(usage: tqdcpower help [COMMAND]
       tqdcpower help bench new|show|set|channel|config|run

Prints the overview, or the usage of COMMAND (demo, list, run, bench, serve, set, measure,
identify, scpi, errors, help).
)";

// The {options} line takes the set command's table.
constexpr std::string_view kSet =
    R"(usage: tqdcpower set [--name LOGICAL] [--init-options TEXT] --channel NAME:SETTINGS...

Opens a session, writes the outputs' settings (Configure) and closes the session; the
outputs keep what was written. Prints nothing when it succeeds. The simulated supply
(SamplePowerSupply) lives as long as the command: the next set or measure starts a fresh one
(at its defaults); tqdcpower run keeps one for the whole run.

{options}

example:
  tqdcpower set --channel Channel1:v=5,i=1,enabled=on
)";

// The {options} line takes the measure command's table.
constexpr std::string_view kMeasure =
    R"(usage: tqdcpower measure [--name LOGICAL] [--init-options TEXT] --channel NAME... [--json]

Opens a session, reads each output's voltage and current once and closes the session,
writing nothing to the instrument: one line "NAME  VOLTS V  AMPS A" per output. The
simulated supply (SamplePowerSupply) is a fresh one in every command: it shows its defaults,
not what an earlier set wrote.

{options}

example:
  tqdcpower measure --channel Channel1 --channel Channel2
)";

// The {options} line takes the identify command's table.
constexpr std::string_view kIdentify =
    R"(usage: tqdcpower identify LOGICAL [--init-options TEXT] [--json]

Opens a session on the logical name, asks the instrument *IDN? and prints its four
fields: manufacturer, model, serial and firmware. Needs a driver with direct I/O (the
scpi driver); the simulated supply has none (error -30717, exit status 1).

{options}
)";

// The {options} line takes the scpi command's table.
constexpr std::string_view kScpi =
    R"(usage: tqdcpower scpi LOGICAL LINE [--init-options TEXT] [--json]

Sends LINE to the instrument exactly as given, in a session of its own. A query (a ?
outside quoted strings) prints its reply; a command prints nothing, then reads the
error queue and prints each error it left there (exit status 1 if there was one).
A line holding a line end or another control character is refused unsent.

{options}

example:
  tqdcpower scpi Served 'SOUR:VOLT 5'
  tqdcpower scpi Served 'MEAS:VOLT?'
)";

// The {options} line takes the errors command's table.
constexpr std::string_view kErrors =
    R"(usage: tqdcpower errors LOGICAL [--init-options TEXT] [--json]

Reads the instrument's error queue until it is empty (at most 100 entries) and prints
each entry, oldest first, as CODE,"TEXT"; "no errors queued" when there is none. For
a logical name of the scpi driver it opens the session with DriverSetup=errors=keep, so
that what other programs left queued is read before the driver clears the status;
tqdcpower scpi reads the errors of its command itself.

{options}
)";

}  // namespace

/// The text written for command, before its options are put in.
std::string_view WrittenText(std::string_view command) {
    // Matching is exact and case-sensitive, so "Run" or "bench channel add" falls through to
    // kOverview. A two-word key must be given with a single blank between its words.
    if (command == "demo") return kDemo;
    if (command == "list") return kList;
    if (command == "run") return kRun;
    if (command == "bench") return kBench;
    if (command == "bench new") return kBenchNew;
    if (command == "bench show") return kBenchShow;
    if (command == "bench set") return kBenchSet;
    if (command == "bench channel") return kBenchChannel;
    if (command == "bench config") return kBenchConfig;
    if (command == "bench run") return kBenchRun;
    if (command == "serve") return kServe;
    if (command == "set") return kSet;
    if (command == "measure") return kMeasure;
    if (command == "identify") return kIdentify;
    if (command == "scpi") return kScpi;
    if (command == "errors") return kErrors;
    if (command == "help") return kHelp;
    return kOverview;
}

std::string OptionsHelp(std::string_view command) {
    // The command's own rows, with --help always appended last, so even a command with no table
    // gets a section of one row.
    std::vector<OptionRow> rows = CommandOptions(command);
    rows.push_back({"--help", "", "this text"});
    // A row's label is its name, plus a blank and the value placeholder when there is one:
    // "--seconds" with "S" gives "--seconds S".
    const auto label = [](const OptionRow& row) {
        return std::string(row.name) + (row.value.empty() ? "" : " " + std::string(row.value));
    };
    // The description column starts after the widest label. Example: a widest label "--interval
    // MS" of 13 characters makes column 17, so that row reads two blanks, the label, two blanks,
    // then its help.
    std::size_t column = 0;
    for (const OptionRow& row : rows) column = std::max(column, label(row).size());
    column += 4;  // two blanks before the label, at least two after it
    std::string text = "options:\n";
    for (const OptionRow& row : rows) {
        // The two-blank indent comes before the label; resize below pads the rest of the way to
        // the column.
        std::string line = "  " + label(row);
        std::size_t start = 0;
        // Each line of a row's help gets an output line of its own: the first follows the label,
        // the rest are padded with blanks to the same column. The <= lets an empty help still
        // print one line, and a help that ends in '\n' adds a trailing line of blanks.
        while (start <= row.help.size()) {
            // find returns npos for the last segment, and min turns that into the help's size, so
            // the segment runs to the end.
            const std::size_t end = std::min(row.help.find('\n', start), row.help.size());
            // This only pads and never cuts, because every label with its indent is at least two
            // characters shorter than column.
            line.resize(column, ' ');
            text += line + std::string(row.help.substr(start, end - start)) + '\n';
            line.clear();
            // After the last segment end equals the size, so start passes it and the loop stops.
            start = end + 1;
        }
    }
    return text;
}

std::string UsageText(std::string_view command) {
    // The text is copied into a std::string because the placeholder is replaced in place.
    std::string text(WrittenText(command));
    // Only the first "{options}\n" is replaced; 10 is that marker's length including its line end.
    // The generated section ends in '\n' itself, so the text after it keeps its line break.
    // OptionsHelp runs only when the marker is found, so the overview never asks for the table of
    // an unknown name.
    if (const auto at = text.find("{options}\n"); at != std::string::npos)
        text.replace(at, 10, OptionsHelp(command));
    return text;
}

}  // namespace tqivi::cli
