// A driver layer on a recording class driver, with the store fixture's notifications kept.
#pragma once

#include "control/driver_io.h"
#include "support/store_fixture.h"

namespace tqivi::test {

class IoFixture : public StoreFixture {
protected:
    IoFixture() {
        io.Construct(store, reporter);
        driver->stringAttributes[IVIDCPWR_ATTR_GROUP_CAPABILITIES] =
            "IviDCPwrBase,IviDCPwrTrigger,IviDCPwrSoftwareTrigger,IviDCPwrMeasurement";
        configured_ = io.Configured.Connect([this] { notes.push_back("Configured"); });
    }

    /// Driver calls other than the attribute reads and checks of the configure sequence.
    std::vector<std::string> ConfigureCalls() const {
        std::vector<std::string> calls;
        for (const auto& call : driver->calls)
            if (call.rfind("Configure", 0) == 0) calls.push_back(call);
        return calls;
    }

    CIviDCPowerIOImp io;

private:
    ScopedConnection configured_;
};

}  // namespace tqivi::test
