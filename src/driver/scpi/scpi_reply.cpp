/*
 * Reads an instrument's text replies into typed values, and writes an error entry back in the form
 * ParseErrorReply reads. Each parser works on views into the reply and copies text only to build
 * an error text or identity fields. ParseErrorNotice finds the entry inside a longer line and
 * passes it to ParseErrorReply.
 */
#include "driver/scpi/scpi_reply.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "driver/scpi/scpi_syntax.h"
#include "driver/specific/option_string.h"
#include "text/ascii.h"

namespace tqivi::scpi {

namespace {

template <class Integer>
std::optional<Integer> ParseInteger(std::string_view text) noexcept {
    // std::from_chars accepts no leading '+', so one is dropped here. A second '+' or a bare "+"
    // is refused, and so is any text left after the digits, as in "12 x".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    Integer value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string_view Unquoted(std::string_view reply) noexcept {
    if (reply.size() >= 2 && reply.front() == '"' && reply.back() == '"')
        return reply.substr(1, reply.size() - 2);
    return reply;
}

std::optional<double> ParseNumberReply(std::string_view reply) noexcept {
    auto number = ParseDecimal(Trim(reply));
    // No reading comes near SCPI's codes; instruments that print them in single precision
    // write 9.899999E+37 and the like.
    constexpr double kScpiCodes = 9.8e37;
    // A reply that does not parse stays empty; only a parsed value at or past the threshold
    // becomes NaN. This lets callers tell a missing reply from a reading that is not live.
    if (number && std::fabs(*number) >= kScpiCodes)
        number = std::numeric_limits<double>::quiet_NaN();
    return number;
}

std::optional<bool> ParseBooleanReply(std::string_view reply) noexcept {
    reply = Trim(reply);
    // Only the digits must match exactly, so "01" or "2" give nothing.
    if (reply == "1" || EqualsNoCase(reply, "ON") || EqualsNoCase(reply, "YES")) return true;
    if (reply == "0" || EqualsNoCase(reply, "OFF") || EqualsNoCase(reply, "NO")) return false;
    return std::nullopt;
}

std::optional<std::uint32_t> ParseRegisterReply(std::string_view reply) noexcept {
    return ParseInteger<std::uint32_t>(Trim(reply));
}

std::optional<std::size_t> ParseKeywordReply(std::span<const std::string_view> mnemonics,
                                             std::string_view reply) noexcept {
    reply = Unquoted(Trim(reply));
    // The first matching mnemonic wins, so the order of the span decides between overlapping
    // forms. An empty span gives nothing.
    for (std::size_t i = 0; i < mnemonics.size(); ++i)
        if (MnemonicMatches(mnemonics[i], reply)) return i;
    return std::nullopt;
}

std::optional<InstrumentError> ParseErrorReply(std::string_view reply) {
    reply = Trim(reply);
    const auto comma = reply.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto code = ParseInteger<std::int32_t>(Trim(reply.substr(0, comma)));
    if (!code) return std::nullopt;
    const auto rest = Trim(reply.substr(comma + 1));
    InstrumentError error{*code, {}};
    // An unquoted rest is kept verbatim, commas included, so "0,No error" gives code 0 and the
    // text No error.
    if (rest.empty() || rest.front() != '"') {
        error.text = std::string(rest);
        return error;
    }
    // For `5,"say ""hi"""`, each doubled quote adds one '"' and skips its twin, and the last quote
    // ends the text as say "hi".
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] != '"') {
            error.text += rest[i];
        } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
            error.text += '"';
            ++i;
        } else {
            // The closing quote must end the reply.
            if (i + 1 != rest.size()) return std::nullopt;
            return error;
        }
    }
    return std::nullopt;  // no closing quote
}

std::optional<Identity> ParseIdentity(std::string_view reply) {
    std::string fields[4];
    std::size_t count = 0;
    reply = Trim(reply);
    // Fewer than three commas refuse the reply and empty fields are kept, so "A,B,C,D,E" leaves
    // D,E as the fourth field.
    while (count < 3) {
        const auto comma = reply.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        fields[count++] = std::string(Trim(reply.substr(0, comma)));
        reply.remove_prefix(comma + 1);
    }
    // Some firmware writes a comma into its last field: the rest is the firmware.
    fields[3] = std::string(Trim(reply));
    return Identity{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                    std::move(fields[3])};
}

std::optional<InstrumentError> ParseErrorNotice(std::string_view line) {
    const auto error = line.find("ERROR");
    if (error == std::string_view::npos) return std::nullopt;
    // The search starts at the word, so colons not followed by a blank, as in a time stamp, are
    // passed over.
    const auto colon = line.find(": ", error);
    if (colon == std::string_view::npos) return std::nullopt;
    return ParseErrorReply(line.substr(colon + 2));
}

std::string FormatErrorReply(const InstrumentError& error) {
    std::string reply = std::to_string(error.code) + ",\"";
    // Each quote is doubled so ParseErrorReply's pairing rule reads the text back: code 5 with say
    // "hi" gives `5,"say ""hi"""`.
    for (const char c : error.text) {
        reply += c;
        if (c == '"') reply += '"';
    }
    return reply + "\"";
}

}  // namespace tqivi::scpi
