/*
 * Keeps each panel picture as an SVG document in a constant table keyed by Artwork value.
 * LoadArtwork renders the matching entry with QSvgRenderer into a transparent pixmap of the
 * requested size. An unknown value or an empty size gives a null pixmap. Nothing is cached, so
 * every call parses and renders the text anew.
 */
#include "widgets/panels/artwork.h"

#include <QPainter>
#include <QSvgRenderer>
#include <array>
#include <string_view>

namespace tqivi {
namespace {

// One table row: the Artwork value and its SVG text, which points at a string literal with static
// storage.
struct Drawing {
    Artwork number;
    std::string_view svg;
};

// Simple flat drawings; the view boxes keep the aspect of the places the panels give them.
constexpr std::array<Drawing, 12> kDrawings{{
    {Artwork::AutoQueryOff, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 16">
<rect x="1" y="2" width="30" height="12" rx="6" fill="#9a9a9a" stroke="#555" stroke-width="1"/>
<circle cx="8" cy="8" r="5" fill="#f4f4f4" stroke="#555" stroke-width="1"/></svg>)"},
    {Artwork::AutoQueryOn, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 16">
<rect x="1" y="2" width="30" height="12" rx="6" fill="#2e9d46" stroke="#1d5e2b" stroke-width="1"/>
<circle cx="24" cy="8" r="5" fill="#f4f4f4" stroke="#1d5e2b" stroke-width="1"/></svg>)"},
    {Artwork::AutoQueryIndicator, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 22 15">
<path d="M15.5 4.2 A5.5 5.5 0 1 0 16.5 9" fill="none" stroke="#2e9d46" stroke-width="2"/>
<path d="M13 1.5 L18.5 2.5 L16.5 7.5 Z" fill="#2e9d46"/></svg>)"},
    {Artwork::Accept, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<path d="M2.5 8.5 L6.5 12.5 L13.5 3.5" fill="none" stroke="#1f8a3a" stroke-width="2.5"
stroke-linecap="round" stroke-linejoin="round"/></svg>)"},
    {Artwork::Cancel, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">
<path d="M3.5 3.5 L12.5 12.5 M12.5 3.5 L3.5 12.5" fill="none" stroke="#c62828" stroke-width="2.5"
stroke-linecap="round"/></svg>)"},
    {Artwork::PreviousGreyed, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 11 10">
<path d="M1 2 L10 2 L5.5 9 Z" fill="#b8b8b8" stroke="#8c8c8c" stroke-width="0.8"/></svg>)"},
    {Artwork::NextGreyed, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 11 10">
<path d="M1 8 L10 8 L5.5 1 Z" fill="#b8b8b8" stroke="#8c8c8c" stroke-width="0.8"/></svg>)"},
    {Artwork::Previous, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 11 10">
<path d="M1 2 L10 2 L5.5 9 Z" fill="#1565c0" stroke="#0d3c75" stroke-width="0.8"/></svg>)"},
    {Artwork::Next, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 11 10">
<path d="M1 8 L10 8 L5.5 1 Z" fill="#1565c0" stroke="#0d3c75" stroke-width="0.8"/></svg>)"},
    {Artwork::QueryOnceUp, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<rect x="1" y="1" width="22" height="22" rx="3" fill="#e8e8e8" stroke="#777" stroke-width="1"/>
<circle cx="10.5" cy="10.5" r="5" fill="none" stroke="#1565c0" stroke-width="2"/>
<path d="M14 14 L19 19" stroke="#1565c0" stroke-width="2.5" stroke-linecap="round"/></svg>)"},
    {Artwork::QueryOnceDown, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<rect x="1" y="1" width="22" height="22" rx="3" fill="#c4c4c4" stroke="#555" stroke-width="1"/>
<circle cx="11.5" cy="11.5" r="5" fill="none" stroke="#0d3c75" stroke-width="2"/>
<path d="M15 15 L20 20" stroke="#0d3c75" stroke-width="2.5" stroke-linecap="round"/></svg>)"},
    {Artwork::Placeholder, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29">
<rect x="2" y="5" width="25" height="19" rx="2" fill="#dcdcdc" stroke="#444" stroke-width="1.2"/>
<rect x="5" y="8" width="19" height="7" fill="#1b2a1b"/>
<text x="14.5" y="14" font-family="sans-serif" font-size="6" fill="#6cff6c"
text-anchor="middle">DC</text>
<circle cx="9" cy="19.5" r="2" fill="#c62828"/><circle cx="20" cy="19.5" r="2" fill="#222"/>
</svg>)"},
}};

}  // namespace

QPixmap LoadArtwork(Artwork number, QSize size) {
    // A zero or negative width or height yields a null pixmap without looking at the table at all.
    if (size.isEmpty()) return {};
    // A linear search over the twelve rows; the first row whose value matches is rendered.
    for (const Drawing& drawing : kDrawings) {
        if (drawing.number != number) continue;
        // fromRawData wraps the constant text without copying it, which holds up because the
        // literal outlives the renderer.
        QSvgRenderer renderer(QByteArray::fromRawData(drawing.svg.data(),
                                                      static_cast<qsizetype>(drawing.svg.size())));
        QPixmap pixmap(size);
        // Filling with transparent first keeps whatever the drawing leaves unpainted see-through.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // Without a target rectangle the drawing fills the whole pixmap, so the requested size
        // decides its scale.
        renderer.render(&painter);
        return pixmap;
    }
    // No row matched: a null pixmap, the same as for an empty size.
    return {};
}

}  // namespace tqivi
