// PDCPowerExtensions: the page that picks the extension groups of the class driver the control
// uses.
#pragma once

#include <QCheckBox>
#include <array>

#include "widgets/pages/property_page.h"

namespace tqivi {

class PDCPowerExtensions final : public PropertyPage {
    Q_OBJECT
public:
    explicit PDCPowerExtensions(QWidget* parent = nullptr);

    /// "Trigger", "Software trigger", "Measurement": bits 1, 2 and 4 of Extensions.
    QCheckBox* Box(int index) const { return chkExtension_[static_cast<std::size_t>(index)]; }

protected:
    void Load() override;
    void WriteAndApply() override;

private:
    /// "Software trigger" only with "Trigger".
    void ApplyDependency(bool trigger);

    std::array<QCheckBox*, 3> chkExtension_{};
};

}  // namespace tqivi
