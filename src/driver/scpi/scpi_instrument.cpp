/*
 * Serves a simulated SCPI power supply to clients. Execute splits a program line into commands and
 * sends common (`*`) commands to RunCommon and the rest to Run. Run resolves the header against a
 * table of patterns, works out which outputs the command addresses and calls that row's handler
 * member. Handlers read and configure the simulated outputs_, which PowerOn rebuilds from
 * configs_. Failures go to the bounded errors_ queue that SYSTem:ERRor? drains, and the selected
 * output is kept per Connection. ServedOutputs builds the output configs from a profile and an
 * option string before an instrument is made.
 */
#include "driver/scpi/scpi_instrument.h"

#include <cmath>
#include <stdexcept>

#include "driver/scpi/scpi_syntax.h"
#include "driver/specific/option_string.h"
#include "driver/specific/output_attributes.h"

namespace tqivi::scpi {

namespace {

// SCPI error numbers that handlers return; kOk is 0, so a handler's result can be tested as `if
// (const auto code = ...)` and passed straight up.
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kDataTypeError = -104;
constexpr std::int32_t kParameterNotAllowed = -108;
constexpr std::int32_t kMissingParameter = -109;
constexpr std::int32_t kUndefinedHeader = -113;
constexpr std::int32_t kSyntaxError = -102;
constexpr std::int32_t kTriggerIgnored = -211;
constexpr std::int32_t kDataOutOfRange = -222;
constexpr std::int32_t kIllegalParameterValue = -224;
constexpr std::int32_t kQueueOverflow = -350;

/// Longest client text quoted back in an error's detail.
constexpr std::size_t kMaxDetail = 40;

// The only option keys ServedOutputs accepts, compared without regard to case; any other key is
// refused before anything is parsed.
constexpr std::array<std::string_view, 5> kServedOptionKeys{"vmax", "imax", "ovpmax", "pmax",
                                                            "load"};

/// What a command addresses when it names no output.
enum class Scope : unsigned char {
    None,     ///< the instrument as a whole; a channel list is not allowed
    Output,   ///< the selected output (the first one without selection)
    Outputs,  ///< every output
};

// One node of a header pattern: the mnemonic in long form, with its capitals giving the short
// form, and whether a bracket made it optional.
struct PatternNode {
    std::string_view mnemonic;
    bool optional;
};

/// "[SOURce:]VOLTage[:LEVel]" as nodes; each pair of brackets holds one node.
std::vector<PatternNode> PatternNodes(std::string_view pattern) {
    // Trace of "[SOURce:]VOLTage[:LEVel]": '[' gives {SOURce, optional}; the ":]" is skipped,
    // giving {VOLTage, required}; then "[:" gives {LEVel, optional}; the trailing ']' is skipped
    // and the loop returns at the end.
    std::vector<PatternNode> nodes;
    std::size_t i = 0;
    while (true) {
        while (i < pattern.size() && (pattern[i] == ':' || pattern[i] == ']')) ++i;
        if (i == pattern.size()) return nodes;
        const bool optional = pattern[i] == '[';
        if (optional) ++i;
        while (i < pattern.size() && pattern[i] == ':') ++i;
        const std::size_t start = i;
        while (i < pattern.size() && pattern[i] != ':' && pattern[i] != '[' && pattern[i] != ']')
            ++i;
        nodes.push_back({pattern.substr(start, i - start), optional});
    }
}

// Backtracking match: the first pattern node either matches the first header node and the rest
// matches, or it is optional and skipped. For nodes {VOLT}: SOURce fails and is skipped, VOLTage
// matches, and each remaining optional node is skipped until both lists are empty.
bool Matches(std::span<const PatternNode> pattern, std::span<const std::string_view> nodes) {
    if (pattern.empty()) return nodes.empty();
    if (!nodes.empty() && MnemonicMatches(pattern.front().mnemonic, nodes.front()) &&
        Matches(pattern.subspan(1), nodes.subspan(1)))
        return true;
    return pattern.front().optional && Matches(pattern.subspan(1), nodes);
}

// Leading capitals of a long-form mnemonic: "IMMediate" gives "IMM"; a mnemonic starting in lower
// case gives an empty view.
std::string_view ShortForm(std::string_view mnemonic) {
    std::size_t length = 0;
    while (length < mnemonic.size() && mnemonic[length] >= 'A' && mnemonic[length] <= 'Z') ++length;
    return mnemonic.substr(0, length);
}

/// Client text fit to be quoted in an error: control characters replaced, cut short.
std::string Sanitised(std::string_view text) {
    std::string result;
    for (const char c : text.substr(0, kMaxDetail))
        result += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    if (text.size() > kMaxDetail) result += "...";
    return result;
}

/// A channel list "(@1,3)" or "(@1:3)" as output positions from 0.
std::int32_t ParseChannelList(std::string_view text, std::size_t count,
                              std::vector<std::size_t>& outputs, std::string& detail) {
    // Anything not of the form "(@...)" is a syntax error; the length check also guarantees the
    // slicing below stays in bounds.
    if (text.size() < 3 || text.substr(0, 2) != "(@" || text.back() != ')') return kSyntaxError;
    // Drops the leading "(@" and the trailing ')', leaving only the items.
    text = text.substr(2, text.size() - 3);
    const auto number = [&](std::string_view item, std::size_t& position) {
        const auto value = ParseDecimal(TrimBlanks(item));
        // A non-numeric or fractional item is a syntax error; only a whole number outside 1..count
        // counts as out of range and fills detail.
        if (!value || *value != std::floor(*value)) return kSyntaxError;
        if (*value < 1 || *value > static_cast<double>(count)) {
            detail =
                "channel " + Sanitised(TrimBlanks(item)) + " (1 to " + std::to_string(count) + ")";
            return kDataOutOfRange;
        }
        // Channels are numbered from 1 but positions from 0: channel 3 becomes position 2.
        position = static_cast<std::size_t>(*value) - 1;
        return kOk;
    };
    while (true) {
        const auto comma = text.find(',');
        const auto item = text.substr(0, comma);
        const auto colon = item.find(':');
        std::size_t first = 0, last = 0;
        // With no colon, substr(0, npos) takes the whole item, so a single channel gives first
        // equal to last.
        if (const auto e = number(item.substr(0, colon), first)) return e;
        last = first;
        if (colon != std::string_view::npos)
            if (const auto e = number(item.substr(colon + 1), last)) return e;
        // A descending range such as "3:1" is refused rather than reversed.
        if (last < first) return kSyntaxError;
        for (std::size_t i = first; i <= last; ++i) outputs.push_back(i);
        if (comma == std::string_view::npos) return kOk;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

// Returns nullopt with error set when a key is unknown or the composed text fails
// sim::ParseSimulatedOptions; otherwise it returns one output config per profile channel.
std::optional<std::vector<sim::OutputConfig>> ServedOutputs(const ScpiProfile& profile,
                                                            std::string_view options,
                                                            std::string& error) {
    for (std::string_view rest = options; !rest.empty();) {
        const auto semicolon = rest.find(';');
        const auto part = TrimBlanks(rest.substr(0, semicolon));
        rest =
            semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
        // The key is the text before the first '='; a part without '=' is taken whole as the key.
        // Empty parts, as in "vmax=5;;", are skipped.
        const auto key = TrimBlanks(part.substr(0, part.find('=')));
        if (part.empty()) continue;
        bool known = false;
        for (const auto k : kServedOptionKeys) known = known || EqualsNoCase(k, key);
        if (!known) {
            error = "option \"" + std::string(key) +
                    "\" does not apply to a served instrument (keys that do: vmax, imax, "
                    "ovpmax, pmax, load)";
            return std::nullopt;
        }
    }
    // The profile's outputs written as simulated-supply options; the given ones come after and
    // override them.
    std::string names, vmax, imax, ovpmax, pmax;
    // Builds comma lists in channel order: two channels named A and B give "names=A,B", with the
    // limits listed in the same positions.
    for (const auto& channel : profile.channels) {
        const auto add = [](std::string& list, std::string_view text) {
            if (!list.empty()) list += ',';
            list += text;
        };
        add(names, channel.name);
        add(vmax, FormatNumber(channel.limits.voltage.max));
        add(imax, FormatNumber(channel.limits.current.max));
        add(ovpmax, FormatNumber(channel.limits.ovp.max));
        add(pmax, FormatNumber(channel.limits.maxPower));
    }
    const std::string text = "names=" + names + "; vmax=" + vmax + "; imax=" + imax +
                             "; ovpmax=" + ovpmax + "; pmax=" + pmax + "; " + std::string(options);
    auto parsed = sim::ParseSimulatedOptions(text, error);
    if (!parsed) return std::nullopt;
    return std::move(parsed->outputs);
}

// One served command: its header pattern, the profile spelling that enables it, the member that
// runs it and the scope used when no channel list is given.
struct ScpiInstrument::Row {
    std::string_view pattern;
    /// The profile offers the command when this spelling is not empty; nullptr: always.
    std::string_view CommandSpellings::*offeredBy;
    // Handlers return an SCPI code and append any query answer to the reply string.
    std::int32_t (ScpiInstrument::*handler)(Request&, std::string&);
    Scope scope;
    /// The setting a setting's handler reads and writes; for a range or a measurement the
    /// attribute of the same quantity (voltage level or current limit).
    ViAttr attribute = 0;
};

// What a handler gets for one command. outputs holds positions resolved by Run; it stays empty for
// Scope::None.
struct ScpiInstrument::Request {
    const Row& row;
    bool query;
    std::span<const std::string_view> arguments;  ///< without the channel list
    std::vector<std::size_t> outputs;
    Connection& connection;
};

// Throws unless there is exactly one config per profile channel. configs_ is kept so that PowerOn,
// also run by *RST, can rebuild the outputs from it.
ScpiInstrument::ScpiInstrument(const ScpiProfile& profile, std::vector<sim::OutputConfig> outputs)
    : profile_(profile), configs_(std::move(outputs)) {
    if (configs_.size() != profile_.channels.size())
        throw std::invalid_argument("a served instrument needs one output per profile channel");
    PowerOn();
}

void ScpiInstrument::PowerOn() {
    // Replaces every output, so all settings and states return to those the configs give; errors_
    // is left as it is.
    outputs_.clear();
    for (const auto& config : configs_)
        outputs_.emplace_back(config.name, config.limits, config.loadOhms);
}

// The message is the standard text for code, or "Command error" for an unknown code, followed by
// ";" and the sanitised detail when there is one.
void ScpiInstrument::PushError(std::int32_t code, std::string_view detail) {
    std::string_view text = "Command error";
    for (const auto& known : kStandardErrors)
        if (known.code == code) text = known.text;
    // A full queue drops the new error and turns its last entry into a queue overflow, so the
    // queue never exceeds kErrorQueueSize and later overflows only rewrite that entry.
    if (errors_.size() >= kErrorQueueSize) {
        errors_.back() = {kQueueOverflow, "Queue overflow"};
        return;
    }
    std::string message(text);
    if (!detail.empty()) message.append(1, ';').append(Sanitised(detail));
    errors_.push_back({code, std::move(message)});
}

// Returns the answers of the successful queries joined by ';' (for example "*IDN?;VOLT?" gives the
// identity, ';', then the level), or nullopt when no query ran, so a line of settings produces no
// reply.
std::optional<std::string> ScpiInstrument::Execute(std::string_view line, Connection& connection) {
    // Header path for relative commands: after "VOLT:PROT 7", path is {VOLT}, so a following
    // "PROT:STAT ON" resolves to VOLT:PROT:STAT. A leading ':' resets it, and common commands
    // leave it unchanged.
    std::vector<std::string_view> path;
    std::string replies;
    bool answered = false;
    for (const auto text : SplitCommands(line)) {
        ProgramCommand command;
        std::int32_t code = ParseCommand(text, command);
        std::string reply;
        // Cleared for each command so that one command's detail never reaches another command's
        // error.
        detail_.clear();
        if (code != kOk) {
            detail_ = std::string(text);
        } else if (command.common) {
            code = RunCommon(command, connection, reply);
        } else {
            std::vector<std::string_view> nodes =
                command.absolute ? std::vector<std::string_view>{} : path;
            nodes.insert(nodes.end(), command.nodes.begin(), command.nodes.end());
            code = Run(command, nodes, connection, reply);
            // Keeps every node but the last, per SCPI compound-header rules, even when the command
            // failed.
            path.assign(nodes.begin(), nodes.end() - 1);
        }
        if (code != kOk) {
            PushError(code, detail_);
            break;  // the rest of the line is not run: it may rely on what failed
        }
        // A failed query never gets here, because the break above comes first, so any partial
        // answer its handler wrote is dropped.
        if (command.query) {
            if (answered) replies += ';';
            replies += reply;
            answered = true;
        }
    }
    if (!answered) return std::nullopt;
    return replies;
}

std::int32_t ScpiInstrument::RunCommon(const ProgramCommand& command, Connection& connection,
                                       std::string& reply) {
    const auto word = command.nodes.front();
    const auto is = [&](std::string_view name) { return EqualsNoCase(word, name); };
    // Names the command, as in "*RST", in any error it raises; the *TRG branch replaces it with
    // its own detail.
    detail_.assign(1, '*').append(word).append(command.query ? "?" : "");
    if (!command.parameters.empty()) return kParameterNotAllowed;
    // Each word is accepted only in its proper form: "*RST?" or "*IDN" without '?' falls through
    // to undefined header.
    if (is("IDN") && command.query) {
        reply = profile_.identity;
    } else if (is("RST") && !command.query) {
        PowerOn();
        // Only this connection's selection returns to the first output; other connections keep
        // theirs.
        connection.selected = 0;
    } else if (is("CLS") && !command.query) {
        errors_.clear();
    } else if (is("OPC")) {
        if (command.query) reply = "1";  // every command completes before the next is read
    } else if ((is("WAI") && !command.query) || (is("TST") && command.query)) {
        if (command.query) reply = "0";
    } else if (is("TRG") && !command.query && !profile_.commands.softwareTrigger.empty()) {
        bool fired = false;
        // Trigger is called before `|| fired`, so every output is offered the trigger even after
        // one has accepted it.
        for (auto& output : outputs_) fired = output.Trigger(IVIDCPWR_VAL_SOFTWARE_TRIG) || fired;
        if (!fired) {
            detail_ = "no output waits for a bus trigger";
            return kTriggerIgnored;
        }
    } else {
        return kUndefinedHeader;
    }
    return kOk;
}

std::int32_t ScpiInstrument::Run(const ProgramCommand& command,
                                 const std::vector<std::string_view>& nodes, Connection& connection,
                                 std::string& reply) {
    using C = CommandSpellings;
    using I = ScpiInstrument;
    // The first row whose pattern matches wins, so a more general pattern placed earlier would
    // hide a later one.
    static constexpr std::array kRows{
        Row{"[SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude]", &C::voltageLevel, &I::RealSetting,
            Scope::Output, IVIDCPWR_ATTR_VOLTAGE_LEVEL},
        Row{"[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]", &C::currentLimit, &I::RealSetting,
            Scope::Output, IVIDCPWR_ATTR_CURRENT_LIMIT},
        Row{"[SOURce:]VOLTage:PROTection[:LEVel]", &C::ovpLimit, &I::RealSetting, Scope::Output,
            IVIDCPWR_ATTR_OVP_LIMIT},
        Row{"[SOURce:]VOLTage:PROTection:STATe", &C::ovpState, &I::BooleanSetting, Scope::Output,
            IVIDCPWR_ATTR_OVP_ENABLED},
        Row{"[SOURce:]CURRent:PROTection:STATe", &C::currentTrip, &I::TripSetting, Scope::Output},
        Row{"OUTPut[:STATe]", &C::outputState, &I::BooleanSetting, Scope::Output,
            IVIDCPWR_ATTR_OUTPUT_ENABLED},
        Row{"[SOURce:]VOLTage:RANGe", &C::voltageRange, &I::RangeSetting, Scope::Output,
            IVIDCPWR_ATTR_VOLTAGE_LEVEL},
        Row{"[SOURce:]CURRent:RANGe", &C::currentRange, &I::RangeSetting, Scope::Output,
            IVIDCPWR_ATTR_CURRENT_LIMIT},
        Row{"TRIGger[:SEQuence]:SOURce", &C::triggerSource, &I::TriggerSourceSetting,
            Scope::Output},
        Row{"[SOURce:]VOLTage[:LEVel]:TRIGgered[:AMPLitude]", &C::triggeredVoltage, &I::RealSetting,
            Scope::Output, IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL},
        Row{"[SOURce:]CURRent[:LEVel]:TRIGgered[:AMPLitude]", &C::triggeredCurrent, &I::RealSetting,
            Scope::Output, IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT},
        Row{"INITiate[:IMMediate]", &C::initiate, &I::InitiateOutputs, Scope::Outputs},
        Row{"ABORt", &C::abort, &I::AbortOutputs, Scope::Outputs},
        Row{"OUTPut:PROTection:CLEar", &C::clearProtection, &I::ClearProtection, Scope::Output},
        Row{"MEASure[:SCALar]:VOLTage[:DC]", &C::measureVoltage, &I::MeasureOutputs, Scope::Output,
            IVIDCPWR_ATTR_VOLTAGE_LEVEL},
        Row{"MEASure[:SCALar]:CURRent[:DC]", &C::measureCurrent, &I::MeasureOutputs, Scope::Output,
            IVIDCPWR_ATTR_CURRENT_LIMIT},
        Row{"STATus:QUEStionable:CONDition", &C::questionableCondition, &I::QuestionableCondition,
            Scope::Output},
        Row{"INSTrument:NSELect", &C::select, &I::SelectOutput, Scope::None},
        Row{"SYSTem:ERRor[:NEXT]", nullptr, &I::NextError, Scope::None},
        Row{"SYSTem:VERSion", nullptr, &I::Version, Scope::None},
    };

    std::string header;
    // Rebuilds the full header, including nodes taken from the compound path, so errors quote it
    // as "VOLT:PROT:STAT" and not as the client's short tail.
    for (const auto node : nodes) header.append(header.empty() ? "" : ":").append(node);
    detail_ = header.append(command.query ? "?" : "");
    // Patterns are parsed once, on the first call, in the same order as kRows.
    static const auto kPatterns = [] {
        std::array<std::vector<PatternNode>, kRows.size()> patterns;
        for (std::size_t r = 0; r < kRows.size(); ++r) patterns[r] = PatternNodes(kRows[r].pattern);
        return patterns;
    }();
    const Row* row = nullptr;
    for (std::size_t r = 0; r < kRows.size() && row == nullptr; ++r)
        if (Matches(kPatterns[r], nodes)) row = &kRows[r];
    // An unknown header, or a row whose spelling the profile leaves empty, is undefined, so a
    // client sees only the commands the profile says its instrument has.
    if (row == nullptr ||
        (row->offeredBy != nullptr && (profile_.commands.*row->offeredBy).empty()))
        return kUndefinedHeader;

    Request request{*row, command.query, command.parameters, {}, connection};
    // A last parameter starting with "(@" is taken as a channel list, not as a value.
    const bool listed = !command.parameters.empty() && command.parameters.back().starts_with("(@");
    if (listed) {
        // Lists are refused when the profile does not address outputs by list, and for commands
        // that concern the whole instrument.
        if (profile_.addressing != Addressing::ChannelList || row->scope == Scope::None) {
            detail_ = "channel list";
            return kParameterNotAllowed;
        }
        // The handler sees only the value arguments; the list is used up here.
        request.arguments = request.arguments.first(request.arguments.size() - 1);
        if (const auto code = ParseChannelList(command.parameters.back(), outputs_.size(),
                                               request.outputs, detail_))
            return code;
    } else if (row->scope == Scope::Outputs) {
        for (std::size_t i = 0; i < outputs_.size(); ++i) request.outputs.push_back(i);
    } else if (row->scope == Scope::Output) {
        // For Select addressing this is the output chosen by INSTrument:NSELect on this
        // connection; otherwise it is always the first output.
        request.outputs.push_back(profile_.addressing == Addressing::Select ? connection.selected
                                                                            : 0);
    }
    return (this->*row->handler)(request, reply);
}

namespace {

/// Checks the count of arguments of a command that takes exactly count.
std::int32_t ExpectArguments(std::span<const std::string_view> arguments, std::size_t count) {
    // Too few arguments gives missing parameter, too many gives parameter not allowed; only an
    // exact count passes.
    if (arguments.size() < count) return kMissingParameter;
    if (arguments.size() > count) return kParameterNotAllowed;
    return kOk;
}

/// A numeric argument: a decimal number, or MINimum / MAXimum of range.
std::int32_t NumberArgument(std::string_view text, const sim::Range& range, double& value) {
    if (MnemonicMatches("MINimum", text)) {
        value = range.min;
    } else if (MnemonicMatches("MAXimum", text)) {
        value = range.max;
    } else if (const auto number = ParseDecimal(text)) {
        value = *number;
    } else {
        return kDataTypeError;
    }
    return kOk;
}

// Any number counts: 0.4 rounds to 0 (off), 0.5 rounds to 1 (on), and 2 or -0.7 round to nonzero,
// which is on. Other text is an illegal parameter value.
std::int32_t BooleanArgument(std::string_view text, bool& value) {
    if (MnemonicMatches("ON", text)) {
        value = true;
    } else if (MnemonicMatches("OFF", text)) {
        value = false;
    } else if (const auto number = ParseDecimal(text)) {
        value = std::lround(*number) != 0;  // IEEE 488.2: a number rounds to 0 or 1
    } else {
        return kIllegalParameterValue;
    }
    return kOk;
}

// Comma-joins the per-output values of a multi-output query: two outputs give "a,b".
void Append(std::string& reply, std::string_view value) {
    if (!reply.empty()) reply += ',';
    reply += value;
}

}  // namespace

std::int32_t ScpiInstrument::RealSetting(Request& request, std::string& reply) {
    // Dereferenced without a check: the row's attribute must be one of kRealAttributes.
    const auto& attr = *sim::FindAttribute(sim::kRealAttributes, request.row.attribute);
    if (request.query) {
        if (request.arguments.size() > 1) return kParameterNotAllowed;
        for (const auto i : request.outputs) {
            double value = outputs_[i].Settings().*attr.setting;
            // A query may carry MIN or MAX, which returns that bound of the output's range instead
            // of its setting; any other argument is illegal.
            if (!request.arguments.empty()) {
                const auto& range = outputs_[i].Limits().*attr.range;
                const auto text = request.arguments.front();
                if (!MnemonicMatches("MINimum", text) && !MnemonicMatches("MAXimum", text))
                    return kIllegalParameterValue;
                NumberArgument(text, range, value);
            }
            Append(reply, FormatReplyNumber(value));
        }
        return kOk;
    }
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    // Every output is checked before any is changed, so one out-of-range output in a list leaves
    // all of them untouched. MIN and MAX resolve against each output's own range, so the stored
    // values can differ.
    std::vector<double> values;
    for (const auto i : request.outputs) {
        const auto& range = outputs_[i].Limits().*attr.range;
        double value = 0.0;
        if (const auto code = NumberArgument(request.arguments.front(), range, value)) return code;
        if (!range.Contains(value)) {
            detail_ = std::string(attr.name) + " " + FormatNumber(value) + " outside " +
                      FormatNumber(range.min) + " to " + FormatNumber(range.max);
            return kDataOutOfRange;
        }
        values.push_back(value);
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
        auto& output = outputs_[request.outputs[k]];
        // Configure takes a whole settings copy with only this attribute changed.
        auto settings = output.Settings();
        settings.*attr.setting = values[k];
        output.Configure(settings);
    }
    return kOk;
}

std::int32_t ScpiInstrument::BooleanSetting(Request& request, std::string& reply) {
    const auto& attr = *sim::FindAttribute(sim::kBooleanAttributes, request.row.attribute);
    if (request.query) {
        // The answer is built before the argument check; on error Execute discards it anyway.
        for (const auto i : request.outputs)
            Append(reply, outputs_[i].Settings().*attr.setting ? "1" : "0");
        return request.arguments.empty() ? kOk : kParameterNotAllowed;
    }
    bool on = false;
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    if (const auto code = BooleanArgument(request.arguments.front(), on)) return code;
    // Here the value is the same for every output, so it is applied without first checking all
    // outputs.
    for (const auto i : request.outputs) {
        auto settings = outputs_[i].Settings();
        settings.*attr.setting = on;
        outputs_[i].Configure(settings);
    }
    return kOk;
}

std::int32_t ScpiInstrument::TripSetting(Request& request, std::string& reply) {
    if (request.query) {
        for (const auto i : request.outputs)
            Append(reply, outputs_[i].Settings().currentLimitBehavior == IVIDCPWR_VAL_CURRENT_TRIP
                              ? "1"
                              : "0");
        return request.arguments.empty() ? kOk : kParameterNotAllowed;
    }
    bool trip = false;
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    if (const auto code = BooleanArgument(request.arguments.front(), trip)) return code;
    for (const auto i : request.outputs) {
        auto settings = outputs_[i].Settings();
        // ON makes the output trip at its current limit; OFF makes it regulate.
        settings.currentLimitBehavior =
            trip ? IVIDCPWR_VAL_CURRENT_TRIP : IVIDCPWR_VAL_CURRENT_REGULATE;
        outputs_[i].Configure(settings);
    }
    return kOk;
}

std::int32_t ScpiInstrument::RangeSetting(Request& request, std::string& reply) {
    // One range spans each output's limits: a value inside them selects it, and it reads as
    // the top of the limits.
    const auto& attr = *sim::FindAttribute(sim::kRealAttributes, request.row.attribute);
    if (request.query) {
        for (const auto i : request.outputs)
            Append(reply, FormatReplyNumber((outputs_[i].Limits().*attr.range).max));
        return request.arguments.empty() ? kOk : kParameterNotAllowed;
    }
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    // Only checks that the value falls within each output's limits; nothing is stored, because the
    // single range already spans them.
    for (const auto i : request.outputs) {
        const auto& range = outputs_[i].Limits().*attr.range;
        double value = 0.0;
        if (const auto code = NumberArgument(request.arguments.front(), range, value)) return code;
        if (!range.Contains(value)) {
            detail_ = "range " + FormatNumber(value) + " outside " + FormatNumber(range.min) +
                      " to " + FormatNumber(range.max);
            return kDataOutOfRange;
        }
    }
    return kOk;
}

std::int32_t ScpiInstrument::TriggerSourceSetting(Request& request, std::string& reply) {
    if (request.query) {
        for (const auto i : request.outputs) {
            // Only this handler sets the source, so it is one of the mnemonics' positions.
            const auto source = static_cast<std::size_t>(outputs_[i].Settings().triggerSource);
            Append(reply, ShortForm(kTriggerSourceMnemonics.at(source)));
        }
        return request.arguments.empty() ? kOk : kParameterNotAllowed;
    }
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    // The position of the matched mnemonic in kTriggerSourceMnemonics becomes the stored source;
    // the query maps it back and answers in short form.
    const auto source = ParseKeywordReply(kTriggerSourceMnemonics, request.arguments.front());
    if (!source) return kIllegalParameterValue;
    for (const auto i : request.outputs) {
        auto settings = outputs_[i].Settings();
        settings.triggerSource = static_cast<ViInt32>(*source);
        outputs_[i].Configure(settings);
    }
    return kOk;
}

// Command only: the query form is undefined. With no list, the Outputs scope arms every output.
std::int32_t ScpiInstrument::InitiateOutputs(Request& request, std::string&) {
    if (request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    for (const auto i : request.outputs) outputs_[i].Initiate();
    return kOk;
}

// Command only: the query form is undefined. With no list, the Outputs scope aborts every output.
std::int32_t ScpiInstrument::AbortOutputs(Request& request, std::string&) {
    if (request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    for (const auto i : request.outputs) outputs_[i].Abort();
    return kOk;
}

// Command only: the query form is undefined. Applies to the addressed outputs.
std::int32_t ScpiInstrument::ClearProtection(Request& request, std::string&) {
    if (request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    for (const auto i : request.outputs) outputs_[i].ResetProtection();
    return kOk;
}

// Query only. The row's attribute chooses the quantity: the current-limit attribute reads current,
// anything else reads voltage.
std::int32_t ScpiInstrument::MeasureOutputs(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    for (const auto i : request.outputs) {
        const auto& reading = outputs_[i].Reading();
        Append(reply, FormatReplyNumber(request.row.attribute == IVIDCPWR_ATTR_CURRENT_LIMIT
                                            ? reading.current
                                            : reading.voltage));
    }
    return kOk;
}

// ORs the profile's mask for every state the output is in; each state's number is its position in
// stateBits. With masks 1 and 4 for states 0 and 2, an output in both reads "5".
std::int32_t ScpiInstrument::QuestionableCondition(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    for (const auto i : request.outputs) {
        std::uint32_t bits = 0;
        for (std::size_t state = 0; state < profile_.stateBits.size(); ++state)
            if (outputs_[i].InState(static_cast<ViInt32>(state))) bits |= profile_.stateBits[state];
        Append(reply, std::to_string(bits));
    }
    return kOk;
}

std::int32_t ScpiInstrument::SelectOutput(Request& request, std::string& reply) {
    if (request.query) {
        // Answers the selection numbered from 1: position 0 reads "1".
        reply = std::to_string(request.connection.selected + 1);
        return request.arguments.empty() ? kOk : kParameterNotAllowed;
    }
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    const auto number = ParseDecimal(request.arguments.front());
    // A fractional or non-numeric output number is a data type error, unlike in a channel list,
    // where it is a syntax error.
    if (!number || *number != std::floor(*number)) return kDataTypeError;
    if (*number < 1 || *number > static_cast<double>(outputs_.size())) {
        detail_ =
            "output " + FormatNumber(*number) + " (1 to " + std::to_string(outputs_.size()) + ")";
        return kDataOutOfRange;
    }
    // The selection belongs to this connection only and stays until another NSELect or a *RST on
    // it.
    request.connection.selected = static_cast<std::size_t>(*number) - 1;
    return kOk;
}

// Query only. Answers and removes the oldest queued error, so repeated queries drain the queue in
// order until "0,\"No error\"".
std::int32_t ScpiInstrument::NextError(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    if (errors_.empty()) {
        reply = "0,\"No error\"";
        return kOk;
    }
    reply = FormatErrorReply(errors_.front());
    errors_.pop_front();
    return kOk;
}

// Query only, with a fixed answer.
std::int32_t ScpiInstrument::Version(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    reply = "1999.0";
    return kOk;
}

}  // namespace tqivi::scpi
