/*
 * Paints the style previews by hand with QPainter on a fixed 168 by 104 transparent pixmap.
 * StylePreview picks a drawing by style number and composes it from small helpers for the case
 * outline, the green-on-dark display, a knob and buttons, or the dashed placeholder used for the
 * invisible style.
 */
#include "widgets/pages/style_previews.h"

#include <QPainter>
#include <QPainterPath>

namespace tqivi {

namespace {

constexpr int kWidth = 168;
constexpr int kHeight = 104;

void DrawCase(QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 70), 1.5));
    p.setBrush(QColor(214, 216, 220));
    // A 4-pixel margin on every side: the rectangle starts at (4, 4) and spans 160 by 96.
    p.drawRoundedRect(QRectF(4, 4, kWidth - 8, kHeight - 8), 6, 6);
}

void DrawDisplay(QPainter& p, const QRectF& area, bool twoLines) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 40, 28));
    p.drawRoundedRect(area, 3, 3);
    QFont font = p.font();
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(120, 240, 140));
    if (twoLines) {
        // For two lines the area is split at its vertical centre, with each half 2 pixels short;
        // the 6-pixel cut on the width keeps the right-aligned text off the edge.
        const QRectF top(area.left(), area.top() + 2, area.width() - 6, area.height() / 2 - 2);
        const QRectF bottom(area.left(), area.center().y(), area.width() - 6,
                            area.height() / 2 - 2);
        p.drawText(top, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("5.000 V"));
        p.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0.250 A"));
    } else {
        p.drawText(area.adjusted(0, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("5.000 V"));
    }
}

void DrawKnob(QPainter& p, QPointF centre, double radius) {
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(150, 152, 158));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(QColor(30, 30, 30), 2.5));
    // The pointer runs from the centre toward the upper right, 0.55 of the radius on each axis,
    // which makes it about 0.78 of the radius long.
    p.drawLine(centre, centre + QPointF(radius * 0.55, -radius * 0.55));
}

void DrawButton(QPainter& p, const QRectF& area, const QColor& colour) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(colour);
    p.drawRoundedRect(area, 2, 2);
}

void DrawInvisible(QPainter& p) {
    p.setPen(QPen(QColor(120, 120, 120), 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 4, kWidth - 8, kHeight - 8), 6, 6);
    // The small supply symbol the placeholder shows while designing.
    const QRectF icon(kWidth / 2.0 - 20, kHeight / 2.0 - 16, 40, 32);
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(QColor(230, 230, 232));
    p.drawRoundedRect(icon, 3, 3);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(QPointF(icon.left() + 11, icon.bottom() - 9), 4, 4);
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QPointF(icon.right() - 11, icon.bottom() - 9), 4, 4);
    p.setPen(QColor(110, 110, 110));
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    p.drawText(QRectF(4, kHeight - 22, kWidth - 8, 14), Qt::AlignCenter,
               QStringLiteral("hidden at run time"));
}

}  // namespace

QSize StylePreviewSize() { return {kWidth, kHeight}; }

QPixmap StylePreview(std::int32_t style) {
    // Any value outside 0 to 2 returns a null pixmap before any painting starts.
    if (style < 0 || style > 2) return {};
    QPixmap picture(kWidth, kHeight);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    switch (style) {
        case 0:
            DrawInvisible(p);
            break;
        case 1:
            DrawCase(p);
            DrawDisplay(p, QRectF(14, 16, 86, 30), false);
            DrawKnob(p, QPointF(132, 38), 20);
            DrawButton(p, QRectF(14, 62, 26, 16), QColor(90, 180, 90));
            DrawButton(p, QRectF(46, 62, 26, 16), QColor(230, 230, 230));
            DrawButton(p, QRectF(78, 62, 26, 16), QColor(230, 230, 230));
            break;
        // Only style 2 reaches this branch, because every other value returned earlier.
        default:
            DrawCase(p);
            // The display panel's screen spans the case width less 14 pixels on each side, 140
            // pixels in all, and is tall enough for two lines.
            DrawDisplay(p, QRectF(14, 16, kWidth - 28, 50), true);
            DrawButton(p, QRectF(14, 74, 12, 10), QColor(90, 180, 90));
            DrawButton(p, QRectF(32, 74, 12, 10), QColor(200, 200, 200));
            break;
    }
    return picture;
}

}  // namespace tqivi
