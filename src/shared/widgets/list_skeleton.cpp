/*
 * Paints a fixed number of placeholder rows from the sizes in Look, taking its colours from the
 * theme at each paint.
 */
#include "shared/widgets/list_skeleton.h"

#include "core/theme/app_themes.h"

#include <QPainter>

namespace {

constexpr int kTextLeft = 72;

} // namespace

ListSkeleton::ListSkeleton(Look look, QWidget *parent)
    : QWidget(parent)
    , _look(std::move(look))
{
}

void ListSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkMode(this);
    const QColor block = dark ? QColor(0x2A, 0x2B, 0x3A) : QColor(0xEC, 0xEE, 0xF2);
    const QColor line = themeOf(this).dividerColor;
    const Look &l = _look;
    const int h = l.rowHeight;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < l.rows; ++i) {
        const int top = i * h;
        p.setBrush(block);
        p.drawEllipse(QRect(16, top + (h - l.avatar) / 2, l.avatar, l.avatar));
        // Title widths alternate: row 0 gets 100 px, row 1 gets 130.
        p.drawRoundedRect(QRect(kTextLeft, top + l.titleTop, i % 2 == 1 ? 130 : 100, 16), 4, 4);
        if (l.trailing)
            p.drawRoundedRect(QRect(width() - 16 - 40, top + l.titleTop, 40, 12), 4, 4);
        // The widths repeat: with two of them, row 3 takes the second, as 3 % 2 is 1. An empty
        // list gives width 0, which also keeps the modulo from dividing by zero.
        const int subtitle = l.subtitleWidths.isEmpty() ? 0 : l.subtitleWidths.at(i % l.subtitleWidths.size());
        p.drawRoundedRect(QRect(kTextLeft, top + l.subtitleTop, subtitle, l.subtitleHeight), 4, 4);
        p.fillRect(QRect(kTextLeft, top + h - 1, width() - kTextLeft, 1), line);
    }
}
