#include "tqdcpower/arguments.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "tqdcpower/values.h"

namespace tqivi::cli {

namespace {

constexpr double kMaxSeconds = 1e6;
constexpr std::string_view kCommands[] = {"demo", "list", "run", "help"};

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
    OptionReader(std::string command, std::span<const std::string_view> arguments)
        : command_(std::move(command)), arguments_(arguments) {}

    /// The next option's name; none after the last. A word that is no option is refused.
    std::optional<std::string_view> Next() {
        if (next_ >= arguments_.size()) return std::nullopt;
        const std::string_view argument = arguments_[next_++];
        if (argument.size() < 3 || argument.substr(0, 2) != "--") {
            if (argument.size() > 1 && argument.front() == '-')
                throw Error("unknown option " + Quoted(argument));
            throw Error("unexpected argument " + Quoted(argument));
        }
        const std::size_t equals = argument.find('=');
        name_ = argument.substr(0, equals);
        inline_ = equals == std::string_view::npos ? std::nullopt
                                                   : std::optional(argument.substr(equals + 1));
        return name_;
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

    UsageError Error(const std::string& message) const { return UsageError(command_, message); }

private:
    std::string command_;
    std::span<const std::string_view> arguments_;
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

struct NamedBit {
    std::string_view name;
    std::int32_t bit;
};

constexpr NamedBit kExtensionNames[] = {
    {"trigger", tqividcpowerTriggerExt},
    {"software-trigger", tqividcpowerSoftwareTriggerExt},
    {"measurement", tqividcpowerMeasurementExt},
};

constexpr NamedBit kFlagNames[] = {
    {"cv", tqividcpowerQueryConstantVoltage}, {"cc", tqividcpowerQueryConstantCurrent},
    {"ov", tqividcpowerQueryOverVoltage},     {"oc", tqividcpowerQueryOverCurrent},
    {"unreg", tqividcpowerQueryUnregulated},  {"v", tqividcpowerMeasVoltage},
    {"i", tqividcpowerMeasCurrent},
};

/// A comma list of names from table, or one of the whole-set words.
std::int32_t BitList(OptionReader& options, std::span<const NamedBit> table,
                     std::span<const NamedBit> words, std::string_view known) {
    const std::string_view text = options.Value();
    for (const NamedBit& word : words)
        if (text == word.name) return word.bit;
    std::int32_t bits = 0;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const NamedBit& entry) { return entry.name == item; });
        if (found == table.end()) options.Bad(known, item);
        bits |= found->bit;
        if (comma == std::string_view::npos) return bits;
        rest = rest.substr(comma + 1);
    }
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

RunOptions ParseRun(std::span<const std::string_view> arguments, bool json) {
    static constexpr NamedBit kNoExtensions[] = {{"none", tqividcpowerNoExt}};
    static constexpr NamedBit kFlagWords[] = {{"all", tqividcpowerQueryAll}, {"none", 0}};
    RunOptions run;
    BenchSpec& bench = run.bench;
    OptionReader options("run", arguments);
    ViewChoice view(json);
    std::optional<std::chrono::milliseconds> seconds;
    bool extensionsGiven = false;
    while (const auto name = options.Next()) {
        if (name == "--name") {
            const std::string_view value = options.Value();
            if (value.empty()) options.Bad("a logical name", value);
            bench.logicalName = std::string(value);
        } else if (name == "--init-options") {
            bench.initOptions = std::string(options.Value());
        } else if (name == "--channel") {
            const std::string_view value = options.Value();
            ChannelSpec spec;
            try {
                spec = ParseChannelSpec(value);
            } catch (const std::invalid_argument& e) {
                throw options.Error("--channel " + Quoted(value) + ": " + e.what());
            }
            for (const ChannelSpec& other : bench.channels)
                if (SameName(other.name, spec.name))
                    throw options.Error("--channel " + Quoted(spec.name) + " is given twice");
            bench.channels.push_back(std::move(spec));
        } else if (name == "--extensions") {
            bench.extensions = BitList(options, kExtensionNames, kNoExtensions,
                                       "trigger, software-trigger, measurement or none");
            extensionsGiven = true;
        } else if (name == "--flags") {
            bench.queryFlags = BitList(options, kFlagNames, kFlagWords,
                                       "cv, cc, ov, oc, unreg, v, i, all or none");
        } else if (name == "--interval") {
            bench.intervalMs =
                WholeNumber(options, 0, "a whole number of milliseconds (0 or more)");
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
        } else if (name == "--json") {
            view.Choose(options, ViewMode::Json);
        } else if (name == "--lines") {
            view.Choose(options, ViewMode::Lines);
        } else {
            options.Unknown();
        }
    }
    run.view = view.Mode();
    if (bench.channels.empty())
        throw options.Error(
            "give at least one --channel NAME (SamplePowerSupply has Channel1 and Channel2)");
    if (seconds && run.polls) throw options.Error("--seconds and --polls exclude each other");
    if (run.polls && bench.intervalMs == 0)
        throw options.Error("--polls counts polling ticks: it needs an --interval above 0");
    if (run.polls) {
        run.duration = std::chrono::milliseconds(std::int64_t{*run.polls} * bench.intervalMs);
    } else if (seconds) {
        run.duration = *seconds;
    }
    if (run.trigger && !extensionsGiven)
        bench.extensions |= tqividcpowerTriggerExt | tqividcpowerSoftwareTriggerExt;
    return run;
}

HelpRequest ParseHelp(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return {};
    if (arguments.size() > 1)
        throw UsageError("help", "unexpected argument " + Quoted(arguments[1]));
    const std::string_view topic = arguments[0];
    if (std::find(std::begin(kCommands), std::end(kCommands), topic) == std::end(kCommands))
        throw UsageError("help", "unknown command " + Quoted(topic));
    return {std::string(topic)};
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
        throw UsageError(
            "", "unknown command " + Quoted(command) + " (commands: demo, list, run, help)");
    if (std::any_of(rest.begin(), rest.end(), IsHelp)) return HelpRequest{std::string(command)};
    if (command == "list") return ParseList(rest, json);
    if (command == "run") return ParseRun(rest, json);
    return ParseDemo(rest, json);
}

}  // namespace tqivi::cli
