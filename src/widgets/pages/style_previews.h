// Small pictures of what each user-interface style shows, for the General page.
#pragma once

#include <QPixmap>
#include <cstdint>

namespace tqivi {

/// A preview of style 0 (nothing at run time), 1 (the interactive panel) or 2 (the display
/// panel); an empty picture for any other value.
QPixmap StylePreview(std::int32_t style);

/// The size of every preview.
QSize StylePreviewSize();

}  // namespace tqivi
