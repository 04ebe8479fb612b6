/*
 * Builds a fixed square widget around one child label that shows a picture scaled to the square's
 * side; any size request is answered by resizing back to that side.
 */
#include "widgets/panels/ui_less.h"

#include <QLabel>

namespace tqivi {

XUILess::XUILess(QWidget* parent) : QtPanel(parent), icon_(new QLabel(this)) {
    setFixedSize(kSidePixels, kSidePixels);
    icon_->setGeometry(0, 0, kSidePixels, kSidePixels);
    SetNewIcon(Artwork::Placeholder);
}

void XUILess::Size(std::int32_t, std::int32_t) { resize(kSidePixels, kSidePixels); }

void XUILess::SetNewIcon(Artwork number) {
    icon_->setPixmap(LoadArtwork(number, QSize(kSidePixels, kSidePixels)));
}

}  // namespace tqivi
