// XUIDCPower1: the interactive front panel: the status display above, and below it the active
// output's switch, protection reset, voltage knob and typed entry, and the query buttons.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "tqivi/signal.h"
#include "tqivi/timer.h"
#include "widgets/panels/framed_panel.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tqivi {

class CIviDCPowerIOImp;
class CIviDCPowerPropImp;
class CIviErrorReport;
class TQIviDCPowerChannel;
class XKnob;
class XUIDCPower2;
class XWinLabel;

class XUIDCPower1 final : public FramedPanel {
    Q_OBJECT
public:
    /// The blink and configure-throttle period.
    static constexpr std::int32_t kTimerIntervalMs = 500;
    /// The entry's tooltip once a value was typed and committed.
    static constexpr std::string_view kEntryCommittedTip = "Assigns a new voltage level.";

    explicit XUIDCPower1(QWidget* parent);
    ~XUIDCPower1() override;

    void Construct(TQIviDCPower& control) override;
    void SetNewPropSet(TQIviDCPower& control) override;
    std::int32_t UiState() const override;
    /// Unless bit 0 (design) is set, replays bit 2 (a session was opened) and bit 3 (the
    /// instrument was configured); then hands the bits to the status display.
    void SetUiState(std::int32_t state) override;
    void Release() override;

    bool EditPending() const { return editPending_; }
    bool BlinkPhase() const { return blinkPhase_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void AfterResize() override;

private:
    /// Clears updating_ when it goes, also on an early return.
    class Updating;

    void ConnectStore();
    /// Runs body in the panel's error frame: a failure is announced and the handler ends.
    /// Returns whether body succeeded.
    template <class Body>
    bool Try(std::string_view procedure, Body&& body);
    std::shared_ptr<TQIviDCPowerChannel> Active() const;
    std::int32_t SessionState() const;

    // Reactions to the component.
    void OnInitialized();
    void OnConfigured();
    void OnCollectionChanged();
    void FullRefresh(bool forced);
    void RefreshChannelControls();
    void ShowEmpty();
    double KnobMaximum(TQIviDCPowerChannel& channel);
    void ShowOutputSwitch(bool on, bool tripped);
    void BlinkTick();
    // The constructor's parts: the controls in their design places, then their connections.
    void CreateFrames();
    void CreateVoltageControls();
    void CreateOutputButtons();
    void CreateQueryButtons();
    void ConnectControls();
    void UpdateQueryTip(std::int32_t state);
    /// The automatic-query switch shows whether the instrument is polled now.
    void ShowPolling();

    // User input.
    void OnOutputSwitch(bool on);
    void OnReset();
    /// After a reset: whether a protection the poll reads has disabled the output again.
    bool TripsAgain(TQIviDCPowerChannel& channel);
    void OnAutoQuery(bool on);
    void OnSingleQuery();
    void OnKnobValue(double value);
    void OnKnobCommitted();
    void Commit();
    void Cancel();
    void SetEditPending(bool pending);
    /// Puts the active output's programmed level into the entry, as the status display gives it.
    void ShowOutputString();
    /// Runs Configure; on failure runs restore (which puts back the setting the user changed)
    /// and shows the controls anew, so they show what the instrument holds.
    bool ConfigureOrRestore(std::string_view procedure, const std::function<void()>& restore);

    // Elements, named as in the design table.
    XUIDCPower2* status_;
    QGroupBox* frame1_;
    QGroupBox* frame2_;
    QGroupBox* frmControl_;
    XKnob* knob_;
    XWinLabel* scaleMinimum_;
    XWinLabel* scaleMaximum_;
    QLineEdit* entry_;
    QToolButton* accept_;
    QToolButton* cancel_;
    QPushButton* outputSwitch_;
    QPushButton* reset_;
    QToolButton* autoQuery_;
    QToolButton* singleQuery_;

    // The component.
    CIviDCPowerIOImp* io_ = nullptr;
    std::shared_ptr<CIviDCPowerPropImp> store_;
    std::shared_ptr<CIviErrorReport> reporter_;
    std::vector<ScopedConnection> connections_;
    std::vector<ScopedConnection> storeConnections_;

    // Panel state.
    bool updating_ = false;
    bool editPending_ = false;
    QString lastText_;
    bool configurePending_ = false;
    bool initialised_ = false;
    bool configured_ = false;
    bool blinkPhase_ = false;
    bool queryTipConfigured_ = false;  // whether the query tip says the session is configured
    std::vector<std::weak_ptr<TQIviDCPowerChannel>> maximumQueried_;
    bool knobDown_ = false;
    double gestureStart_ = 0.0;  // the level before the knob gesture, put back when refused
    CTimer configureTimer_;
    CTimer blinkTimer_;
    ScopedConnection configureTick_;
    ScopedConnection blinkTick_;
};

}  // namespace tqivi
