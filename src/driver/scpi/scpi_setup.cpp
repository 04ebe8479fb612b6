#include "driver/scpi/scpi_setup.h"
#include "text/ascii.h"

#include <charconv>

#include "driver/scpi/scpi_syntax.h"
#include "driver/specific/option_string.h"

namespace tqivi::scpi {

namespace {

template <class Integer>
std::optional<Integer> ParseUnsigned(std::string_view text) {
    Integer value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ScpiOptions> ParseScpiOptions(std::string_view text, std::string& error) {
    ScpiOptions options;
    const bool valid = VisitDriverOptions(text, error, [&](const DriverOption& option) {
        if (EqualsNoCase(option.key, "timeout")) {
            const auto ms = ParseUnsigned<std::int64_t>(option.value);
            if (!ms || *ms < 1 || *ms > kMaxTimeout.count()) {
                error = "option \"timeout\": " + Quoted(option.value) + " is not a number of " +
                        "milliseconds from 1 to " + std::to_string(kMaxTimeout.count());
                return false;
            }
            options.timeout = std::chrono::milliseconds(*ms);
        } else if (EqualsNoCase(option.key, "profile")) {
            options.profile = FindProfile(option.value);
            if (options.profile == nullptr) {
                error = "option \"profile\": " + Quoted(option.value) +
                        " is not a profile (known: " + ProfileNames() + ")";
                return false;
            }
        } else if (EqualsNoCase(option.key, "errors")) {
            options.keepErrors = EqualsNoCase(option.value, "keep");
            if (!options.keepErrors && !EqualsNoCase(option.value, "clear")) {
                error = "option \"errors\": " + Quoted(option.value) + " is not keep or clear";
                return false;
            }
        } else {
            error = "unknown option " + Quoted(option.key) + " (known: timeout, profile, errors)";
            return false;
        }
        return true;
    });
    if (!valid) return std::nullopt;
    return options;
}

}  // namespace tqivi::scpi
