/*
 * Drives the designer task menu's property sheet for a DC power widget in design mode and checks
 * what reaches the form. init registers the menu factory on a fresh extension manager, with a
 * lambda that hands out the recording cursor for the test widget alone. Each test queues its sheet
 * actions with OnSheet before triggering the menu's edit action, because the sheet runs modally
 * and the trigger call returns only once it closes. Afterwards the cursor's write log and the
 * widget itself show which properties went through the cursor, and with which old and new values.
 */
#include "designer/edit_properties_menu.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesignerFormWindowCursorInterface>
#include <QDialog>
#include <QDialogButtonBox>
#include <QExtensionManager>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "tqivi/dc_power.h"
#include "tqivi/widgets/dc_power_widget.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

/// Designer's form cursor at the edge the menu uses: each write is recorded with the value it
/// replaces (what an undo step keeps), then made as Designer's command makes it.
class RecordingCursor final : public QDesignerFormWindowCursorInterface {
public:
    // One recorded write: the property name, the widget's value just before the write, and the
    // value written.
    struct Write {
        QString name;
        QVariant before;
        QVariant after;
    };

    // The menu is expected to write only to a given widget, so these navigation members report an
    // empty form with no current widget and no selection.
    QDesignerFormWindowInterface* formWindow() const override { return nullptr; }
    bool movePosition(MoveOperation, MoveMode) override { return false; }
    int position() const override { return 0; }
    void setPosition(int, MoveMode) override {}
    QWidget* current() const override { return nullptr; }
    int widgetCount() const override { return 0; }
    QWidget* widget(int) const override { return nullptr; }
    bool hasSelection() const override { return false; }
    int selectedWidgetCount() const override { return 0; }
    QWidget* selectedWidget(int) const override { return nullptr; }
    // Whole-selection writes are only counted by name, so a test can assert that none happened.
    void setProperty(const QString& name, const QVariant&) override { selectionWrites << name; }
    void setWidgetProperty(QWidget* target, const QString& name, const QVariant& value) override {
        // before is read from the widget ahead of the setProperty on the next line; swapping the
        // two would make before equal to after.
        writes.push_back({name, target->property(name.toLatin1()), value});
        target->setProperty(name.toLatin1(), value);
    }
    void resetWidgetProperty(QWidget*, const QString&) override {}

    std::vector<Write> writes;
    QStringList selectionWrites;
};

/// Runs act on the property sheet once it is open (it runs modal, so from the event loop).
void OnSheet(std::function<void(QDialog&)> act, int triesLeft = 200) {
    // Retries every 10 ms until a QDialog is the active modal widget; with the default 200 tries
    // that is about 2 s, after which act is dropped without running. The lambda is mutable so act
    // can be moved on into the next retry.
    QTimer::singleShot(10, [act = std::move(act), triesLeft]() mutable {
        if (auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            act(*sheet);
        } else if (triesLeft > 0) {
            OnSheet(std::move(act), triesLeft - 1);
        }
    });
}

// Finds a sheet check box by its visible text, and aborts the whole run when none matches.
QCheckBox& Box(QDialog& sheet, const QString& text) {
    for (QCheckBox* box : sheet.findChildren<QCheckBox*>())
        if (box->text() == text) return *box;
    qFatal("no check box %s", qPrintable(text));
}

QPushButton& Button(QDialog& sheet, QDialogButtonBox::StandardButton which) {
    // Takes the standard button from the first QDialogButtonBox found under the sheet.
    return *sheet.findChild<QDialogButtonBox*>()->button(which);
}

// The property names of the writes, in write order, so a whole sequence compares in one line.
QStringList Names(const std::vector<RecordingCursor::Write>& writes) {
    QStringList names;
    for (const auto& write : writes) names << write.name;
    return names;
}

class EditPropertiesMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // Design mode, as Designer creates the widget; the one channel lets a test check that the
        // sheet leaves the channel list as it was.
        widget_ = std::make_unique<TQIviDCPowerWidget>(TQIviDCPowerWidget::Mode::Design, nullptr);
        widget_->setObjectName(QStringLiteral("bench"));
        widget_->control().Channels()->Add("Channel1");
        cursor_ = std::make_unique<RecordingCursor>();
        manager_ = std::make_unique<QExtensionManager>();
        // The factory's lambda maps a widget to its form cursor; any other widget gets nullptr and
        // so no cursor.
        manager_->registerExtensions(new designer::EditPropertiesMenuFactory(
                                         manager_.get(),
                                         [this](QWidget* widget) {
                                             return widget == widget_.get() ? cursor_.get()
                                                                            : nullptr;
                                         }),
                                     Q_TYPEID(QDesignerTaskMenuExtension));
        // Asks the manager for a task menu on widget_; null means the factory did not serve this
        // widget.
        menu_ = qt_extension<QDesignerTaskMenuExtension*>(manager_.get(), widget_.get());
        QVERIFY(menu_ != nullptr);
    }
    void cleanup() {
        // The manager, and with it the menu extension, goes before the widget the extension was
        // made for.
        manager_.reset();
        widget_.reset();
    }

    void okWritesEachChangedPropertyThroughTheCursor() {
        QString title;
        // The action must be queued before the trigger, which blocks until the modal sheet closes.
        OnSheet([&](QDialog& sheet) {
            title = sheet.windowTitle();
            Box(sheet, QStringLiteral("Auto configure")).click();  // a plain property
            Box(sheet, QStringLiteral("Trigger")).click();         // only in the saved state
            Button(sheet, QDialogButtonBox::Ok).click();
        });
        menu_->preferredEditAction()->trigger();

        QCOMPARE(title, QStringLiteral("bench Properties"));
        const auto& writes = cursor_->writes;
        // Two clicks give exactly two writes, in click order; Trigger arrives as a savedState
        // write.
        QCOMPARE(Names(writes), (QStringList{"autoConfigure", "savedState"}));
        QCOMPARE(writes[0].before, QVariant(false));
        QCOMPARE(writes[0].after, QVariant(true));
        // The saved state's bytes are not spelled out: the write only has to change them, and the
        // widget must end up holding the written value.
        QVERIFY(writes[1].before != writes[1].after);
        QCOMPARE(widget_->savedState(), writes[1].after.toByteArray());
        QVERIFY(widget_->autoConfigure());
        QCOMPARE(widget_->control().Extensions(), 5);
        QCOMPARE(widget_->control().Channels()->Count(), 1);  // what the sheet left alone stays
        QVERIFY(cursor_->selectionWrites.isEmpty());          // never the whole selection
        // Editing in design mode opens no instrument session.
        QVERIFY(!widget_->control().SessionOpen());
    }

    void applyWritesAtOnceAndCancelKeepsWhatWasApplied() {
        std::size_t afterApply = 0;
        OnSheet([&](QDialog& sheet) {
            Box(sheet, QStringLiteral("Exception on errors")).click();
            // Apply writes at once, so the count taken right after it is 1; the Enabled click
            // after that is dropped by Cancel.
            Button(sheet, QDialogButtonBox::Apply).click();
            afterApply = cursor_->writes.size();
            Box(sheet, QStringLiteral("Enabled")).click();
            Button(sheet, QDialogButtonBox::Cancel).click();
        });
        menu_->preferredEditAction()->trigger();
        QCOMPARE(afterApply, std::size_t{1});
        QCOMPARE(Names(cursor_->writes), QStringList{"exceptionOnError"});
        // The one applied click left exceptionOnError false, so it started true.
        QVERIFY(!widget_->exceptionOnError());
        // Cancel wrote nothing for Enabled, so controlEnabled keeps its value.
        QVERIFY(widget_->controlEnabled());
    }

private:
    std::unique_ptr<TQIviDCPowerWidget> widget_;
    std::unique_ptr<RecordingCursor> cursor_;
    std::unique_ptr<QExtensionManager> manager_;
    // Looked up anew in each init, on that test's manager and widget.
    QDesignerTaskMenuExtension* menu_ = nullptr;
};

// Registers this test class under the suite name "edit_properties_menu".
const test::RegisterSuite kSuite("edit_properties_menu",
                                 [] { return std::make_unique<EditPropertiesMenuTest>(); });

}  // namespace
}  // namespace tqivi

#include "edit_properties_menu_test.moc"
