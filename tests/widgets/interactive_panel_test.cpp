// The interactive front panel through the real control, its widget host and the simulated
// supply; time runs on the core's headless loop, advanced by the tests.
#include "widgets/panels/interactive_panel.h"
#include "channels/channel_access.h"

#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "control/control_access.h"
#include "control/driver_io.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "tqivi/channel.h"
#include "tqivi/dc_power.h"
#include "tqivi/timer.h"
#include "tqivi/widgets/widget_host.h"
#include "widgets/panels/knob.h"
#include "widgets/panels/status_panel.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

using std::chrono::milliseconds;

// Every test starts from a fresh window, widget host, control and panel built by init, so counters
// and connections start empty and channel 1 is the active channel.
class InteractivePanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Builds the stack in the order the control needs: host, control with that host as its
    // service, Attach, InitProperties, then two channels with the first active. Exceptions are
    // off, so refused settings surface only as IviError codes, which the handler below collects.
    void init() {
        window_ = std::make_unique<QWidget>();
        area_ = new ControlArea(window_.get());
        host_ = std::make_shared<WidgetHost>(area_, "TQIviDCPower1", true);
        control_ = std::make_unique<TQIviDCPower>(TQIviDCPower::Services{host_, nullptr, nullptr});
        host_->Attach(*control_);
        control_->InitProperties();
        control_->SetExceptionOnError(false);
        control_->Channels()->Add("Channel1");
        control_->Channels()->Add("Channel2");
        control_->Channels()->SetActiveChannel(Channel(1));
        configured_ = 0;
        errors_.clear();
        connections_.clear();
        // Counts Configured signals. Tests reset it after StartConfigured, so only their own
        // configures count.
        connections_.emplace_back(control_->Configured.Connect([this] { ++configured_; }));
        connections_.emplace_back(
            control_->IviError.Connect([this](std::int32_t code, const std::string&,
                                              const std::string&) { errors_.push_back(code); }));
        // The panel is looked up as the host's child named "UI" only once the window is exposed.
        area_->resize(500, 400);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        panel_ = qobject_cast<XUIDCPower1*>(host_->ChildWidget("UI"));
        QVERIFY(panel_ != nullptr);
    }
    // Drops the signal connections first, so no handler writes into this fixture during teardown,
    // then detaches the host before the control it was attached to is destroyed.
    void cleanup() {
        connections_.clear();
        host_->Detach();
        control_.reset();
        host_.reset();
        window_.reset();
    }

    void knobDragsConfigureAtMostOncePerTickAndOnceOnRelease() {
        StartConfigured();
        XKnob* knob = Knob();
        configured_ = 0;
        // Presses at 10% of the arc. Each move adds 1%, so the fortieth move reaches 50%, where
        // the release also happens.
        Mouse(QEvent::MouseButtonPress, 0.10);
        // Two seconds of dragging, a movement every 50 ms.
        for (int step = 1; step <= 40; ++step) {
            // Time advances on the headless loop before each move, so the panel sees 50 ms pass
            // per step.
            Loop().AdvanceBy(milliseconds(50));
            Mouse(QEvent::MouseMove, 0.10 + step * 0.01);
        }
        // Two seconds of dragging give four configures, one per 500 ms, not one per move.
        QCOMPARE(configured_, 4);
        Mouse(QEvent::MouseButtonRelease, 0.50);
        // The release adds exactly one configure, committing the final value.
        QCOMPARE(configured_, 5);
        QCOMPARE(Channel(1)->VoltageLevel(), knob->Value());
        QVERIFY(std::abs(knob->Value() - knob->ValueAt(0.50)) < 1e-9);
        // On the 0 to 30 V scale queried at configure, the midpoint of the arc reads 15 V.
        QCOMPARE(Entry()->text(), QStringLiteral("15.000 V"));
    }

    void typedEntryCommitsOnceAndEscapeRestoresTheLastCommit() {
        StartConfigured();
        configured_ = 0;
        // Typing only edits: the pending edit shows the accept button and leaves the channel
        // alone.
        Type("2.5");
        QVERIFY(panel_->EditPending());
        QVERIFY(Button("buttonControl5")->isVisible());
        // Return commits once: the level changes, one configure runs, and the entry shows the
        // formatted value and the tooltip.
        QTest::keyClick(Entry(), Qt::Key_Return);
        QCOMPARE(Channel(1)->VoltageLevel(), 2.5);
        QCOMPARE(configured_, 1);
        QCOMPARE(Entry()->text(), QStringLiteral("2.500 V"));
        QCOMPARE(Entry()->toolTip(), QStringLiteral("Assigns a new voltage level."));
        QVERIFY(!panel_->EditPending());
        QVERIFY(!Button("buttonControl5")->isVisible());

        Type("7");
        // Escape brings back the last commit's text, 2.500 V, and neither the level nor the
        // configure count moves.
        QTest::keyClick(Entry(), Qt::Key_Escape);
        QCOMPARE(Entry()->text(), QStringLiteral("2.500 V"));
        QCOMPARE(Channel(1)->VoltageLevel(), 2.5);
        QCOMPARE(configured_, 1);

        // The accept button commits, the cancel button cancels.
        Type("500m");
        // "500m" is read with its milli suffix as 0.5 V and shown as 500.000 mV.
        QTest::mouseClick(Button("buttonControl5"), Qt::LeftButton);
        QCOMPARE(Channel(1)->VoltageLevel(), 0.5);
        QCOMPARE(Entry()->text(), QStringLiteral("500.000 mV"));
        Type("9");
        // buttonControl6 cancels, so only the two commits are counted.
        QTest::mouseClick(Button("buttonControl6"), Qt::LeftButton);
        QCOMPARE(Entry()->text(), QStringLiteral("500.000 mV"));
        QCOMPARE(configured_, 2);
    }

    void anEntryWithNoNumberStaysOpenAndMarked() {
        StartConfigured();
        configured_ = 0;
        // Return cannot read a number from this text, so the edit stays pending and the entry
        // carries the invalid property.
        Type("volts");
        QTest::keyClick(Entry(), Qt::Key_Return);
        QVERIFY(panel_->EditPending());
        QVERIFY(Entry()->property("invalid").toBool());
        QCOMPARE(Entry()->text(), QStringLiteral("volts"));
        QCOMPARE(Channel(1)->VoltageLevel(), 1.0);  // never 0 V
        QCOMPARE(configured_, 0);
        QTest::keyClick(Entry(), Qt::Key_Escape);
        // Escape clears the mark and restores the committed 1.000 V.
        QVERIFY(!Entry()->property("invalid").toBool());
        QCOMPARE(Entry()->text(), QStringLiteral("1.000 V"));
    }

    // Each row has a setting refused through a different panel control.
    void refusedSettingsAreRolledBack_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("typed entry beyond the supply") << "entry";
        QTest::newRow("output switch") << "switch";
        QTest::newRow("knob") << "knob";
    }
    void refusedSettingsAreRolledBack() {
        QFETCH(QString, control);
        StartConfigured();
        if (control == "entry") {
            Type("2.5k");  // the simulated outputs end at 30 V
            QTest::keyClick(Entry(), Qt::Key_Return);
        } else {
            // Set without a configure, so the refusal comes from the configure that the switch or
            // knob triggers.
            Channel(2)->SetVoltageLevel(100.0);  // any refused value makes Configure fail
            if (control == "switch") {
                QTest::mouseClick(Button("buttonControl1"), Qt::LeftButton);
            } else {
                // A press and release at 90% of the arc, with no drag in between.
                Mouse(QEvent::MouseButtonPress, 0.9);
                Mouse(QEvent::MouseButtonRelease, 0.9);
            }
        }
        // Whichever control was used, the refusal is reported, and channel 1, the entry, the
        // switch and the knob all return to 1 V with the output on and no edit pending.
        QVERIFY(!errors_.empty());
        QCOMPARE(Channel(1)->VoltageLevel(), 1.0);
        QCOMPARE(Channel(1)->OutputEnabled(), true);
        QCOMPARE(Entry()->text(), QStringLiteral("1.000 V"));
        QCOMPARE(Button("buttonControl1")->isChecked(), true);
        QVERIFY(std::abs(Knob()->Value() - 1.0) < 1e-12);
        QVERIFY(!panel_->EditPending());
    }

    void aTripBlinksTheSwitchAndResetClearsItOnlyOnceTheInstrumentReset() {
        auto channel = Channel(1);
        channel->SetOVPEnabled(true);
        channel->SetOVPLimit(5.0);
        channel->SetCurrentLimit(1.0);
        channel->SetVoltageLevel(6.0);  // 0.6 A into 10 ohm at 6 V: beyond the 5 V protection
        StartConfigured();
        // buttonControl15 runs one query, which reads the trip.
        QTest::mouseClick(Button("buttonControl15"), Qt::LeftButton);  // single query
        QVERIFY(channel->Tripped());
        // The reset button is enabled only while a trip is shown.
        QVERIFY(Button("buttonControl9")->isEnabled());
        auto* outputSwitch = static_cast<QPushButton*>(Button("buttonControl1"));
        const QColor normal = outputSwitch->palette().color(QPalette::ButtonText);
        // The switch text blinks in 500 ms phases: changed colour after the first, normal again
        // after the second.
        Loop().AdvanceBy(milliseconds(500));
        QVERIFY(panel_->BlinkPhase());
        QVERIFY(outputSwitch->palette().color(QPalette::ButtonText) != normal);
        Loop().AdvanceBy(milliseconds(500));
        QVERIFY(!panel_->BlinkPhase());
        QCOMPARE(outputSwitch->palette().color(QPalette::ButtonText), normal);

        // Reset refused (no session): the trip stays.
        control_->CloseSession();
        errors_.clear();
        QTest::mouseClick(Button("buttonControl9"), Qt::LeftButton);
        QVERIFY(!errors_.empty());
        QVERIFY(channel->Tripped());
        QVERIFY(Button("buttonControl9")->isEnabled());

        // Reset while the cause is still there: the instrument trips again at once, and the
        // trip stays shown although no state changed.
        control_->Configure();
        errors_.clear();
        QTest::mouseClick(Button("buttonControl9"), Qt::LeftButton);
        QVERIFY(errors_.empty());
        QVERIFY(channel->Tripped());
        QVERIFY(Button("buttonControl9")->isEnabled());
        QVERIFY(Button("buttonControl9")->toolTip().startsWith("Reset did not clear the trip"));

        // At 4 V, below the 5 V limit, reset clears the trip, disables the button, restores its
        // tooltip and ends the blinking.
        channel->SetVoltageLevel(4.0);
        control_->Configure();
        QTest::mouseClick(Button("buttonControl9"), Qt::LeftButton);
        QVERIFY(errors_.empty());
        QVERIFY(!channel->Tripped());
        QVERIFY(!Button("buttonControl9")->isEnabled());
        QCOMPARE(Button("buttonControl9")->toolTip(),
                 QStringLiteral("Resets the output, if supported by the specific driver"));
        Loop().AdvanceBy(milliseconds(500));
        QVERIFY(!panel_->BlinkPhase());
    }

    void singleQueryConfiguresFirstWhenNotConfigured() {
        // Init only, so the panel offers to configure before querying.
        control_->Init();
        QVERIFY(Button("buttonControl15")->toolTip().contains("configures the instrument first"));
        int measured = 0;
        connections_.emplace_back(control_->MeasureComplete.Connect(
            [&](std::int32_t, std::int32_t, double) { ++measured; }));
        // The first single query configures, then measures the active output's voltage and
        // current.
        QTest::mouseClick(Button("buttonControl15"), Qt::LeftButton);
        QCOMPARE(configured_, 1);
        QCOMPARE(measured, 2);  // voltage and current of the active output
        QCOMPARE(Button("buttonControl15")->toolTip(), QStringLiteral("Performs single query"));
        // Once configured, later queries measure without configuring again.
        QTest::mouseClick(Button("buttonControl15"), Qt::LeftButton);
        QCOMPARE(configured_, 1);
        QCOMPARE(measured, 4);
    }

    void theAutomaticQuerySwitchStartsAndStopsThePolling() {
        StartConfigured();
        int measured = 0;
        connections_.emplace_back(control_->MeasureComplete.Connect(
            [&](std::int32_t, std::int32_t, double) { ++measured; }));
        // buttonControl11 toggles automatic query. Switched on, it enables the I/O auto query with
        // an interval of at least 1 ms and sets flag 8 in DisplayParams.
        QTest::mouseClick(Button("buttonControl11"), Qt::LeftButton);
        QVERIFY(ControlAccess::IO(*control_).AutoQueryEnabled());
        QVERIFY(control_->AutoQueryInterval() >= 1);
        QVERIFY(ControlAccess::Store(*control_).DisplayParams() & 8);
        // One interval of loop time polls both outputs once.
        Loop().AdvanceBy(milliseconds(control_->AutoQueryInterval()));
        QCOMPARE(measured, 4);  // two outputs, voltage and current
        // Switched off, polling stops, flag 8 clears and OldDisplayParams follows DisplayParams,
        // so five more seconds bring no measurement.
        QTest::mouseClick(Button("buttonControl11"), Qt::LeftButton);
        QVERIFY(!ControlAccess::IO(*control_).AutoQueryEnabled());
        QCOMPARE(ControlAccess::Store(*control_).DisplayParams() & 8, 0);
        QCOMPARE(ControlAccess::Store(*control_).OldDisplayParams(),
                 ControlAccess::Store(*control_).DisplayParams());
        Loop().AdvanceBy(milliseconds(5000));
        QCOMPARE(measured, 4);
    }

    // Each row gives the channel level, the panel value as the instrument's answer, and the knob
    // maximum expected. The maximum is the larger of the two: 5 and 30 give 30, 40 and 30 give 40.
    // With nothing positive, as with level 0 and an answer of 0, -2 or NaN, it is 1. A NaN answer
    // with level 3 gives 3.
    void theKnobScaleReachesTheLevelAndFallsBackToOne_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("answer");
        QTest::addColumn<double>("maximum");
        QTest::newRow("queried maximum above the level") << 5.0 << 30.0 << 30.0;
        QTest::newRow("level above the queried maximum") << 40.0 << 30.0 << 40.0;
        QTest::newRow("nothing queried, level 0") << 0.0 << 0.0 << 1.0;
        QTest::newRow("negative answer") << 0.0 << -2.0 << 1.0;
        QTest::newRow("not a number") << 0.0 << std::numeric_limits<double>::quiet_NaN() << 1.0;
        QTest::newRow("not a number, level 3")
            << 3.0 << std::numeric_limits<double>::quiet_NaN() << 3.0;
    }
    void theKnobScaleReachesTheLevelAndFallsBackToOne() {
        QFETCH(double, level);
        QFETCH(double, answer);
        QFETCH(double, maximum);
        StartConfigured();
        auto channel = Channel(1);
        channel->SetVoltageLevel(level);
        // Written straight into the channel as if queried, without a configure.
        ChannelAccess::SetPanelValue(*channel, answer);
        control_->Channels()->SetActiveChannel(channel);  // the panel shows the channel anew
        QCOMPARE(Knob()->Maximum(), maximum);
        QCOMPARE(Knob()->Minimum(), 0.0);
        const auto* label = panel_->findChild<QWidget*>("lblControl13");
        QVERIFY(label != nullptr);
    }

    void theMaximumIsAskedOfTheInstrumentOnceConfigured() {
        StartConfigured();
        // SamplePowerSupply: 30 V at most, 90 W; at the default 0.5 A limit the voltage ends at 30.
        QCOMPARE(Channel(1)->PanelValue(), 30.0);
        QCOMPARE(Knob()->Maximum(), 30.0);
    }

    void afterTheSessionClosedTheKnobChangesNothing() {
        StartConfigured();
        // With the session closed, a knob release neither changes the level nor configures, and
        // the knob returns to 1 V.
        control_->CloseSession();
        configured_ = 0;
        Mouse(QEvent::MouseButtonPress, 0.8);
        Mouse(QEvent::MouseButtonRelease, 0.8);
        QCOMPARE(Channel(1)->VoltageLevel(), 1.0);
        QCOMPARE(configured_, 0);
        QVERIFY(std::abs(Knob()->Value() - 1.0) < 1e-12);
    }

    void uiStateBitsAreReplayed() {
        StartConfigured();
        // Once configured, the live panel's state has flag 8 set.
        const std::int32_t state = panel_->UiState();
        QVERIFY(state & 8);
        // A second panel on the same control, built directly and deleted by hand at the end.
        auto* fresh = new XUIDCPower1(window_.get());
        fresh->Construct(*control_);
        const auto* display = fresh->findChild<XUIDCPower2*>("XUIDCPower21");
        // Design mode: the settings are shown, the session's state is not replayed.
        fresh->SetUiState(state | 1);
        QCOMPARE(fresh->findChild<QLineEdit*>("txtControl")->text(), QStringLiteral("1.000 V"));
        QVERIFY(!display->Wanted(XUIDCPower2::kSimulated));
        // Without flag 1 the same state is replayed: the display wants kSimulated, and
        // lblControl13 gets text.
        fresh->SetUiState(state);
        QCOMPARE(fresh->findChild<QLineEdit*>("txtControl")->text(), QStringLiteral("1.000 V"));
        QVERIFY(display->Wanted(XUIDCPower2::kSimulated));
        QVERIFY(!fresh->findChild<QWidget*>("lblControl13")->property("text").toString().isEmpty());
        delete fresh;
    }

private:
    // Timers run on the default headless loop, so tests move time only through AdvanceBy.
    static HeadlessEventLoop& Loop() { return *HeadlessEventLoop::Default(); }

    // Init then Configure; the reporter must reach the configured state before a test relies on
    // it.
    void StartConfigured() {
        control_->Init();
        control_->Configure();
        QCOMPARE(ControlAccess::Reporter(*control_).State(), std::int32_t{kStateConfigured});
    }
    // Positions start at 1, where Channel1 sits.
    std::shared_ptr<TQIviDCPowerChannel> Channel(std::int32_t position) {
        return control_->Channels()->Item(position);
    }
    // Looked up by object name on each call, so they find whatever the panel holds at that moment.
    XKnob* Knob() { return panel_->findChild<XKnob*>("knobControl"); }
    QLineEdit* Entry() { return panel_->findChild<QLineEdit*>("txtControl"); }
    QAbstractButton* Button(const char* name) { return panel_->findChild<QAbstractButton*>(name); }

    // Focus and selection make the typed text replace the entry's whole content.
    void Type(const QString& text) {
        Entry()->setFocus();
        Entry()->selectAll();
        QTest::keyClicks(Entry(), text);
    }

    /// A mouse event on the knob at the point standing for fraction of its arc.
    void Mouse(QEvent::Type type, double fraction) {
        XKnob* knob = Knob();
        // Maps the fraction to an angle running clockwise from 225° to -45°, through 90° at 0.5.
        // For example, 0.10 gives 198°, below and left of the centre.
        const double radians = (225.0 - 270.0 * fraction) * std::numbers::pi / 180.0;
        const QPointF centre = QRectF(knob->rect()).center();
        // The point lies 10 px from the centre; the sine is negated because widget y grows
        // downward.
        const QPointF point = centre + QPointF(std::cos(radians), -std::sin(radians)) * 10.0;
        // Press and move hold the left button; release holds none.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // A move names no changed button, while press and release name the left one.
        QMouseEvent event(type, point, knob->mapToGlobal(point),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        // Delivered synchronously, so the panel has reacted by the time Mouse returns.
        QApplication::sendEvent(knob, &event);
    }

    std::unique_ptr<QWidget> window_;
    // Parented to window_, so it is destroyed with the window and never deleted on its own.
    ControlArea* area_ = nullptr;
    std::shared_ptr<WidgetHost> host_;
    std::unique_ptr<TQIviDCPower> control_;
    XUIDCPower1* panel_ = nullptr;
    int configured_ = 0;
    // IviError codes in arrival order; tests clear the list before each step whose errors they
    // check.
    std::vector<std::int32_t> errors_;
    std::vector<ScopedConnection> connections_;
};

// Registers the suite under "interactive_panel" for main to run.
const test::RegisterSuite kSuite("interactive_panel",
                                 [] { return std::make_unique<InteractivePanelTest>(); });

}  // namespace
}  // namespace tqivi

#include "interactive_panel_test.moc"
