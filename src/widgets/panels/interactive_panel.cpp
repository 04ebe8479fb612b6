/*
 * Builds the interactive front panel for one DC power control: a status display above a voltage
 * knob with scale labels and a typed entry, an output switch with reset, and automatic and single
 * query buttons, all placed in twips and scaled with the panel. Construct binds the panel to the
 * control's IO, settings store and reporter and subscribes to their signals; Release drops every
 * binding. User actions change the active channel and then configure the instrument through
 * ConfigureOrRestore, which puts the old value back when configuring fails. The Updating guard
 * marks refreshes the panel makes itself, so handlers skip configuring during them.
 */
#include "widgets/panels/interactive_panel.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "channels/channel_access.h"
#include "control/control_access.h"
#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "errors/error_handler.h"
#include "text/value_text.h"
#include "tqivi/channel.h"
#include "tqivi/channels.h"
#include "widgets/panels/artwork.h"
#include "widgets/panels/knob.h"
#include "widgets/panels/status_panel.h"
#include "widgets/panels/win_label.h"

namespace tqivi {

namespace {

// The panel's design size in twips; it is converted to pixels before StoreDesign scales the
// children against it.
constexpr QSize kDesignTwips(4905, 3780);
constexpr std::string_view kUnit = "V";
// The digit count passed to FormatEngineering and ParseEngineeringEntry, for both the scale labels
// and the entry.
constexpr std::int32_t kDigits = 3;
// UiState bits replayed by a new panel.
constexpr std::int32_t kInitializedBit = XUIDCPower2::kInitializedBit;
constexpr std::int32_t kConfiguredBit = XUIDCPower2::kConfiguredBit;
// The entry's design left edge, and the right edges it takes with and without an edit pending.
constexpr int kEntryLeft = 150;
constexpr int kEntryRightEditing = 2025;
constexpr int kEntryRight = 2355 + 315;

const char* const kQueryTip = "Performs single query";
const char* const kQueryConfiguresTip =
    "Performs single query; configures the instrument first, as the session is not configured";
const char* const kResetTip = "Resets the output, if supported by the specific driver";
const char* const kTripsAgainTip =
    "Reset did not clear the trip: the output tripped again at once, so its cause is still there";
const char* const kNoNumberTip =
    "This text holds no number: type a voltage such as 12, 2.5k or 500m";

// Builds a pixel rectangle from design coordinates in twips, converting each one with
// TwipsToPixels.
QRect Twips(int left, int top, int width, int height) {
    return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

// Passes the length explicitly, since a string_view need not end in a terminating zero.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QToolButton* PictureButton(QWidget* parent, Artwork picture, const QRect& place) {
    auto* button = new QToolButton(parent);
    button->setGeometry(place);
    button->setAutoRaise(false);
    // The picture is rendered at twice the button size, and the icon is drawn 6 pixels smaller
    // than the button so its frame shows around it.
    button->setIcon(QIcon(LoadArtwork(picture, place.size() * 2)));
    button->setIconSize(place.size() - QSize(6, 6));
    return button;
}

/// The display bits the panel asks for: measured voltage and current when the measurement
/// extension is on and their flags are selected, and the polling bit.
std::int32_t OwnDisplayParams(const CIviDCPowerPropImp& store, bool polling) {
    const bool measuring = (store.Extensions() & tqividcpowerMeasurementExt) != 0;
    // With the measurement extension on, both measured flags selected and polling on, params is 1
    // | 2 | 8 = 11; with the extension off, only the polling bit can be set, giving 8 or 0.
    std::int32_t params = 0;
    if (measuring && (store.AutoQueryFlags() & tqividcpowerMeasVoltage)) params |= 1;
    if (measuring && (store.AutoQueryFlags() & tqividcpowerMeasCurrent)) params |= 2;
    if (polling) params |= 8;
    return params;
}

}  // namespace

// Sets updating_ for a scope and then restores the earlier value, so nested guards leave it set
// until the outermost one ends; handlers read it to tell the panel's own refreshes from user
// actions.
class XUIDCPower1::Updating {
public:
    explicit Updating(XUIDCPower1& panel) : panel_(panel), was_(panel.updating_) {
        panel_.updating_ = true;
    }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;
    ~Updating() { panel_.updating_ = was_; }

private:
    XUIDCPower1& panel_;
    bool was_;
};

XUIDCPower1::XUIDCPower1(QWidget* parent) : FramedPanel(parent) {
    status_ = new XUIDCPower2(this);
    status_->setObjectName("XUIDCPower21");
    status_->setGeometry(Twips(90, 75, 4725, 2025));
    // Frames first, so that the controls lie above them.
    CreateFrames();
    CreateVoltageControls();
    CreateOutputButtons();
    CreateQueryButtons();
    // Must follow the Create calls: StoreDesign records the children's present places as their
    // design places.
    StoreDesign(QSize(TwipsToPixels(kDesignTwips.width()), TwipsToPixels(kDesignTwips.height())));
    // Starts with accept and cancel hidden and the entry at full width; this relies on sizing_
    // having been stored just above.
    SetEditPending(false);
    ConnectControls();
    // A tick of the configure timer only marks a configure as due; OnKnobValue performs it on the
    // next knob move, so a long drag configures at most once per tick.
    configureTick_ = configureTimer_.Timer.Connect([this] { configurePending_ = true; });
    blinkTick_ = blinkTimer_.Timer.Connect([this] { BlinkTick(); });
}

void XUIDCPower1::CreateFrames() {
    frame1_ = new QGroupBox(QStringLiteral("Voltage Level"), this);
    frame1_->setGeometry(Twips(90, 2115, 2655, 1575));
    frame2_ = new QGroupBox(QStringLiteral("Output"), this);
    frame2_->setGeometry(Twips(2820, 2115, 1995, 705));
    frmControl_ = new QGroupBox(QStringLiteral("Query"), this);
    frmControl_->setGeometry(Twips(2820, 2820, 1995, 870));
    for (QGroupBox* frame : {frame1_, frame2_, frmControl_}) frame->setObjectName("Frame");
    frame1_->setObjectName("Frame1");
    frame2_->setObjectName("Frame2");
    frmControl_->setObjectName("frmControl");
}

void XUIDCPower1::CreateVoltageControls() {
    knob_ = new XKnob(this);
    knob_->setObjectName("knobControl");
    knob_->setGeometry(Twips(945, 2355, 930, 930));
    scaleMinimum_ = new XWinLabel(QString(), this);
    scaleMinimum_->setObjectName("lblControl12");
    scaleMinimum_->setGeometry(Twips(135, 3060, 810, 195));
    scaleMaximum_ = new XWinLabel(QString(), this);
    scaleMaximum_->setObjectName("lblControl13");
    scaleMaximum_->setGeometry(Twips(1845, 3060, 780, 195));
    scaleMaximum_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    entry_ = new QLineEdit(QStringLiteral("000.000V"), this);
    entry_->setObjectName("txtControl");
    entry_->setGeometry(Twips(kEntryLeft, 3300, kEntryRight - kEntryLeft, 315));
    entry_->setToolTip(QStringLiteral("Assigns a new voltage level upon entering a value"));
    // The panel filters the entry's events in eventFilter, to handle Return, Escape and the start
    // of an edit.
    entry_->installEventFilter(this);
    accept_ = PictureButton(this, Artwork::Accept, Twips(2025, 3300, 315, 315));
    accept_->setObjectName("buttonControl5");
    cancel_ = PictureButton(this, Artwork::Cancel, Twips(2355, 3300, 315, 315));
    cancel_->setObjectName("buttonControl6");
}

void XUIDCPower1::CreateOutputButtons() {
    outputSwitch_ = new QPushButton(QStringLiteral("Off"), this);
    outputSwitch_->setObjectName("buttonControl1");
    outputSwitch_->setCheckable(true);
    outputSwitch_->setGeometry(Twips(2925, 2370, 855, 375));
    outputSwitch_->setToolTip(QStringLiteral("Enables/Disables output generation"));
    reset_ = new QPushButton(QStringLiteral("Reset"), this);
    reset_->setObjectName("buttonControl9");
    reset_->setGeometry(Twips(3855, 2370, 855, 375));
    reset_->setToolTip(QString::fromLatin1(kResetTip));
    // RefreshChannelControls enables Reset only while the active channel is tripped.
    reset_->setEnabled(false);
}

void XUIDCPower1::CreateQueryButtons() {
    autoQuery_ = PictureButton(this, Artwork::AutoQueryOff, Twips(2925, 3120, 855, 510));
    autoQuery_->setObjectName("buttonControl11");
    autoQuery_->setCheckable(true);
    QIcon autoQueryIcon;
    // Off and On pixmaps in one icon let the checked state pick the switch picture with no further
    // code.
    autoQueryIcon.addPixmap(LoadArtwork(Artwork::AutoQueryOff, autoQuery_->size() * 2),
                            QIcon::Normal, QIcon::Off);
    autoQueryIcon.addPixmap(LoadArtwork(Artwork::AutoQueryOn, autoQuery_->size() * 2),
                            QIcon::Normal, QIcon::On);
    autoQuery_->setIcon(autoQueryIcon);
    autoQuery_->setToolTip(QStringLiteral("Starts/Stops autoquery"));
    singleQuery_ = PictureButton(this, Artwork::QueryOnceUp, Twips(3855, 3120, 855, 510));
    singleQuery_->setObjectName("buttonControl15");
    // Starts with the tip that says the instrument is configured first; UpdateQueryTip replaces it
    // once the session reaches the configured state.
    singleQuery_->setToolTip(QString::fromLatin1(kQueryConfiguresTip));
}

void XUIDCPower1::ConnectControls() {
    connect(outputSwitch_, &QPushButton::toggled, this, &XUIDCPower1::OnOutputSwitch);
    connect(reset_, &QPushButton::clicked, this, &XUIDCPower1::OnReset);
    connect(autoQuery_, &QToolButton::toggled, this, &XUIDCPower1::OnAutoQuery);
    connect(singleQuery_, &QToolButton::clicked, this, &XUIDCPower1::OnSingleQuery);
    // The icon swaps while the button is held to show it pressed, and release restores it.
    connect(singleQuery_, &QToolButton::pressed, this, [this] {
        singleQuery_->setIcon(QIcon(LoadArtwork(Artwork::QueryOnceDown, singleQuery_->size() * 2)));
    });
    connect(singleQuery_, &QToolButton::released, this, [this] {
        singleQuery_->setIcon(QIcon(LoadArtwork(Artwork::QueryOnceUp, singleQuery_->size() * 2)));
    });
    connect(accept_, &QToolButton::clicked, this, [this] {
        // Accepting an empty entry cancels the edit instead of parsing nothing.
        if (entry_->text().isEmpty()) {
            Cancel();
        } else {
            Commit();
        }
    });
    connect(cancel_, &QToolButton::clicked, this, &XUIDCPower1::Cancel);
    connect(status_, &XUIDCPower2::loaded, this, [this] {
        const Updating updating(*this);
        ShowOutputString();
    });
    connect(knob_, &XKnob::valueChanged, this, &XUIDCPower1::OnKnobValue);
    connect(knob_, &XKnob::valueCommitted, this, &XUIDCPower1::OnKnobCommitted);
    // A press clears any configure already due, remembers the level before the gesture so it can
    // be restored, and starts the configure timer, which runs only while the knob is held.
    connect(knob_, &XKnob::pressed, this, [this] {
        knobDown_ = true;
        configurePending_ = false;
        if (const auto channel = Active()) gestureStart_ = channel->VoltageLevel();
        configureTimer_.SetEnabled(true);
    });
    connect(knob_, &XKnob::released, this, [this] {
        knobDown_ = false;
        configureTimer_.SetEnabled(false);
    });
}

XUIDCPower1::~XUIDCPower1() {
    // Both timers stop before the members are destroyed, so no tick reaches a panel that is being
    // torn down.
    configureTimer_.SetEnabled(false);
    blinkTimer_.SetEnabled(false);
}

// The channels' public operations announce instead of throwing while ExceptionOnError is off, so
// success means: nothing thrown and nothing announced.
template <class Body>
bool XUIDCPower1::Try(std::string_view procedure, Body&& body) {
    bool announced = false;
    // Listens to AllError only for this call; without a reporter the empty handle connects
    // nothing, so nothing can be announced.
    const ScopedConnection listening(
        reporter_ ? reporter_->AllError.Connect([&](std::int32_t, const std::string&,
                                                    const std::string&) { announced = true; })
                  : ConnectionHandle{});
    const bool finished = ErrorFrame(procedure, ErrorMode::Announce, reporter_.get(), [&] {
        body();
        return true;
    });
    return finished && !announced;
}

// ---- the component -----------------------------------------------------------------------------

void XUIDCPower1::Construct(TQIviDCPower& control) {
    // The status display hears every notification before this panel does.
    status_->Construct(control);
    io_ = &ControlAccess::IO(control);
    // The store is held by shared ownership, so it stays alive for as long as the panel uses it.
    store_ = ControlAccess::Store(control).shared_from_this();
    reporter_ = store_->Reporter();
    // Clearing first means a repeated Construct never leaves duplicate subscriptions.
    connections_.clear();
    connections_.emplace_back(reporter_->Initialized.Connect([this] { OnInitialized(); }));
    // A closed session turns the auto-query button off with its signals blocked, so OnAutoQuery
    // does not run.
    connections_.emplace_back(reporter_->SessionClosed.Connect([this] {
        const QSignalBlocker blocker(autoQuery_);
        autoQuery_->setChecked(false);
    }));
    connections_.emplace_back(
        reporter_->StateChanged.Connect([this](std::int32_t, std::int32_t newState) {
            UpdateQueryTip(newState);
            // Busy states are skipped, so the polling button is set only from the state an
            // operation leaves behind.
            if (newState != kStateBusy) ShowPolling();
        }));
    connections_.emplace_back(io_->Configured.Connect([this] { OnConfigured(); }));
    ConnectStore();
    if (store_->Channels()->Count() == 0) {
        ShowEmpty();
    } else {
        RefreshChannelControls();
    }
    ShowPolling();
}

// Swaps in the control's new store while keeping the IO, the reporter and their subscriptions;
// only the store subscriptions are renewed.
void XUIDCPower1::SetNewPropSet(TQIviDCPower& control) {
    status_->SetNewPropSet(control);
    store_ = ControlAccess::Store(control).shared_from_this();
    ConnectStore();
}

void XUIDCPower1::Release() {
    status_->Release();
    // The timers stop first, so no tick runs against the store being dropped below.
    configureTimer_.SetEnabled(false);
    blinkTimer_.SetEnabled(false);
    connections_.clear();
    storeConnections_.clear();
    store_.reset();
    reporter_.reset();
    io_ = nullptr;
}

void XUIDCPower1::ConnectStore() {
    // Drops the subscriptions on the previous store before connecting to the current one.
    storeConnections_.clear();
    // The status display has set the reporting channel's trip state by now.
    storeConnections_.emplace_back(store_->OutputStateChanged.Connect(
        [this](std::int32_t, std::int32_t, bool) { RefreshChannelControls(); }));
    storeConnections_.emplace_back(store_->PropertyChange.Connect([this](std::string_view name) {
        // Only a UIStyle change counts, and only while UiState is above 1; it forces a full
        // refresh.
        if (name == "UIStyle" && UiState() > 1) FullRefresh(true);
    }));
    storeConnections_.emplace_back(store_->CollectionChanged.Connect(
        [this](const std::string&, const std::shared_ptr<TQIviDCPowerChannels>&, std::int32_t,
               const CollectionDetail&, const CollectionDetail&) { OnCollectionChanged(); }));
}

std::shared_ptr<TQIviDCPowerChannel> XUIDCPower1::Active() const {
    // No store or no channels means no active channel, which every user handler treats as nothing
    // to do; a failing lookup is announced rather than thrown.
    if (!store_ || store_->Channels()->Count() == 0) return nullptr;
    return ErrorFrame("ActiveChannel", ErrorMode::Announce, reporter_.get(),
                      [&] { return store_->Channels()->ActiveChannel(); });
}

std::int32_t XUIDCPower1::SessionState() const {
    return reporter_ ? reporter_->State() : kStateNotInitialized;
}

std::int32_t XUIDCPower1::UiState() const { return status_->UiState(); }

void XUIDCPower1::SetUiState(std::int32_t state) {
    // Outside design mode, the initialised and configured bits replay the handlers before the
    // status display takes the state.
    if ((state & IPanel::kDesignModeBit) == 0) {
        if (state & kInitializedBit) OnInitialized();
        if (state & kConfiguredBit) OnConfigured();
    }
    status_->SetUiState(state);
    // Out of design mode or into it, the controls show the active output as it is now.
    if (store_ && store_->Channels()->Count() > 0) RefreshChannelControls();
    ShowPolling();
}

void XUIDCPower1::OnInitialized() {
    if (!store_) return;
    Try("Initialized", [&] {
        // The status display has just computed the display bits from the query settings.
        store_->SetOldDisplayParams(store_->DisplayParams());
        FullRefresh(true);
    });
}

void XUIDCPower1::OnConfigured() {
    if (!store_) return;
    Try("Configured", [&] {
        FullRefresh(true);
        // Configuring drops any pending typed entry; configured_ then lets OnKnobCommitted skip
        // configuring during the panel's own updates.
        Cancel();
        configured_ = true;
    });
}

void XUIDCPower1::OnCollectionChanged() {
    if (store_->Channels()->Count() == 0) {
        ShowEmpty();
    } else {
        RefreshChannelControls();
    }
}

void XUIDCPower1::FullRefresh(bool forced) {
    // Once the panel is initialised, an unforced refresh only redraws the channel controls; the
    // forced path also resets both timer intervals.
    if (initialised_ && !forced) return RefreshChannelControls();
    {
        const Updating updating(*this);
        configureTimer_.SetInterval(kTimerIntervalMs);
        blinkTimer_.SetInterval(kTimerIntervalMs);
        const auto channel = Active();
        // Shows the switch as it is currently checked, blinking when the active channel is
        // tripped; RefreshChannelControls then sets it from the channel.
        ShowOutputSwitch(outputSwitch_->isChecked(), channel && channel->Tripped());
        ShowPolling();
        initialised_ = true;
    }
    // Runs after the scope above has closed, and takes its own Updating guard.
    RefreshChannelControls();
}

void XUIDCPower1::RefreshChannelControls() {
    const auto channel = Active();
    if (!channel) return;
    const Updating updating(*this);
    {
        // Signals are blocked, so setting the switch does not run OnOutputSwitch and configure the
        // instrument.
        const QSignalBlocker blocker(outputSwitch_);
        outputSwitch_->setChecked(channel->OutputEnabled());
    }
    ShowOutputSwitch(channel->OutputEnabled(), channel->Tripped());
    reset_->setEnabled(channel->Tripped());
    const double maximum = KnobMaximum(*channel);
    scaleMinimum_->setText(FromUtf8(FormatEngineering(0.0, kDigits)));
    scaleMaximum_->setText(FromUtf8(FormatEngineering(maximum, kDigits)));
    {
        const QSignalBlocker blocker(knob_);
        knob_->SetScale(0.0, maximum);
        // The knob value is clamped to the scale, and its signals are blocked so this move does
        // not reach OnKnobValue.
        knob_->SetValue(MinOf(channel->VoltageLevel(), maximum));
    }
    ShowOutputString();
}

double XUIDCPower1::KnobMaximum(TQIviDCPowerChannel& channel) {
    // Once per channel, once the instrument was configured: the highest level it allows for the
    // present current limit.
    const bool queried = std::any_of(maximumQueried_.begin(), maximumQueried_.end(),
                                     [&](const auto& c) { return c.lock().get() == &channel; });
    // The query runs only when this channel was not asked before, the panel state has the
    // configured bit and the session is configured; expired entries are pruned before the channel
    // is remembered, so a failed query is not retried.
    if (!queried && (UiState() & kConfiguredBit) != 0 && SessionState() == kStateConfigured) {
        std::erase_if(maximumQueried_, [](const auto& c) { return c.expired(); });
        maximumQueried_.push_back(Active());
        Try("QueryMaxVoltageLevel", [&] {
            ChannelAccess::SetPanelValue(channel,
                                         channel.QueryMaxVoltageLevel(channel.CurrentLimit()));
        });
    }
    // An answer that is no positive number counts as none; the scale always reaches the level.
    const double answer = channel.PanelValue();
    // An answer of NaN or -2 becomes 0; with a level of 5 the maximum is then 5, and with a level
    // of 0 as well, the scale falls back to 1.
    const double known = std::isfinite(answer) && answer > 0.0 ? answer : 0.0;
    const double maximum = MaxOf(channel.VoltageLevel(), known);
    return std::isfinite(maximum) && maximum > 0.0 ? maximum : 1.0;
}

void XUIDCPower1::ShowEmpty() {
    const Updating updating(*this);
    entry_->setText(QStringLiteral("000.000"));
    {
        // Both buttons are cleared with their signals blocked, so no configure or auto-query
        // change is triggered.
        const QSignalBlocker outputBlocker(outputSwitch_);
        outputSwitch_->setChecked(false);
        const QSignalBlocker queryBlocker(autoQuery_);
        autoQuery_->setChecked(false);
    }
    ShowOutputSwitch(false, false);
    reset_->setEnabled(false);
    scaleMinimum_->clear();
    scaleMaximum_->clear();
}

void XUIDCPower1::ShowOutputSwitch(bool on, bool tripped) {
    outputSwitch_->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
    // Only an output that is both on and tripped blinks; stopping the blink resets the phase, so
    // the text shows in its normal colour.
    const bool blinking = tripped && on;
    blinkTimer_.SetEnabled(blinking);
    if (!blinking) blinkPhase_ = false;
    QPalette colours = outputSwitch_->palette();
    // In the blink phase the text takes the button colour, so it vanishes against the button.
    colours.setColor(QPalette::ButtonText, blinkPhase_ ? palette().color(QPalette::Button)
                                                       : palette().color(QPalette::ButtonText));
    outputSwitch_->setPalette(colours);
}

void XUIDCPower1::BlinkTick() {
    // Each tick flips the phase, so the text shows and hides on alternate ticks.
    blinkPhase_ = !blinkPhase_;
    QPalette colours = outputSwitch_->palette();
    colours.setColor(QPalette::ButtonText, blinkPhase_ ? palette().color(QPalette::Button)
                                                       : palette().color(QPalette::ButtonText));
    outputSwitch_->setPalette(colours);
}

void XUIDCPower1::UpdateQueryTip(std::int32_t state) {
    if (state == kStateBusy) return;  // an operation runs; the state it leaves decides
    // Every driver call of a poll passes through Busy and back: only a change is shown.
    const bool configured = state == kStateConfigured;
    if (queryTipConfigured_ == configured) return;
    queryTipConfigured_ = configured;
    singleQuery_->setToolTip(QString::fromLatin1(configured ? kQueryTip : kQueryConfiguresTip));
}

void XUIDCPower1::ShowPolling() {
    // On only while the instrument is polled: the switch on and its timer running.
    const bool polling =
        io_ != nullptr && io_->AutoQueryEnabled() && io_->PollTimer().TimerID() != 0;
    // Leaves the button alone when it already matches; otherwise sets it with signals blocked, so
    // OnAutoQuery does not run again.
    if (autoQuery_->isChecked() == polling) return;
    const QSignalBlocker blocker(autoQuery_);
    autoQuery_->setChecked(polling);
}

// ---- user input --------------------------------------------------------------------------------

bool XUIDCPower1::ConfigureOrRestore(std::string_view procedure,
                                     const std::function<void()>& restore) {
    // The session state is read before the attempt, because a failed Configure leaves the session
    // unconfigured.
    const bool wasConfigured = SessionState() == kStateConfigured;
    if (Try(procedure, [&] { io_->Configure(); })) return true;
    restore();
    // The refused Configure stopped the polling and left the session unconfigured: the
    // instrument takes the settings it had again, and the polling resumes with them.
    if (wasConfigured) Try(procedure, [&] { io_->Configure(); });
    // Redraws from the restored value, so the controls no longer show the refused one.
    RefreshChannelControls();
    ShowPolling();
    return false;
}

void XUIDCPower1::OnOutputSwitch(bool on) {
    // Any open typed edit is dropped first, so it cannot be committed later over the new state.
    if (editPending_) Cancel();
    const auto channel = Active();
    if (!channel || !io_) return;
    const bool previous = channel->OutputEnabled();
    channel->SetOutputEnabled(on);
    ShowOutputSwitch(on, channel->Tripped());
    // While the panel itself is updating, the new output state is kept without configuring.
    if (updating_) return;
    if (ConfigureOrRestore("OutputSwitch", [&] { channel->SetOutputEnabled(previous); })) {
        const Updating updating(*this);
        ShowOutputString();
    }
}

void XUIDCPower1::OnReset() {
    if (editPending_) Cancel();
    const auto channel = Active();
    if (!channel) return;
    // The trip is cleared only once the instrument has reset its protection, and stays when
    // the output tripped again at once.
    if (!Try("ResetOutputProtection", [&] { channel->ResetOutputProtection(); })) return;
    const bool again = TripsAgain(*channel);
    // The trip mark follows what the instrument reports now, and the controls are redrawn from it.
    ChannelAccess::SetTripped(*channel, again);
    RefreshChannelControls();
    // A reset that could not clear the trip says so where the user pressed it.
    const QString tip = QString::fromLatin1(again ? kTripsAgainTip : kResetTip);
    reset_->setToolTip(tip);
    if (again) QToolTip::showText(reset_->mapToGlobal(reset_->rect().center()), tip, reset_);
}

bool XUIDCPower1::TripsAgain(TQIviDCPowerChannel& channel) {
    // A state event fires only on a change, so a trip whose cause is still there would go
    // unseen: the protection states the poll reads are asked here.
    const std::int32_t asked = store_->AutoQueryFlags() & ~store_->QueryFailMask;
    bool tripped = false;
    const auto ask = [&](std::int32_t flag, std::int32_t state) {
        if ((asked & flag) != 0 && channel.QueryOutputState(state)) tripped = true;
    };
    Try("QueryOutputState", [&] {
        ask(tqividcpowerQueryOverVoltage, tqividcpowerOutputOverVoltage);
        ask(tqividcpowerQueryOverCurrent, tqividcpowerOutputOverCurrent);
    });
    return tripped;
}

void XUIDCPower1::OnAutoQuery(bool on) {
    if (editPending_) Cancel();
    if (!io_) return;
    // The button is then set from the real polling state, whether or not enabling succeeded.
    Try("AutoQuery", [&] { io_->EnableAutoQuery(on); });
    ShowPolling();
    const std::int32_t params =
        updating_ ? store_->DisplayParams() : OwnDisplayParams(*store_, autoQuery_->isChecked());
    store_->SetDisplayParams(params);
    // Turning polling off also records these bits as the old ones.
    if (!on) store_->SetOldDisplayParams(params);
}

void XUIDCPower1::OnSingleQuery() {
    const auto channel = Active();
    if (!channel || !io_) return;
    Try("SingleQuery", [&] {
        // An unconfigured session is configured first, as the button's tip says; then the active
        // channel is queried with the store's flags.
        if (SessionState() != kStateConfigured) io_->Configure();
        channel->AutoQuery(store_->AutoQueryFlags());
    });
}

void XUIDCPower1::OnKnobValue(double value) {
    const auto channel = Active();
    if (!channel) return;
    if (SessionState() == kStateNotInitialized) {
        RefreshChannelControls();  // no session: the knob changes nothing
        return;
    }
    // A move while the knob is not held starts its own gesture, so a restore goes back to the
    // level before this move.
    if (!knobDown_) gestureStart_ = channel->VoltageLevel();
    channel->SetVoltageLevel(value);
    Try("ActiveChannel", [&] { store_->Channels()->SetActiveChannel(channel); });
    // A configure is due only after a timer tick during the press, and it runs here unless the
    // panel itself moved the knob.
    if (!updating_ && configurePending_) {
        configurePending_ = false;
        const double previous = gestureStart_;
        // A refused configure restores the gesture's starting level and skips the entry update.
        if (!ConfigureOrRestore("Knob", [&] { channel->SetVoltageLevel(previous); })) return;
    }
    const Updating updating(*this);
    ShowOutputString();
}

void XUIDCPower1::OnKnobCommitted() {
    const auto channel = Active();
    if (!channel || SessionState() == kStateNotInitialized) return;
    // A commit during the panel's own updates is ignored once the instrument has been configured.
    if (updating_ && configured_) return;
    const double previous = gestureStart_;
    // Configures at the end of each gesture regardless of the timer, restoring the starting level
    // on refusal.
    ConfigureOrRestore("Knob", [&] { channel->SetVoltageLevel(previous); });
}

bool XUIDCPower1::eventFilter(QObject* watched, QEvent* event) {
    if (watched != entry_) return FramedPanel::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Commit();
                // Focus moves away only when the commit closed the edit; an entry that holds no
                // number keeps focus for another try.
                if (!editPending_) autoQuery_->setFocus(Qt::OtherFocusReason);
                return true;
            }
            if (key == Qt::Key_Escape) {
                Cancel();
                autoQuery_->setFocus(Qt::OtherFocusReason);
                return true;
            }
            // Any other key opens the edit: accept and cancel appear and the entry narrows.
            SetEditPending(true);
            break;
        }
        case QEvent::FocusIn:
            // The text to restore is taken on focus, unless an edit is already open.
            if (!editPending_ && Active()) lastText_ = entry_->text();
            break;
        case QEvent::MouseButtonPress:
            // A click keeps any text already saved and records one only when none was saved yet.
            if (lastText_.isEmpty()) lastText_ = entry_->text();
            break;
        default:
            break;
    }
    return FramedPanel::eventFilter(watched, event);
}

void XUIDCPower1::AfterResize() {
    // A resize drops an open edit, which also returns the entry to its full width at the new
    // scale.
    if (editPending_) Cancel();
}

void XUIDCPower1::Commit() {
    const auto channel = Active();
    if (!channel || !io_) return;
    // The text is parsed with the volt unit and three digits; an empty result means no number was
    // found.
    const auto entry = ParseEngineeringEntry(entry_->text().toStdString(), kUnit, kDigits);
    if (!entry) {
        // Nothing to assign: the edit stays open and the field says why.
        entry_->setProperty("invalid", true);
        entry_->setStyleSheet(QStringLiteral("QLineEdit { background: #ffd0d0; }"));
        entry_->setToolTip(QString::fromLatin1(kNoNumberTip));
        return;
    }
    entry_->setProperty("invalid", false);
    entry_->setStyleSheet(QString());
    entry_->setToolTip(FromUtf8(kEntryCommittedTip));
    const double previous = channel->VoltageLevel();
    channel->SetVoltageLevel(entry->value);
    Try("ActiveChannel", [&] { store_->Channels()->SetActiveChannel(channel); });
    // On success the controls show the assigned level; on refusal, ConfigureOrRestore has already
    // put the previous level back and redrawn.
    if (ConfigureOrRestore("Entry", [&] { channel->SetVoltageLevel(previous); }))
        RefreshChannelControls();
    // The committed text becomes what a later cancel restores, and the edit closes even when
    // configuring was refused.
    lastText_ = entry_->text();
    SetEditPending(false);
}

void XUIDCPower1::Cancel() {
    {
        const Updating updating(*this);
        // The text is put back under Updating when an edit is open or when Commit marked the entry
        // invalid.
        if (editPending_ || entry_->property("invalid").toBool()) entry_->setText(lastText_);
    }
    entry_->setProperty("invalid", false);
    entry_->setStyleSheet(QString());
    SetEditPending(false);
}

void XUIDCPower1::SetEditPending(bool pending) {
    editPending_ = pending;
    accept_->setVisible(pending);
    cancel_->setVisible(pending);
    // Both edges are scaled to the panel's present size, so the entry fits however the panel was
    // resized; editing moves the right edge from 2670 to 2025 twips before scaling.
    const int left = sizing_.ScaleX(TwipsToPixels(kEntryLeft));
    const int right = sizing_.ScaleX(TwipsToPixels(pending ? kEntryRightEditing : kEntryRight));
    entry_->setGeometry(left, entry_->y(), right - left, entry_->height());
}

void XUIDCPower1::ShowOutputString() {
    // Without an active channel the entry keeps its present text.
    if (Active()) entry_->setText(status_->GetOutputString());
}

}  // namespace tqivi
