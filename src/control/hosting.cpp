// How the control lives in its host: loading and saving, modes, the front panel, and the
// property-page protocol.
#include <algorithm>
#include <utility>

#include "control/control_access.h"
#include "errors/error_handler.h"

namespace tqivi {

namespace {

constexpr std::int32_t kAutoConfigureDelayMs = 1;
constexpr std::string_view kPanelSlot = "UI";

std::string PanelClass(std::int32_t style) {
    return style == 0 ? "TQIviDCPowerLib.XUILess"
                      : "TQIviDCPowerLib.XUIDCPower" + std::to_string(style);
}

}  // namespace

// ---- host events ----------------------------------------------------------------------------

void TQIviDCPower::InitProperties() {
    parts_->store->InitProperties();
    Refresh();
}

void TQIviDCPower::ReadProperties(const CPropertyBag& bag) {
    // The store reads the whole bag before it takes any of it, so a bag it cannot read leaves
    // the control as it was; the refresh runs either way.
    ErrorFrame("ReadProperties", ModeFor(parts_->store->ExceptionOnError()), parts_->reporter.get(),
               [&] {
                   try {
                       parts_->store->ReadProperties(bag, "", true);
                   } catch (...) {
                       Refresh();
                       throw;
                   }
                   Refresh();
               });
}

void TQIviDCPower::WriteProperties(CPropertyBag& bag) {
    parts_->store->WriteProperties(bag, "", true);
}

void TQIviDCPower::AmbientChanged(std::string_view name) {
    if (name == "UserMode") {
        if (!host_->UserMode()) return;
        if (panel_) panel_->SetUiState(panel_->UiState() & ~IPanel::kDesignModeBit);
        Refresh();
    } else if (name == "DisplayName") {
        TakeDisplayName();
    }
}

void TQIviDCPower::Resized() {
    if (resizing_ || !panel_) return;
    resizing_ = true;
    try {
        panel_->Size(host_->Width(), host_->Height());
        host_->Resize(panel_->Width(), panel_->Height());
    } catch (...) {
        resizing_ = false;
        throw;
    }
    resizing_ = false;
}

void TQIviDCPower::GotFocus() {
    if (host_->UserMode() && !panel_) host_->PassFocus();
}

// The store and the reporter both name the control in the errors they report: the store for
// settings, channels and configurations, the reporter for Init and CloseSession.
void TQIviDCPower::TakeDisplayName() {
    displayName_ = host_->DisplayName();
    parts_->store->SetPath(displayName_);
    parts_->reporter->SetPath(displayName_);
}

void TQIviDCPower::Refresh() {
    TakeDisplayName();
    BuildPanel(parts_->store->UIStyle(), false);
    if (parts_->store->AutoConfigure() && host_->UserMode()) StartAutoConfigure();
}

// The deferral lets the host finish loading before the instrument is touched; a failure (an
// unknown logical name, say) is announced, never thrown into the host's loading code.
void TQIviDCPower::StartAutoConfigure() {
    autoConfigureTimer_ = std::make_unique<CTimer>();
    CTimer& timer = *autoConfigureTimer_;
    autoConfigureConnection_ = timer.Timer.Connect([this] {
        ErrorFrame("AutoConfigure", ErrorMode::Announce, parts_->reporter.get(),
                   [&] { parts_->io->Configure(false); });
    });
    timer.OneShot(kAutoConfigureDelayMs);
}

// ---- the front panel ------------------------------------------------------------------------

void TQIviDCPower::RemovePanel() {
    if (panel_) {
        try {
            savedUiState_ = panel_->UiState();
        } catch (...) {  // a panel that cannot tell keeps the state saved before
        }
    }
    panel_.reset();
    try {
        host_->RemoveChild(kPanelSlot);
    } catch (...) {  // nothing to remove
    }
}

void TQIviDCPower::BuildPanel(std::int32_t style, bool forced) {
    const bool userMode = host_->UserMode();
    // For style 0 the mode counts too: the placeholder built while designing goes at run time.
    const bool sameMode = style != 0 || userMode == builtUserMode_;
    if (style == builtStyle_ && style >= 0 && !forced && panelBuilt_ && sameMode) return;
    RemovePanel();
    if (style >= 0 && (!userMode || style != 0)) {
        panel_ = host_->AddChild(PanelClass(style), kPanelSlot);
        if (panel_) panel_->Construct(*this);
    }
    ShowPanel(savedUiState_);
    // Only a panel that is there counts as built: after a style that builds none (a refused
    // one, or style 0 at run time) the next build of any style builds again.
    panelBuilt_ = panel_ != nullptr;
    if (panel_) {
        builtStyle_ = style;
        builtUserMode_ = userMode;
    }
}

void TQIviDCPower::ShowPanel(std::int32_t uiState) {
    const bool userMode = host_->UserMode();
    if (!panel_) {
        // Nothing to show: invisible at run time, visible while designing. The visibility the
        // host gave is kept for the next panel.
        if (!savedVisible_) savedVisible_ = host_->Visible();
        host_->SetVisible(!userMode);
        return;
    }
    if (savedVisible_) {
        host_->SetVisible(*savedVisible_);
        savedVisible_.reset();
    }
    panel_->SetUiState(userMode ? uiState & ~IPanel::kDesignModeBit
                                : uiState | IPanel::kDesignModeBit);
    panel_->SetEnabled(parts_->store->Enabled());
    panel_->Show();
    Resized();
}

// ---- the property-page protocol -------------------------------------------------------------

std::shared_ptr<CIviDCPowerPropImp> TQIviDCPower::PageCopy::PropCopy() {
    return ErrorFrame("ITQCtlUtil_PropCopyHolder", ErrorMode::Raise,
                      control_.parts_->reporter.get(), [&] { return control_.parts_->propCopy; });
}

void TQIviDCPower::PageCopy::RegisterSelectionChanged() {
    Parts& parts = *control_.parts_;
    ErrorFrame("RegisterSelectionChanged", ErrorMode::Raise, parts.reporter.get(), [&] {
        if (++copyUsers_ != 1) return;
        // The copy reports to a reporter of its own: what the pages do to it (ExceptionOnError
        // included) stays away from the live control until it is applied.
        auto pageReporter = std::make_shared<CIviErrorReport>(parts.reporter->SharedDriver());
        pageReporter->SetUserInterface(control_.userInterface_);
        parts.propCopy = parts.store->Clone(nullptr, std::move(pageReporter));
    });
}

void TQIviDCPower::PageCopy::RegisterApplyChanges() {
    Parts& parts = *control_.parts_;
    ErrorFrame("RegisterApplyChanges", ErrorMode::Raise, parts.reporter.get(), [&] {
        if (!parts.propCopy) return;
        auto live = parts.propCopy->Clone(nullptr, parts.reporter);
        live->SetPath(control_.displayName_);
        // The panel and the driver layer take the new store from the control.
        const std::shared_ptr<CIviDCPowerPropImp> old = std::exchange(parts.store, live);
        if (control_.panel_) control_.panel_->SetNewPropSet(control_);
        parts.io->SetNewPropSet(std::move(live));
        const bool wasEnabled = old->Enabled();
        old->Detach();
        control_.ConnectStore();
        control_.BuildPanel(parts.store->UIStyle(), false);
        if (parts.store->Enabled() != wasEnabled && control_.panel_)
            control_.ShowPanel(control_.panel_->UiState());
        control_.host_->PropertyChanged("");
    });
}

void TQIviDCPower::PageCopy::ReleaseCopy(bool force) {
    Parts& parts = *control_.parts_;
    ErrorFrame("ReleaseCopy", ErrorMode::Raise, parts.reporter.get(), [&] {
        copyUsers_ = force ? 0 : std::max(0, copyUsers_ - 1);
        if (copyUsers_ == 0 && parts.propCopy) {
            parts.propCopy->Detach();
            parts.propCopy.reset();
        }
    });
}

std::int32_t TQIviDCPower::PageCopy::IncrementLastChangeIndex() {
    return ErrorFrame("IncrementLastChangeIndex", ErrorMode::Raise, control_.parts_->reporter.get(),
                      [&] { return lastChangeIndex_ = NextChangeIndex(lastChangeIndex_); });
}

std::int32_t TQIviDCPower::PageCopy::LastChangeIndex() {
    return ErrorFrame("LastChangeIndex", ErrorMode::Raise, control_.parts_->reporter.get(),
                      [&] { return lastChangeIndex_; });
}

}  // namespace tqivi
