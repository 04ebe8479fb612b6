// IPageDialogs: the file dialogs the property pages ask for, behind an interface that tests
// replace so that no test blocks in a modal dialog.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace tqivi {

/// What a file dialog shows; the filter is in Qt's form ("Text (*.txt)").
struct FileDialogRequest {
    QString title;
    QString filter;
    QString defaultSuffix;  ///< without the dot
};

class IPageDialogs {
public:
    virtual ~IPageDialogs() = default;
    /// A file to write; an existing one only after the user agreed to overwrite it. None when
    /// the user cancelled.
    virtual std::optional<QString> SaveFileName(QWidget* parent,
                                                const FileDialogRequest& request) = 0;
    /// An existing file to read; none when the user cancelled.
    virtual std::optional<QString> OpenFileName(QWidget* parent,
                                                const FileDialogRequest& request) = 0;
};

/// The platform's dialogs, through Qt.
class QtPageDialogs final : public IPageDialogs {
public:
    std::optional<QString> SaveFileName(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QString> OpenFileName(QWidget* parent, const FileDialogRequest& request) override;
};

}  // namespace tqivi
