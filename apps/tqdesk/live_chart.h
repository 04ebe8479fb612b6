// LiveChart: voltage and current of every output over time, drawn with QPainter.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <deque>
#include <limits>
#include <map>
#include <vector>

namespace tqivi::desk {

class LiveChart final : public QWidget {
    Q_OBJECT
public:
    enum class Quantity { Voltage, Current };
    /// Samples kept per line; older ones go, so memory stays bounded however long it runs.
    static constexpr std::size_t kMaxSamples = 4000;
    /// The time the chart shows: the first minute from 0, then the minute up to the newest sample.
    static constexpr double kWindowSeconds = 60.0;
    /// The value of a sample where there is no reading to show: the line breaks there.
    static constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
    /// A step this many times longer than the one before it is a gap in the data, not a ramp.
    static constexpr double kGapFactor = 2.5;

    explicit LiveChart(QWidget* parent);

    /// Adds a sample at seconds since the chart's start to the line of output (kNoValue: none
    /// to show); ignored while paused.
    void Add(const QString& output, Quantity quantity, double seconds, double value);
    void SetPaused(bool paused) { paused_ = paused; }
    void Clear();
    /// Lines by output and quantity.
    std::size_t LineCount() const { return lines_.size(); }
    std::size_t SampleCount(const QString& output, Quantity quantity) const;
    /// The stretches of a line that are drawn, as their first and last sample's times.
    std::vector<std::pair<double, double>> Segments(const QString& output, Quantity quantity) const;

    /// The ticks of an axis from low to high: round steps (1, 2 or 5 times a power of ten),
    /// about count of them.
    static std::vector<double> Ticks(double low, double high, int count);
    /// The time span the chart shows with newest as its newest sample.
    static std::pair<double, double> TimeSpan(double newest);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Sample {
        double seconds;
        double value;
    };
    struct Line {
        QColor colour;
        std::deque<Sample> samples;
    };
    using Key = std::pair<QString, Quantity>;
    /// Where one plot is drawn and which times and values its edges stand for.
    struct PlotScale {
        QRectF plot;
        double start;
        double end;
        double low;
        double high;
    };

    /// The colour and name of every output in rows across the top; returns its height.
    double PaintLegend(class QPainter& painter, const QRectF& area) const;
    void PaintPlot(class QPainter& painter, const QRectF& area, Quantity quantity,
                   double newest) const;
    /// The plot's frame, grid and tick labels.
    void PaintFrame(class QPainter& painter, const PlotScale& scale, const QString& unit) const;
    /// One line per output of the quantity, broken where there is no data.
    void PaintLines(class QPainter& painter, const PlotScale& scale, Quantity quantity) const;
    /// Calls segment(first, last) for each stretch of samples drawn without a break.
    template <class Segment>
    static void ForEachSegment(const std::deque<Sample>& samples, double start, Segment&& segment);

    std::map<Key, Line> lines_;
    std::map<QString, QColor> colours_;
    bool paused_ = false;
};

}  // namespace tqivi::desk
