// PropertySheet: the design-time dialog that edits one control through its property pages,
// with OK, Cancel and Apply. Hosts open it through EditProperties
// (tqivi/widgets/edit_properties.h).
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QStringList>
#include <QTabWidget>
#include <memory>
#include <vector>

#include "tqivi/signal.h"
#include "tqivi/widgets/edit_properties.h"

namespace tqivi {

class PDCPowerAutoQuery;
class PDCPowerChannels;
class PDCPowerExtensions;
class PIviAbout;
class PIviConfigurations;
class PIviX;
class PropertyPage;
class TQIviDCPower;

class PropertySheet final : public QDialog {
    Q_OBJECT
public:
    /// The pages edit a copy of control's settings; the control changes only on OK or Apply.
    /// When the control is destroyed first, the sheet lets go of it and closes.
    PropertySheet(TQIviDCPower& control, QWidget* parent = nullptr,
                  PropertySheetOptions options = {});
    ~PropertySheet() override;

    QTabWidget* Tabs() const { return tabs_; }
    PIviX* General() const { return general_; }
    PDCPowerChannels* Channels() const { return channels_; }
    PDCPowerExtensions* Extensions() const { return extensions_; }
    PDCPowerAutoQuery* AutoQuery() const { return autoQuery_; }
    PIviConfigurations* Configurations() const { return configurations_; }
    PIviAbout* About() const { return about_; }
    QPushButton* Button(QDialogButtonBox::StandardButton which) const;
    /// Still editing a control (false once it was destroyed).
    bool HasControl() const { return control_ != nullptr; }

    /// Applies every changed page to the control, in tab order; false when a page refused
    /// what it holds (and said why).
    bool ApplyChanges();

private:
    void UpdateApply();
    void LetGo();

    TQIviDCPower* control_;
    std::unique_ptr<IPageDialogs> ownDialogs_;
    QTabWidget* tabs_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    PIviX* general_ = nullptr;
    PDCPowerChannels* channels_ = nullptr;
    PDCPowerExtensions* extensions_ = nullptr;
    PDCPowerAutoQuery* autoQuery_ = nullptr;
    PIviConfigurations* configurations_ = nullptr;
    PIviAbout* about_ = nullptr;
    std::vector<PropertyPage*> pages_;
    ScopedConnection destroying_;
};

}  // namespace tqivi
