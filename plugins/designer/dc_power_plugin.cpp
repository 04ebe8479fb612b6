/*
 * Answers Qt Designer's questions about the control: its names, group, help texts, include line,
 * icon and starting XML. createWidget builds a design-mode widget once initialize has stored
 * Designer's core, and a run-mode one before that. initialize does its work on the first call with
 * a non-null core, adding the task menu through the extension manager.
 */
#include "designer/dc_power_plugin.h"

#include <QDesignerFormEditorInterface>
#include <QExtensionManager>

#include "designer/edit_properties_menu.h"
#include "tqivi/widgets/dc_power_widget.h"

namespace tqivi::designer {

// Matches the class element in domXml, namespace included, so both name the same widget.
QString DCPowerPlugin::name() const { return QStringLiteral("tqivi::TQIviDCPowerWidget"); }

QString DCPowerPlugin::group() const { return QStringLiteral("TQ IVI"); }

QString DCPowerPlugin::toolTip() const {
    return QStringLiteral("TQIviDCPower: a programmable DC power supply");
}

QString DCPowerPlugin::whatsThis() const {
    return QStringLiteral(
        "Controls a DC power supply through its IVI logical name; its front panel follows the "
        "UI style. Right-click it and choose Edit Properties… for its channels and "
        "configurations.");
}

// Angle brackets: the header is installed with the package, not a file of the form's project.
QString DCPowerPlugin::includeFile() const {
    return QStringLiteral("<tqivi/widgets/dc_power_widget.h>");
}

QIcon DCPowerPlugin::icon() const { return TQIviDCPowerWidget::icon(); }

QWidget* DCPowerPlugin::createWidget(QWidget* parent) {
    // core_ is set only by initialize, so widgets created without Designer (QUiLoader) run in run
    // mode.
    return new TQIviDCPowerWidget(
        core_ ? TQIviDCPowerWidget::Mode::Design : TQIviDCPowerWidget::Mode::Run, parent);
}

void DCPowerPlugin::initialize(QDesignerFormEditorInterface* core) {
    // A repeated call or a null core changes nothing, so the task-menu factory is registered once.
    if (core_ || !core) return;
    core_ = core;
    if (QExtensionManager* manager = core->extensionManager()) {
        manager->registerExtensions(new EditPropertiesMenuFactory(manager),
                                    Q_TYPEID(QDesignerTaskMenuExtension));
    }
}

// The logical name is no text to translate: marked so, uic sets it in setupUi with the others.
QString DCPowerPlugin::domXml() const {
    // A new widget starts with logicalName SamplePowerSupply, edited as one line of text.
    return QStringLiteral(R"(<ui language="c++" displayname="TQIviDCPower">
 <widget class="tqivi::TQIviDCPowerWidget" name="dcPower">
  <property name="logicalName">
   <string notr="true">SamplePowerSupply</string>
  </property>
 </widget>
 <customwidgets>
  <customwidget>
   <class>tqivi::TQIviDCPowerWidget</class>
   <propertyspecifications>
    <stringpropertyspecification name="logicalName" notr="true" type="singleline"/>
   </propertyspecifications>
  </customwidget>
 </customwidgets>
</ui>
)");
}

}  // namespace tqivi::designer
