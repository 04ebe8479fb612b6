// ControlAccess: the parts of a control that only the core, the panels, the pages and the tests
// reach (its settings store, its driver layer, its error reporter, its side of the property
// pages' protocol), kept out of the public header.
#pragma once

#include <memory>

#include "control/driver_io.h"
#include "control/property_pages.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "tqivi/dc_power.h"

namespace tqivi {

/// The copy exists from the first page's RegisterSelectionChanged until the last ReleaseCopy;
/// every member runs in an error frame that raises.
class TQIviDCPower::PageCopy final : public ITQCtlUtil {
public:
    explicit PageCopy(TQIviDCPower& control) : control_(control) {}

    std::shared_ptr<CIviDCPowerPropImp> PropCopy() override;
    void RegisterSelectionChanged() override;
    void RegisterApplyChanges() override;
    void ReleaseCopy(bool force) override;
    std::int32_t IncrementLastChangeIndex() override;
    std::int32_t LastChangeIndex() override;

private:
    TQIviDCPower& control_;
    /// How many property pages hold the copy of the store.
    std::int32_t copyUsers_ = 0;
    std::int32_t lastChangeIndex_ = 0;
};

/// Released in reverse order by the control: the driver layer, the store, the reporter.
struct TQIviDCPower::Parts {
    std::shared_ptr<CIviErrorReport> reporter;
    std::shared_ptr<CIviDCPowerPropImp> store;
    std::unique_ptr<CIviDCPowerIOImp> io;
    /// The property pages' copy of the store.
    std::shared_ptr<CIviDCPowerPropImp> propCopy;
    std::unique_ptr<PageCopy> pages;
};

class ControlAccess {
public:
    static CIviDCPowerPropImp& Store(TQIviDCPower& control) { return *control.parts_->store; }
    static CIviDCPowerIOImp& IO(TQIviDCPower& control) { return *control.parts_->io; }
    static CIviErrorReport& Reporter(TQIviDCPower& control) { return *control.parts_->reporter; }
    /// The control's side of the property pages' protocol.
    static ITQCtlUtil& Pages(TQIviDCPower& control) { return *control.parts_->pages; }
};

}  // namespace tqivi
