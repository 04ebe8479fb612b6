// tqdcpower demo
#include "shared/plain_text.h"
#include "tqdcpower/commands.h"
#include "tqdcpower/session.h"

namespace tqivi::cli {

namespace {

std::string SecondsText(std::chrono::milliseconds time) {
    // Whole seconds as "3 s", others with the digits they need ("2.5 s").
    std::string text = FormatNumber(static_cast<double>(time.count()) / 1000.0, 3);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text + " s";
}

/// SamplePowerSupply's two outputs: one in CV and one in CC on the default load, the second with
/// a software trigger that brings it into CV.
BenchDescription DemoBench(std::int32_t intervalMs) {
    BenchDescription described;
    described.extensions =
        tqividcpowerTriggerExt | tqividcpowerSoftwareTriggerExt | tqividcpowerMeasurementExt;
    described.queryFlags = tqividcpowerQueryAll;
    described.intervalMs = intervalMs;
    // Channel1 waits for an external trigger that never comes (and would keep its levels), so
    // Initiate leaves it as it is.
    ChannelDescription first;
    first.name = "Channel1";
    first.voltageLevel = 5.0;
    first.currentLimit = 1.0;
    first.ovpLimit = 6.0;
    first.triggerSource = tqividcpowerTrigExternal;
    first.triggeredVoltageLevel = 5.0;
    first.triggeredCurrentLimit = 1.0;
    ChannelDescription second;
    second.name = "Channel2";
    second.voltageLevel = 12.0;
    second.currentLimit = 0.2;
    second.ovpLimit = 15.0;
    second.triggerSource = tqividcpowerSoftwareTrig;
    second.triggeredVoltageLevel = 12.0;
    second.triggeredCurrentLimit = 1.5;
    described.channels = {first, second};
    return described;
}

}  // namespace

int RunDemo(const DemoOptions& options, Console& console) {
    const BenchDescription described = DemoBench(options.intervalMs);
    SessionPlan plan;
    plan.title = "tqdcpower demo: " + described.logicalName + ", polling every " +
                 std::to_string(options.intervalMs) + " ms";
    plan.introduction = {
        "tqdcpower demo: the TQIviDCPower component on the simulated " + described.logicalName,
        "Init, Configure with polling every " + std::to_string(options.intervalMs) + " ms; " +
            SecondsText(options.phase) + " later Initiate and SendSoftwareTrigger; " +
            SecondsText(options.phase) + " more; CloseSession.",
        "On the default 10-ohm load Channel1 holds 5 V (CV, 0.5 A) and Channel2 its 0.2 A limit",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line split for the width
        "(CC, 2 V); the software trigger raises that limit to 1.5 A and Channel2 reaches 12 V "
        "(CV).",
        "outputs:",
    };
    plan.phases = {{false, options.phase}, {true, options.phase}};
    plan.view = options.view;
    return RunSession(described, plan, console);
}

}  // namespace tqivi::cli
