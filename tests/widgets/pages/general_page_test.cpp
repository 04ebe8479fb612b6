/*
 * Tests the general property page, PIviX, which shows the copy's logical name, UI style and three
 * switches. It lists logical names read from the store file that TQIVI_LOGICAL_NAMES points to,
 * and it runs an external utility given to the constructor as a command list. Loading through
 * SelectionChanged marks nothing changed. Apply writes every field to the live settings, but it
 * alerts the other pages only when the logical name was edited.
 */
#include "widgets/pages/general_page.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include "widgets/pages/page_fixture.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

using test::PageBench;
using test::StoreFile;

// All entries of a combo in order, so the listed names are compared as one list.
QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
}

class GeneralPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A typed name missing from the store stays in the edit text, while the list holds
    // SamplePowerSupply and the store's Bench3. Loading marks nothing changed and keeps the store
    // problem label hidden.
    void loadShowsTheCopyWithoutMarkingTheChange() {
        const StoreFile store("[Bench3]\ndriver = \"simulated\"\n");
        PageBench bench;
        bench.Live().SetLogicalName("Typed name");
        bench.Live().SetUIStyle(tqividcpowerDisplayOnly);
        bench.Live().SetExceptionOnError(false);
        bench.Live().SetAutoConfigure(true);
        PIviX page({});
        page.SelectionChanged(*bench.control);

        QCOMPARE(Items(page.LogicalName()),
                 (QStringList{QStringLiteral("SamplePowerSupply"), QStringLiteral("Bench3")}));
        QCOMPARE(page.LogicalName()->currentText(), QStringLiteral("Typed name"));
        QCOMPARE(page.UIStyle()->currentText(), QStringLiteral("Display Only"));
        QVERIFY(!page.StylePreview()->pixmap().isNull());
        // Box 0 follows Enabled, box 1 ExceptionOnError and box 2 AutoConfigure, as the values set
        // above and the apply test show.
        QVERIFY(page.Box(0)->isChecked());
        QVERIFY(!page.Box(1)->isChecked());
        QVERIFY(page.Box(2)->isChecked());
        QVERIFY(!page.IsChanged());
        QVERIFY(!page.LogicalNameEdited());
        QVERIFY(page.StoreProblem()->isHidden());
    }

    void applyWritesEveryFieldAndAlertsOnlyForAnEditedName() {
        PageBench bench;
        PIviX page({});
        page.SelectionChanged(*bench.control);

        // A switch alone: applied, without telling the other pages.
        page.Box(2)->click();
        QVERIFY(page.IsChanged());
        // An alert to the other pages shows as LastChangeIndex growing; it rises by one after the
        // edited name below and stays put for the switch alone.
        const auto before = ControlAccess::Pages(*bench.control).LastChangeIndex();
        page.Apply();
        QVERIFY(bench.Live().AutoConfigure());
        QCOMPARE(ControlAccess::Pages(*bench.control).LastChangeIndex(), before);
        QVERIFY(!page.IsChanged());

        // A typed name, a style and the two other switches.
        page.LogicalName()->lineEdit()->selectAll();
        QTest::keyClicks(page.LogicalName()->lineEdit(), "Bench 7");
        QVERIFY(page.LogicalNameEdited());
        page.UIStyle()->setCurrentIndex(page.UIStyle()->findData(tqividcpowerInvisibleAtRuntime));
        // activated is emitted by hand because setCurrentIndex does not raise it.
        Q_EMIT page.UIStyle()->activated(page.UIStyle()->currentIndex());
        page.Box(0)->click();
        page.Box(1)->click();
        page.Apply();
        QCOMPARE(bench.Live().LogicalName(), std::string("Bench 7"));
        QCOMPARE(bench.Live().UIStyle(), tqividcpowerInvisibleAtRuntime);
        QVERIFY(!bench.Live().Enabled());
        QVERIFY(!bench.Live().ExceptionOnError());
        QCOMPARE(ControlAccess::Pages(*bench.control).LastChangeIndex(), before + 1);
        QVERIFY(!page.LogicalNameEdited());
    }

    // TQIVI_LOGICAL_NAMES is cleared right after loading so later tests do not see the missing
    // path. The list stays empty and the problem label shows the path.
    void anUnreadableStoreLeavesTheListEmptyAndSaysWhy() {
        qputenv("TQIVI_LOGICAL_NAMES", "/nonexistent/logical-names.toml");
        PageBench bench;
        PIviX page({});
        page.SelectionChanged(*bench.control);
        qputenv("TQIVI_LOGICAL_NAMES", "");
        QCOMPARE(page.LogicalName()->count(), 0);
        QVERIFY(!page.StoreProblem()->isHidden());
        QVERIFY(page.StoreProblem()->text().contains(QStringLiteral("/nonexistent/")));
        // A name can still be typed.
        QTest::keyClicks(page.LogicalName()->lineEdit(), "X");
        page.Apply();
        // The typed X is appended to the text already in the edit, giving SamplePowerSupplyX.
        QCOMPARE(bench.Live().LogicalName(), std::string("SamplePowerSupplyX"));
    }

    // The file name is full of shell metacharacters. The file appearing under exactly that name,
    // as the only file in the directory, shows the utility got it as one argument. QTRY_VERIFY
    // polls until the file appears.
    void theUtilityRunsWithoutAShell() {
        QTemporaryDir dir;
        // Every character here would mean something to a shell.
        const QString file = dir.filePath(QStringLiteral("a;b $(rm x) `c` 'd'"));
        PageBench bench;
        PIviX page({QStringLiteral("touch"), file});
        page.SelectionChanged(*bench.control);
        page.UtilityButton()->click();
        QTRY_VERIFY(QFileInfo::exists(file));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        QVERIFY(bench.Boxes().empty());
    }

    // An empty command and a path that does not exist both produce the same single box.
    void withoutAUtilityTheButtonSaysSo() {
        for (const QStringList& utility :
             {QStringList{}, QStringList{QStringLiteral("/nonexistent/utility")}}) {
            PageBench bench;
            PIviX page(utility);
            page.SelectionChanged(*bench.control);
            page.UtilityButton()->click();
            QCOMPARE(bench.Boxes(),
                     std::vector<std::string>{"Incorrect version of the Korvex.  Please update to "
                                              "the latest version for this functionality."});
        }
    }
};

// Registers the suite under general_page; each call of the factory makes a new test object.
const test::RegisterSuite kSuite("general_page",
                                 [] { return std::make_unique<GeneralPageTest>(); });

}  // namespace
}  // namespace tqivi

#include "general_page_test.moc"
