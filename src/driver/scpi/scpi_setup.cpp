#include "driver/scpi/scpi_setup.h"
#include "text/ascii.h"

#include <charconv>

#include "driver/scpi/scpi_syntax.h"
#include "driver/specific/option_string.h"

namespace tqivi::scpi {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '%';
}

template <class Integer>
std::optional<Integer> ParseUnsigned(std::string_view text) {
    Integer value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<SocketAddress> ParseSocketResource(std::string_view resource, std::string& error) {
    const std::string_view original = resource;
    const auto fail = [&](const std::string& problem) {
        error = "resource " + Quoted(original) + ": " + problem +
                " (expected TCPIP0::<host>[::<port>]::SOCKET)";
        return std::nullopt;
    };
    resource = Trim(resource);
    if (!StartsWithNoCase(resource, "TCPIP")) return fail("does not start with TCPIP");
    resource.remove_prefix(5);
    while (!resource.empty() && resource.front() >= '0' && resource.front() <= '9')
        resource.remove_prefix(1);
    if (!StartsWithNoCase(resource, "::")) return fail("no \"::\" after the interface");
    resource.remove_prefix(2);
    if (!EndsWithNoCase(resource, "::SOCKET")) return fail("does not end with ::SOCKET");
    resource.remove_suffix(8);

    SocketAddress address;
    std::string_view portText;
    if (!resource.empty() && resource.front() == '[') {
        const auto close = resource.find(']');
        if (close == std::string_view::npos) return fail("no \"]\" after the IPv6 address");
        address.host = std::string(resource.substr(1, close - 1));
        const auto rest = resource.substr(close + 1);
        if (!rest.empty() && !StartsWithNoCase(rest, "::"))
            return fail("unexpected text after the IPv6 address");
        if (!rest.empty()) portText = rest.substr(2);
        if (!rest.empty() && portText.empty()) return fail("empty port");
    } else {
        const auto separator = resource.find("::");
        address.host = std::string(resource.substr(0, separator));
        if (separator != std::string_view::npos) {
            portText = resource.substr(separator + 2);
            if (portText.empty()) return fail("empty port");
        }
        if (address.host.find(':') != std::string::npos)
            return fail("an IPv6 host must be written in brackets");
    }
    if (address.host.empty()) return fail("no host");
    for (const char c : address.host)
        if (!IsHostCharacter(c)) return fail("the host holds the character " + Printable({&c, 1}));
    if (!portText.empty()) {
        const auto port = ParseUnsigned<std::uint32_t>(portText);
        if (!port || *port == 0 || *port > 65535)
            return fail("the port " + Quoted(portText) + " is not a number from 1 to 65535");
        address.port = static_cast<std::uint16_t>(*port);
    }
    return address;
}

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
