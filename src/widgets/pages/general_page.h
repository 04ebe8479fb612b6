// PIviX: the General page: logical name, user-interface style with its preview, the switches,
// and the button that starts the IVI configuration utility.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

#include "widgets/pages/property_page.h"

namespace tqivi {

class PIviX final : public PropertyPage {
    Q_OBJECT
public:
    /// utility: the configuration utility's program and its arguments, run without a shell;
    /// empty when none is configured.
    explicit PIviX(QStringList utility, QWidget* parent = nullptr);

    QComboBox* LogicalName() const { return cmbLogicalName_; }
    /// Shown when the logical-name store cannot be read.
    QLabel* StoreProblem() const { return storeProblem_; }
    QComboBox* UIStyle() const { return cmbUIStyle_; }
    QLabel* StylePreview() const { return imgUIStyle_; }
    /// 0 "Enabled", 1 "Exception on errors", 2 "Auto configure".
    QCheckBox* Box(int index) const { return chkIviX_[static_cast<std::size_t>(index)]; }
    QToolButton* UtilityButton() const { return utility_; }
    /// The user typed or picked a logical name since the last apply.
    bool LogicalNameEdited() const { return logicalNameEdited_; }

protected:
    void Load() override;
    void WriteAndApply() override;

private:
    // The constructor's parts: the logical-name row, the style frame and the switches.
    QHBoxLayout* CreateNameRow();
    QGroupBox* CreateStyleFrame();
    QVBoxLayout* CreateSwitches();
    void FillLogicalNames();
    void ShowStylePreview();
    void RunUtility();

    QStringList utilityCommand_;
    QComboBox* cmbLogicalName_ = nullptr;
    QLabel* storeProblem_ = nullptr;
    QComboBox* cmbUIStyle_ = nullptr;
    QLabel* imgUIStyle_ = nullptr;
    std::array<QCheckBox*, 3> chkIviX_{};
    QToolButton* utility_ = nullptr;
    bool logicalNameEdited_ = false;
};

}  // namespace tqivi
