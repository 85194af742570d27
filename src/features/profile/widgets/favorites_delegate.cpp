/*
 * Measures and paints the favorites' cards directly on the list's viewport. sizeHint and paint
 * both take their boxes from layoutOf, which asks contentHeight for the part that depends on the
 * record's kind; _paintContent then draws inside that box. Heights and drawing are separate
 * switches over the same kinds, so a change to one needs the matching change in the other.
 * Pictures come from _pictures, whose callback repaints the view that the first paint remembered.
 */
#include "features/profile/widgets/favorites_delegate.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

using Kind = FavoritesRules::Card::Kind;
using Placeholder = FavoritesRules::Card::Placeholder;
using list_row_painting::pixelFont;
using list_row_painting::withAlpha;

namespace {

constexpr int kMarkGap = 12;
constexpr int kRadius = 12;
constexpr int kMediaRadius = 8;
constexpr int kRecordHeader = 22;
constexpr int kRecordGap = 8;
constexpr int kPanelPadding = 10;
constexpr int kCountLine = 18;
const QColor kSelectedBlue(0x21, 0x96, 0xF3);
const QColor kPlayingGreen(0x4C, 0xAF, 0x50);
const QColor kEmojiOrange(0xFF, 0x98, 0x00);

// With kTextPx at 15 this is 21 px for a line, whatever height the font itself reports.
int lineHeight()
{
    return int(std::lround(FavoritesDelegate::kTextPx * 1.4));
}

// The wrapped lines of a text card at a fixed line height of 1.4.
int layOut(QTextLayout &layout, int width)
{
    QTextOption option;
    // Breaks inside a word when it has to, so a long link without spaces stays within the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the height is read below, since it decides which text
        // falls on the line. At least 1 keeps a very narrow view from passing zero or less.
        line.setLineWidth(qMax(1, width));
        // Centres the font's own line height in the fixed slot: the third line, 18 px high, goes
        // to 2 * 21 + 1.5 = 43.5.
        line.setPosition(QPointF(0, lines * lineHeight() + (lineHeight() - line.height()) / 2));
        ++lines;
    }
    layout.endLayout();
    // An empty layout still counts as one line, so the content box never has height 0.
    return qMax(1, lines) * lineHeight();
}

// Twice the drawn side, so a 120 px box asks for 240 x 240 and has enough pixels for a screen
// scale of 2.
QSize decodeSize(int side)
{
    return {side * 2, side * 2};
}

QString placeholderIcon(Placeholder placeholder)
{
    switch (placeholder) {
    case Placeholder::camera:
        return QStringLiteral("videocam");
    case Placeholder::emoji:
        return QStringLiteral("emoji_emotions");
    case Placeholder::group:
        return QStringLiteral("group");
    case Placeholder::person:
        return QStringLiteral("person");
    case Placeholder::picture:
        break;
    }
    return QStringLiteral("image");
}

// Size hints are asked for before a row has its final rectangle, so the viewport's width comes
// first, then the rectangle's, and 360 when neither is known.
int viewWidth(const QStyleOptionViewItem &option)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width() > 0 ? option.rect.width() : 360;
}

} // namespace

// The callback ignores which url arrived and repaints the whole viewport, because several rows may
// show the same picture.
FavoritesDelegate::FavoritesDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) { _repaint(); })
{
}

void FavoritesDelegate::setUpView(QListView *view, FavoritesDelegate *delegate)
{
    // A view does not take ownership of its delegate, so the caller keeps the delegate alive for
    // as long as the view uses it.
    view->setItemDelegate(delegate);
    list_row_painting::setUpPaintedList(view);
    // Cards differ in height; with uniform sizes the view would give every row the height of one.
    // Set after setUpPaintedList, so this value stands whatever that call chose.
    view->setUniformItemSizes(false);
    view->viewport()->setCursor(Qt::PointingHandCursor);
    // Neither the view nor its viewport fills itself, so what lies behind the list shows between
    // the cards.
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
}

// A text of 4000 characters stays whole, one of 4001 becomes its first 4000 and an ellipsis.
// Measuring and painting both go through here, so they work on the same string.
QString FavoritesDelegate::shownText(const QString &text)
{
    return text.size() > kMaxShownTextChars ? text.left(kMaxShownTextChars) + QStringLiteral("…") : text;
}

// Only text depends on the width and font. The other kinds have fixed heights or count single
// lines, which is enough because those lines are elided and never wrap.
int FavoritesDelegate::contentHeight(const FavoriteRow &row, int width, const QFont &font)
{
    switch (row.card.kind) {
    case Kind::image:
    case Kind::video:
        return kMediaSide;
    case Kind::sticker:
        return kStickerSide;
    case Kind::voice:
        return kVoiceButton;
    case Kind::groupInvite:
    case Kind::groupCard:
    case Kind::contactCard:
        return kCardAvatar;
    // Three preview lines and a count give 22 + 8 + 20 + 60 + 18 = 128 px; _paintContent stacks
    // the same parts in the same order.
    case Kind::forwardRecord:
        return kRecordHeader + kRecordGap + kPanelPadding * 2 + int(row.card.previewLines.size()) * kPreviewLine
               + (row.card.count.isEmpty() ? 0 : kCountLine);
    case Kind::text: {
        QTextLayout layout(shownText(row.card.text), pixelFont(font, kTextPx));
        return layOut(layout, width);
    }
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new kind is not handled.
    return kMediaSide;
}

// Works from the outside in for the widths and from the inside out for the heights. An image row
// 360 px wide with a mark has a 336 px card and 336 - 24 - 34 = 278 px for its content; the card
// is 24 + 120 + 8 + 18 = 170 px high and the row 182.
FavoritesDelegate::Layout FavoritesDelegate::layoutOf(const FavoriteRow &row, const QRect &rowRect, const QFont &font)
{
    Layout l;
    const int cardWidth = rowRect.width() - 2 * kOuterH;
    int inner = cardWidth - 2 * kPadding;
    // The mark takes 34 px from the content, so a text card can wrap into more lines and grow when
    // the marks appear.
    if (row.showsMark)
        inner -= kMark + kMarkGap;
    const int content = contentHeight(row, qMax(1, inner), font);
    const int cardHeight = kPadding * 2 + content + kFooterGap + kFooterHeight;
    l.card = QRect(rowRect.left() + kOuterH, rowRect.top() + kOuterV, cardWidth, cardHeight);
    int left = l.card.left() + kPadding;
    if (row.showsMark) {
        l.mark = QRect(left, l.card.top() + (cardHeight - kMark) / 2, kMark, kMark);
        left += kMark + kMarkGap;
    }
    l.content = QRect(left, l.card.top() + kPadding, qMax(1, inner), content);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to start below it before
    // the gap.
    l.footer = QRect(left, l.content.bottom() + 1 + kFooterGap, qMax(1, inner), kFooterHeight);
    l.height = cardHeight + 2 * kOuterV;
    return l;
}

QSize FavoritesDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto row = index.data(FavoritesListModel::RowRole).value<FavoriteRow>();
    const int width = viewWidth(option);
    // The rectangle's height may be 0 here, because layoutOf reads only its position and width and
    // works out the height itself.
    return {width, layoutOf(row, QRect(0, 0, width, 0), option.font).height};
}

// Does nothing before the first paint or after the view is gone, since the QPointer is null in
// both cases.
void FavoritesDelegate::_repaint() const
{
    if (_view)
        _view->viewport()->update();
}

void FavoritesDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option carries the widget as const, but asking it to update needs a mutable pointer. The
    // first view painted is the one kept, so a delegate serves a single view.
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const auto row = index.data(FavoritesListModel::RowRole).value<FavoriteRow>();
    const bool dark = isDarkMode(option.widget);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const Layout l = layoutOf(row, option.rect, option.font);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(theme.cardColor);
    p->drawRoundedRect(l.card, kRadius, kRadius);
    // The hover tint is a second pass of 4 % primary colour over the card, so the card's own
    // colour still shows through.
    if (option.state & QStyle::State_MouseOver) {
        p->setBrush(withAlpha(theme.ext.primaryColor, 0.04));
        p->drawRoundedRect(l.card, kRadius, kRadius);
    }

    if (!l.mark.isEmpty()) {
        if (row.selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(kSelectedBlue);
            p->drawEllipse(l.mark);
            AppIcon::paint(*p, QStringLiteral("check"), QRectF(l.mark).adjusted(4, 4, -4, -4), Qt::white);
        } else {
            p->setPen(QPen(theme.hintColor, 1.5));
            p->setBrush(Qt::NoBrush);
            // Pulled in by half of the 1.5 px pen, so the ring's outer edge stays within the
            // mark's 22 px.
            p->drawEllipse(QRectF(l.mark).adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }

    _paintContent(*p, row, l.content, option);

    const QFont footerFont = pixelFont(option.font, 12);
    p->setFont(footerFont);
    p->setPen(theme.hintColor);
    const QFontMetrics fm(footerFont);
    // Room for the time and a 12 px gap is taken from the source first, so a long source is elided
    // rather than running under the time.
    const int timeRoom = row.time.isEmpty() ? 0 : fm.horizontalAdvance(row.time) + 12;
    const QRect sourceBox = l.footer.adjusted(0, 0, -timeRoom, 0);
    p->drawText(sourceBox, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(row.source, Qt::ElideRight, sourceBox.width()));
    if (!row.time.isEmpty())
        p->drawText(l.footer, Qt::AlignRight | Qt::AlignVCenter, row.time);
    p->restore();
}

// Draws the picture, or the placeholder when the url is empty or no usable image is at hand. The
// result tells the caller which one it was, and the video card needs that for its play badge.
bool FavoritesDelegate::_paintPicture(QPainter &p, const QRect &box, const QString &url, bool fit,
                                      Placeholder placeholder, bool dark) const
{
    // The width alone is enough for the decode size, as each caller passes a square box.
    const std::optional<QImage> picture = url.isEmpty() ? std::nullopt : _pictures.network(url, decodeSize(box.width()));
    QPainterPath clip;
    clip.addRoundedRect(box, kMediaRadius, kMediaRadius);
    p.save();
    p.setClipPath(clip);
    if (picture && !picture->isNull()) {
        // Fitting shows the whole picture: 200 x 100 in a 100 px box becomes 100 x 50, centred.
        // The other branch fills the box, with its rounded corners coming from the clip.
        if (fit) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSizeF s = QSizeF(picture->size()).scaled(QSizeF(box.size()), Qt::KeepAspectRatio);
            p.drawImage(QRectF(QRectF(box).center() - QPointF(s.width() / 2, s.height() / 2), s), *picture);
        } else {
            list_row_painting::paintCover(p, box, *picture);
        }
    } else {
        p.fillRect(box, dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xEE, 0xEE, 0xEE));
        // Two fifths of the shorter side: 48 px in a 120 px box, 17 px in a 44 px avatar.
        const int side = qMin(box.width(), box.height()) * 2 / 5;
        const QRectF icon(QRectF(box).center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side));
        const QColor colour = placeholder == Placeholder::emoji ? kEmojiOrange : QColor(0xBD, 0xBD, 0xBD);
        AppIcon::paint(p, placeholderIcon(placeholder), icon, colour);
    }
    p.restore();
    return picture && !picture->isNull();
}

void FavoritesDelegate::_paintContent(QPainter &p, const FavoriteRow &row, const QRect &box,
                                      const QStyleOptionViewItem &option) const
{
    const bool dark = isDarkMode(option.widget);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const FavoritesRules::Card &card = row.card;
    const QColor textColour = theme.largeBodyColor;
    switch (card.kind) {
    case Kind::image:
        _paintPicture(p, QRect(box.topLeft(), QSize(kMediaSide, kMediaSide)), card.picture, false, card.placeholder(), dark);
        return;
    case Kind::sticker:
        _paintPicture(p, QRect(box.topLeft(), QSize(kStickerSide, kStickerSide)), card.picture, true, card.placeholder(),
                      dark);
        return;
    case Kind::video: {
        const QRect cover(box.topLeft(), QSize(kMediaSide, kMediaSide));
        // Without a cover the camera placeholder says it all.
        if (!_paintPicture(p, cover, card.picture, false, card.placeholder(), dark))
            return;
        const QRect badge(cover.center() - QPoint(kPlayBadge / 2, kPlayBadge / 2), QSize(kPlayBadge, kPlayBadge));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 128));
        p.drawEllipse(badge);
        AppIcon::paint(p, QStringLiteral("play_arrow"), QRectF(badge).adjusted(8, 8, -8, -8), Qt::white);
        return;
    }
    case Kind::voice: {
        int left = box.left();
        // Without a duration the button starts at the left edge of the content.
        if (!card.duration.isEmpty()) {
            const QFont bold = pixelFont(option.font, kTextPx, QFont::Bold);
            p.setFont(bold);
            p.setPen(textColour);
            const int w = QFontMetrics(bold).horizontalAdvance(card.duration);
            p.drawText(QRect(left, box.top(), w, kVoiceButton), Qt::AlignLeft | Qt::AlignVCenter, card.duration);
            left += w + 12;
        }
        // The 18 px inset below leaves a 28 px icon in the 64 px button.
        const QRect button(left, box.top(), kVoiceButton, kVoiceButton);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(row.playing ? kPlayingGreen : theme.ext.primaryColor, 0.12));
        p.drawEllipse(button);
        AppIcon::paint(p, row.playing ? QStringLiteral("pause") : QStringLiteral("volume_up"),
                       QRectF(button).adjusted(18, 18, -18, -18), row.playing ? kPlayingGreen : theme.ext.primaryColor);
        return;
    }
    case Kind::forwardRecord: {
        const QRect header(box.left(), box.top(), box.width(), kRecordHeader);
        AppIcon::paint(p, QStringLiteral("chat"), QRectF(header.left(), header.top() + 2, 18, 18), theme.ext.primaryColor);
        const QFont bold = pixelFont(option.font, kTextPx, QFont::Bold);
        p.setFont(bold);
        p.setPen(textColour);
        const QRect title = header.adjusted(24, 0, 0, 0);
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(bold).elidedText(card.title, Qt::ElideRight, title.width()));
        // Takes what the header and gap leave of the content box: of 128 px, 128 - 22 - 8 = 98,
        // which holds the two paddings, three preview lines and the count.
        const QRect panel(box.left(), header.bottom() + 1 + kRecordGap, box.width(),
                          box.bottom() - header.bottom() - kRecordGap);
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(255, 255, 255, 16) : QColor(0, 0, 0, 10));
        p.drawRoundedRect(panel, 6, 6);
        const QFont lineFont = pixelFont(option.font, 13);
        const QFontMetrics fm(lineFont);
        p.setFont(lineFont);
        p.setPen(theme.ext.subTextColor);
        int y = panel.top() + kPanelPadding;
        const int w = panel.width() - 2 * kPanelPadding;
        for (const QString &line : card.previewLines) {
            p.drawText(QRect(panel.left() + kPanelPadding, y, w, kPreviewLine), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(line, Qt::ElideRight, w));
            y += kPreviewLine;
        }
        if (!card.count.isEmpty()) {
            p.setFont(pixelFont(option.font, 12));
            p.setPen(theme.hintColor);
            p.drawText(QRect(panel.left() + kPanelPadding, y, w, kCountLine), Qt::AlignLeft | Qt::AlignVCenter, card.count);
        }
        return;
    }
    case Kind::groupInvite:
    case Kind::groupCard:
    case Kind::contactCard: {
        const QRect avatar(box.topLeft(), QSize(kCardAvatar, kCardAvatar));
        _paintPicture(p, avatar, card.picture, false, card.placeholder(), dark);
        const QRect texts = box.adjusted(kCardAvatar + 12, 0, 0, 0);
        const QFont bold = pixelFont(option.font, kTextPx, QFont::Bold);
        p.setFont(bold);
        p.setPen(textColour);
        const bool twoLines = !card.subtitle.isEmpty();
        // In a 44 px box the title sits on the bottom of the upper 22 px and the subtitle starts
        // at 24, so the two lines meet around the middle. A title alone is centred over the full
        // height.
        const QRect titleBox = twoLines ? texts.adjusted(0, 0, 0, -texts.height() / 2) : texts;
        p.drawText(titleBox, Qt::AlignLeft | (twoLines ? Qt::AlignBottom : Qt::AlignVCenter),
                   QFontMetrics(bold).elidedText(card.title, Qt::ElideRight, texts.width()));
        if (twoLines) {
            const QFont small = pixelFont(option.font, 13);
            p.setFont(small);
            p.setPen(theme.ext.subTextColor);
            p.drawText(texts.adjusted(0, texts.height() / 2 + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                       QFontMetrics(small).elidedText(card.subtitle, Qt::ElideRight, texts.width()));
        }
        return;
    }
    case Kind::text: {
        // Same string, font, width and layOut as in contentHeight; if one of them differed, lines
        // could be cut off or leave a gap.
        QTextLayout layout(shownText(card.text), pixelFont(option.font, kTextPx));
        layOut(layout, box.width());
        p.setPen(textColour);
        p.save();
        // Glyphs reaching past the measured box are cut instead of running into the footer.
        p.setClipRect(box);
        layout.draw(&p, box.topLeft());
        p.restore();
        return;
    }
    }
}
