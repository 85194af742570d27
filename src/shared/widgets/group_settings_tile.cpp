/*
 * Paints a settings row by hand: a title with an optional subtitle on the left, and optional text,
 * icon and chevron on the right. Painting runs from the right edge inwards, each trailing part
 * using up some width, and the title and subtitle get what is left. A left click released inside
 * the row runs the callback.
 */
#include "shared/widgets/group_settings_tile.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/list_row_painting.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

QColor subtle(const QWidget *w)
{
    return themeExt(w).subTextColor;
}

} // namespace

GroupSettingsTile::GroupSettingsTile(QString title, std::function<void()> onTap, Options options, QWidget *parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _onTap(std::move(onTap))
    , _options(std::move(options))
{
    setCursor(Qt::PointingHandCursor);
    // Depends on _options being set already, since a subtitle raises the height from 52 to 72.
    setMinimumHeight(sizeHint().height());
    setAccessibleName(_title);
}

QSize GroupSettingsTile::sizeHint() const
{
    return {320, _options.subtitle.isEmpty() ? 52 : 72};
}

void GroupSettingsTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Marks the right edge of the free space. At 320 px wide it starts at 304, drops to 282 after
    // a chevron and to 258 after an icon as well.
    int right = width() - 16;
    if (_options.showChevron) {
        AppIcon::paint(p, QStringLiteral("chevron_right"), QRectF(right - 18, (height() - 18) / 2.0, 18, 18),
                       subtle(this));
        right -= 22;
    }
    if (!_options.trailingIcon.isEmpty()) {
        AppIcon::paint(p, _options.trailingIcon, QRectF(right - 18, (height() - 18) / 2.0, 18, 18), subtle(this));
        right -= 24;
    }
    int trailingWidth = 0;
    if (!_options.trailingText.isEmpty()) {
        p.setFont(list_row_painting::pixelFont(font(), 14));
        // The cap keeps a long trailing text from taking the title's room. The width is then
        // measured on the shortened text, so short values use only what they need.
        const QString shown =
            p.fontMetrics().elidedText(_options.trailingText, Qt::ElideRight, kTrailingTextWidth);
        trailingWidth = p.fontMetrics().horizontalAdvance(shown);
        p.setPen(subtle(this));
        p.drawText(QRect(right - trailingWidth, 0, trailingWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
                   shown);
        right -= trailingWidth + 8;
    }
    const int left = 16;
    // In a very narrow row the trailing parts can pass the left margin; the clamp keeps the width
    // from going negative.
    const int textWidth = std::max(0, right - left);
    // An invalid QColor means no title colour was chosen, and the palette's text colour is used.
    p.setPen(_options.titleColor.isValid() ? _options.titleColor : palette().color(QPalette::WindowText));
    p.setFont(list_row_painting::pixelFont(font(), 15));
    if (_options.subtitle.isEmpty()) {
        p.drawText(QRect(left, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(_title, Qt::ElideRight, textWidth));
        return;
    }
    p.drawText(QRect(left, 10, textWidth, 22), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(_title, Qt::ElideRight, textWidth));
    p.setFont(list_row_painting::pixelFont(font(), 13));
    p.setPen(subtle(this));
    // Two lines at most: the second one ends in an ellipsis when the text goes on.
    const QFontMetrics fm = p.fontMetrics();
    // Line breaks become spaces because the text is split by measured width, not by its own lines.
    const QString text = QString(_options.subtitle).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString first = text;
    int cut = text.size();
    // Drops one character at a time until the rest fits, so the break can fall inside a word. When
    // the whole text fits, cut stays at its end, the second part is empty and only one line is
    // drawn.
    while (cut > 0 && fm.horizontalAdvance(text.left(cut)) > textWidth)
        --cut;
    first = text.left(cut);
    const QString second = fm.elidedText(text.mid(cut), Qt::ElideRight, textWidth);
    p.drawText(QRect(left, 34, textWidth, 17), Qt::AlignVCenter | Qt::AlignLeft, first);
    if (!second.isEmpty())
        p.drawText(QRect(left, 51, textWidth, 17), Qt::AlignVCenter | Qt::AlignLeft, second);
}

void GroupSettingsTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Calling an empty std::function throws, so a row without a callback ignores the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}
