/*
 * Draws a one-line banner and turns a left click on it into tapped. Label, colour and chevron are
 * fixed at construction, while the text comes from subclasses through the protected setLine, which
 * also decides whether the banner is visible.
 */
#include "features/chat/widgets/chat_banner.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ChatBanner::ChatBanner(QString label, QColor labelColor, bool chevron, QWidget *parent)
    : QWidget(parent)
    , _label(std::move(label))
    , _labelColor(labelColor)
    , _chevron(chevron)
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // An explicit hide keeps the banner from appearing along with its parent before a line has
    // been set.
    hide();
}

void ChatBanner::setLine(const std::optional<QString> &line)
{
    _line = line.value_or(QString());
    // Visibility depends on whether there is a value, not on its length: an empty string still
    // shows the banner with its label alone.
    setVisible(line.has_value());
    update();
}

void ChatBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = themeOf(this);
    QColor surface = theme.cardColor;
    surface.setAlphaF(theme.isDark ? 0.85 : 0.92);
    p.fillRect(rect(), surface);

    QFont labelFont = font();
    labelFont.setPixelSize(11);
    labelFont.setWeight(QFont::DemiBold);
    const QFontMetrics lm(labelFont);
    const QRectF pill(12, (height() - 20) / 2.0, lm.horizontalAdvance(_label) + 12, 20);
    QColor tint = _labelColor;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(pill, 4, 4);
    p.setFont(labelFont);
    p.setPen(_labelColor);
    p.drawText(pill, Qt::AlignCenter, _label);

    // Keeps 32 pixels free for the chevron, which covers width - 28 to width - 10. At a width of
    // 360 with a pill ending at 64, the text runs from 72 to 328, and the chevron starts at 332.
    const int right = _chevron ? width() - 32 : width() - 12;
    QFont textFont = font();
    textFont.setPixelSize(13);
    p.setFont(textFont);
    p.setPen(theme.mediumBodyColor);
    const QRect textBox(int(pill.right()) + 8, 0, std::max(0, right - int(pill.right()) - 8), height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(textFont).elidedText(_line, Qt::ElideRight, textBox.width()));
    if (_chevron)
        AppIcon::paint(p, QStringLiteral("chevron_right"), QRectF(width() - 28, (height() - 18) / 2.0, 18, 18),
                       theme.ext.subTextColor);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme.dividerColor);
}

void ChatBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that took the press also gets the release, even outside its bounds, so dragging
    // off the banner before letting go does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}
