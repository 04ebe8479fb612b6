// PIviConfigurations: the page that manages the control's configurations: add, remove, rename,
// load, store, defaults, export and import, and a check against the instrument.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "widgets/pages/property_page.h"

namespace tqivi {

class CCollectionUIMgr;
class IPageDialogs;
class TQIviConfiguration;

class PIviConfigurations final : public PropertyPage {
    Q_OBJECT
public:
    /// dialogs: the file dialogs of export and import; the page does not own it.
    explicit PIviConfigurations(IPageDialogs& dialogs, QWidget* parent = nullptr);

    QListWidget* List() const { return lstConfigs_; }
    QPushButton* AddButton() const { return cmdAdd_; }
    QPushButton* RemoveButton() const { return cmdDel_; }
    QLineEdit* RenameBox() const { return txtRename_; }
    QPushButton* LoadButton() const { return cmdLoad_; }
    QPushButton* StoreButton() const { return cmdStore_; }
    QPushButton* DefaultsButton() const { return cmdDefaults_; }
    QToolButton* ExportButton() const { return cmdExport_; }
    QToolButton* ImportButton() const { return cmdImport_; }
    QToolButton* VerifyButton() const { return cmdVerifyConfig_; }

protected:
    void Load() override;
    void WriteAndApply() override;

private:
    void ConnectControls();
    void LayOut(QGroupBox* frame, QLabel* verifyLabel);
    void EnableControls();
    /// The configuration of the selected line, found by its position.
    std::shared_ptr<TQIviConfiguration> Selected();

    void OnLineAdded(int row);
    void OnLineRemoved(int row);
    void OnRename(int row, const QString& text, bool* cancel);
    void OnLoad();
    void OnStore();
    void OnDefaults();
    void OnExport();
    void OnImport();
    void OnVerify();

    IPageDialogs& dialogs_;
    QListWidget* lstConfigs_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    QPushButton* cmdDel_ = nullptr;
    QLineEdit* txtRename_ = nullptr;
    QPushButton* cmdLoad_ = nullptr;
    QPushButton* cmdStore_ = nullptr;
    QPushButton* cmdDefaults_ = nullptr;
    QToolButton* cmdExport_ = nullptr;
    QToolButton* cmdImport_ = nullptr;
    QToolButton* cmdVerifyConfig_ = nullptr;
    CCollectionUIMgr* lists_ = nullptr;
    int selectedLine_ = 0;
};

}  // namespace tqivi
