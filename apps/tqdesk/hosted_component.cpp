#include "tqdesk/hosted_component.h"

#include <QVBoxLayout>

#include "tqivi/widgets/qt_user_interface.h"

namespace tqivi::desk {

HostedComponent::HostedComponent(const std::string& displayName, bool userMode, QWidget* parent)
    : QGroupBox(QString::fromStdString(displayName), parent),
      holder_(new QWidget(this)),
      area_(new ControlArea(holder_)) {
    // The area is not laid out: the control and its panel decide its size, and the frame
    // follows it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(holder_, 0, Qt::AlignLeft | Qt::AlignTop);
    connect(area_, &ControlArea::resized, this, [this] { holder_->setFixedSize(area_->size()); });
    host_ = std::make_shared<WidgetHost>(area_, displayName, userMode);
    control_ = std::make_unique<TQIviDCPower>(
        TQIviDCPower::Services{host_, nullptr, std::make_shared<QtUserInterface>(this)});
    host_->Attach(*control_);
    control_->InitProperties();
    // Half again the panel's design size, so that its text has room.
    if (const QtPanel* panel = Panel(); panel && panel->DesignSize().isValid())
        area_->resize(panel->DesignSize() * kPanelScale);
}

bool HostedComponent::Polling() { return control_->Polling(); }

HostedComponent::~HostedComponent() {
    host_->Detach();
    control_.reset();
}

}  // namespace tqivi::desk
