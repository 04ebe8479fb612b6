// PDCPowerChannels: the page that lists the control's channels, adds, removes and renames them,
// switches their outputs and edits every channel setting.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <array>
#include <memory>
#include <optional>

#include "widgets/pages/property_page.h"

namespace tqivi {

class CCollectionUIMgr;
class TQIviDCPowerChannel;

class PDCPowerChannels final : public PropertyPage {
    Q_OBJECT
public:
    /// The setting fields by their index: text fields 0 1 2 4 6 9 10, combo boxes 3 5 8 and the
    /// check box 7.
    enum Field : int {
        kVoltageLevel = 0,
        kVoltageRange = 1,
        kCurrentRange = 2,
        kOutputRangeMode = 3,
        kCurrentLimit = 4,
        kCurrentLimitBehavior = 5,
        kOVPLimit = 6,
        kOVPEnabled = 7,
        kTriggerSource = 8,
        kTriggeredCurrentLimit = 9,
        kTriggeredVoltageLevel = 10,
        kFieldCount = 11,
    };

    explicit PDCPowerChannels(QWidget* parent = nullptr);
    ~PDCPowerChannels() override;

    QListWidget* List() const { return lstChans_; }
    QPushButton* AddButton() const { return cmdAdd_; }
    QPushButton* RemoveButton() const { return cmdRemove_; }
    QLineEdit* RenameBox() const { return txtRename_; }
    QTabWidget* Tabs() const { return tabChan_; }
    /// The text field of a text index, none for the others.
    QLineEdit* Text(int field) const { return txtChan_[static_cast<std::size_t>(field)]; }
    /// The combo box of index 3, 5 or 8, none for the others.
    QComboBox* Combo(int field) const { return cmbChan_[static_cast<std::size_t>(field)]; }
    QCheckBox* OVPBox() const { return chkChan_; }
    QLabel* Label(int field) const { return lblChan_[static_cast<std::size_t>(field)]; }
    /// The field's widget, whatever its kind.
    QWidget* FieldWidget(int field) const;

protected:
    void Load() override;
    void WriteAndApply() override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildField(int field, QWidget* tab, QGridLayout* grid, int row);
    void FillCombos();
    /// The channel of the selected line; none without a selection.
    std::shared_ptr<TQIviDCPowerChannel> Selected();
    std::shared_ptr<TQIviDCPowerChannel> At(int row);
    void LoadChannel(TQIviDCPowerChannel& channel);
    void StoreChannel(TQIviDCPowerChannel& channel);
    void StoreSelected();
    void EnableControls();
    /// The entry value of a combo box; none when it shows no entry.
    std::optional<std::int32_t> ComboValue(int field) const;
    void ShowNumber(int field, double value);
    double NumberIn(int field) const;
    /// Refuses (error 30002 naming the field) an enabled field whose text holds no number, as
    /// the front panel's entry does, before the page is applied.
    void CheckNumbers() const;

    void OnLineAdded(int row);
    void OnLineRemoved(int row);
    void OnLineSelected(int previous, int current);
    void OnRename(int row, const QString& text, bool* cancel);
    void OnLineChecked(QListWidgetItem* item);
    void OnRangeModePicked();
    void OnOVPClicked(bool checked);

    QListWidget* lstChans_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    QPushButton* cmdRemove_ = nullptr;
    QLineEdit* txtRename_ = nullptr;
    QTabWidget* tabChan_ = nullptr;
    std::array<QLineEdit*, kFieldCount> txtChan_{};
    std::array<QComboBox*, kFieldCount> cmbChan_{};
    std::array<QLabel*, kFieldCount> lblChan_{};
    QCheckBox* chkChan_ = nullptr;
    CCollectionUIMgr* lists_ = nullptr;
    int selectedLine_ = 0;
};

}  // namespace tqivi
