// ChannelDescription: one output as given on the command line, "NAME[:key=value,...]".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tqivi {
class TQIviDCPowerChannel;
}

namespace tqivi::cli {

/// The settings named in a description; the others keep the component's defaults.
struct ChannelDescription {
    std::string name;
    std::optional<double> voltageLevel;           ///< v
    std::optional<double> currentLimit;           ///< i
    std::optional<double> ovpLimit;               ///< ovp
    std::optional<bool> ovpEnabled;               ///< ovp-enabled
    std::optional<bool> trip;                     ///< trip: current-limit behaviour trip
    std::optional<bool> outputEnabled;            ///< enabled
    std::optional<std::int32_t> outputRangeMode;  ///< range-mode
    std::optional<double> voltageRange;           ///< v-range
    std::optional<double> currentRange;           ///< i-range
    std::optional<std::int32_t> triggerSource;    ///< trig-source
    std::optional<double> triggeredVoltageLevel;  ///< trig-v
    std::optional<double> triggeredCurrentLimit;  ///< trig-i

    /// Sets the named settings through the channel's setters.
    void ApplyTo(TQIviDCPowerChannel& channel) const;
};

/// Parses "NAME[:key=value,...]". Throws std::invalid_argument naming the key or value at fault.
ChannelDescription ParseChannelDescription(std::string_view text);
/// The output name with "key=value,..." (empty: no settings); throws like ParseChannelDescription.
ChannelDescription ParseChannelSettings(std::string name, std::string_view settings);
/// "auto", "current", "voltage", or the number of another range mode.
std::string RangeModeText(std::int32_t mode);
/// "immediate", "external", "software", or the number of another trigger source.
std::string TriggerSourceText(std::int32_t source);
/// Every setting of channel as "v=5,i=1,...", the keys in the order of kChannelDescriptionKeys.
std::string ChannelSettingsText(const TQIviDCPowerChannel& channel);

/// The keys a description knows, for messages and usage texts.
inline constexpr std::string_view kChannelDescriptionKeys =
    "v, i, ovp, ovp-enabled, trip, enabled, range-mode, v-range, i-range, trig-source, trig-v, "
    "trig-i";

}  // namespace tqivi::cli
