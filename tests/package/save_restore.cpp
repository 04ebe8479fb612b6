// A host that saves the control's state as bytes and restores it into a new control, built
// against the installed tree only, then drives the restored control on the simulated supply.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tqivi/dc_power.h"

int main() {
    std::vector<std::uint8_t> saved;
    {
        tqivi::TQIviDCPower supply;
        supply.InitProperties();
        auto out = supply.Channels()->Add("Channel1");
        out->SetVoltageLevel(3.5);
        out->SetCurrentLimit(0.5);
        supply.SetAutoQueryInterval(250);
        tqivi::CPropertyBag bag;
        supply.WriteProperties(bag);
        saved = bag.Contents();
    }
    tqivi::CPropertyBag bag;
    bag.SetContents(saved);
    tqivi::TQIviDCPower restored;
    restored.ReadProperties(bag);
    const auto out = restored.Channels()->Item(std::string("Channel1"));
    if (restored.AutoQueryInterval() != 250 || out->VoltageLevel() != 3.5) {
        std::fprintf(stderr, "the restored control differs from the saved one\n");
        return 1;
    }
    restored.Configure();
    const double volts = out->Measure(tqivi::tqividcpowerMeasureVoltage);
    restored.CloseSession();
    if (std::fabs(volts - 3.5) > 0.1) {
        std::fprintf(stderr, "the simulated supply measured %g V, not 3.5 V\n", volts);
        return 1;
    }
    return 0;
}
