#include "widgets/pages/extensions_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "control/settings_store.h"
#include "tqivi/enums.h"

namespace tqivi {

namespace {

struct ExtensionBox {
    const char* caption;
    const char* tooltip;
    std::int32_t bit;
};

constexpr std::array<ExtensionBox, 3> kBoxes{{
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
        auto* box = new QCheckBox(QString::fromLatin1(kBoxes[i].caption), this);
        box->setToolTip(QString::fromLatin1(kBoxes[i].tooltip));
        chkExtension_[i] = box;
        layout->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this, i](bool checked) {
            Guard("", [&] {
                if (loading_) return;
                if (i == 0) ApplyDependency(checked);
                MarkChanged();
            });
        });
    }
    layout->addStretch();
}

void PDCPowerExtensions::ApplyDependency(bool trigger) {
    chkExtension_[1]->setEnabled(trigger);
    if (!trigger) chkExtension_[1]->setChecked(false);
}

void PDCPowerExtensions::Load() {
    const std::int32_t extensions = Props().Extensions();
    for (std::size_t i = 0; i < kBoxes.size(); ++i)
        chkExtension_[i]->setChecked((extensions & kBoxes[i].bit) != 0);
    ApplyDependency(chkExtension_[0]->isChecked());
    chkExtension_[0]->setFocus();
}

void PDCPowerExtensions::WriteAndApply() {
    std::int32_t extensions = 0;
    for (std::size_t i = 0; i < kBoxes.size(); ++i)
        if (chkExtension_[i]->isChecked()) extensions |= kBoxes[i].bit;
    CIviDCPowerPropImp& props = Props();
    props.SetExtensions(extensions);
    // Without the measurement group nothing can be measured: the polling stops asking.
    if ((extensions & tqividcpowerMeasurementExt) == 0)
        props.SetAutoQueryFlags(props.AutoQueryFlags() & ~kMeasurementFlags);
    Wrapper().ApplyChanges(true);  // the other pages depend on the extensions
}

}  // namespace tqivi
