/*
 * Shows modal message boxes over the parent widget, one for a message request and one for the
 * product's about text, each with a single OK button.
 */
#include "tqivi/widgets/qt_user_interface.h"

#include <QMessageBox>
#include <QString>

namespace tqivi {

namespace {
QString Text(const std::string& text) { return QString::fromStdString(text); }

QMessageBox::Icon IconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Critical:
            break;
    }
    // Critical, and any value outside the enum, fall through to the critical icon.
    return QMessageBox::Critical;
}
}  // namespace

void QtUserInterface::ShowMessageBox(const MessageBoxRequest& request) {
    QMessageBox box(IconOf(request.icon), Text(request.title), Text(request.text), QMessageBox::Ok,
                    parent_);
    // The help file and context appear only as the box's detailed text. With an empty help file
    // the box has no details at all.
    if (!request.helpFile.empty()) {
        box.setDetailedText(QStringLiteral("Help: %1, topic %2")
                                .arg(Text(request.helpFile))
                                .arg(request.helpContext));
    }
    box.exec();
}

void QtUserInterface::ShowAbout(const ProductInfo& product) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("About %1").arg(Text(product.name)),
                    QStringLiteral("%1\nVersion %2\n%3\n\n%4")
                        .arg(Text(product.name), Text(product.version), Text(product.build),
                             Text(product.description)),
                    QMessageBox::Ok, parent_);
    box.exec();
}

}  // namespace tqivi
