// LiveChart: voltage and current of every output over time, drawn with QPainter.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <deque>
#include <map>

namespace tqivi::desk {

class LiveChart final : public QWidget {
    Q_OBJECT
public:
    enum class Quantity { Voltage, Current };
    /// Samples kept per line; older ones go, so memory stays bounded however long it runs.
    static constexpr std::size_t kMaxSamples = 4000;
    /// The time the chart shows, up to the newest sample.
    static constexpr double kWindowSeconds = 60.0;

    explicit LiveChart(QWidget* parent);

    /// Adds a sample at seconds since the chart's start to the line of output; ignored while
    /// paused.
    void Add(const QString& output, Quantity quantity, double seconds, double value);
    void SetPaused(bool paused) { paused_ = paused; }
    void Clear();
    /// Lines by output and quantity.
    std::size_t LineCount() const { return lines_.size(); }
    std::size_t SampleCount(const QString& output, Quantity quantity) const;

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
        double newest;
        double low;
        double high;
    };

    void PaintPlot(class QPainter& painter, const QRectF& area, Quantity quantity,
                   double newest) const;
    /// The plot's frame, grid and the labels of its ends.
    void PaintFrame(class QPainter& painter, const QRectF& area, const PlotScale& scale,
                    const QString& unit) const;
    /// One line per output of the quantity, and its name in the legend above the plot.
    void PaintLines(class QPainter& painter, const PlotScale& scale, Quantity quantity,
                    const QString& unit) const;

    std::map<Key, Line> lines_;
    std::map<QString, QColor> colours_;
    bool paused_ = false;
};

}  // namespace tqivi::desk
