/*
 * Measures and paints the notice cards of a list view. One layout function works out every
 * rectangle of a card; sizeHint takes the row's height from it and paint draws into it, so both
 * must give it the same width and fonts. Pictures are asked for while painting, and a fallback is
 * drawn until one is there; when a picture's key is reported, the rows that use it are repainted.
 * Rows that aren't cards only take up height here.
 */
#include "features/discover/widgets/zorvin_notice_delegate.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/discover/widgets/zorvin_notice_list_model.h"
#include "shared/widgets/network_image_loader.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <climits>

namespace {

constexpr int kColumnGap = 12;
constexpr int kLineGap = 4;
constexpr int kHeartSize = 14;
constexpr int kHeartGap = 4;
constexpr int kTilePadding = 4;
// Shared by measuring in layoutFor and drawing in _paintCard; with different flags the text could
// wrap into more lines than its box has room for. Wrapping anywhere lets a long unbroken word go
// on to the next line.
constexpr int kContentFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere;

// This and the four font functions below serve both measuring and painting, so a size changed here
// stays the same for both.
QFont usernameFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 15, QFont::Bold);
}

QFont timeFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 12);
}

QFont actionFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 13);
}

QFont contentFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 14);
}

QFont posterFont(const QFont &base)
{
    return list_row_painting::pixelFont(base, 10);
}

// Twice the drawn side, so a picture stays sharp on a dense screen. The repaint callback builds
// its keys with this size too; if requests used another one, the keys wouldn't match and a loaded
// picture wouldn't repaint its row.
QSize decodeOf(int side)
{
    return {2 * side, 2 * side};
}

// Taken from the view and not from the option's rectangle, so that sizeHint and painting wrap the
// text at the same width. The rectangle serves only when the widget isn't an item view.
int viewportWidth(const QStyleOptionViewItem &option)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? view->viewport()->width() : option.rect.width();
}

} // namespace

ZorvinNoticeDelegate::ZorvinNoticeDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , _view(view)
    , _pictures(this, [this](const QString &key) {
        if (!_view)
            return;
        const auto *model = qobject_cast<const ZorvinNoticeListModel *>(_view->model());
        list_row_painting::repaintRowsInView(_view, [model, &key](int row) {
            // The row is checked against the model before rowAt, which is then asked only for rows
            // that exist.
            if (!model || row >= model->rowCount())
                return false;
            const ZorvinNoticeItem &item = model->rowAt(row).item;
            return key == NetworkImageLoader::cacheKey(item.avatar, decodeOf(kAvatarSize))
                || key == NetworkImageLoader::cacheKey(item.thumbnail, decodeOf(kThumbnailSize));
        });
    })
{
}

// Both actionColor and layoutFor ask this, so the red colour and the heart come together.
bool ZorvinNoticeDelegate::showsHeart(int noticeType)
{
    return noticeType == ZorvinNoticeItems::kLike;
}

QColor ZorvinNoticeDelegate::actionColor(int noticeType)
{
    return showsHeart(noticeType) ? QColor(0xF4, 0x43, 0x36) : QColor(0x21, 0x96, 0xF3);
}

// Reads only the left, top and width of the row, never its height; sizeHint depends on that, as it
// passes a height of 0 to learn the real one.
ZorvinNoticeCardLayout ZorvinNoticeDelegate::layoutFor(const ZorvinNoticeItem &item, const QRect &row, const QFont &base)
{
    ZorvinNoticeCardLayout l;
    // Paddings, both pictures, both gaps and one pixel of text. A narrower row gets a card that
    // runs past its edge, but the text column never drops below 1.
    const int minimum = 2 * kPadding + kAvatarSize + kThumbnailSize + 2 * kColumnGap + 1;
    const int w = std::max(row.width() - 2 * kGap, minimum);
    const int x0 = row.left() + kGap;
    const int y0 = row.top() + kGap;
    l.avatar = QRect(x0 + kPadding, y0 + kPadding, kAvatarSize, kAvatarSize);
    l.thumbnail = QRect(x0 + w - kPadding - kThumbnailSize, y0 + kPadding, kThumbnailSize, kThumbnailSize);
    // QRect::right() and bottom() name the last pixel inside, so the + 1 here and below gives the
    // first one outside.
    const int left = l.avatar.right() + 1 + kColumnGap;
    const int columnWidth = std::max(1, l.thumbnail.left() - kColumnGap - left);

    const QFontMetrics timeMetrics(timeFont(base));
    const int firstLine = std::max(QFontMetrics(usernameFont(base)).height(), timeMetrics.height());
    // The time gets its full width first and the name what remains, less a gap of 8. In a column
    // of 200 with a time 59 wide, the time takes 60 and the name 132.
    const int timeWidth = std::min(columnWidth, timeMetrics.horizontalAdvance(item.time) + 1);
    l.time = QRect(left + columnWidth - timeWidth, y0 + kPadding, timeWidth, firstLine);
    l.username = QRect(left, y0 + kPadding, std::max(0, columnWidth - timeWidth - 8), firstLine);

    const int actionTop = l.username.bottom() + 1 + kLineGap;
    // At least the heart's height, so the heart fits into the line even when the font is smaller.
    const int actionLine = std::max(QFontMetrics(actionFont(base)).height(), kHeartSize);
    int x = left;
    if (showsHeart(item.noticeType)) {
        l.heart = QRect(x, actionTop + (actionLine - kHeartSize) / 2, kHeartSize, kHeartSize);
        // Moves the text right by the heart's 14 and the gap of 4; without a heart it starts at
        // the column's edge and l.heart stays empty.
        x = l.heart.right() + 1 + kHeartGap;
    }
    l.action = QRect(x, actionTop, std::max(1, left + columnWidth - x), actionLine);
    int bottom = l.action.bottom() + 1;
    if (!item.content.isEmpty()) {
        // The box is given almost unlimited height so that only the width shapes the text. Half of
        // INT_MAX leaves room for sums on the coordinates without overflow.
        const int height = QFontMetrics(contentFont(base))
                               .boundingRect(QRect(0, 0, columnWidth, INT_MAX / 2), kContentFlags, item.content)
                               .height();
        l.content = QRect(left, bottom + kLineGap, columnWidth, height);
        bottom = l.content.bottom() + 1;
    }
    // The text may end above or below the pictures, so the lowest of the three decides; a short
    // notice still encloses its avatar and thumbnail.
    const int cardBottom = std::max({bottom, l.avatar.bottom() + 1, l.thumbnail.bottom() + 1}) + kPadding;
    l.card = QRect(x0, y0, w, cardBottom - y0);
    return l;
}

// Breaks the text into at most kPosterTextLines lines that fit the width. QTextLayout finds the
// breaks, and the last permitted line is cut by hand.
QStringList ZorvinNoticeDelegate::posterTextLines(const QString &text, const QFont &font, int width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == kPosterTextLines - 1) {
            // The last line takes the rest, cut to the width with an ellipsis.
            lines << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// An empty address gives nullopt without asking the loader. Callers treat nullopt and a null image
// alike: no picture to draw.
std::optional<QImage> ZorvinNoticeDelegate::_avatar(const ZorvinNoticeItem &item) const
{
    if (item.avatar.isEmpty())
        return std::nullopt;
    return _pictures.network(item.avatar, decodeOf(kAvatarSize));
}

std::optional<QImage> ZorvinNoticeDelegate::_thumbnail(const ZorvinNoticeItem &item) const
{
    if (item.thumbnail.isEmpty())
        return std::nullopt;
    return _pictures.network(item.thumbnail, decodeOf(kThumbnailSize));
}

// Goes through _avatar, so the answer matches what painting would show at this moment.
bool ZorvinNoticeDelegate::hasAvatarPicture(const ZorvinNoticeItem &item) const
{
    const std::optional<QImage> picture = _avatar(item);
    return picture && !picture->isNull();
}

bool ZorvinNoticeDelegate::hasThumbnailPicture(const ZorvinNoticeItem &item) const
{
    const std::optional<QImage> picture = _thumbnail(item);
    return picture && !picture->isNull();
}

QSize ZorvinNoticeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ZorvinNoticeListModel *>(index.model());
    if (!model)
        return {};
    const int width = viewportWidth(option);
    const ZorvinNoticeRow &row = model->rowAt(index.row());
    switch (row.kind) {
    case ZorvinNoticeRow::cardRow:
        // The layout starts at 0, so the card's bottom is the row's height. It includes the gap
        // above the card but none below; the next row brings its own.
        return {width, layoutFor(row.item, QRect(0, 0, width, 0), option.font).card.bottom() + 1};
    case ZorvinNoticeRow::spinnerRow:
        return {width, kGap + kSpinnerHeight};
    default:
        // Rows of any other kind are just an empty strip as high as one gap.
        return {width, kGap};
    }
}

void ZorvinNoticeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ZorvinNoticeListModel *>(index.model());
    // The other kinds get their height from sizeHint and are left unpainted here.
    if (!model || model->rowAt(index.row()).kind != ZorvinNoticeRow::cardRow)
        return;
    painter->save();
    _paintCard(*painter, option, model->rowAt(index.row()).item);
    painter->restore();
}

void ZorvinNoticeDelegate::_paintCard(QPainter &p, const QStyleOptionViewItem &option, const ZorvinNoticeItem &item) const
{
    const QWidget *w = option.widget;
    const AppTheme &theme = themeOf(w);
    // Uses the same width as sizeHint, since another one could wrap the content differently from
    // the height that was measured.
    const QRect row(option.rect.left(), option.rect.top(), viewportWidth(option), option.rect.height());
    const ZorvinNoticeCardLayout l = layoutFor(item, row, option.font);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.cardColor);
    p.drawRoundedRect(QRectF(l.card), kRadius, kRadius);

    const QColor grey = isDarkMode(w) ? QColor(0x3A, 0x3C, 0x4C) : QColor(0xE0, 0xE0, 0xE0);
    // The fallback runs under the same clip as the picture, so the grey square gets the same round
    // corners. The restore also undoes the fonts and pens a fallback has set.
    const auto paintRounded = [&p](const QRect &box, const std::optional<QImage> &picture,
                                   const std::function<void()> &fallback) {
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), kPictureRadius, kPictureRadius);
        p.setClipPath(clip);
        if (picture && !picture->isNull())
            list_row_painting::paintCover(p, box, *picture);
        else
            fallback();
        p.restore();
    };

    // An empty address, or one that does not load, shows the grey square with a person.
    paintRounded(l.avatar, _avatar(item), [&]() {
        p.fillRect(l.avatar, grey);
        AppIcon::paint(p, QStringLiteral("person"), QRectF(l.avatar).adjusted(10, 10, -10, -10), QColor(0x9E, 0x9E, 0x9E));
    });

    const QColor ink = theme.largeBodyColor;
    const QFont name = usernameFont(option.font);
    p.setFont(name);
    p.setPen(ink);
    p.drawText(l.username, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(name).elidedText(item.username, Qt::ElideRight, l.username.width()));
    p.setFont(timeFont(option.font));
    p.setPen(theme.ext.subTextColor);
    p.drawText(l.time, Qt::AlignRight | Qt::AlignVCenter, item.time);

    const QColor action = actionColor(item.noticeType);
    // Empty unless the notice is a like, as layoutFor sets the heart only then.
    if (!l.heart.isEmpty())
        AppIcon::paint(p, QStringLiteral("favorite"), QRectF(l.heart), action);
    const QFont actionLine = actionFont(option.font);
    p.setFont(actionLine);
    p.setPen(action);
    p.drawText(l.action, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(actionLine).elidedText(item.actionText, Qt::ElideRight, l.action.width()));

    // layoutFor leaves this rectangle empty when the notice has no text.
    if (!l.content.isEmpty()) {
        p.setFont(contentFont(option.font));
        p.setPen(ink);
        p.drawText(l.content, kContentFlags, item.content);
    }

    // No thumbnail, or one that does not load: the post's text on grey, "动态" without one.
    paintRounded(l.thumbnail, _thumbnail(item), [&]() {
        p.fillRect(l.thumbnail, grey);
        const QFont f = posterFont(option.font);
        const QRect inner = l.thumbnail.adjusted(kTilePadding, kTilePadding, -kTilePadding, -kTilePadding);
        const QStringList lines =
            posterTextLines(item.posterText.isEmpty() ? QStringLiteral("动态") : item.posterText, f, inner.width());
        const int lineHeight = QFontMetrics(f).height();
        // Centres the block of lines: two lines of 12 start 12 above the middle, three start 18
        // above it. The + 1 makes up for QRect::center() rounding towards the top when the height
        // is even.
        int y = inner.center().y() + 1 - int(lines.size()) * lineHeight / 2;
        p.setFont(f);
        p.setPen(isDarkMode(w) ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x75, 0x75, 0x75));
        for (const QString &line : lines) {
            p.drawText(QRect(inner.left(), y, inner.width(), lineHeight), Qt::AlignCenter, line);
            y += lineHeight;
        }
    });
}
