/*
 * Draws a pill that glides between four tabs and turns taps and drags into tab choices. Pointer
 * events and the controller's index changes set _alignment, the place to reach, from -1 at the
 * first tab to 1 at the last. kick then starts the frame timer, and each tick moves the _position
 * spring towards _alignment and the _speed spring towards the velocity of _position. The speed
 * stretches the pill, and the timer stops once both springs rest.
 */
#include "shared/widgets/orvane_hydro_glass_nav_bar.h"

#include "core/common/clock.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/tab_controller.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kDragSlop = 4.0;
constexpr double kTolerance = 0.001;
constexpr int kVelocityWindowMs = 100;

qint64 nowMs()
{
    return Clock::current().elapsed().count();
}
} // namespace

// Takes the quarter under the position and moves one tab on for a fling. Position 0.6 is tab 2;
// velocity 0.5 makes it 3, and -0.5 makes it 1. The clamp also covers position 1.0, which would
// give 4.
int HydroGlassNavBarPhysics::computeTargetIndex(double position, double velocity)
{
    int index = int(std::floor(position * 4));
    if (std::abs(velocity) > 0.3)
        index += velocity > 0 ? 1 : -1;
    return std::clamp(index, 0, 3);
}

// Beyond either end only 30% of the distance counts, up to 0.3: 1.5 becomes 1.15 and -0.5 becomes
// -0.15.
double HydroGlassNavBarPhysics::applyRubberBandResistance(double position)
{
    if (position >= 0.0 && position <= 1.0)
        return position;
    if (position > 1.0)
        return 1.0 + 0.3 * std::min(position - 1.0, 1.0);
    return -0.3 * std::min(-position, 1.0);
}

double HydroGlassNavBarPhysics::alignmentOf(int index)
{
    return std::clamp(index, 0, 3) * 2.0 / 3.0 - 1.0;
}

void GlassSpring::configure(double durationSeconds, double bounce)
{
    // Unit mass; stiffness and damping from the settling time and the bounce.
    const double omega = 2 * std::numbers::pi / durationSeconds;
    _stiffness = omega * omega;
    // This makes the damping ratio 1 - bounce: 0.5 s with bounce 0.3 gives a stiffness of about
    // 158, a damping of about 17.6 and a ratio of 0.7. The duration must be above zero.
    _damping = 4 * std::numbers::pi * (1 - bounce) / durationSeconds;
}

bool GlassSpring::step(double target, double dt)
{
    // Small sub-steps keep the stiff drag spring stable at any frame rate.
    const int n = std::max(1, int(std::ceil(dt / 0.002)));
    const double h = dt / n;
    for (int i = 0; i < n; ++i) {
        const double accel = -_stiffness * (_value - target) - _damping * _velocity;
        // The velocity is updated first and the new one moves the value; this order keeps the
        // oscillation from gaining energy as plain Euler steps would.
        _velocity += accel * h;
        _value += _velocity * h;
    }
    // Both must be small, since a spring swinging through its target is near it but not at rest.
    // Snapping makes the rest exact.
    if (std::abs(_value - target) < kTolerance && std::abs(_velocity) < kTolerance) {
        _value = target;
        _velocity = 0;
        return false;
    }
    return true;
}

void GlassSpring::jumpTo(double value)
{
    _value = value;
    _velocity = 0;
}

OrvaneHydroGlassNavBar::OrvaneHydroGlassNavBar(TabController *controller, int count, QList<QWidget *> items,
                                               QWidget *parent)
    : QWidget(parent)
    , _controller(controller)
{
    Q_UNUSED(count); // the geometry is fixed for four tabs
    setObjectName(QStringLiteral("OrvaneHydroGlassNavBar"));
    setFixedHeight(kRowHeight);
    setMouseTracking(false);
    for (QWidget *item : items) {
        item->setParent(this);
        // The bar takes every gesture; items only draw.
        item->setAttribute(Qt::WA_TransparentForMouseEvents);
        _items.append(item);
    }
    _alignment = HydroGlassNavBarPhysics::alignmentOf(controller ? controller->index() : 0);
    _position.configure(0.5, 0.3);
    _position.jumpTo(_alignment);
    _speed.configure(0.6, 0.3);
    if (controller)
        connect(controller, &TabController::indexChanged, this, &OrvaneHydroGlassNavBar::onIndexChanged);
    _frame.setInterval(16);
    connect(&_frame, &QTimer::timeout, this, &OrvaneHydroGlassNavBar::tick);
}

QSizeF OrvaneHydroGlassNavBar::indicatorScale() const
{
    const double s = std::abs(_speed.value());
    if (s == 0.0)
        return {1.0, 1.0};
    // Full stretch comes at speed 10, where t is 0.6: 1.27 times as wide and 0.85 times as high.
    // At speed 5 it is 1.135 and 0.925.
    const double t = std::min(s / 10.0, 1.0) * 0.6;
    return {1.0 + 0.45 * t, 1.0 - 0.25 * t};
}

void OrvaneHydroGlassNavBar::advance(double dt)
{
    if (_dragging)
        _position.configure(0.15, 0.14);
    else
        _position.configure(0.5, 0.3);
    const bool moving = _position.step(_alignment, dt);
    // Stepped after _position, because it follows the velocity that step has just produced.
    const bool smoothing = _speed.step(_position.velocity(), dt);
    if (!moving && !smoothing)
        _frame.stop();
    update();
}

void OrvaneHydroGlassNavBar::kick()
{
    // Restarts the time count, so that idle time before the motion is not taken for one long
    // frame.
    _lastTick = nowMs();
    if (!_frame.isActive())
        _frame.start();
    update();
}

void OrvaneHydroGlassNavBar::tick()
{
    const qint64 now = nowMs();
    // A stall of 200 ms counts as 50, so the pill does not leap; a zero step is replaced by 16 ms
    // below.
    const double dt = _lastTick < 0 ? 0.016 : std::clamp((now - _lastTick) / 1000.0, 0.0, 0.05);
    _lastTick = now;
    advance(dt > 0 ? dt : 0.016);
}

double OrvaneHydroGlassNavBar::fractionAt(double x) const
{
    return width() > 0 ? std::clamp(x / width(), 0.0, 1.0) : 0.0;
}

double OrvaneHydroGlassNavBar::pointerAlignment(double x) const
{
    return 2 * HydroGlassNavBarPhysics::applyRubberBandResistance(fractionAt(x)) - 1;
}

void OrvaneHydroGlassNavBar::onIndexChanged(int index)
{
    // While hidden, the change is picked up by showEvent; during a drag the pointer sets the
    // target and the release decides.
    if (!isVisible() || _dragging)
        return;
    _alignment = HydroGlassNavBarPhysics::alignmentOf(index);
    kick();
}

void OrvaneHydroGlassNavBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _pressed = true;
    _pressX = event->position().x();
    _samples = {{nowMs(), _pressX}};
}

void OrvaneHydroGlassNavBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed)
        return;
    const double x = event->position().x();
    const qint64 now = nowMs();
    _samples.append({now, x});
    // Keeps roughly the last 100 ms, so the release speed reflects the end of the drag and not its
    // whole path; two samples stay in any case.
    while (_samples.size() > 2 && now - _samples.first().ms > kVelocityWindowMs)
        _samples.removeFirst();
    // Under 4 px the press can still be a tap. Once a drag has begun, coming back within that
    // distance does not end it.
    if (!_dragging && std::abs(x - _pressX) < kDragSlop)
        return;
    if (!_dragging)
        _alignment = pointerAlignment(_pressX); // the drag starts where the finger went down
    _dragging = true;
    _alignment = pointerAlignment(x);
    kick();
}

void OrvaneHydroGlassNavBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed || event->button() != Qt::LeftButton)
        return;
    _pressed = false;
    const int selected = _controller ? _controller->index() : 0;
    if (!_dragging) {
        // At 400 px wide, x = 130 gives 0.325 / 0.25 = 1.3, so tab 1. The right edge gives 4 and
        // is clamped to 3.
        const int tapped = std::clamp(int(std::floor(fractionAt(event->position().x()) / 0.25)), 0, 3);
        if (tapped == selected) {
            _alignment = HydroGlassNavBarPhysics::alignmentOf(selected);
            kick();
        } else if (_controller) {
            // The pill is not moved here; onIndexChanged does that when the controller reports the
            // new index.
            _controller->animateTo(tapped);
        }
        emit tabChosen(tapped);
        return;
    }
    // Cleared before animateTo, as onIndexChanged ignores changes during a drag.
    _dragging = false;
    const qint64 now = nowMs();
    // No old samples are dropped here, so holding still before letting go lengthens the span and
    // lowers the speed.
    _samples.append({now, event->position().x()});
    double pxPerSecond = 0;
    if (_samples.size() >= 2) {
        const Sample &a = _samples.first();
        const Sample &b = _samples.last();
        if (b.ms > a.ms)
            pxPerSecond = (b.x - a.x) * 1000.0 / double(b.ms - a.ms);
    }
    // In a 400 px bar, 180 px/s gives 0.45 / 0.75 = 0.6, over the 0.3 that counts as a fling.
    // Released at x = 180, position 0.45 lies in tab 1, and the fling carries it to tab 2.
    const double velocity = width() > 0 ? pxPerSecond / width() / 0.75 : 0.0;
    const int target = HydroGlassNavBarPhysics::computeTargetIndex((_alignment + 1) / 2, velocity);
    _alignment = HydroGlassNavBarPhysics::alignmentOf(target);
    if (target != selected && _controller)
        _controller->animateTo(target);
    // Needed even when the tab stays the same, since no index change would then bring the pill
    // back.
    kick();
    emit tabChosen(target);
}

void OrvaneHydroGlassNavBar::dragCancelled()
{
    // Returns to the controller's tab without emitting tabChosen, as nothing was chosen.
    _pressed = false;
    _dragging = false;
    _alignment = HydroGlassNavBarPhysics::alignmentOf(_controller ? _controller->index() : 0);
    kick();
}

void OrvaneHydroGlassNavBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled() && _dragging)
        dragCancelled();
}

void OrvaneHydroGlassNavBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown again after the desktop layout: start from the tab chosen meanwhile.
    if (_controller && !_dragging) {
        _alignment = HydroGlassNavBarPhysics::alignmentOf(_controller->index());
        // Both springs jump, so the pill appears in place, unstretched, instead of gliding from
        // its old tab.
        _position.jumpTo(_alignment);
        _speed.jumpTo(0);
        update();
    }
}

bool OrvaneHydroGlassNavBar::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}

void OrvaneHydroGlassNavBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutItems();
}

void OrvaneHydroGlassNavBar::layoutItems()
{
    const int n = int(_items.size());
    if (n == 0)
        return;
    const double cell = double(width()) / n;
    for (int i = 0; i < n; ++i) {
        if (QWidget *item = _items[i]) {
            const QSize hint = item->sizeHint();
            // An item is never wider than its cell: at 400 px with four items, one that wants 60
            // px gets x = 120 in the second cell.
            const int w = std::min(int(cell), hint.width());
            item->setGeometry(int(i * cell + (cell - w) / 2), 0, w, kRowHeight);
        }
    }
}

QRectF OrvaneHydroGlassNavBar::indicatorRect() const
{
    const double cell = width() / 4.0;
    // Alignment -1..1 places the quarter-wide cell from the left edge to the right one.
    const double cellLeft = (drawnAlignment() + 1) / 2 * (width() - cell);
    const QSizeF scale = indicatorScale();
    const double w = kIndicatorWidth * scale.width();
    const double h = kIndicatorHeight * scale.height();
    // Scaling works around the cell's centre, so the pill stretches evenly to both sides. At 400
    // px, alignment -1/3 puts the cell's left edge at 100.
    const QPointF c(cellLeft + cell / 2, height() / 2.0);
    return {c.x() - w / 2, c.y() - h / 2, w, h};
}

void OrvaneHydroGlassNavBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkMode(this);
    const QRectF r = indicatorRect();
    const double radius = r.height() / 2;
    // Soft shadow.
    for (int i = 1; i <= 5; ++i) {
        // Five translucent shapes, each 1 px larger all round and set 2 px down, overlap to darken
        // towards the pill. They go first so that the pill lies over them.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, dark ? 14 : 8));
        p.drawRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    if (dark) {
        fill.setColorAt(0, QColor(255, 255, 255, 46));
        fill.setColorAt(1, QColor(120, 150, 255, 26));
    } else {
        fill.setColorAt(0, QColor(255, 255, 255, 235));
        fill.setColorAt(1, QColor(220, 230, 255, 200));
    }
    p.setBrush(fill);
    QColor rim = themeExt(this).primaryColor;
    rim.setAlpha(50);
    p.setPen(QPen(dark ? QColor(255, 255, 255, 60) : rim, 1));
    p.drawRoundedRect(r, radius, radius);
}
