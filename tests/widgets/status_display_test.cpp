// The status display driven through the real component against the simulated supply. With
// TQIVI_PICTURES_DIR set, each main state is also saved there as a PNG (see tools/pictures).
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>

#include "control/control_access.h"
#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "tqivi/dc_power.h"
#include "tqivi/timer.h"
#include "tqivi/widgets/widget_host.h"
#include "widgets/panels/status_panel.h"
#include "widgets/panels/win_label.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

using P = XUIDCPower2;
using std::chrono::milliseconds;

// Text a readout shows when no measurement of it is live.
constexpr const char* kNotLive = "- - -.- - -";

// Drives the display-only panel through a real control hosted in a widget. A headless loop is the
// timer service, so polling advances only when a test calls AdvanceBy.
class StatusDisplayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and builds a fresh loop, window, host and control, so no state
    // carries over between tests.
    void init() {
        loop_ = std::make_shared<HeadlessEventLoop>();
        // The loop is installed before the control exists, so any timer the control creates uses
        // it.
        CTimerRegistry::Instance().SetService(loop_);
        window_ = std::make_unique<QWidget>();
        area_ = new ControlArea(window_.get());
        host_ = std::make_shared<WidgetHost>(area_, "Bench", true);
        control_ = std::make_unique<TQIviDCPower>(TQIviDCPower::Services{host_, nullptr, ui_});
        host_->Attach(*control_);
        control_->InitProperties();
        // Exception-on-error is off for every test, including those that provoke driver errors.
        control_->SetExceptionOnError(false);
        control_->SetUIStyle(tqividcpowerDisplayOnly);
        // The interactive panel of the default style had the area first: the display starts at
        // its own design size.
        area_->resize(Panel()->DesignSize());
        // The window takes the area's size, so the panel is shown at its design size.
        window_->resize(area_->size());
        window_->show();
        // Waiting for exposure makes isVisible checks and grabs reflect a window that is really
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    // The host is detached before the control is destroyed, and the timer service is cleared, so
    // later suites do not run on this loop.
    void cleanup() {
        host_->Detach();
        control_.reset();
        host_.reset();
        window_.reset();
        CTimerRegistry::Instance().SetService(nullptr);
    }

    // With no channels the readouts show zeros, both arrows are disabled, and no status indicator
    // is shown.
    void withoutChannelsTheDisplayIsEmpty() {
        QCOMPARE(Text(P::kChannelName), QStringLiteral("<No Channels>"));
        for (const int readout : {P::kSetLevel, P::kMeasuredVoltage, P::kMeasuredCurrent}) {
            QCOMPARE(Text(readout), QStringLiteral("000.000"));
            QVERIFY(Shown(readout));
        }
        QVERIFY(!Panel()->ElementAt(P::kPrevious)->isEnabled());
        QVERIFY(!Panel()->ElementAt(P::kNext)->isEnabled());
        for (const int status : {P::kDriver, P::kError, P::kWarning, P::kSimulated, P::kTrip}) {
            QVERIFY(!Shown(status));
        }
        Snap("status-no-channels");
    }

    // Configure emits loaded once and sets the loaded bit. The simulated driver's name and
    // simulation indicator appear, and the active first channel shows its 5 V set level.
    void configureShowsTheDriverAndTheProgrammedLevel() {
        AddOutputs();
        QSignalSpy loaded(Panel(), &XUIDCPower2::loaded);
        control_->Configure();
        QCOMPARE(loaded.count(), 1);
        QVERIFY((Panel()->UiState() & XUIDCPower2::kLoadedBit) != 0);
        QCOMPARE(Text(P::kDriver), QStringLiteral("TQSimDCPwr"));
        QVERIFY(Shown(P::kDriver));
        QVERIFY(Shown(P::kSimulated));
        QCOMPARE(Text(P::kChannelName), QStringLiteral("Channel1 (On)"));
        QCOMPARE(Text(P::kSetLevel), QStringLiteral("5.000"));
        QCOMPARE(Text(P::kSetUnit), QStringLiteral("V"));
        // Nothing measured yet: not live.
        QCOMPARE(Text(P::kMeasuredVoltage), QString::fromLatin1(kNotLive));
        QCOMPARE(Text(P::kVoltageUnit), QStringLiteral(" "));
        QVERIFY(!Shown(P::kError));
        QVERIFY(!Shown(P::kWarning));
        QVERIFY(!Shown(P::kAutoQuery));
        QVERIFY(Panel()->ElementAt(P::kNext)->isEnabled());
        // The output string joins the set level and its unit.
        QCOMPARE(Panel()->GetOutputString(), QStringLiteral("5.000 V"));
    }

    void pollingShowsTheActiveChannelsOwnMeasurements() {
        AddOutputs();
        StartPolling();
        QVERIFY(Shown(P::kAutoQuery));
        QCOMPARE(Text(P::kMeasuredVoltage), QStringLiteral("5.000"));
        QCOMPARE(Text(P::kVoltageUnit), QStringLiteral("V"));
        // 5 V into 10 ohms draws 0.5 A, shown as 500.000 in mA.
        QCOMPARE(Text(P::kMeasuredCurrent), QStringLiteral("500.000"));
        QCOMPARE(Text(P::kCurrentUnit), QStringLiteral("mA"));
        QVERIFY(Shown(P::kOVP));
        // OVP shows in the protection-on colour because the channel has an OVP limit set.
        QCOMPARE(Colour(P::kOVP), P::kProtectionOn);
        QCOMPARE(Tip(P::kOVP), QStringLiteral("Over-Voltage Protection is on"));
        QVERIFY(!Shown(P::kConstantCurrent));
        Snap("status-polling");

        // The second output was polled last; each channel still shows its own values.
        Click(P::kNext);
        QCOMPARE(Text(P::kChannelName), QStringLiteral("Channel2 (On)"));
        QCOMPARE(Text(P::kSetLevel), QStringLiteral("12.500"));
        // Channel 2's 12.5 V into 10 ohms draws 1.25 A, large enough to be shown in amps.
        QCOMPARE(Text(P::kMeasuredCurrent), QStringLiteral("1.250"));
        QCOMPARE(Text(P::kCurrentUnit), QStringLiteral("A"));
        // With two channels, Next from the second wraps back to the first.
        Click(P::kNext);  // wraps around
        QCOMPARE(Text(P::kChannelName), QStringLiteral("Channel1 (On)"));
        QCOMPARE(Text(P::kMeasuredVoltage), QStringLiteral("5.000"));
        Click(P::kPrevious);
        QCOMPARE(Text(P::kChannelName), QStringLiteral("Channel2 (On)"));
        // Clicking the channel name steps forward like Next, so from Channel2 it wraps to
        // Channel1.
        Click(P::kChannelName);
        QCOMPARE(Text(P::kChannelName), QStringLiteral("Channel1 (On)"));

        // Without the voltage among the polled flags, only the current is live.
        control_->SetAutoQueryFlags(tqividcpowerQueryAll & ~tqividcpowerMeasVoltage);
        // Configure applies the new flags. With the voltage bit gone, voltage reads as not live
        // while the current keeps its value without another poll.
        control_->Configure();
        QCOMPARE(Text(P::kMeasuredVoltage), QString::fromLatin1(kNotLive));
        QCOMPARE(Text(P::kMeasuredCurrent), QStringLiteral("500.000"));
    }

    // Channel 1 gets trip behaviour and a 0.1 A limit below the 0.5 A its load draws, so the first
    // poll trips it. Its name gains Disabled, the trip and OCP indicators show, and both readouts
    // go not live.
    void aTripShowsOnItsOwnChannelOnly() {
        AddOutputs();
        auto first = control_->Channels()->Item(1);
        first->SetCurrentLimitBehavior(tqividcpowerCurrentTrip);
        first->SetCurrentLimit(0.1);  // 5 V into 10 ohms wants 0.5 A
        StartPolling();
        QCOMPARE(Text(P::kChannelName), QStringLiteral("Channel1 (Disabled)"));
        QVERIFY(Shown(P::kTrip));
        QVERIFY(Shown(P::kOCP));
        QCOMPARE(Colour(P::kOCP), P::kProtectionTripped);
        QCOMPARE(Tip(P::kOCP), QStringLiteral("Over-Current Protection has disabled the output"));
        QCOMPARE(Text(P::kMeasuredVoltage), QString::fromLatin1(kNotLive));
        QCOMPARE(Text(P::kMeasuredCurrent), QString::fromLatin1(kNotLive));
        Snap("status-trip");

        // Channel 2 has its own 2 A limit, above its 1.25 A, so it shows no trip and a normal OCP
        // colour.
        Click(P::kNext);
        QCOMPARE(Text(P::kChannelName), QStringLiteral("Channel2 (On)"));
        QVERIFY(!Shown(P::kTrip));  // the other output never tripped
        QCOMPARE(Colour(P::kOCP), P::kProtectionOn);
        QCOMPARE(Text(P::kMeasuredVoltage), QStringLiteral("12.500"));
        Click(P::kPrevious);
        QVERIFY(Shown(P::kTrip));

        // Clear: a limit the load does not exceed, then the protection reset.
        first->SetCurrentLimit(1.0);
        // The raised 1 A limit is configured before the reset, and one more 100 ms advance lets a
        // poll see the cleared state.
        control_->Configure();
        first->ResetOutputProtection();
        loop_->AdvanceBy(milliseconds(100));
        QCOMPARE(Text(P::kChannelName), QStringLiteral("Channel1 (On)"));
        QVERIFY(!Shown(P::kTrip));
        QCOMPARE(Colour(P::kOCP), P::kProtectionOn);
        QCOMPARE(Tip(P::kOCP), QStringLiteral("Over-Current Protection is on"));
        QCOMPARE(Text(P::kMeasuredCurrent), QStringLiteral("500.000"));
    }

    // A 0.25 A limit below the 0.5 A load makes the output regulate current: 250 mA through 10
    // ohms gives 2.5 V. Without trip behaviour, this lights constant current instead of a trip.
    void constantCurrentModeLights() {
        AddOutputs();
        control_->Channels()->Item(1)->SetCurrentLimit(0.25);  // regulates below 0.5 A
        StartPolling();
        QVERIFY(Shown(P::kConstantCurrent));
        QCOMPARE(Text(P::kMeasuredCurrent), QStringLiteral("250.000"));
        QCOMPARE(Text(P::kMeasuredVoltage), QStringLiteral("2.500"));
        QVERIFY(!Shown(P::kTrip));
    }

    void aFailedQueryLightsTheWarningAndAFailureTheError() {
        AddOutputs();
        // Re-initialising the simulator with a driver setup that marks QueryOutputState as missing
        // makes that query fail while polling. This lights the warning but not the error.
        control_->Init(false, false, "Simulate=1, DriverSetup=missing=QueryOutputState");
        StartPolling();
        QVERIFY(Shown(P::kWarning));
        QVERIFY(!Shown(P::kError));
        QVERIFY(Tip(P::kWarning).startsWith(QStringLiteral("Query failed on state(s): ")));
        // The warning tip includes the failure text that the settings store recorded.
        QVERIFY(
            Tip(P::kWarning)
                .contains(QString::fromStdString(ControlAccess::Store(*control_).QueryFailText)));
        QVERIFY(!ControlAccess::Store(*control_).QueryFailText.empty());
        QCOMPARE(Text(P::kMeasuredVoltage), QStringLiteral("5.000"));  // measuring still works

        // A 50 V level the supply cannot reach makes Configure fail. The error tip then carries
        // the reporter's last code and description.
        control_->Channels()->Item(1)->SetVoltageLevel(50.0);  // beyond the supply's 30 V
        control_->Configure();
        QVERIFY(Shown(P::kError));
        QCOMPARE(Tip(P::kError),
                 QStringLiteral("Error %1: %2")
                     .arg(ControlAccess::Reporter(*control_).LastErrorCode())
                     .arg(QString::fromStdString(
                         ControlAccess::Reporter(*control_).LastErrorDescription())));
        Snap("status-warning-error");

        // A new panel (a style change) shows the same indicators.
        control_->SetUIStyle(tqividcpowerInvisibleAtRuntime);
        // Changing the style away and back builds a new panel, which must restore the indicators
        // from the control. Showing the area again makes them visible.
        control_->SetUIStyle(tqividcpowerDisplayOnly);
        area_->show();
        QVERIFY(Shown(P::kError));
        QCOMPARE(Text(P::kDriver), QStringLiteral("TQSimDCPwr"));
    }

    void sizeThresholdsHideLabels() {
        AddOutputs();
        StartPolling();
        // 2700/15 by 1050/15 is 180 by 70. At that size the name, arrows and measured voltage
        // stay, while the driver, OVP, set caption and auto-query labels hide.
        area_->resize(2700 / 15, 1050 / 15);  // through the control's resize negotiation
        QCOMPARE(Panel()->size(), QSize(180, 70));
        QVERIFY(Shown(P::kChannelName));
        QVERIFY(Shown(P::kNext));
        QVERIFY(Shown(P::kMeasuredVoltage));
        QVERIFY(!Shown(P::kDriver));
        QVERIFY(!Shown(P::kOVP));
        QVERIFY(!Shown(P::kSetCaption));
        QVERIFY(!Shown(P::kAutoQuery));
        // The text shrinks with the panel instead of being cut to digits nobody measured.
        for (const int readout : {P::kSetLevel, P::kMeasuredVoltage, P::kMeasuredCurrent}) {
            const XWinLabel* label = Panel()->ElementAt(readout);
            // Each readout's text must fit inside its label's width at the smaller size.
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        }
        Snap("status-small");
        // 1995/15 is 133, narrow enough to hide the channel name and arrows as well, while the set
        // level and units stay.
        area_->resize(1995 / 15, 1050 / 15);
        QVERIFY(!Shown(P::kChannelName));
        QVERIFY(!Shown(P::kNext));
        QVERIFY(Shown(P::kSetLevel));
        QVERIFY(Shown(P::kCurrentUnit));
        // 5130/15 by 1800/15 is 342 by 120, large enough for the driver and set caption to show
        // again.
        area_->resize(5130 / 15, 1800 / 15);
        QVERIFY(Shown(P::kDriver));
        QVERIFY(Shown(P::kSetCaption));
    }

    // Disabling the panel disables its arrows. With one channel left, Next stays disabled.
    // Removing the last channel returns the display to its empty state.
    void aDisabledPanelGreysItsArrows() {
        AddOutputs();
        control_->Configure();
        QVERIFY(Panel()->ElementAt(P::kNext)->isEnabled());
        Panel()->setEnabled(false);
        QVERIFY(!Panel()->ElementAt(P::kNext)->isEnabled());
        Panel()->setEnabled(true);
        QVERIFY(Panel()->ElementAt(P::kNext)->isEnabled());
        // Item(1) is the first channel here, so Remove(2) drops Channel2 and Remove(1) then drops
        // the last one.
        control_->Channels()->Remove(2);
        QVERIFY(!Panel()->ElementAt(P::kNext)->isEnabled());
        Click(P::kChannelName);  // one channel: steps to itself
        QCOMPARE(Text(P::kChannelName), QStringLiteral("Channel1 (On)"));
        control_->Channels()->Remove(1);
        QCOMPARE(Text(P::kChannelName), QStringLiteral("<No Channels>"));
        QCOMPARE(Text(P::kSetLevel), QStringLiteral("000.000"));
        QVERIFY(!Shown(P::kDriver));
    }

private:
    // The panel is looked up by its child name on every call, since a style change replaces it.
    XUIDCPower2* Panel() const { return qobject_cast<XUIDCPower2*>(host_->ChildWidget("UI")); }
    QString Text(int index) const { return Panel()->ElementAt(index)->text(); }
    QString Tip(int index) const { return Panel()->ElementAt(index)->toolTip(); }
    QColor Colour(int index) const { return Panel()->ElementAt(index)->ForeColor(); }
    // isVisible also needs every ancestor shown, so this reflects what is on screen.
    bool Shown(int index) const { return Panel()->ElementAt(index)->isVisible(); }
    void Click(int index) const { QTest::mouseClick(Panel()->ElementAt(index), Qt::LeftButton); }

    /// The simulated supply's two outputs, the first active: 5 V and 12.5 V into 10 ohm loads.
    void AddOutputs() {
        auto first = control_->Channels()->Add("Channel1");
        first->SetVoltageLevel(5.0);
        first->SetOVPLimit(6.0);
        auto second = control_->Channels()->Add("Channel2");
        second->SetVoltageLevel(12.5);
        second->SetOVPLimit(15.0);
        // Only channel 2 gets an explicit current limit, and its 2 A is above the 1.25 A its load
        // draws.
        second->SetCurrentLimit(2.0);
        control_->Channels()->SetActiveChannel(first);
    }

    /// Configures with polling every 100 ms and lets one poll run.
    void StartPolling() {
        // The interval is set before Configure. Auto query is then enabled through the IO object,
        // and a 100 ms advance fires exactly one poll.
        control_->SetAutoQueryInterval(100);
        control_->Configure();
        ControlAccess::IO(*control_).EnableAutoQuery(true);
        loop_->AdvanceBy(milliseconds(100));
    }

    // Saves a picture only when the directory variable is set, creating the directory first.
    void Snap(const QString& name) const {
        const QString dir = qEnvironmentVariable("TQIVI_PICTURES_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QVERIFY(Panel()->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    std::shared_ptr<HeadlessEventLoop> loop_;
    // Made once with the test object and shared by every test, unlike the fields init rebuilds.
    std::shared_ptr<HeadlessUserInterface> ui_ = std::make_shared<HeadlessUserInterface>();
    std::unique_ptr<QWidget> window_;
    ControlArea* area_ = nullptr;
    std::shared_ptr<WidgetHost> host_;
    std::unique_ptr<TQIviDCPower> control_;
};

// Registers the suite as status_display.
const test::RegisterSuite kSuite("status_display",
                                 [] { return std::make_unique<StatusDisplayTest>(); });

}  // namespace
}  // namespace tqivi

#include "status_display_test.moc"
