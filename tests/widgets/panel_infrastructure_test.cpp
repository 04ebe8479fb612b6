/*
 * Qt Test suite for the panel building blocks: clickable coloured labels, a sizing tool that
 * rescales children from a stored design size, the framed panel built on it, and the artwork
 * loader. Two helper widgets drive the checks. One is a child whose own resize calls back into the
 * sizing tool. The other is a minimal framed panel with two labels at known design rectangles.
 * OpaquePixels counts drawn pixels, so the artwork checks need no reference images.
 */
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "widgets/panels/artwork.h"
#include "widgets/panels/framed_panel.h"
#include "widgets/panels/sizing_tool.h"
#include "widgets/panels/win_label.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

/// A child that asks the sizing tool to resize again from inside its own resize.
class Reentrant final : public QWidget {
public:
    // Holds the tool by reference, so the tool must outlive this child.
    Reentrant(QWidget* parent, CUiSizingTool& tool) : QWidget(parent), tool_(tool) {}
    int resizes = 0;

protected:
    // Counts the resize, then asks the tool to resize again; the test expects this inner call to
    // do nothing, so a tool resize raises the count by exactly one.
    void resizeEvent(QResizeEvent*) override {
        ++resizes;
        tool_.Resize(QSize(1, 1));
    }

private:
    CUiSizingTool& tool_;
};

/// The smallest framed panel: two children at design places.
class TwoChildren final : public FramedPanel {
public:
    // Both labels are placed at design coordinates before StoreDesign records 100 by 80, which the
    // panel then takes as its own size.
    explicit TwoChildren(QWidget* parent) : FramedPanel(parent) {
        first = new XWinLabel("a", this);
        first->setGeometry(10, 20, 30, 40);
        second = new XWinLabel("b", this);
        second->setGeometry(0, 0, 100, 10);
        StoreDesign(QSize(100, 80));
    }
    // Both overrides are empty, since this panel shows no control data.
    void Construct(TQIviDCPower&) override {}
    void SetNewPropSet(TQIviDCPower&) override {}
    XWinLabel* first;
    XWinLabel* second;
};

// Counts pixels with any alpha above zero, so a blank transparent pixmap gives 0.
int OpaquePixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return opaque;
}

class PanelInfrastructureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labelsReportClicksAndDoubleClicks() {
        QWidget parent;
        XWinLabel label("Channel1 (On)", &parent);
        label.resize(100, 20);
        parent.show();
        QSignalSpy clicks(&label, &XWinLabel::clicked);
        QSignalSpy doubles(&label, &XWinLabel::doubleClicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        // A double click is press, release, double click, release: one click and one double.
        QTest::mousePress(&label, Qt::LeftButton);
        // The press and release count as the second click; the double-click event then emits
        // doubleClicked without adding a click.
        QTest::mouseRelease(&label, Qt::LeftButton);
        QTest::mouseDClick(&label, Qt::LeftButton);
        QTest::mouseRelease(&label, Qt::LeftButton);
        QCOMPARE(doubles.count(), 1);
        QCOMPARE(clicks.count(), 2);
        // A right-button click emits no clicked signal, so the count stays at 2.
        QTest::mouseClick(&label, Qt::RightButton);
        QCOMPARE(clicks.count(), 2);
    }

    void labelColours() {
        XWinLabel label("OVP", nullptr);
        label.SetForeColor(QColor(255, 0, 0));
        label.SetBackColor(QColor(0, 0, 0));
        QCOMPARE(label.ForeColor(), QColor(255, 0, 0));
        QCOMPARE(label.BackColor(), QColor(0, 0, 0));
        // Setting a back colour turns on autoFillBackground, so the label paints that colour.
        QVERIFY(label.autoFillBackground());
    }

    // Scaling 100 by 80 to 150 by 60 multiplies x by 1.5 and y by 0.75. The first label's
    // (10,20,30,40) becomes (15,15,45,30). The second label's height of 10 becomes 7.5, cut to 7.
    void childrenScaleInProportionTruncated() {
        TwoChildren panel(nullptr);
        QCOMPARE(panel.size(), QSize(100, 80));
        panel.show();  // a hidden widget hears of its resizes only when shown
        panel.resize(150, 60);
        QCOMPARE(panel.first->geometry(), QRect(15, 15, 45, 30));
        QCOMPARE(panel.second->geometry(), QRect(0, 0, 150, 7));  // 7.5 truncated
        // At the design size again, the first label is back at its exact design rectangle.
        panel.resize(100, 80);
        QCOMPARE(panel.first->geometry(), QRect(10, 20, 30, 40));
        const QFont font = panel.first->font();
        panel.resize(300, 240);
        QCOMPARE(panel.first->font(), font);  // fonts keep their size
    }

    // Store records the child at (10,10,20,20) against 100 by 100. Resize to 200 by 200 doubles it
    // to (20,20,40,40), and ScaleX(50) at that factor of 2 gives 100. The child's call back into
    // the tool from inside its resize has no effect.
    void aResizeFromInsideAResizeIsIgnored() {
        QWidget panel;
        CUiSizingTool tool;
        auto* child = new Reentrant(&panel, tool);
        child->setGeometry(10, 10, 20, 20);
        panel.resize(100, 100);
        panel.show();
        tool.Store(panel, QSize(100, 100));
        // The count is taken after setup and showing, so only resizes caused by the tool's Resize
        // are measured.
        const int before = child->resizes;
        tool.Resize(QSize(200, 200));
        QCOMPARE(child->resizes, before + 1);  // its call back into the tool did nothing
        QCOMPARE(child->geometry(), QRect(20, 20, 40, 40));
        QCOMPARE(tool.ScaleX(50), 100);
    }

    void everyPictureIsDrawn() {
        const Artwork all[] = {
            Artwork::AutoQueryOff, Artwork::AutoQueryOn,   Artwork::AutoQueryIndicator,
            Artwork::Accept,       Artwork::Cancel,        Artwork::PreviousGreyed,
            Artwork::NextGreyed,   Artwork::Previous,      Artwork::Next,
            Artwork::QueryOnceUp,  Artwork::QueryOnceDown, Artwork::Placeholder,
        };
        // Each picture must come out at the requested 32 by 32 with more than 20 drawn pixels; a
        // failure reports the enum value.
        for (const Artwork number : all) {
            const QPixmap pixmap = LoadArtwork(number, QSize(32, 32));
            QCOMPARE(pixmap.size(), QSize(32, 32));
            QVERIFY2(OpaquePixels(pixmap) > 20, qPrintable(QString::number(int(number))));
        }
        // A value cast from 1 and a zero width each give a null pixmap rather than a picture.
        QVERIFY(LoadArtwork(static_cast<Artwork>(1), QSize(8, 8)).isNull());
        QVERIFY(LoadArtwork(Artwork::Next, QSize(0, 8)).isNull());
    }

    // grab renders the panel without showing it. At 100 pixels wide, column 0 is the left edge,
    // column 99 the right edge, and (5,70) lies inside on the face colour.
    void theFramedPanelDrawsARaisedEdge() {
        TwoChildren panel(nullptr);
        const QImage image = panel.grab().toImage();
        const QColor face = panel.palette().color(QPalette::Window);
        // Light along the top-left, dark along the bottom-right, the face inside.
        QVERIFY(QColor(image.pixel(0, 40)).lightness() > face.lightness());
        QVERIFY(QColor(image.pixel(99, 40)).lightness() < face.lightness());
        QCOMPARE(QColor(image.pixel(5, 70)), face);
    }
};

// Registers the suite as panel_infrastructure.
const test::RegisterSuite kSuite("panel_infrastructure",
                                 [] { return std::make_unique<PanelInfrastructureTest>(); });

}  // namespace
}  // namespace tqivi

#include "panel_infrastructure_test.moc"
