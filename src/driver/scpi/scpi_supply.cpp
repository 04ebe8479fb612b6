#include "driver/scpi/scpi_supply.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_reply.h"
#include "driver/scpi/scpi_session.h"
#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi/scpi_syntax.h"
#include "driver/scpi/scpi_transport.h"
#include "driver/specific/option_string.h"
#include "driver/specific/output_attributes.h"
#include "driver/specific/specific_driver_base.h"
#include "driver/specific/status_texts.h"
#include "driver/specific/supply_capabilities.h"
#include "text/ascii.h"

namespace tqivi::scpi {

namespace {

using sim::Function;

/// Errors read from the queue after one failed command group; the rest stay unread.
constexpr int kMaxErrorsRead = 16;
constexpr ViInt32 kClassSpecMajorVersion = 3;

/// The instrument command that reads or writes a per-output attribute.
struct AttributeCommand {
    ViAttr id;
    std::string_view CommandSpellings::*header;
};

constexpr std::array kAttributeCommands{
    AttributeCommand{IVIDCPWR_ATTR_VOLTAGE_LEVEL, &CommandSpellings::voltageLevel},
    AttributeCommand{IVIDCPWR_ATTR_CURRENT_LIMIT, &CommandSpellings::currentLimit},
    AttributeCommand{IVIDCPWR_ATTR_OVP_LIMIT, &CommandSpellings::ovpLimit},
    AttributeCommand{IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL, &CommandSpellings::triggeredVoltage},
    AttributeCommand{IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT, &CommandSpellings::triggeredCurrent},
    AttributeCommand{IVIDCPWR_ATTR_OVP_ENABLED, &CommandSpellings::ovpState},
    AttributeCommand{IVIDCPWR_ATTR_OUTPUT_ENABLED, &CommandSpellings::outputState},
    AttributeCommand{IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, &CommandSpellings::currentTrip},
    AttributeCommand{IVIDCPWR_ATTR_TRIGGER_SOURCE, &CommandSpellings::triggerSource},
};

/// "STAT:QUES:INST:ISUM{n}:COND?" with the output's number for "{n}".
std::string WithOutputNumber(std::string_view query, std::size_t number) {
    std::string text(query);
    if (const auto at = text.find("{n}"); at != std::string::npos)
        text.replace(at, 3, std::to_string(number));
    return text;
}

/// One command of a group: a header and its argument, already in the instrument's words.
struct Setting {
    std::string_view header;
    std::string argument;
};

/// A whole line of a profile ("VOLT:MODE STEP") as header and argument.
Setting WholeLine(std::string_view line) {
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), std::string(line.substr(blank + 1))};
}

/// One connection to an instrument, spoken to in the dialect of one profile. Every call works
/// on the instrument directly; nothing is cached, so the readings are the instrument's own.
class ScpiSupply final : public SpecificDriverBase {
public:
    ScpiSupply(LearntInstrument instrument, std::unique_ptr<ScpiLink> link)
        : SpecificDriverBase(
              {.prefix = kScpiDriverPrefix,
               .name = "the SCPI driver",
               .lacksGroup =
                   "which the profile " + std::string(instrument.profile->name) + " does not have",
               .readOnly = TQSCPIDCPWR_ERROR_ATTRIBUTE_READ_ONLY,
               .groups = sim::GroupSet(instrument.profile->groups),
               .simulate = false,  // a real instrument answers
               .classVersion = kClassSpecMajorVersion}),
          profile_(*instrument.profile),
          commands_(profile_.commands),
          instrument_(std::move(instrument)),
          link_(std::move(link)) {}

    ViStatus close() override {
        link_->Close();
        return VI_SUCCESS;
    }

    ViStatus ConfigureOutputRange(ViConstString channel, ViInt32 rangeType,
                                  ViReal64 range) override {
        return OnOutput(Function::ConfigureOutputRange, channel, [&](std::size_t i) {
            if (const ViStatus s = CheckValue(i, "range type", {}, sim::kRangeTypes, rangeType))
                return s;
            const bool current = rangeType == IVIDCPWR_VAL_RANGE_CURRENT;
            const bool ranges = current ? instrument_.currentRanges : instrument_.voltageRanges;
            if (!ranges) {
                // One range spans the output's limits: a value inside them selects it.
                const auto& limits = Channel(i).limits;
                return current ? CheckValue(i, "current range", "A", limits.current, range)
                               : CheckValue(i, "voltage range", "V", limits.voltage, range);
            }
            if (const ViStatus s = CheckFinite(i, "range", range)) return s;
            return Configure(i, {{current ? commands_.currentRange : commands_.voltageRange,
                                  FormatNumber(range)}});
        });
    }

    ViStatus ConfigureCurrentLimit(ViConstString channel, ViInt32 behavior,
                                   ViReal64 limit) override {
        return OnOutput(Function::ConfigureCurrentLimit, channel, [&](std::size_t i) {
            if (const ViStatus s = CheckValue(i, sim::kCurrentLimitBehavior.name, {},
                                              sim::kCurrentLimitBehavior.range, behavior))
                return s;
            if (const ViStatus s = CheckFinite(i, "current limit", limit)) return s;
            // The trip switch goes last, so that it never acts on a threshold left over.
            std::vector<Setting> settings{{commands_.currentLimit, FormatNumber(limit)}};
            if (!commands_.tripLevel.empty())
                settings.push_back({commands_.tripLevel, FormatNumber(limit)});
            settings.push_back(
                {commands_.currentTrip, Boolean(behavior == IVIDCPWR_VAL_CURRENT_TRIP)});
            return Configure(i, settings);
        });
    }

    ViStatus ConfigureOVP(ViConstString channel, ViBoolean enabled, ViReal64 limit) override {
        return OnOutput(Function::ConfigureOVP, channel, [&](std::size_t i) {
            if (const ViStatus s = CheckFinite(i, "OVP limit", limit)) return s;
            return Configure(i, {{commands_.ovpLimit, FormatNumber(limit)},
                                 {commands_.ovpState, Boolean(enabled != VI_FALSE)}});
        });
    }

    ViStatus ConfigureTriggerSource(ViConstString channel, ViInt32 source) override {
        return OnOutput(Function::ConfigureTriggerSource, channel, [&](std::size_t i) {
            if (const ViStatus s = CheckTriggerSource(i, source)) return s;
            return Configure(i, {{commands_.triggerSource,
                                  std::string(profile_.triggerSources[Index(source)])}});
        });
    }
    ViStatus ConfigureTriggeredVoltageLevel(ViConstString channel, ViReal64 level) override {
        return SetLevel(Function::ConfigureTriggeredVoltageLevel, channel,
                        commands_.triggeredVoltage, "triggered voltage level", level,
                        commands_.voltageStepMode);
    }
    ViStatus ConfigureTriggeredCurrentLimit(ViConstString channel, ViReal64 limit) override {
        return SetLevel(Function::ConfigureTriggeredCurrentLimit, channel,
                        commands_.triggeredCurrent, "triggered current limit", limit,
                        commands_.currentStepMode);
    }
    ViStatus ConfigureVoltageLevel(ViConstString channel, ViReal64 level) override {
        return SetLevel(Function::ConfigureVoltageLevel, channel, commands_.voltageLevel,
                        "voltage level", level, {});
    }
    ViStatus ConfigureOutputEnabled(ViConstString channel, ViBoolean enabled) override {
        return OnOutput(Function::ConfigureOutputEnabled, channel, [&](std::size_t i) {
            return Configure(i, {{commands_.outputState, Boolean(enabled != VI_FALSE)}});
        });
    }

    ViStatus Initiate() override {
        return Run(Function::Initiate, [&] { return Command(commands_.initiate); });
    }
    ViStatus Abort() override {
        return Run(Function::Abort, [&] { return Command(commands_.abort); });
    }
    ViStatus SendSoftwareTrigger() override {
        return Run(Function::SendSoftwareTrigger,
                   [&] { return Command(commands_.softwareTrigger); });
    }

    ViStatus ResetOutputProtection(ViConstString channel) override {
        return OnOutput(Function::ResetOutputProtection, channel, [&](std::size_t i) {
            // Each clears a trip of its own: one group, whatever the other does.
            std::vector<Setting> settings{{commands_.clearProtection, {}}};
            if (!commands_.clearCurrentProtection.empty())
                settings.push_back({commands_.clearCurrentProtection, {}});
            return SendChecked(Lines(i, settings), OutputLabel(i));
        });
    }

    ViStatus QueryMaxCurrentLimit(ViConstString channel, ViReal64 voltageLevel,
                                  ViReal64* maxCurrentLimit) override {
        return OnOutput(Function::QueryMaxCurrentLimit, channel, [&](std::size_t i) {
            if (maxCurrentLimit == nullptr) return NullPointer("maxCurrentLimit");
            if (const ViStatus s = Check(i, sim::kVoltageLevel, voltageLevel)) return s;
            *maxCurrentLimit = Model(i).MaxCurrentLimit(voltageLevel);
            return VI_SUCCESS;
        });
    }
    ViStatus QueryMaxVoltageLevel(ViConstString channel, ViReal64 currentLimit,
                                  ViReal64* maxVoltageLevel) override {
        return OnOutput(Function::QueryMaxVoltageLevel, channel, [&](std::size_t i) {
            if (maxVoltageLevel == nullptr) return NullPointer("maxVoltageLevel");
            if (const ViStatus s = Check(i, sim::kCurrentLimit, currentLimit)) return s;
            *maxVoltageLevel = Model(i).MaxVoltageLevel(currentLimit);
            return VI_SUCCESS;
        });
    }

    ViStatus QueryOutputState(ViConstString channel, ViInt32 outputState,
                              ViBoolean* inState) override {
        return OnOutput(Function::QueryOutputState, channel, [&](std::size_t i) {
            if (inState == nullptr) return NullPointer("inState");
            if (const ViStatus s =
                    CheckValue(i, "output state", {}, sim::kOutputStates, outputState))
                return s;
            bool in = false;
            if (const ViStatus s = ReadState(i, outputState, in)) return s;
            *inState = in ? VI_TRUE : VI_FALSE;
            return VI_SUCCESS;
        });
    }

    ViStatus Measure(ViConstString channel, ViInt32 measurementType,
                     ViReal64* measurement) override {
        return OnOutput(Function::Measure, channel, [&](std::size_t i) {
            if (measurement == nullptr) return NullPointer("measurement");
            if (const ViStatus s =
                    CheckValue(i, "measurement type", {}, sim::kMeasurementTypes, measurementType))
                return s;
            return Read(i,
                        measurementType == IVIDCPWR_VAL_MEASURE_CURRENT ? commands_.measureCurrent
                                                                        : commands_.measureVoltage,
                        *measurement);
        });
    }

    ViStatus WriteInstrData(std::string_view command) override {
        if (const ViStatus s = CheckLine(command, false)) return s;
        const bool broken = link_->Failure() != ScpiLink::Result::Ok;
        lastResult_ = link_->Send(command);
        if (lastResult_ != ScpiLink::Result::Ok) return IoFailure(command, broken);
        return VI_SUCCESS;
    }
    ViStatus QueryInstrData(std::string_view query, std::string& reply) override {
        if (const ViStatus s = CheckLine(query, true)) return s;
        const std::string lines[] = {std::string(query)};
        if (const ViStatus s = Ask(lines, reply, true)) return s;
        if (!link_->Refusal().empty()) return Refused({}, query);
        // The class driver hands a reply out as a C string, which would end at the NUL: the
        // reply is refused whole rather than cut.
        if (const auto nul = reply.find('\0'); nul != std::string::npos)
            return Fail(TQSCPIDCPWR_ERROR_BAD_REPLY,
                        "the reply to " + Printable(query) + " holds a NUL byte (byte " +
                            std::to_string(nul + 1) + " of " + std::to_string(reply.size()) +
                            "), which direct I/O cannot hand on as text: " + Printable(reply));
        return VI_SUCCESS;
    }
    ViStatus ErrorQuery(ViInt32& code, std::string& message) override {
        // Entries no call claimed come first, in the order the instrument gave them.
        if (const ViStatus s = ClaimLeftErrors()) return s;
        if (!instrument_.unclaimedErrors.empty()) {
            auto& earlier = instrument_.unclaimedErrors.front();
            code = earlier.code;
            message = std::move(earlier.text);
            instrument_.unclaimedErrors.pop_front();
            return VI_SUCCESS;
        }
        const std::string lines[] = {std::string(commands_.errorQuery)};
        std::string reply;
        if (const ViStatus s = Ask(lines, reply, false)) return s;
        auto error = ParseErrorReply(reply);
        if (!error) {
            LoseStep();
            return BadReply(commands_.errorQuery, reply,
                            "an error queue entry (<code>,\"<text>\")");
        }
        code = error->code;
        message = std::move(error->text);
        return VI_SUCCESS;
    }

    std::string ErrorMessage(ViStatus status) const override {
        if (status == TQSCPIDCPWR_ERROR_INSTRUMENT)
            return "The instrument reported an error: " + instrumentError_;
        return std::string(FindStatusText(kScpiStatusTexts, status));
    }

private:
    static std::size_t Index(ViInt32 value) { return static_cast<std::size_t>(value); }

    const ScpiChannel& Channel(std::size_t i) const { return instrument_.channels[i]; }
    std::string OutputLabel(std::size_t i) const {
        return "output \"" + std::string(Channel(i).name) + "\"";
    }
    /// The simulated output with output i's limits, for its maximum-value arithmetic.
    sim::OutputModel Model(std::size_t i) const {
        return {std::string(Channel(i).name), Channel(i).limits, 0.0};
    }
    std::string Boolean(bool on) const { return std::string(on ? profile_.on : profile_.off); }
    /// The query that reads a per-output attribute back: its command header and "?".
    std::string SettingQuery(ViAttr id) const {
        for (const auto& row : kAttributeCommands)
            if (row.id == id) return std::string(commands_.*row.header) + "?";
        return {};
    }

    /// Any failure the link keeps has closed the connection; a timeout leaves it open.
    bool ConnectionLost() const override { return link_->Failure() != ScpiLink::Result::Ok; }

    std::size_t OutputCount() const override { return instrument_.channels.size(); }
    /// Channel names are looked up in the session's table; only the position goes further.
    std::string_view OutputName(std::size_t output) const override {
        return instrument_.channels[output].name;
    }
    ViStatus UnknownChannel(std::string_view channel) override {
        return Fail(IVI_ERROR_BADCHANNELNAME,
                    "channel " + Printable(channel) + " is not an output of the instrument " +
                        "(profile " + std::string(profile_.name) + ", " + OutputList() + ")");
    }

    ViStatus ReadSetting(std::size_t i, const sim::BooleanAttribute& attr, bool& value) override {
        return Read(i, SettingQuery(attr.id), value);
    }
    ViStatus ReadSetting(std::size_t i, const sim::Int32Attribute& attr, ViInt32& value) override {
        return attr.id == IVIDCPWR_ATTR_TRIGGER_SOURCE ? ReadTriggerSource(i, value)
                                                       : ReadBehavior(i, value);
    }
    ViStatus ReadSetting(std::size_t i, const sim::RealAttribute& attr, double& value) override {
        return Read(i, SettingQuery(attr.id), value);
    }
    ViStatus CheckSetting(std::size_t i, const sim::Int32Attribute& attr, ViInt32 value) override {
        return attr.id == IVIDCPWR_ATTR_TRIGGER_SOURCE
                   ? CheckTriggerSource(i, value)
                   : CheckValue(i, attr.name, {}, attr.range, value);
    }
    ViStatus CheckSetting(std::size_t i, const sim::RealAttribute& attr, double value) override {
        return Check(i, attr, value);
    }

    ViStatus CheckValue(std::size_t i, std::string_view what, std::string_view unit,
                        const sim::Range& range, double value) {
        if (range.Contains(value)) return VI_SUCCESS;
        return Fail(IVI_ERROR_INVALID_VALUE,
                    OutsideRangeText(Channel(i).name, what, unit, range, value) + " (profile " +
                        std::string(profile_.name) + ")");
    }
    ViStatus Check(std::size_t i, const sim::RealAttribute& attr, double value) {
        return CheckValue(i, attr.name, attr.unit, Channel(i).limits.*attr.range, value);
    }
    /// Values the instrument is to judge must at least be numbers the driver can write.
    ViStatus CheckFinite(std::size_t i, std::string_view what, double value) {
        if (std::isfinite(value)) return VI_SUCCESS;
        return Fail(IVI_ERROR_INVALID_VALUE, OutputLabel(i) + ": " + std::string(what) + " " +
                                                 NumberText(value) + " is not a finite number");
    }
    ViStatus CheckTriggerSource(std::size_t i, ViInt32 source) {
        return CheckValue(i, "trigger source (0 immediate, 1 external, 2 software)", {},
                          sim::Range{0.0, static_cast<double>(profile_.triggerSources.size() - 1)},
                          source);
    }

    /// A level, and the line that makes the output follow it when the profile has one.
    ViStatus SetLevel(Function function, ViConstString channel, std::string_view header,
                      std::string_view what, double value, std::string_view modeLine) {
        return OnOutput(function, channel, [&](std::size_t i) {
            if (const ViStatus s = CheckFinite(i, what, value)) return s;
            std::vector<Setting> settings{{header, FormatNumber(value)}};
            if (!modeLine.empty()) settings.push_back(WholeLine(modeLine));
            return Configure(i, settings);
        });
    }

    /// header [argument] addressed to output i in the profile's way; for Addressing::Select the
    /// selection goes on its own line before.
    std::string Line(std::size_t i, std::string_view header, std::string_view argument) const {
        std::string line(header);
        if (profile_.addressing == Addressing::ChannelList) {
            line += ' ';
            if (!argument.empty()) line.append(argument).push_back(',');
            line += "(@" + std::to_string(i + 1) + ")";
        } else if (!argument.empty()) {
            line.append(" ").append(argument);
        }
        return line;
    }
    /// The lines of a command group or query for output i, with room for the error query that
    /// follows a group.
    std::vector<std::string> Lines(std::size_t i, std::span<const Setting> settings) const {
        std::vector<std::string> lines;
        lines.reserve(settings.size() + 2);
        if (profile_.addressing == Addressing::Select) lines.push_back(SelectLine(i));
        for (const auto& s : settings) lines.push_back(Line(i, s.header, s.argument));
        return lines;
    }
    /// The line that makes output i the one later lines address (Addressing::Select).
    std::string SelectLine(std::size_t i) const {
        std::string line(commands_.select);
        line.push_back(' ');
        line += std::to_string(i + 1);
        return line;
    }

    /// A direct-I/O line must be one line that the link can keep in step: a query where a reply
    /// is read, a command where none is.
    ViStatus CheckLine(std::string_view line, bool query) {
        if (Trim(line).empty()) return Fail(IVI_ERROR_INVALID_VALUE, "the line is empty");
        if (line.size() > kMaxReplyLength)
            return Fail(IVI_ERROR_INVALID_VALUE, "the line " + Printable(line) +
                                                     " is longer than " +
                                                     std::to_string(kMaxReplyLength) + " bytes");
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
                return Fail(
                    IVI_ERROR_INVALID_VALUE,
                    Printable(line) + " holds a control character; send one line at a time");
        if (IsQuery(line) != query)
            return Fail(IVI_ERROR_INVALID_VALUE,
                        Printable(line) + (query ? " is a command, which has no reply to read"
                                                 : " is a query: its reply must be read"));
        return VI_SUCCESS;
    }

    /// A link failure as a status; a session broken before this call says so.
    ViStatus IoFailure(std::string_view line, bool brokenBefore) {
        const ViStatus status =
            LinkStatus(link_->Failure() != ScpiLink::Result::Ok ? link_->Failure() : lastResult_);
        if (brokenBefore)
            return Fail(status, "the connection failed earlier (" + link_->Problem() +
                                    "); initialize the session again");
        return Fail(status, Printable(line) + ": " + link_->Problem());
    }
    /// Sends the lines together and reads the reply to the last one, a query. What an earlier
    /// exchange that went wrong left in the error queue is taken out first.
    ViStatus Ask(std::span<const std::string> lines, std::string& reply, bool stopAtError) {
        if (const ViStatus s = ClaimLeftErrors()) return s;
        return Exchange(lines, reply, stopAtError);
    }
    ViStatus Exchange(std::span<const std::string> lines, std::string& reply, bool stopAtError) {
        const bool broken = link_->Failure() != ScpiLink::Result::Ok;
        lastResult_ = link_->Ask(lines, reply, stopAtError);
        if (lastResult_ == ScpiLink::Result::Timeout || lastResult_ == ScpiLink::Result::Cancelled)
            errorsLeft_ = true;  // a refused query may have queued its error unseen
        if (lastResult_ != ScpiLink::Result::Ok) return IoFailure(Joined(lines), broken);
        return VI_SUCCESS;
    }
    /// The reply was not what was asked: the link is out of step and the instrument may have
    /// queued an error that belongs to no later call.
    void LoseStep() {
        link_->LoseStep();
        errorsLeft_ = true;
    }
    /// After an exchange that timed out, was cancelled or got a wrong reply, the error queue may
    /// hold what that exchange caused; the call that caused it has returned, so the entries are
    /// kept for the error query instead of failing the next call.
    ViStatus ClaimLeftErrors() {
        if (!std::exchange(errorsLeft_, false)) return VI_SUCCESS;
        std::vector<InstrumentError> errors;
        const ViStatus status = ReadQueue({}, errors);
        for (auto& error : errors) instrument_.unclaimedErrors.push_back(std::move(error));
        return status;
    }
    /// "INST:NSEL 1; OUTP 1" for elaborations.
    static std::string Joined(std::span<const std::string> lines) {
        std::string text;
        for (const auto& line : lines) text.append(text.empty() ? "" : "; ").append(line);
        return text;
    }

    /// The instrument's own error, as its text and the elaboration.
    ViStatus InstrumentFailure(const std::vector<InstrumentError>& errors, std::string_view context,
                               std::string_view sent) {
        instrumentError_ = FormatErrorReply(errors.front());
        std::string text =
            std::string(context) + (context.empty() ? "" : ": ") + std::string(sent) + " -> ";
        for (std::size_t e = 0; e < errors.size(); ++e)
            text += (e == 0 ? "" : ", ") + FormatErrorReply(errors[e]);
        return Fail(TQSCPIDCPWR_ERROR_INSTRUMENT, std::move(text));
    }

    /// Sends lines (none: only the error query) with the error query after them, then asks
    /// the error query until the queue says it is empty, at most kMaxErrorsRead entries.
    /// In-band error lines are set aside: the queue holds the same errors.
    ViStatus ReadQueue(std::vector<std::string> lines, std::vector<InstrumentError>& errors) {
        lines.emplace_back(commands_.errorQuery);
        std::span<const std::string> ask = lines;
        for (int read = 0; read < kMaxErrorsRead; ++read) {
            std::string reply;
            if (const ViStatus s = Exchange(ask, reply, false)) return s;
            ask = ask.last(1);
            auto error = ParseErrorReply(reply);
            if (!error) {
                LoseStep();
                return BadReply(commands_.errorQuery, reply,
                                "an error queue entry (<code>,\"<text>\")");
            }
            if (error->code == 0) break;
            errors.push_back(std::move(*error));
        }
        link_->TakeNotices();
        return VI_SUCCESS;
    }
    /// Sends lines, then reads the error queue: an instrument error becomes
    /// TQSCPIDCPWR_ERROR_INSTRUMENT with the instrument's text. The first error query goes out
    /// with the lines.
    ViStatus SendChecked(std::vector<std::string> lines, const std::string& context) {
        if (const ViStatus s = ClaimLeftErrors()) return s;
        const std::string sent = Joined(lines);
        std::vector<InstrumentError> errors;
        if (const ViStatus s = ReadQueue(std::move(lines), errors)) return s;
        if (errors.empty()) return VI_SUCCESS;
        return InstrumentFailure(errors, context, sent);
    }
    /// The settings of one class-driver call, all or nothing: each goes out with the error
    /// query, and a setting the instrument refuses stops the call before the ones that depend
    /// on it (a trip switch on its threshold, the protection switch on its limit, step mode on
    /// its triggered level).
    ViStatus Configure(std::size_t i, std::span<const Setting> settings) {
        for (std::size_t k = 0; k < settings.size(); ++k)
            if (const ViStatus s = SendChecked(Lines(i, settings.subspan(k, 1)), OutputLabel(i)))
                return s;
        return VI_SUCCESS;
    }
    ViStatus Configure(std::size_t i, std::initializer_list<Setting> settings) {
        return Configure(i, std::span(settings.begin(), settings.size()));
    }
    ViStatus Command(std::string_view header) { return SendChecked({std::string(header)}, {}); }

    ViStatus BadReply(std::string_view query, std::string_view reply, std::string_view expected) {
        return Fail(TQSCPIDCPWR_ERROR_BAD_REPLY, "the reply " + Printable(reply) + " to " +
                                                     Printable(query) + " is not " +
                                                     std::string(expected));
    }

    /// Sends a query for output i and hands its reply to parse. A refused query reports the
    /// instrument's error; a reply parse cannot read is no result, and whatever the instrument
    /// sends after it belongs to no later call.
    template <class Parse>
    ViStatus Query(std::size_t i, std::string_view header, std::string_view expected,
                   Parse&& parse) {
        // The selection and the query in place: a reading allocates nothing for lines that fit
        // a string's own storage.
        std::array<std::string, 2> lineStore;
        std::size_t count = 0;
        if (profile_.addressing == Addressing::Select) lineStore[count++] = SelectLine(i);
        lineStore[count++] = Line(i, header, {});
        const std::span<const std::string> lines(lineStore.data(), count);
        std::string reply;
        if (const ViStatus s = Ask(lines, reply, true)) return s;
        if (!link_->Refusal().empty()) return Refused(OutputLabel(i), lines.back());
        if (!parse(reply)) {
            LoseStep();
            return BadReply(lines.back(), reply, expected);
        }
        return VI_SUCCESS;
    }
    /// A query the instrument refused in band: its error is also queued, and is taken out now so
    /// that it fails this call and no later one. Should the queue not be read, the in-band line
    /// is the report and the queue is read before the next exchange.
    ViStatus Refused(std::string_view context, std::string_view query) {
        std::vector<InstrumentError> errors;
        const auto notice = ParseErrorNotice(link_->Refusal());
        if (ReadQueue({}, errors) != VI_SUCCESS) {
            errors.clear();
            errorsLeft_ = true;
        }
        if (errors.empty() && notice) errors.push_back(*notice);
        if (errors.empty()) errors.push_back({0, link_->Refusal()});
        return InstrumentFailure(errors, context, query);
    }
    ViStatus Read(std::size_t i, std::string_view header, double& value) {
        return Query(i, header, "a number", [&](std::string_view reply) {
            const auto number = ParseNumberReply(reply);
            if (number) value = *number;
            return number.has_value();
        });
    }
    ViStatus Read(std::size_t i, std::string_view header, bool& value) {
        return Query(i, header, "a boolean (1 or 0)", [&](std::string_view reply) {
            const auto flag = ParseBooleanReply(reply);
            if (flag) value = *flag;
            return flag.has_value();
        });
    }
    ViStatus Read(std::size_t i, std::string_view header, std::uint32_t& value) {
        return Query(i, header, "a register value", [&](std::string_view reply) {
            const auto bits = ParseRegisterReply(reply);
            if (bits) value = *bits;
            return bits.has_value();
        });
    }
    /// A mode answer ("CV", quoted or not): a word.
    ViStatus ReadWord(std::size_t i, std::string_view header, std::string& word) {
        return Query(i, header, "a mode keyword", [&](std::string_view reply) {
            const auto text = Unquoted(Trim(reply));
            if (text.empty()) return false;
            for (const char c : text)
                if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
            word = std::string(text);
            return true;
        });
    }
    ViStatus ReadState(std::size_t i, ViInt32 state, bool& in) {
        const StateProbe& probe = instrument_.states[Index(state)];
        if (probe.query.empty())
            return Fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                        OutputLabel(i) + ": the instrument offers no way to read output state " +
                            std::to_string(state) + " that the profile " +
                            std::string(profile_.name) + " knows (see docs/scpi-supplies.md)");
        const std::string query = WithOutputNumber(probe.query, i + 1);
        if (!probe.keyword.empty()) {
            std::string word;
            if (const ViStatus s = ReadWord(i, query, word)) return s;
            in = EqualsNoCase(word, probe.keyword);
            return VI_SUCCESS;
        }
        if (probe.bit == 0) return Read(i, query, in);
        std::uint32_t bits = 0;
        if (const ViStatus s = Read(i, query, bits)) return s;
        in = (bits & probe.bit) != 0;
        return VI_SUCCESS;
    }
    ViStatus ReadBehavior(std::size_t i, ViInt32& value) {
        bool trip = false;
        if (const ViStatus s = Read(i, SettingQuery(IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR), trip))
            return s;
        value = trip ? IVIDCPWR_VAL_CURRENT_TRIP : IVIDCPWR_VAL_CURRENT_REGULATE;
        return VI_SUCCESS;
    }
    ViStatus ReadTriggerSource(std::size_t i, ViInt32& value) {
        return Query(i, SettingQuery(IVIDCPWR_ATTR_TRIGGER_SOURCE), "IMMediate, EXTernal or BUS",
                     [&](std::string_view reply) {
                         const auto found = ParseKeywordReply(kTriggerSourceMnemonics, reply);
                         if (found) value = static_cast<ViInt32>(*found);
                         return found.has_value();
                     });
    }

    const ScpiProfile& profile_;
    const CommandSpellings& commands_;
    LearntInstrument instrument_;
    std::unique_ptr<ScpiLink> link_;
    ScpiLink::Result lastResult_ = ScpiLink::Result::Ok;
    /// The first instrument error of the last failed call, as the instrument wrote it.
    std::string instrumentError_;
    /// An exchange went wrong since the error queue was last read to its end.
    bool errorsLeft_ = false;
};

}  // namespace

ViStatus LinkStatus(ScpiLink::Result result) {
    switch (result) {
        case ScpiLink::Result::Ok:
            return VI_SUCCESS;
        case ScpiLink::Result::ConnectFailed:
            return TQSCPIDCPWR_ERROR_CONNECT;
        case ScpiLink::Result::Timeout:
            return TQSCPIDCPWR_ERROR_TIMEOUT;
        case ScpiLink::Result::Closed:
            return TQSCPIDCPWR_ERROR_CONNECTION_CLOSED;
        case ScpiLink::Result::TooLong:
            return TQSCPIDCPWR_ERROR_REPLY_TOO_LONG;
        case ScpiLink::Result::Unasked:
            return TQSCPIDCPWR_ERROR_BAD_REPLY;
        case ScpiLink::Result::Cancelled:
            return TQSCPIDCPWR_ERROR_CANCELLED;
    }
    return TQSCPIDCPWR_ERROR_CONNECTION_CLOSED;
}

std::unique_ptr<ISpecificDriver> MakeScpiSupply(LearntInstrument instrument,
                                                std::unique_ptr<ScpiLink> link) {
    return std::make_unique<ScpiSupply>(std::move(instrument), std::move(link));
}

}  // namespace tqivi::scpi
