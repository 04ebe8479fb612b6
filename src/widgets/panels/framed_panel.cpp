#include "widgets/panels/framed_panel.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QResizeEvent>

namespace tqivi {

void FramedPanel::StoreDesign(QSize designSize) {
    sizing_.Store(*this, designSize);
    resize(designSize);
}

// Qt paints widgets double-buffered: the background and both raised edges reach the screen in
// one piece, without flicker.
void FramedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    qDrawWinPanel(&painter, rect(), palette(), false);
}

void FramedPanel::resizeEvent(QResizeEvent* event) {
    QtPanel::resizeEvent(event);
    sizing_.Resize(event->size());
    AfterResize();
}

}  // namespace tqivi
