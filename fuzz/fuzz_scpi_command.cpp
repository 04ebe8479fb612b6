// Fuzz target: the served instrument runs any lines in any profile without failing, never puts a
// line end inside a reply, stays in step (*OPC? answers 1) and keeps a readable error queue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_reply.h"
#include "serve/scpi_instrument.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tqivi::scpi;
    if (size == 0) return 0;
    // The first byte picks the profile ('0' TQ-BENCH-3, '1' TQ-DUAL-2, '2' generic in the
    // seeds), the rest are the lines a client sends.
    const ScpiProfile& profile = kProfiles[data[0] % kProfiles.size()];
    std::string error;
    auto outputs = ServedOutputs(profile, "load=10", error);
    Check(outputs.has_value());
    ScpiInstrument instrument(profile, std::move(*outputs));
    ScpiInstrument::Connection connection;

    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    while (!input.empty()) {
        const auto end = input.find('\n');
        const auto line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (const auto reply = instrument.Execute(line, connection))
            Check(reply->find('\n') == std::string::npos);
        Check(connection.selected < profile.channels.size());
    }
    Check(instrument.Execute("*OPC?", connection) == std::optional<std::string>("1"));
    for (std::size_t read = 0;; ++read) {
        Check(read <= kErrorQueueSize);
        const auto reply = instrument.Execute("SYST:ERR?", connection);
        Check(reply.has_value());
        const auto entry = ParseErrorReply(*reply);
        Check(entry.has_value());
        if (entry->code == 0) break;
    }
    return 0;
}
