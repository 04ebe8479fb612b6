// The served instrument's command handlers, one per kind of command; each returns 0 or a SCPI
// error number.
#include <cmath>

#include "driver/scpi/scpi_syntax.h"
#include "driver/specific/option_string.h"
#include "driver/specific/output_attributes.h"
#include "serve/scpi_instrument.h"
#include "serve/scpi_instrument_parts.h"
#include "text/ascii.h"

namespace tqivi::scpi {

namespace {

/// Checks the count of arguments of a command that takes exactly count.
std::int32_t ExpectArguments(std::span<const std::string_view> arguments, std::size_t count) {
    // The callers test the result as a condition, so kOk must be zero for a correct count to fall
    // through to the handler's work; fewer arguments than count give -109, more give -108.
    if (arguments.size() < count) return kMissingParameter;
    if (arguments.size() > count) return kParameterNotAllowed;
    return kOk;
}

// Keeps the leading capitals of a mnemonic, its short form: "IMMediate" gives "IMM", "BUS" stays
// "BUS", and a word starting in lower case gives an empty view.
std::string_view ShortForm(std::string_view mnemonic) {
    std::size_t length = 0;
    while (length < mnemonic.size() && mnemonic[length] >= 'A' && mnemonic[length] <= 'Z') ++length;
    return mnemonic.substr(0, length);
}

/// Multipliers a unit suffix may carry ("MV", "kV"); "M" is milli, as instruments read it.
struct Multiplier {
    std::string_view prefix;
    double factor;
};
// The loop below compares the whole prefix, without regard to case, to each entry, so the order of
// entries does not matter; "m" and "M" both read as milli, and mega needs "MA" before the unit.
constexpr std::array kMultipliers{Multiplier{"", 1.0},   Multiplier{"M", 1e-3},
                                  Multiplier{"U", 1e-6}, Multiplier{"N", 1e-9},
                                  Multiplier{"K", 1e3},  Multiplier{"MA", 1e6}};

/// A number with an optional suffix of the quantity's unit: "5.5 V", "500mV", "1.2E-1A".
std::int32_t ParseWithUnit(std::string_view text, std::string_view unit, double& value) {
    // Walks back over trailing letters to split off the suffix: for "500mV" end stops at 3,
    // leaving "500" and "mV".
    std::size_t end = text.size();
    while (end > 0 && ((text[end - 1] >= 'A' && text[end - 1] <= 'Z') ||
                       (text[end - 1] >= 'a' && text[end - 1] <= 'z')))
        --end;
    // An exponent's "E" belongs to the number: "5E" alone is no suffix.
    const auto suffix = text.substr(end);
    // Trim lets a space stand between number and suffix, as in "5.5 V".
    const auto number = ParseDecimal(Trim(text.substr(0, end)));
    if (!number) return kDataTypeError;
    value = *number;
    // A bare number is taken in the quantity's base unit.
    if (suffix.empty()) return kOk;
    // An empty unit means the quantity takes no suffix, so any letters after the number give -131;
    // the unit must also match the end of the suffix, so "500mA" for a voltage fails here.
    if (unit.empty() || suffix.size() < unit.size() ||
        !EqualsNoCase(suffix.substr(suffix.size() - unit.size()), unit))
        return kInvalidSuffix;
    // Tracing "500mV" with unit "V": prefix "m" matches the "M" entry, so value becomes 500 × 1e-3
    // = 0.5; "1.2E-1A" has suffix "A", an empty prefix and value 0.12.
    const auto prefix = suffix.substr(0, suffix.size() - unit.size());
    for (const auto& m : kMultipliers) {
        // "MA" alone is milliampere: the unit A with the prefix M.
        if (EqualsNoCase(prefix, m.prefix)) {
            value *= m.factor;
            return kOk;
        }
    }
    // A prefix absent from the table, such as "X" in "5XV", gives -131.
    return kInvalidSuffix;
}

/// A numeric argument: a decimal number with an optional unit suffix, or MINimum, MAXimum or
/// DEFault (the power-on value) of range.
std::int32_t NumberArgument(std::string_view text, const sim::Range& range, double fallback,
                            std::string_view unit, double& value) {
    // Keywords are tried before any number, and their values are not checked against range here;
    // callers do that with Range::Contains.
    if (MnemonicMatches("MINimum", text)) {
        value = range.min;
    } else if (MnemonicMatches("MAXimum", text)) {
        value = range.max;
    } else if (MnemonicMatches("DEFault", text)) {
        value = fallback;
    } else {
        return ParseWithUnit(text, unit, value);
    }
    return kOk;
}

// For numbers, std::lround rounds halves away from zero: "0.4" is off, "0.5" is on, and "-1" is on
// because only zero is off.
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

// Puts a comma before every value after the first, so a command addressing three outputs answers
// like "1,0,1".
void Append(std::string& reply, std::string_view value) {
    if (!reply.empty()) reply += ',';
    reply += value;
}

}  // namespace

// A query answers each addressed output's current value, or with a MIN, MAX or DEF argument the
// bound or power-on value instead; a setting checks the argument against every output before
// changing any, so one refusal leaves all outputs as they were.
std::int32_t ScpiInstrument::RealSetting(Request& request, std::string& reply) {
    const auto& attr = *sim::FindAttribute(sim::kRealAttributes, request.row.attribute);
    // Default-constructed settings supply the power-on value that DEFault stands for.
    const sim::OutputSettings powerOn{};
    if (request.query) {
        if (request.arguments.size() > 1) return kParameterNotAllowed;
        for (const auto i : request.outputs) {
            double value = outputs_[i].Settings().*attr.setting;
            if (!request.arguments.empty()) {
                const auto& range = outputs_[i].Limits().*attr.range;
                const auto text = request.arguments.front();
                // A query accepts only the three keywords; a number such as "VOLT? 5" gives -224.
                if (!MnemonicMatches("MINimum", text) && !MnemonicMatches("MAXimum", text) &&
                    !MnemonicMatches("DEFault", text))
                    return kIllegalParameterValue;
                // The result can be ignored because the text is known to be one of the three
                // keywords NumberArgument accepts.
                NumberArgument(text, range, powerOn.*attr.setting, attr.unit, value);
            }
            Append(reply, FormatReplyNumber(value));
        }
        return kOk;
    }
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    std::vector<double> values;
    for (const auto i : request.outputs) {
        const auto& range = outputs_[i].Limits().*attr.range;
        double value = 0.0;
        if (const auto code = NumberArgument(request.arguments.front(), range,
                                             powerOn.*attr.setting, attr.unit, value))
            return code;
        // With limits 0 to 30, "31" fails with detail "<name> 31 outside 0 to 30" and -222.
        if (!range.Contains(value)) {
            detail_ = std::string(attr.name) + " " + FormatNumber(value) + " outside " +
                      FormatNumber(range.min) + " to " + FormatNumber(range.max);
            return kDataOutOfRange;
        }
        // Compared against this output's present settings, so the order of setting level and
        // protection limit matters in a refusing family.
        if (const auto code = AgainstProtection(attr.id, outputs_[i].Settings(), value))
            return code;
        values.push_back(value);
    }
    // values runs parallel to request.outputs; nothing is configured until every output has
    // passed.
    for (std::size_t k = 0; k < values.size(); ++k) {
        auto& output = outputs_[request.outputs[k]];
        auto settings = output.Settings();
        settings.*attr.setting = values[k];
        output.Configure(settings);
    }
    return kOk;
}

// The comparisons are strict, so a level equal to the OVP limit passes: with level 10, an OVP
// limit of 8 is refused and one of 10 is not; any other attribute always passes.
std::int32_t ScpiInstrument::AgainstProtection(ViAttr id, const sim::OutputSettings& settings,
                                               double value) {
    if (!profile_.ovpBelowLevelRefused) return kOk;
    if (id == IVIDCPWR_ATTR_OVP_LIMIT && value < settings.voltageLevel) {
        detail_ = "OVP limit " + FormatNumber(value) + " below the voltage level " +
                  FormatNumber(settings.voltageLevel);
        return kDataOutOfRange;
    }
    if (id == IVIDCPWR_ATTR_VOLTAGE_LEVEL && value > settings.ovpLimit) {
        detail_ = "voltage level " + FormatNumber(value) + " above the OVP limit " +
                  FormatNumber(settings.ovpLimit);
        return kDataOutOfRange;
    }
    return kOk;
}

// The argument is parsed once and applies to every addressed output, so no output can fail where
// another succeeds.
std::int32_t ScpiInstrument::BooleanSetting(Request& request, std::string& reply) {
    const auto& attr = *sim::FindAttribute(sim::kBooleanAttributes, request.row.attribute);
    if (request.query) {
        for (const auto i : request.outputs)
            Append(reply, outputs_[i].Settings().*attr.setting ? "1" : "0");
        return request.arguments.empty() ? kOk : kParameterNotAllowed;
    }
    bool on = false;
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    if (const auto code = BooleanArgument(request.arguments.front(), on)) return code;
    for (const auto i : request.outputs) {
        auto settings = outputs_[i].Settings();
        settings.*attr.setting = on;
        outputs_[i].Configure(settings);
    }
    return kOk;
}

// The boolean maps onto the current-limit behavior: 1 or ON selects tripping, 0 or OFF regulating;
// a query reads "1" only for the trip behavior.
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
        settings.currentLimitBehavior =
            trip ? IVIDCPWR_VAL_CURRENT_TRIP : IVIDCPWR_VAL_CURRENT_REGULATE;
        outputs_[i].Configure(settings);
    }
    return kOk;
}

// Nothing is stored: with limits 0 to 6, "5" is accepted, "7" gives -222, and the query still
// answers 6.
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
    for (const auto i : request.outputs) {
        const auto& range = outputs_[i].Limits().*attr.range;
        double value = 0.0;
        if (const auto code =
                NumberArgument(request.arguments.front(), range, range.max, attr.unit, value))
            return code;
        if (!range.Contains(value)) {
            detail_ = "range " + FormatNumber(value) + " outside " + FormatNumber(range.min) +
                      " to " + FormatNumber(range.max);
            return kDataOutOfRange;
        }
    }
    return kOk;
}

// The stored source is the position of the matching entry in kTriggerSourceMnemonics;
// ParseKeywordReply gives nothing for an unknown word, reported as -224.
std::int32_t ScpiInstrument::TriggerSourceSetting(Request& request, std::string& reply) {
    if (request.query) {
        for (const auto i : request.outputs) {
            // Only this handler sets the source, so it is one of the mnemonics' positions.
            const auto source = static_cast<std::size_t>(outputs_[i].Settings().triggerSource);
            Append(reply, KeywordReply(ShortForm(kTriggerSourceMnemonics.at(source))));
        }
        return request.arguments.empty() ? kOk : kParameterNotAllowed;
    }
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    const auto source = ParseKeywordReply(kTriggerSourceMnemonics, request.arguments.front());
    if (!source) return kIllegalParameterValue;
    for (const auto i : request.outputs) {
        auto settings = outputs_[i].Settings();
        settings.triggerSource = static_cast<ViInt32>(*source);
        outputs_[i].Configure(settings);
    }
    return kOk;
}

// Kept only in stepMode_, per output; a setting takes STEP or FIXed, and any other word gives
// -224.
std::int32_t ScpiInstrument::StepMode(Request& request, std::string& reply) {
    if (request.query) {
        for (const auto i : request.outputs)
            Append(reply, KeywordReply(stepMode_[i] ? "STEP" : "FIXED"));
        return request.arguments.empty() ? kOk : kParameterNotAllowed;
    }
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    const auto text = request.arguments.front();
    const bool step = MnemonicMatches("STEP", text);
    if (!step && !MnemonicMatches("FIXed", text)) return kIllegalParameterValue;
    for (const auto i : request.outputs) stepMode_[i] = step;
    return kOk;
}

// The query form is no command here and gives -113, like the other action handlers.
std::int32_t ScpiInstrument::InitiateOutputs(Request& request, std::string&) {
    if (request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    // A family whose levels follow a trigger only in step mode refuses to arm without it.
    if (!profile_.commands.voltageStepMode.empty()) {
        // One addressed output in step mode is enough to arm all addressed outputs, fixed ones
        // included; with none, the line ends with the fixed-mode error.
        bool any = false;
        for (const auto i : request.outputs) any = any || stepMode_[i];
        if (!any) return kFixedMode;
    }
    for (const auto i : request.outputs) outputs_[i].Initiate();
    return kOk;
}

std::int32_t ScpiInstrument::AbortOutputs(Request& request, std::string&) {
    if (request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    for (const auto i : request.outputs) outputs_[i].Abort();
    return kOk;
}

std::int32_t ScpiInstrument::ClearProtection(Request& request, std::string&) {
    if (request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    for (const auto i : request.outputs) outputs_[i].ResetProtection();
    return kOk;
}

// A row for the current limit reads the measured current; every other row reads the voltage.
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

std::int32_t ScpiInstrument::MeasurePower(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    for (const auto i : request.outputs) {
        const auto& reading = outputs_[i].Reading();
        // Power is derived from the reading: 5 V at 0.2 A answers 1.
        Append(reply, FormatReplyNumber(reading.voltage * reading.current));
    }
    return kOk;
}

std::int32_t ScpiInstrument::StateRegister(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    // Rows without scope take the output from the header suffix, counted from 1; ISUM0 or one past
    // the output count gives -113 with the number as detail.
    if (request.row.scope == Scope::None) {  // ISUM<n>: the output is in the header
        if (request.suffix < 1 || request.suffix > outputs_.size()) {
            detail_ = "output " + std::to_string(request.suffix);
            return kUndefinedHeader;
        }
        request.outputs.assign(1, request.suffix - 1);
    }
    // Only state probes whose own query matches this row's pattern contribute bits, so each
    // register collects its own states.
    const auto pattern = PatternNodes(request.row.pattern);
    for (const auto i : request.outputs) {
        std::uint32_t bits = 0;
        for (std::size_t state = 0; state < profile_.states.size(); ++state) {
            const auto& probe = profile_.states[state];
            // "{n}" becomes "1" and the "?" is dropped only so the probe's query parses as a
            // command for matching; the output number itself is not used.
            std::string storage(probe.query);
            if (const auto at = storage.find("{n}"); at != std::string::npos)
                storage.replace(at, 3, "1");
            if (!storage.empty() && storage.back() == '?') storage.pop_back();
            ProgramCommand parsed;
            unsigned suffix = 0;
            if (probe.bit == 0 || ParseCommand(storage, parsed) != kOk ||
                !Matches(pattern, parsed.nodes, suffix))
                continue;
            // Bits of the states the output is in are OR-ed: probes with bits 1 and 4 both in
            // effect answer "5".
            if (outputs_[i].InState(static_cast<ViInt32>(state))) bits |= probe.bit;
        }
        Append(reply, std::to_string(bits));
    }
    return kOk;
}

std::int32_t ScpiInstrument::RegulationMode(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    // An output switched off answers by the mode it holds its voltage in, as the firmwares do;
    // one on, by its regulation, UR when it holds neither (tripped, or beyond its power).
    for (const auto i : request.outputs) {
        std::string_view mode = "UR";
        const auto& output = outputs_[i];
        if (!output.Settings().outputEnabled ||
            output.InState(IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE))
            mode = "CV";
        // Checked after CV so constant current wins when both states hold, even for an output
        // switched off.
        if (output.InState(IVIDCPWR_VAL_OUTPUT_CONSTANT_CURRENT)) mode = "CC";
        Append(reply, KeywordReply(mode));
    }
    return kOk;
}

std::int32_t ScpiInstrument::TripState(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    for (const auto i : request.outputs) {
        // For these rows the attribute field carries the state number asked about, not an
        // attribute.
        const bool tripped = outputs_[i].InState(static_cast<ViInt32>(request.row.attribute));
        Append(reply, request.row.yesNo ? (tripped ? "YES" : "NO") : (tripped ? "1" : "0"));
    }
    return kOk;
}

std::int32_t ScpiInstrument::SelectOutput(Request& request, std::string& reply) {
    if (request.query) {
        // The selection is stored from 0 but answered from 1, so output 0 reads "1".
        reply = std::to_string(request.connection.selected + 1);
        return request.arguments.empty() ? kOk : kParameterNotAllowed;
    }
    if (const auto code = ExpectArguments(request.arguments, 1)) return code;
    // Some families name outputs "CH2" as well as 2.
    auto text = request.arguments.front();
    // The size check leaves a bare "CH" unstripped, so it fails to parse and gives -104.
    if (text.size() > 2 && EqualsNoCase(text.substr(0, 2), "CH")) text.remove_prefix(2);
    const auto number = ParseDecimal(text);
    // Fractions such as "2.5" give -104; only whole numbers from 1 to the output count are
    // accepted.
    if (!number || *number != std::floor(*number)) return kDataTypeError;
    if (*number < 1 || *number > static_cast<double>(outputs_.size())) {
        detail_ =
            "output " + FormatNumber(*number) + " (1 to " + std::to_string(outputs_.size()) + ")";
        return kDataOutOfRange;
    }
    // Stored in the connection, so each client keeps its own selected output.
    request.connection.selected = static_cast<std::size_t>(*number) - 1;
    return kOk;
}

std::int32_t ScpiInstrument::OutputCount(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    reply = std::to_string(outputs_.size());
    return kOk;
}

std::int32_t ScpiInstrument::NextError(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    if (errors_.empty()) {
        reply = "0,\"No error\"";
        return kOk;
    }
    // Errors come out oldest first; each query removes one, and an empty queue answers with 0.
    reply = FormatErrorReply(errors_.front());
    errors_.pop_front();
    return kOk;
}

std::int32_t ScpiInstrument::ErrorCount(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    reply = std::to_string(errors_.size());
    return kOk;
}

std::int32_t ScpiInstrument::Version(Request& request, std::string& reply) {
    if (!request.query) return kUndefinedHeader;
    if (const auto code = ExpectArguments(request.arguments, 0)) return code;
    // A fixed answer, the same for every profile.
    reply = "1999.0";
    return kOk;
}

std::int32_t ScpiInstrument::Accepted(Request& request, std::string& reply) {
    if (request.query) reply = "0";
    // The argument's content is ignored; only more than one argument is refused, and a query
    // answers "0".
    return request.arguments.size() > 1 ? kParameterNotAllowed : kOk;
}

}  // namespace tqivi::scpi
