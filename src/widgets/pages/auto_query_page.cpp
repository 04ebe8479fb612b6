/*
 * Builds the Query page: seven check boxes made from kBoxes, the measurement ones in the
 * Measurements group and the rest in States, plus a spin box for the interval in milliseconds.
 * Load shows the stored flags and interval, then enables the boxes by the extensions;
 * WriteAndApply reads the checked flags and the interval back into the properties and applies
 * them. Any click on a box or change of the interval marks the page changed.
 */
#include "widgets/pages/auto_query_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <limits>

#include "control/settings_store.h"
#include "tqivi/enums.h"
#include "widgets/pages/flag_boxes.h"

namespace tqivi {

namespace {

// The order matters: chkControl_ keeps each box at its index here, and the same pair of arrays is
// handed to ShowFlags and CheckedFlags, so the first kMeasurementBoxes entries must stay the
// measurements.
constexpr std::array<FlagBox, 7> kBoxes{{
    {"Measure voltage", "Enables voltage measurement.", tqividcpowerMeasVoltage},
    {"Measure current", "Enables current measurement.", tqividcpowerMeasCurrent},
    {"Constant current mode", "Checks to see if the instrument is in constant-current mode.",
     tqividcpowerQueryConstantCurrent},
    {"Constant voltage mode", "Checks to see if the instrument is in constant-voltage mode.",
     tqividcpowerQueryConstantVoltage},
    {"Over current", "Checks to see if over-current protection is on.",
     tqividcpowerQueryOverCurrent},
    {"Over voltage", "Checks to see if over-voltage protection is on.",
     tqividcpowerQueryOverVoltage},
    {"Unregulated", "Checks to see if an unregulated condition exists in the instrument.",
     tqividcpowerQueryUnregulated},
}};

// Entries 0 and 1 of kBoxes are measurements; every later entry is a state.
constexpr std::size_t kMeasurementBoxes = 2;

}  // namespace

PDCPowerAutoQuery::PDCPowerAutoQuery(QWidget* parent)
    : PropertyPage(QStringLiteral("Query"), parent) {
    states_ = new QGroupBox(QStringLiteral("States"), this);
    measurements_ = new QGroupBox(QStringLiteral("Measurements"), this);
    auto* statesLayout = new QVBoxLayout(states_);
    auto* measurementsLayout = new QVBoxLayout(measurements_);
    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        const bool measurement = i < kMeasurementBoxes;
        auto* box = MakeFlagBox(kBoxes[i], measurement ? measurements_ : states_);
        (measurement ? measurementsLayout : statesLayout)->addWidget(box);
        chkControl_[i] = box;
        connect(box, &QCheckBox::clicked, this, [this] { MarkChanged(); });
    }
    measurementsLayout->addStretch();

    txtControl_ = new QSpinBox(this);
    // No negative value fits, so Load shows a stored negative interval as 0.
    txtControl_->setRange(0, std::numeric_limits<std::int32_t>::max());
    txtControl_->setToolTip(
        QStringLiteral("Specifies the time in milliseconds between consecutive automatic state "
                       "queries and/or measurement acquisitions."));
    connect(txtControl_, &QSpinBox::valueChanged, this, [this] { MarkChanged(); });
    auto* label = new QLabel(QStringLiteral("Autoquery interval (ms):"), this);
    label->setBuddy(txtControl_);

    auto* frames = new QHBoxLayout;
    frames->addWidget(states_);
    frames->addWidget(measurements_);
    auto* interval = new QHBoxLayout;
    interval->addWidget(label);
    interval->addWidget(txtControl_);
    interval->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addLayout(interval);
    layout->addStretch();
}

void PDCPowerAutoQuery::EnableBoxes(std::int32_t extensions) {
    // Every box is enabled first, so a disabling left over from an earlier Load does not linger;
    // the loop below then switches off only the measurement boxes.
    for (auto* box : chkControl_) box->setEnabled(true);
    states_->setEnabled(true);
    const bool measure = (extensions & tqividcpowerMeasurementExt) != 0;
    measurements_->setEnabled(measure);
    for (std::size_t i = 0; i < kMeasurementBoxes; ++i) {
        chkControl_[i]->setEnabled(measure);
        // setChecked does not emit clicked, so clearing a box here does not mark the page changed.
        if (!measure) chkControl_[i]->setChecked(false);
    }
}

void PDCPowerAutoQuery::Load() {
    const CIviDCPowerPropImp& props = Props();
    ShowFlags(kBoxes, chkControl_, props.AutoQueryFlags());
    // A negative interval cannot be shown; it stays stored until the page is applied.
    txtControl_->setValue(std::max(0, props.AutoQueryInterval()));
    // Runs after ShowFlags, so boxes the extensions rule out end up unchecked whatever flags were
    // stored.
    EnableBoxes(props.Extensions());
    txtControl_->setFocus();
}

void PDCPowerAutoQuery::WriteAndApply() {
    CIviDCPowerPropImp& props = Props();
    props.SetAutoQueryFlags(CheckedFlags(kBoxes, chkControl_));
    props.SetAutoQueryInterval(txtControl_->value());
    Wrapper().ApplyChanges(false);
}

}  // namespace tqivi
