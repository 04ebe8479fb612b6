// XKnob: a rotary knob holding a decimal value on a scale from a minimum to a maximum.
#pragma once

#include <QWidget>

namespace tqivi {

/// Dragging turns the pointer over a 270 degree arc. valueChanged follows every movement,
/// valueCommitted ends a gesture: the release of a drag or click, each wheel step or key press.
/// Values set by the program are kept as given (also beyond the scale); the pointer stops at the
/// scale's ends.
class XKnob final : public QWidget {
    Q_OBJECT
public:
    explicit XKnob(QWidget* parent);

    double Value() const { return value_; }
    /// Emits valueChanged when the value differs.
    void SetValue(double value);
    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }
    /// A scale whose maximum is not above its minimum, or not finite, is drawn from 0 to 1.
    void SetScale(double minimum, double maximum);
    /// The value a pointer at fraction 0..1 of the arc stands for.
    double ValueAt(double fraction) const;

Q_SIGNALS:
    void valueChanged(double value);
    void valueCommitted(double value);
    void pressed();
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// The fraction of the arc the point lies on, from the knob's centre.
    double FractionAt(QPointF point) const;
    void StepBy(int steps);

    double value_ = 0.0;
    double minimum_ = 0.0;
    double maximum_ = 1.0;
    bool dragging_ = false;
};

}  // namespace tqivi
