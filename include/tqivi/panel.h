// IPanel: what every user interface the control can show inside itself offers the control.
#pragma once

#include <cstdint>

#include "tqivi/export.h"

namespace tqivi {

class TQIviDCPower;

/// The interactive panel, the display panel and the design-time placeholder all offer these.
class TQIVI_EXPORT IPanel {
public:
    /// Bit 0 of UiState: the host is designing the form.
    static constexpr std::int32_t kDesignModeBit = 1;

    virtual ~IPanel() = default;
    /// The control the panel shows: its settings, its session and their notifications. A panel
    /// that outlives the control (a widget deleted later) must not reach it once it is gone.
    virtual void Construct(TQIviDCPower& control) = 0;
    /// The control's settings were replaced (the property pages applied their copy): the panel
    /// shows and edits the new ones.
    virtual void SetNewPropSet(TQIviDCPower& control) = 0;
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
