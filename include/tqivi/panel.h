// IPanel: what every user interface the control can show inside itself offers the control.
#pragma once

#include <cstdint>
#include <memory>

#include "tqivi/export.h"

namespace tqivi {

class CIviDCPowerIOImp;
class CIviDCPowerPropImp;
class CIviErrorReport;

/// The interactive panel, the display panel and the design-time placeholder all offer these.
class TQIVI_EXPORT IPanel {
public:
    /// Bit 0 of UiState: the host is designing the form.
    static constexpr std::int32_t kDesignModeBit = 1;

    virtual ~IPanel() = default;
    virtual void Construct(CIviDCPowerIOImp& io, std::shared_ptr<CIviDCPowerPropImp> store,
                           std::shared_ptr<CIviErrorReport> reporter) = 0;
    virtual void SetNewPropSet(std::shared_ptr<CIviDCPowerPropImp> store) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    /// A bit set owned by the panel; the control carries it over when it rebuilds the panel.
    virtual std::int32_t UiState() const = 0;
    virtual void SetUiState(std::int32_t state) = 0;
    virtual void Show() = 0;
    /// Asks the panel to take this size; it may adjust it. Width and Height give the result.
    virtual void Size(std::int32_t width, std::int32_t height) = 0;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
};

}  // namespace tqivi
