// CCollectionUIMgr: the list editing the channels and configurations pages share: a list of
// names with add, remove and rename, announcing each step so the page can follow it in its
// collection.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace tqivi {

class CCollectionUIMgr final : public QObject {
    Q_OBJECT
public:
    /// Attaches to the widgets (owned by their page). names: how two names are compared when a
    /// new line is named, as the page's collection finds them.
    CCollectionUIMgr(QListWidget* list, QAbstractButton* add, QAbstractButton* remove,
                     QLineEdit* rename, Qt::CaseSensitivity names, QObject* parent);

    void SetBaseName(QString base) { baseName_ = std::move(base); }
    /// The base name followed by the smallest n from 1 that no line has.
    QString NextName() const;

    /// Rebuilding by the page: nothing of it is announced.
    void Clear();
    QListWidgetItem* AddLine(const QString& text);
    void Select(int row);

    /// The selected row, -1 for none.
    int Selected() const { return current_; }
    /// The rename box holds a text that is not yet the selected line's name.
    bool RenamePending() const;
    /// Ends a pending rename as leaving the rename box does.
    void CommitRename();

Q_SIGNALS:
    /// Add was pressed; the line is not there yet.
    void aboutToAdd();
    /// A line was appended and selected.
    void lineAdded(int row);
    /// The selected line was removed; the selection moved to its neighbour (or to none).
    void lineRemoved(int row);
    /// The user selected another line.
    void lineSelected(int previous, int current);
    /// The user renamed a line; set cancel to keep its old name.
    void renameRequested(int row, const QString& text, bool* cancel);

private:
    void OnAdd();
    void OnRemove();
    void OnRowChanged(int row);
    void ShowSelected();
    bool Taken(const QString& text) const;

    QPointer<QListWidget> list_;
    QPointer<QAbstractButton> remove_;
    QPointer<QLineEdit> rename_;
    Qt::CaseSensitivity names_;
    QString baseName_;
    int current_ = -1;
};

}  // namespace tqivi
