/*
 * Draws chat history hits straight onto the view, as rows or as grid cells depending on the mode
 * fixed at construction. Both sizeHint and paint pull a whole ChatHistoryRow from the model
 * through RowRole, and they share the font and width helpers so that the measured height fits the
 * text painted later. The keyword and fallback avatar are plain stored values: setting them
 * repaints nothing, so the view has to be updated for a change to show. setUpView ties the
 * delegate to the one view whose width it measures and whose viewport it refreshes when the
 * picture callback runs.
 */
#include "features/search/widgets/chat_history_delegate.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/search/models/search_rules.h"
#include "features/search/widgets/chat_history_model.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/search_widgets.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>

using list_row_painting::pixelFont;
using list_row_painting::withAlpha;

namespace {

constexpr int kRowPadding = 12;
constexpr int kNamePx = 14;
constexpr int kContentPx = 13;

// Shared by the measuring in timeWidth and the drawing in _paintRow, so the reserved column and
// the painted time use the same font.
QFont timeFontOf(const QFont &base)
{
    return pixelFont(base, 12);
}

// As wide as the longest time a hit shows, a full date with its clock.
int timeWidth(const QFont &base)
{
    return QFontMetrics(timeFontOf(base)).horizontalAdvance(QStringLiteral("0000-00-00 00:00")) + 2;
}

} // namespace

ChatHistoryDelegate::ChatHistoryDelegate(Mode mode, QObject *parent)
    : QStyledItemDelegate(parent)
    , _mode(mode)
    , _pictures(this, [this](const QString &) {
        // Null until setUpView runs, and null again once the view is destroyed, so a late callback
        // does nothing.
        if (_view)
            _view->viewport()->update();
    })
{
}

int ChatHistoryDelegate::cellSide(int viewportWidth)
{
    // Spacing sits on both sides of every cell, and the view's layout wants a little room
    // beyond that before it fits a third cell on a line.
    return qMax(40, (viewportWidth - 4 * kGridGap) / 3);
}

void ChatHistoryDelegate::setUpView(QListView *view)
{
    // The view does not take ownership of its delegate, so this object has to be kept alive
    // elsewhere, for instance by its parent.
    _view = view;
    view->setItemDelegate(this);
    list_row_painting::setUpPaintedList(view);
    view->viewport()->setCursor(Qt::PointingHandCursor);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
    if (_mode == Mode::grid) {
        view->setViewMode(QListView::IconMode);
        view->setFlow(QListView::LeftToRight);
        view->setWrapping(true);
        // Icon mode lets items be dragged about by default; static movement pins the cells to
        // their places.
        view->setMovement(QListView::Static);
        // Holds because a cell's size depends on the viewport width alone, never on the hit. List
        // rows differ in height with their summaries, so list mode leaves this unset.
        view->setUniformItemSizes(true);
        view->setSpacing(kGridGap / 2);
    }
}

// What remains for the name and summary between the avatar and the time column. With a time 110 px
// wide, a 360 px viewport leaves 360 - 32 - 44 - 12 - 110 = 162 px. Wrapping depends on this
// width, so sizeHint and _paintRow both take it from here; separate sums could make the summary
// wrap into more lines than the row has room for.
int ChatHistoryDelegate::_textWidth(const QFont &base) const
{
    const int width = _view ? _view->viewport()->width() : 360;
    return qMax(40, width - 2 * kInset - kAvatarSize - 12 - timeWidth(base));
}

QSize ChatHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (_mode == Mode::grid) {
        const int side = cellSide(_view ? _view->viewport()->width() : 360);
        return {side, side};
    }
    const auto row = index.data(ChatHistoryModel::RowRole).value<ChatHistoryRow>();
    const int nameHeight = QFontMetrics(pixelFont(option.font, kNamePx, QFont::Bold)).height();
    const int text = HighlightedText::height(row.summary, pixelFont(option.font, kContentPx), _textWidth(option.font), 0);
    const int width = _view ? _view->viewport()->width() : option.rect.width();
    // The avatar sets the minimum. With a 17 px name, a 16 px summary needs 17 + 4 + 16 = 37, less
    // than 44, so the row is 44 + 24 = 68 px; a 48 px summary needs 69 and makes it 93 px.
    return {width, qMax(kAvatarSize, nameHeight + 4 + text) + 2 * kRowPadding};
}

std::optional<QImage> ChatHistoryDelegate::_picture(const QString &source, QSize decode) const
{
    // A local source is a file this client wrote for the account's own message.
    return _pictures.networkOrFile(source, decode);
}

void ChatHistoryDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // _paintCell sets a clip and brush without undoing them, so this pair is what keeps them from
    // leaking into the next item.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (_mode == Mode::grid)
        _paintCell(p, option, index);
    else
        _paintRow(p, option, index);
    p->restore();
}

void ChatHistoryDelegate::_paintFallback(QPainter *p, const QRect &box, const QColor &primary) const
{
    // Until the group's picture is available the code falls through to the icon; the repaint
    // callback gives it another try later.
    if (_groupAvatar.startsWith(QLatin1String("http"))) {
        if (const std::optional<QImage> group = _pictures.network(_groupAvatar, OrvaneAvatar::decodeSizeFor(kAvatarSize))) {
            list_row_painting::paintCover(*p, box, *group);
            return;
        }
    }
    p->fillRect(box, withAlpha(primary, 0.1));
    // Insetting by 11 on each side leaves a 22 px icon centred in the 44 px avatar.
    AppIcon::paint(*p, _isGroup ? QStringLiteral("group") : QStringLiteral("person"),
                   QRectF(box).adjusted(11, 11, -11, -11), primary);
}

void ChatHistoryDelegate::_paintRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto row = index.data(ChatHistoryModel::RowRole).value<ChatHistoryRow>();
    const bool dark = isDarkMode(option.widget);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const QRect rect = option.rect;
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(rect, withAlpha(theme.primaryColor, 0.06));

    const QRect avatar(rect.left() + kInset, rect.top() + kRowPadding, kAvatarSize, kAvatarSize);
    QPainterPath clip;
    clip.addRoundedRect(avatar, 8, 8);
    // This inner save confines the rounded clip to the avatar; without the matching restore the
    // name, summary and time would be cut away.
    p->save();
    p->setClipPath(clip);
    const std::optional<QImage> picture = row.avatar.startsWith(QLatin1String("http"))
        ? _pictures.network(row.avatar, OrvaneAvatar::decodeSizeFor(kAvatarSize))
        : std::nullopt;
    if (picture && !picture->isNull())
        list_row_painting::paintCover(*p, avatar, *picture);
    else
        _paintFallback(p, avatar, theme.primaryColor);
    p->restore();

    // QRect::right() is the last pixel inside the rectangle, hence the + 1 before the 12 px gap.
    // For a row starting at 0 the avatar covers 16 to 59 and the text starts at 72, the same
    // offset _textWidth subtracts.
    const int left = avatar.right() + 1 + 12;
    const QFont nameFont = pixelFont(option.font, kNamePx, QFont::Bold);
    const QFont timeFont = timeFontOf(option.font);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int textWidth = _textWidth(option.font);
    p->setFont(nameFont);
    p->setPen(theme.largeBodyColor);
    p->drawText(QRect(left, avatar.top(), textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(row.senderName, Qt::ElideRight, textWidth));
    // The font, width and final 0 repeat those of the height call in sizeHint and have to change
    // together with them. The box may reach below the row, since the row was already sized to hold
    // the text.
    HighlightedText::paint(*p, QRect(left, avatar.top() + nameHeight + 4, textWidth, rect.height()), row.summary,
                           pixelFont(option.font, kContentPx), theme.mediumBodyColor,
                           SearchRules::highlightFormats(row.summary, _keyword, SearchRules::historyHighlightColor()),
                           0);
    p->setFont(timeFont);
    p->setPen(QColor(0x99, 0x99, 0x99));
    const int time = timeWidth(option.font);
    p->drawText(QRect(rect.right() - kInset - time, avatar.top(), time, nameHeight), Qt::AlignRight | Qt::AlignVCenter,
                row.time);
    p->setPen(QPen(theme.dividerColor, 0.5));
    // bottom() is the last pixel row inside the item, so adding 0.5 puts the line through that
    // row's centre: in a row covering 0 to 67 it runs at 67.5 and stays within the item. It begins
    // at the text, leaving the avatar column without a divider.
    p->drawLine(QPointF(left, rect.bottom() + 0.5), QPointF(rect.right(), rect.bottom() + 0.5));
}

void ChatHistoryDelegate::_paintCell(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto row = index.data(ChatHistoryModel::RowRole).value<ChatHistoryRow>();
    const QRect cell = option.rect;
    QPainterPath clip;
    clip.addRoundedRect(cell, 8, 8);
    p->setClipPath(clip);
    const QColor grey(0x80, 0x80, 0x80, 0x40);
    const QRectF iconBox(cell.center().x() - 14, cell.center().y() - 14, 28, 28);
    // A hit without a picture source gets the plain image icon; one whose source yields no image
    // at this moment gets the broken one.
    if (row.picture.isEmpty()) {
        p->fillRect(cell, grey);
        AppIcon::paint(*p, QStringLiteral("image"), iconBox, QColor(0x99, 0x99, 0x99));
    } else if (const std::optional<QImage> picture = _picture(row.picture, cell.size() * 2)) {
        list_row_painting::paintCover(*p, cell, *picture);
    } else {
        p->fillRect(cell, grey);
        AppIcon::paint(*p, QStringLiteral("broken_image"), iconBox, QColor(0x99, 0x99, 0x99));
    }
    // Painted after the picture or placeholder, so the one-third black veil darkens either of them
    // and the white arrow stays readable on a bright frame.
    if (row.video) {
        p->fillRect(cell, QColor(0, 0, 0, 0x55));
        AppIcon::paint(*p, QStringLiteral("play_arrow"),
                       QRectF(cell.center().x() - 16, cell.center().y() - 16, 32, 32), Qt::white);
    }
    if (!row.gridLabel.isEmpty()) {
        const QFont font = pixelFont(option.font, 10);
        // The 8 px are 4 px of padding on each side of the text. In a cell covering 0 to 108, a 24
        // px text makes a 32 px label from 72 to 104, 4 px short of the last pixel.
        const int w = QFontMetrics(font).horizontalAdvance(row.gridLabel) + 8;
        const QRectF label(cell.right() - 4 - w, cell.bottom() - 4 - 16, w, 16);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0, 0, 0, 0x99));
        p->drawRoundedRect(label, 4, 4);
        p->setFont(font);
        // The pen was switched off to give the label no outline, and text drawn without a pen
        // would not appear.
        p->setPen(Qt::white);
        p->drawText(label, Qt::AlignCenter, row.gridLabel);
    }
}
