// Opening a SCPI session: connect, identify, reset and clear the instrument, and learn from it
// what the profile cannot know (how many outputs, their limits, whether ranges exist).
#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/scpi/scpi_connect.h"
#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_reply.h"
#include "driver/scpi/scpi_session.h"
#include "driver/scpi/scpi_setup.h"
#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi/scpi_supply.h"
#include "driver/scpi/scpi_syntax.h"
#include "text/ascii.h"

namespace tqivi {

namespace {

using scpi::ScpiLink;
using scpi::ScpiProfile;

/// Entries read from the queue at Init at most with errors=keep.
constexpr std::size_t kMaxEarlierErrors = 100;
/// Entries read at most after a refused probe (its lines queue one error each).
constexpr std::size_t kMaxProbeErrors = 16;

/// Opens the connection and brings the instrument to a known state.
class Opener {
public:
    Opener(const DriverSetup& setup, std::string& elaboration)
        : setup_(setup), elaboration_(elaboration) {}

    ViStatus Open(std::unique_ptr<ISpecificDriver>& session) {
        std::string problem;
        const auto resource = scpi::ParseScpiResource(setup_.resource, problem);
        if (!resource) return Fail(TQSCPIDCPWR_ERROR_BAD_RESOURCE, problem);
        const auto options = scpi::ParseScpiOptions(setup_.options, problem);
        if (!options) return Fail(IVIDCPWR_ERROR_BAD_OPTION, problem);

        auto transport = std::make_unique<scpi::ScpiTransport>();
        if (const auto r =
                transport->Open(scpi::OpenScpiConnection(*resource, *options), options->timeout);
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
            if (identity) link->SetIdentity(identity_ = std::string(scpi::TrimBlanks(reply)));
            if (profile == nullptr) {
                profile = &scpi::MatchProfile(reply);
                link->SetUnsolicited(profile->unsolicited);
            }
        }
        if (setup_.reset && link->Send("*RST") != ScpiLink::Result::Ok)
            return IoFailure(*link, "*RST");
        scpi::LearntInstrument instrument;
        instrument.profile = profile;
        if (options->keepErrors) {
            if (const ViStatus s = ReadQueue(*link, *profile, instrument.unclaimedErrors)) return s;
        }
        // A fresh session starts with an empty error queue, so that the first error it reads
        // is its own; *OPC? waits for the reset and proves the instrument answers.
        if (link->Send("*CLS") != ScpiLink::Result::Ok) return IoFailure(*link, "*CLS");
        if (const ViStatus s = Ask(*link, "*OPC?", reply)) return s;
        if (scpi::ParseNumberReply(reply) != 1.0)
            return Fail(TQSCPIDCPWR_ERROR_BAD_REPLY,
                        "the reply " + scpi::Printable(reply) + " to \"*OPC?\" is not 1");

        if (const ViStatus s = Learn(*link, instrument)) return s;
        if (const ViStatus s = LearnStates(*link, instrument)) return s;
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
                       std::deque<scpi::InstrumentError>& errors,
                       std::size_t most = kMaxEarlierErrors) {
        for (std::size_t read = 0; read < most; ++read) {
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
    /// nothing when the instrument refused; then every error the lines queued (the select line's
    /// as well as the query's) is read and dropped, so the session starts with an empty queue.
    ViStatus Probe(ScpiLink& link, const ScpiProfile& profile, std::vector<std::string> lines,
                   std::optional<std::string>& answer) {
        answer.reset();
        lines.emplace_back(profile.commands.errorQuery);
        std::string reply;
        if (const auto r = link.Ask(lines, reply, false); r != ScpiLink::Result::Ok)
            return IoFailure(link, lines[lines.size() - 2], r);
        if (const auto error = scpi::ParseErrorReply(reply)) {  // refused: no answer came
            return error->code == 0 ? VI_SUCCESS : DropQueue(link, profile);
        }
        std::string after;
        if (const auto r = link.ReadReply(after); r != ScpiLink::Result::Ok)
            return IoFailure(link, profile.commands.errorQuery, r);
        const auto error = scpi::ParseErrorReply(after);
        if (!error) {
            link.LoseStep();
            return DropQueue(link, profile);
        }
        if (error->code != 0) return DropQueue(link, profile);
        answer = std::move(reply);
        return VI_SUCCESS;
    }
    /// Reads the error queue to its end and forgets what it held: errors of Init's own probes.
    ViStatus DropQueue(ScpiLink& link, const ScpiProfile& profile) {
        std::deque<scpi::InstrumentError> dropped;
        return ReadQueue(link, profile, dropped, kMaxProbeErrors);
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

    /// How each output state is read. A profile that learns them asks each query of
    /// kLearntStateSources once, on the first output, and keeps the ones answered sensibly; its
    /// own states count only for an instrument of its own identity. States no source reads stay
    /// unknown, never guessed.
    ViStatus LearnStates(ScpiLink& link, scpi::LearntInstrument& instrument) {
        const ScpiProfile& profile = *instrument.profile;
        if (!profile.learnsStates || SameModel(identity_, profile.identity)) {
            instrument.states = profile.states;
            return VI_SUCCESS;
        }
        for (const auto& source : scpi::kLearntStateSources) {
            std::vector<std::string_view> asked;
            for (const scpi::StateProbe& probe : source) {
                if (probe.query.empty() || std::ranges::find(asked, probe.query) != asked.end())
                    continue;
                asked.push_back(probe.query);
                std::optional<std::string> answer;
                if (const ViStatus s = Probe(
                        link, profile, Addressed(profile, 0, std::string(probe.query)), answer))
                    return s;
                if (!answer || !Sensible(probe, *answer)) continue;
                // Every state this query reads that no earlier source does.
                for (std::size_t state = 0; state < source.size(); ++state)
                    if (source[state].query == probe.query &&
                        instrument.states[state].query.empty())
                        instrument.states[state] = source[state];
            }
        }
        return VI_SUCCESS;
    }
    static bool Sensible(const scpi::StateProbe& probe, std::string_view answer) {
        if (probe.keyword.empty()) return scpi::ParseBooleanReply(answer).has_value();
        const auto word = scpi::Unquoted(scpi::TrimBlanks(answer));
        for (const auto keyword : scpi::kModeKeywords)
            if (EqualsNoCase(word, keyword)) return true;
        return false;
    }
    /// Whether two identities name the same maker and model.
    static bool SameModel(std::string_view identity, std::string_view other) {
        const auto a = scpi::ParseIdentity(identity);
        const auto b = scpi::ParseIdentity(other);
        return a && b && EqualsNoCase(a->manufacturer, b->manufacturer) &&
               EqualsNoCase(a->model, b->model);
    }

    const DriverSetup& setup_;
    std::string& elaboration_;
    std::string identity_;  ///< the *IDN? answer, when asked
};

}  // namespace

ViStatus OpenScpiSupply(const DriverSetup& setup, std::unique_ptr<ISpecificDriver>& session,
                        std::string& elaboration) {
    session.reset();
    return Opener(setup, elaboration).Open(session);
}

}  // namespace tqivi
