// Fuzz target: every parser of instrument replies takes any text, and what it reads back it
// reads again the same from the driver's and the server's own spelling.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_reply.h"
#include "driver/scpi/scpi_syntax.h"
#include "text/ascii.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tqivi::scpi;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto number = ParseNumberReply(text); number && !std::isnan(*number)) {
        Check(std::isfinite(*number));
        Check(ParseNumberReply(FormatNumber(*number)) == *number);
        Check(ParseNumberReply(FormatReplyNumber(*number)) == *number);
    }
    if (const auto error = ParseErrorReply(text)) {
        const auto again = ParseErrorReply(FormatErrorReply(*error));
        Check(again && again->code == error->code && again->text == error->text);
    }
    if (const auto identity = ParseIdentity(text)) {
        // Commas after the third belong to the firmware field.
        for (const auto* field : {&identity->manufacturer, &identity->model, &identity->serial})
            Check(field->find(',') == std::string::npos && tqivi::Trim(*field) == *field);
        Check(tqivi::Trim(identity->firmware) == identity->firmware);
    }
    if (const auto error = ParseErrorNotice(text)) Check(text.find("ERROR") != text.npos);
    if (const auto source = ParseKeywordReply(kTriggerSourceMnemonics, text))
        Check(*source < kTriggerSourceMnemonics.size());
    ParseBooleanReply(text);
    ParseRegisterReply(text);
    Check(GlobMatches(text, text));
    Check(!MatchProfile(text).name.empty());
    Check(Printable(text).size() <= 4 * 80 + 5);
    return 0;
}
