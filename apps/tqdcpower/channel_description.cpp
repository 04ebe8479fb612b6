/*
 * Turns an output description such as "CH1" or "CH1:v=5,i=0.5,enabled=on" into a
 * ChannelDescription whose fields are all optional, writes a channel's settings back out in the
 * same key syntax, and applies a description to a control channel. Two small tables map words to
 * range-mode and trigger-source values in both directions. Every parse failure is thrown as
 * std::invalid_argument, with a message that describes the fault. ApplyTo writes only the fields a
 * description sets, so unset ones keep the channel's current values.
 */
#include "tqdcpower/channel_description.h"

#include <charconv>
#include <optional>
#include <span>
#include <stdexcept>

#include "tqdcpower/values.h"
#include "tqivi/channel.h"
#include "tqivi/enums.h"

namespace tqivi::cli {

namespace {

// Pairs a word used on the command line with the enum value it stands for.
struct NamedValue {
    std::string_view name;
    std::int32_t value;
};

constexpr NamedValue kRangeModes[] = {
    {"auto", tqividcpowerAutomatic},
    {"current", tqividcpowerUseCurrentRange},
    {"voltage", tqividcpowerUseVoltageRange},
};

constexpr NamedValue kTriggerSources[] = {
    {"immediate", tqividcpowerTrigImmediate},
    {"external", tqividcpowerTrigExternal},
    {"software", tqividcpowerSoftwareTrig},
};

// A linear search that returns the first entry whose name matches exactly, case included, so
// "Auto" does not match "auto".
std::optional<std::int32_t> Named(std::span<const NamedValue> table, std::string_view text) {
    for (const NamedValue& entry : table)
        if (entry.name == text) return entry.value;
    return std::nullopt;
}

/// The value's name in table, or its number.
std::string NameOf(std::span<const NamedValue> table, std::int32_t value) {
    for (const NamedValue& entry : table)
        if (entry.value == value) return std::string(entry.name);
    return std::to_string(value);
}

// Only the three names are accepted here; unlike trigger sources, a number is rejected.
std::int32_t ParseRangeMode(std::string_view text) {
    if (const auto mode = Named(kRangeModes, text)) return *mode;
    throw std::invalid_argument("is auto, current or voltage, not " + Quoted(text));
}

// Names are tried before numbers, so "software" maps to its enum value and "3" is taken as a
// source number.
std::int32_t ParseTriggerSource(std::string_view text) {
    if (const auto source = Named(kTriggerSources, text)) return *source;
    if (const auto number = ParseInteger(text)) return *number;
    throw std::invalid_argument("is immediate, external, software or a source number, not " +
                                Quoted(text));
}

// These four helpers share one shape: they return the parsed value or throw a message that ends
// with the quoted text.
double Number(std::string_view text) {
    if (const auto value = ParseNumber(text)) return *value;
    throw std::invalid_argument("needs a number, not " + Quoted(text));
}

bool OnOff(std::string_view text) {
    if (const auto value = ParseOnOff(text)) return *value;
    throw std::invalid_argument("is on or off, not " + Quoted(text));
}

// Each key fills exactly one optional field through its own parser. Keys match exactly, so "V" or
// "volts" falls through to the unknown-key error, which lists kChannelDescriptionKeys.
void SetKey(ChannelDescription& described, std::string_view key, std::string_view value) {
    if (key == "v") return SetOnce(described.voltageLevel, key, value, Number);
    if (key == "i") return SetOnce(described.currentLimit, key, value, Number);
    if (key == "ovp") return SetOnce(described.ovpLimit, key, value, Number);
    if (key == "ovp-enabled") return SetOnce(described.ovpEnabled, key, value, OnOff);
    if (key == "trip") return SetOnce(described.trip, key, value, OnOff);
    if (key == "enabled") return SetOnce(described.outputEnabled, key, value, OnOff);
    if (key == "range-mode") return SetOnce(described.outputRangeMode, key, value, ParseRangeMode);
    if (key == "v-range") return SetOnce(described.voltageRange, key, value, Number);
    if (key == "i-range") return SetOnce(described.currentRange, key, value, Number);
    if (key == "trig-source")
        return SetOnce(described.triggerSource, key, value, ParseTriggerSource);
    if (key == "trig-v") return SetOnce(described.triggeredVoltageLevel, key, value, Number);
    if (key == "trig-i") return SetOnce(described.triggeredCurrentLimit, key, value, Number);
    throw std::invalid_argument("unknown key " + Quoted(key) +
                                " (keys: " + std::string(kChannelDescriptionKeys) + ")");
}

}  // namespace

// The name is everything before the first colon. "CH1" gives a name with no settings, while ":v=5"
// throws for the missing name and "CH1:" throws for the empty settings.
ChannelDescription ParseChannelDescription(std::string_view text) {
    const std::size_t colon = text.find(':');
    std::string name(text.substr(0, colon));
    if (name.empty()) throw std::invalid_argument("the channel name is missing before ':'");
    if (colon == std::string_view::npos) return ParseChannelSettings(std::move(name), {});
    if (colon + 1 == text.size())
        throw std::invalid_argument("nothing follows ':' (give key=value,...)");
    return ParseChannelSettings(std::move(name), text.substr(colon + 1));
}

// Items are split on commas and each is split at its first '='. A doubled or trailing comma, as in
// "v=5,," or "v=5,", yields an empty item and throws. "=5" reaches SetKey with an empty key and
// fails there as an unknown key.
ChannelDescription ParseChannelSettings(std::string name, std::string_view settings) {
    ChannelDescription described;
    described.name = std::move(name);
    if (settings.empty()) return described;
    std::string_view rest = settings;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::size_t equals = item.find('=');
        if (item.empty()) throw std::invalid_argument("an empty setting between commas");
        if (equals == std::string_view::npos)
            throw std::invalid_argument(Quoted(item) + " is not key=value");
        SetKey(described, item.substr(0, equals), item.substr(equals + 1));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return described;
}

std::string RangeModeText(std::int32_t mode) { return NameOf(kRangeModes, mode); }

std::string TriggerSourceText(std::int32_t source) { return NameOf(kTriggerSources, source); }

// std::to_chars without a format gives the shortest text that reads back to the same double, and
// 32 bytes hold any such text. The keys and word forms match those ParseChannelSettings reads.
// trip is on only for trip behaviour; anything else prints off.
std::string ChannelSettingsText(const TQIviDCPowerChannel& channel) {
    const auto number = [](double value) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    };
    // Prints bools as on or off, the words the enabled, ovp-enabled and trip keys use.
    const auto onOff = [](bool value) { return std::string(value ? "on" : "off"); };
    return "v=" + number(channel.VoltageLevel()) + ",i=" + number(channel.CurrentLimit()) +
           ",ovp=" + number(channel.OVPLimit()) + ",ovp-enabled=" + onOff(channel.OVPEnabled()) +
           ",trip=" + onOff(channel.CurrentLimitBehavior() == tqividcpowerCurrentTrip) +
           ",enabled=" + onOff(channel.OutputEnabled()) +
           ",range-mode=" + RangeModeText(channel.OutputRangeMode()) +
           ",v-range=" + number(channel.VoltageRange()) +
           ",i-range=" + number(channel.CurrentRange()) +
           ",trig-source=" + TriggerSourceText(channel.TriggerSource()) +
           ",trig-v=" + number(channel.TriggeredVoltageLevel()) +
           ",trig-i=" + number(channel.TriggeredCurrentLimit());
}

// Only fields the description sets are written; trip on selects trip behaviour and trip off
// selects regulate.
void ChannelDescription::ApplyTo(TQIviDCPowerChannel& channel) const {
    if (voltageLevel) channel.SetVoltageLevel(*voltageLevel);
    if (currentLimit) channel.SetCurrentLimit(*currentLimit);
    if (ovpLimit) channel.SetOVPLimit(*ovpLimit);
    if (ovpEnabled) channel.SetOVPEnabled(*ovpEnabled);
    if (trip)
        channel.SetCurrentLimitBehavior(*trip ? tqividcpowerCurrentTrip
                                              : tqividcpowerCurrentRegulate);
    if (outputEnabled) channel.SetOutputEnabled(*outputEnabled);
    if (outputRangeMode) channel.SetOutputRangeMode(*outputRangeMode);
    if (voltageRange) channel.SetVoltageRange(*voltageRange);
    if (currentRange) channel.SetCurrentRange(*currentRange);
    if (triggerSource) channel.SetTriggerSource(*triggerSource);
    if (triggeredVoltageLevel) channel.SetTriggeredVoltageLevel(*triggeredVoltageLevel);
    if (triggeredCurrentLimit) channel.SetTriggeredCurrentLimit(*triggeredCurrentLimit);
}

}  // namespace tqivi::cli
