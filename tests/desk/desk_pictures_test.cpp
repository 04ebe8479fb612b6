// The desktop host as a person sees it, on the screen it opens on: after a refused entry, after
// design then run mode, and its chart after two minutes with a 30 s gap. With TQIVI_PICTURES_DIR
// set the pictures are saved there, named with the screen's size; taken under Xvfb with
//   TQIVI_PICTURES_DIR=docs/pictures QT_QPA_PLATFORM=xcb
//   xvfb-run -s "-screen 0 1400x900x24" build/asan/tests/tqivi_test_desk desk_pictures
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <memory>

#include "tqdesk/desk_window.h"
#include "tqdesk/hosted_component.h"
#include "tqivi/channel.h"
#include "tqivi/timer.h"
#include "widgets/panels/interactive_panel.h"
#include "widgets/suites.h"

namespace tqivi::desk {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

HeadlessEventLoop& Loop() { return *HeadlessEventLoop::Default(); }

class DeskPicturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        window_ = std::make_unique<DeskWindow>();
        const milliseconds start = Loop().Now();
        window_->SetClock(
            [start] { return std::chrono::duration<double>(Loop().Now() - start).count(); });
        window_->StartDefault();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // The window fits the screen it opened on.
        const QRect available = window_->screen()->availableGeometry();
        QVERIFY(window_->frameGeometry().width() <= available.width());
        QVERIFY(window_->frameGeometry().height() <= available.height());
    }
    void cleanup() { window_.reset(); }

    void afterARefusedEntry() {
        auto* entry = window_->Components().front()->Panel()->findChild<QLineEdit*>("txtControl");
        entry->setFocus();
        entry->selectAll();
        QTest::keyClicks(entry, "99");
        QTest::keyClick(entry, Qt::Key_Return);
        Loop().AdvanceBy(seconds(2));
        Save("tqdesk-refused");
    }

    void afterDesignThenRun() {
        window_->SetRunMode(false);
        window_->SetRunMode(true);
        Save("tqdesk-design-run");
    }

    void theChartAfterTwoMinutesWithAGap() {
        TQIviDCPower& control = window_->Components().front()->Control();
        Loop().AdvanceBy(seconds(70));
        window_->findChild<QAction*>("close")->trigger();
        Loop().AdvanceBy(seconds(30));
        control.Configure();
        Loop().AdvanceBy(seconds(5));
        // The second output off for a while: no reading shown, none plotted.
        auto second = control.Channels()->Item(2);
        second->SetOutputEnabled(false);
        control.Configure();
        Loop().AdvanceBy(seconds(7));
        second->SetOutputEnabled(true);
        control.Configure();
        Loop().AdvanceBy(seconds(8));
        const auto segments =
            window_->Chart().Segments("TQIviDCPower1 Channel2", LiveChart::Quantity::Voltage);
        QCOMPARE(segments.size(), std::size_t{3});
        Save("tqdesk-chart");
    }

private:
    void Save(const char* name) {
        QTest::qWait(200);  // the form lays out its rebuilt components
        const QPixmap picture = window_->grab();
        QVERIFY(!picture.isNull());
        const QString dir = qEnvironmentVariable("TQIVI_PICTURES_DIR");
        if (dir.isEmpty()) return;
        QVERIFY(QDir().mkpath(dir));
        const QSize screen = window_->screen()->size();
        QVERIFY(picture.save(QDir(dir).filePath(QStringLiteral("%1-%2x%3.png")
                                                    .arg(QLatin1String(name))
                                                    .arg(screen.width())
                                                    .arg(screen.height()))));
    }

    std::unique_ptr<DeskWindow> window_;
};

const test::RegisterSuite kSuite("desk_pictures",
                                 [] { return std::make_unique<DeskPicturesTest>(); });

}  // namespace
}  // namespace tqivi::desk

#include "desk_pictures_test.moc"
