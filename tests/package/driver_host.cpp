// A host that does what the command-line host does around the control, built against the
// installed tree only: it lists the logical names, measures straight from the class driver
// without a Configure, reads what the instrument holds without touching the error record, and
// tells a refused direct I/O call by its error code.
#include <cmath>
#include <cstdio>
#include <string>

#include "tqivi/dc_power.h"
#include "tqivi/driver_access.h"
#include "tqivi/error.h"
#include "tqivi/error_codes.h"
#include "tqivi/logical_name_store.h"
#include "tqivi/number.h"
#include "tqivi/scpi.h"

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

}  // namespace

int main() {
    const tqivi::LogicalNameStore store = tqivi::LogicalNameStore::Load();
    const tqivi::LogicalNameEntry* sample = store.Find("samplepowersupply");
    if (sample == nullptr || sample->driver != tqivi::kSimulatedDriverName)
        return Fail("the store has no simulated SamplePowerSupply");

    tqivi::TQIviDCPower supply;
    supply.InitProperties();
    supply.SetExceptionOnError(true);
    supply.SetLogicalName(sample->name);
    const auto out = supply.Channels()->Add("Channel1");
    supply.Init();
    tqivi::DriverAccess driver(supply);
    if (!driver.SessionOpen()) return Fail("Init opened no session");

    double volts = -1.0;
    driver.Checked(*out, "Measure", [&](tqivi::IIviDCPwr& d, tqivi::ViSession vi) {
        return d.Measure(vi, "Channel1", tqivi::tqividcpowerMeasureVoltage, &volts);
    });
    if (!std::isfinite(volts)) return Fail("the measurement is not a number");
    tqivi::ViBoolean on = tqivi::VI_TRUE;
    if (driver.Driver().GetAttributeViBoolean(driver.Session(), "Channel1",
                                              tqivi::IVIDCPWR_ATTR_OUTPUT_ENABLED,
                                              &on) != tqivi::VI_SUCCESS)
        return Fail("the output's switch cannot be read");

    // The simulated supply has no direct I/O: its refusal is the control's error 30717.
    int refused = 0;
    try {
        driver.Checked("WriteInstrData", [](tqivi::IIviDCPwr& d, tqivi::ViSession vi) {
            return d.WriteInstrData(vi, "*RST");
        });
    } catch (const tqivi::TQIviError& error) {
        refused = error.Number();
    }
    if (refused != -tqivi::kErrExtensionNotSupported) return Fail("direct I/O was not refused");
    if (tqivi::ErrorMessage(tqivi::kErrInvalidChannelName).empty())
        return Fail("error 31617 has no message");
    supply.CloseSession();

    const auto identity = tqivi::scpi::ParseIdentity("Maker, Model 1,SN5,1.0");
    if (!identity || identity->model != "Model 1" || !tqivi::scpi::IsQuery("*IDN?"))
        return Fail("SCPI text is not read as the driver reads it");
    if (tqivi::ParseNumber(" 2.5e-1 ") != 0.25) return Fail("0.25 is not read as 0.25");
    return 0;
}
