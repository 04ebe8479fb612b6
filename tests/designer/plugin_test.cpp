/*
 * Loads the built Designer plugin library, takes its single custom widget interface, and checks
 * its description, its domXml and the widgets it creates before and after initialize. The plugin
 * instance is shared by the whole process, so the slots depend on their declaration order: the
 * run-mode check must come before initialize is called with a FormEditor. After initialize a
 * created widget has the task menu through the core's extension manager and tries no Configure,
 * even with autoConfigure set.
 */
#include <QDesignerFormEditorInterface>
#include <QDesignerTaskMenuExtension>
#include <QExtensionManager>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <memory>

#include "designer/signal_by_name.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

/// Designer's core as far as a plugin uses it: the extension manager.
class FormEditor final : public QDesignerFormEditorInterface {
public:
    // The manager is parented to this core, so it is deleted along with the core.
    FormEditor() { setExtensionManager(new QExtensionManager(this)); }
};

/// The widget class domXml puts on a form, and the name it gives the widget.
std::pair<QString, QString> FormWidget(const QString& xml) {
    // Walks start elements and returns the class and name attributes of the first widget element,
    // or an empty pair when there is none.
    QXmlStreamReader reader(xml);
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("widget"))
            return {reader.attributes().value("class").toString(),
                    reader.attributes().value("name").toString()};
        // Only ui is descended into; every other element is skipped whole, so none of its children
        // is taken for the form's widget.
        if (reader.name() != QLatin1String("ui")) reader.skipCurrentElement();
    }
    return {};
}

// The slots run in this order: the plugin is one instance per process, and Designer's
// initialize comes last.
class PluginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        loader_.setFileName(QStringLiteral(TQIVI_DESIGNER_PLUGIN));
        // On failure the loader's own error text is shown.
        QVERIFY2(loader_.load(), qPrintable(loader_.errorString()));
        auto* collection =
            qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader_.instance());
        QVERIFY(collection != nullptr);
        const auto widgets = collection->customWidgets();
        // The collection must hold exactly one widget interface, the DC power control.
        QCOMPARE(widgets.size(), 1);
        plugin_ = widgets.first();
    }

    void theCollectionListsTheControl() {
        QCOMPARE(plugin_->name(), QStringLiteral("tqivi::TQIviDCPowerWidget"));
        QCOMPARE(plugin_->group(), QStringLiteral("TQ IVI"));
        QCOMPARE(plugin_->includeFile(), QStringLiteral("<tqivi/widgets/dc_power_widget.h>"));
        QVERIFY(!plugin_->icon().isNull());
        QVERIFY(!plugin_->icon().pixmap(32, 32).isNull());
        QVERIFY(!plugin_->isContainer());
        QVERIFY(!plugin_->toolTip().isEmpty());
        const auto [widgetClass, name] = FormWidget(plugin_->domXml());
        // The class domXml puts on the form must be the name the plugin reports.
        QCOMPARE(widgetClass, plugin_->name());
        QCOMPARE(name, QStringLiteral("dcPower"));
    }

    void outsideDesignerTheWidgetIsCreatedToRun() {
        QVERIFY(!plugin_->isInitialized());
        // Before initialize the plugin creates the widget in run mode.
        std::unique_ptr<QWidget> widget(plugin_->createWidget(nullptr));
        QCOMPARE(widget->metaObject()->className(), "tqivi::TQIviDCPowerWidget");
        QSignalSpy configured(widget.get(), test::SignalOf(*widget, "configured()"));
        widget->setProperty("autoConfigure", true);  // but no channels: the Configure fails
        QSignalSpy errors(widget.get(), test::SignalOf(*widget, "iviError(int,QString,QString)"));
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), -31620);  // the run-mode Configure was tried
        QCOMPARE(configured.count(), 0);
    }

    void insideDesignerTheWidgetIsDesignedAndHasItsMenu() {
        FormEditor core;
        // After initialize, the task menu is found through this core's extension manager.
        plugin_->initialize(&core);
        QVERIFY(plugin_->isInitialized());
        std::unique_ptr<QWidget> widget(plugin_->createWidget(nullptr));
        auto* menu =
            qt_extension<QDesignerTaskMenuExtension*>(core.extensionManager(), widget.get());
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->preferredEditAction()->text(), QStringLiteral("Edit Properties…"));
        // The edit action is the only task action.
        QCOMPARE(menu->taskActions().size(), 1);

        QSignalSpy errors(widget.get(), test::SignalOf(*widget, "iviError(int,QString,QString)"));
        QSignalSpy initialized(widget.get(), test::SignalOf(*widget, "initialized()"));
        widget->setProperty("autoConfigure", true);
        widget->show();
        // A fixed wait, since success here means that no signal arrives at all.
        QTest::qWait(100);
        QCOMPARE(errors.count(), 0);  // no Configure was even tried
        QCOMPARE(initialized.count(), 0);
    }

private:
    QPluginLoader loader_;
    // Taken from the loaded plugin in initTestCase and used by every later slot.
    QDesignerCustomWidgetInterface* plugin_ = nullptr;
};

const test::RegisterSuite kSuite("plugin", [] { return std::make_unique<PluginTest>(); });

}  // namespace
}  // namespace tqivi

#include "plugin_test.moc"
