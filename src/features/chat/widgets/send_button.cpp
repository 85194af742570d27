/*
 * Paints a fixed-size rounded button whose fill fades between a resting and a hover blue. Enter
 * and leave only set the hover state in HoverFade; paintEvent then reads its level and mixes the
 * two colours given by colorFor.
 */
#include "features/chat/widgets/send_button.h"

#include "core/theme/app_themes.h"

#include <QPainter>
#include <QPainterPath>

SendButton::SendButton(QWidget *parent)
    : QAbstractButton(parent)
    , _hover(this, kHoverMs)
{
    setObjectName(QStringLiteral("chatSendButton"));
    setText(QStringLiteral("发送"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);
}

QColor SendButton::colorFor(bool hovered, bool isDark)
{
    // The resting blue is the same in both themes; only the hover shade differs, lighter on dark
    // and darker on light.
    if (!hovered)
        return QColor(0x4C84FF);
    return isDark ? QColor(0x6699FF) : QColor(0x3A70E8);
}

void SendButton::enterEvent(QEnterEvent *event)
{
    _hover.setHovered(true);
    QAbstractButton::enterEvent(event);
}

void SendButton::leaveEvent(QEvent *event)
{
    _hover.setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SendButton::paintEvent(QPaintEvent *)
{
    const bool dark = isDarkMode(this);
    const QColor from = colorFor(false, dark);
    const QColor to = colorFor(true, dark);
    const qreal t = _hover.level();
    // Each channel is mixed linearly: in the light theme at level 0.5, red goes from 76 towards 58
    // and lands on 67.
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
