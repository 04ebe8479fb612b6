/*
 * Builds the property sheet: six pages in tab order, each bound to the control, with OK, Cancel
 * and Apply wired to ApplyChanges and each page's changed signal re-evaluating the Apply button.
 * When the control announces that it is being destroyed, LetGo releases every page and rejects the
 * dialog. The destructor drops that connection before it releases the pages itself.
 */
#include "widgets/pages/property_sheet.h"

#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "tqivi/dc_power.h"
#include "widgets/pages/about_page.h"
#include "widgets/pages/auto_query_page.h"
#include "widgets/pages/channels_page.h"
#include "widgets/pages/configurations_page.h"
#include "widgets/pages/extensions_page.h"
#include "widgets/pages/general_page.h"
#include "widgets/pages/page_dialogs.h"

namespace tqivi {

namespace {

QStringList UtilityCommand(QStringList configured) {
    // A configured command wins; otherwise the TQIVI_CONFIG_UTILITY environment variable is split
    // into program and arguments, and an unset variable gives an empty list.
    if (!configured.isEmpty()) return configured;
    return QProcess::splitCommand(qEnvironmentVariable("TQIVI_CONFIG_UTILITY"));
}

}  // namespace

PropertySheet::PropertySheet(TQIviDCPower& control, QWidget* parent, PropertySheetOptions options)
    : QDialog(parent), control_(&control) {
    IPageDialogs* dialogs = options.dialogs;
    // Without injected dialogs, the sheet owns Qt ones for its own lifetime.
    if (dialogs == nullptr) {
        ownDialogs_ = std::make_unique<QtPageDialogs>();
        dialogs = ownDialogs_.get();
    }
    const std::string name = control.Host().DisplayName();
    setWindowTitle(
        QStringLiteral("%1 Properties")
            .arg(name.empty() ? QStringLiteral("TQIviDCPower") : QString::fromStdString(name)));

    tabs_ = new QTabWidget(this);
    general_ = new PIviX(UtilityCommand(std::move(options.configurationUtility)), tabs_);
    channels_ = new PDCPowerChannels(tabs_);
    extensions_ = new PDCPowerExtensions(tabs_);
    autoQuery_ = new PDCPowerAutoQuery(tabs_);
    configurations_ = new PIviConfigurations(*dialogs, tabs_);
    about_ = new PIviAbout(tabs_);
    // This order is both the tab order and the order in which ApplyChanges applies the pages.
    pages_ = {general_, channels_, extensions_, autoQuery_, configurations_, about_};
    for (PropertyPage* page : pages_) {
        tabs_->addTab(page, page->Caption());
        page->SelectionChanged(control);
        connect(page, &PropertyPage::changed, this, &PropertySheet::UpdateApply);
    }

    buttons_ = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    connect(buttons_->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] {
        // A page that refused what it holds keeps the sheet open on it.
        if (!ApplyChanges()) return;
        accept();
    });
    connect(buttons_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &PropertySheet::ApplyChanges);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons_);
    // Apply starts disabled, because freshly loaded pages carry no change mark.
    UpdateApply();

    destroying_ = control.Destroying.Connect([this] { LetGo(); });
}

PropertySheet::~PropertySheet() {
    // Disconnecting first keeps a destruction notice from reaching a sheet that is being torn
    // down.
    destroying_ = {};
    for (PropertyPage* page : pages_) page->Release();
}

QPushButton* PropertySheet::Button(QDialogButtonBox::StandardButton which) const {
    return buttons_->button(which);
}

bool PropertySheet::ApplyChanges() {
    // With no control left there is nothing to apply, so true is returned and nothing reports a
    // refusal.
    if (!HasControl()) return true;
    bool applied = true;
    for (PropertyPage* page : pages_)
        if (page->IsChanged() && !page->Apply()) applied = false;
    UpdateApply();
    return applied;
}

void PropertySheet::UpdateApply() {
    bool changed = false;
    for (PropertyPage* page : pages_) changed = changed || page->IsChanged();
    buttons_->button(QDialogButtonBox::Apply)->setEnabled(HasControl() && changed);
}

void PropertySheet::LetGo() {
    // The control is going: every page gives its copy back while the control is still whole.
    for (PropertyPage* page : pages_) page->Release();
    control_ = nullptr;
    destroying_ = {};
    UpdateApply();
    // Apply is already off through HasControl; OK is disabled too, so nothing can apply to the
    // departed control.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    reject();
}

bool EditProperties(TQIviDCPower& control, QWidget* parent, PropertySheetOptions options) {
    PropertySheet sheet(control, parent, std::move(options));
    return sheet.exec() == QDialog::Accepted;
}

}  // namespace tqivi
