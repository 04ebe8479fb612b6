/*
 * Builds the module's Python enum types when the module is set up, from the core's integer
 * constants, and keeps a handle to each in one table. AddEnums must run before Enums() or
 * EnumValue are used: until then the handles in the table are empty. Each type is a real
 * enum.IntEnum or enum.IntFlag created through Python's functional API, so members compare equal
 * to ints and flags combine with |. EnumValue turns a code coming back from the core into its
 * member, and keeps an unknown code usable instead of failing.
 */
#include "enums.h"

#include <initializer_list>
#include <utility>

#include "tqivi/enums.h"

namespace tqivi::python {

namespace {

// A file-scope table whose handles are borrowed: the module attribute holds the reference that
// keeps each type alive.
EnumTypes types;

struct Member {
    const char* name;
    std::int32_t value;
};

// base is the name of a class in Python's enum module (IntEnum or IntFlag); the members are passed
// as (name, value) pairs, and their order becomes the order of iteration.
py::handle MakeEnum(py::module_& module, const char* base, const char* name, const char* doc,
                    std::initializer_list<Member> members) {
    py::list pairs;
    for (const Member& member : members) pairs.append(py::make_tuple(member.name, member.value));
    // module= sets the type's __module__, so its repr and pickling find it under the module's
    // name.
    py::object type = py::module_::import("enum").attr(base)(
        name, pairs, py::arg("module") = module.attr("__name__"));
    // The functional call takes no docstring, so it is set on the type afterwards.
    type.attr("__doc__") = doc;
    // Setting the attribute on the module makes the type reachable by name, e.g. for isinstance
    // checks in Python.
    module.attr(name) = type;
    return type;  // the module keeps it alive
}

}  // namespace

void AddEnums(py::module_& m) {
    types.reInitBehavior = MakeEnum(m, "IntEnum", "ReInitBehavior",
                                    "What init does when a session to the logical name is open.",
                                    {{"NO_OP", tqiviNoOp},
                                     {"CLOSE_AND_INIT", tqiviCloseAndInit},
                                     {"RAISE_ERROR", tqiviRaiseError}});
    // Extensions and QueryFlags are IntFlag, so combined bits such as TRIGGER | MEASUREMENT are
    // valid values; EnumValue relies on these two being the only flag types.
    types.extensions = MakeEnum(m, "IntFlag", "Extensions", "Bit set of extension groups.",
                                {{"NONE", tqividcpowerNoExt},
                                 {"TRIGGER", tqividcpowerTriggerExt},
                                 {"SOFTWARE_TRIGGER", tqividcpowerSoftwareTriggerExt},
                                 {"MEASUREMENT", tqividcpowerMeasurementExt}});
    types.queryFlags =
        MakeEnum(m, "IntFlag", "QueryFlags",
                 "Bit set of what the automatic query reads; bit 2**i selects OutputState(i).",
                 {{"CONSTANT_VOLTAGE", tqividcpowerQueryConstantVoltage},
                  {"CONSTANT_CURRENT", tqividcpowerQueryConstantCurrent},
                  {"OVER_VOLTAGE", tqividcpowerQueryOverVoltage},
                  {"OVER_CURRENT", tqividcpowerQueryOverCurrent},
                  {"UNREGULATED", tqividcpowerQueryUnregulated},
                  {"MEASURE_VOLTAGE", tqividcpowerMeasVoltage},
                  {"MEASURE_CURRENT", tqividcpowerMeasCurrent},
                  {"ALL", tqividcpowerQueryAll}});
    types.uiStyle = MakeEnum(m, "IntEnum", "UIStyle", "Which front panel the control shows.",
                             {{"INVISIBLE_AT_RUNTIME", tqividcpowerInvisibleAtRuntime},
                              {"ALLOW_CONTROL", tqividcpowerAllowControl},
                              {"DISPLAY_ONLY", tqividcpowerDisplayOnly}});
    types.outputState = MakeEnum(m, "IntEnum", "OutputState", "States an output can be in.",
                                 {{"CONSTANT_VOLTAGE", tqividcpowerOutputConstantVoltage},
                                  {"CONSTANT_CURRENT", tqividcpowerOutputConstantCurrent},
                                  {"OVER_VOLTAGE", tqividcpowerOutputOverVoltage},
                                  {"OVER_CURRENT", tqividcpowerOutputOverCurrent},
                                  {"UNREGULATED", tqividcpowerOutputUnregulated}});
    types.measurement = MakeEnum(
        m, "IntEnum", "Measurement", "What Channel.measure reads.",
        {{"CURRENT", tqividcpowerMeasureCurrent}, {"VOLTAGE", tqividcpowerMeasureVoltage}});
    types.currentLimitBehavior =
        MakeEnum(m, "IntEnum", "CurrentLimitBehavior", "What the output does at its current limit.",
                 {{"REGULATE", tqividcpowerCurrentRegulate}, {"TRIP", tqividcpowerCurrentTrip}});
    types.outputRangeMode =
        MakeEnum(m, "IntEnum", "OutputRangeMode", "How the output range is chosen.",
                 {{"AUTOMATIC", tqividcpowerAutomatic},
                  {"USE_CURRENT_RANGE", tqividcpowerUseCurrentRange},
                  {"USE_VOLTAGE_RANGE", tqividcpowerUseVoltageRange}});
    // Python names for the core's trigger codes; the values are passed through unchanged.
    types.triggerSource = MakeEnum(
        m, "IntEnum", "TriggerSource", "Where the trigger of the triggered levels comes from.",
        {{"IMMEDIATE", tqividcpowerTrigImmediate}, {"EXTERNAL", tqividcpowerTrigExternal},
         {"SOFTWARE", tqividcpowerSoftwareTrig},   {"TTL0", tqividcpowerTrigTTL0},
         {"TTL1", tqividcpowerTrigTTL1},           {"TTL2", tqividcpowerTrigTTL2},
         {"TTL3", tqividcpowerTrigTTL3},           {"TTL4", tqividcpowerTrigTTL4},
         {"TTL5", tqividcpowerTrigTTL5},           {"TTL6", tqividcpowerTrigTTL6},
         {"TTL7", tqividcpowerTrigTTL7},           {"ECL0", tqividcpowerTrigECL0},
         {"ECL1", tqividcpowerTrigECL1},           {"PXI_STAR", tqividcpowerTrigPXIStar},
         {"RTSI0", tqividcpowerTrigRTSI0},         {"RTSI1", tqividcpowerTrigRTSI1},
         {"RTSI2", tqividcpowerTrigRTSI2},         {"RTSI3", tqividcpowerTrigRTSI3},
         {"RTSI4", tqividcpowerTrigRTSI4},         {"RTSI5", tqividcpowerTrigRTSI5},
         {"RTSI6", tqividcpowerTrigRTSI6}});
}

// Returns the table by reference; its handles are valid only once AddEnums has run.
const EnumTypes& Enums() { return types; }

// Looks first for an exact member in _value2member_map_, a dict with one entry per defined value
// and none for combinations.
py::object EnumValue(py::handle type, std::int32_t value) {
    py::object member = type.attr("_value2member_map_").attr("get")(value);
    if (!member.is_none()) return member;
    // A bit set takes any combination; an IntEnum knows its members only.
    if (type.is(types.extensions) || type.is(types.queryFlags)) return type(value);
    // Any other enum answers an unknown code with a plain int, since calling an IntEnum with it
    // would raise ValueError.
    return py::int_(value);
}

}  // namespace tqivi::python
