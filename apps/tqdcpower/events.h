// The events a run shows (the control's six, plus the host's trigger and close steps) and
// their text and JSON lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/plain_text.h"

namespace tqivi::cli {

enum class EventKind {
    Initialized,
    Configured,
    OutputStateChanged,
    MeasureComplete,
    IviError,
    IviWarning,
    /// The host called Initiate and SendSoftwareTrigger.
    Triggered,
    /// The host closed the session.
    SessionClosed,
    /// The instrument still does not answer: one per poll in place of the errors that repeat
    /// the one shown in full when it stopped (code and description: the latest of them).
    LinkLost,
};

struct Event {
    EventKind kind = EventKind::Initialized;
    /// Loop time since the bench was set up.
    std::chrono::milliseconds time{0};
    /// Channel position from 1, and its name (state and measurement events).
    std::int32_t channel = 0;
    std::string channelName{};
    /// Output state type or measurement type.
    std::int32_t type = 0;
    /// The new output state.
    bool on = false;
    /// The measured value.
    double value = 0.0;
    /// Errors and warnings.
    std::int32_t code = 0;
    std::string source{};
    std::string description{};
    /// LinkLost: --reconnect opens the session again once the instrument answers.
    bool reconnecting = false;
};

std::string_view EventName(EventKind kind);
/// "CV", "CC", "OV", "OC", "UNREG"; empty for a type outside 0..4.
std::string_view StateName(std::int32_t stateType);
/// "voltage" or "current"; empty for another type.
std::string_view MeasurementName(std::int32_t measurementType);

/// One JSON object, without the line end.
std::string JsonLine(const Event& event);
/// One line for people, without the line end; control characters become blanks.
std::string TextLine(const Event& event);
/// The first clause of an error's description, at most 80 characters, with its code: what a
/// LinkLost line says.
std::string ShortReason(std::int32_t code, std::string_view description);
/// "-31614 in TQIviDCPower1.Init: The specified ...", the way errors are shown everywhere.
std::string ErrorSummary(std::int32_t code, std::string_view source, std::string_view description);

}  // namespace tqivi::cli
