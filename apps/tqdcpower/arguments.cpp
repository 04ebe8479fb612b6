/*
 * Turns the tqdcpower command line into one parsed request: a version or help request, or the
 * options of demo, list, run, bench, serve, set, measure, identify, scpi or errors.
 * ParseCommandLine reads the global --json, --version and help words, picks the command word (demo
 * when there is none) and hands the rest to that command's parser. Most parsers drive an
 * OptionReader through a constant table of Option rows, each pairing a help row with a function
 * that stores the value into the command's target; CommandOptions returns those same rows for the
 * help text. Bench commands are matched against kBenchVerbs, with positional operands collected
 * among the options and checked against the verb's pattern afterwards.
 */
#include "tqdcpower/arguments.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "tqdcpower/values.h"

namespace tqivi::cli {

namespace {

// Upper bound for --seconds; a million seconds is a billion milliseconds, well inside what llround
// returns.
constexpr double kMaxSeconds = 1e6;
// The command words the parser accepts; a word outside this list is an unknown command, both at
// the top level and after help.
constexpr std::string_view kCommands[] = {"demo",    "list",     "run",  "bench",  "serve", "set",
                                          "measure", "identify", "scpi", "errors", "help"};

// Both spellings are also searched for anywhere in a command's arguments, so a help word wins over
// any other error there.
bool IsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

/// Walks a command's options: "--name value" and "--name=value".
class OptionReader {
public:
    /// With operands, the words that are no option are collected there instead of refused.
    OptionReader(std::string command, std::span<const std::string_view> arguments,
                 std::vector<std::string_view>* operands = nullptr)
        : command_(std::move(command)), arguments_(arguments), operands_(operands) {}

    /// The next option's name; none after the last.
    std::optional<std::string_view> Next() {
        // Words that are not options are moved to operands, or refused, as they are met, so a
        // caller of Next sees only option names.
        while (next_ < arguments_.size()) {
            const std::string_view argument = arguments_[next_++];
            // At least three characters are needed so that "--" alone is not a name;
            // "--interval=5" yields the name "--interval" with the inline value "5", and "--csv="
            // yields an inline empty value.
            if (argument.size() >= 3 && argument.substr(0, 2) == "--") {
                const std::size_t equals = argument.find('=');
                name_ = argument.substr(0, equals);
                inline_ = equals == std::string_view::npos
                              ? std::nullopt
                              : std::optional(argument.substr(equals + 1));
                return name_;
            }
            // A lone "-" passes as an operand, while "-x" or a bare "--" is refused as an unknown
            // option.
            if (argument.size() > 1 && argument.front() == '-')
                throw Error("unknown option " + Quoted(argument));
            if (operands_ == nullptr) throw Error("unexpected argument " + Quoted(argument));
            operands_->push_back(argument);
        }
        return std::nullopt;
    }

    // An inline value wins; otherwise the next word is taken whatever it looks like, so "--name
    // --json" gives the name "--json".
    std::string_view Value() {
        if (inline_) return *inline_;
        if (next_ >= arguments_.size()) throw Error(std::string(name_) + " needs a value");
        return arguments_[next_++];
    }

    /// An option that takes no value.
    void Flag() const {
        // Refuses "--json=1" and the like, so a flag's inline text is never silently dropped.
        if (inline_) throw Error(std::string(name_) + " takes no value");
    }

    [[noreturn]] void Unknown() const { throw Error("unknown option " + Quoted(name_)); }

    /// "--interval needs a whole number ..., not "x"".
    [[noreturn]] void Bad(std::string_view needs, std::string_view value) const {
        throw Error(std::string(name_) + " needs " + std::string(needs) + ", not " + Quoted(value));
    }

    // Attaches the command's name to the message; each caller throws the result itself.
    UsageError Error(const std::string& message) const { return {command_, message}; }

private:
    std::string command_;
    std::span<const std::string_view> arguments_;
    // Null when the command takes no positional words; then any such word is an error in Next.
    std::vector<std::string_view>* operands_;
    // Index of the next unread word; both Next and Value advance it.
    std::size_t next_ = 0;
    // Name of the option Next returned last, used in every error message.
    std::string_view name_;
    // The text after '=' in that option, if it had one.
    std::optional<std::string_view> inline_;
};

/// --json and --lines choose the view; both at once is a contradiction.
class ViewChoice {
public:
    // A global --json before the command starts the choice at Json, so a later --lines on the
    // command is reported as a clash.
    explicit ViewChoice(bool json) : mode_(json ? ViewMode::Json : ViewMode::Auto) {}
    void Choose(OptionReader& options, ViewMode mode) {
        // Checks for an inline value itself, so the choice stays correct however the option is
        // reached.
        options.Flag();
        // Repeating the same view, as --json twice, is allowed; only switching to the other view
        // once one is chosen throws.
        if (mode_ != ViewMode::Auto && mode_ != mode)
            throw options.Error("--json and --lines exclude each other");
        mode_ = mode;
    }
    ViewMode Mode() const { return mode_; }

private:
    ViewMode mode_;
};

// Decimals are allowed and rounded to the nearest millisecond: "1.5" gives 1500 ms and "0.0004"
// gives 0 ms.
std::chrono::milliseconds Seconds(OptionReader& options) {
    const std::string_view text = options.Value();
    const auto seconds = ParseNumber(text);
    // Bad never returns, so the dereference below runs only on a number in range.
    if (!seconds || *seconds < 0 || *seconds > kMaxSeconds)
        options.Bad("a number of seconds (0 to 1000000)", text);
    return std::chrono::milliseconds(std::llround(*seconds * 1000.0));
}

std::int32_t WholeNumber(OptionReader& options, std::int32_t minimum, std::string_view needs) {
    const std::string_view text = options.Value();
    const auto value = ParseInteger(text);
    // Bad never returns, so the value below exists and is at least minimum.
    if (!value || *value < minimum) options.Bad(needs, text);
    return *value;
}

/// A list option's value through parse, whose std::invalid_argument holds the item at fault.
std::int32_t List(OptionReader& options, std::int32_t (*parse)(std::string_view),
                  std::string_view known) {
    // The parse function reports the offending item in the exception's text, and that item, not
    // the whole list, is quoted in the message together with the known words.
    const std::string_view text = options.Value();
    try {
        return parse(text);
    } catch (const std::invalid_argument& e) {
        // Bad is [[noreturn]], so no return is needed after this catch.
        options.Bad(known, e.what());
    }
}

std::string NonEmpty(OptionReader& options, std::string_view needs) {
    const std::string_view value = options.Value();
    // An empty word, or the empty text after "--bind=", is refused here.
    if (value.empty()) options.Bad(needs, value);
    return std::string(value);
}

/// The value of --channel appended to channels: NAME:SETTINGS, or with nameOnly an output's name
/// alone. A name given before (compared without regard to case) is refused.
void AddChannel(OptionReader& options, std::vector<ChannelDescription>& channels, bool nameOnly) {
    const std::string_view value = options.Value();
    ChannelDescription described;
    // With nameOnly, as measure reads it, the value is used verbatim, so a colon becomes part of
    // the name.
    if (nameOnly) {
        if (value.empty()) throw options.Error("--channel needs an output's name");
        described.name = std::string(value);
    } else {
        // A parse failure is rethrown with the channel text in front, turning it into a usage
        // error of this command.
        try {
            described = ParseChannelDescription(value);
        } catch (const std::invalid_argument& e) {
            throw options.Error("--channel " + Quoted(value) + ": " + e.what());
        }
    }
    // Case is ignored, so "channel1" after "Channel1" is refused.
    for (const ChannelDescription& other : channels)
        if (ToLower(other.name) == ToLower(described.name))
            throw options.Error("--channel " + Quoted(described.name) + " is given twice");
    channels.push_back(std::move(described));
}

/// The checks and derived settings of a run once every option is read.
void CheckRun(RunOptions& run, std::optional<std::chrono::milliseconds> seconds,
              const OptionReader& options) {
    // Runs after every option is read because these checks combine options that may come in any
    // order.
    BenchDescription& bench = run.bench;
    // This check and the next make the outputs come from exactly one source: a bench file or
    // --channel options.
    if (run.benchFile && !bench.channels.empty())
        throw options.Error(
            "--channel and a bench file exclude each other: the bench file holds the outputs "
            "(tqdcpower bench channel add changes them)");
    if (!run.benchFile && bench.channels.empty())
        throw options.Error(
            "give at least one --channel NAME (SamplePowerSupply has Channel1 and Channel2), or "
            "--bench FILE");
    if (run.component && !run.benchFile)
        throw options.Error("--component chooses a component of a bench file: give --bench FILE");
    // Both --seconds and --polls would set the duration, so only one may be given.
    if (seconds && run.polls) throw options.Error("--seconds and --polls exclude each other");
    // A bench file's own interval is known once it is read; the command checks it then.
    if (run.polls && bench.intervalMs == 0 && run.given.intervalMs)
        throw options.Error("--polls counts polling ticks: it needs an --interval above 0");
    if (run.polls) {
        // Polls times the interval, multiplied in 64 bits: --polls 4 with --interval 250 gives a
        // 1000 ms duration.
        run.duration = std::chrono::milliseconds(std::int64_t{*run.polls} * bench.intervalMs);
    } else if (seconds) {
        run.duration = *seconds;
    }
    // --trigger adds the trigger and software-trigger extensions to those already set, unless
    // --extensions was given; then that list stands as written.
    if (run.trigger && !run.given.extensions)
        bench.extensions |= tqividcpowerTriggerExt | tqividcpowerSoftwareTriggerExt;
}

/// One option of a command: its row of the help, and how its value goes into Target.
template <class Target>
struct Option {
    OptionRow row;
    // A plain function pointer, so the captureless lambdas in the tables convert to it and the
    // tables can be constexpr.
    void (*apply)(OptionReader& options, Target& target);
};

/// Reads every option through table: a name the table lacks is unknown, and a row without a
/// value takes none.
template <class Target, std::size_t N>
void ReadOptions(OptionReader& options, const Option<Target> (&table)[N], Target& target) {
    // Options apply in the order given, so a repeated --interval keeps its last value, while
    // --channel appends.
    while (const auto name = options.Next()) {
        const auto* found =
            std::find_if(std::begin(table), std::end(table),
                         [&](const Option<Target>& o) { return o.row.name == *name; });
        // Unknown is [[noreturn]], so found points into the table below.
        if (found == std::end(table)) options.Unknown();
        // A row with an empty value placeholder is a flag; an inline value on it is refused before
        // apply runs.
        if (found->row.value.empty()) options.Flag();
        found->apply(options, target);
    }
}

// Copies the help rows in table order, so help lists options in the order they are declared.
template <class Target, std::size_t N>
std::vector<OptionRow> Rows(const Option<Target> (&table)[N]) {
    std::vector<OptionRow> rows;
    for (const Option<Target>& option : table) rows.push_back(option.row);
    return rows;
}

// Rows shared by several commands, so their names and help read the same everywhere.
constexpr OptionRow kJsonRow{"--json", "", "events as JSON lines"};
constexpr OptionRow kLinesRow{"--lines", "",
                              "one line per event, also on a terminal (which otherwise gets a\n"
                              "view redrawn in place)"};
constexpr OptionRow kNameRow{"--name", "LOGICAL",
                             "logical name to open (default SamplePowerSupply)"};
constexpr OptionRow kInitOptionsRow{"--init-options", "TEXT", "option string for Init"};

// Keeps the view choice beside the options so the table's functions can update both; ParseDemo
// copies the chosen mode into demo at the end.
struct DemoParse {
    DemoOptions demo;
    ViewChoice view;
};

constexpr Option<DemoParse> kDemoOptions[] = {
    {{"--seconds", "S", "seconds before and after the trigger (default 3; decimals allowed)"},
     [](OptionReader& o, DemoParse& t) { t.demo.phase = Seconds(o); }},
    {{"--interval", "MS", "polling interval in milliseconds (default 250)"},
     [](OptionReader& o, DemoParse& t) {
         // The demo's interval must be at least 1 ms, unlike run's, where 0 means no polling.
         t.demo.intervalMs = WholeNumber(o, 1, "a whole number of milliseconds (1 or more)");
     }},
    {kJsonRow, [](OptionReader& o, DemoParse& t) { t.view.Choose(o, ViewMode::Json); }},
    {kLinesRow, [](OptionReader& o, DemoParse& t) { t.view.Choose(o, ViewMode::Lines); }},
};

// Here --json only sets a flag, so it can't clash with a global --json the way run's view can.
constexpr Option<ListOptions> kListOptions[] = {
    {{"--json", "", "one JSON object per name"},
     [](OptionReader&, ListOptions& t) { t.json = true; }},
    {{"--scan", "", "the instruments connected (usbtmc devices, serial ports)"},
     [](OptionReader&, ListOptions& t) { t.scan = true; }},
    {{"--host", "HOST", "with --scan: also ask the VXI-11 instrument of HOST"},
     [](OptionReader& o, ListOptions& t) { t.hosts.push_back(NonEmpty(o, "a host")); }},
    {{"--serial-options", "TEXT", "with --scan: ask serial ports too, so set (\"baud=9600\")"},
     [](OptionReader& o, ListOptions& t) { t.serialOptions = std::string(o.Value()); }},
};

/// A whole number option from minimum to maximum.
std::int64_t Bounded(OptionReader& options, std::int64_t minimum, std::int64_t maximum,
                     std::string_view needs) {
    const std::string_view text = options.Value();
    const auto value = ParseInteger(text);
    // Both bounds are inclusive: for --port, 0 and 65535 pass and 65536 is refused before the
    // narrowing cast.
    if (!value || *value < minimum || *value > maximum) options.Bad(needs, text);
    return *value;
}

// The serve options write straight into ServeOptions, and none depends on another, so no check
// follows reading them.
constexpr Option<ServeOptions> kServeOptions[] = {
    {{"--port", "N", "TCP port; 0 picks a free one (default 5025)"},
     [](OptionReader& o, ServeOptions& t) {
         t.port = static_cast<std::uint16_t>(Bounded(o, 0, 65535, "a port from 0 to 65535"));
     }},
    {{"--bind", "ADDRESS", "address to listen on (default 127.0.0.1, loopback only)"},
     [](OptionReader& o, ServeOptions& t) {
         t.bindAddress = NonEmpty(o, "an address to listen on");
     }},
    {{"--profile", "NAME",
      "identity and dialect: generic (default), BB3, H24005, DP832,\n"
      "HMC8043, N5767A, TQ-BENCH-3, TQ-DUAL-2 or TQ-LAB-4"},
     [](OptionReader& o, ServeOptions& t) { t.profile = NonEmpty(o, "a profile name"); }},
    {{"--idn", "TEXT", "the *IDN? answer instead of the profile's (maker,model,serial,firmware)"},
     [](OptionReader& o, ServeOptions& t) {
         t.identity = NonEmpty(o, "an identity (maker,model,serial,firmware)");
     }},
    {{"--options", "TEXT",
      "simulated-supply options reshaping the outputs, e.g. \"vmax=20,60;\n"
      "load=open\" (see docs/simulated-supply.md)"},
     [](OptionReader& o, ServeOptions& t) { t.modelOptions = std::string(o.Value()); }},
    {{"--clients", "N", "connections served at once (default 128)"},
     [](OptionReader& o, ServeOptions& t) {
         t.maxClients = static_cast<std::size_t>(Bounded(o, 1, 1000, "a number from 1 to 1000"));
     }},
    {{"--idle", "SECONDS", "close a connection silent for this long (default 300)"},
     [](OptionReader& o, ServeOptions& t) {
         t.idleSeconds = static_cast<unsigned>(Bounded(o, 1, 86400, "seconds from 1 to 86400"));
     }},
    {{"--usbtmc", "PATH", "also serve a stand-in for a usbtmc device file at PATH (a socket)"},
     [](OptionReader& o, ServeOptions& t) { t.usbtmcPath = NonEmpty(o, "a path"); }},
    {{"--serial", "", "also serve on a pseudo-terminal, as on a serial port"},
     [](OptionReader&, ServeOptions& t) { t.pseudoTerminal = true; }},
    {{"--vxi11", "",
      "answer as a VXI-11 instrument too (TCPIP0::ADDRESS::inst0::INSTR),\n"
      "registered with this host's portmapper (rpcbind must run)"},
     [](OptionReader&, ServeOptions& t) { t.vxi11 = true; }},
};

// seconds stays apart from run until CheckRun, which must know whether it was given so it can
// refuse it alongside --polls and fill in the duration.
struct RunParse {
    RunOptions run;
    ViewChoice view;
    std::optional<std::chrono::milliseconds> seconds;
};

constexpr Option<RunParse> kRunOptions[] = {
    {{"--bench", "FILE", "run the control a bench file keeps instead of --channel outputs"},
     [](OptionReader& o, RunParse& t) {
         // A second --bench is refused; on bench run the file is set from the operand beforehand,
         // so any --bench there fails too.
         if (t.run.benchFile) throw o.Error("the bench file is given twice");
         t.run.benchFile = NonEmpty(o, "a bench file");
     }},
    {{"--component", "NAME", "of a bench file the desktop host saved, run this component"},
     [](OptionReader& o, RunParse& t) { t.run.component = NonEmpty(o, "a component name"); }},
    {kNameRow,
     [](OptionReader& o, RunParse& t) {
         t.run.bench.logicalName = NonEmpty(o, "a logical name");
         // The given flags record which values came from the command line, so later steps can tell
         // them from defaults.
         t.run.given.logicalName = true;
     }},
    {{"--init-options", "TEXT",
      "option string for Init, e.g. \"Simulate=1, DriverSetup=load=open\""},
     [](OptionReader& o, RunParse& t) { t.run.bench.initOptions = std::string(o.Value()); }},
    {{"--channel", "SETTINGS",
      "an output, repeatable: NAME[:key=value,...] with keys\n"
      "  v=VOLTS            voltage level\n"
      "  i=AMPS             current limit\n"
      "  ovp=VOLTS          over-voltage protection limit\n"
      "  ovp-enabled=on|off over-voltage protection\n"
      "  trip=on|off        trip at the current limit instead of regulating\n"
      "  enabled=on|off     output switch\n"
      "  range-mode=auto|current|voltage, v-range=VOLTS, i-range=AMPS\n"
      "  trig-source=immediate|external|software|NUMBER\n"
      "  trig-v=VOLTS, trig-i=AMPS   triggered levels\n"
      "keys not given keep the component's defaults"},
     [](OptionReader& o, RunParse& t) { AddChannel(o, t.run.bench.channels, false); }},
    {{"--extensions", "LIST",
      "trigger,software-trigger,measurement or none\n"
      "(default measurement; with --trigger all three)"},
     [](OptionReader& o, RunParse& t) {
         // ParseExtensions and ParseQueryFlags throw std::invalid_argument naming an unknown word,
         // which List turns into a usage error listing the known words.
         t.run.bench.extensions = List(o, ParseExtensions, kExtensionWords);
         t.run.given.extensions = true;
     }},
    {{"--flags", "LIST", "what polling reads: cv,cc,ov,oc,unreg,v,i, all or none (default all)"},
     [](OptionReader& o, RunParse& t) {
         t.run.bench.queryFlags = List(o, ParseQueryFlags, kFlagWords);
         t.run.given.queryFlags = true;
     }},
    {{"--interval", "MS", "polling interval in milliseconds, 0 for no polling (default 250)"},
     [](OptionReader& o, RunParse& t) {
         // The minimum is 0 because 0 means no polling; CheckRun refuses --polls together with an
         // explicit 0.
         t.run.bench.intervalMs = WholeNumber(o, 0, "a whole number of milliseconds (0 or more)");
         t.run.given.intervalMs = true;
     }},
    {{"--seconds", "S", "poll for S seconds (default 3)"},
     [](OptionReader& o, RunParse& t) { t.seconds = Seconds(o); }},
    {{"--polls", "N", "poll N times instead (ends after the N-th poll)"},
     [](OptionReader& o, RunParse& t) {
         t.run.polls = WholeNumber(o, 1, "a whole number of polls (1 or more)");
     }},
    {{"--trigger", "", "Initiate and SendSoftwareTrigger after Configure"},
     [](OptionReader&, RunParse& t) { t.run.trigger = true; }},
    {{"--strict", "", "exit status 1 when any IviError event was seen"},
     [](OptionReader&, RunParse& t) { t.run.strict = true; }},
    {{"--reconnect", "",
      "reopen a session that stopped answering, waiting 1 s, 2 s, ...\n"
      "up to 60 s between attempts"},
     [](OptionReader&, RunParse& t) { t.run.reconnect = true; }},
    {{"--off-at-exit", "", "switch every output off when the run ends, also after Ctrl-C"},
     [](OptionReader&, RunParse& t) { t.run.offAtExit = true; }},
    {{"--csv", "FILE",
      "also write every reading to FILE: time (ISO 8601, UTC),output,\n"
      "quantity,value,unit; an existing FILE is replaced only with --force"},
     [](OptionReader& o, RunParse& t) {
         t.run.csvFile = NonEmpty(o, "a file to write the readings to");
     }},
    {{"--force", "", "let --csv replace a FILE that exists"},
     [](OptionReader&, RunParse& t) { t.run.force = true; }},
    {kJsonRow, [](OptionReader& o, RunParse& t) { t.view.Choose(o, ViewMode::Json); }},
    {kLinesRow, [](OptionReader& o, RunParse& t) { t.view.Choose(o, ViewMode::Lines); }},
};

// Shared by set and measure, whose tables differ in how --channel is read and in measure's --json.
void ShotName(OptionReader& o, OneShotOptions& t) {
    t.bench.logicalName = NonEmpty(o, "a logical name");
}
void ShotInitOptions(OptionReader& o, OneShotOptions& t) {
    t.bench.initOptions = std::string(o.Value());
}

// Here set reads full NAME:SETTINGS values, through AddChannel's parsing path.
constexpr Option<OneShotOptions> kSetOptions[] = {
    {kNameRow, ShotName},
    {kInitOptionsRow, ShotInitOptions},
    {{"--channel", "SETTINGS",
      "an output and its settings, as for tqdcpower run (repeatable);\n"
      "settings not given are written as the component's defaults"},
     [](OptionReader& o, OneShotOptions& t) { AddChannel(o, t.bench.channels, false); }},
};

// Here measure reads output names only, through AddChannel's nameOnly path.
constexpr Option<OneShotOptions> kMeasureOptions[] = {
    {kNameRow, ShotName},
    {kInitOptionsRow, ShotInitOptions},
    {{"--channel", "NAME", "an output to read (repeatable)"},
     [](OptionReader& o, OneShotOptions& t) { AddChannel(o, t.bench.channels, true); }},
    {{"--json", "", "one JSON object per output: output, voltage, current"},
     [](OptionReader&, OneShotOptions& t) { t.json = true; }},
};

void InstrumentInitOptions(OptionReader& o, InstrumentCommand& t) {
    t.initOptions = std::string(o.Value());
}
void InstrumentJson(OptionReader&, InstrumentCommand& t) { t.json = true; }

// identify, scpi and errors share the Init option and differ only in the help text for --json.
constexpr Option<InstrumentCommand> kIdentifyOptions[] = {
    {kInitOptionsRow, InstrumentInitOptions},
    {{"--json", "", "one JSON object: manufacturer, model, serial, firmware"}, InstrumentJson},
};
constexpr Option<InstrumentCommand> kScpiOptions[] = {
    {kInitOptionsRow, InstrumentInitOptions},
    {{"--json", "", "a query's reply as {\"reply\":\"...\"}"}, InstrumentJson},
};
constexpr Option<InstrumentCommand> kErrorsOptions[] = {
    {kInitOptionsRow, InstrumentInitOptions},
    {{"--json", "", "one JSON object per entry: code, message"}, InstrumentJson},
};

DemoOptions ParseDemo(std::span<const std::string_view> arguments, bool json) {
    // The choice starts from the global --json, so "--json demo --lines" is a clash.
    DemoParse parse{{}, ViewChoice(json)};
    OptionReader options("demo", arguments);
    ReadOptions(options, kDemoOptions, parse);
    parse.demo.view = parse.view.Mode();
    return parse.demo;
}

ListOptions ParseList(std::span<const std::string_view> arguments, bool json) {
    ListOptions list;
    // The global --json is copied in, and the table's --json sets the same flag, so giving both is
    // harmless.
    list.json = json;
    OptionReader options("list", arguments);
    ReadOptions(options, kListOptions, list);
    // Checked after all options, so --scan may come before or after --host and --serial-options.
    if (!list.scan && (!list.hosts.empty() || list.serialOptions))
        throw UsageError("list", "--host and --serial-options go with --scan");
    return list;
}

ServeOptions ParseServe(std::span<const std::string_view> arguments) {
    ServeOptions serve;
    // The global --json is not passed here, so it has no effect on serve.
    OptionReader options("serve", arguments);
    ReadOptions(options, kServeOptions, serve);
    return serve;
}

/// `run [OPTIONS]`, or `bench run FILE [OPTIONS]` with benchFile given.
RunOptions ParseRun(std::span<const std::string_view> arguments, bool json,
                    const std::string& command, std::optional<std::string> benchFile = {}) {
    RunParse parse{{}, ViewChoice(json), {}};
    // Set before options are read, so a --bench on bench run meets the check for a file given
    // twice.
    parse.run.benchFile = std::move(benchFile);
    OptionReader options(command, arguments);
    ReadOptions(options, kRunOptions, parse);
    parse.run.view = parse.view.Mode();
    CheckRun(parse.run, parse.seconds, options);
    return parse.run;
}

struct BenchVerb {
    std::string_view words;
    BenchAction action;
    /// The operands after the words: [NAME] is optional, NAME... a list of one or more.
    std::string_view operands;
};

// Each verb's operand pattern drives TakeOperands: the first word is always FILE, a second word
// NAME fills bench.name, a bracketed word is optional and a trailing "..." allows any number more.
constexpr BenchVerb kBenchVerbs[] = {
    {"new", BenchAction::New, "FILE"},
    {"show", BenchAction::Show, "FILE"},
    {"set", BenchAction::Set, "FILE KEY=VALUE..."},
    {"channel add", BenchAction::ChannelAdd, "FILE NAME [SETTINGS]"},
    {"channel set", BenchAction::ChannelSet, "FILE NAME SETTINGS"},
    {"channel remove", BenchAction::ChannelRemove, "FILE NAME"},
    {"config add", BenchAction::ConfigAdd, "FILE NAME"},
    {"config store", BenchAction::ConfigStore, "FILE NAME"},
    {"config load", BenchAction::ConfigLoad, "FILE NAME"},
    {"config remove", BenchAction::ConfigRemove, "FILE NAME"},
    {"config list", BenchAction::ConfigList, "FILE"},
    {"config export", BenchAction::ConfigExport, "FILE NAME OUT.tqc"},
    {"config import", BenchAction::ConfigImport, "FILE NAME IN.tqc"},
};

/// The first words of the bench commands; each has its usage text ("bench config").
constexpr std::string_view kBenchGroups[] = {"new", "show", "set", "channel", "config", "run"};

bool IsBenchGroup(std::string_view word) {
    return std::find(std::begin(kBenchGroups), std::end(kBenchGroups), word) !=
           std::end(kBenchGroups);
}

/// "new, show, set, channel, config, run", or a group's second words: "add, set, remove".
std::string BenchWords(std::string_view group = {}) {
    // With no group it gives "new, show, set, channel, config, run"; with "channel" it gives "add,
    // set, remove", the rest of each verb starting with "channel ".
    std::string words;
    const auto add = [&](std::string_view word) {
        words += (words.empty() ? "" : ", ") + std::string(word);
    };
    if (group.empty()) {
        for (const std::string_view word : kBenchGroups) add(word);
    } else {
        const std::string prefix = std::string(group) + " ";
        for (const BenchVerb& verb : kBenchVerbs)
            if (verb.words.starts_with(prefix)) add(verb.words.substr(prefix.size()));
    }
    return words;
}

std::vector<std::string_view> SplitWords(std::string_view text) {
    std::vector<std::string_view> words;
    // Runs while start <= size, so the last word is taken without a trailing blank and an empty
    // text yields one empty word; "FILE NAME [SETTINGS]" gives FILE, NAME and [SETTINGS].
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t blank = std::min(text.find(' ', start), text.size());
        words.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    return words;
}

/// The operands after a bench command's words, as its verb names them: FILE, NAME and what
/// the action reads from the rest.
void TakeOperands(const BenchVerb& verb, std::span<const std::string_view> operands,
                  const OptionReader& options, BenchCommand& bench) {
    const std::string command = "bench " + std::string(verb.words);
    const auto names = SplitWords(verb.operands);
    // Counts the words not in brackets: "FILE NAME [SETTINGS]" needs 2, and "FILE KEY=VALUE..."
    // needs 2 and allows more.
    const auto required = static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(), [](std::string_view name) { return name.front() != '['; }));
    // The first missing operand is named: channel set given only FILE and NAME reports "missing
    // SETTINGS".
    if (operands.size() < required)
        throw options.Error("missing " + std::string(names[operands.size()]) + " (" + command +
                            " " + std::string(verb.operands) + ")");
    // Only a pattern ending in "..." accepts operands beyond its names.
    if (!names.back().ends_with("...") && operands.size() > names.size())
        throw options.Error("unexpected argument " + Quoted(operands[names.size()]));
    // Every pattern starts with a required FILE, so operands[0] exists here.
    if (operands[0].empty()) throw options.Error("the bench FILE must not be empty");
    bench.file = operands[0];
    // The set verb's second word is KEY=VALUE..., so for it no name is taken and every later
    // operand goes to the settings.
    if (names.size() > 1 && names[1] == "NAME") bench.name = operands[1];

    switch (verb.action) {
        case BenchAction::Set:
            try {
                bench.settings = ParseControlSettings(std::span(operands).subspan(1));
            } catch (const std::invalid_argument& e) {
                throw options.Error(e.what());
            }
            break;
        case BenchAction::ChannelAdd:
        case BenchAction::ChannelSet: {
            if (bench.name.empty()) throw options.Error("the output NAME must not be empty");
            // channel add without SETTINGS passes an empty text, so the component's defaults
            // apply; channel set requires three operands, so its text is empty only when given as
            // "" and is refused below.
            const std::string_view described = operands.size() > 2 ? operands[2] : "";
            if (verb.action == BenchAction::ChannelSet && described.empty())
                throw options.Error("SETTINGS must set something: key=value,... with keys " +
                                    std::string(kChannelDescriptionKeys));
            try {
                bench.channel = ParseChannelSettings(bench.name, described);
            } catch (const std::invalid_argument& e) {
                throw options.Error(Quoted(described) + ": " + e.what());
            }
            break;
        }
        case BenchAction::ConfigExport:
        case BenchAction::ConfigImport:
            // Both patterns require three operands, so the third is present.
            bench.tqcFile = operands[2];
            break;
        default:
            break;
    }
}

BenchCommand ParseBenchVerb(const BenchVerb& verb, std::span<const std::string_view> arguments,
                            bool json) {
    const std::string command = "bench " + std::string(verb.words);
    BenchCommand bench;
    bench.action = verb.action;
    bench.json = json;
    std::vector<std::string_view> operands;
    OptionReader options(command, arguments, &operands);
    // show and config list accept --json; --name and --force are each allowed only for the verbs
    // named below.
    const bool lists = verb.action == BenchAction::Show || verb.action == BenchAction::ConfigList;
    // Options and operands may be mixed in any order; the operands are checked only after the last
    // option.
    while (const auto name = options.Next()) {
        if (name == "--name" && verb.action == BenchAction::New) {
            bench.logicalName = NonEmpty(options, "a logical name");
        } else if (name == "--force" &&
                   (verb.action == BenchAction::New || verb.action == BenchAction::ConfigExport)) {
            options.Flag();
            bench.force = true;
        } else if (name == "--json" && lists) {
            options.Flag();
            bench.json = true;
        } else {
            options.Unknown();
        }
    }

    TakeOperands(verb, operands, options, bench);
    return bench;
}

/// `bench ...`: a bench command, `bench run`, or the usage of one of them.
CommandLine ParseBench(std::span<const std::string_view> arguments, bool json) {
    const std::string_view group = arguments.empty() ? std::string_view() : arguments.front();
    // A help word anywhere after bench asks for help on the group named first when it is known,
    // otherwise on bench as a whole.
    if (std::any_of(arguments.begin(), arguments.end(), IsHelp))
        return HelpRequest{IsBenchGroup(group) ? "bench " + std::string(group) : "bench"};
    if (arguments.empty()) throw UsageError("bench", "give a bench command: " + BenchWords());
    if (!IsBenchGroup(group))
        throw UsageError("bench",
                         "unknown bench command " + Quoted(group) + " (" + BenchWords() + ")");
    std::span<const std::string_view> rest = arguments.subspan(1);
    // bench run takes FILE as its first word, before any option, then reads run's options with the
    // file placed in benchFile.
    if (group == "run") {
        if (rest.empty() || rest.front().starts_with('-'))
            throw UsageError("bench run", "give the bench FILE first: bench run FILE [OPTIONS]");
        return ParseRun(rest.subspan(1), json, "bench run", std::string(rest.front()));
    }
    std::string words(group);
    // channel and config need a second word, and the pair must name a verb.
    if (group == "channel" || group == "config") {
        const std::string command = "bench " + words;
        if (rest.empty())
            throw UsageError(command, "give a " + command + " command: " + BenchWords(group));
        words += " " + std::string(rest.front());
        const auto known = [&](const BenchVerb& verb) { return verb.words == words; };
        if (std::none_of(std::begin(kBenchVerbs), std::end(kBenchVerbs), known))
            throw UsageError(command, "unknown " + command + " command " + Quoted(rest.front()) +
                                          " (" + BenchWords(group) + ")");
        rest = rest.subspan(1);
    }
    // Each group left here either names a verb itself or was checked above as a pair, so verb is
    // found.
    const auto verb =
        std::find_if(std::begin(kBenchVerbs), std::end(kBenchVerbs),
                     [&](const BenchVerb& candidate) { return candidate.words == words; });
    return ParseBenchVerb(*verb, rest, json);
}

/// `help [COMMAND]`, `help bench GROUP`.
HelpRequest ParseHelp(std::span<const std::string_view> arguments) {
    // A bare help yields the general help.
    if (arguments.empty()) return {};
    const std::string_view command = arguments[0];
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands))
        throw UsageError("help", "unknown command " + Quoted(command));
    std::string topic(command);
    std::size_t used = 1;
    // "help bench config" narrows the topic to one group; any further word is refused below.
    if (command == "bench" && arguments.size() > 1) {
        if (!IsBenchGroup(arguments[1]))
            throw UsageError("help", "unknown bench command " + Quoted(arguments[1]));
        topic += " " + std::string(arguments[1]);
        used = 2;
    }
    if (arguments.size() > used)
        throw UsageError("help", "unexpected argument " + Quoted(arguments[used]));
    return {topic};
}

OneShotOptions ParseOneShot(std::span<const std::string_view> arguments, bool json,
                            OneShotOptions::Action action) {
    const bool set = action == OneShotOptions::Action::Set;
    const std::string command = set ? "set" : "measure";
    OneShotOptions shot;
    shot.action = action;
    shot.json = json;
    OptionReader options(command, arguments);
    if (set) {
        ReadOptions(options, kSetOptions, shot);
    } else {
        ReadOptions(options, kMeasureOptions, shot);
    }
    // Both commands need at least one output; duplicate names were already refused by AddChannel.
    if (shot.bench.channels.empty())
        throw options.Error(set ? "give at least one --channel NAME:SETTINGS"
                                : "give at least one --channel NAME");
    return shot;
}

InstrumentCommand ParseInstrument(std::span<const std::string_view> arguments, bool json,
                                  const std::string& command) {
    InstrumentCommand instrument;
    instrument.json = json;
    // For identify neither line assigns, so action keeps its initial value.
    if (command == "scpi") instrument.action = InstrumentCommand::Action::Scpi;
    if (command == "errors") instrument.action = InstrumentCommand::Action::Errors;
    const bool scpi = instrument.action == InstrumentCommand::Action::Scpi;
    std::vector<std::string_view> operands;
    OptionReader options(command, arguments, &operands);
    switch (instrument.action) {
        case InstrumentCommand::Action::Identify:
            ReadOptions(options, kIdentifyOptions, instrument);
            break;
        case InstrumentCommand::Action::Scpi:
            ReadOptions(options, kScpiOptions, instrument);
            break;
        case InstrumentCommand::Action::Errors:
            ReadOptions(options, kErrorsOptions, instrument);
            break;
    }
    // The operands are the logical name, plus the line to send for scpi: "scpi PSU '*IDN?'" has
    // two, and a third word is refused.
    const std::size_t wanted = scpi ? 2 : 1;
    if (operands.empty() || operands[0].empty())
        throw options.Error("give the LOGICAL name of the instrument (tqdcpower list shows them)");
    if (scpi && (operands.size() < 2 || operands[1].empty()))
        throw options.Error("give the command or query to send, e.g. '*IDN?'");
    if (operands.size() > wanted)
        throw options.Error("unexpected argument " + Quoted(operands[wanted]));
    instrument.logicalName = operands[0];
    if (scpi) instrument.line = operands[1];
    return instrument;
}

}  // namespace

// Only the commands with a table have rows; bench, help and unknown words get an empty list.
std::vector<OptionRow> CommandOptions(std::string_view command) {
    if (command == "demo") return Rows(kDemoOptions);
    if (command == "list") return Rows(kListOptions);
    if (command == "run") return Rows(kRunOptions);
    if (command == "serve") return Rows(kServeOptions);
    if (command == "set") return Rows(kSetOptions);
    if (command == "measure") return Rows(kMeasureOptions);
    if (command == "identify") return Rows(kIdentifyOptions);
    if (command == "scpi") return Rows(kScpiOptions);
    if (command == "errors") return Rows(kErrorsOptions);
    return {};
}

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
    std::span<const std::string_view> rest(arguments);
    bool json = false;
    // Only --json, --version and help words are read before the command word; the loop stops at
    // the first other word.
    for (; !rest.empty(); rest = rest.subspan(1)) {
        if (rest.front() == "--json") {
            json = true;
        } else if (rest.front() == "--version") {
            // --version must come last: "--json --version" is accepted, while "--version --json"
            // is refused.
            if (rest.size() > 1) throw UsageError("", "--version takes nothing after it");
            return VersionRequest{};
        } else if (IsHelp(rest.front())) {
            return HelpRequest{};
        } else {
            break;
        }
    }
    // No command word: the options are the demo's.
    std::string_view command = "demo";
    // A first word starting with '-' is read as a demo option, so "tqdcpower --seconds 5" runs the
    // demo.
    if (!rest.empty() && rest.front().substr(0, 1) != "-") {
        command = rest.front();
        rest = rest.subspan(1);
    }
    // help is dispatched before the scan for help words below, so "help --help" reaches ParseHelp
    // and is refused as an unknown command.
    if (command == "help") return ParseHelp(rest);
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands))
        throw UsageError("", "unknown command " + Quoted(command) +
                                 " (commands: demo, list, run, bench, serve, set, measure, "
                                 "identify, scpi, errors, help)");
    // bench handles help itself, since its topic depends on the group word.
    if (command == "bench") return ParseBench(rest, json);
    // A help word anywhere after the command returns that command's help, ahead of any error in
    // its options.
    if (std::any_of(rest.begin(), rest.end(), IsHelp)) return HelpRequest{std::string(command)};
    if (command == "list") return ParseList(rest, json);
    if (command == "run") return ParseRun(rest, json, "run");
    if (command == "serve") return ParseServe(rest);
    if (command == "set") return ParseOneShot(rest, json, OneShotOptions::Action::Set);
    if (command == "measure") return ParseOneShot(rest, json, OneShotOptions::Action::Measure);
    if (command == "identify" || command == "scpi" || command == "errors")
        return ParseInstrument(rest, json, std::string(command));
    return ParseDemo(rest, json);
}

}  // namespace tqivi::cli
