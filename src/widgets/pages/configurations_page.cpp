/*
 * Builds the configurations page and ties each list step and button to the control's configuration
 * collection. CCollectionUIMgr does the list editing, and its signals land in OnLineAdded,
 * OnLineRemoved and OnRename. Those handlers change the collection at the same position, so list
 * row n must keep matching the collection's nth entry. Load, store, export and import act on the
 * configuration under the selected row, defaults resets the settings, and verify checks the page's
 * settings through VerifyConfiguration. Every handler runs inside Guard; WriteAndApply commits a
 * pending rename before applying.
 */
#include "widgets/pages/configurations_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <filesystem>

#include "control/control_access.h"
#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "text/ascii.h"
#include "tqivi/configurations.h"
#include "tqivi/dc_power.h"
#include "widgets/pages/collection_list.h"
#include "widgets/pages/configuration_verify.h"
#include "widgets/pages/page_dialogs.h"

namespace tqivi {

namespace {

// Used as filter and default suffix by both the export and the import dialog.
const QString kFilter = QStringLiteral("TQ IVI Configurations (*.tqc)");
const QString kSuffix = QStringLiteral("tqc");

// Goes through UTF-16 so that non-Latin file names reach the filesystem intact.
std::filesystem::path PathOf(const QString& file) { return {file.toStdU16String()}; }

// An icon-only button taken from the style's standard pixmaps; the tooltip is its only text.
QToolButton* PictureButton(QStyle::StandardPixmap picture, const char* tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(QString::fromLatin1(tooltip));
    return button;
}

}  // namespace

PIviConfigurations::PIviConfigurations(IPageDialogs& dialogs, QWidget* parent)
    : PropertyPage(QStringLiteral("Configurations"), parent), dialogs_(dialogs) {
    auto* frame = new QGroupBox(QStringLiteral("Configuration sets"), this);
    lstConfigs_ = new QListWidget(frame);
    lstConfigs_->setToolTip(QStringLiteral("Selects a configuration."));
    cmdAdd_ = new QPushButton(QStringLiteral("Add"), frame);
    cmdAdd_->setToolTip(QStringLiteral("Adds a configuration."));
    cmdDel_ = new QPushButton(QStringLiteral("Remove"), frame);
    cmdDel_->setToolTip(QStringLiteral("Removes a configuration."));
    txtRename_ = new QLineEdit(frame);
    txtRename_->setToolTip(QStringLiteral("Rename the configuration."));
    cmdLoad_ = new QPushButton(QStringLiteral("Load"), frame);
    cmdLoad_->setToolTip(
        QStringLiteral("Loads the selected configuration into the current property set."));
    cmdStore_ = new QPushButton(QStringLiteral("Store"), frame);
    cmdStore_->setToolTip(
        QStringLiteral("Stores the current property set into the selected configuration."));
    cmdDefaults_ = new QPushButton(QStringLiteral("Set to default"), frame);
    cmdDefaults_->setToolTip(QStringLiteral("Sets all properties to their default values."));
    cmdExport_ = PictureButton(QStyle::SP_DialogSaveButton,
                               "Exports the selected configuration to a file.", frame);
    cmdImport_ = PictureButton(QStyle::SP_DialogOpenButton,
                               "Imports a configuration from a file into the selected "
                               "configuration.",
                               frame);
    // Parented to the page rather than the frame, because it sits below the group box.
    cmdVerifyConfig_ =
        PictureButton(QStyle::SP_DialogApplyButton,
                      "Ensures that the current property set is valid for the instrument.", this);
    auto* verifyLabel = new QLabel(QStringLiteral("Verify current configuration"), this);
    // Must come before EnableControls, which reads lists_, and lists_ is created here.
    ConnectControls();
    LayOut(frame, verifyLabel);
    EnableControls();
}

void PIviConfigurations::ConnectControls() {
    // Configuration names compare with case, as the collection finds them.
    lists_ =
        new CCollectionUIMgr(lstConfigs_, cmdAdd_, cmdDel_, txtRename_, Qt::CaseSensitive, this);
    lists_->SetBaseName(QStringLiteral("NewConfig"));
    connect(lists_, &CCollectionUIMgr::lineAdded, this, &PIviConfigurations::OnLineAdded);
    connect(lists_, &CCollectionUIMgr::lineRemoved, this, &PIviConfigurations::OnLineRemoved);
    // The row is remembered so that Load can restore the selection after rebuilding the list.
    connect(lists_, &CCollectionUIMgr::lineSelected, this, [this](int, int current) {
        selectedLine_ = current;
        EnableControls();
    });
    connect(lists_, &CCollectionUIMgr::renameRequested, this, &PIviConfigurations::OnRename);
    // Marks the page changed as soon as a name is typed, before the rename is committed.
    connect(txtRename_, &QLineEdit::textEdited, this, [this] { MarkChanged(); });
    connect(cmdLoad_, &QPushButton::clicked, this, &PIviConfigurations::OnLoad);
    connect(cmdStore_, &QPushButton::clicked, this, &PIviConfigurations::OnStore);
    connect(cmdDefaults_, &QPushButton::clicked, this, &PIviConfigurations::OnDefaults);
    connect(cmdExport_, &QToolButton::clicked, this, &PIviConfigurations::OnExport);
    connect(cmdImport_, &QToolButton::clicked, this, &PIviConfigurations::OnImport);
    connect(cmdVerifyConfig_, &QToolButton::clicked, this, &PIviConfigurations::OnVerify);
}

void PIviConfigurations::LayOut(QGroupBox* frame, QLabel* verifyLabel) {
    auto* buttons = new QGridLayout;
    buttons->addWidget(cmdAdd_, 0, 0);
    buttons->addWidget(cmdDel_, 0, 1);
    buttons->addWidget(cmdLoad_, 1, 0);
    buttons->addWidget(cmdStore_, 1, 1);
    buttons->addWidget(cmdDefaults_, 2, 0, 1, 2);
    auto* files = new QHBoxLayout;
    files->addWidget(cmdExport_);
    files->addWidget(cmdImport_);
    files->addStretch();
    buttons->addLayout(files, 3, 0, 1, 2);
    // The stretch row below the buttons keeps them packed at the top.
    buttons->setRowStretch(4, 1);
    auto* frameLayout = new QGridLayout(frame);
    frameLayout->addWidget(lstConfigs_, 0, 0);
    frameLayout->addWidget(txtRename_, 1, 0);
    frameLayout->addLayout(buttons, 0, 1, 2, 1);
    frameLayout->setColumnStretch(0, 1);

    auto* verify = new QHBoxLayout;
    verify->addWidget(verifyLabel);
    verify->addWidget(cmdVerifyConfig_);
    verify->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(verify);
}

void PIviConfigurations::EnableControls() {
    // Remove, load, store, export and import need a selected configuration; Add and Set to default
    // stay enabled.
    const bool selected = lists_->Selected() >= 0;
    for (QWidget* button :
         std::initializer_list<QWidget*>{cmdDel_, cmdLoad_, cmdStore_, cmdExport_, cmdImport_})
        button->setEnabled(selected);
}

std::shared_ptr<TQIviConfiguration> PIviConfigurations::Selected() {
    const int row = lists_->Selected();
    const auto& configurations = Props().Configurations();
    // A row with no matching configuration, including -1, gives null, and every caller then does
    // nothing.
    if (row < 0 || row >= configurations->Count()) return nullptr;
    return *(configurations->begin() + row);
}

void PIviConfigurations::Load() {
    // Clear and AddLine announce nothing, so rebuilding the list does not add configurations.
    lists_->Clear();
    const auto& configurations = Props().Configurations();
    for (const auto& configuration : *configurations)
        lists_->AddLine(QString::fromStdString(configuration->Name()));
    if (configurations->Count() > 0)
        lists_->Select(std::clamp(selectedLine_, 0, configurations->Count() - 1));
    EnableControls();
}

void PIviConfigurations::WriteAndApply() {
    // Commits a name that was typed but not yet committed, so that it is part of what gets
    // applied.
    lists_->CommitRename();
    Wrapper().ApplyChanges(false);
}

void PIviConfigurations::OnLineAdded(int row) {
    Guard("lstConfigs_ItemAdded", [&] {
        MarkChanged();
        // The new configuration takes the name the list generated, and is appended so that it sits
        // at the same position as the new last row.
        Props().Configurations()->AddItem(lstConfigs_->item(row)->text().toStdString(), {},
                                          nullptr);
        selectedLine_ = row;
        EnableControls();
    });
}

void PIviConfigurations::OnLineRemoved(int row) {
    Guard("lstConfigs_ItemRemoved", [&] {
        MarkChanged();
        // Remove is given a position counting from 1, hence row + 1, unlike begin() + row
        // elsewhere, which counts from 0.
        Props().Configurations()->Remove(row + 1);
        // The list has already moved to the neighbour; max turns the -1 of an emptied list into 0.
        selectedLine_ = std::max(0, lists_->Selected());
        EnableControls();
        Wrapper().AlertChanges();
    });
}

void PIviConfigurations::OnRename(int row, const QString& text, bool* cancel) {
    Guard("lstConfigs_Rename", [&] {
        MarkChanged();
        const std::string name = text.toStdString();
        const auto& configurations = Props().Configurations();
        // Refuses a blank or whitespace-only name and a name another configuration already has.
        // Setting cancel makes the list restore the old name.
        if (Trim(name).empty() || configurations->IndexOfName(name) >= 0) {
            *cancel = true;
            return;
        }
        (*(configurations->begin() + row))->SetName(name);
        Wrapper().AlertChanges();
    });
}

void PIviConfigurations::OnLoad() {
    Guard("cmdLoad_Click", [&] {
        auto configuration = Selected();
        if (!configuration) return;
        Props().Configurations()->LoadItem(*configuration);
        // The control takes it with OK or Apply; the other pages show it when next shown.
        Wrapper().AlertChanges();
        MarkChanged();
    });
}

void PIviConfigurations::OnStore() {
    Guard("cmdStore_Click", [&] {
        auto configuration = Selected();
        if (!configuration) return;
        // The reverse of Load: the current settings are saved into the selected configuration.
        Props().Configurations()->StoreItem(*configuration);
        MarkChanged();
    });
}

void PIviConfigurations::OnDefaults() {
    Guard("cmdDefaults_Click", [&] {
        // Resets every setting. AlertChanges lets the other pages show the defaults.
        Props().InitProperties();
        Wrapper().AlertChanges();
        MarkChanged();
    });
}

void PIviConfigurations::OnExport() {
    Guard("cmdExport_Click", [&] {
        auto configuration = Selected();
        if (!configuration) return;
        const auto file = dialogs_.SaveFileName(
            this, {QStringLiteral("Export TQ IVI Configuration as ..."), kFilter, kSuffix});
        // A cancelled dialog gives no file, and then nothing is exported. Exporting changes no
        // setting, so the page is not marked changed.
        if (file) configuration->Export(PathOf(*file));
    });
}

void PIviConfigurations::OnImport() {
    Guard("cmdImport_Click", [&] {
        auto configuration = Selected();
        if (!configuration) return;
        const auto file = dialogs_.OpenFileName(
            this, {QStringLiteral("Import TQ IVI Configuration..."), kFilter, kSuffix});
        if (!file) return;
        // Import changes only the stored configuration, not the current settings, so no
        // AlertChanges follows.
        configuration->Import(PathOf(*file));
        MarkChanged();
    });
}

void PIviConfigurations::OnVerify() {
    Guard("cmdVerifyConfig_Click", [&] {
        // Checks the page's settings as they stand, before they are applied. From the control,
        // only its reporter is used.
        const VerifyOutcome outcome =
            VerifyConfiguration(Props(), ControlAccess::Reporter(Control()));
        MessageBoxRequest box{
            "TQIviDCPower", "Configuration Verified!", {}, 0, MessageIcon::Information};
        if (outcome.result != VerifyResult::Verified) {
            box.icon = MessageIcon::Warning;
            // A nothing-verified outcome shows its reason as it is; a failure shows the problem
            // under a heading.
            box.text = outcome.result == VerifyResult::NothingVerified
                           ? outcome.description
                           : "Verification Failed!\nPlease investigate the following problem:\n\n" +
                                 outcome.description;
        }
        ControlAccess::Reporter(Control()).UserInterface().ShowMessageBox(box);
    });
}

}  // namespace tqivi
