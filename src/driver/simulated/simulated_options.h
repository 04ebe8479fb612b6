// The options text of a simulated supply ("outputs=3; vmax=6,25,25; ...") and what it describes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/specific/output_model.h"
#include "driver/specific/supply_capabilities.h"
#include "tqivi/ivi_types.h"

namespace tqivi::sim {

inline constexpr std::size_t kDefaultOutputCount = 2;
inline constexpr std::size_t kMaxOutputCount = 64;
inline constexpr double kDefaultMaxVoltage = 30.0;
inline constexpr double kDefaultMaxCurrent = 3.0;
/// The OVP limit may by default go this factor above the highest voltage level.
inline constexpr double kDefaultOvpHeadroom = 1.1;
inline constexpr double kDefaultLoadOhms = 10.0;
inline constexpr ViInt32 kDefaultClassVersion = 3;

struct OutputConfig {
    std::string name;
    OutputLimits limits;
    double loadOhms = kDefaultLoadOhms;  ///< +infinity: open circuit, 0: short
};

struct SimulatedOptions {
    std::vector<OutputConfig> outputs;
    GroupSet groups;      ///< base and the extension groups present
    FunctionSet missing;  ///< functions that answer "not supported"
    ViInt32 classVersion = kDefaultClassVersion;
    ViStatus warning = VI_SUCCESS;      ///< positive status replacing success, or 0
    std::optional<Function> warningOn;  ///< the only function the warning applies to
};

/// Parses "key=value;key=value"; keys compare without regard to case and a later key overrides
/// an earlier one. Returns nothing and the key and problem in error for a malformed text, an
/// unknown key or a value out of place.
std::optional<SimulatedOptions> ParseSimulatedOptions(std::string_view text, std::string& error);

}  // namespace tqivi::sim
