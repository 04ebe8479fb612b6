/*
 * A rotary knob that maps a value between a minimum and a maximum onto a 270° arc running
 * clockwise from lower left to lower right. Mouse drags set the value from the pointer's angle;
 * the wheel and keys move it by whole hundredths of the scale. While the value moves, valueChanged
 * is emitted; valueCommitted follows once a drag ends or after each step. paintEvent draws the
 * ticks, the shaded body and a pointer from the same angle mapping.
 */
#include "widgets/panels/knob.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace tqivi {

namespace {

constexpr double kStartDegrees = 225.0;  // the minimum, lower left
constexpr double kArcDegrees = 270.0;    // clockwise to the maximum, lower right
constexpr int kTicks = 10;
constexpr int kStepsPerScale = 100;  // a wheel step or key press moves 1 % of the scale

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

XKnob::XKnob(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void XKnob::SetValue(double value) {
    // An unchanged value neither repaints nor emits valueChanged.
    if (value == value_) return;
    value_ = value;
    // The scale's numbers as ".######": up to six decimals, no trailing zeros.
    setToolTip(QString::number(value_, 'f', 6).remove(QRegularExpression("\\.?0+$")));
    update();
    Q_EMIT valueChanged(value_);
}

void XKnob::SetScale(double minimum, double maximum) {
    // A scale that is not finite or not increasing falls back to 0 to 1, so span stays positive.
    // The current value is not clamped here; paintEvent stops the pointer at the ends.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum)) {
        minimum = 0.0;
        maximum = 1.0;
    }
    minimum_ = minimum;
    maximum_ = maximum;
    update();
}

double XKnob::ValueAt(double fraction) const {
    return minimum_ + std::clamp(fraction, 0.0, 1.0) * (maximum_ - minimum_);
}

double XKnob::FractionAt(QPointF point) const {
    const QPointF centre = QRectF(rect()).center();
    // The y difference is negated because screen y grows downward, giving the usual
    // counter-clockwise angle in (-180, 180].
    double degrees =
        std::atan2(-(point.y() - centre.y()), point.x() - centre.x()) * 180.0 / std::numbers::pi;
    // After this the angle lies in [-90, 270). Straight up, 90°, gives (225 - 90) / 270 = 0.5. The
    // lower-left end, -135° shifted to 225°, gives 0. Straight down, -90°, gives 1.17, clamped to
    // 1, while -91° becomes 269° and clamps to 0.
    if (degrees < -90.0) degrees += 360.0;  // the gap at the bottom splits the two ends
    return std::clamp((kStartDegrees - degrees) / kArcDegrees, 0.0, 1.0);
}

void XKnob::StepBy(int steps) {
    const double step = (maximum_ - minimum_) / kStepsPerScale;
    SetValue(std::clamp(value_ + steps * step, minimum_, maximum_));
    // valueCommitted is emitted even when the step is clamped at an end and the value did not
    // change.
    Q_EMIT valueCommitted(value_);
}

void XKnob::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QPointF centre = QRectF(rect()).center();
    const double outer = side / 2.0 - 1.0;
    const double body = outer * 0.72;

    // Ticks of the scale, the first and last longer.
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1.0));
    for (int i = 0; i <= kTicks; ++i) {
        // Eleven ticks, every 27°, from 225° down to -45°.
        const double angle = Radians(kStartDegrees - kArcDegrees * i / kTicks);
        const double inner = (i == 0 || i == kTicks) ? body + 1.0 : outer * 0.82;
        // The sine is negated to turn the arc's angle into screen coordinates.
        painter.drawLine(centre + QPointF(std::cos(angle), -std::sin(angle)) * inner,
                         centre + QPointF(std::cos(angle), -std::sin(angle)) * outer);
    }

    // The body, raised, with a focus ring when it has the focus.
    QRadialGradient shade(centre - QPointF(body / 3.0, body / 3.0), body * 1.6);
    shade.setColorAt(0.0, palette().color(QPalette::Light));
    shade.setColorAt(1.0, palette().color(QPalette::Mid));
    painter.setBrush(shade);
    painter.setPen(
        QPen(hasFocus() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Dark),
             hasFocus() ? 2.0 : 1.0));
    painter.drawEllipse(centre, body, body);

    // The pointer, stopped at the scale's ends.
    const double span = maximum_ - minimum_;
    const double fraction = span > 0.0 ? std::clamp((value_ - minimum_) / span, 0.0, 1.0) : 0.0;
    const double angle = Radians(kStartDegrees - kArcDegrees * fraction);
    const QPointF direction(std::cos(angle), -std::sin(angle));
    painter.setPen(QPen(isEnabled() ? QColor(200, 30, 30) : palette().color(QPalette::Mid), 3.0,
                        Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + direction * (body * 0.25), centre + direction * (body * 0.9));
}

void XKnob::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    Q_EMIT pressed();
    SetValue(ValueAt(FractionAt(event->position())));
}

void XKnob::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    SetValue(ValueAt(FractionAt(event->position())));
}

void XKnob::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    Q_EMIT released();
    Q_EMIT valueCommitted(value_);
}

void XKnob::wheelEvent(QWheelEvent* event) {
    // A wheel notch reports 120. Smaller deltas divide to zero and go to QWidget instead.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) return QWidget::wheelEvent(event);
    StepBy(steps);
}

void XKnob::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right:
            return StepBy(1);
        case Qt::Key_Down:
        case Qt::Key_Left:
            return StepBy(-1);
        case Qt::Key_PageUp:
            // Page keys move ten steps, 10 % of the scale.
            return StepBy(kStepsPerScale / 10);
        case Qt::Key_PageDown:
            return StepBy(-kStepsPerScale / 10);
        default:
            return QWidget::keyPressEvent(event);
    }
}

}  // namespace tqivi
