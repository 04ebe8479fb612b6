/*
 * Parses the simulated driver's option text into SimulatedOptions, or else into an error message.
 * SplitKeys turns the text into a map of the last value given for each known lower-case key, and
 * Resolve builds from that map the per-output names and limits, the extension groups, the missing
 * functions, the class version and an injected warning. Each check throws BadOption from inside a
 * helper, and ParseSimulatedOptions is the one place that catches it, so the first problem found
 * ends the parse. Keys that are not given fall back to defaults, some of them derived from other
 * values, such as ovpmax from vmax.
 */
#include "driver/simulated/simulated_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "driver/specific/option_string.h"
#include "text/ascii.h"
#include "tqivi/number.h"

namespace tqivi::sim {

namespace {

// The only keys accepted, in lower case; this order is also the order in which the unknown-option
// error lists them.
constexpr std::array<std::string_view, 12> kKeys{"outputs", "names",        "vmax",    "imax",
                                                 "ovpmax",  "pmax",         "load",    "groups",
                                                 "missing", "classversion", "warning", "warningon"};

/// Raised inside the parser; its text becomes the error of ParseSimulatedOptions.
class BadOption : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prefixes every message with the option's key, so the error names the option it came from.
[[noreturn]] void Throw(std::string_view key, const std::string& problem) {
    throw BadOption("option " + Quoted(key) + ": " + problem);
}

std::string KnownKeys() {
    std::string list;
    // Joins the keys with a comma and a space, from outputs to warningon.
    for (const auto key : kKeys) list += (list.empty() ? "" : ", ") + std::string(key);
    return list;
}

/// The last value of every key, by lower-case key.
std::map<std::string, std::string, std::less<>> SplitKeys(std::string_view text) {
    std::map<std::string, std::string, std::less<>> values;
    std::string problem;
    // VisitDriverOptions splits the text and reports malformed text through problem; a bad key or
    // an empty value throws from the visitor, which ends the visit.
    const bool wellFormed = VisitDriverOptions(text, problem, [&](const DriverOption& option) {
        const auto key = ToLower(option.key);
        if (key.empty()) throw BadOption(Quoted(option.text) + " has no key");
        if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end())
            throw BadOption("unknown option " + Quoted(key) + " (known: " + KnownKeys() + ")");
        if (option.value.empty()) Throw(key, "no value");
        // A repeated key keeps only its last value.
        values[key] = std::string(option.value);
        return true;
    });
    if (!wellFormed) throw BadOption(problem);
    return values;
}

// Splits on commas and trims each item; an empty item, including one left by a trailing comma,
// throws, so "1, 2" gives "1" and "2" while "1,,2" is refused.
std::vector<std::string_view> SplitList(std::string_view key, std::string_view value) {
    std::vector<std::string_view> items;
    while (true) {
        const auto comma = value.find(',');
        const auto item = Trim(value.substr(0, comma));
        if (item.empty()) Throw(key, "empty item in the list");
        items.push_back(item);
        if (comma == std::string_view::npos) return items;
        value.remove_prefix(comma + 1);
    }
}

double ParseNumber(std::string_view key, std::string_view text) {
    const auto value = tqivi::ParseNumber(text);
    if (!value) Throw(key, Quoted(text) + " is not a number");
    return *value;
}

double ParsePositive(std::string_view key, std::string_view text) {
    const double value = ParseNumber(key, text);
    if (value <= 0.0) Throw(key, Quoted(text) + " must be greater than 0");
    return value;
}

double ParseLoad(std::string_view key, std::string_view text) {
    // "open" means infinite resistance and "short" means zero ohms, either in any case; anything
    // else must be a number of ohms.
    if (EqualsNoCase(text, "open")) return std::numeric_limits<double>::infinity();
    if (EqualsNoCase(text, "short")) return 0.0;
    const double value = ParseNumber(key, text);
    if (value < 0.0) Throw(key, Quoted(text) + " must be ohms (0 or more), open or short");
    return value;
}

/// A decimal or 0x-prefixed hexadecimal integer within [min, max].
std::int64_t ParseInteger(std::string_view key, std::string_view text, std::int64_t min,
                          std::int64_t max) {
    // The hex form needs at least one digit after 0x, so a bare "0x" goes to the decimal parser.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::optional<std::int64_t> value;
    if (hex) {
        std::int64_t parsed = 0;
        const auto digits = text.substr(2);
        const char* const last = digits.data() + digits.size();
        const auto [end, ec] = std::from_chars(digits.data(), last, parsed, 16);
        // Only a fully consumed run of hex digits counts; from_chars also fails on a value too
        // large for int64, which leaves value empty.
        if (ec == std::errc{} && end == last) value = parsed;
    } else {
        value = tqivi::ParseInteger(text, min, max);
    }
    // Any value a parser produced outside [min, max] is reported as out of range; text containing
    // '.', 'e' or 'E' is reported as out of range only when a parser produced a value.
    if (value && *value >= min && *value <= max) return *value;
    // A whole number the range refuses is outside it; anything else is no integer at all.
    if (value || (!hex && tqivi::ParseNumber(text) && text.find_first_of(".eE") == text.npos))
        Throw(key,
              Quoted(text) + " is outside " + std::to_string(min) + " to " + std::to_string(max));
    Throw(key, Quoted(text) + " is not an integer");
}

/// One value per output from a list of one value (for all) or count values; fallback(i) where
/// the key is absent.
template <class Parse, class Fallback>
std::vector<double> PerOutput(const std::map<std::string, std::string, std::less<>>& values,
                              std::string_view key, std::size_t count, Parse parse,
                              Fallback fallback) {
    std::vector<double> result(count);
    const auto found = values.find(key);
    if (found == values.end()) {
        for (std::size_t i = 0; i < count; ++i) result[i] = fallback(i);
        return result;
    }
    const auto items = SplitList(key, found->second);
    // One value is shared by all outputs, or there is exactly one per output: with 3 outputs, "5"
    // gives 5, 5, 5 and "5,6,7" gives each output its own, while "5,6" throws.
    if (items.size() != 1 && items.size() != count)
        Throw(key, std::to_string(items.size()) + " values for " + std::to_string(count) +
                       " outputs (give one for all or one per output)");
    for (std::size_t i = 0; i < count; ++i)
        result[i] = parse(key, items.size() == 1 ? items[0] : items[i]);
    return result;
}

std::vector<std::string> OutputNames(
    const std::map<std::string, std::string, std::less<>>& values) {
    std::vector<std::string> names;
    if (const auto given = values.find("names"); given != values.end())
        for (const auto name : SplitList("names", given->second)) {
            // Names are compared without regard to case against those kept so far, so "Out" and
            // "OUT" count as the same name.
            for (const auto& earlier : names)
                if (EqualsNoCase(earlier, name)) Throw("names", Quoted(name) + " appears twice");
            names.emplace_back(name);
        }
    // Checked before outputs is read, so too many names fail with this message even when outputs
    // is also given.
    if (names.size() > kMaxOutputCount)
        Throw("names", "more than " + std::to_string(kMaxOutputCount) + " outputs");

    // With no names the count is kDefaultOutputCount; with names it is their count, unless outputs
    // is given, in which case the two must agree.
    std::size_t count = names.empty() ? kDefaultOutputCount : names.size();
    if (const auto given = values.find("outputs"); given != values.end()) {
        count = static_cast<std::size_t>(
            ParseInteger("outputs", given->second, 1, static_cast<std::int64_t>(kMaxOutputCount)));
        if (!names.empty() && names.size() != count)
            Throw("names", std::to_string(names.size()) + " names for " + std::to_string(count) +
                               " outputs");
    }
    // Unnamed outputs are numbered from 1: with outputs=3 and no names, they become Output1,
    // Output2 and Output3.
    for (std::size_t i = names.size(); i < count; ++i)
        names.push_back("Output" + std::to_string(i + 1));
    return names;
}

GroupSet Groups(const std::map<std::string, std::string, std::less<>>& values) {
    GroupSet groups;
    // Base is set on every path; with no groups key every extension group is on too, and "none"
    // leaves Base alone.
    groups.set(Bit(Group::Base));
    const auto found = values.find("groups");
    if (found == values.end()) {
        for (const auto& info : kExtensionGroups) groups.set(Bit(info.group));
        return groups;
    }
    if (EqualsNoCase(found->second, "none")) return groups;
    for (const auto name : SplitList("groups", found->second)) {
        const auto group = FindExtensionGroup(name);
        if (!group)
            Throw("groups",
                  Quoted(name) + " is not a group (Trigger, SoftwareTrigger, Measurement or none)");
        groups.set(Bit(*group));
    }
    // Checked after the whole list is read, so the order of the names in the list does not matter.
    if (groups.test(Bit(Group::SoftwareTrigger)) && !groups.test(Bit(Group::Trigger)))
        Throw("groups", "SoftwareTrigger needs Trigger");
    return groups;
}

Function ParseFunction(std::string_view key, std::string_view name) {
    const auto function = FindFunction(name);
    if (!function) Throw(key, Quoted(name) + " is not a class-driver function name");
    return *function;
}

FunctionSet MissingFunctions(const std::map<std::string, std::string, std::less<>>& values) {
    FunctionSet missing;
    const auto found = values.find("missing");
    // An absent key or "none" means no function is missing.
    if (found == values.end() || EqualsNoCase(found->second, "none")) return missing;
    for (const auto name : SplitList("missing", found->second))
        missing.set(static_cast<std::size_t>(ParseFunction("missing", name)));
    return missing;
}

SimulatedOptions Resolve(const std::map<std::string, std::string, std::less<>>& values) {
    SimulatedOptions options;
    const auto names = OutputNames(values);
    const auto count = names.size();
    // vmax and imax are resolved first because ovpmax and pmax default from them: with vmax 10,
    // imax 2 and no pmax, pmax is 10 × 2 = 20.
    const auto vmax = PerOutput(values, "vmax", count, ParsePositive,
                                [](std::size_t) { return kDefaultMaxVoltage; });
    const auto imax = PerOutput(values, "imax", count, ParsePositive,
                                [](std::size_t) { return kDefaultMaxCurrent; });
    const auto ovpmax = PerOutput(values, "ovpmax", count, ParsePositive,
                                  [&](std::size_t i) { return vmax[i] * kDefaultOvpHeadroom; });
    const auto pmax = PerOutput(values, "pmax", count, ParsePositive,
                                [&](std::size_t i) { return vmax[i] * imax[i]; });
    const auto load =
        PerOutput(values, "load", count, ParseLoad, [](std::size_t) { return kDefaultLoadOhms; });
    for (std::size_t i = 0; i < count; ++i) {
        // Every range starts at 0 and ends at that output's maximum.
        const OutputLimits limits{{0.0, vmax[i]}, {0.0, imax[i]}, {0.0, ovpmax[i]}, pmax[i]};
        options.outputs.push_back({names[i], limits, load[i]});
    }

    // Groups and missing functions are resolved after the outputs, so when both are wrong the
    // output error is the one reported.
    options.groups = Groups(values);
    options.missing = MissingFunctions(values);
    if (const auto found = values.find("classversion"); found != values.end())
        options.classVersion =
            static_cast<ViInt32>(ParseInteger("classversion", found->second, 1, 99));
    if (const auto found = values.find("warning"); found != values.end())
        options.warning = static_cast<ViStatus>(
            ParseInteger("warning", found->second, 0, std::numeric_limits<ViStatus>::max()));
    if (const auto found = values.find("warningon"); found != values.end()) {
        const Function function = ParseFunction("warningon", found->second);
        // Only functions marked mayWarn can carry the injected warning.
        if (!Info(function).mayWarn)
            Throw("warningon",
                  Quoted(found->second) + " is not a configure, trigger or protection function");
        options.warningOn = function;
    }
    return options;
}

}  // namespace

// Only BadOption is caught here; on success error is left untouched, and on failure it receives
// the first problem found and the result is empty.
std::optional<SimulatedOptions> ParseSimulatedOptions(std::string_view text, std::string& error) {
    try {
        return Resolve(SplitKeys(text));
    } catch (const BadOption& e) {
        error = e.what();
        return std::nullopt;
    }
}

}  // namespace tqivi::sim
