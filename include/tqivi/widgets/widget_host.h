// WidgetHost: the control's host services on a Qt widget, the area where the control shows its
// front panel.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tqivi/host.h"
#include "tqivi/widgets/qt_panel.h"

namespace tqivi {

class TQIviDCPower;

/// The widget the control occupies on its host's window. It tells the control about its own
/// resizes and focus; panels are placed inside it at its top left.
class ControlArea final : public QWidget {
    Q_OBJECT
public:
    explicit ControlArea(QWidget* parent = nullptr);

    /// Moves the focus to the next widget in the window's focus chain.
    void PassFocus() { focusNextPrevChild(true); }

Q_SIGNALS:
    void resized();
    void focusReceived();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

class WidgetHost final : public QObject, public IHostSite {
    Q_OBJECT
public:
    /// Builds the panel of a registered class inside parent.
    using PanelFactory = std::function<QtPanel*(QWidget* parent)>;

    /// area: where the control lives; the host does not own it. The standard panels are
    /// registered.
    WidgetHost(ControlArea* area, std::string displayName, bool userMode);

    /// Lets the control follow the area's resizes and focus; call once the control exists.
    void Attach(TQIviDCPower& control);
    /// Stops telling the control; call before the control goes while the area stays.
    void Detach();
    /// Adds or replaces a panel class the control may ask for by name.
    void RegisterPanelClass(const std::string& className, PanelFactory factory);
    /// Switches between run mode and design mode and tells the attached control.
    void SetUserMode(bool userMode);
    void SetDisplayName(std::string name);
    /// The widget of the named child; none when absent.
    QtPanel* ChildWidget(const std::string& name) const;

    bool UserMode() const override { return userMode_; }
    std::string DisplayName() const override { return displayName_; }
    void PropertyChanged(std::string_view name) override;
    std::shared_ptr<IPanel> AddChild(std::string_view className, std::string_view name) override;
    void RemoveChild(std::string_view name) override;
    std::int32_t Width() const override;
    std::int32_t Height() const override;
    void Resize(std::int32_t width, std::int32_t height) override;
    bool Visible() const override;
    void SetVisible(bool visible) override;
    void PassFocus() override;

Q_SIGNALS:
    /// A named property of the control changed; an empty name means every property.
    void propertyChanged(const QString& name);

private:
    QPointer<ControlArea> area_;
    std::string displayName_;
    bool userMode_;
    std::map<std::string, PanelFactory, std::less<>> classes_;
    std::map<std::string, QPointer<QtPanel>, std::less<>> children_;
    TQIviDCPower* control_ = nullptr;
};

}  // namespace tqivi
