/*
 * Tests the configurations property page, where each entry holds a snapshot of the control's page
 * copy under a name, and whose buttons load, store, remove, export, import, reset to defaults and
 * verify. Pages get a QueuedDialogs, so file dialogs answer from a queue and every request is
 * recorded, while the bench's headless interface records each message box. SelectionChanged comes
 * first, as on the other pages, to load the list. Verify runs against the bench without a driver
 * and against a RecordingClassDriver set to fail, and the tests check box texts, icons and that no
 * session stays open.
 */
#include "widgets/pages/configurations_page.h"

#include <QFile>
#include <QTest>

#include "support/recording_class_driver.h"
#include "tqivi/channel.h"
#include "widgets/pages/page_fixture.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

using test::PageBench;
using test::QueuedDialogs;
using Page = PIviConfigurations;

// Names in iteration order, so whole lists are compared including order and repeats.
std::vector<std::string> Names(const TQIviConfigurations& configurations) {
    std::vector<std::string> names;
    for (const auto& configuration : configurations) names.push_back(configuration->Name());
    return names;
}

// Same steps as a user: focus the box, enter the new text, then press Return to commit it.
void Rename(Page& page, const QString& text) {
    page.RenameBox()->setFocus();
    page.RenameBox()->setText(text);
    QTest::keyClick(page.RenameBox(), Qt::Key_Return);
}

// The fixed start of a failed verification's box text; tests check this prefix and that problem
// text follows it.
constexpr const char* kFailed =
    "Verification Failed!\nPlease investigate the following problem:\n\n";

class ConfigurationsPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With no configurations, only Add, Defaults and Verify are enabled. The adds are named
    // NewConfig1 and NewConfig2, and each captures the copy at that moment. Load changes only the
    // copy, and Remove drops the selected row, here the second.
    void addedLinesCaptureTheCopyAndSelectionEnablesTheButtons() {
        PageBench bench;
        QueuedDialogs dialogs;
        Page page(dialogs);
        page.SelectionChanged(*bench.control);
        for (QWidget* button : std::initializer_list<QWidget*>{
                 page.LoadButton(), page.StoreButton(), page.RemoveButton(), page.ExportButton(),
                 page.ImportButton()})
            QVERIFY(!button->isEnabled());
        QVERIFY(page.AddButton()->isEnabled());
        QVERIFY(page.DefaultsButton()->isEnabled());
        QVERIFY(page.VerifyButton()->isEnabled());

        page.AddButton()->click();
        // Changing the copy between the two adds makes the two snapshots differ.
        bench.Copy().SetLogicalName("Second");
        page.AddButton()->click();
        // Held as a reference and read again after Remove, so the last check sees the collection
        // as it is then.
        const auto& configurations = bench.Copy().Configurations();
        QCOMPARE(Names(*configurations), (std::vector<std::string>{"NewConfig1", "NewConfig2"}));
        QVERIFY(page.LoadButton()->isEnabled());
        QVERIFY(page.ExportButton()->isEnabled());

        // Each holds the state of its moment: loading the first brings the old name back.
        page.List()->setCurrentRow(0);
        page.LoadButton()->click();
        QCOMPARE(bench.Copy().LogicalName(), std::string("SamplePowerSupply"));
        page.List()->setCurrentRow(1);
        page.LoadButton()->click();
        QCOMPARE(bench.Copy().LogicalName(), std::string("Second"));
        QCOMPARE(bench.Live().Configurations()->Count(), 0);  // Load applies nothing by itself

        page.RemoveButton()->click();
        QCOMPARE(Names(*configurations), std::vector<std::string>{"NewConfig1"});
    }

    // An empty name, a blank name and an existing name are all refused, leaving row 1 as
    // NewConfig2. A name differing only in case is accepted and stored as typed.
    void renameRefusesEmptyBlankAndTakenNames() {
        PageBench bench;
        QueuedDialogs dialogs;
        Page page(dialogs);
        page.SelectionChanged(*bench.control);
        page.AddButton()->click();
        page.AddButton()->click();
        for (const char* refused : {"", "  ", "NewConfig1"}) {
            Rename(page, QString::fromLatin1(refused));
            QCOMPARE(page.List()->item(1)->text(), QStringLiteral("NewConfig2"));
        }
        Rename(page, QStringLiteral("newconfig1"));  // configuration names keep their case
        QCOMPARE(Names(*bench.Copy().Configurations()),
                 (std::vector<std::string>{"NewConfig1", "newconfig1"}));
    }

    // With two configurations both named Same, Store and Load act on the selected row: storing
    // into row 1 and loading it brings its logical name back, while row 0 still holds the
    // original. Defaults resets the copy to zero channels and leaves the two live channels alone.
    void buttonsActOnTheSelectedRowEvenWhenNamesRepeat() {
        PageBench bench;
        bench.Live().Configurations()->Add("Same");
        bench.Live().Configurations()->Add("Same");
        QueuedDialogs dialogs;
        Page page(dialogs);
        page.SelectionChanged(*bench.control);
        bench.Copy().SetLogicalName("Stored into the second");
        page.List()->setCurrentRow(1);
        page.StoreButton()->click();
        bench.Copy().SetLogicalName("Changed");
        page.LoadButton()->click();
        QCOMPARE(bench.Copy().LogicalName(), std::string("Stored into the second"));
        page.List()->setCurrentRow(0);
        page.LoadButton()->click();
        QCOMPARE(bench.Copy().LogicalName(), std::string("SamplePowerSupply"));

        page.DefaultsButton()->click();
        QCOMPARE(bench.Copy().Channels()->Count(), 0);
        QCOMPARE(bench.Live().Channels()->Count(), 2);
    }

    // Export goes through a save dialog with the title, filter and suffix checked here. The first
    // import is cancelled and marks nothing changed. The second loads the exported file into the
    // selected row 1, which then has the same bag contents as row 0 but keeps its name Other, with
    // no message box.
    void exportAndImportRealFiles() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bench.tqc"));
        PageBench bench;
        bench.Live().Channels()->Item(1)->SetVoltageLevel(4.25);
        bench.Live().Configurations()->Add("Saved");
        bench.Live().Configurations()->Add("Other");
        QueuedDialogs dialogs;
        // One answer per dialog in call order: the export file, a cancel for the first import,
        // then the same file for the second import.
        dialogs.answers = {file, std::nullopt, file};
        Page page(dialogs);
        page.SelectionChanged(*bench.control);

        page.ExportButton()->click();
        QVERIFY(QFile::exists(file));
        QCOMPARE(dialogs.requests.at(0).title,
                 QStringLiteral("Export TQ IVI Configuration as ..."));
        QCOMPARE(dialogs.requests.at(0).filter, QStringLiteral("TQ IVI Configurations (*.tqc)"));
        QCOMPARE(dialogs.requests.at(0).defaultSuffix, QStringLiteral("tqc"));
        // saving records, per request, whether it came through the save dialog.
        QVERIFY(dialogs.saving.at(0));

        page.List()->setCurrentRow(1);
        page.ImportButton()->click();  // cancelled: nothing happens
        QVERIFY(!page.IsChanged());
        page.ImportButton()->click();
        QCOMPARE(dialogs.requests.at(2).title, QStringLiteral("Import TQ IVI Configuration..."));
        QVERIFY(!dialogs.saving.at(2));
        QVERIFY(page.IsChanged());
        const auto& configurations = bench.Copy().Configurations();
        QCOMPARE((*(configurations->begin() + 1))->Bag().Contents(),
                 (*configurations->begin())->Bag().Contents());
        QCOMPARE((*(configurations->begin() + 1))->Name(), std::string("Other"));
        QVERIFY(bench.Boxes().empty());
    }

    // A plain-text file is refused with one box, and the first configuration's contents stay as
    // they were. The loop runs with the raise-on-error setting both on and off, and checks that
    // the import leaves that setting as it found it.
    void aFileOfAnotherKindIsRefusedInABox() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("notes.tqc"));
        QFile notes(file);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a configuration at all, just some text\n");
        notes.close();
        for (const bool raises : {true, false}) {
            PageBench bench;
            bench.Live().SetExceptionOnError(raises);
            bench.Live().Configurations()->Add("Kept");
            QueuedDialogs dialogs;
            dialogs.answers = {file};
            Page page(dialogs);
            page.SelectionChanged(*bench.control);
            const auto before = (*bench.Copy().Configurations()->begin())->Bag().Contents();
            page.ImportButton()->click();
            QCOMPARE(bench.Boxes().size(), std::size_t{1});
            QCOMPARE((*bench.Copy().Configurations()->begin())->Bag().Contents(), before);
            QCOMPARE(bench.Live().ExceptionOnError(), raises);
        }
    }

    void verifyAgainstTheSimulatedSupply() {
        PageBench bench;  // SamplePowerSupply with its two outputs
        bench.control->Init();
        const auto liveSession = bench.control->SessionHandle();
        std::vector<std::int32_t> liveErrors;
        // The handler records each code the control's IviError reports while it is connected, so
        // an empty vector means the live control raised no error.
        const ScopedConnection errors = bench.control->IviError.Connect(
            [&](std::int32_t code, const std::string&, const std::string&) {
                liveErrors.push_back(code);
            });
        QueuedDialogs dialogs;
        Page page(dialogs);
        page.SelectionChanged(*bench.control);
        // The check passes for the copy as loaded: one information box with the success text, the
        // control's own session handle unchanged and no live error.
        page.VerifyButton()->click();
        QCOMPARE(bench.Boxes(), std::vector<std::string>{"Configuration Verified!"});
        QCOMPARE(bench.ui->Shown().back().icon, MessageIcon::Information);
        // The control's own session is its own: still open, not configured by the check.
        QCOMPARE(bench.control->SessionHandle(), liveSession);
        QVERIFY(liveErrors.empty());

        // The copy is what is checked, not the live control.
        bench.Copy().Channels()->Item(1)->SetVoltageLevel(500);
        // A level of 500 on the copy makes the check fail with a warning box starting with
        // kFailed, while the live control still reports no error.
        page.VerifyButton()->click();
        QVERIFY(QString::fromStdString(bench.Boxes().back()).startsWith(QLatin1String(kFailed)));
        QCOMPARE(bench.ui->Shown().back().icon, MessageIcon::Warning);
        QVERIFY(liveErrors.empty());
    }

    // The recording driver reports base and measurement capabilities and returns an invalid-value
    // status with a set error text from ConfigureVoltageLevel. For both error modes, Verify shows
    // one box holding kFailed plus further text, calls InitWithOptions exactly once and leaves no
    // session open.
    void verifyAgainstAFailingSupplyLeavesNoSession() {
        for (const bool raises : {true, false}) {
            auto driver = std::make_shared<test::RecordingClassDriver>();
            driver->stringAttributes[IVIDCPWR_ATTR_GROUP_CAPABILITIES] =
                "IviDCPwrBase,IviDCPwrMeasurement";
            driver->statuses["ConfigureVoltageLevel"] = IVI_ERROR_INVALID_VALUE;
            driver->errorText = "voltage out of range";
            PageBench bench(driver);
            bench.Live().SetExceptionOnError(raises);
            QueuedDialogs dialogs;
            Page page(dialogs);
            page.SelectionChanged(*bench.control);
            page.VerifyButton()->click();
            QCOMPARE(bench.Boxes().size(), std::size_t{1});
            const QString text = QString::fromStdString(bench.Boxes().front());
            QVERIFY2(text.startsWith(QLatin1String(kFailed)), qPrintable(text));
            QVERIFY2(text.size() > static_cast<int>(std::strlen(kFailed)), qPrintable(text));
            QCOMPARE(driver->openSessions, std::size_t{0});
            QCOMPARE(driver->CallsOf("InitWithOptions").size(), std::size_t{1});
        }
    }

    void verifySaysWhenNothingCouldBeVerified() {
        auto driver = std::make_shared<test::RecordingClassDriver>();
        PageBench bench(driver);
        QueuedDialogs dialogs;
        Page page(dialogs);
        page.SelectionChanged(*bench.control);
        // With the copy disabled, Verify opens no session and makes no driver call at all, and
        // says so in its single box.
        bench.Copy().SetEnabled(false);
        page.VerifyButton()->click();
        QCOMPARE(
            bench.Boxes(),
            std::vector<std::string>{
                "Nothing was verified: the control is not enabled, so no session was opened."});
        QVERIFY(driver->calls.empty());
    }
};

// Registers the suite under configurations_page; each call of the factory makes a new test object.
const test::RegisterSuite kSuite("configurations_page",
                                 [] { return std::make_unique<ConfigurationsPageTest>(); });

}  // namespace
}  // namespace tqivi

#include "configurations_page_test.moc"
