// ScpiInstrument: the simulated supply's outputs behind a SCPI command tree, in one profile's
// identity and dialect. What the server runs for every line a client sends.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_reply.h"
#include "driver/simulated/simulated_options.h"
#include "driver/specific/output_model.h"
#include "serve/scpi_program.h"

namespace tqivi::scpi {

/// Errors the error queue holds; one more is replaced by -350 "Queue overflow".
inline constexpr std::size_t kErrorQueueSize = 32;

/// SCPI's own error numbers and texts, the ones the instrument reports.
struct StandardError {
    std::int32_t code;
    std::string_view text;
};

inline constexpr std::array kStandardErrors{
    StandardError{-100, "Command error"},
    StandardError{-102, "Syntax error"},
    StandardError{-104, "Data type error"},
    StandardError{-108, "Parameter not allowed"},
    StandardError{-109, "Missing parameter"},
    StandardError{-113, "Undefined header"},
    StandardError{-131, "Invalid suffix"},
    StandardError{-211, "Trigger ignored"},
    StandardError{-222, "Data out of range"},
    StandardError{-224, "Illegal parameter value"},
    StandardError{-350, "Queue overflow"},
    StandardError{-363, "Input buffer overrun"},
    StandardError{309, "Cannot initiate while in fixed mode"},
};

/// The outputs a served profile has: its channels and limits, reshaped by simulated-supply
/// options (only vmax, imax, ovpmax, pmax and load apply). Nothing and the problem in error for
/// a text the simulated supply refuses or a key that does not apply.
std::optional<std::vector<sim::OutputConfig>> ServedOutputs(const ScpiProfile& profile,
                                                            std::string_view options,
                                                            std::string& error);

class ScpiInstrument {
public:
    /// What belongs to one client connection rather than to the instrument.
    struct Connection {
        std::size_t selected = 0;  ///< the output INSTrument:NSELect chose, from 0
    };

    /// outputs: one per profile channel, in order (see ServedOutputs). Starts at power-on.
    /// identity: the *IDN? answer; empty for the profile's own.
    ScpiInstrument(const ScpiProfile& profile, std::vector<sim::OutputConfig> outputs,
                   std::string identity = {});

    /// Runs the commands of one line (without its line end). Returns the reply line (without
    /// "\n"; the answers of several queries joined by ";"), or nothing when no query answered.
    /// A command in error goes to the error queue and ends the line; it never shows in a reply.
    std::optional<std::string> Execute(std::string_view line, Connection& connection);
    /// Queues one of kStandardErrors, with detail after ";" when given; a family that announces
    /// its errors gets the in-band line too (see TakeNotices).
    void PushError(std::int32_t code, std::string_view detail = {});
    /// The in-band lines of the errors queued since the last call, each ended by "\r\n", to be
    /// sent before any reply.
    std::string TakeNotices();

    const ScpiProfile& Profile() const { return profile_; }
    const std::string& Identity() const { return identity_; }
    std::span<const sim::OutputModel> Outputs() const { return outputs_; }

private:
    struct Request;
    struct Row;

    std::int32_t Run(const ProgramCommand& command, const std::vector<std::string_view>& nodes,
                     Connection& connection, std::string& reply);
    std::int32_t RunCommon(const ProgramCommand& command, Connection& connection,
                           std::string& reply);
    /// IEEE 488.2 status: *ESR?, *STB?, *ESE, *SRE. Returns false for other words.
    bool RunStatus(std::string_view word, const ProgramCommand& command, std::string& reply,
                   std::int32_t& code);
    /// Whether the profile reads a state with a query of this row.
    bool OffersStateQuery(const Row& row) const;
    std::int32_t Addressed(const Row& row, const ProgramCommand& command, Connection& connection,
                           Request& request);
    void PowerOn();
    /// A keyword answer in the family's way: quoted or not.
    std::string KeywordReply(std::string_view keyword) const;

    // One handler per kind of command; each returns 0 or a SCPI error number.
    std::int32_t RealSetting(Request& request, std::string& reply);
    /// -222 for a protection limit below the level set or a level above the protection limit,
    /// in a family that refuses them; 0 otherwise.
    std::int32_t AgainstProtection(ViAttr id, const sim::OutputSettings& settings, double value);
    std::int32_t BooleanSetting(Request& request, std::string& reply);
    std::int32_t TripSetting(Request& request, std::string& reply);
    std::int32_t RangeSetting(Request& request, std::string& reply);
    std::int32_t TriggerSourceSetting(Request& request, std::string& reply);
    std::int32_t InitiateOutputs(Request& request, std::string& reply);
    std::int32_t AbortOutputs(Request& request, std::string& reply);
    std::int32_t ClearProtection(Request& request, std::string& reply);
    std::int32_t MeasureOutputs(Request& request, std::string& reply);
    std::int32_t StateRegister(Request& request, std::string& reply);
    std::int32_t RegulationMode(Request& request, std::string& reply);
    std::int32_t TripState(Request& request, std::string& reply);
    std::int32_t StepMode(Request& request, std::string& reply);
    std::int32_t MeasurePower(Request& request, std::string& reply);
    std::int32_t SelectOutput(Request& request, std::string& reply);
    std::int32_t OutputCount(Request& request, std::string& reply);
    std::int32_t NextError(Request& request, std::string& reply);
    std::int32_t ErrorCount(Request& request, std::string& reply);
    std::int32_t Version(Request& request, std::string& reply);
    /// Remote, local, beeper and the like: accepted, nothing to do for a served supply.
    std::int32_t Accepted(Request& request, std::string& reply);

    const ScpiProfile& profile_;
    std::string identity_;
    std::vector<sim::OutputConfig> configs_;
    std::vector<sim::OutputModel> outputs_;
    /// Per output: its levels follow a trigger (step mode), for families that need it.
    std::vector<bool> stepMode_;
    std::deque<InstrumentError> errors_;
    std::uint8_t eventStatus_ = 0;        ///< *ESR bits, cleared by reading
    std::uint8_t eventStatusEnable_ = 0;  ///< *ESE
    std::uint8_t serviceEnable_ = 0;      ///< *SRE
    /// Detail of the error the last handler returned, shown after ";" in the queue.
    std::string detail_;
    std::string notices_;
};

}  // namespace tqivi::scpi
