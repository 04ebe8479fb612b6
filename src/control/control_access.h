// ControlAccess: the parts of a control that only the core, the panels, the pages and the tests
// reach (its settings store, its driver layer, its error reporter), kept out of the public header.
#pragma once

#include <memory>

#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "tqivi/dc_power.h"

namespace tqivi {

/// Released in reverse order by the control: the driver layer, the store, the reporter.
struct TQIviDCPower::Parts {
    std::shared_ptr<CIviErrorReport> reporter;
    std::shared_ptr<CIviDCPowerPropImp> store;
    std::unique_ptr<CIviDCPowerIOImp> io;
    /// The property pages' copy of the store.
    std::shared_ptr<CIviDCPowerPropImp> propCopy;
};

class ControlAccess {
public:
    static CIviDCPowerPropImp& Store(TQIviDCPower& control) { return *control.parts_->store; }
    static CIviDCPowerIOImp& IO(TQIviDCPower& control) { return *control.parts_->io; }
    static CIviErrorReport& Reporter(TQIviDCPower& control) { return *control.parts_->reporter; }
};

}  // namespace tqivi
