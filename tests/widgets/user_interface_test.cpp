/*
 * Checks that QtUserInterface puts the right title, text and details into its message and about
 * boxes. Each test arms a zero-delay timer before the call that opens the box. The timer then runs
 * inside the box's own event loop, records what the box shows into a Seen and accepts it, so the
 * call can return.
 */
#include "tqivi/widgets/qt_user_interface.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "widgets/suites.h"

namespace tqivi {
namespace {

struct Seen {
    QString title;
    QString text;
    QString details;
};

/// Closes the modal box as soon as it is up, keeping what it showed.
void CloseNextBox(Seen& seen) {
    // A zero-delay single shot only fires once the event loop runs, which here is the loop of the
    // modal box, so the box already exists when the lambda runs.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // If no modal box is up when the timer fires, seen stays empty and the test's comparisons
        // fail.
        if (box == nullptr) return;
        seen = {box->windowTitle(), box->text(), box->detailedText()};
        box->accept();
    });
}

class UserInterfaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messageBoxShowsTitleTextAndHelp() {
        QtUserInterface ui;
        Seen seen;
        CloseNextBox(seen);
        ui.ShowMessageBox({"TQIviDCPower1", "Error 31602: busy", "tqivi.chm", 31602});
        QCOMPARE(seen.title, QStringLiteral("TQIviDCPower1"));
        QCOMPARE(seen.text, QStringLiteral("Error 31602: busy"));
        QCOMPARE(seen.details, QStringLiteral("Help: tqivi.chm, topic 31602"));
    }

    void aboutBoxShowsTheProduct() {
        QtUserInterface ui;
        Seen seen;
        CloseNextBox(seen);
        ui.ShowAbout({"TQIviDCPower", "0.1.0", "Debug build", "DC power supplies"});
        QCOMPARE(seen.title, QStringLiteral("About TQIviDCPower"));
        QVERIFY(seen.text.contains(QStringLiteral("Version 0.1.0")));
        QVERIFY(seen.text.contains(QStringLiteral("DC power supplies")));
    }
};

const test::RegisterSuite kSuite("user_interface",
                                 [] { return std::make_unique<UserInterfaceTest>(); });

}  // namespace
}  // namespace tqivi

#include "user_interface_test.moc"
