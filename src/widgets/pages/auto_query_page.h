// PDCPowerAutoQuery: the page that chooses what the automatic query reads and how often.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QSpinBox>
#include <array>

#include "widgets/pages/property_page.h"

namespace tqivi {

class PDCPowerAutoQuery final : public PropertyPage {
    Q_OBJECT
public:
    explicit PDCPowerAutoQuery(QWidget* parent = nullptr);

    /// Boxes 1 to 7 in the order the page reads and writes them: "Measure voltage", "Measure
    /// current", then the five states.
    QCheckBox* Box(int number) const { return chkControl_[static_cast<std::size_t>(number - 1)]; }
    QGroupBox* Measurements() const { return measurements_; }
    /// The interval in milliseconds, 0 to the largest 32-bit value.
    QSpinBox* Interval() const { return txtControl_; }

protected:
    void Load() override;
    void WriteAndApply() override;

private:
    /// The measurement boxes only with the measurement extension; without it they are empty.
    void EnableBoxes(std::int32_t extensions);

    std::array<QCheckBox*, 7> chkControl_{};
    QGroupBox* states_ = nullptr;
    QGroupBox* measurements_ = nullptr;
    QSpinBox* txtControl_ = nullptr;
};

}  // namespace tqivi
