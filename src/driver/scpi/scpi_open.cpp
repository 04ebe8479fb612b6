// Opening a SCPI session: connect, identify, reset and clear the instrument, and learn from it
// what the profile cannot know (how many outputs, their limits, whether ranges exist).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_reply.h"
#include "driver/scpi/scpi_session.h"
#include "driver/scpi/scpi_setup.h"
#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi/scpi_supply.h"
#include "driver/scpi/scpi_syntax.h"

namespace tqivi {

namespace {

using scpi::ScpiLink;
using scpi::ScpiProfile;

/// Entries read from the queue at Init at most with errors=keep.
constexpr std::size_t kMaxEarlierErrors = 100;

/// Opens the connection and brings the instrument to a known state.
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

        auto transport = std::make_unique<scpi::ScpiTransport>();
        if (const auto r = transport->Connect(address->host, address->port, options->timeout);
            r != ScpiLink::Result::Ok)
            return Fail(r == ScpiLink::Result::Cancelled ? TQSCPIDCPWR_ERROR_CANCELLED
                                                         : TQSCPIDCPWR_ERROR_CONNECT,
                        "cannot connect to " + transport->Problem());

        const ScpiProfile* profile = options->profile;
        // Until the profile is known, every line starting "**" counts as unsolicited: no reply
        // to *IDN? or *OPC? starts so.
        auto link = std::make_unique<ScpiLink>(std::move(transport),
                                               profile != nullptr ? profile->unsolicited : "**");
        std::string reply;
        if (setup_.idQuery || profile == nullptr) {
            if (const ViStatus s = Ask(*link, "*IDN?", reply)) return s;
            const bool identity = scpi::ParseIdentity(reply).has_value();
            if (!identity && profile == nullptr)
                return Fail(TQSCPIDCPWR_ERROR_BAD_REPLY,
                            "the reply " + scpi::Printable(reply) +
                                " to \"*IDN?\" is not an identity (at least four fields "
                                "separated by commas); give the option profile= to skip the "
                                "query");
            if (identity) link->SetIdentity(std::string(scpi::TrimBlanks(reply)));
            if (profile == nullptr) {
                profile = &scpi::MatchProfile(reply);
                link->SetUnsolicited(profile->unsolicited);
            }
        }
        if (setup_.reset && link->Send("*RST") != ScpiLink::Result::Ok)
            return IoFailure(*link, "*RST");
        std::vector<scpi::InstrumentError> earlier;
        if (options->keepErrors) {
            if (const ViStatus s = ReadQueue(*link, *profile, earlier)) return s;
        }
        // A fresh session starts with an empty error queue, so that the first error it reads
        // is its own; *OPC? waits for the reset and proves the instrument answers.
        if (link->Send("*CLS") != ScpiLink::Result::Ok) return IoFailure(*link, "*CLS");
        if (const ViStatus s = Ask(*link, "*OPC?", reply)) return s;
        if (scpi::ParseNumberReply(reply) != 1.0)
            return Fail(TQSCPIDCPWR_ERROR_BAD_REPLY,
                        "the reply " + scpi::Printable(reply) + " to \"*OPC?\" is not 1");

        scpi::LearntInstrument instrument{profile, {}, false, false, std::move(earlier)};
        if (const ViStatus s = Learn(*link, instrument)) return s;
        session = scpi::MakeScpiSupply(std::move(instrument), std::move(link));
        return VI_SUCCESS;
    }

private:
    ViStatus Fail(ViStatus status, const std::string& problem) {
        elaboration_ = setup_.logicalName.empty() ? problem : setup_.logicalName + ": " + problem;
        return status;
    }
    ViStatus IoFailure(const ScpiLink& link, std::string_view line, ScpiLink::Result result = {}) {
        const auto failure = link.Failure() != ScpiLink::Result::Ok ? link.Failure() : result;
        return Fail(scpi::LinkStatus(failure), scpi::Printable(line) + ": " + link.Problem());
    }
    ViStatus Ask(ScpiLink& link, std::string_view line, std::string& reply) {
        if (const auto r = link.Ask(line, reply); r != ScpiLink::Result::Ok)
            return IoFailure(link, line, r);
        return VI_SUCCESS;
    }

    /// The entries of the error queue, oldest first, until it says it is empty; at most
    /// kMaxEarlierErrors, so that an instrument that never does cannot hold Init.
    ViStatus ReadQueue(ScpiLink& link, const ScpiProfile& profile,
                       std::vector<scpi::InstrumentError>& errors) {
        for (std::size_t read = 0; read < kMaxEarlierErrors; ++read) {
            std::string reply;
            if (const ViStatus s = Ask(link, profile.commands.errorQuery, reply)) return s;
            auto error = scpi::ParseErrorReply(reply);
            if (!error)
                return Fail(TQSCPIDCPWR_ERROR_BAD_REPLY,
                            "the reply " + scpi::Printable(reply) + " to " +
                                scpi::Printable(profile.commands.errorQuery) +
                                " is not an error queue entry (<code>,\"<text>\")");
            if (error->code == 0) break;
            errors.push_back(std::move(*error));
        }
        return VI_SUCCESS;
    }

    /// Asks lines (the last a query) and the error query after them. Returns the answer, or
    /// nothing when the instrument refused (its error is read and dropped).
    ViStatus Probe(ScpiLink& link, const ScpiProfile& profile, std::vector<std::string> lines,
                   std::optional<std::string>& answer) {
        answer.reset();
        lines.emplace_back(profile.commands.errorQuery);
        std::string reply;
        if (const auto r = link.Ask(lines, reply, false); r != ScpiLink::Result::Ok)
            return IoFailure(link, lines[lines.size() - 2], r);
        if (scpi::ParseErrorReply(reply)) return VI_SUCCESS;  // refused: no answer came
        std::string after;
        if (const auto r = link.ReadReply(after); r != ScpiLink::Result::Ok)
            return IoFailure(link, profile.commands.errorQuery, r);
        const auto error = scpi::ParseErrorReply(after);
        if (!error || error->code != 0) {
            link.LoseStep();
            return VI_SUCCESS;
        }
        answer = std::move(reply);
        return VI_SUCCESS;
    }
    std::vector<std::string> Addressed(const ScpiProfile& profile, std::size_t output,
                                       std::string query) {
        std::vector<std::string> lines;
        if (profile.addressing == scpi::Addressing::Select)
            lines.push_back(std::string(profile.commands.select) + " " +
                            std::to_string(output + 1));
        if (profile.addressing == scpi::Addressing::ChannelList)
            query += (query.find(' ') == std::string::npos ? " (@" : ",(@") +
                     std::to_string(output + 1) + ")";
        lines.push_back(std::move(query));
        return lines;
    }

    ViStatus Learn(ScpiLink& link, scpi::LearntInstrument& instrument) {
        const ScpiProfile& profile = *instrument.profile;
        const auto& commands = profile.commands;
        instrument.channels.assign(profile.channels.begin(), profile.channels.end());
        std::optional<std::string> answer;
        if (!commands.outputCount.empty()) {
            if (const ViStatus s =
                    Probe(link, profile, {std::string(commands.outputCount)}, answer))
                return s;
            const auto count = answer ? scpi::ParseRegisterReply(*answer) : std::nullopt;
            if (count && *count >= 1 && *count < instrument.channels.size())
                instrument.channels.resize(*count);
        }
        if (profile.limitsByMaxQuery) {
            struct Limit {
                std::string_view header;
                sim::Range sim::OutputLimits::*range;
            };
            const Limit limits[] = {{commands.voltageLevel, &sim::OutputLimits::voltage},
                                    {commands.currentLimit, &sim::OutputLimits::current},
                                    {commands.ovpLimit, &sim::OutputLimits::ovp}};
            for (std::size_t i = 0; i < instrument.channels.size(); ++i) {
                for (const auto& limit : limits) {
                    if (const ViStatus s = Probe(
                            link, profile,
                            Addressed(profile, i, std::string(limit.header) + "? MAX"), answer))
                        return s;
                    const auto value = answer ? scpi::ParseNumberReply(*answer) : std::nullopt;
                    auto& range = instrument.channels[i].limits.*limit.range;
                    if (value && *value > range.min) range.max = *value;
                }
            }
        }
        const auto probeRange = [&](std::string_view header, bool& present) -> ViStatus {
            if (header.empty()) return VI_SUCCESS;
            if (const ViStatus s =
                    Probe(link, profile, Addressed(profile, 0, std::string(header) + "?"), answer))
                return s;
            present = answer && scpi::ParseNumberReply(*answer).has_value();
            return VI_SUCCESS;
        };
        if (const ViStatus s = probeRange(commands.voltageRange, instrument.voltageRanges))
            return s;
        return probeRange(commands.currentRange, instrument.currentRanges);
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
