/*
 * Shows a scrolling feed of posts in one of three modes: the signed-in user's own posts, the
 * friends' feed, or one other user's posts. The page owns the state, and _rebuildRows turns it
 * into header, notices, post, skeleton or empty rows, which the row kinds measure, create and bind
 * inside a windowed list. Tile signals come back to the page, which asks the service in a
 * coroutine, changes _posts, raises the revision of the touched post and rebuilds the rows.
 * Coroutines hold a QPointer to the page and test it after waiting, because the page can be closed
 * in the meantime.
 */
#include "features/discover/pages/zorvin_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/services/auth_api_service.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/discover/providers/zorvin_badge_notifier.h"
#include "features/discover/services/moments_api_service.h"
#include "features/discover/widgets/moment_comment_box.h"
#include "features/discover/widgets/moment_tile.h"
#include "features/discover/widgets/zorvin_feed_model.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/dialogs/modal_util.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_push.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/vip_name_text.h"
#include "shared/widgets/windowed_list_view.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

using ZorvinFeedRules::Mode;

namespace {

// Space above the pill; it is kept as an empty strip under the header when no pill shows.
constexpr int kNoticesGap = 24;
constexpr int kNoticesHeight = 40;
constexpr int kNoticesSide = 48;
constexpr int kSkeletonRows = 4;
constexpr int kEmptyHeight = 260;
constexpr int kFocusDelayMs = 50;
constexpr int kHeaderAvatar = 72;

// The first page of my posts, for the next time the page opens; only ever shown to the
// account it was loaded for.
struct CachedPosts {
    // The account is compared with the current user's id before the posts are used, so a change of
    // account in the same process does not show the previous account's posts.
    QString account;
    QList<PosterDTO> posts;
};

// Holds one entry for the whole process, replaced as a whole on each store, so only the latest
// account's first page is kept.
CachedPosts &cachedPosts()
{
    static CachedPosts cache;
    return cache;
}

// Decoded once, on the first call, and reused by later paints. The image is null if the resource
// cannot be read, which is why paintEvent tests it before drawing.
QImage defaultCover()
{
    static const QImage cover(QStringLiteral(":/assets/images/default/top_bg.png"));
    return cover;
}

} // namespace

// ---------------------------------------------------------------- the header

// The shown user's cover, name and avatar; its row of name and avatar opens their profile.
class ZorvinHeaderView final : public NetworkPictureWidget {
public:
    explicit ZorvinHeaderView(QWidget *parent)
        : NetworkPictureWidget(parent)
    {
    }

    // Rebuilds the avatar and name widgets only when the header value differs from the one shown.
    // Rebinding an equal header is therefore cheap and does not recreate the children.
    void bindHeader(const ZorvinFeedRules::Header &header, std::function<void()> onRowTap)
    {
        // Taken before the early return, so the callback is current even when the header itself
        // has not changed.
        _onRowTap = std::move(onRowTap);
        if (_bound && header == _header)
            return;
        _header = header;
        // Without this flag a first header equal to a default-constructed one would be taken as
        // already shown, and no avatar or name would be created.
        _bound = true;
        if (NetworkImageLoader::isNetworkUrl(header.cover))
            requestPicture(header.cover, QSize(1280, 560));
        delete _avatar;
        _avatar = new AvatarWidget(header.avatar, header.frame, header.name, kHeaderAvatar, this);
        // Lets clicks on the avatar fall through to this widget, whose mouseReleaseEvent tests
        // them against rowRect. The name gets the same treatment below.
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _avatar->show();
        delete _name;
        VipNameText::Options options;
        options.vipLevel = header.style.vipLevel;
        options.isLiang = header.style.isLiang;
        options.isOfficial = header.style.isOfficial;
        options.showBadges = true;
        options.font = font();
        options.font.setPixelSize(20);
        options.font.setBold(true);
        options.baseColor = Qt::white;
        _name = new VipNameText(header.name, options, this);
        _name->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A soft dark shadow keeps the white name legible over a bright cover.
        auto *shadow = new QGraphicsDropShadowEffect(_name);
        shadow->setBlurRadius(6);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor(0, 0, 0, 150));
        _name->setGraphicsEffect(shadow);
        _name->show();
        // The new children have no geometry yet, and no resize need follow a bind, so they are
        // placed here as well as in resizeEvent.
        _place();
        update();
    }

    // The smallest rectangle around avatar and name, including the gap between them, so a tap in
    // that gap counts too. It is empty before the first bind and then contains no point.
    [[nodiscard]] QRect rowRect() const
    {
        if (!_avatar || !_name)
            return {};
        return _avatar->geometry().united(_name->geometry());
    }
    [[nodiscard]] VipNameText *nameView() const { return _name; }
    [[nodiscard]] bool showsDefaultCover() const { return !hasPicture(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        NetworkPictureWidget::resizeEvent(event);
        _place();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        // A plain blue base that stays visible if neither the cover nor the default picture can be
        // drawn.
        p.fillRect(box, QColor(0x3B, 0x5B, 0xDB));
        // A cover that is not there or did not load shows the default picture.
        const QImage &cover = hasPicture() ? picture() : defaultCover();
        if (!cover.isNull())
            paintPicture(p, box, cover, Qt::KeepAspectRatioByExpanding);
        // Darkens the top to about 40% black (102 of 255) and the bottom to about 30% (77 of 255),
        // fading to nothing in the middle. The white name at the lower edge thus keeps its
        // contrast on light covers.
        QLinearGradient shade(box.topLeft(), box.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 102));
        shade.setColorAt(0.5, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 77));
        p.fillRect(box, shade);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rowRect().contains(event->position().toPoint()) && _onRowTap)
            _onRowTap();
    }

private:
    // Lays out from the right edge: the avatar sits 16 px from the right and bottom, and the name
    // ends 12 px to its left. At a width of 600 the avatar starts at 600 - 16 - 72 = 512, the name
    // ends at 500 and may be at most 484 wide, leaving 16 px on the left.
    void _place()
    {
        if (!_avatar || !_name)
            return;
        const int right = width() - 16;
        const int bottom = height() - 16;
        _avatar->setGeometry(right - kHeaderAvatar, bottom - kHeaderAvatar, kHeaderAvatar, kHeaderAvatar);
        const int nameRight = _avatar->x() - 12;
        // A long name is cut to the space available; the inner max keeps the width from going
        // negative on a very narrow header.
        const int w = std::min(_name->sizeHint().width(), std::max(0, nameRight - 16));
        const int h = _name->sizeHint().height();
        _name->setGeometry(nameRight - w, _avatar->geometry().center().y() - h / 2, w, h);
    }

    ZorvinFeedRules::Header _header;
    // Set by the first bindHeader and not reset afterwards.
    bool _bound = false;
    std::function<void()> _onRowTap;
    // Guarded pointers, so they read as null once the child is deleted; rowRect and _place test
    // both before using them.
    QPointer<AvatarWidget> _avatar;
    QPointer<VipNameText> _name;
};

// The gap under the header, and the "N 条新消息" pill in it while notices wait.
class ZorvinNoticesView final : public QWidget {
public:
    using QWidget::QWidget;

    // A count of 0 hides the pill: pillRect becomes empty, and painting and tapping both go by it.
    void bindCount(int count, std::function<void()> onTap)
    {
        _count = count;
        _onTap = std::move(onTap);
        update();
    }
    // At a width of 600 and a count of 3 the pill is 600 - 2 * 48 = 504 wide and covers y 24 to
    // 64. The max keeps the width at 0 or more when the row is narrower than the two side margins.
    [[nodiscard]] QRect pillRect() const
    {
        if (_count < 1)
            return {};
        return QRect(kNoticesSide, kNoticesGap, std::max(0, width() - 2 * kNoticesSide), kNoticesHeight);
    }
    [[nodiscard]] QString text() const { return QString::number(_count) + QStringLiteral(" 条新消息"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QRect pill = pillRect();
        if (pill.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x33, 0x35, 0x48));
        p.drawRoundedRect(QRectF(pill), 8, 8);
        AppIcon::paint(p, QStringLiteral("notifications"), QRectF(pill.left() + 14, pill.center().y() - 9, 18, 18), Qt::white);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(Qt::white);
        // The uneven insets keep the centred text clear of the bell on the left and the chevron on
        // the right.
        p.drawText(pill.adjusted(40, 0, -36, 0), Qt::AlignCenter, text());
        AppIcon::paint(p, QStringLiteral("chevron_right"), QRectF(pill.right() - 30, pill.center().y() - 9, 18, 18),
                       QColor(255, 255, 255, 180));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && pillRect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    int _count = 0;
    std::function<void()> _onTap;
};

// A placeholder post while the first page loads: avatar, name, two text bars and a picture.
class ZorvinSkeletonView final : public QWidget {
public:
    using QWidget::QWidget;
    // Only the parity matters: even variants draw one wide picture, odd ones three small squares.
    void setVariant(int variant)
    {
        _variant = variant;
        update();
    }
    // Both variants fit: the wide picture ends at 84 + 90 = 174 and the squares at 84 + 80 = 164.
    static constexpr int kHeight = 190;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDarkMode(this) ? QColor(0x2A, 0x2C, 0x3C) : QColor(0xEC, 0xEE, 0xF3));
        const int x = 62;
        p.drawRoundedRect(QRectF(16, 14, 36, 36), 6, 6);
        p.drawRoundedRect(QRectF(x, 16, 96, 14), 4, 4);
        p.drawRoundedRect(QRectF(x, 40, std::max(0, width() - x - 16), 12), 4, 4);
        // The second text bar is two thirds of the first, like the short last line of a paragraph.
        p.drawRoundedRect(QRectF(x, 60, std::max(0, (width() - x - 16) * 2 / 3), 12), 4, 4);
        if (_variant % 2 == 0) {
            p.drawRoundedRect(QRectF(x, 84, std::min(240, width() - x - 16), 90), 8, 8);
        } else {
            // Squares of 80 with a gap of 6, so they start at x 62, 148 and 234.
            for (int i = 0; i < 3; ++i)
                p.drawRoundedRect(QRectF(x + i * 86, 84, 80, 80), 6, 6);
        }
    }

private:
    int _variant = 0;
};

// "暂无朋友圈动态" under its picture.
class ZorvinEmptyView final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPixmap picture(QStringLiteral(":/assets/images/default/circle_empitey.png"));
        // Falls back to a second picture when the first cannot be loaded; if both fail, only the
        // text is drawn, in the same place.
        if (picture.isNull())
            picture = QPixmap(QStringLiteral(":/assets/images/default/chat_empity.png"));
        const QRect box(width() / 2 - 60, 40, 120, 120);
        if (!picture.isNull())
            p.drawPixmap(box, picture);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(themeExt(this).subTextColor);
        // The text starts 16 px under the picture box whether or not a picture was drawn: the box
        // spans 40 to 159, so the text takes y 175 to 199, inside the 260 px row.
        p.drawText(QRect(0, box.bottom() + 16, width(), 24), Qt::AlignCenter, QStringLiteral("暂无朋友圈动态"));
    }
};

// ---------------------------------------------------------------- row kinds

class ZorvinHeaderKind final : public ListRowKind {
public:
    explicit ZorvinHeaderKind(ZorvinPage *page)
        : _page(page)
    {
    }
    int measure(const QModelIndex &, int) const override { return ZorvinFeedRules::kHeaderHeight; }
    QWidget *create(QWidget *parent) override { return new ZorvinHeaderView(parent); }
    void bind(QWidget *row, const QModelIndex &) override
    {
        // The cast relies on create having made the row. The raw page pointer in the callback
        // holds because the row widgets live in the list, which is a descendant of the page.
        static_cast<ZorvinHeaderView *>(row)->bindHeader(_page->_header, [page = _page]() { page->_tapHeaderRow(); });
    }

private:
    ZorvinPage *_page;
};

class ZorvinNoticesKind final : public ListRowKind {
public:
    explicit ZorvinNoticesKind(ZorvinPage *page)
        : _page(page)
    {
    }
    // Must agree with what ZorvinNoticesView paints. With a pill the row is 24 + 40 + 8 = 72 px
    // high, which leaves 8 px under it; without one it is just the 24 px gap.
    int measure(const QModelIndex &, int) const override
    {
        return kNoticesGap + (_page->showsNoticesPill() ? kNoticesHeight + 8 : 0);
    }
    QWidget *create(QWidget *parent) override { return new ZorvinNoticesView(parent); }
    void bind(QWidget *row, const QModelIndex &) override
    {
        // Passes 0 where no pill may show, so a single user's page hides it even when notices are
        // waiting for the signed-in user.
        static_cast<ZorvinNoticesView *>(row)->bindCount(_page->showsNoticesPill() ? _page->noticesCount() : 0,
                                                         [page = _page]() { page->_openNotices(); });
    }

private:
    ZorvinPage *_page;
};

class ZorvinTileKind final : public ListRowKind {
public:
    ZorvinTileKind(ZorvinPage *page, const QFont &font)
        : _page(page)
        , _font(font)
    {
    }
    // Computes the height from the same input and font that create and bind give the tile. If the
    // two came to differ, the reserved height would no longer match the drawn content.
    int measure(const QModelIndex &index, int width) const override
    {
        const ZorvinFeedRow &row = _page->_model->rowAt(index.row());
        return MomentTile::heightFor(_page->tileInputOf(row.post), width, _font);
    }
    QWidget *create(QWidget *parent) override
    {
        auto *tile = new MomentTile(parent);
        tile->setFont(_font);
        // Signals are connected here and not in bind, so a tile that is bound several times is not
        // connected several times. The signals carry the post id, so a rebound tile needs no new
        // wiring.
        _page->_wireTile(tile);
        return tile;
    }
    void bind(QWidget *row, const QModelIndex &index) override
    {
        static_cast<MomentTile *>(row)->bind(_page->tileInputOf(_page->_model->rowAt(index.row()).post));
    }

private:
    ZorvinPage *_page;
    // The page's font at the time the kind was built, used for measuring as well as for drawing.
    QFont _font;
};

class ZorvinSkeletonKind final : public ListRowKind {
public:
    int measure(const QModelIndex &, int) const override { return ZorvinSkeletonView::kHeight; }
    QWidget *create(QWidget *parent) override { return new ZorvinSkeletonView(parent); }
    void bind(QWidget *row, const QModelIndex &index) override
    {
        // Uses the row index as the variant. The header and notices take rows 0 and 1, so the
        // skeletons at rows 2 to 5 alternate, beginning with the wide picture.
        static_cast<ZorvinSkeletonView *>(row)->setVariant(index.row());
    }
};

class ZorvinEmptyKind final : public ListRowKind {
public:
    int measure(const QModelIndex &, int) const override { return kEmptyHeight; }
    QWidget *create(QWidget *parent) override { return new ZorvinEmptyView(parent); }
    void bind(QWidget *, const QModelIndex &) override {}
};

// ---------------------------------------------------------------- the page

ZorvinPage::ZorvinPage(ProviderContainer &ref, bool isSelf, std::optional<QString> userId, PageNavigation navigation,
                       QWidget *parent)
    : QWidget(parent)
    , _ref(&ref)
    , _mode(ZorvinFeedRules::modeOf(isSelf, userId))
    , _isSelf(isSelf)
    , _userId(std::move(userId))
    , _navigation(std::move(navigation))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    _column = new QWidget(this);

    _model = new ZorvinFeedModel(this);
    _list = new WindowedListView(_column);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setAlignTop(true);
    _list->setFollowsNewest(false);
    // The kinds are registered before the model is attached, so each row type already has its kind
    // when the list first asks for rows. A new row type needs an entry here.
    _list->setRowKind(ZorvinFeedRow::headerRow, std::make_unique<ZorvinHeaderKind>(this));
    _list->setRowKind(ZorvinFeedRow::noticesRow, std::make_unique<ZorvinNoticesKind>(this));
    _list->setRowKind(ZorvinFeedRow::postRow, std::make_unique<ZorvinTileKind>(this, font()));
    _list->setRowKind(ZorvinFeedRow::skeletonRow, std::make_unique<ZorvinSkeletonKind>());
    _list->setRowKind(ZorvinFeedRow::emptyRow, std::make_unique<ZorvinEmptyKind>());
    _list->setModel(_model);
    // Sends mouse releases on the list's own surface through eventFilter, where they close an open
    // menu or the comment bar.
    _list->viewport()->installEventFilter(this);
    // Tied to layout and not only to scrolling, so a feed too short to scroll can still reach the
    // check that loads the next page.
    connect(_list, &WindowedListView::laidOut, this, &ZorvinPage::_onScroll);

    _bar = new ZorvinBar(_column);
    // The bell opens the notices, the camera opens the publish page, and another user's feed has
    // no action. The handler of actionTapped below must cover the same modes.
    _bar->setAction(_mode == Mode::myPosts    ? ZorvinBar::Action::bell
                    : _mode == Mode::friendsFeed ? ZorvinBar::Action::camera
                                                 : ZorvinBar::Action::none);
    _bar->setToolTip(QString());
    connect(_bar, &ZorvinBar::backTapped, this, &ZorvinPage::_back);
    connect(_bar, &ZorvinBar::refreshTapped, this, &ZorvinPage::refresh);
    connect(_bar, &ZorvinBar::actionTapped, this, [this]() {
        if (_mode == Mode::myPosts)
            _openNotices();
        else if (_mode == Mode::friendsFeed)
            _openPublish();
    });

    // An invisible child that lies over other widgets and only catches taps, handled in
    // eventFilter. _onScroll hides it once the bar has become mostly opaque.
    _profileArea = new QWidget(_column);
    _profileArea->setAttribute(Qt::WA_NoSystemBackground);
    _profileArea->installEventFilter(this);

    _commentBox = new MomentCommentBox(QString(), _column);
    _commentBox->hide();
    connect(_commentBox, &MomentCommentBox::sendRequested, this, &ZorvinPage::_submitComment);

    if (_ref) {
        ProviderContainer &c = *_ref;
        // The author styles given to the tiles are worked out from this provider and the two after
        // it, so a change in one of them updates the header and raises the revision of every
        // loaded post.
        connect(&signedInUserProvider(c), &ProviderBase::changed, this, [this]() {
            _updateHeader();
            _bumpAll();
        });
        connect(&sessionProviders(c).rawUserProfileProvider, &ProviderBase::changed, this, [this]() {
            _updateHeader();
            _bumpAll();
        });
        connect(&friendsStreamProvider(c), &ProviderBase::changed, this, [this]() {
            _updateHeader();
            _bumpAll();
        });
        // The count can change while the pill stays visible, so the revision must rise too;
        // otherwise going from 2 to 3 notices would leave the notices row looking unchanged.
        connect(&zorvinUnreadCountProvider(c), &ProviderBase::changed, this, [this]() {
            ++_noticesRevision;
            _rebuildRows();
        });
    }

    // The first page of my posts from the last visit shows at once, for the same account.
    const CachedPosts &cache = cachedPosts();
    // Only for the page of one's own posts opened without an explicit user id, the same condition
    // _load uses when it stores them. The test for an empty id keeps a signed-out state from
    // matching a cache without an account.
    if (_mode == Mode::myPosts && _userId.value_or(QString()).isEmpty() && !cache.posts.isEmpty()
        && !_myId().isEmpty() && cache.account == _myId()) {
        _posts = cache.posts;
    }
    _updateHeader();
    _rebuildRows();
    // A feed reads from its top, unlike a chat.
    _list->scrollToTop();
    if (_mode == Mode::oneUser)
        runDetached(_loadTargetUserInfo(), QStringLiteral("ZorvinPage.targetUser"));
    // Runs even when cached posts are shown; they stay on screen until the answer replaces them.
    _loadData(true);
}

ZorvinPage::~ZorvinPage() = default;

void ZorvinPage::clearCacheForTests()
{
    cachedPosts() = CachedPosts{};
}

// Returns an empty string when there is no container or nobody is signed in. Callers treat empty
// as signed out, so test for that before using it as an id.
QString ZorvinPage::_myId() const
{
    if (!_ref)
        return {};
    const std::optional<UserEntity> &user = signedInUserProvider(*_ref).value();
    return user ? user->userId : QString();
}

// For the other two modes the title is made from _header.name, so _header has to be updated before
// the title is set on the bar.
QString ZorvinPage::title() const
{
    return _mode == Mode::myPosts ? QStringLiteral("我的Zorvin") : _header.name + QStringLiteral("的Zorvin");
}

bool ZorvinPage::showsNoticesPill() const
{
    return _mode != Mode::oneUser && noticesCount() >= 1;
}

int ZorvinPage::noticesCount() const
{
    return _ref ? zorvinUnreadCountProvider(*_ref).value() : 0;
}

QLineEdit *ZorvinPage::commentInput() const
{
    return _commentBox->input();
}

// Returns null if the post is not in the feed or its row has no widget at the moment; the windowed
// list need not hold a widget for each row.
MomentTile *ZorvinPage::tileOf(const QString &postId) const
{
    const int row = _model->rowOf(QStringLiteral("post:") + postId);
    return row < 0 ? nullptr : qobject_cast<MomentTile *>(_list->rowWidget(row));
}

QWidget *ZorvinPage::headerView() const
{
    const int row = _model->rowOf(QStringLiteral("header"));
    return row < 0 ? nullptr : _list->rowWidget(row);
}

QWidget *ZorvinPage::noticesView() const
{
    const int row = _model->rowOf(QStringLiteral("notices"));
    return row < 0 ? nullptr : _list->rowWidget(row);
}

// Collects what a tile needs from page state and providers. Menu and expansion are kept here by
// post id and not in the tile, so they survive when the row is bound to another widget. A change
// to one of these inputs has to go with _bumpPost and _rebuildRows to reach the screen.
MomentTileInput ZorvinPage::tileInputOf(const PosterDTO &post) const
{
    MomentTileInput in;
    in.post = post;
    in.currentUserId = _myId();
    in.isMenuOpen = _openMenuPostId && *_openMenuPostId == post.id;
    in.isTextExpanded = _expanded.contains(post.id);
    if (_ref) {
        ProviderContainer &c = *_ref;
        in.author = ZorvinFeedRules::authorStyleOf(post, in.currentUserId, sessionProviders(c).rawUserProfileProvider.value(),
                                                   signedInUserProvider(c).value(),
                                                   friendsStreamProvider(c).value().data.value_or(QList<FriendEntity>()));
    }
    return in;
}

// Works out the header anew from the current providers and loaded user info, and stores it only if
// it differs. It can be called at will after a change in its sources. The oneUser branch
// dereferences _userId, so that mode requires an id.
void ZorvinPage::_updateHeader()
{
    ZorvinFeedRules::Header next;
    if (_mode == Mode::oneUser) {
        std::optional<FriendEntity> friendRow;
        if (_ref) {
            for (const FriendEntity &f : friendsStreamProvider(*_ref).value().data.value_or(QList<FriendEntity>())) {
                // Rows marked deleted are skipped, so a former friend's stored row does not feed
                // the header.
                if (!f.deleted && f.friendId == *_userId) {
                    friendRow = f;
                    break;
                }
            }
        }
        next = ZorvinFeedRules::targetHeader(*_userId, _targetUserInfo, friendRow);
    } else if (_ref) {
        next = ZorvinFeedRules::selfHeader(_mode, _myId(), sessionProviders(*_ref).rawUserProfileProvider.value(),
                                           signedInUserProvider(*_ref).value());
    } else {
        next = ZorvinFeedRules::selfHeader(_mode, QString(), std::nullopt, std::nullopt);
    }
    // No frame of its own: the one recorded for the user, looked up once when none is.
    if (_mode != Mode::friendsFeed && next.frame.isEmpty() && !next.userId.isEmpty()) {
        const std::optional<QString> known = UserAvatarFrameHelper::getAccessory(next.userId);
        // A recorded frame that is empty also counts as known: the user has none, and no lookup is
        // started.
        if (known) {
            next.frame = *known;
        } else if (!_myId().isEmpty()) {
            QPointer<ZorvinPage> self(this);
            // The lambda captures nothing and takes its values as parameters, because parameters
            // are copied into the coroutine frame while captures would die with the temporary
            // lambda.
            runDetached(
                [](QPointer<ZorvinPage> self, QString account, QString user) -> QCoro::Task<> {
                    auto lookup = UserAvatarFrameHelper::fetchAndCacheAccessory(account, user);
                    const std::optional<QString> frame = co_await std::move(lookup);
                    // Calls back only for a frame that is not empty. An empty or failed lookup
                    // therefore does not start the next one from here.
                    if (self && frame && !frame->isEmpty())
                        self->_updateHeader();
                }(self, _myId(), next.userId),
                QStringLiteral("ZorvinPage.frame"));
        }
    }
    if (next == _header && _headerRevision > 1) {
        // The rows are left alone when nothing changed, but the title is still set, as the bar may
        // not have received it yet.
        _bar->setTitle(title());
        return;
    }
    _header = next;
    // The header row carries this number, so raising it marks the row as changed for the model.
    ++_headerRevision;
    _bar->setTitle(title());
    _rebuildRows();
}

void ZorvinPage::_bumpPost(const QString &postId)
{
    // Numbers come from one counter shared by all posts that only rises. A post therefore does not
    // get an old number again, even after a refresh has cleared _revisions.
    _revisions.insert(postId, _nextRevision++);
}

// For changes that touch the look of all posts at once, such as a new nickname or friends list.
void ZorvinPage::_bumpAll()
{
    for (const PosterDTO &p : std::as_const(_posts))
        _bumpPost(p.id);
    _rebuildRows();
}

// Builds the whole list of rows from the current state and hands it to the model. Keys such as
// "post:12" identify a row across rebuilds, and the revision tells whether its content changed.
// Call it after each change to _posts, _loading or the revisions.
void ZorvinPage::_rebuildRows()
{
    QList<ZorvinFeedRow> rows;
    rows.reserve(_posts.size() + 2);
    rows.append(ZorvinFeedRow{ZorvinFeedRow::headerRow, QStringLiteral("header"), _headerRevision, {}});
    rows.append(ZorvinFeedRow{ZorvinFeedRow::noticesRow, QStringLiteral("notices"),
                              _noticesRevision * 2 + (showsNoticesPill() ? 1 : 0), {}});
    // Posts come before the loading state, so a refresh keeps the old posts on screen; skeletons
    // appear only when there is nothing to show.
    if (!_posts.isEmpty()) {
        for (const PosterDTO &p : std::as_const(_posts)) {
            auto it = _revisions.find(p.id);
            // A post seen for the first time gets its number here, so code that appends posts need
            // not bump them.
            if (it == _revisions.end())
                it = _revisions.insert(p.id, _nextRevision++);
            rows.append(ZorvinFeedRow{ZorvinFeedRow::postRow, QStringLiteral("post:") + p.id, it.value(), p});
        }
    } else if (_loading) {
        for (int i = 0; i < kSkeletonRows; ++i)
            rows.append(ZorvinFeedRow{ZorvinFeedRow::skeletonRow, QStringLiteral("skeleton:%1").arg(i), 1, {}});
    } else {
        rows.append(ZorvinFeedRow{ZorvinFeedRow::emptyRow, QStringLiteral("empty"), 1, {}});
    }
    _model->setRows(std::move(rows));
}

// ---------------------------------------------------------------- loading

void ZorvinPage::refresh()
{
    _loadData(true);
}

// Starts a load unless one is running; a request made during a load is dropped, not queued. The
// flag is set before the coroutine starts, so two scroll events in a row cannot fetch the same
// page twice.
void ZorvinPage::_loadData(bool isRefresh)
{
    if (_loading)
        return;
    _loading = true;
    if (isRefresh)
        _checkUnreadNotice();
    // With an empty feed this replaces the empty row with the skeletons.
    if (_posts.isEmpty())
        _rebuildRows();
    runDetached(_load(isRefresh), QStringLiteral("ZorvinPage.load"));
}

// Fetches one page and merges it. Three outcomes are kept apart: an exception leaves posts, page
// number and _hasMore as they were, so the same page can be asked for again; an answer without
// data ends paging; a result is merged into _posts.
QCoro::Task<> ZorvinPage::_load(bool isRefresh)
{
    QPointer<ZorvinPage> self(this);
    // Read before the wait, so the cache entry is filed under the account the request was made
    // for, even if the user changes meanwhile.
    const QString me = _myId();
    const std::optional<QString> friendUserId = ZorvinFeedRules::friendUserIdOf(_mode, me, _userId);
    const int page = isRefresh ? 1 : _nextPage;
    std::optional<PosterPageResult> result;
    bool answered = false;
    try {
        auto fetch = MomentsApiService::fetchFriendMoments(friendUserId, page, ZorvinFeedRules::kPageSize);
        const std::optional<QJsonObject> data = co_await std::move(fetch);
        // Reached only if the request did not throw; this tells "no data" from "failed" below.
        answered = true;
        if (data)
            result = PosterPageResult::fromJson(*data);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ ZorvinPage load failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    if (answered && !result) {
        // No data: nothing more to page in until the next refresh.
        if (isRefresh)
            _nextPage = 1;
        _hasMore = false;
    } else if (result) {
        if (isRefresh) {
            // Clearing happens only once the new page is here, so a failed refresh loses nothing.
            // _expanded is not cleared, so a post that was unfolded stays unfolded under its id.
            _posts.clear();
            _revisions.clear();
            _openMenuPostId.reset();
        }
        // Drops repeated ids, which would otherwise produce two rows with the same key. With posts
        // 1, 2, 3 loaded and a next page of 3, 4, only 4 is appended. Adding each new id to the
        // set also catches repeats within one page.
        QSet<QString> known;
        for (const PosterDTO &p : std::as_const(_posts))
            known.insert(p.id);
        for (const PosterDTO &p : std::as_const(result->records)) {
            // A post the list already holds (it moved up a page meanwhile) stays where it is.
            if (!known.contains(p.id)) {
                _posts.append(p);
                known.insert(p.id);
            }
        }
        _hasMore = result->hasMore();
        // Advances only after a merged page, counted from the page that was asked for: a refresh
        // asks for page 1 and leaves 2.
        _nextPage = page + 1;
        if (isRefresh && _mode == Mode::myPosts && _userId.value_or(QString()).isEmpty() && !me.isEmpty())
            cachedPosts() = CachedPosts{me, _posts};
    }
    // Must come before _rebuildRows: with no posts and the flag still set, the feed would show
    // skeletons again and not the empty row.
    _loading = false;
    ++_finishedLoads;
    _rebuildRows();
    // Only a refresh that brought data jumps to the top; loading a further page must not move the
    // reader.
    if (isRefresh && result)
        _list->scrollToTop();
}

void ZorvinPage::_checkUnreadNotice()
{
    if (_mode == Mode::oneUser)
        return;
    runDetached(_unreadNotice(), QStringLiteral("ZorvinPage.unreadNotice"));
}

// Sets the dot on the bar from the service's answer. The pill is separate and follows the unread
// count provider.
QCoro::Task<> ZorvinPage::_unreadNotice()
{
    QPointer<ZorvinPage> self(this);
    auto ask = MomentsApiService::hasNoReadNotice();
    const bool has = co_await std::move(ask);
    if (!self)
        co_return;
    _hasUnreadNotice = has;
    _bar->setDot(has);
}

// Looks for the shown user's details in two steps. If the local database has an undeleted friend
// row, the contacts service is asked first; if that gives nothing, throws, or the user is no
// friend, the general user lookup follows. Until one succeeds the header works without these
// details.
QCoro::Task<> ZorvinPage::_loadTargetUserInfo()
{
    QPointer<ZorvinPage> self(this);
    // Copied out of the page now, because members must not be read after a wait until self has
    // been tested.
    const QString userId = _userId.value_or(QString());
    const QString me = _myId();
    std::optional<QJsonObject> info;
    if (!me.isEmpty()) {
        try {
            auto row = AppDatabase::instance().getFriend(me, userId);
            const std::optional<FriendEntity> friendRow = co_await std::move(row);
            if (friendRow && !friendRow->deleted) {
                auto ask = ContactsApiService::findFriend(userId);
                info = co_await std::move(ask);
            }
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("⚠️ ZorvinPage findFriend failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self)
        co_return;
    if (!info) {
        try {
            auto ask = AuthApiService::findUserById(userId);
            info = co_await std::move(ask);
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("⚠️ ZorvinPage findUserById failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self || !info)
        co_return;
    _targetUserInfo = info;
    _updateHeader();
}

// ---------------------------------------------------------------- likes, comments, deletes

void ZorvinPage::_toggleLike(const QString &postId)
{
    // One request per post at a time: a second tap while it runs would flip it back.
    if (_likesInFlight.contains(postId))
        return;
    // The id is taken out again in _like after success and failure alike, so a failed request does
    // not block later taps.
    _likesInFlight.insert(postId);
    runDetached(_like(postId), QStringLiteral("ZorvinPage.like"));
}

// Applies the state the service reports and does not flip the local one, so the feed agrees with
// the server. The id is passed by value because the coroutine outlives the caller's reference; the
// other coroutines here do the same.
QCoro::Task<> ZorvinPage::_like(QString postId)
{
    QPointer<ZorvinPage> self(this);
    std::optional<bool> liked;
    try {
        auto toggle = MomentsApiService::toggleLikeMoment(postId);
        liked = co_await std::move(toggle);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ ZorvinPage like failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Has to happen before the outcome is looked at, since a failure takes the same path.
    _likesInFlight.remove(postId);
    if (liked && _ref) {
        const std::optional<UserEntity> &user = signedInUserProvider(*_ref).value();
        if (ZorvinFeedRules::applyLike(_posts, postId, *liked, _myId(), user ? user->nickname : QString(),
                                       user ? user->avatar : QString()))
            _bumpPost(postId);
    }
    // Closes whichever menu is open once the request ends, also after a failure and also if it
    // belongs to another post.
    if (_openMenuPostId) {
        _bumpPost(*_openMenuPostId);
        _openMenuPostId.reset();
    }
    _rebuildRows();
}

// At most one menu is open. With the menu open on post 1, a tap on post 2 bumps both, so 1 redraws
// closed and 2 open; another tap on 2 bumps it and closes it.
void ZorvinPage::_toggleMenu(const QString &postId)
{
    if (_openMenuPostId)
        _bumpPost(*_openMenuPostId);
    if (_openMenuPostId == postId) {
        _openMenuPostId.reset();
    } else {
        _openMenuPostId = postId;
        _bumpPost(postId);
    }
    _rebuildRows();
}

// Opens the comment bar for a post, or for a reply when superiorId names a comment. The target is
// kept in members and read when the text is sent, so opening the bar elsewhere redirects the next
// comment.
void ZorvinPage::_showCommentInput(const QString &postId, const QString &superiorId, const QString &replyToNickName)
{
    _commentBarShown = true;
    _commentPostId = postId;
    _superiorId = superiorId;
    _replyToNickName = replyToNickName;
    _commentBox->setReplyToNickName(replyToNickName);
    if (_openMenuPostId) {
        _bumpPost(*_openMenuPostId);
        _openMenuPostId.reset();
        _rebuildRows();
    }
    _commentBox->show();
    _commentBox->raise();
    // Gives the box its place at the bottom of the column and raises it above the other children.
    _placeChildren();
    QPointer<ZorvinPage> self(this);
    // The focus comes after a short delay, and the bar may have been closed by then; without the
    // test a hidden input would be asked to take the focus.
    QTimer::singleShot(kFocusDelayMs, this, [self]() {
        if (self && self->_commentBarShown)
            self->commentInput()->setFocus(Qt::OtherFocusReason);
    });
}

// Only hides the bar. The typed text and the target post remain until a comment has been sent.
void ZorvinPage::_hideCommentBar()
{
    _commentBarShown = false;
    _commentBox->hide();
    commentInput()->clearFocus();
}

void ZorvinPage::_submitComment()
{
    const QString text = commentInput()->text().trimmed();
    if (text.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入评论内容"));
        return;
    }
    if (!_commentPostId)
        return;
    const auto at = std::find_if(_posts.begin(), _posts.end(), [this](const PosterDTO &p) { return p.id == *_commentPostId; });
    // The post can leave the feed while the bar is open, through a refresh or a delete; nothing is
    // sent then.
    if (at == _posts.end())
        return;
    runDetached(_comment(*_commentPostId, text, _superiorId), QStringLiteral("ZorvinPage.comment"));
}

// Adds the comment the service returns to the local post, so no reload is needed. On failure it
// stops early, leaving the bar and its text in place for another attempt.
QCoro::Task<> ZorvinPage::_comment(QString postId, QString text, QString superiorId)
{
    QPointer<ZorvinPage> self(this);
    const QString me = _myId();
    std::optional<PosterComment> comment;
    try {
        auto add = MomentsApiService::addMomentComment(text, me, postId, superiorId);
        comment = co_await std::move(add);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ ZorvinPage comment failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self || !comment)
        co_return;
    if (ZorvinFeedRules::appendComment(_posts, postId, *comment))
        _bumpPost(postId);
    // The bar closes only for the post it was opened for; another one opened meanwhile stays.
    if (_commentPostId == postId) {
        commentInput()->clear();
        _hideCommentBar();
        _commentPostId.reset();
        // Back to "0", so the next comment does not carry the id of the comment that was answered
        // last.
        _superiorId = QStringLiteral("0");
        _replyToNickName.clear();
        _commentBox->setReplyToNickName(QString());
    }
    _rebuildRows();
    ToastUtil::show(QStringLiteral("发送成功"));
}

void ZorvinPage::_deletePost(const QString &postId)
{
    QPointer<ZorvinPage> self(this);
    // Takes its values as parameters, which the coroutine frame copies; captures would be gone
    // with the lambda after the first wait. The dialog can stay open for long, so self is tested
    // before _removePost is called.
    runDetached(
        [](QPointer<ZorvinPage> self, QString postId) -> QCoro::Task<> {
            auto ask = ModalUtil::showConfirmDialog(self, QStringLiteral("提示"), QStringLiteral("是否确定删除此动态?"));
            const std::optional<bool> sure = co_await std::move(ask);
            // Closing the dialog without a choice gives no value and counts as a no.
            if (!self || !sure.value_or(false))
                co_return;
            auto remove = self->_removePost(postId);
            co_await std::move(remove);
        }(self, postId),
        QStringLiteral("ZorvinPage.deletePost"));
}

// The post leaves the list only after the service has accepted the deletion; an exception leaves
// the feed unchanged and shows no success message.
QCoro::Task<> ZorvinPage::_removePost(QString postId)
{
    QPointer<ZorvinPage> self(this);
    bool done = false;
    try {
        auto remove = MomentsApiService::deleteMoment(postId);
        co_await std::move(remove);
        done = true;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ ZorvinPage deleteMoment failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self || !done)
        co_return;
    ZorvinFeedRules::removePost(_posts, postId);
    // Otherwise the page would go on regarding a menu as open that has no row, and the next blank
    // tap would be spent on it.
    if (_openMenuPostId == postId)
        _openMenuPostId.reset();
    _rebuildRows();
    ToastUtil::show(QStringLiteral("删除成功"));
}

void ZorvinPage::_deleteComment(const QString &postId, const PosterComment &comment)
{
    QPointer<ZorvinPage> self(this);
    runDetached(
        [](QPointer<ZorvinPage> self, QString postId, QString commentId) -> QCoro::Task<> {
            auto ask = ModalUtil::showConfirmDialog(self, QStringLiteral("提示"), QStringLiteral("是否确定删除此评论?"));
            const std::optional<bool> sure = co_await std::move(ask);
            if (!self || !sure.value_or(false))
                co_return;
            auto remove = self->_removeComment(postId, commentId);
            // Only the comment's id is handed on, as a copy, since the reference from the tile's
            // signal need not outlast the dialog.
            co_await std::move(remove);
        }(self, postId, comment.id),
        QStringLiteral("ZorvinPage.deleteComment"));
}

QCoro::Task<> ZorvinPage::_removeComment(QString postId, QString commentId)
{
    QPointer<ZorvinPage> self(this);
    bool done = false;
    try {
        auto remove = MomentsApiService::deleteMomentComment(commentId);
        co_await std::move(remove);
        done = true;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ ZorvinPage deleteMomentComment failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self || !done)
        co_return;
    // The row must be bumped because the post stays and only its content and height change; in
    // _removePost the whole row goes, so no bump is needed.
    if (ZorvinFeedRules::removeComment(_posts, postId, commentId))
        _bumpPost(postId);
    _rebuildRows();
    ToastUtil::show(QStringLiteral("删除成功"));
}

// Reached from blank parts of a tile and from the list's own surface. The early return avoids
// rebuilding the rows on each ordinary click.
void ZorvinPage::_blankTap()
{
    if (!_openMenuPostId && !_commentBarShown)
        return;
    if (_openMenuPostId) {
        _bumpPost(*_openMenuPostId);
        _openMenuPostId.reset();
        _rebuildRows();
    }
    if (_commentBarShown)
        _hideCommentBar();
}

void ZorvinPage::_wireTile(MomentTile *tile)
{
    connect(tile, &MomentTile::toggleMenuRequested, this, &ZorvinPage::_toggleMenu);
    connect(tile, &MomentTile::deleteRequested, this, &ZorvinPage::_deletePost);
    connect(tile, &MomentTile::likeRequested, this, &ZorvinPage::_toggleLike);
    connect(tile, &MomentTile::commentRequested, this, [this](const QString &postId) { _showCommentInput(postId); });
    connect(tile, &MomentTile::deleteCommentRequested, this, &ZorvinPage::_deleteComment);
    // A reply passes the comment's id and its author's name, while the plain comment above passes
    // the post alone and relies on the defaults.
    connect(tile, &MomentTile::replyRequested, this, [this](const QString &postId, const PosterComment &comment) {
        _showCommentInput(postId, comment.id, comment.nickName);
    });
    connect(tile, &MomentTile::textExpandedChanged, this, [this](const QString &postId, bool expanded) {
        if (expanded)
            _expanded.insert(postId);
        else
            _expanded.remove(postId);
        // Folding changes the height of the row, so the post needs a new revision to be measured
        // again.
        _bumpPost(postId);
        _rebuildRows();
    });
    connect(tile, &MomentTile::blankTapped, this, &ZorvinPage::_blankTap);
}

// ---------------------------------------------------------------- scrolling and navigation

void ZorvinPage::_onScroll()
{
    const qint64 offset = _list->distanceFromTop();
    if (const std::optional<double> next = ZorvinFeedRules::nextOpacity(_opacity, offset)) {
        _opacity = *next;
        _bar->setOpacity(_opacity);
        // The same limit of 0.7 stands in _tapProfileArea; change both together, or taps would be
        // caught by an area that ignores them.
        _profileArea->setVisible(_opacity <= 0.7);
    }
    // An empty feed does not page, which keeps the skeleton and empty rows, short as they are,
    // from starting loads on each layout.
    if (_list->distanceFromBottom() <= ZorvinFeedRules::kPagingDistance && !_loading && _hasMore && !_posts.isEmpty())
        QTimer::singleShot(0, this, [self = QPointer<ZorvinPage>(this)]() {
            // Tested again because several layouts can each queue a call before the first one
            // runs. The first sets _loading and the others then do nothing.
            if (self && !self->_loading && self->_hasMore
                && self->_list->distanceFromBottom() <= ZorvinFeedRules::kPagingDistance)
                self->_loadData(false);
        });
}

void ZorvinPage::_openNotices()
{
    runDetached(_notices(), QStringLiteral("ZorvinPage.notices"));
}

// Pushes the messages page and waits for that push to finish before it clears the badge and asks
// for the dot again. The page can be gone by then, so self is tested first.
QCoro::Task<> ZorvinPage::_notices()
{
    QPointer<ZorvinPage> self(this);
    if (!ResponsiveNavigation::routerPush())
        co_return;
    auto push = ResponsiveNavigation::routerPush()(QStringLiteral("/my_zorvin_messages"), QVariant());
    co_await std::move(push);
    if (!self || !self->_ref)
        co_return;
    zorvinBadgeProvider(*self->_ref).clear();
    self->_checkUnreadNotice();
}

void ZorvinPage::_openPublish()
{
    runDetached(_publish(), QStringLiteral("ZorvinPage.publish"));
}

// Opens the publish page as a 560 by 680 dialog on the desktop and as a routed page elsewhere,
// then refreshes if it reports success.
QCoro::Task<> ZorvinPage::_publish()
{
    QPointer<ZorvinPage> self(this);
    QVariant result;
    if (ResponsiveUtil::isDesktop(this)) {
        auto push = ResponsiveUtil::pushInDialog(this, QStringLiteral("/publish_post"), QVariant(), QSize(560, 680));
        result = co_await std::move(push);
    } else if (ResponsiveNavigation::routerPush()) {
        auto push = ResponsiveNavigation::routerPush()(QStringLiteral("/publish_post"), QVariant());
        result = co_await std::move(push);
    }
    // The type is checked as well because QVariant converts other values too: a text such as "yes"
    // would also read as true.
    if (self && result.typeId() == QMetaType::Bool && result.toBool())
        self->refresh();
}

void ZorvinPage::_navigateToProfile(const QString &userId, bool isSelf)
{
    // Only a decimal id, and through the route builder, so an id cannot add to the location.
    if (!MomentTileRules::profileLocation(userId, QString()))
        return;
    const QString location = RouteBuilder::build(
        QStringLiteral("/user_profile"),
        {{QStringLiteral("id"), userId}, {QStringLiteral("isSelf"), isSelf ? QStringLiteral("true") : QStringLiteral("false")}});
    // On the desktop a page of the pane the feed stands in, not the profile card.
    if (ResponsiveUtil::isDesktop(this)) {
        // Without a surrounding pane the cast gives null and the code falls through to the general
        // push below.
        if (auto *pane = dynamic_cast<DesktopNestedNavigator *>(ResponsiveUtil::nearestNavigator(this))) {
            runDetached(pane->push(location), QStringLiteral("ZorvinPage.profile"));
            return;
        }
    }
    if (ResponsiveNavigation::routerPush())
        runDetached(ResponsiveNavigation::routerPush()(location, QVariant()), QStringLiteral("ZorvinPage.profile"));
}

void ZorvinPage::_tapProfileArea()
{
    // Covers a tap that arrives when the bar is already mostly opaque, matching the visibility
    // rule in _onScroll.
    if (_opacity > 0.7)
        return;
    if (_mode == Mode::oneUser)
        _navigateToProfile(_userId.value_or(QString()), false);
    else
        _navigateToProfile(_myId(), true);
}

// Does nothing in the friends' feed; there the profile area is what opens the user's own profile.
void ZorvinPage::_tapHeaderRow()
{
    if (_mode == Mode::friendsFeed)
        return;
    _navigateToProfile(_mode == Mode::myPosts ? _myId() : _userId.value_or(QString()), _isSelf);
}

void ZorvinPage::_back()
{
    // Prefers the pop given by whoever opened the page, and otherwise leaves it to the nearest
    // navigator.
    if (_navigation.pop)
        _navigation.pop(QVariant());
    else
        ResponsiveUtil::pop(this);
}

// ---------------------------------------------------------------- events

void ZorvinPage::_afterFirstShow()
{
    if (!_ref)
        return;
    ZorvinBadgeNotifier &badge = zorvinBadgeProvider(*_ref);
    badge.markDiscoverTabVisited();
    badge.markZorvinPageVisited();
}

// Places the children on each show but marks the badges as visited only after the first. That step
// waits for the next turn of the event loop and is skipped if the page is hidden again by then.
void ZorvinPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _placeChildren();
    if (_shownOnce)
        return;
    _shownOnce = true;
    QTimer::singleShot(0, this, [self = QPointer<ZorvinPage>(this)]() {
        if (self && self->isVisible())
            self->_afterFirstShow();
    });
}

// The full area, except on a desktop window wider than kDesktopMaxWidth, where the feed becomes a
// centred column of that width.
QRect ZorvinPage::columnRect() const
{
    if (!ResponsiveUtil::isDesktop(this) || width() <= kDesktopMaxWidth)
        return rect();
    return QRect((width() - kDesktopMaxWidth) / 2, 0, kDesktopMaxWidth, height());
}

// Sets geometry and stacking together, and the order of the raise calls matters: the bar lies over
// the list, the profile area over the bar, and the comment box on top.
void ZorvinPage::_placeChildren()
{
    const QRect column = columnRect();
    _column->setGeometry(column);
    const int w = column.width();
    _list->setGeometry(0, 0, w, column.height());
    _bar->setGeometry(0, 0, w, ZorvinBar::kHeight);
    _bar->raise();
    _profileArea->setGeometry(w - kProfileAreaWidth, kProfileAreaTop, kProfileAreaWidth, kProfileAreaHeight);
    _profileArea->raise();
    const int boxHeight = _commentBox->sizeHint().height();
    // The box height is taken from its size hint at this moment, so a change in that hint needs
    // another call to move the box.
    _commentBox->setGeometry(0, column.height() - boxHeight, w, boxHeight);
    _commentBox->raise();
}

void ZorvinPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeChildren();
}

void ZorvinPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

void ZorvinPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        refresh();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ZorvinPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (watched == _profileArea) {
                _tapProfileArea();
                // Consumes the release, so it is not handled a second time; releases on the list's
                // surface are passed on after closing menu and bar.
                return true;
            }
            if (watched == _list->viewport())
                _blankTap();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The factory keeps a reference to the container, so ref must live as long as the registry can
// build pages.
void registerZorvinRoute(PageRegistry &registry, ProviderContainer &ref)
{
    registry.setPageFactory(QStringLiteral("/zorvin"), [&ref](const RouteArgs &args, const PageNavigation &navigation) -> QWidget * {
        // Stays unset when the route has no userId, which modeOf receives as distinct from an
        // empty id.
        std::optional<QString> userId;
        if (args.contains(QStringLiteral("userId")))
            userId = args.value(QStringLiteral("userId")).toString();
        return new ZorvinPage(ref, args.value(QStringLiteral("isSelf")).toBool(), std::move(userId), navigation);
    });
}
