// XWinLabel: the label the panels build on, with click and double-click signals and its colours
// as properties.
#pragma once

#include <QColor>
#include <QLabel>

namespace tqivi {

class XWinLabel final : public QLabel {
    Q_OBJECT
public:
    XWinLabel(const QString& caption, QWidget* parent);

    QColor ForeColor() const { return palette().color(QPalette::WindowText); }
    void SetForeColor(const QColor& color);
    QColor BackColor() const { return palette().color(QPalette::Window); }
    /// Fills the label with color (a label starts transparent over its panel).
    void SetBackColor(const QColor& color);

Q_SIGNALS:
    /// A left click; a double click gives one clicked and then doubleClicked.
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    /// The release that ends a double click is not a click of its own.
    bool endingDoubleClick_ = false;
};

}  // namespace tqivi
