/*
 * Builds the uic-compiled SupplyForm and checks that the control setupUi creates is in run mode
 * with the form's style, polling interval, autoConfigure flag and channel levels. It then shows
 * the form and waits for polling to start and for at least eight measurements, with no error
 * signal.
 */
#include <QSignalSpy>
#include <QTest>

#include "tqivi/dc_power.h"
#include "tqivi/widgets/dc_power_widget.h"
#include "ui_supply_form.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

/// The form of tests/designer compiled by uic: the control is ours, set up by setupUi.
class UicFormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theCompiledFormsControlConfiguresAndPolls() {
        QWidget form;
        Ui::SupplyForm ui;
        ui.setupUi(&form);
        // dcPower is the object name the form gives the control.
        TQIviDCPowerWidget& widget = *ui.dcPower;
        QCOMPARE(widget.mode(), TQIviDCPowerWidget::Mode::Run);
        QCOMPARE(widget.uiStyle(), TQIviDCPowerWidget::DisplayOnly);
        QCOMPARE(widget.autoQueryInterval(), 25);
        QVERIFY(widget.autoConfigure());
        TQIviDCPower& control = widget.control();
        QCOMPARE(control.Channels()->Count(), 2);
        // Item is 1-based, so this is the form's first channel.
        QCOMPARE(control.Channels()->Item(1)->VoltageLevel(), 5.0);

        QSignalSpy configured(&widget, &TQIviDCPowerWidget::configured);
        QSignalSpy measured(&widget, &TQIviDCPowerWidget::measureComplete);
        QSignalSpy errors(&widget, &TQIviDCPowerWidget::iviError);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(control.Polling());
        // Eight readings are two channels, voltage and current each, polled at least twice.
        QTRY_VERIFY(measured.count() >= 8);
        QVERIFY(configured.count() >= 1);
        QCOMPARE(errors.count(), 0);
        // Configuring from the form turned the first output on.
        QCOMPARE(control.Channels()->Item(1)->OutputEnabled(), true);
    }
};

const test::RegisterSuite kSuite("uic_form", [] { return std::make_unique<UicFormTest>(); });

}  // namespace
}  // namespace tqivi

#include "uic_form_test.moc"
