// The panels' pictures: vector drawings of ours, kept as SVG text and rendered at any size.
#pragma once

#include <QPixmap>
#include <QSize>

namespace tqivi {

/// The numbered pictures the panels show.
enum class Artwork {
    AutoQueryOff = 6000,  ///< automatic-query switch, off
    AutoQueryOn = 6001,   ///< automatic-query switch, on
    AutoQueryIndicator = 6002,
    Accept = 6003,  ///< accept the typed entry
    Cancel = 6004,  ///< cancel the typed entry
    PreviousGreyed = 6008,
    NextGreyed = 6009,
    Previous = 6013,
    Next = 6014,
    QueryOnceUp = 6015,  ///< single-query button, released
    QueryOnceDown = 6016,
    Placeholder = 110,  ///< what the control shows while a form is designed without a panel
};

/// The picture rendered into a transparent pixmap of size; a null pixmap for an empty size.
QPixmap LoadArtwork(Artwork number, QSize size);

}  // namespace tqivi
