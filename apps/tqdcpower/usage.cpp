#include "tqdcpower/usage.h"

namespace tqivi::cli {

namespace {

constexpr std::string_view kOverview = R"(usage: tqdcpower [--json] [COMMAND] [OPTIONS]
       tqdcpower --version | --help

Programs a DC power supply through the TQIviDCPower component and shows its events.

commands:
  demo    the component at work on the simulated SamplePowerSupply (the default command)
  list    the known logical names
  run     a bench described on the command line: open, configure, poll, close
  help    this text, or a command's: tqdcpower help run

options:
  --json      events as JSON lines, for other programs (any command)
  --version   the version of tqdcpower and of the component
  --help, -h  this text; after a command, that command's usage

Logical names come from the TOML file named by TQIVI_LOGICAL_NAMES, else
~/.config/tqivi/logical-names.toml, else the built-in SamplePowerSupply alone.

exit status: 0 done, 1 an error of the component or the instrument (printed as
"error CODE in SOURCE: MESSAGE"), 2 a bad command line, 130 ended by Ctrl-C.
)";

constexpr std::string_view kDemo =
    R"(usage: tqdcpower [demo] [--seconds S] [--interval MS] [--json | --lines]

Shows the component on the simulated SamplePowerSupply: two outputs described
(Channel1 5 V with a 1 A limit, Channel2 12 V with a 0.2 A limit and a software
trigger to 12 V, 1.5 A), Init, Configure with polling switched on, a view of both
outputs for S seconds, Initiate and SendSoftwareTrigger, S seconds more, CloseSession.
On the default 10-ohm load Channel1 holds its voltage (CV) and Channel2 its current
limit (CC) until the trigger raises the limit and it reaches 12 V (CV).

options:
  --seconds S     seconds before and after the trigger (default 3; decimals allowed)
  --interval MS   polling interval in milliseconds (default 250)
  --json          events as JSON lines
  --lines         one line per event, also on a terminal (which otherwise gets a
                  view redrawn in place)
  --help          this text

Ctrl-C ends the demo early and closes the session.
)";

constexpr std::string_view kList = R"(usage: tqdcpower list [--json]

Prints the known logical names, one per line: name, driver, resource, description.
With --json, one JSON object per name:
  {"name":"...","driver":"...","resource":"...","options":"...","description":"..."}

The names come from the file named by TQIVI_LOGICAL_NAMES, else
~/.config/tqivi/logical-names.toml, else the built-in SamplePowerSupply alone.
A file that cannot be read is an error (exit status 1).
)";

constexpr std::string_view kRun =
    R"(usage: tqdcpower run --channel NAME[:key=value,...] [--channel ...] [OPTIONS]

Opens a session on a logical name (Init), configures the outputs given (Configure),
optionally triggers, polls for a while printing every event, then CloseSession.

options:
  --name LOGICAL        logical name to open (default SamplePowerSupply)
  --init-options TEXT   option string for Init, e.g. "Simulate=1, DriverSetup=load=open"
  --channel SPEC        an output, repeatable: NAME[:key=value,...] with keys
                          v=VOLTS            voltage level
                          i=AMPS             current limit
                          ovp=VOLTS          over-voltage protection limit
                          ovp-enabled=on|off over-voltage protection
                          trip=on|off        trip at the current limit instead of regulating
                          enabled=on|off     output switch
                          range-mode=auto|current|voltage, v-range=VOLTS, i-range=AMPS
                          trig-source=immediate|external|software|NUMBER
                          trig-v=VOLTS, trig-i=AMPS   triggered levels
                        keys not given keep the component's defaults
  --extensions LIST     trigger,software-trigger,measurement or none
                        (default measurement; with --trigger all three)
  --flags LIST          what polling reads: cv,cc,ov,oc,unreg,v,i, all or none (default all)
  --interval MS         polling interval in milliseconds, 0 for no polling (default 250)
  --seconds S           poll for S seconds (default 3)
  --polls N             poll N times instead (N intervals)
  --trigger             Initiate and SendSoftwareTrigger after Configure
  --strict              exit status 1 when any IviError event was seen
  --json                events as JSON lines
  --lines               one line per event, also on a terminal
  --help                this text

Errors of Init, Configure, the trigger and CloseSession end the run (the session is
closed) with exit status 1. Errors while polling are announced as IviError events
and the run goes on; they change the exit status only with --strict.

example:
  tqdcpower run --channel Channel1:v=5,i=1,ovp=6 --polls 4 --interval 100 --json
)";

constexpr std::string_view kHelp = R"(usage: tqdcpower help [COMMAND]

Prints the overview, or the usage of COMMAND (demo, list, run, help).
)";

}  // namespace

std::string_view UsageText(std::string_view command) {
    if (command == "demo") return kDemo;
    if (command == "list") return kList;
    if (command == "run") return kRun;
    if (command == "help") return kHelp;
    return kOverview;
}

}  // namespace tqivi::cli
