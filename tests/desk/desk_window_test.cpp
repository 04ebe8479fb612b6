// The desktop host through its window: host state files, design and run mode, the CSV log and
// .tqc configurations, on the simulated supply with time on the core's headless loop.
#include "tqdesk/desk_window.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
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

#include "configurations/property_bag.h"
#include "control/timer.h"
#include "tqdcpower/cli.h"
#include "tqdesk/hosted_component.h"
#include "tqivi/channel.h"
#include "widgets/panels/interactive_panel.h"
#include "widgets/panels/ui_less.h"
#include "widgets/suites.h"

namespace tqivi::desk {
namespace {

/// Records errors instead of showing message boxes.
class RecordingDialogs final : public DeskDialogs {
public:
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }
    std::vector<QString> errors;
};

CPropertyBag Saved(HostedComponent& component) {
    CPropertyBag bag;
    component.Control().WriteProperties(bag);
    return bag;
}

class DeskWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        QVERIFY(dir_.isValid());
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
        window_->SetRunMode(false);  // made anew from their saved state
        const CPropertyBag firstBag = Saved(*window_->Components()[0]);
        const CPropertyBag secondBag = Saved(*window_->Components()[1]);
        QCOMPARE(firstBag.ReadInt32("AutoQueryInterval", 0), 250);
        const std::string path = Path("bench.bench.toml");
        QVERIFY(window_->SaveState(path));

        DeskWindow reopened(dialogs_);
        QVERIFY(reopened.OpenState(path));
        QCOMPARE(reopened.Components().size(), std::size_t{2});
        QCOMPARE(reopened.Components()[0]->Name(), std::string("TQIviDCPower1"));
        QCOMPARE(reopened.Components()[1]->Name(), std::string("TQIviDCPower2"));
        QVERIFY(!reopened.RunMode());
        QVERIFY(Saved(*reopened.Components()[0]) == firstBag);
        QVERIFY(Saved(*reopened.Components()[1]) == secondBag);
        QCOMPARE(reopened.Components()[1]->Control().Channels()->Item(2)->CurrentLimit(), 0.25);
        QVERIFY(dialogs_->errors.empty());
    }

    void aRefusedStateFileLeavesTheFormAsItWas() {
        window_->AddComponent();
        const std::string path = Path("broken.bench.toml");
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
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
        QCOMPARE(interactive.Panel()->UiState() & 1, 0);
        QVERIFY(hidden.Panel() == nullptr);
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
        QCOMPARE(placeholder.Control().UIStyle(), std::int32_t{tqividcpowerInvisibleAtRuntime});
    }

    void theCsvLogHoldsOneTimedRowPerMeasurement() {
        window_->StartDefault();
        TQIviDCPower& control = window_->Components().front()->Control();
        int measured = 0;
        const ScopedConnection counting = control.MeasureComplete.Connect(
            [&](std::int32_t, std::int32_t, double) { ++measured; });
        const QString path = QString::fromStdString(Path("measurements.csv"));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(window_->StartCsvLog(path));
        HeadlessEventLoop::Default()->AdvanceBy(std::chrono::milliseconds(2000));
        window_->StopCsvLog();
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QCOMPARE(measured, 16);  // 4 polls of two outputs, voltage and current

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), measured + 1);
        QCOMPARE(lines[0], QString::fromLatin1(cli::kMeasurementCsvHeader.data(),
                                               cli::kMeasurementCsvHeader.size()));
        const QRegularExpression iso(
            "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}[+-]\\d{2}:\\d{2}$");
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList fields = lines[i].split(',');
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
        QCOMPARE(
            window_->Chart().SampleCount("TQIviDCPower1 Channel2", LiveChart::Quantity::Voltage),
            std::size_t{4});
    }

    void bothHostsWriteTheSameMeasurementLog() {
        // The desktop's first component and a run of the command line on the same outputs,
        // polled twice every 500 ms: the same lines but for their times.
        window_->StartDefault();
        const std::string desk = Path("desk.csv");
        const std::string commandLine = Path("cli.csv");
        QVERIFY(window_->StartCsvLog(QString::fromStdString(desk)));
        HeadlessEventLoop::Default()->AdvanceBy(std::chrono::milliseconds(1000));
        window_->StopCsvLog();
        window_->RemoveComponent();
        QCOMPARE(Tqdcpower({"run", "--channel", "Channel1", "--channel", "Channel2:v=5,i=1",
                            "--polls", "2", "--interval", "500", "--json", "--csv", commandLine}),
                 cli::kExitOk);
        const auto untimed = [](const std::string& path) {
            QStringList lines = QString::fromUtf8(Contents(path)).split('\n');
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
        QCOMPARE(chart.SampleCount("A", LiveChart::Quantity::Voltage), std::size_t{1});
        chart.SetPaused(false);
        for (std::size_t i = 0; i < LiveChart::kMaxSamples + 10; ++i)
            chart.Add("A", LiveChart::Quantity::Current, static_cast<double>(i), 0.5);
        QCOMPARE(chart.SampleCount("A", LiveChart::Quantity::Current), LiveChart::kMaxSamples);
        chart.Clear();
        QCOMPARE(chart.LineCount(), std::size_t{0});
    }

    void aConfigurationTravelsThroughATqcFile() {
        HostedComponent& source = window_->AddComponent();
        source.Control().Channels()->Add("Channel1")->SetVoltageLevel(7.0);
        const std::string path = Path("seven.tqc");
        QVERIFY(window_->ExportConfiguration(path));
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

        QCOMPARE(Tqdcpower({"bench", "show", path}), cli::kExitOk);
        QCOMPARE(err_.str(), std::string());
        const std::string shown = out_.str();
        QVERIFY2(shown.find("the desktop host's state, 2 components") != std::string::npos,
                 shown.c_str());
        const auto at = [&](const std::string& text) { return shown.find(text); };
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
        QVERIFY(out_.str().find("Channel1") == std::string::npos);
        // Changing it is the desktop host's business, and the file stays as it was.
        const QByteArray before = Contents(path);
        QCOMPARE(Tqdcpower({"bench", "set", path, "interval=100"}), cli::kExitError);
        QVERIFY2(
            err_.str().find("is the desktop host's state of 2 component(s)") != std::string::npos,
            err_.str().c_str());
        QCOMPARE(Contents(path), before);
    }

    void aCommandLineBenchFileOpensAsOneComponent() {
        const std::string path = Path("cli.bench.toml");
        QCOMPARE(Tqdcpower({"bench", "new", path, "--name", "Bench 3"}), cli::kExitOk);
        QCOMPARE(Tqdcpower({"bench", "channel", "add", path, "Channel1", "v=4.5"}), cli::kExitOk);
        QVERIFY(window_->OpenState(path));
        QVERIFY(dialogs_->errors.empty());
        QCOMPARE(window_->Components().size(), std::size_t{1});
        TQIviDCPower& control = window_->Components()[0]->Control();
        QCOMPARE(control.LogicalName(), std::string("Bench 3"));
        QCOMPARE(control.Channels()->Item(1)->Name(), std::string("Channel1"));
        QCOMPARE(control.Channels()->Item(1)->VoltageLevel(), 4.5);
        QVERIFY(window_->EventLog().toPlainText().contains(
            "one control's bench file, hosted as TQIviDCPower1"));
    }

private:
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
    /// Runs tqdcpower's commands in this process, on a clock of their own.
    int Tqdcpower(const std::vector<std::string>& arguments) {
        out_.str("");
        err_.str("");
        std::vector<const char*> argv{"tqdcpower"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        return cli::RunCommandLine(static_cast<int>(argv.size()), argv.data(), console_);
    }
    static QByteArray Contents(const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::ostringstream out_;
    std::ostringstream err_;
    cli::test::FakeClock clock_;
    cli::Console console_{out_, err_, clock_, false, 80, &clock_.interrupted};

    QTemporaryDir dir_;
    std::shared_ptr<RecordingDialogs> dialogs_;
    std::unique_ptr<DeskWindow> window_;
};

const test::RegisterSuite kSuite("desk_window", [] { return std::make_unique<DeskWindowTest>(); });

}  // namespace
}  // namespace tqivi::desk

#include "desk_window_test.moc"
