// QtPanel: the widget every panel the control can show derives from, and the handle through
// which the control holds it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "tqivi/panel.h"

namespace tqivi {

/// A panel widget: the control's panel contract as virtual members of a QWidget. Sizes are in
/// the widget host's units, pixels.
class QtPanel : public QWidget {
    Q_OBJECT
public:
    explicit QtPanel(QWidget* parent) : QWidget(parent) {}

    /// As IPanel's.
    virtual void Construct(TQIviDCPower& control) = 0;
    virtual void SetNewPropSet(TQIviDCPower& control) = 0;
    virtual std::int32_t UiState() const { return uiState_; }
    virtual void SetUiState(std::int32_t state) { uiState_ = state; }
    /// Asks the panel to take this size; a panel may keep another one.
    virtual void Size(std::int32_t width, std::int32_t height) { resize(width, height); }
    /// The size the panel was designed for, which a host may scale; an invalid size when the
    /// panel has none.
    virtual QSize DesignSize() const { return {}; }
    /// The control lets go of the panel: drop every reference to the component at once (the
    /// widget itself goes later).
    virtual void Release() {}

protected:
    std::int32_t uiState_ = 0;
};

/// What the control holds: it forwards to the widget while the widget lives and, when the
/// control lets go, hides the widget and deletes it later, so a panel removed from inside one of
/// its own handlers is never deleted under its own feet.
class PanelHandle final : public IPanel {
public:
    explicit PanelHandle(QtPanel* panel) : panel_(panel) {}
    PanelHandle(const PanelHandle&) = delete;
    PanelHandle& operator=(const PanelHandle&) = delete;
    ~PanelHandle() override;

    void Construct(TQIviDCPower& control) override;
    void SetNewPropSet(TQIviDCPower& control) override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
    std::int32_t UiState() const override;
    void SetUiState(std::int32_t state) override;
    void Show() override;
    void Size(std::int32_t width, std::int32_t height) override;
    std::int32_t Width() const override;
    std::int32_t Height() const override;

private:
    QPointer<QtPanel> panel_;
};

}  // namespace tqivi
