// TQIviDCPowerEnum: the display texts of the enumerated settings, in the order lists show them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tqivi {

/// One row of a list: the text shown and the value it stands for.
struct EnumText {
    std::string_view text;
    std::int32_t value;

    friend bool operator==(const EnumText&, const EnumText&) = default;
};

class TQIviDCPowerEnum {
public:
    static std::vector<EnumText> UIStyleTexts();
    static std::vector<EnumText> CurrentLimitBehaviorTexts();
    /// Rows are not in value order: "Use VoltageRange" is 1, "Use CurrentRange" 0.
    static std::vector<EnumText> OutputRangeModeTexts();
    /// No rows without the trigger extension (flag 1); without the software-trigger extension
    /// (flag 2) the "Software" row is left out.
    static std::vector<EnumText> TriggerSourceTexts(std::int32_t extensionFlags);
};

}  // namespace tqivi
