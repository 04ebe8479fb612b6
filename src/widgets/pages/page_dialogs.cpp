/*
 * Implements the Qt file dialogs behind IPageDialogs. Each public method builds a modal
 * QFileDialog for saving or opening, and the shared Run helper applies the request's title, filter
 * and default suffix, runs the dialog and returns the first chosen path.
 */
#include "widgets/pages/page_dialogs.h"

#include <QFileDialog>

namespace tqivi {

namespace {

std::optional<QString> Run(QFileDialog& dialog, const FileDialogRequest& request) {
    dialog.setWindowTitle(request.title);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // A cancelled dialog and an accepted one with no selection both give an empty optional.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

}  // namespace

std::optional<QString> QtPageDialogs::SaveFileName(QWidget* parent,
                                                   const FileDialogRequest& request) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);  // asks before overwriting by default
    return Run(dialog, request);
}

std::optional<QString> QtPageDialogs::OpenFileName(QWidget* parent,
                                                   const FileDialogRequest& request) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return Run(dialog, request);
}

}  // namespace tqivi
