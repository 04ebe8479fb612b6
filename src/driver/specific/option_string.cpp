/*
 * Parses the IVI Init option string into InitOptions, and walks a specific driver's
 * semicolon-separated options, handing each trimmed key and value to a visitor that judges them.
 */
#include "driver/specific/option_string.h"

#include <array>

namespace tqivi {

namespace {

std::optional<bool> ParseBool(std::string_view value) {
    // "1" and "0" must match exactly, the words match in any case; anything else, e.g. "yes" or
    // "2", gives nullopt.
    if (value == "1" || EqualsNoCase(value, "true") || EqualsNoCase(value, "VI_TRUE")) return true;
    if (value == "0" || EqualsNoCase(value, "false") || EqualsNoCase(value, "VI_FALSE"))
        return false;
    return std::nullopt;
}

// The inherent options every IVI driver accepts; only Simulate changes what we do.
constexpr std::array kBooleanOptions{"Simulate", "RangeCheck",      "QueryInstrStatus",
                                     "Cache",    "RecordCoercions", "InterchangeCheck"};

}  // namespace

std::optional<InitOptions> ParseOptionString(std::string_view text, std::string& error) {
    InitOptions result;
    // The loop ends once what remains is blank, so trailing spaces after the last pair are fine.
    while (!Trim(text).empty()) {
        const auto eq = text.find('=');
        if (eq == std::string_view::npos) {
            error = "option \"" + std::string(Trim(text)) + "\" has no value";
            return std::nullopt;
        }
        const auto name = Trim(text.substr(0, eq));
        text.remove_prefix(eq + 1);
        // DriverSetup takes the whole rest of the text, commas included, and ends the parse, so
        // anything written after it is never read as an option.
        if (EqualsNoCase(name, "DriverSetup")) {
            result.driverSetup = std::string(Trim(text));
            return result;
        }
        const auto comma = text.find(',');
        const auto value = Trim(text.substr(0, comma));
        // A pair without a following comma is the last one and empties the text.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);

        bool known = false;
        // Names are compared without regard to case, e.g. "simulate" and "SIMULATE" both match
        // Simulate.
        for (const char* option : kBooleanOptions) known = known || EqualsNoCase(name, option);
        if (!known) {
            error = "unknown option \"" + std::string(name) + "\"";
            return std::nullopt;
        }
        const auto flag = ParseBool(value);
        if (!flag) {
            error = "option \"" + std::string(name) + "\" needs 1 or 0, not \"" +
                    std::string(value) + "\"";
            return std::nullopt;
        }
        // Only Simulate is kept; the other known options are checked for a valid value and then
        // dropped.
        if (EqualsNoCase(name, "Simulate")) result.simulate = *flag;
    }
    return result;
}

bool VisitDriverOptions(std::string_view text, std::string& error,
                        const std::function<bool(const DriverOption&)>& visit) {
    // Empty parts, from ";;" or a trailing ";", are skipped rather than reported.
    while (!text.empty()) {
        const auto semicolon = text.find(';');
        const auto part = Trim(text.substr(0, semicolon));
        text =
            semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
        if (part.empty()) continue;
        const auto eq = part.find('=');
        if (eq == std::string_view::npos) {
            error = Quoted(part) + " is not key=value";
            return false;
        }
        // The text, key and value are all trimmed; a value may be empty, as in "key=".
        if (!visit({part, Trim(part.substr(0, eq)), Trim(part.substr(eq + 1))})) return false;
    }
    return true;
}

}  // namespace tqivi
