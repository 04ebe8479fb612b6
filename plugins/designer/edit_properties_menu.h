// "Edit Properties…" in Designer's context menu of the control: our property sheet, whose OK and
// Apply write through the form's cursor, so that undo and the .ui file follow.
#pragma once

#include <QAction>
#include <QExtensionFactory>
#include <QPointer>
#include <QtDesigner/QDesignerTaskMenuExtension>
#include <functional>

class QDesignerFormWindowCursorInterface;

namespace tqivi {
class TQIviDCPowerWidget;
}

namespace tqivi::designer {

/// The cursor of the form that holds a widget; none outside a form.
using FormCursorFinder = std::function<QDesignerFormWindowCursorInterface*(QWidget*)>;

/// Designer's own: the cursor of the form window the widget lies on.
QDesignerFormWindowCursorInterface* FormCursorOf(QWidget* widget);

class EditPropertiesMenu final : public QObject, public QDesignerTaskMenuExtension {
    Q_OBJECT
    Q_INTERFACES(QDesignerTaskMenuExtension)
public:
    EditPropertiesMenu(TQIviDCPowerWidget* widget, FormCursorFinder findCursor, QObject* parent);

    QAction* preferredEditAction() const override { return edit_; }
    QList<QAction*> taskActions() const override { return {edit_}; }

private:
    /// Opens the sheet on a copy of the control; the widget changes only through the cursor.
    void Edit();
    /// Writes every property in which edited differs from the widget, as one undo step.
    void WriteBack(const TQIviDCPowerWidget& edited);

    QPointer<TQIviDCPowerWidget> widget_;
    FormCursorFinder findCursor_;
    QAction* edit_;
};

/// Gives each control on a form its "Edit Properties…" menu.
class EditPropertiesMenuFactory final : public QExtensionFactory {
    Q_OBJECT
public:
    explicit EditPropertiesMenuFactory(QExtensionManager* parent,
                                       FormCursorFinder findCursor = FormCursorOf);

protected:
    QObject* createExtension(QObject* object, const QString& iid, QObject* parent) const override;

private:
    FormCursorFinder findCursor_;
};

}  // namespace tqivi::designer
