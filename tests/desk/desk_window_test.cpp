// The desktop host through its window: host state files, design and run mode, the CSV log and
// .tqc configurations, on the simulated supply with time on the core's headless loop.
#include "tqdesk/desk_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/fake_clock.h"
#include "shared/measurement_csv.h"

#include "text/value_text.h"
#include "tqdcpower/cli.h"
#include "tqdesk/hosted_component.h"
#include "tqivi/channel.h"
#include "tqivi/error.h"
#include "tqivi/property_bag.h"
#include "tqivi/timer.h"
#include "widgets/panels/interactive_panel.h"
#include "widgets/panels/knob.h"
#include "widgets/panels/status_panel.h"
#include "widgets/panels/ui_less.h"
#include "widgets/panels/win_label.h"
#include "widgets/suites.h"

namespace tqivi::desk {
namespace {

using std::chrono::milliseconds;

/// Records errors and questions instead of showing message boxes; file pickers answer with
/// the next queued name.
class RecordingDialogs final : public DeskDialogs {
public:
    // Both pickers take the next queued name; an empty queue yields an empty string, which is what
    // a cancelled picker returns.
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return Next(); }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return Next(); }
    void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }
    // Records the question and answers with discard, false by default, so a close with changes is
    // refused until a test sets it.
    bool ConfirmDiscard(QWidget*, const QString& text) override {
        questions.push_back(text);
        return discard;
    }
    std::vector<QString> errors;
    std::vector<QString> questions;
    std::vector<QString> files;
    bool discard = false;

private:
    // First in, first out: each pick removes the front name, so the queue order decides which
    // picker gets which name.
    QString Next() {
        if (files.empty()) return {};
        QString file = files.front();
        files.erase(files.begin());
        return file;
    }
};

// Every window in these tests runs on the shared default headless loop, and the tests move its
// time with AdvanceBy.
HeadlessEventLoop& Loop() { return *HeadlessEventLoop::Default(); }

/// Measurements of a component in a span of time on the headless loop.
int MeasurementsWithin(HostedComponent& component, milliseconds span) {
    int measured = 0;
    const ScopedConnection counting = component.Control().MeasureComplete.Connect(
        [&](std::int32_t, std::int32_t, double) { ++measured; });
    Loop().AdvanceBy(span);
    return measured;
}

// In run mode an interactive component's panel is the XUIDCPower1 itself; its display sits under
// it as the child XUIDCPower21.
XUIDCPower1& Interactive(HostedComponent& component) {
    return *qobject_cast<XUIDCPower1*>(component.Panel());
}
XUIDCPower2& Display(HostedComponent& component) {
    return *component.Panel()->findChild<XUIDCPower2*>("XUIDCPower21");
}

/// Everything a person reads off an interactive panel: texts, switch states, the knob.
QStringList Face(HostedComponent& component) {
    QStringList face;
    XUIDCPower1& panel = Interactive(component);
    XUIDCPower2& display = Display(component);
    // Each display element is written as index=text tooltip colour; absent or unwanted elements
    // are left out, so hidden ones can never differ.
    for (int i = 0; i < XUIDCPower2::kElementCount; ++i)
        if (XWinLabel* label = display.ElementAt(i); label && display.Wanted(i))
            face << QStringLiteral("%1=%2 %3 %4")
                        .arg(i)
                        .arg(label->text(), label->toolTip(), label->ForeColor().name());
    // Only the panel's direct child labels, so the display's own labels are not listed a second
    // time.
    for (auto* label : panel.findChildren<XWinLabel*>(QString(), Qt::FindDirectChildrenOnly))
        face << label->objectName() + "=" + label->text();
    face << "entry=" + panel.findChild<QLineEdit*>("txtControl")->text();
    for (const char* name : {"buttonControl1", "buttonControl9", "buttonControl11"}) {
        const auto* button = panel.findChild<QAbstractButton*>(name);
        // Checked and enabled go through the int overload of arg and print as 1 or 0, as in
        // "buttonControl1=On 1 1".
        face << QStringLiteral("%1=%2 %3 %4")
                    .arg(name, button->text())
                    .arg(button->isChecked())
                    .arg(button->isEnabled());
    }
    const auto* knob = panel.findChild<XKnob*>("knobControl");
    face << QStringLiteral("knob=%1 of %2").arg(knob->Value()).arg(knob->Maximum());
    return face;
}

// What the control writes to a property bag; two components are alike when their bags compare
// equal.
CPropertyBag Saved(HostedComponent& component) {
    CPropertyBag bag;
    component.Control().WriteProperties(bag);
    return bag;
}

class DeskWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // One temporary directory serves every test of this object, so each test uses file names
        // of its own.
        QVERIFY(dir_.isValid());
        // The dialogs are shared, so a window reopened in a test records into the same lists.
        dialogs_ = std::make_shared<RecordingDialogs>();
        window_ = std::make_unique<DeskWindow>(dialogs_);
    }
    void cleanup() { window_.reset(); }

    void aSavedStateOfTwoComponentsOpensAsItWas() {
        HostedComponent& first = window_->AddComponent();
        first.Control().Channels()->Add("Channel1")->SetVoltageLevel(7.5);
        first.Control().SetAutoQueryInterval(250);
        HostedComponent& second = window_->AddComponent();
        second.Control().SetLogicalName("Bench 3");
        second.Control().SetUIStyle(tqividcpowerInvisibleAtRuntime);
        second.Control().Channels()->Add("P6V");
        second.Control().Channels()->Add("P25V")->SetCurrentLimit(0.25);
        second.Control().Configurations()->Add("Start");
        // Leaving run mode rebuilds the components, so the bags are taken from Components() and
        // not through first and second.
        window_->SetRunMode(false);  // made anew from their saved state
        const CPropertyBag firstBag = Saved(*window_->Components()[0]);
        const CPropertyBag secondBag = Saved(*window_->Components()[1]);
        QCOMPARE(firstBag.ReadInt32("AutoQueryInterval", 0), 250);
        const std::string path = Path("bench.bench.toml");
        QVERIFY(window_->SaveState(path));

        // Opening with the same dialogs means any error on reopening would show up in
        // dialogs_->errors.
        DeskWindow reopened(dialogs_);
        QVERIFY(reopened.OpenState(path));
        QCOMPARE(reopened.Components().size(), std::size_t{2});
        // Components are named by their position, TQIviDCPower1 and TQIviDCPower2, whatever their
        // logical names.
        QCOMPARE(reopened.Components()[0]->Name(), std::string("TQIviDCPower1"));
        QCOMPARE(reopened.Components()[1]->Name(), std::string("TQIviDCPower2"));
        QVERIFY(!reopened.RunMode());
        QVERIFY(Saved(*reopened.Components()[0]) == firstBag);
        QVERIFY(Saved(*reopened.Components()[1]) == secondBag);
        // Item is 1-based: Item(2) is P25V, the second channel added.
        QCOMPARE(reopened.Components()[1]->Control().Channels()->Item(2)->CurrentLimit(), 0.25);
        QVERIFY(dialogs_->errors.empty());
    }

    void aRefusedStateFileLeavesTheFormAsItWas() {
        window_->AddComponent();
        const std::string path = Path("broken.bench.toml");
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the count is written, so opening must fail, name the missing bag key and keep the
        // form's single component.
        file.write("Component_Count = 1\n");  // the component's bag is missing
        file.close();
        QVERIFY(!window_->OpenState(path));
        QCOMPARE(dialogs_->errors.size(), std::size_t{1});
        QVERIFY(dialogs_->errors[0].contains("Component_Item1_Bag"));
        QCOMPARE(window_->Components().size(), std::size_t{1});
    }

    void designAndRunModeBuildTheirPanels() {
        HostedComponent& interactive = window_->AddComponent();
        HostedComponent& hidden = window_->AddComponent();
        hidden.Control().SetUIStyle(tqividcpowerInvisibleAtRuntime);
        window_->show();
        QVERIFY(qobject_cast<XUIDCPower1*>(interactive.Panel()) != nullptr);
        // Bit 1 of UiState is clear in run mode and set in design mode, as the later checks on the
        // same panel show.
        QCOMPARE(interactive.Panel()->UiState() & 1, 0);
        // A component invisible at run time has no panel in run mode; design mode gives it an
        // XUILess placeholder.
        QVERIFY(hidden.Panel() == nullptr);
        // The properties action is shown only in design mode.
        QVERIFY(!window_->PropertiesAction()->isVisible());

        window_->SetRunMode(false);  // the design-time controls are new ones
        HostedComponent& designed = *window_->Components()[0];
        HostedComponent& placeholder = *window_->Components()[1];
        QVERIFY(qobject_cast<XUIDCPower1*>(designed.Panel()) != nullptr);
        QCOMPARE(designed.Panel()->UiState() & 1, 1);
        QVERIFY(qobject_cast<XUILess*>(placeholder.Panel()) != nullptr);
        QVERIFY(window_->PropertiesAction()->isVisible());
        QVERIFY(window_->PropertiesAction()->isEnabled());

        window_->SetRunMode(true);
        QCOMPARE(designed.Panel()->UiState() & 1, 0);
        QVERIFY(placeholder.Panel() == nullptr);
        // The invisible style survives design mode and the return to run mode.
        QCOMPARE(placeholder.Control().UIStyle(), std::int32_t{tqividcpowerInvisibleAtRuntime});
    }

    void theCsvLogHoldsOneTimedRowPerMeasurement() {
        window_->StartDefault();
        TQIviDCPower& control = window_->Components().front()->Control();
        int measured = 0;
        const ScopedConnection counting = control.MeasureComplete.Connect(
            [&](std::int32_t, std::int32_t, double) { ++measured; });
        const QString path = QString::fromStdString(Path("measurements.csv"));
        // The bounds are widened by a second on each side, so wall-clock stamps with milliseconds
        // still fall inside.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(window_->StartCsvLog(path));
        HeadlessEventLoop::Default()->AdvanceBy(std::chrono::milliseconds(2000));
        window_->StopCsvLog();
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        // 2000 ms of polling every 500 ms gives 4 polls × 2 outputs × voltage and current = 16.
        QCOMPARE(measured, 16);  // 4 polls of two outputs, voltage and current

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // SkipEmptyParts drops the empty string after the final newline, leaving the header plus
        // one line per measurement.
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), measured + 1);
        QCOMPARE(lines[0], QString::fromLatin1(cli::kMeasurementCsvHeader.data(),
                                               cli::kMeasurementCsvHeader.size()));
        // An ISO 8601 local time with milliseconds and an explicit UTC offset.
        const QRegularExpression iso(
            "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}[+-]\\d{2}:\\d{2}$");
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList fields = lines[i].split(',');
            // Six columns: time, component, channel, quantity, value, unit.
            QCOMPARE(fields.size(), 6);
            QVERIFY2(iso.match(fields[0]).hasMatch(), qPrintable(fields[0]));
            const QDateTime time = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
            QVERIFY(time >= before && time <= after);
            QCOMPARE(fields[1], QStringLiteral("TQIviDCPower1"));
            QVERIFY(fields[2] == "Channel1" || fields[2] == "Channel2");
            QVERIFY(fields[3] == "voltage" || fields[3] == "current");
        }
        // Channel2 holds 5 V on its 10-ohm load.
        QVERIFY(lines.filter(QRegularExpression(",Channel2,voltage,5,V$")).size() == 4);
        // The chart received the same 4 Channel2 voltages as the log.
        QCOMPARE(
            window_->Chart().SampleCount("TQIviDCPower1 Channel2", LiveChart::Quantity::Voltage),
            std::size_t{4});
    }

    void aRefusedEntryIsNeverShownAsSetAndThePollingGoesOn() {
        window_->StartDefault();
        HostedComponent& component = *window_->Components().front();
        auto* entry = Interactive(component).findChild<QLineEdit*>("txtControl");
        entry->setFocus();
        entry->selectAll();
        QTest::keyClicks(entry, "500m");
        QTest::keyClick(entry, Qt::Key_Return);
        entry->selectAll();
        // 500 mV was taken just before; this entry is refused.
        QTest::keyClicks(entry, "99");  // the simulated outputs end at 30 V
        QTest::keyClick(entry, Qt::Key_Return);

        // Polling goes on after the refusal.
        QVERIFY(MeasurementsWithin(component, milliseconds(1000)) > 0);
        QVERIFY(Interactive(component).findChild<QAbstractButton*>("buttonControl11")->isChecked());
        XWinLabel* set = Display(component).ElementAt(XUIDCPower2::kSetLevel);
        // The set level keeps the last level taken, 500 mV, now in the refused colour with a
        // tooltip naming the 99 V refused.
        QCOMPARE(set->text(), QStringLiteral("500.000"));
        QCOMPARE(Display(component).ElementAt(XUIDCPower2::kSetUnit)->text(), QStringLiteral("mV"));
        QCOMPARE(set->ForeColor(), XUIDCPower2::kRefusedColour);
        QVERIFY2(set->toolTip().startsWith("Refused: the instrument did not take 99.000 V"),
                 qPrintable(set->toolTip()));
        // The entry goes back to the last level taken.
        QCOMPARE(entry->text(), QStringLiteral("500.000 mV"));
        // The next level the instrument takes ends the refusal.
        entry->selectAll();
        QTest::keyClicks(entry, "2");
        QTest::keyClick(entry, Qt::Key_Return);
        // A level taken again shows in the readout colour.
        QCOMPARE(set->text(), QStringLiteral("2.000"));
        QCOMPARE(set->ForeColor(), XUIDCPower2::kReadoutColour);
    }

    void aConfigureRefusedFromOutsideStopsThePollingVisibly() {
        window_->StartDefault();
        HostedComponent& component = *window_->Components().front();
        // Set on the channel directly, outside the panel, so only the throwing Configure reports
        // the refusal.
        component.Control().Channels()->Item(1)->SetVoltageLevel(99.0);
        QVERIFY_THROWS_EXCEPTION(TQIviError, component.Control().Configure());
        // The refusal stops polling: the auto-query button is unchecked, its display element is
        // unwanted and no reading arrives.
        QVERIFY(
            !Interactive(component).findChild<QAbstractButton*>("buttonControl11")->isChecked());
        QVERIFY(!Display(component).Wanted(XUIDCPower2::kAutoQuery));
        QCOMPARE(MeasurementsWithin(component, milliseconds(1000)), 0);
        QVERIFY(window_->EventLog().toPlainText().contains("polling stopped"));
        XWinLabel* set = Display(component).ElementAt(XUIDCPower2::kSetLevel);
        // The set level stays at 1.000, the level last taken, shown as refused.
        QCOMPARE(set->text(), QStringLiteral("1.000"));
        QCOMPARE(set->ForeColor(), XUIDCPower2::kRefusedColour);
        // The measured voltage shows the not-live text instead of a stale reading.
        QCOMPARE(Display(component).ElementAt(XUIDCPower2::kMeasuredVoltage)->text(),
                 QString::fromLatin1(kNotLiveText.data(), kNotLiveText.size()));

        component.Control().Channels()->Item(1)->SetVoltageLevel(3.0);
        // An accepted Configure starts polling again.
        component.Control().Configure();
        QVERIFY(MeasurementsWithin(component, milliseconds(1000)) > 0);
        QVERIFY(Interactive(component).findChild<QAbstractButton*>("buttonControl11")->isChecked());
    }

    void aLevelRefusedAtTheFirstConfigureIsNotShownAtAll() {
        HostedComponent& component = window_->AddComponent();
        component.Control().SetLogicalName("SamplePowerSupply");
        component.Control().Channels()->Add("Channel1")->SetVoltageLevel(99.0);
        XWinLabel* set = Display(component).ElementAt(XUIDCPower2::kSetLevel);
        // Before any Configure the level is shown as pending.
        QCOMPARE(set->ForeColor(), XUIDCPower2::kPendingColour);  // not configured yet
        QVERIFY_THROWS_EXCEPTION(TQIviError, component.Control().Configure());
        // With no level ever taken there is nothing to keep, so the not-live text stands in place
        // of a value.
        QCOMPARE(set->text(), QString::fromLatin1(kNotLiveText.data(), kNotLiveText.size()));
        QCOMPARE(set->ForeColor(), XUIDCPower2::kRefusedColour);
        QVERIFY(set->toolTip().startsWith("Refused: the instrument did not take 99.000 V"));
    }

    void designThenRunGivesThePanelAConfigureGives() {
        window_->StartDefault();
        // 500 ms lets a poll run, so the reference face is a configured, polled one.
        Loop().AdvanceBy(milliseconds(500));
        const QStringList configured = Face(*window_->Components().front());

        window_->SetRunMode(false);
        HostedComponent& designed = *window_->Components().front();
        // Design mode shows the channel without "not configured".
        QVERIFY(Face(designed).join('\n').contains("Channel1 (On)"));
        window_->SetRunMode(true);
        // Not configured yet: the panel says so, and agrees with itself.
        const QString before = Face(designed).join('\n');
        QVERIFY2(before.contains("Channel1 (On, not configured)"), qPrintable(before));
        QVERIFY(before.contains("buttonControl1=On 1 1"));
        QVERIFY(before.contains("entry=1.000 V"));
        // The auto-query button shows no text and is unchecked but enabled.
        QVERIFY(before.contains("buttonControl11= 0 1"));

        designed.Control().Configure();
        QVERIFY(MeasurementsWithin(designed, milliseconds(1000)) > 0);
        // Advances to the next multiple of 500 ms past the 1000 ms already run: 1000 % 500 = 0, so
        // a further 500 ms, ending on a poll like the reference face.
        Loop().AdvanceBy(milliseconds(500) - milliseconds(1000) % milliseconds(500));
        QCOMPARE(Face(designed), configured);
    }

    void aConfigurationWithOtherChannelsShowsThem() {
        HostedComponent& source = window_->AddComponent();
        source.Control().Channels()->Add("Channel2")->SetVoltageLevel(2.0);
        const std::string path = Path("second.tqc");
        QVERIFY(window_->ExportConfiguration(path));
        // The source is removed, so the component StartDefault adds is the only one and the one
        // the import reaches.
        window_->RemoveComponent();
        window_->StartDefault();
        HostedComponent& component = *window_->Components().front();
        QVERIFY(window_->ImportConfiguration(path));
        QVERIFY(window_->EventLog().toPlainText().contains("imported"));
        QCOMPARE(Display(component).ElementAt(XUIDCPower2::kChannelName)->text(),
                 QStringLiteral("Channel2 (On)"));
        // Next is disabled with Channel2 as the single channel shown.
        QVERIFY(!Display(component).ElementAt(XUIDCPower2::kNext)->isEnabled());
        QCOMPARE(Interactive(component).findChild<QLineEdit*>("txtControl")->text(),
                 QStringLiteral("2.000 V"));
        // The instrument is still configured: the knob reaches what it allows, not 1.
        QCOMPARE(Interactive(component).findChild<XKnob*>("knobControl")->Maximum(), 30.0);
        // After Configure the set level reads the imported 2 V.
        component.Control().Configure();
        QCOMPARE(Display(component).ElementAt(XUIDCPower2::kSetLevel)->text(),
                 QStringLiteral("2.000"));
    }

    void everyComponentOfAnOpenedStatePolls() {
        // Eight alike components, each configuring itself and polling every 500 ms once opened.
        for (int i = 0; i < 8; ++i) {
            TQIviDCPower& control = window_->AddComponent().Control();
            control.SetLogicalName("SamplePowerSupply");
            control.SetAutoConfigure(true);
            control.SetAutoQueryInterval(500);
            control.Channels()->Add("Channel1");
        }
        const std::string path = Path("eight.bench.toml");
        QVERIFY(window_->SaveState(path));
        DeskWindow reopened(dialogs_);
        QVERIFY(reopened.OpenState(path));
        std::vector<int> measured(8, 0);
        std::vector<ScopedConnection> counting;
        for (int i = 0; i < 8; ++i)
            counting.emplace_back(reopened.Components()[i]->Control().MeasureComplete.Connect(
                [&measured, i](std::int32_t, std::int32_t, double) { ++measured[i]; }));
        // 1001 ms rather than 1000, so a poll due at exactly 1000 ms falls inside.
        Loop().AdvanceBy(milliseconds(1001));
        for (int i = 0; i < 8; ++i) QVERIFY2(measured[i] > 0, qPrintable(QString::number(i)));
    }

    void anOpenedStatePollsAfterConfigure() {
        window_->StartDefault();
        const std::string path = Path("default.bench.toml");
        QVERIFY(window_->SaveState(path));
        DeskWindow reopened(dialogs_);
        QVERIFY(reopened.OpenState(path));
        HostedComponent& component = *reopened.Components().front();
        // A reopened state does not poll until its control is configured.
        QVERIFY(
            !Interactive(component).findChild<QAbstractButton*>("buttonControl11")->isChecked());
        component.Control().Configure();
        QVERIFY(MeasurementsWithin(component, milliseconds(1000)) > 0);
        QVERIFY(Interactive(component).findChild<QAbstractButton*>("buttonControl11")->isChecked());
    }

    void closeSaysSoAndLeavesNoReadingShown() {
        window_->StartDefault();
        HostedComponent& component = *window_->Components().front();
        Loop().AdvanceBy(milliseconds(500));
        XWinLabel* measured = Display(component).ElementAt(XUIDCPower2::kMeasuredVoltage);
        // A live reading is shown first, so the change after close can be seen.
        QVERIFY(measured->text() != QString::fromLatin1(kNotLiveText.data(), kNotLiveText.size()));
        window_->findChild<QAction*>("close")->trigger();
        // Closing the session clears the reading and marks the channel as not configured.
        QVERIFY(window_->EventLog().toPlainText().contains("session closed"));
        QCOMPARE(measured->text(), QString::fromLatin1(kNotLiveText.data(), kNotLiveText.size()));
        QCOMPARE(Display(component).ElementAt(XUIDCPower2::kChannelName)->text(),
                 QStringLiteral("Channel1 (On, not configured)"));
    }

    void quittingWithUnsavedChangesAsks() {
        window_->StartDefault();
        // A fresh default form is unmodified, so close succeeds without asking.
        QVERIFY(!window_->Modified());
        QVERIFY(window_->close());
        QVERIFY(dialogs_->questions.empty());
        // The window is shown again after the successful close.
        window_->show();
        window_->Components().front()->Control().Channels()->Item(1)->SetVoltageLevel(3.0);
        QVERIFY(window_->Modified());
        // With a change, close asks once and is refused, since discard is false; once discard is
        // true it succeeds.
        QVERIFY(!window_->close());
        QCOMPARE(dialogs_->questions.size(), std::size_t{1});
        dialogs_->discard = true;
        QVERIFY(window_->close());
    }

    void chosenFilesGetTheExtensionOfTheirKind() {
        window_->StartDefault();
        // Names without extensions, taken in trigger order: save gets the first and export the
        // second, and each gets its kind's extension.
        dialogs_->files = {dir_.filePath("bench"), dir_.filePath("seven")};
        window_->findChild<QAction*>("save")->trigger();
        window_->findChild<QAction*>("export")->trigger();
        QVERIFY(QFile::exists(dir_.filePath("bench.bench.toml")));
        QVERIFY(QFile::exists(dir_.filePath("seven.tqc")));
        QVERIFY(window_->EventLog().toPlainText().contains("exported"));
    }

    void theChartBreaksAtGapsAndLabelsRoundTicks() {
        LiveChart& chart = window_->Chart();
        // 41 samples, 0 to 20 s inclusive.
        for (int i = 0; i <= 40; ++i)  // 20 s at 500 ms
            chart.Add("A", LiveChart::Quantity::Voltage, i * 0.5, 5.0);
        // 21 samples from 50 to 60 s, after a 30 s gap.
        for (int i = 0; i <= 20; ++i)  // 30 s later
            chart.Add("A", LiveChart::Quantity::Voltage, 50.0 + i * 0.5, 5.0);
        // The kNoValue sample breaks the line, so 60.5 belongs to no segment and the next one
        // starts at 61.
        chart.Add("A", LiveChart::Quantity::Voltage, 60.5, LiveChart::kNoValue);  // output off
        chart.Add("A", LiveChart::Quantity::Voltage, 61.0, 5.0);
        chart.Add("A", LiveChart::Quantity::Voltage, 61.5, 5.0);
        using Segments = std::vector<std::pair<double, double>>;
        // Three segments: the gap from 20 to 50 s and the output-off sample each break the line.
        QCOMPARE(chart.Segments("A", LiveChart::Quantity::Voltage),
                 (Segments{{0.0, 20.0}, {50.0, 60.0}, {61.0, 61.5}}));
        // Ticks fall on round steps within the range: 0 to 5.25 in about 4 steps gives a step of 2
        // and so 0, 2, 4; 0 to 60 in 6 gives steps of 10, ending ticks included.
        QCOMPARE(LiveChart::Ticks(0.0, 5.25, 4), (std::vector<double>{0.0, 2.0, 4.0}));
        QCOMPARE(LiveChart::Ticks(0.0, 60.0, 6), (std::vector<double>{0, 10, 20, 30, 40, 50, 60}));
        QCOMPARE(LiveChart::Ticks(0.0, 0.3, 4), (std::vector<double>{0.0, 0.1, 0.2, 0.3}));
        // The first minute is drawn on its own scale, not stretched to the elapsed time.
        QCOMPARE(LiveChart::TimeSpan(10.0), (std::pair<double, double>{0.0, 60.0}));
        // Past a minute the span is the last 60 s: 100 gives 40 to 100.
        QCOMPARE(LiveChart::TimeSpan(100.0), (std::pair<double, double>{40.0, 100.0}));
    }

    void bothHostsWriteTheSameMeasurementLog() {
        // The desktop's first component and a run of the command line on the same outputs,
        // polled twice every 500 ms: the same lines but for their times.
        window_->StartDefault();
        const std::string desk = Path("desk.csv");
        const std::string commandLine = Path("cli.csv");
        QVERIFY(window_->StartCsvLog(QString::fromStdString(desk)));
        // 1000 ms at 500 ms intervals is two polls, the same count as --polls 2.
        HeadlessEventLoop::Default()->AdvanceBy(std::chrono::milliseconds(1000));
        window_->StopCsvLog();
        // Only the command line writes the second log.
        window_->RemoveComponent();
        QCOMPARE(Tqdcpower({"run", "--channel", "Channel1", "--channel", "Channel2:v=5,i=1",
                            "--polls", "2", "--interval", "500", "--json", "--csv", commandLine}),
                 cli::kExitOk);
        const auto untimed = [](const std::string& path) {
            QStringList lines = QString::fromUtf8(Contents(path)).split('\n');
            // Every line but the header loses its first field, the time, through section(',', 1).
            for (qsizetype i = 1; i < lines.size(); ++i) lines[i] = lines[i].section(',', 1);
            return lines;
        };
        const QStringList fromDesk = untimed(desk);
        QCOMPARE(fromDesk.size(), 10);  // the header, 8 readings, and the last line's end
        QCOMPARE(fromDesk[1], QStringLiteral("TQIviDCPower1,Channel1,voltage,1,V"));
        QCOMPARE(untimed(commandLine), fromDesk);
    }

    void theChartPausesAndClears() {
        LiveChart& chart = window_->Chart();
        chart.Add("A", LiveChart::Quantity::Voltage, 0.0, 1.0);
        chart.SetPaused(true);
        chart.Add("A", LiveChart::Quantity::Voltage, 1.0, 2.0);
        // Samples added while paused are dropped.
        QCOMPARE(chart.SampleCount("A", LiveChart::Quantity::Voltage), std::size_t{1});
        chart.SetPaused(false);
        // A line keeps at most kMaxSamples samples, so the extra ten are not kept.
        for (std::size_t i = 0; i < LiveChart::kMaxSamples + 10; ++i)
            chart.Add("A", LiveChart::Quantity::Current, static_cast<double>(i), 0.5);
        QCOMPARE(chart.SampleCount("A", LiveChart::Quantity::Current), LiveChart::kMaxSamples);
        chart.Clear();
        // Clear removes the lines themselves, not only their samples.
        QCOMPARE(chart.LineCount(), std::size_t{0});
    }

    void aConfigurationTravelsThroughATqcFile() {
        HostedComponent& source = window_->AddComponent();
        source.Control().Channels()->Add("Channel1")->SetVoltageLevel(7.0);
        const std::string path = Path("seven.tqc");
        QVERIFY(window_->ExportConfiguration(path));
        // Exporting adds no configuration to the source; importing adds one to the target.
        QCOMPARE(source.Control().Configurations()->Count(), 0);
        HostedComponent& target = window_->AddComponent();
        QVERIFY(window_->ImportConfiguration(path));
        QCOMPARE(target.Control().Channels()->Item(1)->VoltageLevel(), 7.0);
        QCOMPARE(target.Control().Configurations()->Count(), 1);
    }

    void theCommandLineShowsAndRunsASavedStateComponentByComponent() {
        HostedComponent& first = window_->AddComponent();
        first.Control().Channels()->Add("Channel1")->SetVoltageLevel(7.5);
        HostedComponent& second = window_->AddComponent();
        second.Control().Channels()->Add("Channel2")->SetVoltageLevel(3.0);
        const std::string path = Path("desk.bench.toml");
        QVERIFY(window_->SaveState(path));

        // bench show must succeed with nothing on the error stream.
        QCOMPARE(Tqdcpower({"bench", "show", path}), cli::kExitOk);
        QCOMPARE(err_.str(), std::string());
        const std::string shown = out_.str();
        QVERIFY2(shown.find("the desktop host's state, 2 components") != std::string::npos,
                 shown.c_str());
        const auto at = [&](const std::string& text) { return shown.find(text); };
        // The order of the finds puts each channel under its own component.
        QVERIFY(at("component \"TQIviDCPower1\"") < at("  Channel1:v=7.5,"));
        QVERIFY(at("  Channel1:v=7.5,") < at("component \"TQIviDCPower2\""));
        QVERIFY(at("component \"TQIviDCPower2\"") < at("  Channel2:v=3,"));
        QVERIFY(at("  Channel2:v=3,") != std::string::npos);

        // Which component to run must be said, and can be.
        QCOMPARE(Tqdcpower({"run", "--bench", path, "--polls", "1", "--json"}), cli::kExitError);
        QVERIFY2(
            err_.str().find("2 components (components: \"TQIviDCPower1\", "
                            "\"TQIviDCPower2\"): --component NAME chooses") != std::string::npos,
            err_.str().c_str());
        QCOMPARE(Tqdcpower({"run", "--bench", path, "--component", "TQIviDCPower2", "--polls", "1",
                            "--interval", "100", "--json"}),
                 cli::kExitOk);
        QVERIFY2(out_.str().find(R"("name":"Channel2","type":"voltage","value":3,)") !=
                     std::string::npos,
                 out_.str().c_str());
        // Only the chosen component's channels are measured.
        QVERIFY(out_.str().find("Channel1") == std::string::npos);
        // Changing it is the desktop host's business, and the file stays as it was.
        const QByteArray before = Contents(path);
        // bench set refuses a desktop state, and the file's bytes stay the same.
        QCOMPARE(Tqdcpower({"bench", "set", path, "interval=100"}), cli::kExitError);
        QVERIFY2(
            err_.str().find("is the desktop host's state of 2 component(s)") != std::string::npos,
            err_.str().c_str());
        QCOMPARE(Contents(path), before);
    }

    void aCommandLineBenchFileOpensAsOneComponent() {
        const std::string path = Path("cli.bench.toml");
        // A one-control bench file made by the command line, which the desktop opens as a single
        // component.
        QCOMPARE(Tqdcpower({"bench", "new", path, "--name", "Bench 3"}), cli::kExitOk);
        QCOMPARE(Tqdcpower({"bench", "channel", "add", path, "Channel1", "v=4.5"}), cli::kExitOk);
        QVERIFY(window_->OpenState(path));
        QVERIFY(dialogs_->errors.empty());
        QCOMPARE(window_->Components().size(), std::size_t{1});
        TQIviDCPower& control = window_->Components()[0]->Control();
        QCOMPARE(control.LogicalName(), std::string("Bench 3"));
        QCOMPARE(control.Channels()->Item(1)->Name(), std::string("Channel1"));
        QCOMPARE(control.Channels()->Item(1)->VoltageLevel(), 4.5);
        // The event log says the file was hosted under the positional name TQIviDCPower1.
        QVERIFY(window_->EventLog().toPlainText().contains(
            "one control's bench file, hosted as TQIviDCPower1"));
    }

private:
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
    /// Runs tqdcpower's commands in this process, on a clock of their own.
    int Tqdcpower(const std::vector<std::string>& arguments) {
        // The streams are cleared so each call's output is checked on its own.
        out_.str("");
        err_.str("");
        // argv[0] is the program name; the c_str pointers stay valid while arguments lives, which
        // covers the call.
        std::vector<const char*> argv{"tqdcpower"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        // The commands write through console_ into out_ and err_, and use clock_ for their time.
        return cli::RunCommandLine(static_cast<int>(argv.size()), argv.data(), console_);
    }
    static QByteArray Contents(const std::string& path) {
        QFile file(QString::fromStdString(path));
        // An unreadable file gives an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::ostringstream out_;
    std::ostringstream err_;
    cli::test::FakeClock clock_;
    // Members are built in declaration order, so console_ must stay after out_, err_ and clock_.
    cli::Console console_{out_, err_, clock_, false, 80, &clock_.interrupted};

    QTemporaryDir dir_;
    std::shared_ptr<RecordingDialogs> dialogs_;
    // Declared last, the window is destroyed first, before dialogs_ and dir_.
    std::unique_ptr<DeskWindow> window_;
};

const test::RegisterSuite kSuite("desk_window", [] { return std::make_unique<DeskWindowTest>(); });

}  // namespace
}  // namespace tqivi::desk

#include "desk_window_test.moc"
