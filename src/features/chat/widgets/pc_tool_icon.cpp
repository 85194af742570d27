/*
 * Draws a toolbar icon over a fading hover highlight and times its own tooltip. Enter and leave
 * events go through setHovered, which starts or drops a single-shot timer, and mouse moves restart
 * that timer until the tip has shown once in the current hover. The hover state and fade level
 * both live in HoverFade, which the tooltip code and paintEvent read.
 */
#include "features/chat/widgets/pc_tool_icon.h"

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
    , _hover(this, kHoverMs)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kSize, kSize);
    // Without tracking, moves arrive only while a button is held and could not restart the tooltip
    // delay.
    setMouseTracking(true);
    setAccessibleName(tooltip);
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
    // On false, the pending delay and the shown flag stay as they are.
    if (!_hover.setHovered(hovered))
        return;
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
    _tooltipTimer = Clock::current().singleShot(std::chrono::milliseconds(kTooltipDelayMs), [this] { showTooltip(); });
}

void PcToolIcon::mouseMoveEvent(QMouseEvent *event)
{
    // The tip waits for the pointer to rest, not merely to arrive.
    if (_hover.isHovered() && !_tooltipShown)
        restartTooltipDelay();
    QAbstractButton::mouseMoveEvent(event);
}

void PcToolIcon::showTooltip()
{
    _tooltipTimer.reset();
    if (!_hover.isHovered() || !isVisible())
        return;
    _tooltipShown = true;
    // The tip is anchored 4 px below the bottom centre, local point (16, 36) for a 32 px button.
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
    const qreal t = _hover.level();
    if (t > 0) {
        QColor fill = highlightFor(true, isDarkMode(this));
        // Scales the theme's own alpha by the fade level: at 0.5 the dark highlight drops from
        // 26/255 to about 13/255.
        fill.setAlphaF(fill.alphaF() * t);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(box, fill);
    }
    const qreal inset = (kSize - kGlyph) / 2.0;
    AppIcon::paint(p, _icon, QRectF(inset, inset, kGlyph, kGlyph), _color);
}
