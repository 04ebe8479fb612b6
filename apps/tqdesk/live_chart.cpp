#include "tqdesk/live_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tqivi::desk {

namespace {

const QColor kPalette[] = {QColor(0, 114, 189),  QColor(217, 83, 25),  QColor(119, 172, 48),
                           QColor(126, 47, 142), QColor(237, 177, 32), QColor(77, 190, 238)};
constexpr int kMargin = 6;
constexpr int kAxisWidth = 56;

}  // namespace

LiveChart::LiveChart(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 240);
    setAutoFillBackground(true);
}

void LiveChart::Add(const QString& output, Quantity quantity, double seconds, double value) {
    if (paused_ || !std::isfinite(value)) return;
    // An output keeps one colour for its voltage and its current.
    const auto colour =
        colours_.try_emplace(output, kPalette[colours_.size() % std::size(kPalette)]);
    auto& line = lines_[Key{output, quantity}];
    line.colour = colour.first->second;
    auto& samples = line.samples;
    samples.push_back({seconds, value});
    while (samples.size() > kMaxSamples) samples.pop_front();
    update();
}

void LiveChart::Clear() {
    lines_.clear();
    colours_.clear();
    update();
}

std::size_t LiveChart::SampleCount(const QString& output, Quantity quantity) const {
    const auto found = lines_.find(Key{output, quantity});
    return found == lines_.end() ? 0 : found->second.samples.size();
}

void LiveChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    double newest = 0.0;
    for (const auto& [key, line] : lines_)
        if (!line.samples.empty()) newest = std::max(newest, line.samples.back().seconds);
    const QRectF inner = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const double half = inner.height() / 2.0;
    PaintPlot(painter, QRectF(inner.left(), inner.top(), inner.width(), half - kMargin),
              Quantity::Voltage, newest);
    PaintPlot(painter, QRectF(inner.left(), inner.top() + half, inner.width(), half),
              Quantity::Current, newest);
    if (paused_) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(inner, Qt::AlignTop | Qt::AlignRight, tr("paused"));
    }
}

void LiveChart::PaintPlot(QPainter& painter, const QRectF& area, Quantity quantity,
                          double newest) const {
    const QString unit = quantity == Quantity::Voltage ? QStringLiteral("V") : QStringLiteral("A");
    PlotScale scale{area.adjusted(kAxisWidth, 14, 0, -14), std::max(0.0, newest - kWindowSeconds),
                    newest, 0.0, 0.0};
    for (const auto& [key, line] : lines_) {
        if (key.second != quantity) continue;
        for (const Sample& sample : line.samples) {
            if (sample.seconds < scale.start) continue;
            scale.low = std::min(scale.low, sample.value);
            scale.high = std::max(scale.high, sample.value);
        }
    }
    if (scale.high - scale.low < 1e-9) scale.high = scale.low + 1.0;
    scale.high += (scale.high - scale.low) * 0.05;
    PaintFrame(painter, area, scale, unit);
    PaintLines(painter, scale, quantity, unit);
}

void LiveChart::PaintFrame(QPainter& painter, const QRectF& area, const PlotScale& scale,
                           const QString& unit) const {
    const QRectF& plot = scale.plot;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(plot);
    for (int i = 1; i < 4; ++i) {
        const double y = plot.top() + plot.height() * i / 4.0;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRectF(area.left(), plot.top() - 7, kAxisWidth - 4, 14),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(scale.high, 'g', 4) + unit);
    painter.drawText(QRectF(area.left(), plot.bottom() - 7, kAxisWidth - 4, 14),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(scale.low, 'g', 4) + unit);
    painter.drawText(QRectF(plot.left(), plot.bottom(), plot.width(), 14), Qt::AlignRight,
                     QStringLiteral("%1 s").arg(scale.newest, 0, 'f', 1));
    painter.drawText(QRectF(plot.left(), plot.bottom(), plot.width(), 14), Qt::AlignLeft,
                     QStringLiteral("%1 s").arg(scale.start, 0, 'f', 1));
}

void LiveChart::PaintLines(QPainter& painter, const PlotScale& scale, Quantity quantity,
                           const QString& unit) const {
    const QRectF& plot = scale.plot;
    painter.setRenderHint(QPainter::Antialiasing, true);
    double legendX = plot.left();
    const auto xOf = [&](double s) {
        return plot.left() + (s - scale.start) / kWindowSeconds * plot.width();
    };
    const auto yOf = [&](double v) {
        return plot.bottom() - (v - scale.low) / (scale.high - scale.low) * plot.height();
    };
    for (const auto& [key, line] : lines_) {
        if (key.second != quantity) continue;
        QPainterPath path;
        bool first = true;
        for (const Sample& sample : line.samples) {
            if (sample.seconds < scale.start) continue;
            const QPointF point(xOf(sample.seconds), yOf(sample.value));
            if (first) {
                path.moveTo(point);
                first = false;
            } else {
                path.lineTo(point);
            }
        }
        painter.setPen(QPen(line.colour, 1.5));
        painter.drawPath(path);
        const QString label = key.first + QLatin1Char(' ') + unit;
        painter.drawText(QPointF(legendX, plot.top() - 3), label);
        legendX += painter.fontMetrics().horizontalAdvance(label) + 12;
    }
}

}  // namespace tqivi::desk
