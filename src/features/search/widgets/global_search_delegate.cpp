/*
 * Paints the mixed rows of the global search, choosing size and drawing by the row's kind: section
 * headers, people, groups and a blank footer. Each paint reads the whole GlobalSearchRow from the
 * model and combines it with the stored keyword and account id. Pictures and avatar frames may
 * arrive later than the row, so a paint draws what is at hand and a later repaint of the whole
 * viewport adds the rest. The view to repaint is learned from the first paint, so before that a
 * repaint request has no effect.
 */
#include "features/search/widgets/global_search_delegate.h"

#include "core/common/async.h"
#include "core/theme/app_themes.h"
#include "features/search/models/search_rules.h"
#include "features/search/widgets/global_search_model.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/search_widgets.h"
#include "shared/widgets/vip_name_text.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

using list_row_painting::pixelFont;
using list_row_painting::withAlpha;

GlobalSearchDelegate::GlobalSearchDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , _pictures(this, [this](const QString &) { _repaintAll(); })
{
}

// Static, so it leaves the delegate's own view pointer unset; paint fills that in. The view does
// not own the delegate, which must be kept alive elsewhere.
void GlobalSearchDelegate::setUpView(QListView *view, GlobalSearchDelegate *delegate)
{
    view->setItemDelegate(delegate);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setMouseTracking(true);
    view->viewport()->setCursor(Qt::PointingHandCursor);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
}

QSize GlobalSearchDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto row = index.data(GlobalSearchModel::RowRole).value<GlobalSearchRow>();
    switch (row.kind) {
    case GlobalSearchRow::Kind::header:
        return {option.rect.width(), kHeaderHeight};
    case GlobalSearchRow::Kind::footer:
        return {option.rect.width(), kFooterHeight};
    // People and groups share one fixed height, which is why paint limits a title to two lines and
    // a subtitle to one.
    default:
        return {option.rect.width(), kTileHeight};
    }
}

// Returns a non-empty frame from the cache or nothing, and never waits. A miss starts a detached
// fetch whose result is not passed back here: the repaint it triggers calls this method again,
// which then reads the cache.
std::optional<QString> GlobalSearchDelegate::_frameFor(const QString &userId) const
{
    const std::optional<QString> cached = UserAvatarFrameHelper::getAccessory(userId);
    if (cached && !cached->isEmpty())
        return cached;
    // No frame cached (or an empty one): ask once per id, the frame shows on a later paint.
    if (userId.isEmpty() || _accountId.isEmpty() || _framePending.contains(userId))
        return std::nullopt;
    // Recorded before the fetch starts and not removed afterwards. Rows repaint on every hover
    // change, and without this entry each of those paints would launch another request for the
    // same id.
    _framePending.insert(userId);
    auto *self = const_cast<GlobalSearchDelegate *>(this);
    runDetached(
        [](QPointer<GlobalSearchDelegate> self, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<> {
            const std::optional<QString> frame = co_await std::move(task);
            if (self && frame)
                self->_repaintAll();
        }(QPointer<GlobalSearchDelegate>(self), UserAvatarFrameHelper::fetchAndCacheAccessory(_accountId, userId)),
        QStringLiteral("GlobalSearchDelegate.frame"));
    return std::nullopt;
}

void GlobalSearchDelegate::_repaintAll() const
{
    if (_view)
        _view->viewport()->update();
}

void GlobalSearchDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The pointer is mutable because paint is const. Once set it is kept, unless that view is
    // destroyed, in which case the next paint picks up its own.
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const auto row = index.data(GlobalSearchModel::RowRole).value<GlobalSearchRow>();
    const bool dark = isDarkMode(option.widget);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const QRect rect = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The footer is just 32 px of empty space at the end of the list; the restore balances the
    // save above.
    if (row.kind == GlobalSearchRow::Kind::footer) {
        p->restore();
        return;
    }
    if (row.kind == GlobalSearchRow::Kind::header) {
        QFont font = pixelFont(option.font, 12, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p->setFont(font);
        p->setPen(theme.ext.subTextColor);
        // Moving the top edge down by 10 centres the title in the lower 24 of the header's 34 px,
        // which sets it nearer to its own section than to the one before.
        p->drawText(rect.adjusted(kInset, 10, -kInset, 0), Qt::AlignLeft | Qt::AlignVCenter, row.title);
        p->restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(rect, withAlpha(theme.ext.primaryColor, 0.06));

    // In a 68 px tile the 44 px avatar gets (68 - 44) / 2 = 12 px above and below.
    const QRect avatar(rect.left() + kInset, rect.top() + (rect.height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    QPainterPath clip;
    clip.addRoundedRect(avatar, kAvatarSize * 0.2, kAvatarSize * 0.2);
    p->save();
    p->setClipPath(clip);
    const std::optional<QImage> picture =
        row.avatar.startsWith(QLatin1String("http"))
            ? _pictures.network(row.avatar, OrvaneAvatar::decodeSizeFor(kAvatarSize))
            : std::nullopt;
    if (picture && !picture->isNull()) {
        list_row_painting::paintCover(*p, avatar, *picture);
    } else {
        p->fillRect(avatar, withAlpha(theme.ext.primaryColor, 0.15));
        p->setPen(theme.ext.primaryColor);
        p->setFont(pixelFont(option.font, 18, QFont::DemiBold));
        p->drawText(avatar, Qt::AlignCenter, AvatarWidget::fallbackText(row.title));
    }
    // Ends the avatar's rounded clip before the frame and the texts are drawn, as they would
    // otherwise be cut to its shape.
    p->restore();
    if (row.kind == GlobalSearchRow::Kind::person) {
        if (const std::optional<QString> frame = _frameFor(row.id)) {
            if (const std::optional<QImage> image = _pictures.networkOrBundled(*frame, OrvaneAvatar::frameDecodeSize()))
                OrvaneAvatar::paintFrame(*p, avatar, *image);
        }
    }

    const int left = avatar.right() + 1 + 12;
    // For a row covering 0 to 359 the text starts at 72 and gets 359 - 16 - 72 = 271 px. The lower
    // bound keeps a very narrow view from producing a negative width.
    const int width = qMax(0, rect.right() - kInset - left);
    const QFont titleFont = pixelFont(option.font, 15, QFont::Medium);
    const QFont small = pixelFont(option.font, 12);
    const int subtitleHeight = QFontMetrics(small).height();
    int titleHeight = 0;
    if (row.kind == GlobalSearchRow::Kind::person) {
        // A person's name takes a fixed 22 px line, whereas a group's name is measured and may
        // wrap onto a second line.
        titleHeight = 22;
    } else {
        titleHeight = HighlightedText::height(row.title, titleFont, width, 2);
    }
    // Centres title, 3 px gap and subtitle as one block. With a 15 px subtitle a person's block
    // starts (68 - 22 - 3 - 15) / 2 = 14 px down, and a group title of 40 px moves that up to 5.
    const int top = rect.top() + (rect.height() - titleHeight - 3 - subtitleHeight) / 2;
    if (row.kind == GlobalSearchRow::Kind::person) {
        VipNameText::Options name;
        name.vipLevel = int(row.vipLevel);
        name.isLiang = row.isLiang;
        name.isOfficial = row.isOfficial;
        name.showBadges = true;
        name.highlight = _keyword;
        name.highlightColor = SearchRules::globalHighlightColor(dark);
        name.font = titleFont;
        name.baseColor = theme.largeBodyColor;
        VipNameText::paintName(p, QRect(left, top, width, titleHeight), row.title, name, dark);
    } else {
        // Width, font and the limit of 2 match the height call above; if they differed, the title
        // could run into the subtitle.
        HighlightedText::paint(*p, QRect(left, top, width, titleHeight), row.title, titleFont, theme.largeBodyColor,
                               SearchRules::highlightFormats(row.title, _keyword,
                                                             SearchRules::globalHighlightColor(dark)),
                               2);
    }
    p->setFont(small);
    p->setPen(theme.ext.subTextColor);
    const QRect line(left, top + titleHeight + 3, width, subtitleHeight);
    p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(small).elidedText(row.subtitle, Qt::ElideRight, width));
    p->restore();
}
