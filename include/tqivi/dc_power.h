// TQIviDCPower: the component a host creates to program a DC power supply.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tqivi/channels.h"
#include "tqivi/class_driver.h"
#include "tqivi/configurations.h"
#include "tqivi/enums.h"
#include "tqivi/export.h"
#include "tqivi/host.h"
#include "tqivi/panel.h"
#include "tqivi/property_bag.h"
#include "tqivi/session_server.h"
#include "tqivi/signal.h"
#include "tqivi/timer.h"
#include "tqivi/user_interface.h"

namespace tqivi {

/// Every member runs in one error frame: a failure is announced as IviError and, while
/// ExceptionOnError is true, also thrown as TQIviError; otherwise the member returns normally
/// (a failed read gives zero).
class TQIVI_EXPORT TQIviDCPower {
public:
    /// What the control is created with; every part may be left empty for the default (a
    /// headless host in run mode, the process-wide class driver, a headless user interface,
    /// and, with the default class driver, the process-wide DefaultSessionServer).
    struct Services {
        std::shared_ptr<IHostSite> host;
        std::shared_ptr<IIviDCPwr> classDriver;
        std::shared_ptr<IUserInterface> userInterface;
        SessionServerFactory sessionServer = {};
    };

    TQIviDCPower();
    explicit TQIviDCPower(Services services);
    TQIviDCPower(const TQIviDCPower&) = delete;
    TQIviDCPower& operator=(const TQIviDCPower&) = delete;
    ~TQIviDCPower();

    // ---- the public surface, in slot order --------------------------------------------------
    void Init(bool doIdQuery = false, bool doReset = false, std::string_view optionString = {},
              std::int32_t reInitBehavior = tqiviNoOp);
    void CloseSession();
    /// Opens a session for LogicalName when none is open, then pushes every setting.
    void Configure();
    void Initiate();
    void Abort();
    void SendSoftwareTrigger();
    std::int32_t SessionHandle();
    std::int32_t GetLastIviError();
    bool ExceptionOnError();
    void SetExceptionOnError(bool value);
    std::int32_t Extensions();
    void SetExtensions(std::int32_t value);
    std::shared_ptr<TQIviDCPowerChannels> Channels();
    std::int32_t AutoQueryInterval();
    /// Takes effect at the next Configure.
    void SetAutoQueryInterval(std::int32_t value);
    std::int32_t AutoQueryFlags();
    void SetAutoQueryFlags(std::int32_t value);
    /// Whether the outputs are polled every AutoQueryInterval (at least 1 ms) on the timer
    /// service (the headless loop unless the host installed its own).
    bool AutoQueryEnabled();
    /// Switches the polling on or off, then configures again (opening a session when none is
    /// open).
    void SetAutoQueryEnabled(bool value);
    /// Whether the outputs are being polled now: the switch is on and the poll timer runs (a
    /// refused Configure or a closed session stops it until the next successful Configure).
    bool Polling();
    /// Whether a driver session is open.
    bool SessionOpen();
    void SetLogicalName(std::string_view value);
    std::string LogicalName();
    void SetAutoConfigure(bool value);
    bool AutoConfigure();
    /// While false, Init, Configure and the trigger operations do nothing.
    void SetEnabled(bool value);
    bool Enabled();
    /// Refuses a style outside 0..2 with error 30002.
    void SetUIStyle(std::int32_t value);
    std::int32_t UIStyle();
    /// The named snapshots of the control's state.
    std::shared_ptr<TQIviConfigurations> Configurations();
    void AboutBox();
    /// What the product information box shows.
    static ProductInfo Product();

    /// The default member: the control read as a value is its logical name.
    explicit operator std::string() { return LogicalName(); }

    // ---- events -----------------------------------------------------------------------------
    Signal<std::int32_t, const std::string&, const std::string&> IviError;
    Signal<std::int32_t, const std::string&, const std::string&> IviWarning;
    Signal<> Configured;
    Signal<> Initialized;
    /// The driver session was closed; not raised while the control is being destroyed.
    Signal<> SessionClosed;
    /// ChannelIndex (from 1), StateType, NewState.
    Signal<std::int32_t, std::int32_t, bool> OutputStateChanged;
    /// ChannelIndex (from 1), MeasurementType, Value.
    Signal<std::int32_t, std::int32_t, double> MeasureComplete;
    /// Raised first thing in the destructor, while the control is still whole, so that what
    /// edits it (the property pages) lets go of it in time.
    Signal<> Destroying;

    // ---- host events ------------------------------------------------------------------------
    /// A new control: every default, then the refresh (display name, automatic configure).
    void InitProperties();
    /// A saved control: its settings from the host's bag, then the refresh.
    void ReadProperties(const CPropertyBag& bag);
    void WriteProperties(CPropertyBag& bag);
    /// The host's "UserMode" or "DisplayName" changed.
    void AmbientChanged(std::string_view name);
    /// The host resized the control: the panel takes the size and the control follows it.
    void Resized();
    /// The control received the focus.
    void GotFocus();

    // ---- for the panels and pages ------------------------------------------------------------
    IHostSite& Host() { return *host_; }
    /// The front panel, none when the style shows none.
    IPanel* Panel() { return panel_.get(); }

private:
    /// The settings store, the driver layer, the error reporter and the pages' copy of the
    /// store; the core and the panels reach them through ControlAccess.
    struct Parts;
    /// The control's side of the property pages' protocol (the copy they edit and apply).
    class PageCopy;
    friend class ControlAccess;

    template <class Body>
    auto Frame(std::string_view procedure, Body&& body);
    void ConnectStore();
    void TakeDisplayName();
    void Refresh();
    void StartAutoConfigure();
    void BuildPanel(std::int32_t style, bool forced);
    void ShowPanel(std::int32_t uiState);
    void RemovePanel();

    std::shared_ptr<IHostSite> host_;
    std::shared_ptr<IUserInterface> userInterface_;
    std::unique_ptr<Parts> parts_;
    std::string displayName_;
    // The front panel and what the control remembers of it.
    std::shared_ptr<IPanel> panel_;
    std::int32_t builtStyle_ = 0;
    bool panelBuilt_ = false;
    bool builtUserMode_ = true;
    std::int32_t savedUiState_ = 0;
    /// The host's visibility of the control, kept while no panel shows it.
    std::optional<bool> savedVisible_;
    bool resizing_ = false;
    std::unique_ptr<CTimer> autoConfigureTimer_;
    ScopedConnection autoConfigureConnection_;
    std::vector<ScopedConnection> connections_;
    std::vector<ScopedConnection> storeConnections_;
};

}  // namespace tqivi
