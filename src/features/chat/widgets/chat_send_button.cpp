/*
 * Draws the send button as a rounded, filled label whose colour fades between a resting and a
 * hover shade. Enter and leave events go through setHovered, which runs one animation forward or
 * backward; each step of it repaints, and paintEvent mixes the two shades from the animation's
 * value.
 */
#include "features/chat/widgets/chat_send_button.h"

#include "core/theme/app_themes.h"

#include <QPainter>
#include <QPainterPath>

SendButton::SendButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("chatSendButton"));
    setText(QStringLiteral("发送"));
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);
    _fade.setDuration(kHoverMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QColor SendButton::colorFor(bool hovered, bool isDark)
{
    if (!hovered)
        return QColor(0x4C84FF);
    return isDark ? QColor(0x6699FF) : QColor(0x3A70E8);
}

void SendButton::setHovered(bool hovered)
{
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    _fade.setDirection(hovered ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // A running fade only turns round and continues from its current value, so a quick leave
    // causes no jump. A stopped one starts at the end its direction calls for.
    if (_fade.state() != QAbstractAnimation::Running)
        _fade.start();
}

void SendButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void SendButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SendButton::paintEvent(QPaintEvent *)
{
    const bool dark = isDarkMode(this);
    const QColor from = colorFor(false, dark);
    const QColor to = colorFor(true, dark);
    // At rest the hover flag alone decides the shade.
    const qreal t = _fade.state() == QAbstractAnimation::Running ? _fade.currentValue().toReal() : (_hovered ? 1 : 0);
    // Halfway into a light-theme hover, red goes from 76 towards 58 and gives 67.
    const QColor fill = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                                         from.greenF() + (to.greenF() - from.greenF()) * t,
                                         from.blueF() + (to.blueF() - from.blueF()) * t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(pill, fill);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
}
