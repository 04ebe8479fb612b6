/*
 * Turns a driver option string into ScpiOptions. VisitDriverOptions splits the text into key and
 * value pairs and hands each to the lambda, which returns false with error set to reject the
 * string. The keys timeout, profile and errors are handled inline; any other key goes to
 * ParseSerialOption, which matches the value against a fixed table of accepted words. A key
 * neither path knows is reported as unknown together with the list of known keys.
 */
#include "driver/scpi/scpi_setup.h"
#include "text/ascii.h"

#include <charconv>
#include <span>

#include "driver/scpi/scpi_syntax.h"
#include "driver/specific/option_string.h"

namespace tqivi::scpi {

namespace {

// The whole text must be digits: "", "12ms" and "1 2" give nothing. For a signed type "-5" still
// parses, and the caller's range check rejects it.
template <class Integer>
std::optional<Integer> ParseUnsigned(std::string_view text) {
    Integer value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An accepted spelling of an option value and the number it stands for.
struct Word {
    std::string_view word;
    unsigned value;
};

/// The value of the word text is among words; error names the key and the words otherwise.
std::optional<unsigned> ParseWord(const DriverOption& option, std::span<const Word> words,
                                  std::string& error) {
    // known collects every accepted spelling, but it is only used for the message, so "baud=9601"
    // reports 1200 through 460800.
    std::string known;
    for (const auto& w : words) {
        if (EqualsNoCase(option.value, w.word)) return w.value;
        known += (known.empty() ? "" : ", ") + std::string(w.word);
    }
    error =
        "option " + Quoted(option.key) + ": " + Quoted(option.value) + " is not one of " + known;
    return std::nullopt;
}

constexpr Word kBauds[] = {
    {"1200", 1200},   {"2400", 2400},   {"4800", 4800},     {"9600", 9600},     {"19200", 19200},
    {"38400", 38400}, {"57600", 57600}, {"115200", 115200}, {"230400", 230400}, {"460800", 460800}};
constexpr Word kDataBits[] = {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}};
constexpr Word kStopBits[] = {{"1", 1}, {"2", 2}};
// The values follow the enumerators' order (None, Even, Odd and None, XonXoff, RtsCts), which the
// casts at 491 and 493 depend on; the line-end values index kEnds below.
constexpr Word kParities[] = {{"none", 0}, {"even", 1}, {"odd", 2}};
constexpr Word kFlows[] = {{"none", 0}, {"xonxoff", 1}, {"rtscts", 2}};
constexpr Word kLineEnds[] = {{"lf", 0}, {"crlf", 1}, {"cr", 2}};

/// Takes a serial port's option into settings: true when taken, false with error set when its
/// value is wrong, nothing when the key is no serial option.
std::optional<bool> ParseSerialOption(const DriverOption& option, SerialSettings& settings,
                                      std::string& error) {
    // Returns whether the value was accepted; when it was not, ParseWord has already filled error.
    const auto take = [&](std::span<const Word> words, auto apply) {
        const auto value = ParseWord(option, words, error);
        if (value) apply(*value);
        return value.has_value();
    };
    using S = SerialSettings;
    if (EqualsNoCase(option.key, "baud"))
        return take(kBauds, [&](unsigned v) { settings.baud = v; });
    if (EqualsNoCase(option.key, "databits"))
        return take(kDataBits, [&](unsigned v) { settings.dataBits = v; });
    if (EqualsNoCase(option.key, "stopbits"))
        return take(kStopBits, [&](unsigned v) { settings.stopBits = v; });
    if (EqualsNoCase(option.key, "parity"))
        return take(kParities, [&](unsigned v) { settings.parity = static_cast<S::Parity>(v); });
    if (EqualsNoCase(option.key, "flow"))
        return take(kFlows, [&](unsigned v) { settings.flow = static_cast<S::Flow>(v); });
    if (EqualsNoCase(option.key, "lineend")) {
        static constexpr std::string_view kEnds[] = {"\n", "\r\n", "\r"};
        return take(kLineEnds, [&](unsigned v) { settings.lineEnd = kEnds[v]; });
    }
    // No value here lets the caller report the key as unknown rather than as a bad value.
    return std::nullopt;
}

}  // namespace

std::optional<ScpiOptions> ParseScpiOptions(std::string_view text, std::string& error) {
    ScpiOptions options;
    const bool valid = VisitDriverOptions(text, error, [&](const DriverOption& option) {
        if (EqualsNoCase(option.key, "timeout")) {
            const auto ms = ParseUnsigned<std::int64_t>(option.value);
            // Accepts 1 through 600000 ms; "0" or "-5" are rejected here.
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
            // Any case of "keep" keeps the errors; anything other than "keep" or "clear" is
            // refused.
            options.keepErrors = EqualsNoCase(option.value, "keep");
            if (!options.keepErrors && !EqualsNoCase(option.value, "clear")) {
                error = "option \"errors\": " + Quoted(option.value) + " is not keep or clear";
                return false;
            }
        } else if (const auto serial = ParseSerialOption(option, options.serial, error)) {
            // Only the first serial key is recorded, so "baud=115200; parity=even" records "baud".
            if (options.serialOption.empty()) options.serialOption = std::string(option.key);
            return *serial;
        } else {
            error = "unknown option " + Quoted(option.key) +
                    " (known: timeout, profile, errors, and for a serial port baud, databits, "
                    "parity, stopbits, flow, lineend)";
            return false;
        }
        return true;
    });
    if (!valid) return std::nullopt;
    return options;
}

}  // namespace tqivi::scpi
