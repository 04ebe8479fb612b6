/*
 * Keeps a list widget, its add and remove buttons and a rename box in step, and turns the user's
 * actions into signals the owning page follows in its own collection. current_ mirrors the list's
 * current row. The page rebuilds through Clear, AddLine and Select, which block the list's signals
 * so nothing is announced. Clicks and row changes made by the user emit aboutToAdd, lineAdded,
 * lineRemoved, lineSelected and renameRequested. ShowSelected refreshes the rename box and the
 * remove button after each change of current_.
 */
#include "widgets/pages/collection_list.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <algorithm>

namespace tqivi {

CCollectionUIMgr::CCollectionUIMgr(QListWidget* list, QAbstractButton* add, QAbstractButton* remove,
                                   QLineEdit* rename, Qt::CaseSensitivity names, QObject* parent)
    : QObject(parent), list_(list), remove_(remove), rename_(rename), names_(names) {
    connect(add, &QAbstractButton::clicked, this, &CCollectionUIMgr::OnAdd);
    connect(remove, &QAbstractButton::clicked, this, &CCollectionUIMgr::OnRemove);
    connect(list, &QListWidget::currentRowChanged, this, &CCollectionUIMgr::OnRowChanged);
    // editingFinished fires on Return or when the box loses focus, which is when a typed name is
    // committed.
    connect(rename, &QLineEdit::editingFinished, this, &CCollectionUIMgr::CommitRename);
    // Starts with no selection: the rename box is empty, and it and the remove button are
    // disabled.
    ShowSelected();
}

bool CCollectionUIMgr::Taken(const QString& text) const {
    // Uses the case sensitivity given at construction, so with Qt::CaseInsensitive a line "chan1"
    // also takes "Chan1".
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->text().compare(text, names_) == 0) return true;
    return false;
}

QString CCollectionUIMgr::NextName() const {
    // Counts up from 1 to the first free name. With base "NewConfig" and lines NewConfig1 and
    // NewConfig3, the result is NewConfig2.
    for (int n = 1;; ++n) {
        QString name = baseName_ + QString::number(n);
        if (!Taken(name)) return name;
    }
}

void CCollectionUIMgr::Clear() {
    // Blocked so that clearing emits no currentRowChanged, and therefore no lineSelected.
    const QSignalBlocker blocker(list_);
    list_->clear();
    current_ = -1;
    ShowSelected();
}

QListWidgetItem* CCollectionUIMgr::AddLine(const QString& text) {
    const QSignalBlocker blocker(list_);
    // Constructing the item with the list as parent appends it as the last row and gives the list
    // ownership of it.
    auto* item = new QListWidgetItem(text, list_);
    return item;
}

void CCollectionUIMgr::Select(int row) {
    {
        const QSignalBlocker blocker(list_);
        // Blocked so a selection made by the page does not come back through OnRowChanged as
        // lineSelected.
        list_->setCurrentRow(row);
    }
    // Read back from the list rather than copied from row, so current_ always holds what the list
    // actually selected.
    current_ = list_->currentRow();
    ShowSelected();
}

bool CCollectionUIMgr::RenamePending() const {
    // current_ is tested first so item() is never asked for row -1.
    return current_ >= 0 && rename_->text() != list_->item(current_)->text();
}

void CCollectionUIMgr::CommitRename() {
    if (!RenamePending()) return;
    bool cancel = false;
    const QString text = rename_->text();
    // Receivers may set cancel to refuse the name. Reading cancel afterwards relies on the
    // receivers running before the emit returns.
    Q_EMIT renameRequested(current_, text, &cancel);
    // current_ is tested again because a receiver may have changed the selection.
    if (!cancel && current_ >= 0) {
        const QSignalBlocker blocker(list_);
        list_->item(current_)->setText(text);
    }
    // After a cancel, this puts the line's old name back into the box.
    ShowSelected();
}

void CCollectionUIMgr::OnAdd() {
    // A pending rename is finished first so that it lands on the line it was typed for, not on the
    // new one.
    CommitRename();
    Q_EMIT aboutToAdd();
    AddLine(NextName());
    // Select is silent, so lineAdded below is the only announcement of the new line.
    Select(list_->count() - 1);
    Q_EMIT lineAdded(current_);
}

void CCollectionUIMgr::OnRemove() {
    if (current_ < 0) return;
    const int row = current_;
    {
        const QSignalBlocker blocker(list_);
        delete list_->takeItem(row);
    }
    // Moves the selection to the line that took the removed one's place, or to the new last line.
    // Removing row 2 of three lines selects row 1; removing row 0 selects the new row 0; an
    // emptied list gives -1.
    Select(list_->count() == 0 ? -1 : std::min(row, list_->count() - 1));
    // Emitted after the selection has moved, so Selected() already returns the neighbour.
    Q_EMIT lineRemoved(row);
}

void CCollectionUIMgr::OnRowChanged(int row) {
    const int previous = current_;
    current_ = row;
    ShowSelected();
    // Only changes made by the user reach here, since the page's own selections are blocked.
    if (previous != row) Q_EMIT lineSelected(previous, row);
}

void CCollectionUIMgr::ShowSelected() {
    const bool selected = current_ >= 0;
    rename_->setText(selected ? list_->item(current_)->text() : QString());
    rename_->setEnabled(selected);
    remove_->setEnabled(selected);
}

}  // namespace tqivi
