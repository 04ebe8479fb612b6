/*
 * Turns an Event into the one-line JSON and text forms the views print, with helpers that name
 * event kinds, output state types and measurement types. JsonLine and TextLine share those naming
 * helpers and fall back to the raw number when a type has no name. Errors and warnings are
 * summarised by ErrorSummary, and link losses by the shorter ShortReason.
 */
#include "tqdcpower/events.h"

#include <array>

#include "tqdcpower/json.h"
#include "tqivi/enums.h"

namespace tqivi::cli {

namespace {

// Indexed by the output state type; StateName checks the bounds before indexing.
constexpr std::array<std::string_view, 5> kStateNames{"CV", "CC", "OV", "OC", "UNREG"};

// The name when there is one, else the number, so an unknown type still shows.
std::string TypeText(std::string_view name, std::int32_t type) {
    return name.empty() ? std::to_string(type) : std::string(name);
}

}  // namespace

std::string_view EventName(EventKind kind) {
    switch (kind) {
        case EventKind::Initialized:
            return "Initialized";
        case EventKind::Configured:
            return "Configured";
        case EventKind::OutputStateChanged:
            return "OutputStateChanged";
        case EventKind::MeasureComplete:
            return "MeasureComplete";
        case EventKind::IviError:
            return "IviError";
        case EventKind::IviWarning:
            return "IviWarning";
        case EventKind::Triggered:
            return "Triggered";
        case EventKind::SessionClosed:
            return "SessionClosed";
        case EventKind::LinkLost:
            return "LinkLost";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "";
}

std::string_view StateName(std::int32_t stateType) {
    // Negative and too-large types give an empty name rather than reading past the array.
    if (stateType < 0 || stateType >= static_cast<std::int32_t>(kStateNames.size())) return "";
    return kStateNames[static_cast<std::size_t>(stateType)];
}

std::string_view MeasurementName(std::int32_t measurementType) {
    switch (measurementType) {
        case tqividcpowerMeasureVoltage:
            return "voltage";
        case tqividcpowerMeasureCurrent:
            return "current";
        default:
            return "";
    }
}

std::string ErrorSummary(std::int32_t code, std::string_view source, std::string_view description) {
    return std::to_string(code) + " in " + std::string(source) + ": " + std::string(description);
}

std::string ShortReason(std::int32_t code, std::string_view description) {
    constexpr std::size_t kLongest = 80;
    // Cuts at the first ';' or newline (npos keeps the whole text), then at the first sentence end
    // ". ". For example, "Timeout. Check cable; retry" gives "Timeout".
    std::string_view clause = description.substr(0, description.find_first_of(";\n"));
    clause = clause.substr(0, clause.find(". "));
    // The 80-character cut is made before OneLine, and "..." is appended only when the clause was
    // longer than that.
    std::string reason = OneLine(clause.substr(0, kLongest));
    if (clause.size() > kLongest) reason += "...";
    return std::to_string(code) + " " + reason;
}

std::string JsonLine(const Event& event) {
    std::string line = "{\"event\":" + JsonString(EventName(event.kind));
    // Adds the channel number and name; only the state and measurement events use it.
    const auto channel = [&] {
        line += ",\"channel\":" + std::to_string(event.channel);
        line += ",\"name\":" + JsonString(event.channelName);
    };
    switch (event.kind) {
        case EventKind::OutputStateChanged: {
            channel();
            const std::string_view state = StateName(event.type);
            // A state type without a name is written as a bare JSON number, a named one as a JSON
            // string.
            line +=
                ",\"state\":" + (state.empty() ? std::to_string(event.type) : JsonString(state));
            line += event.on ? ",\"on\":true" : ",\"on\":false";
            break;
        }
        case EventKind::MeasureComplete: {
            channel();
            const std::string_view type = MeasurementName(event.type);
            line += ",\"type\":" + (type.empty() ? std::to_string(event.type) : JsonString(type));
            line += ",\"value\":" + JsonNumber(event.value);
            break;
        }
        case EventKind::IviError:
        case EventKind::IviWarning:
            line += ",\"code\":" + std::to_string(event.code);
            line += ",\"source\":" + JsonString(event.source);
            line += ",\"description\":" + JsonString(event.description);
            break;
        case EventKind::LinkLost:
            line += ",\"code\":" + std::to_string(event.code);
            line += ",\"description\":" + JsonString(event.description);
            line += event.reconnecting ? ",\"reconnecting\":true" : ",\"reconnecting\":false";
            break;
        default:
            break;
    }
    // Every line, whatever its kind, ends with the loop time in milliseconds.
    line += ",\"time_ms\":" + std::to_string(event.time.count()) + "}";
    return line;
}

std::string TextLine(const Event& event) {
    // The time in seconds, left-padded to at least eight characters so that short times line up; a
    // longer text is left as it is.
    std::string line = FormatNumber(static_cast<double>(event.time.count()) / 1000.0, 3);
    line.insert(0, line.size() < 8 ? 8 - line.size() : 0, ' ');
    line += " s  ";
    switch (event.kind) {
        case EventKind::OutputStateChanged:
            line += OneLine(event.channelName) + "  " +
                    TypeText(StateName(event.type), event.type) + (event.on ? " on" : " off");
            break;
        case EventKind::MeasureComplete: {
            const std::string_view type = MeasurementName(event.type);
            // A unit is added only for the two known measurement types; any other type gets none.
            const char* unit = event.type == tqividcpowerMeasureVoltage   ? " V"
                               : event.type == tqividcpowerMeasureCurrent ? " A"
                                                                          : "";
            line += OneLine(event.channelName) + "  " + TypeText(type, event.type) + " " +
                    FormatNumber(event.value, 3) + unit;
            break;
        }
        case EventKind::IviError:
        case EventKind::IviWarning:
            line += std::string(EventName(event.kind)) + " " +
                    OneLine(ErrorSummary(event.code, event.source, event.description));
            break;
        case EventKind::LinkLost:
            line += "link lost: " + ShortReason(event.code, event.description) +
                    (event.reconnecting ? "; reconnecting" : "");
            break;
        case EventKind::Triggered:
            line += "Triggered (Initiate, SendSoftwareTrigger)";
            break;
        default:
            // Initialized, Configured and SessionClosed show only their name.
            line += EventName(event.kind);
            break;
    }
    return line;
}

}  // namespace tqivi::cli
