#include "tqdcpower/arguments.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "tqdcpower/values.h"

namespace tqivi::cli {

namespace {

constexpr double kMaxSeconds = 1e6;
constexpr std::string_view kCommands[] = {"demo",    "list",     "run",  "bench",  "serve", "set",
                                          "measure", "identify", "scpi", "errors", "help"};

bool IsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

/// Walks a command's options: "--name value" and "--name=value".
class OptionReader {
public:
    /// With operands, the words that are no option are collected there instead of refused.
    OptionReader(std::string command, std::span<const std::string_view> arguments,
                 std::vector<std::string_view>* operands = nullptr)
        : command_(std::move(command)), arguments_(arguments), operands_(operands) {}

    /// The next option's name; none after the last.
    std::optional<std::string_view> Next() {
        while (next_ < arguments_.size()) {
            const std::string_view argument = arguments_[next_++];
            if (argument.size() >= 3 && argument.substr(0, 2) == "--") {
                const std::size_t equals = argument.find('=');
                name_ = argument.substr(0, equals);
                inline_ = equals == std::string_view::npos
                              ? std::nullopt
                              : std::optional(argument.substr(equals + 1));
                return name_;
            }
            if (argument.size() > 1 && argument.front() == '-')
                throw Error("unknown option " + Quoted(argument));
            if (operands_ == nullptr) throw Error("unexpected argument " + Quoted(argument));
            operands_->push_back(argument);
        }
        return std::nullopt;
    }

    std::string_view Value() {
        if (inline_) return *inline_;
        if (next_ >= arguments_.size()) throw Error(std::string(name_) + " needs a value");
        return arguments_[next_++];
    }

    /// An option that takes no value.
    void Flag() const {
        if (inline_) throw Error(std::string(name_) + " takes no value");
    }

    [[noreturn]] void Unknown() const { throw Error("unknown option " + Quoted(name_)); }

    /// "--interval needs a whole number ..., not "x"".
    [[noreturn]] void Bad(std::string_view needs, std::string_view value) const {
        throw Error(std::string(name_) + " needs " + std::string(needs) + ", not " + Quoted(value));
    }

    UsageError Error(const std::string& message) const { return {command_, message}; }

private:
    std::string command_;
    std::span<const std::string_view> arguments_;
    std::vector<std::string_view>* operands_;
    std::size_t next_ = 0;
    std::string_view name_;
    std::optional<std::string_view> inline_;
};

/// --json and --lines choose the view; both at once is a contradiction.
class ViewChoice {
public:
    explicit ViewChoice(bool json) : mode_(json ? ViewMode::Json : ViewMode::Auto) {}
    void Choose(OptionReader& options, ViewMode mode) {
        options.Flag();
        if (mode_ != ViewMode::Auto && mode_ != mode)
            throw options.Error("--json and --lines exclude each other");
        mode_ = mode;
    }
    ViewMode Mode() const { return mode_; }

private:
    ViewMode mode_;
};

std::chrono::milliseconds Seconds(OptionReader& options) {
    const std::string_view text = options.Value();
    const auto seconds = ParseNumber(text);
    if (!seconds || *seconds < 0 || *seconds > kMaxSeconds)
        options.Bad("a number of seconds (0 to 1000000)", text);
    return std::chrono::milliseconds(std::llround(*seconds * 1000.0));
}

std::int32_t WholeNumber(OptionReader& options, std::int32_t minimum, std::string_view needs) {
    const std::string_view text = options.Value();
    const auto value = ParseInteger(text);
    if (!value || *value < minimum) options.Bad(needs, text);
    return *value;
}

/// A list option's value through parse, whose std::invalid_argument holds the item at fault.
std::int32_t List(OptionReader& options, std::int32_t (*parse)(std::string_view),
                  std::string_view known) {
    const std::string_view text = options.Value();
    try {
        return parse(text);
    } catch (const std::invalid_argument& e) {
        options.Bad(known, e.what());
    }
}

std::string NonEmpty(OptionReader& options, std::string_view needs) {
    const std::string_view value = options.Value();
    if (value.empty()) options.Bad(needs, value);
    return std::string(value);
}

DemoOptions ParseDemo(std::span<const std::string_view> arguments, bool json) {
    DemoOptions demo;
    OptionReader options("demo", arguments);
    ViewChoice view(json);
    while (const auto name = options.Next()) {
        if (name == "--seconds") {
            demo.phase = Seconds(options);
        } else if (name == "--interval") {
            demo.intervalMs = WholeNumber(options, 1, "a whole number of milliseconds (1 or more)");
        } else if (name == "--json") {
            view.Choose(options, ViewMode::Json);
        } else if (name == "--lines") {
            view.Choose(options, ViewMode::Lines);
        } else {
            options.Unknown();
        }
    }
    demo.view = view.Mode();
    return demo;
}

ListOptions ParseList(std::span<const std::string_view> arguments, bool json) {
    ListOptions list{json};
    OptionReader options("list", arguments);
    while (const auto name = options.Next()) {
        if (name != "--json") options.Unknown();
        options.Flag();
        list.json = true;
    }
    return list;
}

ServeOptions ParseServe(std::span<const std::string_view> arguments) {
    ServeOptions serve;
    OptionReader options("serve", arguments);
    while (const auto name = options.Next()) {
        if (name == "--port") {
            const std::string_view text = options.Value();
            const auto port = ParseInteger(text);
            if (!port || *port < 0 || *port > 65535) options.Bad("a port from 0 to 65535", text);
            serve.port = static_cast<std::uint16_t>(*port);
        } else if (name == "--bind") {
            serve.bindAddress = NonEmpty(options, "an address to listen on");
        } else if (name == "--profile") {
            serve.profile = NonEmpty(options, "a profile name");
        } else if (name == "--options") {
            serve.modelOptions = std::string(options.Value());
        } else if (name == "--idn") {
            serve.identity = NonEmpty(options, "an identity (maker,model,serial,firmware)");
        } else if (name == "--clients") {
            const std::string_view text = options.Value();
            const auto count = ParseInteger(text);
            if (!count || *count < 1 || *count > 1000) options.Bad("a number from 1 to 1000", text);
            serve.maxClients = static_cast<std::size_t>(*count);
        } else if (name == "--idle") {
            const std::string_view text = options.Value();
            const auto seconds = ParseInteger(text);
            if (!seconds || *seconds < 1 || *seconds > 86400)
                options.Bad("seconds from 1 to 86400", text);
            serve.idleSeconds = static_cast<unsigned>(*seconds);
        } else {
            options.Unknown();
        }
    }
    return serve;
}

/// The value of --channel appended to channels: NAME:SETTINGS, or with nameOnly an output's name
/// alone. A name given before (compared without regard to case) is refused.
void AddChannel(OptionReader& options, std::vector<ChannelDescription>& channels, bool nameOnly) {
    const std::string_view value = options.Value();
    ChannelDescription described;
    if (nameOnly) {
        if (value.empty()) throw options.Error("--channel needs an output's name");
        described.name = std::string(value);
    } else {
        try {
            described = ParseChannelDescription(value);
        } catch (const std::invalid_argument& e) {
            throw options.Error("--channel " + Quoted(value) + ": " + e.what());
        }
    }
    for (const ChannelDescription& other : channels)
        if (SameName(other.name, described.name))
            throw options.Error("--channel " + Quoted(described.name) + " is given twice");
    channels.push_back(std::move(described));
}

/// The checks and derived settings of a run once every option is read.
void CheckRun(RunOptions& run, std::optional<std::chrono::milliseconds> seconds,
              const OptionReader& options) {
    BenchDescription& bench = run.bench;
    if (run.benchFile && !bench.channels.empty())
        throw options.Error(
            "--channel and a bench file exclude each other: the bench file holds the outputs "
            "(tqdcpower bench channel add changes them)");
    if (!run.benchFile && bench.channels.empty())
        throw options.Error(
            "give at least one --channel NAME (SamplePowerSupply has Channel1 and Channel2), or "
            "--bench FILE");
    if (seconds && run.polls) throw options.Error("--seconds and --polls exclude each other");
    // A bench file's own interval is known once it is read; the command checks it then.
    if (run.polls && bench.intervalMs == 0 && run.given.intervalMs)
        throw options.Error("--polls counts polling ticks: it needs an --interval above 0");
    if (run.polls) {
        run.duration = std::chrono::milliseconds(std::int64_t{*run.polls} * bench.intervalMs);
    } else if (seconds) {
        run.duration = *seconds;
    }
    if (run.trigger && !run.given.extensions)
        bench.extensions |= tqividcpowerTriggerExt | tqividcpowerSoftwareTriggerExt;
}

/// `run [OPTIONS]`, or `bench run FILE [OPTIONS]` with benchFile given.
RunOptions ParseRun(std::span<const std::string_view> arguments, bool json,
                    const std::string& command, std::optional<std::string> benchFile = {}) {
    RunOptions run;
    run.benchFile = std::move(benchFile);
    BenchDescription& bench = run.bench;
    GivenSettings& given = run.given;
    OptionReader options(command, arguments);
    ViewChoice view(json);
    std::optional<std::chrono::milliseconds> seconds;
    while (const auto name = options.Next()) {
        if (name == "--name") {
            bench.logicalName = NonEmpty(options, "a logical name");
            given.logicalName = true;
        } else if (name == "--bench") {
            if (run.benchFile) throw options.Error("the bench file is given twice");
            run.benchFile = NonEmpty(options, "a bench file");
        } else if (name == "--init-options") {
            bench.initOptions = std::string(options.Value());
        } else if (name == "--channel") {
            AddChannel(options, bench.channels, false);
        } else if (name == "--extensions") {
            bench.extensions = List(options, ParseExtensions, kExtensionWords);
            given.extensions = true;
        } else if (name == "--flags") {
            bench.queryFlags = List(options, ParseQueryFlags, kFlagWords);
            given.queryFlags = true;
        } else if (name == "--interval") {
            bench.intervalMs =
                WholeNumber(options, 0, "a whole number of milliseconds (0 or more)");
            given.intervalMs = true;
        } else if (name == "--seconds") {
            seconds = Seconds(options);
        } else if (name == "--polls") {
            run.polls = WholeNumber(options, 1, "a whole number of polls (1 or more)");
        } else if (name == "--trigger") {
            options.Flag();
            run.trigger = true;
        } else if (name == "--strict") {
            options.Flag();
            run.strict = true;
        } else if (name == "--reconnect") {
            options.Flag();
            run.reconnect = true;
        } else if (name == "--off-at-exit") {
            options.Flag();
            run.offAtExit = true;
        } else if (name == "--csv") {
            run.csvFile = NonEmpty(options, "a file to write the readings to");
        } else if (name == "--force") {
            options.Flag();
            run.force = true;
        } else if (name == "--json") {
            view.Choose(options, ViewMode::Json);
        } else if (name == "--lines") {
            view.Choose(options, ViewMode::Lines);
        } else {
            options.Unknown();
        }
    }
    run.view = view.Mode();
    CheckRun(run, seconds, options);
    return run;
}

struct BenchVerb {
    std::string_view words;
    BenchAction action;
    /// The operands after the words: [NAME] is optional, NAME... a list of one or more.
    std::string_view operands;
};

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
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t blank = std::min(text.find(' ', start), text.size());
        words.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    return words;
}

BenchCommand ParseBenchVerb(const BenchVerb& verb, std::span<const std::string_view> arguments,
                            bool json) {
    const std::string command = "bench " + std::string(verb.words);
    BenchCommand bench;
    bench.action = verb.action;
    bench.json = json;
    std::vector<std::string_view> operands;
    OptionReader options(command, arguments, &operands);
    const bool lists = verb.action == BenchAction::Show || verb.action == BenchAction::ConfigList;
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

    const auto names = SplitWords(verb.operands);
    const auto required = static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(), [](std::string_view name) { return name.front() != '['; }));
    if (operands.size() < required)
        throw options.Error("missing " + std::string(names[operands.size()]) + " (" + command +
                            " " + std::string(verb.operands) + ")");
    if (!names.back().ends_with("...") && operands.size() > names.size())
        throw options.Error("unexpected argument " + Quoted(operands[names.size()]));
    if (operands[0].empty()) throw options.Error("the bench FILE must not be empty");
    bench.file = operands[0];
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
            bench.tqcFile = operands[2];
            break;
        default:
            break;
    }
    return bench;
}

/// `bench ...`: a bench command, `bench run`, or the usage of one of them.
CommandLine ParseBench(std::span<const std::string_view> arguments, bool json) {
    const std::string_view group = arguments.empty() ? std::string_view() : arguments.front();
    if (std::any_of(arguments.begin(), arguments.end(), IsHelp))
        return HelpRequest{IsBenchGroup(group) ? "bench " + std::string(group) : "bench"};
    if (arguments.empty()) throw UsageError("bench", "give a bench command: " + BenchWords());
    if (!IsBenchGroup(group))
        throw UsageError("bench",
                         "unknown bench command " + Quoted(group) + " (" + BenchWords() + ")");
    std::span<const std::string_view> rest = arguments.subspan(1);
    if (group == "run") {
        if (rest.empty() || rest.front().starts_with('-'))
            throw UsageError("bench run", "give the bench FILE first: bench run FILE [OPTIONS]");
        return ParseRun(rest.subspan(1), json, "bench run", std::string(rest.front()));
    }
    std::string words(group);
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
    const auto verb =
        std::find_if(std::begin(kBenchVerbs), std::end(kBenchVerbs),
                     [&](const BenchVerb& candidate) { return candidate.words == words; });
    return ParseBenchVerb(*verb, rest, json);
}

/// `help [COMMAND]`, `help bench GROUP`.
HelpRequest ParseHelp(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return {};
    const std::string_view command = arguments[0];
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands))
        throw UsageError("help", "unknown command " + Quoted(command));
    std::string topic(command);
    std::size_t used = 1;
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
    while (const auto name = options.Next()) {
        if (name == "--name") {
            shot.bench.logicalName = NonEmpty(options, "a logical name");
        } else if (name == "--init-options") {
            shot.bench.initOptions = std::string(options.Value());
        } else if (name == "--channel") {
            AddChannel(options, shot.bench.channels, !set);
        } else if (name == "--json" && !set) {
            options.Flag();
            shot.json = true;
        } else {
            options.Unknown();
        }
    }
    if (shot.bench.channels.empty())
        throw options.Error(set ? "give at least one --channel NAME:SETTINGS"
                                : "give at least one --channel NAME");
    return shot;
}

InstrumentCommand ParseInstrument(std::span<const std::string_view> arguments, bool json,
                                  const std::string& command) {
    InstrumentCommand instrument;
    instrument.json = json;
    if (command == "scpi") instrument.action = InstrumentCommand::Action::Scpi;
    if (command == "errors") instrument.action = InstrumentCommand::Action::Errors;
    const bool scpi = instrument.action == InstrumentCommand::Action::Scpi;
    std::vector<std::string_view> operands;
    OptionReader options(command, arguments, &operands);
    while (const auto name = options.Next()) {
        if (name == "--init-options") {
            instrument.initOptions = std::string(options.Value());
        } else if (name == "--json") {
            options.Flag();
            instrument.json = true;
        } else {
            options.Unknown();
        }
    }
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

CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments) {
    std::span<const std::string_view> rest(arguments);
    bool json = false;
    for (; !rest.empty(); rest = rest.subspan(1)) {
        if (rest.front() == "--json") {
            json = true;
        } else if (rest.front() == "--version") {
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
    if (!rest.empty() && rest.front().substr(0, 1) != "-") {
        command = rest.front();
        rest = rest.subspan(1);
    }
    if (command == "help") return ParseHelp(rest);
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands))
        throw UsageError("", "unknown command " + Quoted(command) +
                                 " (commands: demo, list, run, bench, serve, set, measure, "
                                 "identify, scpi, errors, help)");
    if (command == "bench") return ParseBench(rest, json);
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
