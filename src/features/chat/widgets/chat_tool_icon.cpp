/*
 * Draws a toolbar icon with a fading hover background and times its own tooltip. Enter and leave
 * go through setHovered, which turns the fade and starts or cancels the tooltip delay. Moves
 * restart that delay until the tip has been shown, after which it stays quiet until the pointer
 * enters again.
 */
#include "features/chat/widgets/chat_tool_icon.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

PcToolIcon::PcToolIcon(QString icon, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent)
    , _icon(std::move(icon))
    , _tooltip(tooltip)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kSize, kSize);
    // Without tracking, moves arrive only while a button is held, and the delay would not restart
    // as the pointer wanders.
    setMouseTracking(true);
    setAccessibleName(tooltip);
    _fade.setDuration(kHoverMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void PcToolIcon::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    update();
}

QColor PcToolIcon::highlightFor(bool hovered, bool isDark)
{
    if (!hovered)
        return Qt::transparent;
    return isDark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 15);
}

void PcToolIcon::setHovered(bool hovered)
{
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    _fade.setDirection(hovered ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // A fade already running just reverses from where it is.
    if (_fade.state() != QAbstractAnimation::Running)
        _fade.start();
    _tooltipShown = false;
    if (hovered) {
        restartTooltipDelay();
    } else {
        _tooltipTimer.reset();
        QToolTip::hideText();
    }
}

void PcToolIcon::restartTooltipDelay()
{
    // Replaces the pending timer, so the delay counts from the latest move.
    _tooltipTimer = Clock::current().singleShot(std::chrono::milliseconds(kTooltipDelayMs), [this] { showTooltip(); });
}

void PcToolIcon::mouseMoveEvent(QMouseEvent *event)
{
    // The tip waits for the pointer to rest, not merely to arrive.
    if (_hovered && !_tooltipShown)
        restartTooltipDelay();
    QAbstractButton::mouseMoveEvent(event);
}

void PcToolIcon::showTooltip()
{
    _tooltipTimer.reset();
    // The icon may have been hidden while the delay ran.
    if (!_hovered || !isVisible())
        return;
    _tooltipShown = true;
    QToolTip::showText(mapToGlobal(QPoint(width() / 2, height() + 4)), _tooltip, this);
    emit tooltipShown(_tooltip);
}

bool PcToolIcon::event(QEvent *event)
{
    // Our own delay decides when the tooltip shows, not the style's.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QAbstractButton::event(event);
}

void PcToolIcon::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void PcToolIcon::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void PcToolIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = _fade.state() == QAbstractAnimation::Running ? _fade.currentValue().toReal() : (_hovered ? 1 : 0);
    if (t > 0) {
        QColor fill = highlightFor(true, isDarkMode(this));
        // Scales the highlight's own alpha: halfway through a dark-theme fade, 26 becomes about
        // 13.
        fill.setAlphaF(fill.alphaF() * t);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(box, fill);
    }
    // The same margin on each side centres the glyph in the square button.
    const qreal inset = (kSize - kGlyph) / 2.0;
    AppIcon::paint(p, _icon, QRectF(inset, inset, kGlyph, kGlyph), _color);
}
