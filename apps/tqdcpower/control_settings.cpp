/*
 * Converts between the command line's words and the control's bit fields and settings, and turns
 * the KEY=VALUE words of `bench set` into a ControlSettings. Name tables pair words with bit
 * values; ParseBits and BitsText read and write comma lists against them, and both test the
 * whole-set words such as "all" and "none" first. SetKey passes each key to SetOnce with a parser
 * for its value, and Listing rewrites the list parsers' bare-item errors into a message saying
 * what is needed. ApplyTo then calls the control's setters for just the keys that were given.
 */
#include "tqdcpower/control_settings.h"

#include <algorithm>
#include <stdexcept>

#include "tqdcpower/values.h"
#include "tqivi/dc_power.h"
#include "tqivi/enums.h"

namespace tqivi::cli {

namespace {

struct NamedValue {
    std::string_view name;
    std::int32_t value;
};

constexpr NamedValue kExtensionNames[] = {
    {"trigger", tqividcpowerTriggerExt},
    {"software-trigger", tqividcpowerSoftwareTriggerExt},
    {"measurement", tqividcpowerMeasurementExt},
};
// "none" is a whole-text word, never an item in a list.
constexpr NamedValue kExtensionSets[] = {{"none", tqividcpowerNoExt}};

constexpr NamedValue kFlagNames[] = {
    {"cv", tqividcpowerQueryConstantVoltage}, {"cc", tqividcpowerQueryConstantCurrent},
    {"ov", tqividcpowerQueryOverVoltage},     {"oc", tqividcpowerQueryOverCurrent},
    {"unreg", tqividcpowerQueryUnregulated},  {"v", tqividcpowerMeasVoltage},
    {"i", tqividcpowerMeasCurrent},
};
// "none" is 0, so BitsText writes a zero flag value as "none".
constexpr NamedValue kFlagSets[] = {{"all", tqividcpowerQueryAll}, {"none", 0}};

constexpr NamedValue kStyleNames[] = {
    {"invisible-at-runtime", tqividcpowerInvisibleAtRuntime},
    {"allow-control", tqividcpowerAllowControl},
    {"display-only", tqividcpowerDisplayOnly},
};

/// A comma list of names from bits, or one of the whole-set words.
std::int32_t ParseBits(std::string_view text, std::span<const NamedValue> bits,
                       std::span<const NamedValue> sets) {
    // A set word counts only as the whole text: "all,cv" is read as a list and fails on "all".
    for (const NamedValue& set : sets)
        if (text == set.name) return set.value;
    std::int32_t value = 0;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        // For the last item find gives npos, and substr(0, npos) takes the rest. An empty item, as
        // in "cv,,v" or empty text, matches no name and throws.
        const std::string_view item = rest.substr(0, comma);
        const auto found = std::find_if(bits.begin(), bits.end(),
                                        [&](const NamedValue& bit) { return bit.name == item; });
        // what() is just the item, for example "xx" for "cv,xx"; callers add what was needed. A
        // repeated name only ORs the same bit again.
        if (found == bits.end()) throw std::invalid_argument(std::string(item));
        value |= found->value;
        if (comma == std::string_view::npos) return value;
        rest = rest.substr(comma + 1);
    }
}

std::string BitsText(std::int32_t value, std::span<const NamedValue> bits,
                     std::span<const NamedValue> sets) {
    // A value equal to a set word's value is written as that word before any bit is looked at.
    for (const NamedValue& set : sets)
        if (value == set.value) return std::string(set.name);
    std::string text;
    std::int32_t rest = value;
    // Names come out in table order, whatever order they were parsed in; each named bit is then
    // cleared from rest.
    for (const NamedValue& bit : bits) {
        if ((rest & bit.value) == 0) continue;
        text.append(text.empty() ? "" : ",").append(bit.name);
        rest &= ~bit.value;
    }
    // Any bits left without a name are appended as one decimal number.
    if (rest != 0) text.append(text.empty() ? "" : ",").append(std::to_string(rest));
    return text;
}

std::int32_t ParseStyle(std::string_view text) {
    for (const NamedValue& style : kStyleNames)
        if (text == style.name) return style.value;
    // Any integer is accepted, so a style without a name round-trips through StyleText.
    if (const auto number = ParseInteger(text)) return *number;
    throw std::invalid_argument("needs " + std::string(kStyleWords) + ", not " + Quoted(text));
}

bool OnOff(std::string_view text) {
    if (const auto value = ParseOnOff(text)) return *value;
    throw std::invalid_argument("is on or off, not " + Quoted(text));
}

std::int32_t Interval(std::string_view text) {
    const auto value = ParseInteger(text);
    // Negative intervals are refused; 0 passes, and RunBench treats it as no polling.
    if (!value || *value < 0)
        throw std::invalid_argument("needs a whole number of milliseconds (0 or more), not " +
                                    Quoted(text));
    return *value;
}

std::string LogicalName(std::string_view text) {
    if (text.empty()) throw std::invalid_argument("needs a logical name, not \"\"");
    return std::string(text);
}

/// A list parser whose std::invalid_argument holds the item at fault, made to say what it needs.
template <class Parse>
auto Listing(Parse parse, std::string_view needs) {
    // The item in the error is quoted after "needs " and the word list, so "cv,xx" for flags
    // reports the flag words and the quoted "xx".
    return [parse, needs](std::string_view text) {
        try {
            return parse(text);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("needs " + std::string(needs) + ", not " +
                                        Quoted(e.what()));
        }
    };
}

void SetKey(ControlSettings& settings, std::string_view key, std::string_view value) {
    // Keys are compared exactly, so case and spelling must match the listed keys.
    if (key == "logical-name") return SetOnce(settings.logicalName, key, value, LogicalName);
    if (key == "extensions")
        return SetOnce(settings.extensions, key, value, Listing(ParseExtensions, kExtensionWords));
    if (key == "flags")
        return SetOnce(settings.queryFlags, key, value, Listing(ParseQueryFlags, kFlagWords));
    if (key == "interval") return SetOnce(settings.intervalMs, key, value, Interval);
    if (key == "auto-configure") return SetOnce(settings.autoConfigure, key, value, OnOff);
    if (key == "enabled") return SetOnce(settings.enabled, key, value, OnOff);
    if (key == "style") return SetOnce(settings.uiStyle, key, value, ParseStyle);
    if (key == "exception-on-error") return SetOnce(settings.exceptionOnError, key, value, OnOff);
    // The message for an unknown key lists every accepted key.
    throw std::invalid_argument("unknown key " + Quoted(key) +
                                " (keys: " + std::string(kControlSettingKeys) + ")");
}

}  // namespace

std::int32_t ParseExtensions(std::string_view text) {
    return ParseBits(text, kExtensionNames, kExtensionSets);
}

std::int32_t ParseQueryFlags(std::string_view text) {
    return ParseBits(text, kFlagNames, kFlagSets);
}

std::string ExtensionsText(std::int32_t extensions) {
    return BitsText(extensions, kExtensionNames, kExtensionSets);
}

std::string QueryFlagsText(std::int32_t flags) { return BitsText(flags, kFlagNames, kFlagSets); }

std::string StyleText(std::int32_t style) {
    for (const NamedValue& named : kStyleNames)
        if (style == named.value) return std::string(named.name);
    return std::to_string(style);
}

ControlSettings ParseControlSettings(std::span<const std::string_view> words) {
    ControlSettings settings;
    for (const std::string_view word : words) {
        // The split is at the first '=', so a value may contain '=': "logical-name=a=b" gives the
        // name "a=b".
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos)
            throw std::invalid_argument(Quoted(word) + " is not KEY=VALUE");
        SetKey(settings, word.substr(0, equals), word.substr(equals + 1));
    }
    return settings;
}

// Only settings that were given reach a setter, in this fixed order, whatever order the words came
// in.
void ControlSettings::ApplyTo(TQIviDCPower& control) const {
    if (logicalName) control.SetLogicalName(*logicalName);
    if (extensions) control.SetExtensions(*extensions);
    if (queryFlags) control.SetAutoQueryFlags(*queryFlags);
    if (intervalMs) control.SetAutoQueryInterval(*intervalMs);
    if (autoConfigure) control.SetAutoConfigure(*autoConfigure);
    if (enabled) control.SetEnabled(*enabled);
    if (uiStyle) control.SetUIStyle(*uiStyle);
    if (exceptionOnError) control.SetExceptionOnError(*exceptionOnError);
}

}  // namespace tqivi::cli
