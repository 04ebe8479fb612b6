/*
 * Wraps QLabel so that colours change through the palette and left clicks become signals. The
 * double-click handler sets a flag that makes the following release emit nothing and then clears
 * it, so a double click yields one clicked from its first release and then doubleClicked.
 */
#include "widgets/panels/win_label.h"

#include <QMouseEvent>

namespace tqivi {

XWinLabel::XWinLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}

void XWinLabel::SetForeColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void XWinLabel::SetBackColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
    setAutoFillBackground(true);
}

void XWinLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    if (endingDoubleClick_) {
        endingDoubleClick_ = false;
        return;
    }
    // A release outside the label's rectangle, after the press was dragged off it, is not a click.
    if (rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

void XWinLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    endingDoubleClick_ = true;
    Q_EMIT doubleClicked();
}

}  // namespace tqivi
