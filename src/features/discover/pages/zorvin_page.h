/*
 * Declares the moments feed page as a single QWidget that keeps its posts, paging position and
 * interaction state in its own fields. Outside code reads that state through const accessors,
 * while the operations that change it are private, apart from the public refresh. Several of those
 * operations come as a plain void method beside a coroutine returning QCoro::Task<>. The row kinds
 * are friends of the class, and a free function attaches the page to its route.
 */
#pragma once

#include "core/common/provider_container.h"
#include "features/discover/models/poster_records.h"
#include "features/discover/models/zorvin_feed_rules.h"
#include "features/discover/widgets/zorvin_bar.h"
#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class MomentCommentBox;
class MomentTile;
class PageRegistry;
class QLineEdit;
class WindowedListView;
class ZorvinFeedModel;
// Incomplete here although tileInputOf returns it by value. That is legal in a declaration, but a
// file that calls the method needs the full definition.
struct MomentTileInput;
struct ZorvinFeedRow;

// The moments feed ("/zorvin"): the signed-in user's friends' posts, their own posts
// (isSelf) or one user's (userId), under a header of whoever is shown. It owns every change
// of data: likes, comments and replies, and deleting posts and comments.
class ZorvinPage final : public QWidget {
    Q_OBJECT
public:
    using Mode = ZorvinFeedRules::Mode;
    static constexpr int kDesktopMaxWidth = 640;
    // With the two constants below, this describes a 220 by 90 rectangle whose top is at 190 and
    // whose bottom edge is therefore at 280.
    static constexpr int kProfileAreaWidth = 220;
    static constexpr int kProfileAreaHeight = 90;
    static constexpr int kProfileAreaTop = 190;

    ZorvinPage(ProviderContainer &ref, bool isSelf, std::optional<QString> userId, PageNavigation navigation = {},
               QWidget *parent = nullptr);
    ~ZorvinPage() override;

    [[nodiscard]] Mode mode() const { return _mode; }
    // The reference is to the page's own list, so a caller that needs the posts beyond a later
    // change must copy them.
    [[nodiscard]] const QList<PosterDTO> &posts() const { return _posts; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool hasMore() const { return _hasMore; }
    [[nodiscard]] int nextPage() const { return _nextPage; }
    // Loads that have ended, either way.
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }
    [[nodiscard]] double headerOpacity() const { return _opacity; }
    [[nodiscard]] const ZorvinFeedRules::Header &header() const { return _header; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool hasUnreadNotice() const { return _hasUnreadNotice; }
    [[nodiscard]] bool showsNoticesPill() const;
    [[nodiscard]] std::optional<QString> openMenuPostId() const { return _openMenuPostId; }
    [[nodiscard]] bool isCommentBarShown() const { return _commentBarShown; }
    [[nodiscard]] QString superiorId() const { return _superiorId; }
    [[nodiscard]] QString replyToNickName() const { return _replyToNickName; }

    [[nodiscard]] WindowedListView *listView() const { return _list; }
    [[nodiscard]] ZorvinFeedModel *model() const { return _model; }
    [[nodiscard]] ZorvinBar *bar() const { return _bar; }
    [[nodiscard]] MomentCommentBox *commentBox() const { return _commentBox; }
    [[nodiscard]] QLineEdit *commentInput() const;
    [[nodiscard]] QWidget *profileArea() const { return _profileArea; }
    // The tile of the post while it is in the list's band.
    [[nodiscard]] MomentTile *tileOf(const QString &postId) const;
    [[nodiscard]] QWidget *headerView() const;
    [[nodiscard]] QWidget *noticesView() const;
    // The content column: the whole page, at most 640 wide and centred on the desktop.
    [[nodiscard]] QRect columnRect() const;

    // What the row kinds draw.
    [[nodiscard]] MomentTileInput tileInputOf(const PosterDTO &post) const;
    [[nodiscard]] int noticesCount() const;

    void refresh();
    // The process-wide first page of my posts; tests start without one.
    static void clearCacheForTests();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Qt calls this only for objects on which the page was installed as an event filter. Returning
    // true stops the event from reaching the watched object.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // These classes can reach the private methods and fields below, so a rename or a changed
    // signature there can break them too.
    friend class ZorvinTileKind;
    friend class ZorvinHeaderKind;
    friend class ZorvinNoticesKind;

    [[nodiscard]] QString _myId() const;
    void _loadData(bool isRefresh);
    // A coroutine's frame does not keep the page alive. After a co_await the page may be gone, so
    // members must not be touched until that has been ruled out.
    QCoro::Task<> _load(bool isRefresh);
    void _checkUnreadNotice();
    QCoro::Task<> _unreadNotice();
    QCoro::Task<> _loadTargetUserInfo();
    void _toggleLike(const QString &postId);
    // The id is taken by value, unlike in _toggleLike, because a reference could dangle once the
    // caller has returned and the coroutine is still suspended.
    QCoro::Task<> _like(QString postId);
    // A call with the post id alone passes "0" and an empty nickname, the same values that
    // _superiorId and _replyToNickName start with.
    void _showCommentInput(const QString &postId, const QString &superiorId = QStringLiteral("0"),
                           const QString &replyToNickName = {});
    void _hideCommentBar();
    void _submitComment();
    QCoro::Task<> _comment(QString postId, QString text, QString superiorId);
    void _deletePost(const QString &postId);
    QCoro::Task<> _removePost(QString postId);
    void _deleteComment(const QString &postId, const PosterComment &comment);
    // Takes the comment's id as its own string, where _deleteComment takes a reference to the
    // whole comment, so nothing borrowed has to survive a suspension.
    QCoro::Task<> _removeComment(QString postId, QString commentId);
    void _toggleMenu(const QString &postId);
    void _blankTap();
    void _onScroll();
    void _openNotices();
    QCoro::Task<> _notices();
    void _openPublish();
    QCoro::Task<> _publish();
    void _navigateToProfile(const QString &userId, bool isSelf);
    void _tapProfileArea();
    void _tapHeaderRow();
    void _back();

    void _updateHeader();
    void _rebuildRows();
    void _bumpPost(const QString &postId);
    void _bumpAll();
    void _placeChildren();
    void _wireTile(MomentTile *tile);
    void _afterFirstShow();

    // Turns null when the container is destroyed, so it needs a test wherever the page may outlive
    // it.
    QPointer<ProviderContainer> _ref;
    Mode _mode;
    bool _isSelf;
    std::optional<QString> _userId;
    PageNavigation _navigation;

    QList<PosterDTO> _posts;
    int _nextPage = 1;
    bool _loading = false;
    // Starts true although nothing has been fetched, so a check of this flag does not hold back
    // the first load.
    bool _hasMore = true;
    int _finishedLoads = 0;
    double _opacity = 0;
    // One optional holds one id, so at most one post is recorded as having its menu open.
    std::optional<QString> _openMenuPostId;
    bool _commentBarShown = false;
    std::optional<QString> _commentPostId;
    QString _superiorId = QStringLiteral("0");
    QString _replyToNickName;
    // Empty optional and empty object stay distinct: the first means no information is held.
    std::optional<QJsonObject> _targetUserInfo;
    std::optional<FriendEntity> _targetFriend;
    bool _hasUnreadNotice = false;
    QSet<QString> _likesInFlight;
    QSet<QString> _expanded;
    ZorvinFeedRules::Header _header;
    qint64 _headerRevision = 1;
    qint64 _noticesRevision = 1;
    // QHash::value gives 0 for an id that was never entered, which is below 1, where _nextRevision
    // starts.
    QHash<QString, qint64> _revisions;
    qint64 _nextRevision = 1;
    // A widget gets a show event each time it is shown again, so work meant for the first one
    // needs this flag.
    bool _shownOnce = false;

    QWidget *_column = nullptr;
    WindowedListView *_list = nullptr;
    ZorvinFeedModel *_model = nullptr;
    ZorvinBar *_bar = nullptr;
    MomentCommentBox *_commentBox = nullptr;
    QWidget *_profileArea = nullptr;
};

// Attaches the feed to "/zorvin".
void registerZorvinRoute(PageRegistry &registry, ProviderContainer &ref);
