/*
 * Turns group application records into rows, paints them as cards and draws the placeholder for an
 * empty list. setRecords() reduces the JSON to texts, a status and a key, so painting reads no
 * JSON. buttonRect() serves both paint() and actionAt(), so a tap meets the button where it was
 * drawn. Pictures may arrive after a paint: paint() notes the view it draws for, and the picture
 * callback repaints that view.
 */
#include "features/group/widgets/group_application_list.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QAbstractItemView>

#include <algorithm>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace GroupApplicationRows;

namespace {

constexpr int kButtonWidth = 56;
constexpr int kButtonHeight = 30;
constexpr int kButtonGap = 8;
const QColor kGreen(0x07, 0xC1, 0x60);

// The card inside a row's rectangle. Two neighbouring cards end up 12 pixels apart, 6 from each
// row, and an 88 pixel row holds a 76 pixel card.
QRect cardOf(const QRect &row)
{
    return row.adjusted(12, 6, -12, -6);
}

} // namespace

GroupApplicationModel::GroupApplicationModel(Kind kind, QObject *parent)
    : KeyedListModel(parent)
    , _kind(kind)
{
}

int GroupApplicationModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

// Only the title goes out through a role; the delegate reads the rest with rowAt(). isMoreRow() is
// also true for rows past the end, so the at() below stays in range.
QVariant GroupApplicationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || isMoreRow(index.row()))
        return {};
    return _rows.at(index.row()).texts.title;
}

// Looks at the last row alone, so the spinner must stay last. Three records with a spinner are
// four rows: the count is 3 and isMoreRow(3) is true.
int GroupApplicationModel::recordCount() const
{
    return !_rows.isEmpty() && _rows.last().more ? int(_rows.size()) - 1 : int(_rows.size());
}

void GroupApplicationModel::setRecords(QList<QJsonObject> records, bool more)
{
    QList<Row> next;
    next.reserve(records.size() + 1);
    for (const QJsonObject &r : std::as_const(records))
        next.append({recordKey(r), textsOf(_kind, r), statusOf(r)});
    // The spinner has no key or texts of its own; its flag is what tells it from a record.
    if (more)
        next.append({{}, {}, 1, true});
    // JSON text is never the bare word "more": the spinner's key meets no record's.
    replaceRows(_rows, std::move(next), [](const Row &r) { return r.more ? QStringLiteral("more") : r.key; });
}

// The callback ignores which picture came and repaints the whole viewport. _view is a QPointer, so
// a picture that arrives after the view is gone does nothing.
GroupApplicationDelegate::GroupApplicationDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) {
        if (_view)
            _view->viewport()->update();
    })
{
}

// The buttons are laid out as one block that ends 12 pixels inside the card. An action that the
// kind does not offer gives a null rectangle.
QRect GroupApplicationDelegate::buttonRect(Kind kind, const QRect &row, Action action)
{
    const QList<Action> actions = actionsOf(kind);
    const int at = int(actions.indexOf(action));
    if (at < 0)
        return {};
    const QRect card = cardOf(row);
    const int count = int(actions.size());
    // right() is the last pixel inside a QRect, hence the + 1. For a row from x 0 to 399 with two
    // actions, card.right() is 387 and left is 387 - 12 - 112 - 8 + 1 = 256: the buttons cover 256
    // to 311 and 320 to 375.
    const int left = card.right() - 12 - count * kButtonWidth - (count - 1) * kButtonGap + 1;
    return {left + at * (kButtonWidth + kButtonGap), card.center().y() - kButtonHeight / 2, kButtonWidth,
            kButtonHeight};
}

// Goes by the kind and the point alone, not by the row's status, so the caller has to know that
// the row is showing buttons. A point in the gap between two buttons gives nullopt.
std::optional<Action> GroupApplicationDelegate::actionAt(Kind kind, const QRect &row, const QPoint &at)
{
    for (const Action a : actionsOf(kind))
        if (buttonRect(kind, row, a).contains(at))
            return a;
    return std::nullopt;
}

// The cast needs the view to use GroupApplicationModel directly. Behind a proxy model it would
// fail, each row would get the record height, and paint() would draw nothing.
QSize GroupApplicationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const GroupApplicationModel *>(index.model());
    const bool more = model && model->isMoreRow(index.row());
    return {option.rect.width(), more ? kMoreHeight : kRowHeight};
}

void GroupApplicationDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const GroupApplicationModel *>(index.model());
    if (!model)
        return;
    // Noted on each paint for the picture callback, which has no other way to reach the view.
    _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const AppTheme &theme = themeOf(option.widget);
    const bool dark = isDarkMode(option.widget);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (model->isMoreRow(index.row())) {
        // A still arc: the row only says that more is coming while the next page loads.
        const QRect dot(option.rect.center().x() - 9, option.rect.center().y() - 9, 18, 18);
        p->setPen(QPen(theme.ext.primaryColor, 2));
        // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock: the arc
        // starts at the top and leaves the upper right quarter open.
        p->drawArc(dot, 90 * 16, 270 * 16);
        p->restore();
        return;
    }
    const Kind kind = model->kind();
    const GroupApplicationModel::Row &row = model->rowAt(index.row());
    const RowTexts &texts = row.texts;
    const QRect card = cardOf(option.rect);
    p->setPen(Qt::NoPen);
    p->setBrush(theme.cardColor);
    p->drawRoundedRect(card, 12, 12);

    const QRect avatar(card.left() + 12, card.center().y() - kAvatarSize / 2, kAvatarSize, kAvatarSize);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(avatar), 8, 8);
    // A second save, so that the rounded clip is dropped again before the texts and buttons are
    // drawn.
    p->save();
    p->setClipPath(clip);
    std::optional<QImage> picture;
    // Any other address is not requested. Then, and while there is no usable image, the tinted
    // icon below takes the picture's place.
    if (texts.avatar.startsWith(QLatin1String("http")))
        picture = _pictures.network(texts.avatar, avatar.size() * 2);
    if (picture && !picture->isNull()) {
        list_row_painting::paintCover(*p, avatar, *picture);
    } else {
        p->fillRect(avatar, list_row_painting::withAlpha(kGreen, dark ? 0.25 : 0.15));
        AppIcon::paint(*p, QStringLiteral("groups"), QRectF(avatar).adjusted(11, 11, -11, -11), kGreen);
    }
    p->restore();

    const QString label = statusLabel(row.status);
    // The right limit for the texts. Each branch below moves it left past what it has drawn, so a
    // long title is elided before it reaches the label or the buttons.
    int right = card.right() - 12;
    if (!label.isEmpty()) {
        p->setFont(list_row_painting::pixelFont(option.font, 13));
        p->setPen(theme.ext.subTextColor);
        const int w = p->fontMetrics().horizontalAdvance(label);
        p->drawText(QRect(right - w, card.top(), w, card.height()), Qt::AlignVCenter | Qt::AlignRight, label);
        right -= w + 10;
    } else {
        // An empty status label means that the application still waits, so the row offers its
        // actions.
        const QList<Action> actions = actionsOf(kind);
        p->setFont(list_row_painting::pixelFont(option.font, 13, QFont::Medium));
        for (const Action a : actions) {
            const QRect b = buttonRect(kind, option.rect, a);
            QColor textColor = Qt::white;
            if (a == Action::approve) {
                QLinearGradient g(b.topLeft(), b.topRight());
                g.setColorAt(0, theme.ext.primaryColor.lighter(115));
                g.setColorAt(1, theme.ext.primaryColor);
                p->setBrush(g);
            } else if (a == Action::reject) {
                p->setBrush(dark ? QColor(0x3A, 0x3B, 0x45) : QColor(0xEE, 0xEF, 0xF2));
                textColor = dark ? QColor(0xC8, 0xC9, 0xCE) : QColor(0x66, 0x66, 0x66);
            } else {
                p->setBrush(theme.dangerColor);
            }
            p->setPen(Qt::NoPen);
            p->drawRoundedRect(b, kButtonHeight / 2.0, kButtonHeight / 2.0);
            p->setPen(textColor);
            p->drawText(b, Qt::AlignCenter, actionText(a));
        }
        // first() needs the kind to have at least one action. The first button is the leftmost;
        // with its left edge at 256 the texts end at 246.
        right = buttonRect(kind, option.rect, actions.first()).left() - 10;
    }

    const int left = avatar.right() + 12;
    // In a very narrow row the limit can lie left of the texts' start; the width then stays at
    // zero instead of going negative.
    const int width = qMax(0, right - left);
    const QFont titleFont = list_row_painting::pixelFont(option.font, 15, QFont::Bold);
    const QFont lineFont = list_row_painting::pixelFont(option.font, 12);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int lineHeight = QFontMetrics(lineFont).height() + 2;
    // Centres the title and its lines as one block. With a 20 pixel title and two lines of 18 the
    // block is 56 high and starts 28 above the card's centre.
    int y = card.center().y() - (titleHeight + int(texts.lines.size()) * lineHeight) / 2;
    p->setFont(titleFont);
    p->setPen(theme.largeBodyColor);
    p->drawText(QRect(left, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(texts.title, Qt::ElideRight, width));
    y += titleHeight;
    p->setFont(lineFont);
    p->setPen(theme.ext.subTextColor);
    for (const QString &line : texts.lines) {
        // lineHeight includes a 2 pixel gap, which is left free above each line.
        p->drawText(QRect(left, y + 2, width, lineHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(line, Qt::ElideRight, width));
        y += lineHeight;
    }
    p->restore();
}

GroupApplicationEmptyView::GroupApplicationEmptyView(QWidget *parent)
    : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
}

void GroupApplicationEmptyView::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    viewport()->update();
}

// Does not call the base class, so nothing but the picture and the text is drawn. The painter
// opens on the viewport, since that is the widget a scroll area's paint event is for.
void GroupApplicationEmptyView::paintEvent(QPaintEvent *)
{
    // Loaded at the first paint and then shared by all empty views; if it cannot be loaded, the
    // icon below is drawn instead.
    static const QImage picture(QStringLiteral(":/assets/images/default/data_empity.png"));
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppThemeExtension &ext = themeExt(this);
    const int width = viewport()->width();
    const QRect box((width - kPictureSize) / 2, kTop, kPictureSize, kPictureSize);
    if (!picture.isNull())
        p.drawImage(box, picture);
    else
        AppIcon::paint(p, QStringLiteral("inbox"), QRectF(box).adjusted(24, 24, -24, -24),
                       list_row_painting::withAlpha(ext.subTextColor, 0.6));
    p.setPen(ext.subTextColor);
    p.setFont(list_row_painting::pixelFont(font(), 14));
    // bottom() is the last pixel of the picture: 80 + 120 - 1 = 199, so the text starts at 212,
    // with 12 free pixels between them.
    p.drawText(QRect(16, box.bottom() + 13, width - 32, 60), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               _text);
}
