// CUiSizingTool: scales a panel's children in proportion to the panel's size.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace tqivi {

/// Pixels per twip at 96 dots per inch: the panels' design positions are given in twips.
inline constexpr int kTwipsPerPixel = 15;

constexpr int TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }
constexpr int PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

class CUiSizingTool {
public:
    /// Records every direct child of panel at its present geometry, taken as the design for
    /// designSize.
    void Store(QWidget& panel, QSize designSize);
    /// Records child at its present geometry; with updateOnly, only a child already recorded.
    void Add(QWidget& child, bool updateOnly);
    /// Moves and sizes every recorded child in proportion to newSize, truncated to whole pixels;
    /// fonts keep their size. A call made while a resize runs (a child's own resize reaching
    /// back here) is ignored.
    void Resize(QSize newSize);
    int ScaleX(int value) const;
    int ScaleY(int value) const;
    QSize DesignSize() const { return design_; }

private:
    struct Record {
        QPointer<QWidget> child;
        QRect design;
    };

    std::vector<Record> records_;
    QSize design_;
    QSize current_;
    bool resizing_ = false;
};

}  // namespace tqivi
