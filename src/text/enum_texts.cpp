/*
 * Holds fixed tables that pair each enumerated setting's display text with its value, and hands
 * out copies of them as vectors for lists. A compile-time check makes each trigger-source row's
 * value equal its index. Trigger sources are also filtered by extension flags: the list needs the
 * trigger extension, and its software row also needs the software-trigger extension.
 */
#include "text/enum_texts.h"

#include <array>

#include "tqivi/enums.h"

namespace tqivi {
namespace {

constexpr std::array<EnumText, 3> kUIStyles{{
    {"Invisible at Runtime", tqividcpowerInvisibleAtRuntime},
    {"Allow Control", tqividcpowerAllowControl},
    {"Display Only", tqividcpowerDisplayOnly},
}};

constexpr std::array<EnumText, 2> kCurrentLimitBehaviors{{
    {"Regulate Voltage", tqividcpowerCurrentRegulate},
    {"Trip Output", tqividcpowerCurrentTrip},
}};

constexpr std::array<EnumText, 3> kOutputRangeModes{{
    {"Automatic", tqividcpowerAutomatic},
    {"Use VoltageRange", tqividcpowerUseVoltageRange},
    {"Use CurrentRange", tqividcpowerUseCurrentRange},
}};

// Rows must stay in value order, or the static_assert below stops compilation, so a new source is
// appended with the next value.
constexpr std::array<EnumText, 21> kTriggerSources{{
    {"Immediate", tqividcpowerTrigImmediate}, {"External", tqividcpowerTrigExternal},
    {"Software", tqividcpowerSoftwareTrig},   {"TTL0", tqividcpowerTrigTTL0},
    {"TTL1", tqividcpowerTrigTTL1},           {"TTL2", tqividcpowerTrigTTL2},
    {"TTL3", tqividcpowerTrigTTL3},           {"TTL4", tqividcpowerTrigTTL4},
    {"TTL5", tqividcpowerTrigTTL5},           {"TTL6", tqividcpowerTrigTTL6},
    {"TTL7", tqividcpowerTrigTTL7},           {"ECL0", tqividcpowerTrigECL0},
    {"ECL1", tqividcpowerTrigECL1},           {"PXI Star", tqividcpowerTrigPXIStar},
    {"RTSI0", tqividcpowerTrigRTSI0},         {"RTSI1", tqividcpowerTrigRTSI1},
    {"RTSI2", tqividcpowerTrigRTSI2},         {"RTSI3", tqividcpowerTrigRTSI3},
    {"RTSI4", tqividcpowerTrigRTSI4},         {"RTSI5", tqividcpowerTrigRTSI5},
    {"RTSI6", tqividcpowerTrigRTSI6},
}};

// A source's value is its row.
static_assert([] {
    for (std::size_t row = 0; row < kTriggerSources.size(); ++row) {
        if (kTriggerSources[row].value != static_cast<std::int32_t>(row)) return false;
    }
    return true;
}());

// The copied rows' text views still point at the static string literals, so they stay valid for
// the program's lifetime.
template <std::size_t N>
std::vector<EnumText> Rows(const std::array<EnumText, N>& table) {
    return {table.begin(), table.end()};
}

}  // namespace

std::vector<EnumText> TQIviDCPowerEnum::UIStyleTexts() { return Rows(kUIStyles); }

std::vector<EnumText> TQIviDCPowerEnum::CurrentLimitBehaviorTexts() {
    return Rows(kCurrentLimitBehaviors);
}

std::vector<EnumText> TQIviDCPowerEnum::OutputRangeModeTexts() { return Rows(kOutputRangeModes); }

std::vector<EnumText> TQIviDCPowerEnum::TriggerSourceTexts(std::int32_t extensionFlags) {
    std::vector<EnumText> rows;
    if ((extensionFlags & tqividcpowerTriggerExt) == 0) return rows;
    const bool software = (extensionFlags & tqividcpowerSoftwareTriggerExt) != 0;
    for (const EnumText& row : kTriggerSources) {
        // The rows that are kept stay in table order: with only the trigger extension, 20 rows
        // come back; with both extensions, all 21 do.
        if (row.value == tqividcpowerSoftwareTrig && !software) continue;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace tqivi
