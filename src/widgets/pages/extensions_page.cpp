/*
 * Shows the class driver's extension groups as three check boxes, each mapped to one bit of the
 * Extensions setting, and lets "Software trigger" be used only while "Trigger" is checked. On
 * apply, it writes the resulting mask. When the Measurement group is off, it also drops the
 * measurement bits from the auto-query flags.
 */
#include "widgets/pages/extensions_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "control/settings_store.h"
#include "tqivi/enums.h"
#include "widgets/pages/flag_boxes.h"

namespace tqivi {

namespace {

// The order fixes the indices: 0 is Trigger, 1 Software trigger, 2 Measurement. ApplyDependency
// and the click handler rely on it.
constexpr std::array<FlagBox, 3> kBoxes{{
    {"Trigger", "Enables the Trigger extension.", tqividcpowerTriggerExt},
    {"Software trigger", "Enables the Software Trigger extension.", tqividcpowerSoftwareTriggerExt},
    {"Measurement", "Enables the Measurement extension.", tqividcpowerMeasurementExt},
}};

constexpr std::int32_t kMeasurementFlags = tqividcpowerMeasVoltage | tqividcpowerMeasCurrent;

}  // namespace

PDCPowerExtensions::PDCPowerExtensions(QWidget* parent)
    : PropertyPage(QStringLiteral("IviDCPwr Extensions"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        QStringLiteral("Check to enable configuration using specified extension of IviDCPwr."),
        this);
    label->setWordWrap(true);
    layout->addWidget(label);
    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        auto* box = MakeFlagBox(kBoxes[i], this);
        chkExtension_[i] = box;
        layout->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this, i](bool checked) {
            Guard("", [&] {
                // Clicks that arrive while loading_ is set are ignored.
                if (loading_) return;
                // Only the Trigger box, at index 0, governs another box.
                if (i == 0) ApplyDependency(checked);
                MarkChanged();
            });
        });
    }
    layout->addStretch();
}

void PDCPowerExtensions::ApplyDependency(bool trigger) {
    chkExtension_[1]->setEnabled(trigger);
    // Unchecking Trigger also unchecks Software trigger, so the written mask does not carry it
    // without Trigger.
    if (!trigger) chkExtension_[1]->setChecked(false);
}

void PDCPowerExtensions::Load() {
    ShowFlags(kBoxes, chkExtension_, Props().Extensions());
    // Applied after ShowFlags, so a stored Software trigger bit without Trigger shows up disabled
    // and cleared.
    ApplyDependency(chkExtension_[0]->isChecked());
    chkExtension_[0]->setFocus();
}

void PDCPowerExtensions::WriteAndApply() {
    const std::int32_t extensions = CheckedFlags(kBoxes, chkExtension_);
    CIviDCPowerPropImp& props = Props();
    props.SetExtensions(extensions);
    // Without the measurement group nothing can be measured: the polling stops asking.
    if ((extensions & tqividcpowerMeasurementExt) == 0)
        props.SetAutoQueryFlags(props.AutoQueryFlags() & ~kMeasurementFlags);
    Wrapper().ApplyChanges(true);  // the other pages depend on the extensions
}

}  // namespace tqivi
