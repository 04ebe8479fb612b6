/*
 * Collects timed voltage and current readings per output and paints them as a two-band chart: a
 * legend of output colours on top, voltage in the upper half and current in the lower. Add appends
 * to a capped line per (output, quantity) and repaints; paintEvent finds the newest time across
 * all lines, which fixes the shared time window, and each band then scales, frames and draws its
 * lines. ForEachSegment is the one place that decides where a line breaks, so painting and
 * Segments agree. While paused, readings are dropped.
 */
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
constexpr int kAxisWidth = 64;
constexpr int kLabelHeight = 16;
constexpr int kSwatch = 12;
// Room right of the plot for half of the last time label.
constexpr int kRightRoom = 24;

/// A tick value as a label: "5 V", "0.25 A", "10 s".
QString TickLabel(double value, const QString& unit) {
    // Rounds values left by floating-point error to zero; 'g' with 6 digits keeps labels short.
    if (std::abs(value) < 1e-12) value = 0.0;  // no "-0" or "1e-17"
    return QString::number(value, 'g', 6) + QLatin1Char(' ') + unit;
}

}  // namespace

LiveChart::LiveChart(QWidget* parent) : QWidget(parent) {
    setMinimumSize(280, 220);
    setAutoFillBackground(true);
}

void LiveChart::Add(const QString& output, Quantity quantity, double seconds, double value) {
    // Readings arriving while paused are lost, not queued.
    if (paused_) return;
    const Key key{output, quantity};
    // A line begins with its first reading.
    if (!std::isfinite(value) && lines_.find(key) == lines_.end()) return;
    // An output keeps one colour for its voltage and its current.
    const auto colour =
        colours_.try_emplace(output, kPalette[colours_.size() % std::size(kPalette)]);
    auto& line = lines_[key];
    line.colour = colour.first->second;
    auto& samples = line.samples;
    // A missing reading is stored as kNoValue so the drawn line breaks there.
    samples.push_back({seconds, std::isfinite(value) ? value : kNoValue});
    while (samples.size() > kMaxSamples) samples.pop_front();
    update();
}

void LiveChart::Clear() {
    lines_.clear();
    // Clearing the colours too restarts the palette at its first entry.
    colours_.clear();
    update();
}

std::size_t LiveChart::SampleCount(const QString& output, Quantity quantity) const {
    const auto found = lines_.find(Key{output, quantity});
    return found == lines_.end() ? 0 : found->second.samples.size();
}

template <class Segment>
void LiveChart::ForEachSegment(const std::deque<Sample>& samples, double start, Segment&& segment) {
    // first and last bound the run being built; end() means no open run.
    auto first = samples.end();
    auto last = samples.end();
    double step = 0.0;  // the time between the last two samples
    for (auto at = samples.begin(); at != samples.end(); ++at) {
        if (at->seconds < start) continue;
        const bool none = !std::isfinite(at->value);
        const double gap = last == samples.end() ? 0.0 : at->seconds - last->seconds;
        // step is the previous interval, so a sample breaks the run when its gap exceeds
        // kGapFactor times that; the second sample of a run is never broken by time, since step is
        // still zero.
        const bool broken = none || (step > 0.0 && gap > step * kGapFactor);
        if (last != samples.end()) step = gap;
        // Closes the run before the current sample; on a gap break the current sample then starts
        // a new run below.
        if (broken && first != samples.end()) {
            segment(first, last);
            first = samples.end();
        }
        // A missing value also resets step, so the interval after it is not judged against the one
        // before.
        if (none) {
            last = samples.end();
            step = 0.0;
            continue;
        }
        if (first == samples.end()) first = at;
        last = at;
    }
    if (first != samples.end()) segment(first, last);
}

std::vector<std::pair<double, double>> LiveChart::Segments(const QString& output,
                                                           Quantity quantity) const {
    std::vector<std::pair<double, double>> segments;
    const auto found = lines_.find(Key{output, quantity});
    if (found == lines_.end()) return segments;
    // Starts at zero, so every stored sample at or after time zero counts, not only those in the
    // window.
    ForEachSegment(found->second.samples, 0.0, [&](auto first, auto last) {
        segments.emplace_back(first->seconds, last->seconds);
    });
    return segments;
}

std::vector<double> LiveChart::Ticks(double low, double high, int count) {
    std::vector<double> ticks;
    // An empty or inverted range, or no count, gives no ticks rather than a log of zero or less.
    if (!(high > low) || count < 1) return ticks;
    const double rough = (high - low) / count;
    const int exponent = static_cast<int>(std::floor(std::log10(rough)));
    // Whole multiples of a power of ten, divided rather than multiplied by a negative power
    // (3 x 0.1 is not 0.3, 3 / 10 is).
    const double power = std::pow(10.0, std::abs(exponent));
    const auto value = [&](double multiple) {
        return exponent >= 0 ? multiple * power : multiple / power;
    };
    double factor = 1.0;
    // Takes the smallest of 1, 2, 5, 10 times the power that reaches the rough step; 10 always
    // does. Example: 0 to 5.25 in 4 gives rough 1.3125, exponent 0, factor 2.
    for (const double candidate : {1.0, 2.0, 5.0, 10.0}) {
        factor = candidate;
        if (value(factor) >= rough) break;
    }
    const double step = value(factor);
    // Starts at the first multiple at or above low; the 1e-9 terms keep ticks lying on low or high
    // despite rounding. For 0 to 5.25 with step 2 this yields 0, 2, 4.
    for (double k = std::ceil(low / step - 1e-9); value(k * factor) <= high + step * 1e-9; ++k)
        ticks.push_back(value(k * factor) + 0.0);  // + 0.0 turns -0 into 0
    return ticks;
}

std::pair<double, double> LiveChart::TimeSpan(double newest) {
    // Until the window has filled it starts at zero with the newest reading inside; afterwards the
    // newest reading sits at the right edge.
    const double start = std::max(0.0, newest - kWindowSeconds);
    return {start, start + kWindowSeconds};
}

void LiveChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    // Starts at zero, so an empty chart shows the window from zero.
    double newest = 0.0;
    for (const auto& [key, line] : lines_)
        if (!line.samples.empty()) newest = std::max(newest, line.samples.back().seconds);
    QRectF inner = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // The legend's height is taken off the top before the two bands split what remains.
    inner.setTop(inner.top() + PaintLegend(painter, inner));
    const double half = inner.height() / 2.0;
    PaintPlot(painter, QRectF(inner.left(), inner.top(), inner.width(), half), Quantity::Voltage,
              newest);
    PaintPlot(painter, QRectF(inner.left(), inner.top() + half, inner.width(), half),
              Quantity::Current, newest);
    if (paused_) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(inner, Qt::AlignTop | Qt::AlignRight, tr("paused"));
    }
}

double LiveChart::PaintLegend(QPainter& painter, const QRectF& area) const {
    const QFontMetrics metrics = painter.fontMetrics();
    const double row = std::max(metrics.height(), kSwatch) + 4;
    double x = area.left();
    double y = area.top();
    bool any = false;
    for (const auto& [output, colour] : colours_) {
        const double width = kSwatch + 6 + metrics.horizontalAdvance(output) + 16;
        // Wraps only after the first entry of a row, so an entry wider than the area still gets
        // placed.
        if (any && x + width > area.right()) {
            x = area.left();
            y += row;
        }
        painter.fillRect(QRectF(x, y + (row - kSwatch) / 2, kSwatch, kSwatch), colour);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRectF(x + kSwatch + 6, y, width, row), Qt::AlignLeft | Qt::AlignVCenter,
                         output);
        x += width;
        any = true;
    }
    // The rows used plus a small gap, or no room at all without outputs.
    return any ? y - area.top() + row + 2 : 0.0;
}

void LiveChart::PaintPlot(QPainter& painter, const QRectF& area, Quantity quantity,
                          double newest) const {
    const QString unit = quantity == Quantity::Voltage ? QStringLiteral("V") : QStringLiteral("A");
    const auto [start, end] = TimeSpan(newest);
    PlotScale scale{area.adjusted(kAxisWidth, kLabelHeight / 2.0, -kRightRoom, -kLabelHeight - 4),
                    start, end, 0.0, 0.0};
    for (const auto& [key, line] : lines_) {
        if (key.second != quantity) continue;
        for (const Sample& sample : line.samples) {
            if (sample.seconds < start || !std::isfinite(sample.value)) continue;
            scale.low = std::min(scale.low, sample.value);
            scale.high = std::max(scale.high, sample.value);
        }
    }
    // A flat or empty band gets a range of one unit so the scale below never divides by zero.
    if (scale.high - scale.low < 1e-9) scale.high = scale.low + 1.0;
    // The value axis ends on round values, a little beyond the data.
    const std::vector<double> ticks = Ticks(scale.low, scale.high * 1.05, 4);
    if (ticks.size() >= 2) {
        const double step = ticks[1] - ticks[0];
        scale.low = std::min(scale.low, ticks.front());
        // Keeps the last tick as the top when it clears the 5 % headroom, otherwise adds one step:
        // data up to 5 gives ticks 0, 2, 4 for 0 to 5.25, and the top becomes 6.
        scale.high = ticks.back() >= scale.high * 1.05 ? ticks.back() : ticks.back() + step;
    }
    PaintFrame(painter, scale, unit);
    PaintLines(painter, scale, quantity);
}

void LiveChart::PaintFrame(QPainter& painter, const PlotScale& scale, const QString& unit) const {
    const QRectF& plot = scale.plot;
    // Grid lines and the frame are drawn without antialiasing so they stay one pixel sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor grid = palette().color(QPalette::Mid);
    const QColor text = palette().color(QPalette::Text);
    for (const double value : Ticks(scale.low, scale.high, 4)) {
        const double y =
            plot.bottom() - (value - scale.low) / (scale.high - scale.low) * plot.height();
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(text);
        painter.drawText(
            QRectF(plot.left() - kAxisWidth, y - kLabelHeight / 2.0, kAxisWidth - 6, kLabelHeight),
            Qt::AlignRight | Qt::AlignVCenter, TickLabel(value, unit));
    }
    for (const double seconds : Ticks(scale.start, scale.end, 6)) {
        const double x =
            plot.left() + (seconds - scale.start) / (scale.end - scale.start) * plot.width();
        painter.setPen(grid);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(text);
        // Each time label is centred on its line in an 80-pixel box; kRightRoom leaves space for
        // half of the last one.
        painter.drawText(QRectF(x - 40, plot.bottom() + 2, 80, kLabelHeight), Qt::AlignCenter,
                         TickLabel(seconds, QStringLiteral("s")));
    }
    painter.setPen(grid);
    painter.drawRect(plot);
}

void LiveChart::PaintLines(QPainter& painter, const PlotScale& scale, Quantity quantity) const {
    const QRectF& plot = scale.plot;
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The clip is one pixel larger than the plot so lines on its border are not cut in half.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    const auto xOf = [&](double s) {
        return plot.left() + (s - scale.start) / (scale.end - scale.start) * plot.width();
    };
    const auto yOf = [&](double v) {
        return plot.bottom() - (v - scale.low) / (scale.high - scale.low) * plot.height();
    };
    for (const auto& [key, line] : lines_) {
        if (key.second != quantity) continue;
        QPainterPath path;
        ForEachSegment(line.samples, scale.start, [&](auto first, auto last) {
            path.moveTo(xOf(first->seconds), yOf(first->value));
            // A lone reading between gaps is a dot.
            if (first == last) path.lineTo(xOf(first->seconds) + 0.5, yOf(first->value));
            for (auto at = first; at != last;) {
                ++at;
                path.lineTo(xOf(at->seconds), yOf(at->value));
            }
        });
        painter.setPen(QPen(line.colour, 1.5));
        painter.drawPath(path);
    }
    painter.setClipping(false);
}

}  // namespace tqivi::desk
