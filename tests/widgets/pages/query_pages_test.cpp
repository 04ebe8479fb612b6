// The extensions page and the automatic query page, alone and through one sheet.
#include <QLineEdit>
#include <QTest>
#include <limits>

#include "widgets/pages/auto_query_page.h"
#include "widgets/pages/extensions_page.h"
#include "widgets/pages/page_fixture.h"
#include "widgets/pages/property_sheet.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

using test::PageBench;

class QueryPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The bench's default extensions of 4 load as only box 2 checked, so box 2 is the measurement
    // extension. Box 1 stays disabled while box 0 is off, and IsChanged is false straight after
    // loading.
    void extensionsLoadWithTheirDependency() {
        PageBench bench;  // extensions 4, the default
        PDCPowerExtensions page;
        page.SelectionChanged(*bench.control);
        QVERIFY(!page.Box(0)->isChecked());
        QVERIFY(!page.Box(1)->isChecked());
        QVERIFY(!page.Box(1)->isEnabled());
        QVERIFY(page.Box(2)->isChecked());
        QVERIFY(!page.IsChanged());

        page.Box(0)->click();
        QVERIFY(page.Box(1)->isEnabled());
        page.Box(1)->click();
        page.Box(0)->click();  // Trigger off takes Software trigger with it
        QVERIFY(!page.Box(1)->isEnabled());
        QVERIFY(!page.Box(1)->isChecked());
        // Only the measurement bit is written, since clearing the trigger box also cleared
        // software trigger.
        page.Apply();
        QCOMPARE(bench.Live().Extensions(), tqividcpowerMeasurementExt);

        // Turning the trigger on enables software trigger again, so both can be checked and all
        // three bits are written.
        page.Box(0)->click();
        page.Box(1)->click();
        page.Apply();
        QCOMPARE(bench.Live().Extensions(), tqividcpowerTriggerExt |
                                                tqividcpowerSoftwareTriggerExt |
                                                tqividcpowerMeasurementExt);
    }

    // The polled flags start as voltage, current and over-voltage. Unchecking measurement on the
    // extensions page and applying strips the two measurement flags, leaving only the over-voltage
    // query.
    void withoutMeasurementThePollingMeasuresNothing() {
        PageBench bench;
        bench.Live().SetAutoQueryFlags(tqividcpowerMeasVoltage | tqividcpowerMeasCurrent |
                                       tqividcpowerQueryOverVoltage);
        // No dialog queue is passed here, since only the extensions box and ApplyChanges are used.
        PropertySheet sheet(*bench.control);
        sheet.show();
        sheet.Tabs()->setCurrentWidget(sheet.Extensions());
        sheet.Extensions()->Box(2)->click();
        sheet.ApplyChanges();
        QCOMPARE(bench.Live().AutoQueryFlags(), tqividcpowerQueryOverVoltage);

        // The query page reloads when shown: the measurement boxes are off and empty.
        PDCPowerAutoQuery* query = sheet.AutoQuery();
        // Box 6, the over-voltage query, stays checked because it does not depend on measurement.
        // IsChanged is false because the page loaded from the state just applied.
        sheet.Tabs()->setCurrentWidget(query);
        QVERIFY(!query->Measurements()->isEnabled());
        QVERIFY(!query->Box(1)->isChecked());
        QVERIFY(!query->Box(2)->isChecked());
        QVERIFY(query->Box(6)->isChecked());
        QVERIFY(!query->IsChanged());
    }

    // Flags of -1 load as all seven boxes checked, and Apply writes back only those seven bits.
    void allFlagsLoadCheckedAndApplyAsTheSevenBits() {
        PageBench bench;  // flags -1, the default
        bench.Live().SetAutoQueryInterval(250);
        PDCPowerAutoQuery page;
        page.SelectionChanged(*bench.control);
        for (int box = 1; box <= 7; ++box) QVERIFY(page.Box(box)->isChecked());
        QCOMPARE(page.Interval()->value(), 250);
        QVERIFY(!page.IsChanged());

        page.Box(4)->click();  // constant voltage off
        page.Apply();
        // 127 is the seven bits set, and unchecking box 4 subtracts the constant-voltage bit.
        QCOMPARE(bench.Live().AutoQueryFlags(), 127 - tqividcpowerQueryConstantVoltage);
        QCOMPARE(bench.Live().AutoQueryInterval(), 250);
    }

    // The interval spin box runs from 0 to the 32-bit maximum, so typed digits beyond it are
    // clamped rather than overflowing.
    void theIntervalIsABoundedWholeNumber() {
        PageBench bench;
        PDCPowerAutoQuery page;
        page.SelectionChanged(*bench.control);
        QSpinBox* interval = page.Interval();
        QCOMPARE(interval->minimum(), 0);
        QCOMPARE(interval->maximum(), std::numeric_limits<std::int32_t>::max());
        interval->selectAll();
        QTest::keyClicks(interval, "99999999999");  // beyond 32 bits: held at the top
        QVERIFY(page.IsChanged());
        page.Apply();
        // Whatever value the spin box clamped to is applied as a positive number within 32 bits.
        QVERIFY(bench.Live().AutoQueryInterval() <= std::numeric_limits<std::int32_t>::max());
        QVERIFY(bench.Live().AutoQueryInterval() > 0);
        interval->selectAll();
        // selectAll makes the typed digits replace the old value instead of appending to it.
        QTest::keyClicks(interval, "1500");
        page.Apply();
        QCOMPARE(bench.Live().AutoQueryInterval(), 1500);
    }
};

// Registers the suite as query_pages.
const test::RegisterSuite kSuite("query_pages", [] { return std::make_unique<QueryPagesTest>(); });

}  // namespace
}  // namespace tqivi

#include "query_pages_test.moc"
