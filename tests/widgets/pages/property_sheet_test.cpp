/*
 * Qt Test suite for the property sheet, which edits one control through six tabbed pages, using a
 * PageBench that supplies a live control. The sheet works on a copy of the control's properties.
 * Edits enable Apply, Apply and Ok write the copy back, and Cancel drops it; the cancel test
 * proves this by comparing the control's bytes before and after. Each page shows the shared copy
 * as it was when its tab last became current. So the tests call setCurrentWidget before clicking a
 * page's widgets, and again before reading what another page changed. Most sheets here get a
 * QueuedDialogs object as part of the third constructor argument.
 */
#include "widgets/pages/property_sheet.h"

#include <QPushButton>
#include <QTest>

#include "control/control_access.h"
#include "driver/error_reporter.h"
#include "widgets/pages/about_page.h"
#include "widgets/pages/channels_page.h"
#include "widgets/pages/configurations_page.h"
#include "widgets/pages/extensions_page.h"
#include "widgets/pages/general_page.h"
#include "widgets/pages/page_fixture.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

using test::PageBench;
using test::QueuedDialogs;

/// Changes something on every page that can change.
void EditEveryPage(PropertySheet& sheet) {
    // Each page is made current before its widgets are clicked, so every click lands on a page
    // that has loaded the copy's present state.
    sheet.Tabs()->setCurrentWidget(sheet.General());
    sheet.General()->Box(2)->click();
    sheet.Tabs()->setCurrentWidget(sheet.Channels());
    sheet.Channels()->AddButton()->click();
    sheet.Tabs()->setCurrentWidget(sheet.Extensions());
    sheet.Extensions()->Box(0)->click();
    sheet.Tabs()->setCurrentWidget(sheet.Configurations());
    sheet.Configurations()->AddButton()->click();
    // The defaults button changes the copy's exception-on-error setting, which the cancel test
    // later checks never reached the control.
    sheet.Configurations()->DefaultsButton()->click();
}

class PropertySheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Checks the six tab titles in order, the window title, that Apply starts disabled when
    // nothing is edited, and that the About text contains the product name.
    void tabsInOrder() {
        PageBench bench;
        PropertySheet sheet(*bench.control);
        QStringList tabs;
        // Tab texts are collected by index, so the comparison checks both the names and their
        // order.
        for (int i = 0; i < sheet.Tabs()->count(); ++i) tabs << sheet.Tabs()->tabText(i);
        QCOMPARE(tabs, (QStringList{"TQ IVI", "Channels", "IviDCPwr Extensions", "Query",
                                    "Configurations", "About"}));
        QCOMPARE(sheet.windowTitle(), QStringLiteral("TQIviDCPower1 Properties"));
        QVERIFY(!sheet.Button(QDialogButtonBox::Apply)->isEnabled());
        QVERIFY(sheet.About()->Text()->text().contains(QStringLiteral("TQIviDCPower")));
    }

    void cancelLeavesTheControlUntouched() {
        PageBench bench;
        // Exception-on-error is switched off on the live control first, so a true value after
        // Cancel could only have come from the sheet's copy.
        bench.Live().SetExceptionOnError(false);
        // Serialized state of the live control before any editing; after Cancel it must match byte
        // for byte.
        const auto before = bench.LiveBytes();
        {
            QueuedDialogs dialogs;
            // The sheet lives in an inner scope, so it is destroyed before the checks below, which
            // then see what the control holds once the sheet is gone.
            PropertySheet sheet(*bench.control, nullptr, {&dialogs, {}});
            sheet.show();
            EditEveryPage(sheet);
            QVERIFY(sheet.Button(QDialogButtonBox::Apply)->isEnabled());
            sheet.Button(QDialogButtonBox::Cancel)->click();
            // Cancel closes the dialog as rejected, not through Ok's accepted path.
            QCOMPARE(sheet.result(), int(QDialog::Rejected));
        }
        // Every page was edited, so equality here shows that none of them wrote to the control.
        QCOMPARE(bench.LiveBytes(), before);
        QVERIFY(!ControlAccess::Reporter(*bench.control)
                     .ExceptionOnError());  // "Set to default" stayed in the copy
        QVERIFY(!ControlAccess::Pages(*bench.control).PropCopy());  // every page gave the copy back
    }

    // Apply writes the copy but keeps the sheet open and disables Apply again; Ok then writes the
    // later edits and accepts.
    void applyAndOkWriteTheCopyToTheControl() {
        PageBench bench;
        QueuedDialogs dialogs;
        PropertySheet sheet(*bench.control, nullptr, {&dialogs, {}});
        sheet.show();
        sheet.General()->Box(2)->click();
        sheet.Button(QDialogButtonBox::Apply)->click();
        // On the general page, box 2 turns auto-configure on, as this check after Apply shows.
        QVERIFY(bench.Live().AutoConfigure());
        QVERIFY(!sheet.Button(QDialogButtonBox::Apply)->isEnabled());
        QVERIFY(sheet.isVisible());

        sheet.Tabs()->setCurrentWidget(sheet.Channels());
        sheet.Channels()->AddButton()->click();
        sheet.Tabs()->setCurrentWidget(sheet.Configurations());
        sheet.Configurations()->AddButton()->click();
        sheet.Button(QDialogButtonBox::Ok)->click();
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        // The bench starts with two channels and no configurations, as the other tests here also
        // show, so one add on each page gives 3 and 1.
        QCOMPARE(bench.Live().Channels()->Count(), 3);
        QCOMPARE(bench.Live().Configurations()->Count(), 1);
    }

    // A configuration is saved on the live control before the sheet makes its copy. Defaults then
    // empties the copy's channels, and loading that configuration brings them back. The channels
    // page must show each change when it becomes current again.
    void aShownTabReloadsWhatAnotherTabChanged() {
        PageBench bench;
        bench.Live().Configurations()->Add("Three outputs");
        QueuedDialogs dialogs;
        PropertySheet sheet(*bench.control, nullptr, {&dialogs, {}});
        sheet.show();
        sheet.Tabs()->setCurrentWidget(sheet.Configurations());
        sheet.Configurations()->DefaultsButton()->click();  // no channels, default name
        sheet.Tabs()->setCurrentWidget(sheet.Channels());
        // The channels page reloads on being shown and sees that the defaults left no channels.
        QCOMPARE(sheet.Channels()->List()->count(), 0);
        sheet.Tabs()->setCurrentWidget(sheet.Configurations());
        sheet.Configurations()->List()->setCurrentRow(0);
        // Loading row 0 restores the two channels the configuration was saved with.
        sheet.Configurations()->LoadButton()->click();
        sheet.Tabs()->setCurrentWidget(sheet.Channels());
        QCOMPARE(sheet.Channels()->List()->count(), 2);
    }

    // Two sheets share one control and one dialog queue, and edits applied through the first must
    // appear in the second when its tabs are shown again.
    void renamingAndRemovingOnOneSheetReachesTheOther() {
        PageBench bench;
        bench.Live().Configurations()->Add("Start");
        bench.Live().Configurations()->Add("End");
        QueuedDialogs dialogs;
        PropertySheet first(*bench.control, nullptr, {&dialogs, {}});
        PropertySheet second(*bench.control, nullptr, {&dialogs, {}});
        second.show();
        // The second sheet shows both tabs before the first sheet edits anything, so its pages
        // have already loaded once and must reload rather than keep old lists.
        second.Tabs()->setCurrentWidget(second.Configurations());
        second.Tabs()->setCurrentWidget(second.Channels());
        QCOMPARE(second.Channels()->List()->count(), 2);
        first.show();
        first.Tabs()->setCurrentWidget(first.Channels());
        // Removing row 0 drops Channel1, leaving only Channel2 for the second sheet to find.
        first.Channels()->List()->setCurrentRow(0);
        first.Channels()->RemoveButton()->click();
        first.Tabs()->setCurrentWidget(first.Configurations());
        first.Configurations()->List()->setCurrentRow(0);
        // The rename box needs focus for Return to commit the new name, which turns row 0, Start,
        // into Begin; row 1, End, is then removed.
        first.Configurations()->RenameBox()->setFocus();
        first.Configurations()->RenameBox()->setText("Begin");
        QTest::keyClick(first.Configurations()->RenameBox(), Qt::Key_Return);
        first.Configurations()->List()->setCurrentRow(1);
        first.Configurations()->RemoveButton()->click();

        second.Tabs()->setCurrentWidget(second.Configurations());
        QCOMPARE(second.Configurations()->List()->count(), 1);
        QCOMPARE(second.Configurations()->List()->item(0)->text(), QStringLiteral("Begin"));
        second.Tabs()->setCurrentWidget(second.Channels());
        QCOMPARE(second.Channels()->List()->count(), 1);
        QCOMPARE(second.Channels()->List()->item(0)->text(), QStringLiteral("Channel2"));
    }

    // Resetting the bench's pointer destroys the control while the sheet is open. The sheet must
    // notice this and hide itself. Apply and later page clicks then run with no control behind
    // them.
    void theSheetLetsGoOfAControlThatGoes() {
        PageBench bench;
        QueuedDialogs dialogs;
        PropertySheet sheet(*bench.control, nullptr, {&dialogs, {}});
        sheet.show();
        sheet.General()->Box(2)->click();
        bench.control.reset();
        QVERIFY(!sheet.HasControl());
        QVERIFY(!sheet.isVisible());
        sheet.ApplyChanges();  // nothing left to apply to
        sheet.Channels()->AddButton()->click();
    }
};

// Registers the suite under the file's name without the _test suffix.
const test::RegisterSuite kSuite("property_sheet",
                                 [] { return std::make_unique<PropertySheetTest>(); });

}  // namespace
}  // namespace tqivi

#include "property_sheet_test.moc"
