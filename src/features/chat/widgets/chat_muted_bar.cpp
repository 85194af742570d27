/*
 * Paints a lock mark and a one-line reason, centred together as one group, on the card colour with
 * a divider along the top.
 */
#include "features/chat/widgets/chat_muted_bar.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QPainter>

ChatMutedBar::ChatMutedBar(QString reasonText, QWidget *parent)
    : QWidget(parent)
    , _reason(std::move(reasonText))
{
    setFixedHeight(kHeight);
}

void ChatMutedBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = themeOf(this);
    p.fillRect(rect(), theme.cardColor);
    p.fillRect(QRect(0, 0, width(), 1), theme.dividerColor);
    QFont f = font();
    f.setPixelSize(14);
    p.setFont(f);
    const QColor muted = theme.ext.subTextColor;
    const int textW = QFontMetrics(f).horizontalAdvance(_reason);
    const int iconSize = 16;
    // Mark, 6-pixel gap and text are centred as one: at width 360 with text 100 wide, the mark
    // starts at 119 and the text at 141.
    const int left = (width() - (iconSize + 6 + textW)) / 2;
    AppIcon::paint(p, QStringLiteral("lock"), QRectF(left, (height() - iconSize) / 2.0, iconSize, iconSize), muted);
    p.setPen(muted);
    p.drawText(QRect(left + iconSize + 6, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, _reason);
}
