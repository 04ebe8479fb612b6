/*
 * Builds the Channels page: a list of channel names, each line checkable to switch its output on,
 * with Add, Remove and rename handled by CCollectionUIMgr, beside three tabs of fields that edit
 * the selected channel. The fields come from kFields and are indexed by the field numbers of
 * PDCPowerChannels. LoadChannel copies one channel into the fields and StoreChannel copies them
 * back. The shown channel is stored before a selection change, before a line is added, on hide and
 * in WriteAndApply, and EnableControls decides which fields take part, emptying any field it
 * disables.
 */
#include "widgets/pages/channels_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <array>
#include <charconv>

#include "control/settings_store.h"
#include "errors/error_codes.h"
#include "text/ascii.h"
#include "text/enum_texts.h"
#include "text/value_text.h"
#include "tqivi/channel.h"
#include "tqivi/channels.h"
#include "tqivi/error.h"
#include "widgets/pages/collection_list.h"

namespace tqivi {

namespace {

// How a row of kFields is edited: a line edit, a combo box, or the single check box.
enum class Kind { Text, Combo, Check };

// One field's look: its editor kind, its caption, its tooltip and the tab it sits on.
struct FieldRow {
    Kind kind;
    const char* label;  ///< the check box's caption for the check box
    const char* tooltip;
    int tab;  ///< 0 "Output", 1 "Limits", 2 "Trigger"
};

// Indexed by the field numbers, so the order must match them; EnableControls needs the trigger
// fields last, because it ties every field from kTriggerSource on to the trigger extension.
constexpr std::array<FieldRow, PDCPowerChannels::kFieldCount> kFields{{
    {Kind::Text, "Voltage level (V):", "Changes the output voltage level.", 0},
    {Kind::Text, "Voltage range (V):", "Changes the voltage range.", 0},
    {Kind::Text, "Current range (A):", "Changes the current range.", 0},
    {Kind::Combo, "Output range mode:", "Changes the output range mode.", 0},
    {Kind::Text, "Current limit (A):", "Changes the current limit.", 1},
    {Kind::Combo, "Current limit behavior:", "Changes the current limit behavior.", 1},
    {Kind::Text, "OVP limit (V):", "Changes the over-voltage protection limit.", 1},
    {Kind::Check, "OVP Enabled", "Enables over-voltage protection.", 1},
    {Kind::Combo, "Trigger source:", "Changes the trigger source.", 2},
    {Kind::Text, "Triggered current limit (A):", "Changes the triggered current limit.", 2},
    {Kind::Text, "Triggered voltage level (V):", "Changes the triggered voltage level.", 2},
}};

constexpr std::array<const char*, 3> kTabs{"Output", "Limits", "Trigger"};

/// The shortest decimal text that reads back as the same number ("0.5", "5").
QString ShortestText(double value) {
    std::array<char, 32> buffer{};
    // 32 characters hold the longest shortest form of a double, such as "-2.2250738585072014e-308"
    // at 24, so the conversion fits; 0.5 gives "0.5" and 5.0 gives "5".
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), static_cast<int>(end - buffer.data()));
}

void Fill(QComboBox* combo, const std::vector<EnumText>& rows) {
    // Signals are blocked while the box is rebuilt, so clearing and refilling notify no listener.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto& row : rows)
        combo->addItem(QString::fromUtf8(row.text.data(), static_cast<int>(row.text.size())),
                       row.value);
}

}  // namespace

PDCPowerChannels::PDCPowerChannels(QWidget* parent)
    : PropertyPage(QStringLiteral("Channels"), parent) {
    lstChans_ = new QListWidget(this);
    lstChans_->setToolTip(QStringLiteral("Selects a channel."));
    auto* info = new QLabel(QStringLiteral("Check channel to enable."), this);
    cmdAdd_ = new QPushButton(QStringLiteral("Add"), this);
    cmdAdd_->setToolTip(QStringLiteral("Adds a channel."));
    cmdRemove_ = new QPushButton(QStringLiteral("Remove"), this);
    cmdRemove_->setToolTip(QStringLiteral("Removes a channel."));
    txtRename_ = new QLineEdit(this);
    txtRename_->setToolTip(QStringLiteral("Rename the channel."));
    // One channel name addresses one output: names are compared as the collection finds them.
    lists_ =
        new CCollectionUIMgr(lstChans_, cmdAdd_, cmdRemove_, txtRename_, Qt::CaseInsensitive, this);
    lists_->SetBaseName(QStringLiteral("CHANNEL"));
    // The shown fields are stored into the selected channel before the new line is added, because
    // OnLineAdded then loads the new channel over them.
    connect(lists_, &CCollectionUIMgr::aboutToAdd, this,
            [this] { Guard("lstChans_BeforeAdd", [&] { StoreSelected(); }); });
    connect(lists_, &CCollectionUIMgr::lineAdded, this, &PDCPowerChannels::OnLineAdded);
    connect(lists_, &CCollectionUIMgr::lineRemoved, this, &PDCPowerChannels::OnLineRemoved);
    connect(lists_, &CCollectionUIMgr::lineSelected, this, &PDCPowerChannels::OnLineSelected);
    connect(lists_, &CCollectionUIMgr::renameRequested, this, &PDCPowerChannels::OnRename);
    // itemChanged carries check-state changes; OnLineChecked reads the item's check state.
    connect(lstChans_, &QListWidget::itemChanged, this, &PDCPowerChannels::OnLineChecked);
    connect(txtRename_, &QLineEdit::textEdited, this, [this] { MarkChanged(); });

    tabChan_ = new QTabWidget(this);
    std::array<QGridLayout*, 3> grids{};
    // The next free grid row of each tab, so fields stack in kFields order within their tab.
    std::array<int, 3> rows{};
    for (std::size_t t = 0; t < kTabs.size(); ++t) {
        auto* frame = new QWidget(tabChan_);
        grids[t] = new QGridLayout(frame);
        grids[t]->setColumnStretch(1, 1);
        tabChan_->addTab(frame, QString::fromLatin1(kTabs[t]));
    }
    for (int field = 0; field < kFieldCount; ++field) {
        const auto tab = static_cast<std::size_t>(kFields[static_cast<std::size_t>(field)].tab);
        BuildField(field, tabChan_->widget(static_cast<int>(tab)), grids[tab], rows[tab]++);
    }
    // A stretch row after the last field keeps the fields at the top of each tab.
    for (auto* grid : grids) grid->setRowStretch(grid->rowCount(), 1);

    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(lstChans_, 1);
    listColumn->addWidget(info);
    listColumn->addWidget(txtRename_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAdd_);
    buttons->addWidget(cmdRemove_);
    listColumn->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(listColumn, 2);
    layout->addWidget(tabChan_, 3);
    // Runs only once every field exists, since EnableControls touches each field and reads
    // chkChan_.
    EnableControls();
}

PDCPowerChannels::~PDCPowerChannels() = default;

void PDCPowerChannels::BuildField(int field, QWidget* tab, QGridLayout* grid, int row) {
    const auto i = static_cast<std::size_t>(field);
    const FieldRow& info = kFields[i];
    const QString tip = QString::fromLatin1(info.tooltip);
    // The single Check row fills chkChan_ and spans both columns; it has no label, so lblChan_,
    // txtChan_ and cmbChan_ all stay null at its index.
    if (info.kind == Kind::Check) {
        chkChan_ = new QCheckBox(QString::fromLatin1(info.label), tab);
        chkChan_->setToolTip(tip);
        grid->addWidget(chkChan_, row, 0, 1, 2);
        connect(chkChan_, &QCheckBox::clicked, this, &PDCPowerChannels::OnOVPClicked);
        return;
    }
    lblChan_[i] = new QLabel(QString::fromLatin1(info.label), tab);
    QWidget* editor = nullptr;
    if (info.kind == Kind::Text) {
        auto* text = new QLineEdit(tab);
        // textEdited fires only on typing, not on setText from LoadChannel, so loading does not
        // mark the page changed.
        connect(text, &QLineEdit::textEdited, this, [this] { MarkChanged(); });
        txtChan_[i] = text;
        editor = text;
    } else {
        auto* combo = new QComboBox(tab);
        // activated fires only when the user picks an entry, not on setCurrentIndex; the range
        // mode combo also updates the channel at once through OnRangeModePicked.
        connect(combo, &QComboBox::activated, this, [this, field] {
            if (field == kOutputRangeMode) OnRangeModePicked();
            MarkChanged();
        });
        cmbChan_[i] = combo;
        editor = combo;
    }
    editor->setToolTip(tip);
    lblChan_[i]->setBuddy(editor);
    grid->addWidget(lblChan_[i], row, 0);
    grid->addWidget(editor, row, 1);
}

// A field has exactly one editor: its line edit, else its combo box, else the shared OVP check
// box.
QWidget* PDCPowerChannels::FieldWidget(int field) const {
    const auto i = static_cast<std::size_t>(field);
    if (txtChan_[i]) return txtChan_[i];
    if (cmbChan_[i]) return cmbChan_[i];
    return chkChan_;
}

void PDCPowerChannels::FillCombos() {
    Fill(cmbChan_[kOutputRangeMode], TQIviDCPowerEnum::OutputRangeModeTexts());
    Fill(cmbChan_[kCurrentLimitBehavior], TQIviDCPowerEnum::CurrentLimitBehaviorTexts());
    // Refilled on every Load, because the trigger sources offered depend on the current
    // extensions.
    Fill(cmbChan_[kTriggerSource], TQIviDCPowerEnum::TriggerSourceTexts(Props().Extensions()));
}

// Turns a zero-based list row into the collection's one-based Item index, so row 0 reads Item(1);
// -1 or a row past the end gives null, which every caller tests.
std::shared_ptr<TQIviDCPowerChannel> PDCPowerChannels::At(int row) {
    const auto& channels = Props().Channels();
    if (row < 0 || row >= channels->Count()) return nullptr;
    return channels->Item(row + 1);
}

std::shared_ptr<TQIviDCPowerChannel> PDCPowerChannels::Selected() { return At(lists_->Selected()); }

void PDCPowerChannels::Load() {
    FillCombos();
    lists_->Clear();
    const auto& channels = Props().Channels();
    {
        // Blocked so that setting each line's check state does not reach OnLineChecked, which
        // would write to the channel and mark the page changed.
        const QSignalBlocker blocker(lstChans_);
        for (const auto& channel : *channels) {
            auto* item = lists_->AddLine(QString::fromStdString(channel->Name()));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(channel->OutputEnabled() ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Reselects the remembered line, clamped into range: with 3 channels and selectedLine_ 5 it
    // selects row 2; with no channels nothing is selected.
    if (channels->Count() > 0) lists_->Select(std::clamp(selectedLine_, 0, channels->Count() - 1));
    if (auto channel = Selected()) LoadChannel(*channel);
    EnableControls();
}

void PDCPowerChannels::ShowNumber(int field, double value) {
    txtChan_[static_cast<std::size_t>(field)]->setText(ShortestText(value));
}

// When ParseLeadingNumber finds no number the field reads as 0.0; CheckNumbers is what refuses
// such text in WriteAndApply.
double PDCPowerChannels::NumberIn(int field) const {
    return ParseLeadingNumber(txtChan_[static_cast<std::size_t>(field)]->text().toStdString())
        .value_or(0.0);
}

// Empty when the box shows no entry (index -1), as after findData finds no match or EnableControls
// empties a disabled box; callers then keep the stored value.
std::optional<std::int32_t> PDCPowerChannels::ComboValue(int field) const {
    const QComboBox* combo = cmbChan_[static_cast<std::size_t>(field)];
    if (combo->currentIndex() < 0) return std::nullopt;
    return combo->currentData().toInt();
}

void PDCPowerChannels::LoadChannel(TQIviDCPowerChannel& channel) {
    const LoadingScope loading(*this);
    ShowNumber(kVoltageLevel, channel.VoltageLevel());
    ShowNumber(kVoltageRange, channel.VoltageRange());
    ShowNumber(kCurrentRange, channel.CurrentRange());
    ShowNumber(kCurrentLimit, channel.CurrentLimit());
    ShowNumber(kOVPLimit, channel.OVPLimit());
    ShowNumber(kTriggeredCurrentLimit, channel.TriggeredCurrentLimit());
    ShowNumber(kTriggeredVoltageLevel, channel.TriggeredVoltageLevel());
    const auto select = [this](int field, std::int32_t value) {
        QComboBox* combo = cmbChan_[static_cast<std::size_t>(field)];
        combo->setCurrentIndex(combo->findData(value));
    };
    select(kOutputRangeMode, channel.OutputRangeMode());
    select(kCurrentLimitBehavior, channel.CurrentLimitBehavior());
    // A source the list cannot show leaves the box empty and the channel as it is.
    select(kTriggerSource, channel.TriggerSource());
    chkChan_->setChecked(channel.OVPEnabled());
    // The list line is updated too, with signals blocked so OnLineChecked does not write the same
    // state back.
    if (auto* item = lstChans_->item(lists_->Selected())) {
        const QSignalBlocker blocker(lstChans_);
        item->setCheckState(channel.OutputEnabled() ? Qt::Checked : Qt::Unchecked);
    }
    // Runs after the fields are filled, so the enabling follows the loaded range mode and OVP
    // check.
    EnableControls();
}

// Only enabled line edits are checked, since disabled ones are empty and not stored. The first
// field without a number throws TQIviError with the negated kErrInvalidArgument, naming its
// caption and text; for example "abc" in the voltage level field stops WriteAndApply before
// anything is stored.
void PDCPowerChannels::CheckNumbers() const {
    for (int field = 0; field < kFieldCount; ++field) {
        const QLineEdit* text = txtChan_[static_cast<std::size_t>(field)];
        if (text == nullptr || !text->isEnabledTo(this)) continue;
        if (ParseLeadingNumber(text->text().toStdString())) continue;
        const QLabel* label = lblChan_[static_cast<std::size_t>(field)];
        throw TQIviError(-kErrInvalidArgument, "Channels",
                         QStringLiteral("%1 \"%2\" holds no number: type a value such as 12, "
                                        "0.5 or 2.5e-3.")
                             .arg(label ? label->text() : QString(), text->text())
                             .toStdString());
    }
}

void PDCPowerChannels::StoreChannel(TQIviDCPowerChannel& channel) {
    // A disabled field, or a box showing no entry, keeps the stored value.
    const auto usable = [this](int field) { return FieldWidget(field)->isEnabledTo(this); };
    if (usable(kVoltageLevel)) channel.SetVoltageLevel(NumberIn(kVoltageLevel));
    // The range mode is stored first because it chooses which range is written: with
    // tqividcpowerUseVoltageRange only the voltage range is taken from its field, and the current
    // range keeps its stored value.
    if (const auto mode = ComboValue(kOutputRangeMode)) channel.SetOutputRangeMode(*mode);
    if (channel.OutputRangeMode() == tqividcpowerUseVoltageRange && usable(kVoltageRange))
        channel.SetVoltageRange(NumberIn(kVoltageRange));
    if (channel.OutputRangeMode() == tqividcpowerUseCurrentRange && usable(kCurrentRange))
        channel.SetCurrentRange(NumberIn(kCurrentRange));
    if (usable(kCurrentLimit)) channel.SetCurrentLimit(NumberIn(kCurrentLimit));
    if (const auto behavior = ComboValue(kCurrentLimitBehavior))
        channel.SetCurrentLimitBehavior(*behavior);
    // The OVP limit is written only while protection is on; when protection is switched off,
    // OnOVPClicked has already saved the limit field.
    if (usable(kOVPEnabled)) {
        channel.SetOVPEnabled(chkChan_->isChecked());
        if (channel.OVPEnabled() && usable(kOVPLimit)) channel.SetOVPLimit(NumberIn(kOVPLimit));
    }
    if (const auto source = ComboValue(kTriggerSource)) channel.SetTriggerSource(*source);
    if (usable(kTriggeredCurrentLimit))
        channel.SetTriggeredCurrentLimit(NumberIn(kTriggeredCurrentLimit));
    if (usable(kTriggeredVoltageLevel))
        channel.SetTriggeredVoltageLevel(NumberIn(kTriggeredVoltageLevel));
}

void PDCPowerChannels::StoreSelected() {
    if (auto channel = Selected()) StoreChannel(*channel);
}

// Every field needs Bound() and a selected line; the OVP limit also needs the OVP box checked,
// each range field needs its matching range mode, and the trigger fields need the trigger
// extension. A disabled field is emptied with its signals blocked, so StoreChannel and
// CheckNumbers skip it.
void PDCPowerChannels::EnableControls() {
    const bool enable = Bound() && lists_->Selected() >= 0;
    // Read before the loop, because the loop unchecks the box when the OVP field itself is
    // disabled.
    const bool ovp = chkChan_->isChecked();
    const bool trigger = Bound() && (Props().Extensions() & tqividcpowerTriggerExt) != 0;
    // Read before the loop empties the combo; when no mode shows, both range comparisons are false
    // and both range fields stay off.
    const auto mode = ComboValue(kOutputRangeMode);
    for (int field = 0; field < kFieldCount; ++field) {
        bool on = enable;
        if (field == kOVPLimit) on = enable && ovp;
        // The >= test holds only because the trigger fields come last in kFields.
        if (field >= kTriggerSource) on = enable && trigger;
        if (field == kVoltageRange) on = enable && mode == tqividcpowerUseVoltageRange;
        if (field == kCurrentRange) on = enable && mode == tqividcpowerUseCurrentRange;
        const auto i = static_cast<std::size_t>(field);
        FieldWidget(field)->setEnabled(on);
        if (lblChan_[i]) lblChan_[i]->setEnabled(on);
        if (on) continue;
        const QSignalBlocker blocker(FieldWidget(field));
        if (txtChan_[i]) txtChan_[i]->clear();
        if (cmbChan_[i]) cmbChan_[i]->setCurrentIndex(-1);
        if (field == kOVPEnabled) chkChan_->setChecked(false);
    }
}

// CheckNumbers runs before StoreSelected, so a field without a number throws before anything is
// written into the channel and nothing is applied.
void PDCPowerChannels::WriteAndApply() {
    lists_->CommitRename();
    CheckNumbers();
    StoreSelected();
    Wrapper().ApplyChanges(false);
}

void PDCPowerChannels::hideEvent(QHideEvent* event) {
    // What the fields show goes into the copy before another page can look at it.
    Guard("Hide", [&] { StoreSelected(); });
    PropertyPage::hideEvent(event);
}

// Adds a channel named after the new line, makes the line checkable (blocked, so this is not taken
// as a check change) and shows the new channel; the previous channel's fields were already stored
// on aboutToAdd.
void PDCPowerChannels::OnLineAdded(int row) {
    Guard("lstChans_ItemAdded", [&] {
        MarkChanged();
        auto channel = Props().Channels()->Add(lstChans_->item(row)->text().toStdString());
        {
            const QSignalBlocker blocker(lstChans_);
            auto* item = lstChans_->item(row);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
        selectedLine_ = row;
        LoadChannel(*channel);
    });
}

// Removes the collection's item row + 1; when no line is left, nothing is selected, so
// EnableControls disables and empties every field while selectedLine_ falls back to 0.
void PDCPowerChannels::OnLineRemoved(int row) {
    Guard("lstChans_ItemRemoved", [&] {
        MarkChanged();
        Props().Channels()->Remove(row + 1);
        selectedLine_ = std::max(0, lists_->Selected());
        if (auto channel = Selected())
            LoadChannel(*channel);
        else
            EnableControls();
        Wrapper().AlertChanges();
    });
}

// The fields still show the previous channel, so they are stored into it before the current one is
// loaded; At turns a row of -1 into null, which skips either step.
void PDCPowerChannels::OnLineSelected(int previous, int current) {
    Guard("lstChans_ItemSelected", [&] {
        if (auto channel = At(previous)) StoreChannel(*channel);
        selectedLine_ = current;
        if (auto channel = At(current)) LoadChannel(*channel);
    });
}

// Refuses a name that is blank after trimming or that another channel already has, compared
// without case; the channel's own row is skipped, so "CHANNEL1" may become "channel1". A refusal
// sets *cancel and leaves the channel's name as it was.
void PDCPowerChannels::OnRename(int row, const QString& text, bool* cancel) {
    Guard("lstChans_Rename", [&] {
        MarkChanged();
        const std::string name = text.toStdString();
        bool taken = false;
        const auto& channels = Props().Channels();
        for (std::int32_t i = 0; i < channels->Count(); ++i)
            if (i != row && EqualsNoCase(channels->Item(i + 1)->Name(), name)) taken = true;
        if (Trim(name).empty() || taken) {
            *cancel = true;
            return;
        }
        channels->Item(row + 1)->SetName(name);
        Wrapper().AlertChanges();
    });
}

// A line with no matching channel is ignored.
void PDCPowerChannels::OnLineChecked(QListWidgetItem* item) {
    Guard("lstChans_ItemCheck", [&] {
        if (auto channel = At(lstChans_->row(item))) {
            channel->SetOutputEnabled(item->checkState() == Qt::Checked);
            MarkChanged();
        }
    });
}

// Applies the picked mode at once and shows the stored range the new mode uses, then writes back
// any range text still showing. Going from voltage to current range, the voltage field still shows
// its text here, so an edit made there is kept before EnableControls empties it.
void PDCPowerChannels::OnRangeModePicked() {
    Guard("cmbChan_Click", [&] {
        auto channel = Selected();
        if (!channel) return;
        if (const auto mode = ComboValue(kOutputRangeMode)) {
            channel->SetOutputRangeMode(*mode);
            if (*mode == tqividcpowerUseVoltageRange)
                ShowNumber(kVoltageRange, channel->VoltageRange());
            if (*mode == tqividcpowerUseCurrentRange)
                ShowNumber(kCurrentRange, channel->CurrentRange());
        }
        if (!txtChan_[kCurrentRange]->text().isEmpty())
            channel->SetCurrentRange(NumberIn(kCurrentRange));
        if (!txtChan_[kVoltageRange]->text().isEmpty())
            channel->SetVoltageRange(NumberIn(kVoltageRange));
        EnableControls();
    });
}

// Checking shows the stored limit in the field, which was empty while disabled; unchecking saves
// the field's limit into the channel before EnableControls empties it.
void PDCPowerChannels::OnOVPClicked(bool checked) {
    Guard("chkChan_Click", [&] {
        if (auto channel = Selected()) {
            if (checked)
                ShowNumber(kOVPLimit, channel->OVPLimit());
            else
                channel->SetOVPLimit(NumberIn(kOVPLimit));
        }
        EnableControls();
        MarkChanged();
    });
}

}  // namespace tqivi
