// Fuzzes the command line: the arguments (the input split at NUL bytes) give a command or a usage
// error that says what is wrong; a first argument that reads as an output's --channel settings
// applies to a channel whose settings, written out, read back.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tqdcpower/arguments.h"
#include "tqdcpower/channel_description.h"
#include "tqivi/dc_power.h"
#include "tqivi/error.h"

namespace {

void CheckChannel(std::string_view text) {
    tqivi::cli::ChannelDescription described;
    try {
        described = tqivi::cli::ParseChannelDescription(text);
    } catch (const std::invalid_argument& error) {
        if (std::string_view(error.what()).empty()) __builtin_trap();
        return;
    }
    tqivi::TQIviDCPower control;
    control.InitProperties();
    std::shared_ptr<tqivi::TQIviDCPowerChannel> channel;
    try {
        channel = control.Channels()->Add(described.name);
        described.ApplyTo(*channel);
    } catch (const tqivi::TQIviError&) {
        return;  // a value the channel refuses
    }
    // What a command shows of the channel is what --channel reads.
    (void)tqivi::cli::ParseChannelSettings(channel->Name(),
                                           tqivi::cli::ChannelSettingsText(*channel));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    const std::vector<std::string_view> arguments(parts.begin(), parts.end());
    try {
        (void)tqivi::cli::ParseCommandLine(arguments);
    } catch (const tqivi::cli::UsageError& error) {
        if (std::string_view(error.what()).empty()) __builtin_trap();
    }
    CheckChannel(parts.front());
    return 0;
}
