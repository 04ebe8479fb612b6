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
#include "driver/scpi/scpi_setup.h"
#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi/scpi_syntax.h"
#include "driver/scpi/scpi_transport.h"
#include "driver/specific/output_attributes.h"
#include "driver/specific/specific_driver_base.h"
#include "driver/specific/status_texts.h"
#include "driver/specific/supply_capabilities.h"

namespace tqivi {

namespace {

using scpi::Addressing;
using scpi::CommandSpellings;
using scpi::ScpiChannel;
using scpi::ScpiProfile;
using scpi::ScpiTransport;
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

ViStatus StatusOf(ScpiTransport::Result result) {
    switch (result) {
        case ScpiTransport::Result::Ok:
            return VI_SUCCESS;
        case ScpiTransport::Result::ConnectFailed:
            return TQSCPIDCPWR_ERROR_CONNECT;
        case ScpiTransport::Result::Timeout:
            return TQSCPIDCPWR_ERROR_TIMEOUT;
        case ScpiTransport::Result::Closed:
            return TQSCPIDCPWR_ERROR_CONNECTION_CLOSED;
        case ScpiTransport::Result::TooLong:
            return TQSCPIDCPWR_ERROR_REPLY_TOO_LONG;
    }
    return TQSCPIDCPWR_ERROR_CONNECTION_CLOSED;
}

/// One connection to an instrument, spoken to in the dialect of one profile. Every call works
/// on the instrument directly; nothing is cached, so the readings are the instrument's own.
class ScpiSupply final : public SpecificDriverBase {
public:
    ScpiSupply(const ScpiProfile& profile, std::unique_ptr<ScpiTransport> link)
        : SpecificDriverBase(
              {.prefix = kScpiDriverPrefix,
               .name = "the SCPI driver",
               .lacksGroup = "which the profile " + std::string(profile.name) + " does not have",
               .readOnly = TQSCPIDCPWR_ERROR_ATTRIBUTE_READ_ONLY,
               .groups = sim::GroupSet(profile.groups),
               .simulate = false,  // a real instrument answers
               .classVersion = kClassSpecMajorVersion}),
          profile_(profile),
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
            const auto& header =
                current ? profile_.commands.currentRange : profile_.commands.voltageRange;
            if (header.empty()) {
                // One range spans the output's limits: a value inside them selects it.
                const auto& limits = Channel(i).limits;
                return current ? CheckValue(i, "current range", "A", limits.current, range)
                               : CheckValue(i, "voltage range", "V", limits.voltage, range);
            }
            if (const ViStatus s = CheckFinite(i, "range", range)) return s;
            return Configure(i, {{header, scpi::FormatNumber(range)}});
        });
    }

    ViStatus ConfigureCurrentLimit(ViConstString channel, ViInt32 behavior,
                                   ViReal64 limit) override {
        return OnOutput(Function::ConfigureCurrentLimit, channel, [&](std::size_t i) {
            if (const ViStatus s = CheckValue(i, sim::kCurrentLimitBehavior.name, {},
                                              sim::kCurrentLimitBehavior.range, behavior))
                return s;
            if (const ViStatus s = CheckFinite(i, "current limit", limit)) return s;
            return Configure(i, {{profile_.commands.currentLimit, scpi::FormatNumber(limit)},
                                 {profile_.commands.currentTrip,
                                  Boolean(behavior == IVIDCPWR_VAL_CURRENT_TRIP)}});
        });
    }

    ViStatus ConfigureOVP(ViConstString channel, ViBoolean enabled, ViReal64 limit) override {
        return OnOutput(Function::ConfigureOVP, channel, [&](std::size_t i) {
            if (const ViStatus s = CheckFinite(i, "OVP limit", limit)) return s;
            return Configure(i, {{profile_.commands.ovpLimit, scpi::FormatNumber(limit)},
                                 {profile_.commands.ovpState, Boolean(enabled != VI_FALSE)}});
        });
    }

    ViStatus ConfigureTriggerSource(ViConstString channel, ViInt32 source) override {
        return OnOutput(Function::ConfigureTriggerSource, channel, [&](std::size_t i) {
            if (const ViStatus s = CheckTriggerSource(i, source)) return s;
            return Configure(i, {{profile_.commands.triggerSource,
                                  std::string(profile_.triggerSources[Index(source)])}});
        });
    }
    ViStatus ConfigureTriggeredVoltageLevel(ViConstString channel, ViReal64 level) override {
        return SetLevel(Function::ConfigureTriggeredVoltageLevel, channel,
                        profile_.commands.triggeredVoltage, "triggered voltage level", level);
    }
    ViStatus ConfigureTriggeredCurrentLimit(ViConstString channel, ViReal64 limit) override {
        return SetLevel(Function::ConfigureTriggeredCurrentLimit, channel,
                        profile_.commands.triggeredCurrent, "triggered current limit", limit);
    }
    ViStatus ConfigureVoltageLevel(ViConstString channel, ViReal64 level) override {
        return SetLevel(Function::ConfigureVoltageLevel, channel, profile_.commands.voltageLevel,
                        "voltage level", level);
    }
    ViStatus ConfigureOutputEnabled(ViConstString channel, ViBoolean enabled) override {
        return OnOutput(Function::ConfigureOutputEnabled, channel, [&](std::size_t i) {
            return Configure(i, {{profile_.commands.outputState, Boolean(enabled != VI_FALSE)}});
        });
    }

    ViStatus Initiate() override {
        return Run(Function::Initiate, [&] { return Command(profile_.commands.initiate); });
    }
    ViStatus Abort() override {
        return Run(Function::Abort, [&] { return Command(profile_.commands.abort); });
    }
    ViStatus SendSoftwareTrigger() override {
        return Run(Function::SendSoftwareTrigger,
                   [&] { return Command(profile_.commands.softwareTrigger); });
    }

    ViStatus ResetOutputProtection(ViConstString channel) override {
        return OnOutput(Function::ResetOutputProtection, channel, [&](std::size_t i) {
            return Configure(i, {{profile_.commands.clearProtection, {}}});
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
            std::uint32_t condition = 0;
            if (const ViStatus s = Read(i, profile_.commands.questionableCondition, condition))
                return s;
            *inState =
                (condition & profile_.stateBits[Index(outputState)]) != 0 ? VI_TRUE : VI_FALSE;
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
                        measurementType == IVIDCPWR_VAL_MEASURE_CURRENT
                            ? profile_.commands.measureCurrent
                            : profile_.commands.measureVoltage,
                        *measurement);
        });
    }

    std::string ErrorMessage(ViStatus status) const override {
        if (status == TQSCPIDCPWR_ERROR_INSTRUMENT)
            return "The instrument reported an error: " + instrumentError_;
        return std::string(FindStatusText(kScpiStatusTexts, status));
    }

private:
    /// One command of a group: a header and its argument, already in the instrument's words.
    struct Setting {
        std::string_view header;
        std::string argument;
    };

    static std::size_t Index(ViInt32 value) { return static_cast<std::size_t>(value); }

    const ScpiChannel& Channel(std::size_t i) const { return profile_.channels[i]; }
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
            if (row.id == id) return std::string(profile_.commands.*row.header) + "?";
        return {};
    }

    std::size_t OutputCount() const override { return profile_.channels.size(); }
    /// Channel names are looked up in the profile's table; only the position goes further.
    std::string_view OutputName(std::size_t output) const override {
        return profile_.channels[output].name;
    }
    ViStatus UnknownChannel(std::string_view channel) override {
        return Fail(IVI_ERROR_BADCHANNELNAME,
                    "channel " + scpi::Printable(channel) + " is not an output of the profile " +
                        std::string(profile_.name) + " (" + OutputList() + ")");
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

    ViStatus SetLevel(Function function, ViConstString channel, std::string_view header,
                      std::string_view what, double value) {
        return OnOutput(function, channel, [&](std::size_t i) {
            if (const ViStatus s = CheckFinite(i, what, value)) return s;
            return Configure(i, {{header, scpi::FormatNumber(value)}});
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
    std::vector<std::string> Lines(std::size_t i, std::initializer_list<Setting> settings) const {
        std::vector<std::string> lines;
        lines.reserve(settings.size() + 2);
        if (profile_.addressing == Addressing::Select)
            lines.push_back(std::string(profile_.commands.select) + " " + std::to_string(i + 1));
        for (const auto& s : settings) lines.push_back(Line(i, s.header, s.argument));
        return lines;
    }

    /// A transport failure as a status; a session broken before this call says so.
    ViStatus IoFailure(std::string_view line, bool brokenBefore) {
        const ViStatus status = StatusOf(link_->Failure());
        if (brokenBefore)
            return Fail(status, "the connection failed earlier (" + link_->Problem() +
                                    "); close the session and initialize again");
        return Fail(status, scpi::Printable(line) + ": " + link_->Problem());
    }
    /// Sends the lines together and reads the reply to the last one, a query.
    ViStatus Ask(std::span<const std::string> lines, std::string& reply) {
        const bool broken = link_->Failure() != ScpiTransport::Result::Ok;
        if (link_->Query(lines, reply) != ScpiTransport::Result::Ok)
            return IoFailure(Joined(lines), broken);
        return VI_SUCCESS;
    }
    /// "INST:NSEL 1; OUTP 1" for elaborations.
    static std::string Joined(std::span<const std::string> lines) {
        std::string text;
        for (const auto& line : lines) text.append(text.empty() ? "" : "; ").append(line);
        return text;
    }

    /// Sends lines, then reads the error queue: an instrument error becomes
    /// TQSCPIDCPWR_ERROR_INSTRUMENT with the instrument's text. The first error query goes out
    /// with the lines.
    ViStatus SendChecked(std::vector<std::string> lines, const std::string& context) {
        const std::size_t group = lines.size();
        lines.emplace_back(profile_.commands.errorQuery);
        std::span<const std::string> ask = lines;
        std::vector<scpi::InstrumentError> errors;
        for (int read = 0; read < kMaxErrorsRead; ++read) {
            std::string reply;
            if (const ViStatus s = Ask(ask, reply)) return s;
            ask = ask.last(1);
            auto error = scpi::ParseErrorReply(reply);
            if (!error)
                return BadReply(profile_.commands.errorQuery, reply,
                                "an error queue entry (<code>,\"<text>\")");
            if (error->code == 0) break;
            errors.push_back(std::move(*error));
        }
        if (errors.empty()) return VI_SUCCESS;
        instrumentError_ = scpi::FormatErrorReply(errors.front());
        std::string text = context + (context.empty() ? "" : ": ") +
                           Joined(std::span(lines).first(group)) + " -> ";
        for (std::size_t e = 0; e < errors.size(); ++e)
            text += (e == 0 ? "" : ", ") + scpi::FormatErrorReply(errors[e]);
        return Fail(TQSCPIDCPWR_ERROR_INSTRUMENT, std::move(text));
    }
    ViStatus Configure(std::size_t i, std::initializer_list<Setting> settings) {
        return SendChecked(Lines(i, settings), OutputLabel(i));
    }
    ViStatus Command(std::string_view header) { return SendChecked({std::string(header)}, {}); }

    ViStatus BadReply(std::string_view query, std::string_view reply, std::string_view expected) {
        return Fail(TQSCPIDCPWR_ERROR_BAD_REPLY, "the reply " + scpi::Printable(reply) + " to " +
                                                     scpi::Printable(query) + " is not " +
                                                     std::string(expected));
    }

    /// Sends a query for output i and hands its reply to parse; nothing of a failed query is
    /// kept.
    template <class Parse>
    ViStatus Query(std::size_t i, std::string_view header, std::string_view expected,
                   Parse&& parse) {
        const auto lines = Lines(i, {{header, {}}});
        std::string reply;
        if (const ViStatus s = Ask(lines, reply)) return s;
        if (!parse(reply)) return BadReply(lines.back(), reply, expected);
        return VI_SUCCESS;
    }
    ViStatus Read(std::size_t i, std::string_view header, double& value) {
        return Query(i, header, "a number", [&](std::string_view reply) {
            const auto number = scpi::ParseNumberReply(reply);
            if (number) value = *number;
            return number.has_value();
        });
    }
    ViStatus Read(std::size_t i, std::string_view header, bool& value) {
        return Query(i, header, "a boolean (1 or 0)", [&](std::string_view reply) {
            const auto flag = scpi::ParseBooleanReply(reply);
            if (flag) value = *flag;
            return flag.has_value();
        });
    }
    ViStatus Read(std::size_t i, std::string_view header, std::uint32_t& value) {
        return Query(i, header, "a register value", [&](std::string_view reply) {
            const auto bits = scpi::ParseRegisterReply(reply);
            if (bits) value = *bits;
            return bits.has_value();
        });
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
                         const auto found =
                             scpi::ParseKeywordReply(scpi::kTriggerSourceMnemonics, reply);
                         if (found) value = static_cast<ViInt32>(*found);
                         return found.has_value();
                     });
    }

    const ScpiProfile& profile_;
    std::unique_ptr<ScpiTransport> link_;
    /// The first instrument error of the last failed command group, as the instrument wrote it.
    std::string instrumentError_;
};

/// Opens the connection and brings the instrument to a known state; fills profile.
class Opener {
public:
    Opener(const DriverSetup& setup, std::string& elaboration)
        : setup_(setup), elaboration_(elaboration) {}

    ViStatus Open(std::unique_ptr<ISpecificDriver>& session) {
        std::string problem;
        const auto address = scpi::ParseSocketResource(setup_.resource, problem);
        if (!address) return Fail(TQSCPIDCPWR_ERROR_BAD_RESOURCE, problem);
        const auto options = scpi::ParseScpiOptions(setup_.options, problem);
        if (!options) return Fail(IVIDCPWR_ERROR_BAD_OPTION, problem);

        auto link = std::make_unique<ScpiTransport>();
        if (link->Connect(address->host, address->port, options->timeout) !=
            ScpiTransport::Result::Ok)
            return Fail(TQSCPIDCPWR_ERROR_CONNECT, "cannot connect to " + link->Problem());

        const ScpiProfile* profile = options->profile;
        std::string reply;
        if (setup_.idQuery || profile == nullptr) {
            if (const ViStatus s = Ask(*link, "*IDN?", reply)) return s;
            if (!scpi::ParseIdentity(reply))
                return Fail(TQSCPIDCPWR_ERROR_BAD_REPLY,
                            "the reply " + scpi::Printable(reply) +
                                " to \"*IDN?\" is not an identity (four fields separated by "
                                "commas); give the option profile= to skip the query");
            if (profile == nullptr) profile = &scpi::MatchProfile(reply);
        }
        if (setup_.reset && link->Send("*RST") != ScpiTransport::Result::Ok)
            return IoFailure(*link, "*RST");
        // A fresh session starts with an empty error queue, so that the first error it reads
        // is its own; *OPC? waits for the reset and proves the instrument answers.
        if (link->Send("*CLS") != ScpiTransport::Result::Ok) return IoFailure(*link, "*CLS");
        if (const ViStatus s = Ask(*link, "*OPC?", reply)) return s;
        if (scpi::ParseNumberReply(reply) != 1.0)
            return Fail(TQSCPIDCPWR_ERROR_BAD_REPLY,
                        "the reply " + scpi::Printable(reply) + " to \"*OPC?\" is not 1");
        session = std::make_unique<ScpiSupply>(*profile, std::move(link));
        return VI_SUCCESS;
    }

private:
    ViStatus Fail(ViStatus status, const std::string& problem) {
        elaboration_ = setup_.logicalName.empty() ? problem : setup_.logicalName + ": " + problem;
        return status;
    }
    ViStatus IoFailure(const ScpiTransport& link, std::string_view line) {
        return Fail(StatusOf(link.Failure()), scpi::Printable(line) + ": " + link.Problem());
    }
    ViStatus Ask(ScpiTransport& link, std::string_view line, std::string& reply) {
        if (link.Query(line, reply) != ScpiTransport::Result::Ok) return IoFailure(link, line);
        return VI_SUCCESS;
    }

    const DriverSetup& setup_;
    std::string& elaboration_;
};

}  // namespace

ViStatus OpenScpiSupply(const DriverSetup& setup, std::unique_ptr<ISpecificDriver>& session,
                        std::string& elaboration) {
    session.reset();
    return Opener(setup, elaboration).Open(session);
}

}  // namespace tqivi
