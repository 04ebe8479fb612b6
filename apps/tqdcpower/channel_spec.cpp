/*
 * Parses an output's text "NAME[:key=value,...]" into a ChannelSpec whose optional fields record
 * which settings were given, and applies those settings to a TQIviDCPowerChannel. ParseChannelSpec
 * splits the text at the first colon and then at each comma, and hands every key and value to
 * SetKey. SetKey picks the field and the value parser. Set refuses a key given twice and puts the
 * quoted key in front of any parser message. Every fault surfaces as std::invalid_argument.
 * ApplyTo then calls the channel's setter only for fields that hold a value.
 */
#include "tqdcpower/channel_spec.h"

#include <stdexcept>

#include "tqdcpower/values.h"
#include "tqivi/channel.h"
#include "tqivi/enums.h"

namespace tqivi::cli {

namespace {

// Only the three words are taken; unlike ParseTriggerSource, no plain number is accepted, so any
// other text throws.
std::int32_t ParseRangeMode(std::string_view text) {
    if (text == "auto") return tqividcpowerAutomatic;
    if (text == "current") return tqividcpowerUseCurrentRange;
    if (text == "voltage") return tqividcpowerUseVoltageRange;
    throw std::invalid_argument("is auto, current or voltage, not " + Quoted(text));
}

// Words are tried first, then any integer ParseInteger accepts: "external" gives
// tqividcpowerTrigExternal, while "7" gives 7 with no check that such a source exists.
std::int32_t ParseTriggerSource(std::string_view text) {
    if (text == "immediate") return tqividcpowerTrigImmediate;
    if (text == "external") return tqividcpowerTrigExternal;
    if (text == "software") return tqividcpowerSoftwareTrig;
    if (const auto number = ParseInteger(text)) return *number;
    throw std::invalid_argument("is immediate, external, software or a source number, not " +
                                Quoted(text));
}

// The message has no subject because Set puts the quoted key before it, so the full text reads as
// the key followed by "needs a number, not ...".
double Number(std::string_view text) {
    if (const auto value = ParseNumber(text)) return *value;
    throw std::invalid_argument("needs a number, not " + Quoted(text));
}

// Same shape as Number; which words count as on or off is decided by ParseOnOff.
bool OnOff(std::string_view text) {
    if (const auto value = ParseOnOff(text)) return *value;
    throw std::invalid_argument("is on or off, not " + Quoted(text));
}

template <class T, class Parse>
void Set(std::optional<T>& field, std::string_view key, std::string_view value, Parse&& parse) {
    // The check relies on every field starting empty, which holds because ParseChannelSpec starts
    // from a default ChannelSpec; so "v=5,v=6" throws at the second v even though both values are
    // valid.
    if (field.has_value()) throw std::invalid_argument("key " + Quoted(key) + " is given twice");
    try {
        // Only std::invalid_argument from the parser is rewrapped with the key; other exceptions
        // pass through unchanged.
        field = parse(value);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(Quoted(key) + " " + e.what());
    }
}

// Keys are compared exactly, so case matters. The first match returns through Set's void result.
// An empty key, as in "=5", reaches the final throw, which lists every known key.
void SetKey(ChannelSpec& spec, std::string_view key, std::string_view value) {
    if (key == "v") return Set(spec.voltageLevel, key, value, Number);
    if (key == "i") return Set(spec.currentLimit, key, value, Number);
    if (key == "ovp") return Set(spec.ovpLimit, key, value, Number);
    if (key == "ovp-enabled") return Set(spec.ovpEnabled, key, value, OnOff);
    if (key == "trip") return Set(spec.trip, key, value, OnOff);
    if (key == "enabled") return Set(spec.outputEnabled, key, value, OnOff);
    if (key == "range-mode") return Set(spec.outputRangeMode, key, value, ParseRangeMode);
    if (key == "v-range") return Set(spec.voltageRange, key, value, Number);
    if (key == "i-range") return Set(spec.currentRange, key, value, Number);
    if (key == "trig-source") return Set(spec.triggerSource, key, value, ParseTriggerSource);
    if (key == "trig-v") return Set(spec.triggeredVoltageLevel, key, value, Number);
    if (key == "trig-i") return Set(spec.triggeredCurrentLimit, key, value, Number);
    throw std::invalid_argument("unknown key " + Quoted(key) +
                                " (keys: " + std::string(kChannelSpecKeys) + ")");
}

}  // namespace

// For "Channel1:v=5,i=0.2" the name is "Channel1", voltageLevel is 5 and currentLimit is 0.2. Only
// the first colon splits, so in "A:v=5:x" the value of v is "5:x", which Number refuses.
ChannelSpec ParseChannelSpec(std::string_view text) {
    ChannelSpec spec;
    const std::size_t colon = text.find(':');
    // With no colon, substr(0, npos) takes the whole text, so "Channel1" alone yields a name and
    // no settings.
    spec.name = std::string(text.substr(0, colon));
    if (spec.name.empty()) throw std::invalid_argument("the channel name is missing before ':'");
    if (colon == std::string_view::npos) return spec;

    std::string_view rest = text.substr(colon + 1);
    // A trailing colon, as in "Channel1:", is an error rather than an empty list of settings.
    if (rest.empty()) throw std::invalid_argument("nothing follows ':' (give key=value,...)");
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::size_t equals = item.find('=');
        // Checked before the '=' test, so "v=5,,i=1" and a trailing comma as in "v=5," get this
        // message rather than "is not key=value".
        if (item.empty()) throw std::invalid_argument("an empty setting between commas");
        if (equals == std::string_view::npos)
            throw std::invalid_argument(Quoted(item) + " is not key=value");
        // Only the first '=' splits the item, so "v==5" gives key "v" and value "=5".
        SetKey(spec, item.substr(0, equals), item.substr(equals + 1));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return spec;
}

// The setters run in this fixed order. Should one throw, the settings after it stay unapplied
// while the earlier ones remain on the channel.
void ChannelSpec::ApplyTo(TQIviDCPowerChannel& channel) const {
    if (voltageLevel) channel.SetVoltageLevel(*voltageLevel);
    if (currentLimit) channel.SetCurrentLimit(*currentLimit);
    if (ovpLimit) channel.SetOVPLimit(*ovpLimit);
    if (ovpEnabled) channel.SetOVPEnabled(*ovpEnabled);
    // An absent trip leaves the behaviour as it is; true selects trip and false selects regulate.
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
