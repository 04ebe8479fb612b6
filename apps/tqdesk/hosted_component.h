// HostedComponent: one TQIviDCPower on the desktop host's form: its area, its widget host and the
// control itself.
#pragma once

#include <QGroupBox>
#include <memory>
#include <string>

#include "tqivi/dc_power.h"
#include "tqivi/widgets/widget_host.h"

namespace tqivi::desk {

class HostedComponent final : public QGroupBox {
    Q_OBJECT
public:
    /// A control named displayName in run or design mode, with every default (InitProperties).
    HostedComponent(const std::string& displayName, bool userMode, QWidget* parent);
    ~HostedComponent() override;

    TQIviDCPower& Control() { return *control_; }
    WidgetHost& Host() { return *host_; }
    std::string Name() const { return host_->DisplayName(); }
    /// The panel the control shows now; none for style 0 at run time.
    QtPanel* Panel() const { return host_->ChildWidget("UI"); }

    /// Whether the component was made from a saved state that polled, and its first Configure
    /// is to start the polling again.
    bool ResumePolling() const { return resumePolling_; }
    void SetResumePolling(bool resume) { resumePolling_ = resume; }
    /// Whether the instrument is polled now: the switch on and its timer running.
    bool Polling();

    /// How much larger than its design size a panel is shown.
    static constexpr double kPanelScale = 1.5;

private:
    QWidget* holder_;
    ControlArea* area_;
    std::shared_ptr<WidgetHost> host_;
    std::unique_ptr<TQIviDCPower> control_;
    bool resumePolling_ = false;
};

}  // namespace tqivi::desk
