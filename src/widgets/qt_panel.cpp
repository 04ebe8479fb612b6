/*
 * PanelHandle forwards each call to the panel it holds and does nothing, or returns zero or false,
 * when it holds none. Its destructor releases the panel, hides it and schedules its deletion with
 * deleteLater, so the widget is destroyed later by the event loop rather than inside the
 * destructor.
 */
#include "tqivi/widgets/qt_panel.h"

namespace tqivi {

PanelHandle::~PanelHandle() {
    if (panel_) {
        panel_->Release();
        panel_->hide();
        panel_->deleteLater();
    }
}

void PanelHandle::Construct(TQIviDCPower& control) {
    if (panel_) panel_->Construct(control);
}

void PanelHandle::SetNewPropSet(TQIviDCPower& control) {
    if (panel_) panel_->SetNewPropSet(control);
}

bool PanelHandle::Enabled() const { return panel_ && panel_->isEnabled(); }

void PanelHandle::SetEnabled(bool enabled) {
    if (panel_) panel_->setEnabled(enabled);
}

std::int32_t PanelHandle::UiState() const { return panel_ ? panel_->UiState() : 0; }

void PanelHandle::SetUiState(std::int32_t state) {
    if (panel_) panel_->SetUiState(state);
}

void PanelHandle::Show() {
    if (panel_) panel_->show();
}

void PanelHandle::Size(std::int32_t width, std::int32_t height) {
    if (panel_) panel_->Size(width, height);
}

std::int32_t PanelHandle::Width() const { return panel_ ? panel_->width() : 0; }

std::int32_t PanelHandle::Height() const { return panel_ ? panel_->height() : 0; }

}  // namespace tqivi
