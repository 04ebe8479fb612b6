#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUiLoader>
#include <memory>

#include "designer/signal_by_name.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

/// A form made with the plugin, loaded at run time: QUiLoader finds the plugin on
/// QT_PLUGIN_PATH, and the control runs as the form says.
class UiLoaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theFormsControlConfiguresAndPolls() {
        QUiLoader loader;
        QVERIFY(loader.availableWidgets().contains(QStringLiteral("tqivi::TQIviDCPowerWidget")));
        QFile file(QStringLiteral(TQIVI_TEST_FORM));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::unique_ptr<QWidget> form(loader.load(&file));
        QVERIFY2(form != nullptr, qPrintable(loader.errorString()));
        auto* control = form->findChild<QWidget*>(QStringLiteral("dcPower"));
        QVERIFY(control != nullptr);
        QCOMPARE(control->metaObject()->className(), "tqivi::TQIviDCPowerWidget");
        QCOMPARE(control->property("logicalName").toString(), QStringLiteral("SamplePowerSupply"));
        QCOMPARE(control->property("uiStyle").toInt(), 2);
        QCOMPARE(control->property("autoConfigure").toBool(), true);
        QCOMPARE(control->property("autoQueryInterval").toInt(), 25);

        QSignalSpy configured(control, test::SignalOf(*control, "configured()"));
        QSignalSpy measured(control, test::SignalOf(*control, "measureComplete(int,int,double)"));
        QSignalSpy errors(control, test::SignalOf(*control, "iviError(int,QString,QString)"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY(configured.count() >= 1);
        // Both channels of the saved state, voltage and current each, at least twice.
        QTRY_VERIFY(measured.count() >= 8);
        QCOMPARE(errors.count(), 0);
        auto* panel = control->findChild<QWidget*>(QStringLiteral("UI"));
        QVERIFY(panel != nullptr && panel->isVisible());
        QCOMPARE(panel->metaObject()->className(), "tqivi::XUIDCPower2");
    }
};

const test::RegisterSuite kSuite("ui_loader", [] { return std::make_unique<UiLoaderTest>(); });

}  // namespace
}  // namespace tqivi

#include "ui_loader_test.moc"
