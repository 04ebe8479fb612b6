#include "designer/edit_properties_menu.h"

#include <QDesignerFormWindowCursorInterface>
#include <QDesignerFormWindowInterface>
#include <QMetaProperty>
#include <utility>

#include "tqivi/widgets/dc_power_widget.h"
#include "tqivi/widgets/edit_properties.h"

namespace tqivi::designer {

namespace {

constexpr const char* kSavedState = "savedState";

/// The value of a property as Designer's property sheet takes it: an enumeration as its number.
QVariant ValueOf(const QObject& object, const QMetaProperty& property) {
    const QVariant value = property.read(&object);
    return property.isEnumType() ? QVariant(value.toInt()) : value;
}

}  // namespace

QDesignerFormWindowCursorInterface* FormCursorOf(QWidget* widget) {
    QDesignerFormWindowInterface* form = QDesignerFormWindowInterface::findFormWindow(widget);
    return form ? form->cursor() : nullptr;
}

EditPropertiesMenu::EditPropertiesMenu(TQIviDCPowerWidget* widget, FormCursorFinder findCursor,
                                       QObject* parent)
    : QObject(parent),
      widget_(widget),
      findCursor_(std::move(findCursor)),
      edit_(new QAction(tr("Edit Properties…"), this)) {
    connect(edit_, &QAction::triggered, this, &EditPropertiesMenu::Edit);
}

// The sheet edits a copy in design mode, never shown: the control on the form keeps its state
// until the cursor writes, so each write is an undo step that knows the value before it.
void EditPropertiesMenu::Edit() {
    if (!widget_) return;
    TQIviDCPowerWidget edited(TQIviDCPowerWidget::Mode::Design, nullptr);
    edited.setObjectName(widget_->objectName());
    edited.setSavedState(widget_->savedState());
    // The copy's settings change only when the sheet applies (OK, Apply, a loaded configuration).
    connect(&edited, &TQIviDCPowerWidget::settingsChanged, this,
            [this, &edited] { WriteBack(edited); });
    EditProperties(edited.control(), widget_);
}

// The plain settings first, the saved state last: once they are written it differs only where
// no plain property reaches (channels, configurations, extensions, query flags). The cursor's
// setWidgetProperty changes this control alone; setProperty would change every selected widget.
void EditPropertiesMenu::WriteBack(const TQIviDCPowerWidget& edited) {
    QDesignerFormWindowCursorInterface* cursor = widget_ ? findCursor_(widget_) : nullptr;
    if (!cursor) return;
    QDesignerFormWindowInterface* form = cursor->formWindow();
    if (form) form->beginCommand(tr("Edit Properties of %1").arg(widget_->objectName()));
    const QMetaObject& meta = TQIviDCPowerWidget::staticMetaObject;
    auto write = [&](const QMetaProperty& property) {
        const QVariant value = ValueOf(edited, property);
        if (value != ValueOf(*widget_, property))
            cursor->setWidgetProperty(widget_, QString::fromLatin1(property.name()), value);
    };
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        if (qstrcmp(meta.property(i).name(), kSavedState) != 0) write(meta.property(i));
    }
    write(meta.property(meta.indexOfProperty(kSavedState)));
    if (form) form->endCommand();
}

EditPropertiesMenuFactory::EditPropertiesMenuFactory(QExtensionManager* parent,
                                                     FormCursorFinder findCursor)
    : QExtensionFactory(parent), findCursor_(std::move(findCursor)) {}

QObject* EditPropertiesMenuFactory::createExtension(QObject* object, const QString& iid,
                                                    QObject* parent) const {
    if (iid != Q_TYPEID(QDesignerTaskMenuExtension)) return nullptr;
    auto* widget = qobject_cast<TQIviDCPowerWidget*>(object);
    return widget ? new EditPropertiesMenu(widget, findCursor_, parent) : nullptr;
}

}  // namespace tqivi::designer
