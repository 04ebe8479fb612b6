// What a simulated supply can do: its capability groups and the class-driver functions it offers.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tqivi::sim {

/// The base group is always present; the others are the extension groups the options choose.
enum class Group : unsigned char { Base, Trigger, SoftwareTrigger, Measurement };

using GroupSet = std::bitset<4>;

struct GroupInfo {
    Group group;
    std::string_view name;  ///< as in the capability text after "IviDCPwr"
};

/// Extension groups in the order the capability text lists them.
inline constexpr std::array kExtensionGroups{
    GroupInfo{Group::Trigger, "Trigger"},
    GroupInfo{Group::SoftwareTrigger, "SoftwareTrigger"},
    GroupInfo{Group::Measurement, "Measurement"},
};

constexpr std::size_t Bit(Group group) { return static_cast<std::size_t>(group); }

/// Every class-driver function a session offers (close and error_message always work).
enum class Function : unsigned char {
    ConfigureOutputRange,
    ConfigureCurrentLimit,
    ConfigureOVP,
    ConfigureTriggerSource,
    ConfigureTriggeredVoltageLevel,
    ConfigureTriggeredCurrentLimit,
    ConfigureVoltageLevel,
    ConfigureOutputEnabled,
    Initiate,
    Abort,
    SendSoftwareTrigger,
    ResetOutputProtection,
    QueryMaxCurrentLimit,
    QueryMaxVoltageLevel,
    QueryOutputState,
    Measure,
    GetAttributeViBoolean,
    GetAttributeViInt32,
    GetAttributeViReal64,
    GetAttributeViSession,
    GetAttributeViString,
    CheckAttributeViBoolean,
    CheckAttributeViInt32,
    CheckAttributeViReal64,
    CheckAttributeViSession,
    CheckAttributeViString,
};

struct FunctionInfo {
    Function function;
    std::string_view name;
    Group group;
    /// A configure, trigger or protection call: the one an injected warning replaces success of.
    bool mayWarn;
};

/// One row per Function, in enum order.
inline constexpr std::array kFunctions{
    FunctionInfo{Function::ConfigureOutputRange, "ConfigureOutputRange", Group::Base, true},
    FunctionInfo{Function::ConfigureCurrentLimit, "ConfigureCurrentLimit", Group::Base, true},
    FunctionInfo{Function::ConfigureOVP, "ConfigureOVP", Group::Base, true},
    FunctionInfo{Function::ConfigureTriggerSource, "ConfigureTriggerSource", Group::Trigger, true},
    FunctionInfo{Function::ConfigureTriggeredVoltageLevel, "ConfigureTriggeredVoltageLevel",
                 Group::Trigger, true},
    FunctionInfo{Function::ConfigureTriggeredCurrentLimit, "ConfigureTriggeredCurrentLimit",
                 Group::Trigger, true},
    FunctionInfo{Function::ConfigureVoltageLevel, "ConfigureVoltageLevel", Group::Base, true},
    FunctionInfo{Function::ConfigureOutputEnabled, "ConfigureOutputEnabled", Group::Base, true},
    FunctionInfo{Function::Initiate, "Initiate", Group::Trigger, true},
    FunctionInfo{Function::Abort, "Abort", Group::Trigger, true},
    FunctionInfo{Function::SendSoftwareTrigger, "SendSoftwareTrigger", Group::SoftwareTrigger,
                 true},
    FunctionInfo{Function::ResetOutputProtection, "ResetOutputProtection", Group::Base, true},
    FunctionInfo{Function::QueryMaxCurrentLimit, "QueryMaxCurrentLimit", Group::Base, false},
    FunctionInfo{Function::QueryMaxVoltageLevel, "QueryMaxVoltageLevel", Group::Base, false},
    FunctionInfo{Function::QueryOutputState, "QueryOutputState", Group::Base, false},
    FunctionInfo{Function::Measure, "Measure", Group::Measurement, false},
    FunctionInfo{Function::GetAttributeViBoolean, "GetAttributeViBoolean", Group::Base, false},
    FunctionInfo{Function::GetAttributeViInt32, "GetAttributeViInt32", Group::Base, false},
    FunctionInfo{Function::GetAttributeViReal64, "GetAttributeViReal64", Group::Base, false},
    FunctionInfo{Function::GetAttributeViSession, "GetAttributeViSession", Group::Base, false},
    FunctionInfo{Function::GetAttributeViString, "GetAttributeViString", Group::Base, false},
    FunctionInfo{Function::CheckAttributeViBoolean, "CheckAttributeViBoolean", Group::Base, false},
    FunctionInfo{Function::CheckAttributeViInt32, "CheckAttributeViInt32", Group::Base, false},
    FunctionInfo{Function::CheckAttributeViReal64, "CheckAttributeViReal64", Group::Base, false},
    FunctionInfo{Function::CheckAttributeViSession, "CheckAttributeViSession", Group::Base, false},
    FunctionInfo{Function::CheckAttributeViString, "CheckAttributeViString", Group::Base, false},
};

constexpr bool FunctionsInEnumOrder() {
    for (std::size_t i = 0; i < kFunctions.size(); ++i)
        if (static_cast<std::size_t>(kFunctions[i].function) != i) return false;
    return true;
}
static_assert(FunctionsInEnumOrder(), "kFunctions must list every Function in enum order");

using FunctionSet = std::bitset<kFunctions.size()>;

constexpr const FunctionInfo& Info(Function function) {
    return kFunctions[static_cast<std::size_t>(function)];
}

/// "Base", "Trigger", ... as in the capability text after "IviDCPwr".
std::string_view GroupName(Group group);
/// The function of that name, compared without regard to case.
std::optional<Function> FindFunction(std::string_view name);
/// The extension group of that name ("Trigger", ...), compared without regard to case.
std::optional<Group> FindExtensionGroup(std::string_view name);

}  // namespace tqivi::sim
