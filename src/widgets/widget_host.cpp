/*
 * Binds a Qt widget area to the control. ControlArea turns resize and focus-in events into
 * signals, and WidgetHost forwards them to the attached control, reports ambient changes to it by
 * property name, and creates and removes child panels by class name through a table of factories
 * that the constructor fills. Forwarding starts only after Attach. Detach clears the control and
 * drops every connection from the area to the host.
 */
#include "tqivi/widgets/widget_host.h"

#include <QFocusEvent>
#include <QResizeEvent>

#include "tqivi/dc_power.h"
#include "widgets/panels/panel_classes.h"

namespace tqivi {

// ---- ControlArea -----------------------------------------------------------------------------

ControlArea::ControlArea(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::TabFocus); }

void ControlArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}

void ControlArea::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    Q_EMIT focusReceived();
}

// ---- WidgetHost ------------------------------------------------------------------------------

WidgetHost::WidgetHost(ControlArea* area, std::string displayName, bool userMode)
    : area_(area), displayName_(std::move(displayName)), userMode_(userMode) {
    RegisterStandardPanels(*this);
}

void WidgetHost::Attach(TQIviDCPower& control) {
    control_ = &control;
    if (!area_) return;
    // The lambdas check control_ at each signal, so a signal arriving after control_ is cleared is
    // ignored.
    connect(area_, &ControlArea::resized, this, [this] {
        if (control_ != nullptr) control_->Resized();
    });
    connect(area_, &ControlArea::focusReceived, this, [this] {
        if (control_ != nullptr) control_->GotFocus();
    });
}

void WidgetHost::Detach() {
    control_ = nullptr;
    // disconnect(this) removes every connection from the area to this host, including both made by
    // Attach.
    if (area_) area_->disconnect(this);
}

void WidgetHost::RegisterPanelClass(const std::string& className, PanelFactory factory) {
    classes_[className] = std::move(factory);
}

void WidgetHost::SetUserMode(bool userMode) {
    userMode_ = userMode;
    if (control_ != nullptr) control_->AmbientChanged("UserMode");
}

void WidgetHost::SetDisplayName(std::string name) {
    displayName_ = std::move(name);
    if (control_ != nullptr) control_->AmbientChanged("DisplayName");
}

QtPanel* WidgetHost::ChildWidget(const std::string& name) const {
    const auto found = children_.find(name);
    return found == children_.end() ? nullptr : found->second.data();
}

void WidgetHost::PropertyChanged(std::string_view name) {
    Q_EMIT propertyChanged(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

std::shared_ptr<IPanel> WidgetHost::AddChild(std::string_view className, std::string_view name) {
    const auto factory = classes_.find(className);
    // An unknown class name or a missing area returns null and leaves any existing child of that
    // name untouched.
    if (factory == classes_.end() || !area_) return nullptr;
    // An existing child of the same name is hidden and scheduled for deletion first, so each name
    // maps to at most one panel.
    RemoveChild(name);
    QtPanel* panel = factory->second(area_);
    panel->setObjectName(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    // Every new panel starts at the area's top-left corner.
    panel->move(0, 0);
    children_[std::string(name)] = panel;
    return std::make_shared<PanelHandle>(panel);
}

void WidgetHost::RemoveChild(std::string_view name) {
    const auto found = children_.find(name);
    if (found == children_.end()) return;
    // The stored pointer may be null, so only a live panel is hidden and scheduled for deletion.
    // The entry is erased either way.
    if (QtPanel* panel = found->second.data()) {
        panel->hide();
        panel->deleteLater();
    }
    children_.erase(found);
}

std::int32_t WidgetHost::Width() const { return area_ ? area_->width() : 0; }

std::int32_t WidgetHost::Height() const { return area_ ? area_->height() : 0; }

void WidgetHost::Resize(std::int32_t width, std::int32_t height) {
    if (area_) area_->resize(width, height);
}

bool WidgetHost::Visible() const { return area_ && !area_->isHidden(); }

void WidgetHost::SetVisible(bool visible) {
    if (area_) area_->setVisible(visible);
}

void WidgetHost::PassFocus() {
    if (area_) area_->PassFocus();
}

}  // namespace tqivi
