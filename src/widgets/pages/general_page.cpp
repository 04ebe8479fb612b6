/*
 * Builds the general page, which holds three parts. An editable logical name box is filled from
 * the store of DC power logical names. A UI style picker shows a preview of the chosen style, and
 * three switches stand for Enabled, Exception on errors and Auto configure. Load fills the names
 * first and then shows the settings. WriteAndApply writes the settings back, tells ApplyChanges
 * whether the user edited the logical name, and clears that flag. A button starts the external
 * configuration utility from the command given at construction, and shows a warning when it cannot
 * be started.
 */
#include "widgets/pages/general_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProcess>
#include <QStyle>
#include <QVBoxLayout>

#include "control/control_access.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "driver/logical_names.h"
#include "text/enum_texts.h"
#include "tqivi/dc_power.h"
#include "tqivi/logical_name_store.h"
#include "widgets/pages/style_previews.h"

namespace tqivi {

namespace {

struct SwitchBox {
    const char* caption;
    const char* tooltip;
};

// The order fixes the chkIviX_ indices used by Load and WriteAndApply: 0 is Enabled, 1 Exception
// on errors, 2 Auto configure.
constexpr std::array<SwitchBox, 3> kSwitches{{
    {"Enabled", "Enables user interaction on the control."},
    {"Exception on errors", "Raises exceptions when an error occurs."},
    {"Auto configure", "Configures the control automatically when it runs."},
}};

// The warning shown when the configuration utility cannot be started.
constexpr const char* kNoUtility =
    "Incorrect version of the Korvex.  Please update to the latest version for this "
    "functionality.";

}  // namespace

PIviX::PIviX(QStringList utility, QWidget* parent)
    : PropertyPage(QStringLiteral("TQ IVI"), parent), utilityCommand_(std::move(utility)) {
    QHBoxLayout* nameRow = CreateNameRow();
    // Stays hidden unless reading the logical names fails.
    storeProblem_ = new QLabel(this);
    storeProblem_->setWordWrap(true);
    storeProblem_->setStyleSheet(QStringLiteral("color: #a01010;"));
    storeProblem_->hide();

    auto* lower = new QHBoxLayout;
    lower->addWidget(CreateStyleFrame());
    lower->addLayout(CreateSwitches());
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(storeProblem_);
    layout->addLayout(lower);
    layout->addStretch();
}

QHBoxLayout* PIviX::CreateNameRow() {
    cmbLogicalName_ = new QComboBox(this);
    cmbLogicalName_->setEditable(true);
    // With NoInsert, a typed name stays only as the edit text and is not added to the list.
    cmbLogicalName_->setInsertPolicy(QComboBox::NoInsert);
    cmbLogicalName_->setToolTip(QStringLiteral("Changes the current logical name."));
    cmbLogicalName_->setMinimumContentsLength(24);
    auto* nameLabel = new QLabel(QStringLiteral("Device logical name:"), this);
    nameLabel->setBuddy(cmbLogicalName_);
    connect(cmbLogicalName_, &QComboBox::editTextChanged, this, [this] {
        // Text changes made while loading_ is set are not counted as user edits.
        if (loading_) return;
        // Makes the next WriteAndApply pass true to ApplyChanges.
        logicalNameEdited_ = true;
        MarkChanged();
    });

    utility_ = new QToolButton(this);
    utility_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    utility_->setIconSize(QSize(20, 20));
    utility_->setToolTip(QStringLiteral("Configures IVI with Korvex."));
    connect(utility_, &QToolButton::clicked, this,
            [this] { Guard("cmdIviConfig", [&] { RunUtility(); }); });

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(cmbLogicalName_, 1);
    nameRow->addWidget(utility_);
    return nameRow;
}

QGroupBox* PIviX::CreateStyleFrame() {
    auto* styleFrame = new QGroupBox(QStringLiteral("UI style"), this);
    cmbUIStyle_ = new QComboBox(styleFrame);
    cmbUIStyle_->setToolTip(QStringLiteral("Changes the user interface style."));
    for (const auto& row : TQIviDCPowerEnum::UIStyleTexts())
        cmbUIStyle_->addItem(QString::fromUtf8(row.text.data(), static_cast<int>(row.text.size())),
                             row.value);
    imgUIStyle_ = new QLabel(styleFrame);
    imgUIStyle_->setToolTip(
        QStringLiteral("Shows a preview of the selected user interface style."));
    imgUIStyle_->setFixedSize(StylePreviewSize());
    // activated fires only on the user's picks, so Load's setCurrentIndex neither marks the page
    // changed nor comes through here.
    connect(cmbUIStyle_, &QComboBox::activated, this, [this] {
        ShowStylePreview();
        MarkChanged();
    });
    auto* styleLayout = new QVBoxLayout(styleFrame);
    styleLayout->addWidget(cmbUIStyle_);
    styleLayout->addWidget(imgUIStyle_, 0, Qt::AlignHCenter);
    return styleFrame;
}

QVBoxLayout* PIviX::CreateSwitches() {
    auto* switches = new QVBoxLayout;
    for (std::size_t i = 0; i < kSwitches.size(); ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(kSwitches[i].caption), this);
        box->setToolTip(QString::fromLatin1(kSwitches[i].tooltip));
        chkIviX_[i] = box;
        switches->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this] { MarkChanged(); });
    }
    switches->addStretch();
    return switches;
}

void PIviX::FillLogicalNames() {
    // Refilled on every Load so that the list follows the store; any earlier problem text is
    // hidden.
    cmbLogicalName_->clear();
    storeProblem_->hide();
    LogicalNameList names;
    try {
        names = GetLogicalNames(kDCPowerClassKey,
                                ControlAccess::Reporter(Control()).SessionServer().get());
    } catch (const LogicalNameStoreError& e) {
        // The list stays empty; a name can still be typed.
        storeProblem_->setText(QStringLiteral("The logical names could not be read: %1")
                                   .arg(QString::fromStdString(e.what())));
        storeProblem_->show();
    }
    // When nothing was read, the list stays empty and a name can still be typed.
    if (!names) return;
    for (const auto& name : *names)
        if (!name.empty()) cmbLogicalName_->addItem(QString::fromStdString(name));
}

void PIviX::ShowStylePreview() {
    imgUIStyle_->setPixmap(tqivi::StylePreview(cmbUIStyle_->currentData().toInt()));
}

void PIviX::Load() {
    FillLogicalNames();
    const CIviDCPowerPropImp& props = Props();
    cmbLogicalName_->setEditText(QString::fromStdString(props.LogicalName()));
    // findData gives -1 for a style the list does not have, and then no entry is shown.
    cmbUIStyle_->setCurrentIndex(cmbUIStyle_->findData(props.UIStyle()));
    ShowStylePreview();
    chkIviX_[1]->setChecked(props.ExceptionOnError());
    chkIviX_[0]->setChecked(props.Enabled());
    chkIviX_[2]->setChecked(props.AutoConfigure());
    cmbLogicalName_->setFocus();
}

void PIviX::WriteAndApply() {
    CIviDCPowerPropImp& props = Props();
    // With no entry shown, the stored style is kept.
    if (cmbUIStyle_->currentIndex() >= 0) props.SetUIStyle(cmbUIStyle_->currentData().toInt());
    // For an editable combo, currentText is the edit text, so a typed name is written even if it
    // is not in the list.
    props.SetLogicalName(cmbLogicalName_->currentText().toStdString());
    props.SetEnabled(chkIviX_[0]->isChecked());
    props.SetExceptionOnError(chkIviX_[1]->isChecked());
    props.SetAutoConfigure(chkIviX_[2]->isChecked());
    Wrapper().ApplyChanges(logicalNameEdited_);
    // Reset so that a later apply with no name edit passes false.
    logicalNameEdited_ = false;
}

void PIviX::RunUtility() {
    // The program is started directly with its arguments: nothing in them is read by a shell.
    if (!utilityCommand_.isEmpty() &&
        QProcess::startDetached(utilityCommand_.front(), utilityCommand_.mid(1)))
        return;
    ControlAccess::Reporter(Control()).UserInterface().ShowMessageBox(
        {"TQIviDCPower", kNoUtility, {}, 0, MessageIcon::Warning});
}

}  // namespace tqivi
