/*
 * Exercises the DC power widget as the Qt test suite registered under "dc_power_widget": which
 * panel each UI style shows, that design mode never opens a session while run mode configures once
 * loaded and then polls, and that the saved state round-trips between widgets. Bad input, whether
 * an unreadable saved state or a style outside the enumeration, is reported through iviError while
 * the widget keeps its previous state. AddOutput and PanelClass are the shared helpers, and
 * RegisterSuite's factory builds the test object each run.
 */
#include "tqivi/widgets/dc_power_widget.h"

#include <QSignalSpy>
#include <QTest>

#include "tqivi/channel.h"
#include "tqivi/dc_power.h"
#include "tqivi/widgets/qt_panel.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

using Mode = TQIviDCPowerWidget::Mode;

/// A control on the simulated supply with one output switched on, to configure and poll.
void AddOutput(TQIviDCPowerWidget& widget) {
    // The channel gets 5 V, 0.5 A and its output on before any test turns auto configure on.
    auto channel = widget.control().Channels()->Add("Channel1");
    channel->SetVoltageLevel(5.0);
    channel->SetCurrentLimit(0.5);
    channel->SetOutputEnabled(true);
}

// Returns the class name of the visible panel named "UI", or an empty string when none is visible,
// as with the invisible style at run time.
QString PanelClass(const TQIviDCPowerWidget& widget) {
    // A panel the control let go of is hidden at once and deleted later.
    for (const QtPanel* panel : widget.findChildren<QtPanel*>(QStringLiteral("UI")))
        if (!panel->isHidden()) return QString::fromLatin1(panel->metaObject()->className());
    return {};
}

class DCPowerWidgetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each style pairs with the panel class design mode must show; even style 0 shows a panel
    // there.
    void designModePreviewsTheStyleAndNeverTouchesTheInstrument_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("panel");
        QTest::newRow("invisible at run time") << 0 << "tqivi::XUILess";
        QTest::newRow("allow control") << 1 << "tqivi::XUIDCPower1";
        QTest::newRow("display only") << 2 << "tqivi::XUIDCPower2";
    }
    void designModePreviewsTheStyleAndNeverTouchesTheInstrument() {
        QFETCH(int, style);
        QFETCH(QString, panel);
        // Design mode with no parent, where auto configure and the 10 ms interval must stay inert.
        TQIviDCPowerWidget widget(Mode::Design, nullptr);
        AddOutput(widget);
        widget.setAutoConfigure(true);
        widget.setAutoQueryInterval(10);
        widget.setUiStyle(static_cast<TQIviDCPowerWidget::UIStyle>(style));
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QCOMPARE(PanelClass(widget), panel);
        QVERIFY(!widget.sizeHint().isEmpty());
        // Gives any timer that design mode might have started time to fire before the session is
        // checked.
        QTest::qWait(50);
        QVERIFY(!widget.control().SessionOpen());
    }

    void runModeConfiguresOnceLoadedThenPolls() {
        // Default construction gives run mode.
        TQIviDCPowerWidget widget;
        QSignalSpy configured(&widget, &TQIviDCPowerWidget::configured);
        QSignalSpy measured(&widget, &TQIviDCPowerWidget::measureComplete);
        QSignalSpy errors(&widget, &TQIviDCPowerWidget::iviError);
        AddOutput(widget);
        widget.setAutoConfigure(true);
        widget.setAutoQueryInterval(20);
        QCOMPARE(configured.count(), 0);  // nothing before the form has loaded
        // QTRY_VERIFY runs the event loop until polling starts, which needs the form loaded and
        // the configure done first.
        QTRY_VERIFY(widget.control().Polling());
        QTRY_VERIFY(measured.count() >= 4);  // voltage and current, twice
        QCOMPARE(errors.count(), 0);
        // The first measurement's first argument must be 1.
        QCOMPARE(measured.first().at(0).toInt(), 1);
    }

    void runModeWithoutAutoConfigureWaitsToBeTold() {
        TQIviDCPowerWidget widget;
        AddOutput(widget);
        widget.setAutoQueryInterval(20);
        // 50 ms spans more than two 20 ms intervals, yet without auto configure no session opens;
        // an explicit Configure then starts polling at once.
        QTest::qWait(50);
        QVERIFY(!widget.control().SessionOpen());
        widget.control().Configure();
        QVERIFY(widget.control().Polling());
    }

    void styleZeroIsInvisibleAtRunTime() {
        TQIviDCPowerWidget widget;
        widget.setUiStyle(TQIviDCPowerWidget::InvisibleAtRuntime);
        // At run time style 0 leaves no visible panel and asks for no space.
        QCOMPARE(PanelClass(widget), QString());
        QCOMPARE(widget.sizeHint(), QSize(0, 0));
    }

    void theSavedStateCarriesChannelsAndConfigurations() {
        TQIviDCPowerWidget saved(Mode::Design, nullptr);
        AddOutput(saved);
        saved.control().Channels()->Add("Channel2");
        // The second channel, the extensions, the configuration and the logical name must all
        // survive the round trip below.
        saved.control().SetExtensions(5);
        saved.control().Configurations()->Add("Bench");
        saved.setLogicalName(QStringLiteral("Bench3"));

        TQIviDCPowerWidget loaded(Mode::Design, nullptr);
        QSignalSpy changed(&loaded, &TQIviDCPowerWidget::settingsChanged);
        // The loaded widget's saved state must equal the source's byte for byte, and loading must
        // emit settingsChanged.
        loaded.setSavedState(saved.savedState());
        QCOMPARE(loaded.savedState(), saved.savedState());
        QVERIFY(!changed.isEmpty());
        TQIviDCPower& control = loaded.control();
        QCOMPARE(control.Channels()->Count(), 2);
        // Item(1) is the first channel, the one AddOutput set to 5 V.
        QCOMPARE(control.Channels()->Item(1)->VoltageLevel(), 5.0);
        QCOMPARE(control.Configurations()->Count(), 1);
        QCOMPARE(control.Extensions(), 5);
        QCOMPARE(loaded.logicalName(), QStringLiteral("Bench3"));
    }

    void anUnreadableSavedStateIsReportedAndChangesNothing_data() {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QString>("says");
        // The first row fails base64 decoding; the second is valid base64 whose content is no
        // property bag.
        QTest::newRow("not base64") << QByteArray("not base64!") << "not base64";
        QTest::newRow("not a bag") << QByteArray("aGVsbG8=") << "Malformed property bag";
    }
    void anUnreadableSavedStateIsReportedAndChangesNothing() {
        QFETCH(QByteArray, state);
        QFETCH(QString, says);
        TQIviDCPowerWidget widget(Mode::Design, nullptr);
        widget.setObjectName(QStringLiteral("supply"));
        AddOutput(widget);
        // Kept to prove the failed load changes nothing.
        const QByteArray before = widget.savedState();
        QSignalSpy errors(&widget, &TQIviDCPowerWidget::iviError);
        widget.setSavedState(state);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), -59);
        // The error names its source as the object name, a dot, and the property.
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("supply.savedState"));
        QVERIFY2(errors.first().at(2).toString().contains(says),
                 qPrintable(errors.first().at(2).toString()));
        QCOMPARE(widget.savedState(), before);
    }

    void aStyleOutsideTheEnumerationIsRefused() {
        TQIviDCPowerWidget widget(Mode::Design, nullptr);
        widget.setUiStyle(TQIviDCPowerWidget::DisplayOnly);
        QSignalSpy errors(&widget, &TQIviDCPowerWidget::iviError);
        QVERIFY(widget.exceptionOnError());
        // setProperty still succeeds though exceptionOnError is on: the refusal arrives only as
        // one iviError, and the style stays DisplayOnly.
        QVERIFY(widget.setProperty("uiStyle", 5));  // no exception reaches Qt
        QCOMPARE(widget.uiStyle(), TQIviDCPowerWidget::DisplayOnly);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), -30002);
    }
};

// Registers the suite under the name main takes as its first argument; the factory builds a fresh
// test object for each run.
const test::RegisterSuite kSuite("dc_power_widget",
                                 [] { return std::make_unique<DCPowerWidgetTest>(); });

}  // namespace
}  // namespace tqivi

#include "dc_power_widget_test.moc"
