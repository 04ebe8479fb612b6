/*
 * Simulates a SCPI instrument for serving: each command line is split and parsed, then dispatched
 * either to the IEEE 488.2 common commands or to a table of header patterns checked against the
 * profile the instrument copies. A table row names its handler, whether the profile must offer its
 * spelling or state query, and which outputs it addresses (the selected one, a channel list or
 * all). A failure pushes a code onto a bounded error queue and sets the event status bit of its
 * class. For profiles that announce errors, it also adds a stamped notice, which TakeNotices hands
 * out once. PowerOn rebuilds the outputs from the configs, at construction and on *RST.
 */
#include "serve/scpi_instrument.h"

#include <cmath>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "driver/scpi/scpi_syntax.h"
#include "driver/specific/option_string.h"
#include "serve/scpi_instrument_parts.h"
#include "text/ascii.h"

namespace tqivi::scpi {

namespace {

/// Longest client text quoted back in an error's detail.
constexpr std::size_t kMaxDetail = 40;

// The only option keys ServedOutputs accepts, compared without regard to case.
constexpr std::array<std::string_view, 5> kServedOptionKeys{"vmax", "imax", "ovpmax", "pmax",
                                                            "load"};

// IEEE 488.2 event status bits and status byte bits.
constexpr std::uint8_t kOperationComplete = 0x01;
// Bits of the standard event status register, which *ESR? reads and clears.
constexpr std::uint8_t kQueryError = 0x04;
constexpr std::uint8_t kDeviceError = 0x08;
constexpr std::uint8_t kExecutionError = 0x10;
constexpr std::uint8_t kCommandError = 0x20;
// Status byte bits; kErrorAvailable shares the value 0x04 with kQueryError but belongs to the
// other register.
constexpr std::uint8_t kErrorAvailable = 0x04;
constexpr std::uint8_t kEventSummary = 0x20;
constexpr std::uint8_t kServiceSummary = 0x40;

/// "**ERROR [13-12-26 11:03:34]: -222,"Data out of range"" and its line end, stamped now (UTC).
std::string ErrorNotice(const InstrumentError& error) {
    // gmtime_r fills a local tm, so the stamp is UTC and no shared buffer is used.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d-%m-%y %H:%M:%S", &utc);
    return "**ERROR [" + std::string(stamp) + "]: " + FormatErrorReply(error) + "\r\n";
}

// Maps SCPI error classes to event status bits: -100 to -199 is a command error, -200 to -299 an
// execution error and -400 to -499 a query error. Any other code, including the -300s and positive
// ones, counts as a device error; for example, -222 gives kExecutionError.
std::uint8_t EventBitOf(std::int32_t code) {
    if (code <= -100 && code > -200) return kCommandError;
    if (code <= -200 && code > -300) return kExecutionError;
    if (code <= -400 && code > -500) return kQueryError;
    return kDeviceError;
}

/// A channel list "(@1,3)" or "(@1:3)" as output positions from 0.
std::int32_t ParseChannelList(std::string_view text, std::size_t count,
                              std::vector<std::size_t>& outputs, std::string& detail) {
    // Needs at least "(@" and ")"; both are then stripped, so "(@1:3)" leaves "1:3".
    if (text.size() < 3 || text.substr(0, 2) != "(@" || text.back() != ')') return kSyntaxError;
    text = text.substr(2, text.size() - 3);
    const auto number = [&](std::string_view item, std::size_t& position) {
        const auto value = ParseDecimal(Trim(item));
        // Non-numbers and fractions such as 1.5 are syntax errors; whole numbers outside 1..count
        // are out of range, with a detail naming the channel.
        if (!value || *value != std::floor(*value)) return kSyntaxError;
        if (*value < 1 || *value > static_cast<double>(count)) {
            detail = "channel " + Sanitised(Trim(item)) + " (1 to " + std::to_string(count) + ")";
            return kDataOutOfRange;
        }
        // Converts to a position counted from 0.
        position = static_cast<std::size_t>(*value) - 1;
        return kOk;
    };
    while (true) {
        const auto comma = text.find(',');
        const auto item = text.substr(0, comma);
        const auto colon = item.find(':');
        std::size_t first = 0, last = 0;
        // Each comma item is a single channel or a first:last range, and a range with last before
        // first is a syntax error. For example, with count 4, "1,3:4" gives positions 0, 2 and 3.
        if (const auto e = number(item.substr(0, colon), first)) return e;
        last = first;
        if (colon != std::string_view::npos)
            if (const auto e = number(item.substr(colon + 1), last)) return e;
        if (last < first) return kSyntaxError;
        // Duplicates are kept, so "1,1" yields position 0 twice. Positions are appended as they
        // parse, so on an error the ones already added stay in outputs.
        for (std::size_t i = first; i <= last; ++i) outputs.push_back(i);
        if (comma == std::string_view::npos) return kOk;
        text.remove_prefix(comma + 1);
    }
}

/// The nodes of a profile's query ("STAT:QUES:INST:ISUM{n}:COND?"), numbered 1.
std::vector<std::string_view> QueryNodes(std::string_view query, std::string& storage) {
    // The returned nodes are views into storage, so storage must outlive them.
    storage = std::string(query);
    // Only the first "{n}" is replaced, with 1.
    if (const auto at = storage.find("{n}"); at != std::string::npos) storage.replace(at, 3, "1");
    if (!storage.empty() && storage.back() == '?') storage.pop_back();
    std::vector<std::string_view> nodes;
    std::string_view rest = storage;
    while (true) {
        const auto colon = rest.find(':');
        nodes.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) return nodes;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace

// Splits a header pattern into nodes: "[SOURce:]VOLTage[:LEVel]" gives SOURce (optional), VOLTage
// and LEVel (optional). A trailing '#' marks a node that takes a numeric suffix, and ':' and ']'
// separators are skipped between nodes.
std::vector<PatternNode> PatternNodes(std::string_view pattern) {
    std::vector<PatternNode> nodes;
    std::size_t i = 0;
    while (true) {
        while (i < pattern.size() && (pattern[i] == ':' || pattern[i] == ']')) ++i;
        if (i == pattern.size()) return nodes;
        // A node is optional only when a '[' comes right before it, after any skipped separators.
        const bool optional = pattern[i] == '[';
        if (optional) ++i;
        while (i < pattern.size() && pattern[i] == ':') ++i;
        const std::size_t start = i;
        while (i < pattern.size() && pattern[i] != ':' && pattern[i] != '[' && pattern[i] != ']')
            ++i;
        auto mnemonic = pattern.substr(start, i - start);
        const bool numbered = !mnemonic.empty() && mnemonic.back() == '#';
        if (numbered) mnemonic.remove_suffix(1);
        nodes.push_back({mnemonic, optional, numbered});
    }
}

bool Matches(std::span<const PatternNode> pattern, std::span<const std::string_view> nodes,
             unsigned& suffix) {
    // Recursive match: either the front node matches and the rest matches the rest, or an optional
    // front pattern node is skipped. Pattern and nodes must run out together.
    if (pattern.empty()) return nodes.empty();
    if (!nodes.empty()) {
        std::string_view word = nodes.front();
        unsigned number = 0;
        if (pattern.front().numbered) {
            // For a numbered node, the trailing digits are split off as the suffix, and the number
            // stops growing once it reaches 1000. For example, "ISUM12" gives the word "ISUM" and
            // the number 12.
            std::size_t digits = word.size();
            while (digits > 0 && word[digits - 1] >= '0' && word[digits - 1] <= '9') --digits;
            for (std::size_t d = digits; d < word.size() && number < 1000; ++d)
                number = number * 10 + static_cast<unsigned>(word[d] - '0');
            word = word.substr(0, digits);
        }
        if (MnemonicMatches(pattern.front().mnemonic, word) &&
            Matches(pattern.subspan(1), nodes.subspan(1), suffix)) {
            // Set on the way back from a full match; with more than one numbered node, the first
            // node's number is the one left in suffix.
            if (pattern.front().numbered) suffix = number;
            return true;
        }
    }
    // Also the only way forward once the nodes have run out: the remaining pattern nodes must all
    // be optional.
    return pattern.front().optional && Matches(pattern.subspan(1), nodes, suffix);
}

std::string Sanitised(std::string_view text) {
    std::string result;
    for (const char c : text.substr(0, kMaxDetail)) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, non-ASCII bytes and quotes become '?', so the detail fits inside a quoted
        // error string. Only the first 40 bytes are kept, with "..." after a cut.
        result += byte < 0x20 || byte >= 0x7F || c == '"' ? '?' : c;
    }
    if (text.size() > kMaxDetail) result += "...";
    return result;
}

std::optional<std::vector<sim::OutputConfig>> ServedOutputs(const ScpiProfile& profile,
                                                            std::string_view options,
                                                            std::string& error) {
    // This first pass only checks keys: the text before '=' in each ';'-separated part must be one
    // of the served keys, and empty parts are skipped.
    for (std::string_view rest = options; !rest.empty();) {
        const auto semicolon = rest.find(';');
        const auto part = Trim(rest.substr(0, semicolon));
        rest =
            semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
        const auto key = Trim(part.substr(0, part.find('=')));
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
    // Builds comma lists over the profile's channels in order, one entry per channel in each list.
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
    // Errors from the simulated-options parser are left in error, and the result is nullopt.
    auto parsed = sim::ParseSimulatedOptions(text, error);
    if (!parsed) return std::nullopt;
    return std::move(parsed->outputs);
}

ScpiInstrument::ScpiInstrument(const ScpiProfile& profile, std::vector<sim::OutputConfig> outputs,
                               std::string identity)
    : profile_(profile),
      identity_(identity.empty() ? std::string(profile.identity) : std::move(identity)),
      configs_(std::move(outputs)) {
    // Refuses a config count that differs from the profile's channel count.
    if (configs_.size() != profile_.channels.size())
        throw std::invalid_argument("a served instrument needs one output per profile channel");
    // Builds the outputs from the configs; *RST calls it again.
    PowerOn();
}

void ScpiInstrument::PowerOn() {
    outputs_.clear();
    for (const auto& config : configs_) {
        outputs_.emplace_back(config.name, config.limits, config.loadOhms);
        // A family that keeps the level below the protection limit starts with the limit at
        // its top, so that any level can be set first.
        if (profile_.ovpBelowLevelRefused) {
            auto settings = outputs_.back().Settings();
            settings.ovpLimit = config.limits.ovp.max;
            outputs_.back().Configure(settings);
        }
    }
    // Every output starts with step mode off, one flag per output.
    stepMode_.assign(outputs_.size(), false);
}

// Hands out the pending notices and leaves none, so each notice is delivered once.
std::string ScpiInstrument::TakeNotices() { return std::exchange(notices_, {}); }

void ScpiInstrument::PushError(std::int32_t code, std::string_view detail) {
    std::string_view text = "Command error";
    // An unknown code keeps the generic "Command error" text; when several entries match, the last
    // one wins.
    for (const auto& known : kStandardErrors)
        if (known.code == code) text = known.text;
    // The status bit and the notice are recorded even when the queue is full.
    eventStatus_ |= EventBitOf(code);
    if (profile_.announcesErrors) notices_ += ErrorNotice({code, std::string(text)});
    // When the queue is full, the newest entry is replaced by Queue overflow and the new error is
    // lost; older errors are kept.
    if (errors_.size() >= kErrorQueueSize) {
        errors_.back() = {kQueueOverflow, "Queue overflow"};
        return;
    }
    std::string message(text);
    // The sanitised detail follows a ';', as in "Data out of range;channel 5 (1 to 4)".
    if (!detail.empty()) message.append(1, ';').append(Sanitised(detail));
    errors_.push_back({code, std::move(message)});
}

std::optional<std::string> ScpiInstrument::Execute(std::string_view line, Connection& connection) {
    std::vector<std::string_view> path;
    std::string replies;
    bool answered = false;
    // Commands run in order and share path: a relative header is joined to the previous header's
    // nodes minus the last one. For example, "SOUR:VOLT 5;CURR 1" runs SOUR:VOLT and then
    // SOUR:CURR.
    for (const auto text : SplitCommands(line)) {
        ProgramCommand command;
        std::int32_t code = ParseCommand(text, command);
        std::string reply;
        // Cleared for each command, so a detail from an earlier command is not reused.
        detail_.clear();
        if (code != kOk) {
            // A parse failure quotes the whole command text.
            detail_ = std::string(text);
        } else if (command.common) {
            code = RunCommon(command, connection, reply);
        } else {
            std::vector<std::string_view> nodes =
                command.absolute ? std::vector<std::string_view>{} : path;
            nodes.insert(nodes.end(), command.nodes.begin(), command.nodes.end());
            code = Run(command, nodes, connection, reply);
            // Common commands and parse failures leave path as it was; a header run here leaves
            // its nodes minus the last as the base for the next relative header.
            path.assign(nodes.begin(), nodes.end() - 1);
        }
        if (code != kOk) {
            PushError(code, detail_);
            break;  // the rest of the line is not run: it may rely on what failed
        }
        // Query replies are joined with ';' in order; a line without a query returns nullopt
        // rather than an empty reply.
        if (command.query) {
            if (answered) replies += ';';
            replies += reply;
            answered = true;
        }
    }
    if (!answered) return std::nullopt;
    return replies;
}

bool ScpiInstrument::RunStatus(std::string_view word, const ProgramCommand& command,
                               std::string& reply, std::int32_t& code) {
    const auto is = [&](std::string_view name) { return EqualsNoCase(word, name); };
    const bool query = command.query;
    // ESE and SRE share their handling through a pointer to the register concerned.
    std::uint8_t* reg = is("ESE") ? &eventStatusEnable_ : is("SRE") ? &serviceEnable_ : nullptr;
    if (is("ESR") && query && command.parameters.empty()) {
        reply = std::to_string(eventStatus_);
        // Reading ESR clears it.
        eventStatus_ = 0;
    } else if (is("STB") && query && command.parameters.empty()) {
        // The status byte is computed, not stored. It holds the error-queue bit, the event summary
        // when an enabled ESR bit is set, and the service summary when any computed bit is also
        // enabled in SRE.
        std::uint8_t status = errors_.empty() ? 0 : kErrorAvailable;
        if ((eventStatus_ & eventStatusEnable_) != 0) status |= kEventSummary;
        if ((status & serviceEnable_) != 0) status |= kServiceSummary;
        reply = std::to_string(status);
    } else if (reg != nullptr && query && command.parameters.empty()) {
        reply = std::to_string(*reg);
    } else if (reg != nullptr && !query) {
        if (command.parameters.size() != 1) {
            // Exactly one parameter is accepted: none is a missing parameter, and two or more are
            // not allowed.
            code = command.parameters.empty() ? kMissingParameter : kParameterNotAllowed;
            return true;
        }
        const auto value = ParseDecimal(command.parameters.front());
        if (!value) {
            code = kDataTypeError;
        } else if (*value < 0 || *value > 255) {
            code = kDataOutOfRange;
        } else {
            *reg = static_cast<std::uint8_t>(std::lround(*value));
        }
        return true;
    } else {
        // false means the word is not a status command in a form handled here, so RunCommon tries
        // the other commands.
        return false;
    }
    code = kOk;
    return true;
}

std::int32_t ScpiInstrument::RunCommon(const ProgramCommand& command, Connection& connection,
                                       std::string& reply) {
    const auto word = command.nodes.front();
    const auto is = [&](std::string_view name) { return EqualsNoCase(word, name); };
    // The detail names the common command, for example "*ESE?", for any error below.
    detail_.assign(1, '*').append(word).append(command.query ? "?" : "");
    if (std::int32_t code = kOk; RunStatus(word, command, reply, code)) return code;
    // Apart from the status commands, no common command takes a parameter.
    if (!command.parameters.empty()) return kParameterNotAllowed;
    if (is("IDN") && command.query) {
        reply = identity_;
    } else if (is("RST") && !command.query) {
        PowerOn();
        // *RST also selects the first output again for this connection.
        connection.selected = 0;
    } else if (is("CLS") && !command.query) {
        errors_.clear();
        eventStatus_ = 0;
    } else if (is("OPC")) {
        // Every command completes before the next is read.
        if (command.query) reply = "1";
        if (!command.query) eventStatus_ |= kOperationComplete;
    } else if ((is("WAI") && !command.query) || (is("TST") && command.query)) {
        if (command.query) reply = "0";
    } else if (is("TRG") && !command.query && !profile_.commands.softwareTrigger.empty()) {
        // Every output is offered the trigger, since Trigger is evaluated before "|| fired". It is
        // an error only when no output took it.
        bool fired = false;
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

bool ScpiInstrument::OffersStateQuery(const Row& row) const {
    // A state row is offered when one of the profile's state queries, with {n} taken as 1, matches
    // the row's pattern.
    const auto pattern = PatternNodes(row.pattern);
    for (const auto& probe : profile_.states) {
        std::string storage;
        const auto nodes = QueryNodes(probe.query, storage);
        unsigned suffix = 0;
        if (Matches(pattern, nodes, suffix)) return true;
    }
    return false;
}

// The command table takes most of the lines; it stays here, where the handlers it names are in
// reach. NOLINTNEXTLINE(readability-function-size)
std::int32_t ScpiInstrument::Run(const ProgramCommand& command,
                                 const std::vector<std::string_view>& nodes, Connection& connection,
                                 std::string& reply) {
    using C = CommandSpellings;
    using I = ScpiInstrument;
    // One-letter names keep the table's rows on one line each.
    constexpr auto A = Offer::Always;    // NOLINT(readability-identifier-naming)
    constexpr auto S = Offer::Spelling;  // NOLINT(readability-identifier-naming)
    constexpr auto Q = Offer::State;     // NOLINT(readability-identifier-naming)
    // Each row gives a header pattern, how the profile must offer it, the spelling that must be
    // non-empty for Spelling rows, the handler and the outputs it addresses; any later values are
    // for the handler.
    static constexpr std::array kRows{
        Row{"[SOURce:]VOLTage[:LEVel][:IMMediate][:AMPLitude]", S, &C::voltageLevel,
            &I::RealSetting, Scope::Output, IVIDCPWR_ATTR_VOLTAGE_LEVEL},
        Row{"[SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude]", S, &C::currentLimit,
            &I::RealSetting, Scope::Output, IVIDCPWR_ATTR_CURRENT_LIMIT},
        Row{"[SOURce:]VOLTage:PROTection[:LEVel]", S, &C::ovpLimit, &I::RealSetting, Scope::Output,
            IVIDCPWR_ATTR_OVP_LIMIT},
        Row{"OUTPut:OVP:VALue", S, &C::ovpLimit, &I::RealSetting, Scope::Output,
            IVIDCPWR_ATTR_OVP_LIMIT},
        Row{"[SOURce:]VOLTage:PROTection:STATe", S, &C::ovpState, &I::BooleanSetting, Scope::Output,
            IVIDCPWR_ATTR_OVP_ENABLED},
        Row{"OUTPut:OVP[:STATe]", S, &C::ovpState, &I::BooleanSetting, Scope::Output,
            IVIDCPWR_ATTR_OVP_ENABLED},
        Row{"[SOURce:]CURRent:PROTection:STATe", S, &C::currentTrip, &I::TripSetting,
            Scope::Output},
        Row{"OUTPut:OCP[:STATe]", S, &C::currentTrip, &I::TripSetting, Scope::Output},
        Row{"FUSE[:STATe]", S, &C::currentTrip, &I::TripSetting, Scope::Output},
        Row{"OUTPut:OCP:VALue", S, &C::tripLevel, &I::RealSetting, Scope::Output,
            IVIDCPWR_ATTR_CURRENT_LIMIT},
        Row{"OUTPut[:STATe]", S, &C::outputState, &I::BooleanSetting, Scope::Output,
            IVIDCPWR_ATTR_OUTPUT_ENABLED},
        Row{"[SOURce:]VOLTage:RANGe", S, &C::voltageRange, &I::RangeSetting, Scope::Output,
            IVIDCPWR_ATTR_VOLTAGE_LEVEL},
        Row{"[SOURce:]CURRent:RANGe", S, &C::currentRange, &I::RangeSetting, Scope::Output,
            IVIDCPWR_ATTR_CURRENT_LIMIT},
        Row{"TRIGger[:SEQuence]:SOURce", S, &C::triggerSource, &I::TriggerSourceSetting,
            Scope::Output},
        Row{"[SOURce:]VOLTage[:LEVel]:TRIGgered[:AMPLitude]", S, &C::triggeredVoltage,
            &I::RealSetting, Scope::Output, IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL},
        Row{"[SOURce:]CURRent[:LEVel]:TRIGgered[:AMPLitude]", S, &C::triggeredCurrent,
            &I::RealSetting, Scope::Output, IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT},
        Row{"[SOURce:]VOLTage:MODE", S, &C::voltageStepMode, &I::StepMode, Scope::Output},
        Row{"[SOURce:]CURRent:MODE", S, &C::currentStepMode, &I::StepMode, Scope::Output},
        Row{"INITiate[:IMMediate]", S, &C::initiate, &I::InitiateOutputs, Scope::Outputs},
        Row{"ABORt", S, &C::abort, &I::AbortOutputs, Scope::Outputs},
        Row{"OUTPut:PROTection:CLEar", S, &C::clearProtection, &I::ClearProtection, Scope::Output},
        Row{"[SOURce:]VOLTage:PROTection:CLEar", S, &C::clearProtection, &I::ClearProtection,
            Scope::Output},
        Row{"OUTPut:OVP:CLEar", S, &C::clearProtection, &I::ClearProtection, Scope::Output},
        Row{"OUTPut:OCP:CLEar", S, &C::clearCurrentProtection, &I::ClearProtection, Scope::Output},
        Row{"MEASure[:SCALar]:VOLTage[:DC]", S, &C::measureVoltage, &I::MeasureOutputs,
            Scope::Output, IVIDCPWR_ATTR_VOLTAGE_LEVEL},
        Row{"MEASure[:SCALar]:CURRent[:DC]", S, &C::measureCurrent, &I::MeasureOutputs,
            Scope::Output, IVIDCPWR_ATTR_CURRENT_LIMIT},
        Row{"MEASure[:SCALar]:POWEr[:DC]", S, &C::measureCurrent, &I::MeasurePower, Scope::Output},
        Row{"STATus:QUEStionable:CONDition", Q, nullptr, &I::StateRegister, Scope::Output},
        Row{"STATus:OPERation:CONDition", Q, nullptr, &I::StateRegister, Scope::Output},
        Row{"STATus:QUEStionable:INSTrument:ISUMmary#:CONDition", Q, nullptr, &I::StateRegister,
            Scope::None},
        Row{"OUTPut:MODE", Q, nullptr, &I::RegulationMode, Scope::Output},
        Row{"[SOURce:]VOLTage:PROTection:TRIPped", Q, nullptr, &I::TripState, Scope::Output,
            IVIDCPWR_VAL_OUTPUT_OVER_VOLTAGE},
        Row{"[SOURce:]CURRent:PROTection:TRIPped", Q, nullptr, &I::TripState, Scope::Output,
            IVIDCPWR_VAL_OUTPUT_OVER_CURRENT},
        Row{"FUSE:TRIPed", Q, nullptr, &I::TripState, Scope::Output,
            IVIDCPWR_VAL_OUTPUT_OVER_CURRENT},
        Row{"OUTPut:OVP:QUEStion", Q, nullptr, &I::TripState, Scope::Output,
            IVIDCPWR_VAL_OUTPUT_OVER_VOLTAGE, true},
        Row{"OUTPut:OCP:QUEStion", Q, nullptr, &I::TripState, Scope::Output,
            IVIDCPWR_VAL_OUTPUT_OVER_CURRENT, true},
        Row{"INSTrument:NSELect", S, &C::select, &I::SelectOutput, Scope::None},
        Row{"SYSTem:CHANnel[:COUNt]", A, nullptr, &I::OutputCount, Scope::None},
        Row{"SYSTem:ERRor[:NEXT]", A, nullptr, &I::NextError, Scope::None},
        Row{"SYSTem:ERRor:COUNt", A, nullptr, &I::ErrorCount, Scope::None},
        Row{"SYSTem:VERSion", A, nullptr, &I::Version, Scope::None},
        Row{"SYSTem:REMote", A, nullptr, &I::Accepted, Scope::None},
        Row{"SYSTem:LOCal", A, nullptr, &I::Accepted, Scope::None},
        Row{"SYSTem:RWLock", A, nullptr, &I::Accepted, Scope::None},
        Row{"SYSTem:COMMunicate:RLSTate", A, nullptr, &I::Accepted, Scope::None},
        Row{"SYSTem:BEEPer[:IMMediate]", A, nullptr, &I::Accepted, Scope::None},
        Row{"SYSTem:BEEPer:STATe", A, nullptr, &I::Accepted, Scope::None},
        Row{"SYSTem:OTP[:STATe]", A, nullptr, &I::Accepted, Scope::None},
    };

    // The full header joined with ':', plus '?' for a query, is the detail for any error, as in
    // "SOUR:VOLT?".
    std::string header;
    for (const auto node : nodes) header.append(header.empty() ? "" : ":").append(node);
    detail_ = header.append(command.query ? "?" : "");
    // The patterns are parsed once, on the first call, and reused; their indices follow kRows.
    static const auto kPatterns = [] {
        std::array<std::vector<PatternNode>, kRows.size()> patterns;
        for (std::size_t r = 0; r < kRows.size(); ++r) patterns[r] = PatternNodes(kRows[r].pattern);
        return patterns;
    }();
    // The first row of a form the profile offers: families spell one setting differently.
    for (std::size_t r = 0; r < kRows.size(); ++r) {
        const Row& row = kRows[r];
        unsigned suffix = 0;
        if (!Matches(kPatterns[r], nodes, suffix)) continue;
        // State rows need a matching state query in the profile and Spelling rows a non-empty
        // spelling; Always rows are offered to every profile. Rows are tried in order, so the
        // first row that matches and is offered handles the command.
        if (row.offer == Offer::State && !OffersStateQuery(row)) continue;
        if (row.offer == Offer::Spelling && (profile_.commands.*row.offeredBy).empty()) continue;
        Request request{row, command.query, command.parameters, {}, connection, suffix};
        // An addressing error, such as a channel list that is not allowed or is malformed, ends
        // the command before the handler runs.
        if (const auto code = Addressed(row, command, connection, request)) return code;
        return (this->*row.handler)(request, reply);
    }
    // No offered row matched the header.
    return kUndefinedHeader;
}

std::int32_t ScpiInstrument::Addressed(const Row& row, const ProgramCommand& command,
                                       Connection& connection, Request& request) {
    // A channel list is recognised only as the last parameter.
    const bool listed = !command.parameters.empty() && command.parameters.back().starts_with("(@");
    if (listed) {
        // Allowed only for channel-list profiles and for rows that address outputs.
        if (profile_.addressing != Addressing::ChannelList || row.scope == Scope::None) {
            detail_ = "channel list";
            return kParameterNotAllowed;
        }
        // The list is removed from the arguments the handler sees.
        request.arguments = request.arguments.first(request.arguments.size() - 1);
        return ParseChannelList(command.parameters.back(), outputs_.size(), request.outputs,
                                detail_);
    }
    // Outputs scope addresses every output; Output addresses the selected one for Select profiles
    // and the first otherwise; None addresses no output.
    if (row.scope == Scope::Outputs) {
        for (std::size_t i = 0; i < outputs_.size(); ++i) request.outputs.push_back(i);
    } else if (row.scope == Scope::Output) {
        request.outputs.push_back(profile_.addressing == Addressing::Select ? connection.selected
                                                                            : 0);
    }
    return kOk;
}

std::string ScpiInstrument::KeywordReply(std::string_view keyword) const {
    // Profiles with quotesKeywords reply with keywords in double quotes.
    if (!profile_.quotesKeywords) return std::string(keyword);
    return "\"" + std::string(keyword) + "\"";
}

}  // namespace tqivi::scpi
