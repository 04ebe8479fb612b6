// Grabs every page of the property sheet as a person sees it. With TQIVI_PICTURES_DIR set, the
// pictures are saved there as PNG, one per page and one of them all side by side:
//   TQIVI_PICTURES_DIR=docs/pictures build/asan/tests/tqivi_test_widgets page_pictures
#include <QDir>
#include <QPainter>
#include <QTest>

#include "tqivi/channel.h"
#include "widgets/pages/channels_page.h"
#include "widgets/pages/page_fixture.h"
#include "widgets/pages/property_sheet.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

using test::PageBench;
using test::QueuedDialogs;
using test::StoreFile;

// File names indexed by tab position in the save loop, in tab order.
constexpr std::array<const char*, 6> kFiles{"page-general",        "page-channels",
                                            "page-extensions",     "page-query",
                                            "page-configurations", "page-about"};

class PagePicturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sets up extensions, a changed first channel, two configurations and a store with two names
    // so that each page shows content. It shows the whole sheet at 620 by 420 and grabs it once
    // per tab, checking that each picture has the sheet's size.
    void everyPage() {
        const StoreFile store(
            "[Bench3]\ndriver = \"simulated\"\noptions = \"outputs=3\"\n"
            "[\"Rack 2 / left\"]\ndriver = \"simulated\"\n");
        PageBench bench;
        bench.Live().SetExtensions(tqividcpowerTriggerExt | tqividcpowerMeasurementExt);
        bench.Live().SetAutoQueryInterval(500);
        auto first = bench.Live().Channels()->Item(1);
        first->SetVoltageLevel(5);
        first->SetOVPLimit(5.5);
        first->SetOutputRangeMode(tqividcpowerUseVoltageRange);
        first->SetVoltageRange(6);
        bench.Live().Configurations()->Add("Bench at 5 V");
        bench.Live().Configurations()->Add("Burn-in");
        QueuedDialogs dialogs;
        PropertySheet sheet(*bench.control, nullptr, {&dialogs, {}});
        sheet.resize(620, 420);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        std::vector<QPixmap> pictures;
        for (int tab = 0; tab < sheet.Tabs()->count(); ++tab) {
            sheet.Tabs()->setCurrentIndex(tab);
            // On the channels tab the inner tabs are set back to the first one before the grab.
            if (sheet.Tabs()->currentWidget() == sheet.Channels())
                sheet.Channels()->Tabs()->setCurrentIndex(0);
            // Pending events are handled so the tab switch is painted before the grab.
            QApplication::processEvents();
            pictures.push_back(sheet.grab());
            QCOMPARE(pictures.back().deviceIndependentSize().toSize(), sheet.size());
        }

        const QString dir = qEnvironmentVariable("TQIVI_PICTURES_DIR");
        // Without the variable, nothing is saved and the test ends after the size checks.
        if (dir.isEmpty()) return;
        QVERIFY(QDir().mkpath(dir));
        for (std::size_t i = 0; i < pictures.size(); ++i)
            QVERIFY(pictures[i].save(QDir(dir).filePath(QString::fromLatin1(kFiles[i]) + ".png")));
        // All six, three to a row, scaled to half.
        const QSize cell = pictures.front().size() / 2;
        constexpr int kGap = 8;
        // A kGap margin surrounds and separates the cells: four gaps across three columns and
        // three down two rows. At a pixel ratio of 1 the cells are 310 by 210, giving a canvas of
        // 962 by 444.
        QPixmap all(3 * cell.width() + 4 * kGap, 2 * cell.height() + 3 * kGap);
        all.fill(Qt::white);
        QPainter painter(&all);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            // Picture i goes to column i % 3 and row i / 3; picture 4 lands at x = 8 + 318 = 326
            // and y = 8 + 218 = 226 for 310 by 210 cells.
            const int column = static_cast<int>(i % 3);
            const int row = static_cast<int>(i / 3);
            painter.drawPixmap(QRect(QPoint(kGap + column * (cell.width() + kGap),
                                            kGap + row * (cell.height() + kGap)),
                                     cell),
                               pictures[i]);
        }
        // The painter is ended before the pixmap is saved, so nothing still paints on it.
        painter.end();
        QVERIFY(all.save(QDir(dir).filePath(QStringLiteral("property-pages.png"))));
    }
};

// Registers the suite under page_pictures; each call of the factory makes a new test object.
const test::RegisterSuite kSuite("page_pictures",
                                 [] { return std::make_unique<PagePicturesTest>(); });

}  // namespace
}  // namespace tqivi

#include "page_pictures_test.moc"
