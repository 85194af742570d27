/*
 * Draws a 270° arc and turns it by one of two drivers, which the Look picks: a looping animation
 * when stepDegrees is 0, or a repeating clock timer that jumps. Both just write _angle and ask for
 * a repaint; paintEvent does the drawing. Showing the widget starts the driver and hiding it stops
 * both.
 */
#include "shared/widgets/spinner.h"

#include "core/common/clock.h"
#include "core/theme/app_themes.h"

#include <QPainter>

#include <cmath>

Spinner::Look Spinner::fitted(int side)
{
    // A side of 48 gives a 4 px line; a side of 20 would give 1.67, so the floor makes it 2.
    // Insetting by a whole line keeps the stroke, half of which lies outside its path, within the
    // frame.
    const qreal line = qMax(2.0, side / 12.0);
    return {.frame = side, .inset = line, .lineWidth = line};
}

Spinner::Look Spinner::stepping()
{
    // These values make showEvent tick every 600 * 30 / 360 = 50 ms, twelve ticks a turn.
    return {.frame = 28, .room = 40, .lineWidth = 3, .turnMs = 600, .stepDegrees = 30};
}

Spinner::Spinner(int side, QWidget *parent)
    : Spinner(fitted(side), parent)
{
}

Spinner::Spinner(const Look &look, QWidget *parent)
    : QWidget(parent)
    , _look(look)
    , _angle(look.restAngle)
{
    if (_look.room > 0)
        setMinimumSize(_look.room, _look.room);
    else
        setFixedSize(_look.frame, _look.frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_look.stepDegrees > 0)
        return;
    // Whole degrees come from an integer animation, so they step the way Qt interpolates integers.
    _turn.setStartValue(_look.wholeDegrees ? QVariant(0) : QVariant(0.0));
    _turn.setEndValue(_look.wholeDegrees ? QVariant(360) : QVariant(360.0));
    _turn.setDuration(_look.turnMs);
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _angle = v.toReal();
        update();
    });
}

Spinner::~Spinner() = default;

QSize Spinner::sizeHint() const
{
    return _look.room > 0 ? QWidget::sizeHint() : QSize(_look.frame, _look.frame);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = _look.color.isValid() ? _look.color : themeOf(this).primaryColor;
    p.setPen(QPen(color, _look.lineWidth, Qt::SolidLine, Qt::RoundCap));
    const qreal side = _look.frame;
    const QRectF frame((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const qreal in = _look.inset;
    // drawArc counts in sixteenths of a degree, counterclockwise from three o'clock, so the minus
    // sign makes a growing angle turn clockwise.
    p.drawArc(frame.adjusted(in, in, -in, -in), int(-_angle * 16), 270 * 16);
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_look.stepDegrees == 0) {
        _turn.start();
        return;
    }
    // On the app's clock, so a test that holds time still sees a still arc.
    const auto interval = std::chrono::milliseconds(_look.turnMs * _look.stepDegrees / 360);
    _tick = Clock::current().repeating(interval, [this]() {
        _angle = std::fmod(_angle + _look.stepDegrees, 360.0);
        update();
    });
}

void Spinner::hideEvent(QHideEvent *event)
{
    // On the next show the smooth turn starts over from 0, while the stepped one goes on from the
    // angle it had.
    _turn.stop();
    _tick.reset();
    QWidget::hideEvent(event);
}
