/*
 * Draws three pulsing dots whose visibility follows a small state machine. The list feeds
 * setPullDistance, which moves between inactive, pulling and armed; loading and done are entered
 * through setState. An endless animation supplies the phase that paintEvent turns into dot sizes.
 */
#include "shared/widgets/app_refresh_indicator.h"

#include "core/theme/app_themes.h"

#include <QPainter>

#include <cmath>
#include <numbers>

BallPulseIndicator::BallPulseIndicator(bool footer, QWidget *parent)
    : QWidget(parent)
    , _footer(footer)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _pulse.setStartValue(0.0);
    _pulse.setEndValue(1.0);
    _pulse.setDuration(kCycleMs);
    _pulse.setLoopCount(-1);
    connect(&_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _phase = v.toReal();
        update();
    });
}

void BallPulseIndicator::setPullDistance(int distance)
{
    _distance = std::max(0, distance);
    // A distance of 0 gives inactive, 59 pulling and 60 armed. Loading and done are left alone, so
    // moving the list cannot end them; that takes a setState call.
    if (_state == State::inactive || _state == State::pulling || _state == State::armed)
        setState(_distance == 0 ? State::inactive : (_distance >= kTriggerDistance ? State::armed : State::pulling));
    // The distance is the height in sizeHint, so the layout has to ask again.
    updateGeometry();
    update();
}

void BallPulseIndicator::setState(State state)
{
    _state = state;
    if (showsDots()) {
        if (_pulse.state() != QAbstractAnimation::Running)
            _pulse.start();
    } else {
        _pulse.stop();
    }
    update();
}

void BallPulseIndicator::paintEvent(QPaintEvent *)
{
    if (!showsDots())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QColor> colors = AppThemes::accentGradient();
    // With a box of 24 each dot is at most 6 wide and the gaps are 3, which puts the centres at 3,
    // 12 and 21.
    const double dot = kDotBox / 4.0;
    const double gap = (kDotBox - 3 * dot) / 2.0;
    const QPointF origin((width() - kDotBox) / 2.0, (height() - dot) / 2.0);
    for (int i = 0; i < 3; ++i) {
        // Each dot trails the one before by 0.12 of a cycle, 168 ms. The sine repeats, so a
        // negative value is fine and the loop closes without a jump. Diameters run from 3.6 to 6.
        const double t = _phase - i * 0.12;
        const double scale = 0.6 + 0.4 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * t));
        const double d = dot * scale;
        const QPointF c = origin + QPointF(i * (dot + gap) + dot / 2, dot / 2);
        p.setPen(Qt::NoPen);
        // The gradient needs at least one colour; dots beyond its length take the last one.
        p.setBrush(colors.value(i, colors.last()));
        p.drawEllipse(c, d / 2, d / 2);
    }
}

BallPulseIndicator *AppRefreshIndicator::ballPulseHeader(QWidget *parent)
{
    return new BallPulseIndicator(false, parent);
}

BallPulseIndicator *AppRefreshIndicator::ballPulseFooter(QWidget *parent)
{
    return new BallPulseIndicator(true, parent);
}
