/*
 * Draws a three-quarter arc whose start angle follows a looping 900 ms animation; each value
 * change requests a repaint, and the show and hide events start and stop it.
 */
#include "shared/widgets/busy_spinner.h"

#include "core/theme/app_themes.h"

#include <QPainter>

BusySpinner::BusySpinner(int size, QWidget *parent)
    : QWidget(parent)
    , _size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _turn.setStartValue(0.0);
    _turn.setEndValue(360.0);
    _turn.setDuration(900);
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(2.0, _size / 12.0);
    QPen arc(themeExt(this).primaryColor, pen, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    // The stroke is centred on the box's edge, so the inset keeps it inside the widget: size 48
    // gives a pen of 4 and a box 40 wide.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    const qreal angle = _turn.currentValue().toReal();
    // Angles count in sixteenths of a degree, counter-clockwise when positive; the minus sign
    // makes the arc turn clockwise.
    p.drawArc(box, int(-angle * 16), 270 * 16);
}

// Turning only while seen: a hidden spinner costs nothing.
void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _turn.start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    _turn.stop();
    QWidget::hideEvent(event);
}
