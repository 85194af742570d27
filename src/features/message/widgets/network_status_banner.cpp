/*
 * Turns connection states into a strip that slides open and shut by animating the widget's own
 * fixed height. Each observed state goes through _apply, which stores it and aims the height at
 * the matching target. Painting and taps both consult the stored state, so they go quiet as soon
 * as the link is connected, even while the strip is still closing.
 */
#include "features/message/widgets/network_status_banner.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/message/providers/network_status_notifier.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

NetworkStatusBanner::NetworkStatusBanner(ProviderContainer &ref, QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(0);
    _height.setDuration(kAnimationMs);
    _height.setEasingCurve(QEasingCurve::OutCubic);
    // A fixed height makes the surrounding layout follow each step, so the content below moves
    // along with the strip.
    connect(&_height, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setFixedHeight(v.toInt()); });
    networkStatusProvider(ref).observe(this, [this](SocketConnectionState s) { _apply(s); });
}

QString NetworkStatusBanner::textFor(SocketConnectionState state)
{
    // The connected case leaves the switch and shares the empty result at the end.
    switch (state) {
    case SocketConnectionState::connecting:
        return QStringLiteral("网络连接已断开，正在尝试重连...");
    case SocketConnectionState::disconnected:
        return QStringLiteral("当前网络不可用，请检查你的网络设置");
    case SocketConnectionState::connected:
        break;
    }
    return {};
}

QString NetworkStatusBanner::text() const
{
    return textFor(_state);
}

void NetworkStatusBanner::_apply(SocketConnectionState state)
{
    // Must come first, because targetHeight() reads it.
    _state = state;
    _height.stop();
    // Starting from the present height lets a change in mid-slide turn round without a jump:
    // reconnecting at 25 pixels runs from 25 to 0.
    _height.setStartValue(height());
    _height.setEndValue(targetHeight());
    _height.start();
    // Between connecting and disconnected the height stays at 40, so the new text and icon need
    // their own repaint.
    update();
}

void NetworkStatusBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must fall inside the strip, so dragging off it before letting go cancels the
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && _state != SocketConnectionState::connected)
        emit tapped();
}

void NetworkStatusBanner::paintEvent(QPaintEvent *)
{
    if (height() == 0 || _state == SocketConnectionState::connected)
        return;
    const bool dark = isDarkMode(this);
    const QColor strip = dark ? QColor(0x33, 0x20, 0x21) : QColor(0xFF, 0xF1, 0xF0);
    const QColor hairline = dark ? QColor(0x4D, 0x2B, 0x2C) : QColor(0xFF, 0xD5, 0xD2);
    const QColor textColor = dark ? QColor(0xFF, 0x85, 0x85) : QColor(0xE0, 0x31, 0x31);
    const QColor iconColor = dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xFA, 0x51, 0x51);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn at full size and revealed from the top while the height animates.
    const QRect full(0, 0, width(), kHeight);
    p.fillRect(full, strip);
    p.fillRect(QRect(0, 0, width(), 1), hairline);
    p.fillRect(QRect(0, kHeight - 1, width(), 1), hairline);

    const QRectF badge(16, (kHeight - 24) / 2.0, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(iconColor);
    p.drawEllipse(badge);
    AppIcon::paint(p,
                   _state == SocketConnectionState::disconnected ? QStringLiteral("wifi_off")
                                                                 : QStringLiteral("sync_problem"),
                   badge.adjusted(4, 4, -4, -4), Qt::white);

    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(textColor);
    // The badge ends at 40, so the text starts at 50 and stops 32 pixels short of the right edge,
    // 2 before the chevron. At a width of 360 it spans 50 to 328, and longer text is elided.
    const QRect textRect(int(badge.right()) + 10, 0, width() - int(badge.right()) - 10 - 32, kHeight);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, textRect.width()));
    AppIcon::paint(p, QStringLiteral("chevron_right"), QRectF(width() - 30, (kHeight - 20) / 2.0, 20, 20), textColor);
}
