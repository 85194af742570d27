/*
 * Builds the contacts tab: a column with search, three entry rows and two lists (friends by group,
 * group chats), beside a detail pane on wide layouts. Provider values flow in through observers,
 * the rebuild methods turn them into model rows and a state per list, and _showCurrentList picks
 * the widget for the selected tab. Taps flow out as writes to the selected route and id providers
 * on desktop, or as pushed pages elsewhere. The sync coroutines do not fill the lists themselves;
 * they raise loading flags and start the sync service. Each of them guards the page with a
 * QPointer, because it can be destroyed while they wait.
 */
#include "features/contacts/pages/contacts_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/contacts/widgets/contacts_list_delegate.h"
#include "features/contacts/widgets/contacts_list_model.h"
#include "features/contacts/widgets/tap_area.h"
#include "features/session/providers/signed_in_user.h"
#include "features/sync/services/sync_service.h"
#include "shared/dialogs/modal_util.h"
#include "shared/navigation/desktop_detail_pane.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/add_menu.h"
#include "shared/widgets/app_menu.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/desktop_empty_panel.h"
#include "shared/widgets/empty_state.h"
#include "shared/widgets/list_gesture_controller.h"
#include "shared/widgets/list_skeleton.h"
#include "shared/widgets/tab_page_header.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The service first; the local store follows only once it agreed.
QCoro::Task<> removeFriendGroup(QString userId, qint64 groupId)
{
    // An exception from this call leaves the coroutine at once, so the row in the local database
    // stays. Both parameters are taken by value because the coroutine still needs them after it
    // has suspended.
    co_await ContactsApiService::deleteFriendGroup(groupId);
    co_await AppDatabase::instance().deleteFriendGroup(userId, groupId);
}

// Works on a copy of the base font, so the family is kept while size and weight are replaced. The
// size is in pixels, which matches the fixed pixel geometry of the rows drawn here.
QFont pixelFont(const QFont &base, int px, QFont::Weight weight = QFont::Normal)
{
    QFont f(base);
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// A left-to-right gradient over the width of r with the theme's accent colours evenly spaced.
QLinearGradient accent(const QRectF &r)
{
    QLinearGradient g(r.topLeft(), r.topRight());
    const QList<QColor> colors = AppThemes::accentGradient();
    // Three colours land at 0, 0.5 and 1. A single colour is put at 0, since the general formula
    // would divide by zero.
    for (int i = 0; i < colors.size(); ++i)
        g.setColorAt(colors.size() == 1 ? 0 : qreal(i) / (colors.size() - 1), colors.at(i));
    return g;
}

// A round glyph button of the header and the tab bar.
class GlyphButton final : public QToolButton {
public:
    // The fixed 32 px square matches the paint rectangle below: a 22 px glyph with 5 px on each
    // side.
    GlyphButton(QString glyph, QString tip, QWidget *parent)
        : QToolButton(parent)
        , _glyph(std::move(glyph))
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
        setToolTip(tip);
    }

protected:
    // The base paintEvent is not called, so the frame and text of QToolButton are not drawn. The
    // ink colour is read at each paint, so a repaint after a theme change picks up the new one.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcon::paint(p, _glyph, QRectF(5, 5, 22, 22), themeOf(this).inkColor);
    }

private:
    QString _glyph;
};

// One entry row: icon, title, the count pill while above 0, chevron.
class EntryRow final : public TapArea {
public:
    EntryRow(QString glyph, QString title, std::function<void()> onTap, QWidget *parent)
        : TapArea(std::move(onTap), parent)
        , _glyph(std::move(glyph))
        , _title(std::move(title))
    {
        setFixedHeight(56);
        // Uses the member, not the parameter: title has already been moved from in the initialiser
        // list. The row paints its own text, so assistive tools need this name to announce it.
        setAccessibleName(_title);
    }
    // Stores the text, not the number. An empty text from contactBadgeText means that paintEvent
    // draws no pill.
    void setCount(qint64 count)
    {
        _badge = contactBadgeText(count);
        update();
    }
    [[nodiscard]] QString badge() const { return _badge; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppThemeExtension &ext = themeExt(this);
        // With the fixed height of 56 the icon sits 10 px from the top and ends at x 52, which
        // leaves 12 px before the title at 64. The title's rectangle stops 80 px short of the
        // right edge to leave room for pill and chevron.
        const QRectF icon(16, (height() - 36) / 2.0, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(accent(icon));
        p.drawRoundedRect(icon, 10, 10);
        AppIcon::paint(p, _glyph, icon.adjusted(8, 8, -8, -8), Qt::white);
        p.setPen(themeOf(this).inkColor);
        p.setFont(pixelFont(font(), 15));
        p.drawText(QRect(64, 0, width() - 64 - 80, height()), Qt::AlignLeft | Qt::AlignVCenter, _title);
        // A cursor that moves left as things are drawn. In a row 300 wide it starts at 288, the
        // chevron takes 268 to 288, and the pill then ends at 264, 4 px clear of the chevron.
        qreal right = width() - 12;
        AppIcon::paint(p, QStringLiteral("chevron_right"), QRectF(right - 20, height() / 2.0 - 10, 20, 20),
                       ext.subTextColor);
        right -= 24;
        if (!_badge.isEmpty()) {
            const QFont bold = pixelFont(font(), 11, QFont::Bold);
            // The minimum of 18 equals the pill's height, so a short count gives a circle. A text
            // 20 px wide gives a pill of 30 that grows to the left, as its right edge is fixed.
            const qreal w = qMax<qreal>(18, QFontMetrics(bold).horizontalAdvance(_badge) + 10);
            const QRectF pill(right - w, height() / 2.0 - 9, w, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFF, 0x3B, 0x30));
            p.drawRoundedRect(pill, 9, 9);
            p.setPen(Qt::white);
            p.setFont(bold);
            p.drawText(pill, Qt::AlignCenter, _badge);
        }
    }

private:
    QString _glyph;
    QString _title;
    QString _badge;
};

// The groups list without groups: an invitation to create one.
EmptyState::Look groupsEmptyLook()
{
    EmptyState::Look look;
    look.placement = EmptyState::Placement::aboveMiddle;
    look.glyphSide = 48;
    // The colours are functions of the widget, so the theme is looked up when they are called and
    // not when this look is built.
    look.glyphColour = [](const QWidget &w) { return themeExt(&w).primaryColor; };
    look.ringSide = 80;
    look.ringColour = [](const QWidget &w) {
        QColor ring = themeExt(&w).primaryColor;
        ring.setAlphaF(0.12);
        return ring;
    };
    look.figureGap = 10;
    look.title = {.px = 16, .weight = QFont::DemiBold, .colour = [](const QWidget &w) { return themeOf(&w).inkColor; },
                  .height = 24, .gap = 4};
    look.hint = {.px = 13, .margin = 16, .height = 20, .gap = 12};
    return look;
}

} // namespace

// All child widgets are created before the observers and the first rebuild. onUser() and
// selectTab() reach _showCurrentList, which needs the stack and its pages, and _updateLayout needs
// the divider and the detail pane.
ContactsPage::ContactsPage(ProviderContainer &ref, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _friendsModel(new ContactsListModel(this))
    , _groupsModel(new ContactsListModel(this))
    , _delegate(new ContactsListDelegate(this))
{
    setAutoFillBackground(true);
    // Lets the page itself take focus by click or Tab, so F5 can reach keyPressEvent when no child
    // has the focus.
    setFocusPolicy(Qt::StrongFocus);
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    _column = new QWidget(this);
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(_column);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 12, 8);
    auto *title = new QLabel(QStringLiteral("Kesto友"), header);
    title->setTextFormat(Qt::PlainText);
    title->setFont(pixelFont(title->font(), 20, QFont::Bold));
    headerRow->addWidget(title);
    auto *signal = new QLabel(header);
    signal->setPixmap(AppIcon::pixmap(QStringLiteral("wifi"), 16, themeExt(this).primaryColor));
    headerRow->addWidget(signal);
    headerRow->addStretch(1);
    auto *add = new GlyphButton(QStringLiteral("add_circle_outline"), QStringLiteral("添加"), header);
    _addButton = add;
    // Connected to pressed, so the menu opens on mouse down. The signal carries no position, hence
    // the cursor's.
    connect(add, &QToolButton::pressed, this, [this]() { showAddMenu(QCursor::pos()); });
    headerRow->addWidget(add);
    column->addWidget(header);

    auto *searchBox = new QWidget(_column);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 4, 16, 8);
    _search = new QLineEdit;
    SearchBarWidget::Options searchOptions;
    searchOptions.hintText = isDarkMode(this) ? QStringLiteral("搜索用户/群聊") : QStringLiteral("搜索账号/手机号");
    searchOptions.showSearchButton = true;
    searchOptions.contactsStyle = true;
    searchOptions.onSearch = [this]() { search(); };
    auto *bar = new SearchBarWidget(_search, std::move(searchOptions), searchBox);
    _searchButton = bar->searchButton();
    searchRow->addWidget(bar);
    column->addWidget(searchBox);

    // The order matters: the index is passed to openEntry, which looks up its route by the same
    // position, and the badge observer addresses rows 0 and 1 directly. Reordering here means
    // changing both of those too.
    const struct {
        const char *glyph;
        const char *title;
    } entries[] = {{"person_add", "新的朋友"}, {"group_add", "群申请"}, {"campaign", "系统公告"}};
    for (int i = 0; i < 3; ++i) {
        auto *row = new EntryRow(QString::fromLatin1(entries[i].glyph), QString::fromUtf8(entries[i].title),
                                 [this, i]() { openEntry(i); }, _column);
        _entries << row;
        column->addWidget(row);
    }

    _tabHeader = new TabPageHeader({.height = 40,
                                    .fontPx = 16,
                                    .selectedWeight = QFont::Black,
                                    .idleAlpha = 0.55,
                                    .textHeight = 30,
                                    .barTop = 30,
                                    .barHeight = 7.5},
                                   {QStringLiteral("分组"), QStringLiteral("群聊")}, _column);
    connect(_tabHeader, &TabPageHeader::tapped, this, &ContactsPage::selectTab);
    _tabHeader->row()->setContentsMargins(16, 8, 8, 4);
    auto *refreshButton = new GlyphButton(QStringLiteral("refresh"), QStringLiteral("刷新 (F5)"), _tabHeader);
    _refreshButton = refreshButton;
    connect(refreshButton, &QToolButton::clicked, this, &ContactsPage::refresh);
    _tabHeader->row()->addWidget(refreshButton);
    column->addWidget(_tabHeader);

    // Holds the two lists, a skeleton and a text label that both tabs share, and the empty state,
    // which only the groups list can reach. Because of the sharing, _showCurrentList has to set
    // the label's text each time it shows an error.
    _area = new QStackedWidget(_column);
    _friendsView = _makeList(_friendsModel);
    _groupsView = _makeList(_groupsModel);
    _skeleton = new ListSkeleton({.rows = kSkeletonRows, .rowHeight = ContactsListDelegate::kRowHeight}, _area);
    _area->addWidget(_skeleton);
    _stateLabel = new QLabel(_area);
    _stateLabel->setTextFormat(Qt::PlainText);
    _stateLabel->setAlignment(Qt::AlignCenter);
    _stateLabel->setWordWrap(true);
    _area->addWidget(_stateLabel);
    auto *groupsEmpty = new EmptyState(groupsEmptyLook(), _area);
    groupsEmpty->setContent({.glyph = QStringLiteral("groups"),
                             .title = QStringLiteral("还没有群聊"),
                             .hint = QStringLiteral("创建或加入群聊，与朋友们一起畅聊吧"),
                             .action = QStringLiteral("创建群聊")});
    connect(groupsEmpty, &EmptyState::actionTriggered, this,
            []() { PageRoute::pushOnRouter(QStringLiteral("/create_group")); });
    _groupsEmpty = groupsEmpty;
    _area->addWidget(_groupsEmpty);
    column->addWidget(_area, 1);

    root->addWidget(_column);
    // A bare QWidget filled with its Window palette colour; _applyTheme sets that colour.
    _divider = new QWidget(this);
    _divider->setFixedWidth(1);
    _divider->setAutoFillBackground(true);
    root->addWidget(_divider);
    _detail = new DesktopDetailPane(selectedContactRouteProvider(ref), QStringLiteral("Kesto友 - 发现生活精彩"),
                                    QStringLiteral("在左侧选择一项查看其内容"), &contactPaneLocation, this);
    root->addWidget(_detail, 1);

    // The casts rely on _entries holding nothing but EntryRow objects. The third row gets no
    // count, so its badge stays empty.
    contactBadgeProvider(ref).observe(this, [this](const ContactBadgeState &s) {
        static_cast<EntryRow *>(_entries[0])->setCount(s.friendRequestsCount);
        static_cast<EntryRow *>(_entries[1])->setCount(s.groupApplicationsCount);
    });
    // A change of account affects both lists and how the delegate draws them, so the delegate gets
    // the new id before the rebuilds. The direct call below covers the user who is already signed
    // in, as the signal reports later changes only.
    const auto onUser = [this]() {
        _delegate->setAccountId(_ownId());
        _rebuildFriends();
        _rebuildGroups();
        _maybeStartContactsSync();
    };
    connect(&signedInUserProvider(ref), &ProviderBase::changed, this, onUser);
    onUser();
    // Index 1 is the value that counts as this tab being shown; leaving it drops the typed search,
    // and reaching it may start the first sync.
    currentTabProvider(ref).observe(this, [this](int tab) {
        if (tab != 1)
            _clearSearch();
        _maybeStartContactsSync();
    });
    // These observers ignore the value they are handed. The rebuild reads the current value of
    // each provider it uses, so the streams may report in any order.
    friendsStreamProvider(ref).observe(this, [this](const FriendsValue &) { _rebuildFriends(); });
    friendGroupsStreamProvider(ref).observe(this, [this](const FriendGroupsValue &) { _rebuildFriends(); });
    blacklistsStreamProvider(ref).observe(this, [this](const BlacklistsValue &) { _rebuildFriends(); });
    defaultFriendsCountStreamProvider(ref).observe(this, [this](const FriendCountValue &) { _rebuildFriends(); });
    sessionProviders(ref).rawUserProfileProvider.observe(this, [this](const std::optional<QJsonObject> &) {
        _rebuildFriends();
    });
    groupSummariesStreamProvider(ref).observe(this, [this](const GroupSummariesValue &) { _rebuildGroups(); });
    // Both models get the id, so the marked row is right after a tab switch as well. People are
    // selected by user id and groups by session id, as written in activateRow.
    selectedContactIdProvider(ref).observe(this, [this](const OptionalText &id) {
        _friendsModel->setSelectedId(id);
        _groupsModel->setSelectedId(id);
    });
    selectedContactRouteProvider(ref).observe(this, [this](const OptionalText &) { _updateBackAction(); });

    // Comes after the observers; it sets the tab header and shows the page for the state the
    // rebuilds have already worked out.
    selectTab(0);
    _applyTheme();
    _updateLayout();
}

// std::exchange empties the list before the first delete, so nothing that runs during the deletes
// can find a dangling pointer in it.
ContactsPage::~ContactsPage()
{
    // Their filters sit on the children about to go: they go first.
    qDeleteAll(std::exchange(_gestures, {}));
}

// Both views share one delegate but each has its own model and gesture controller. Background
// filling is switched off on the view and its viewport, so the page's themed background shows
// through.
QListView *ContactsPage::_makeList(ContactsListModel *model)
{
    auto *view = new QListView(_area);
    view->setModel(model);
    ContactsListDelegate::setUpView(view, _delegate);
    view->setMouseTracking(true);
    view->viewport()->setCursor(Qt::PointingHandCursor);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
    // Only the row number is passed on; activateRow takes the model from the selected tab, which
    // is the one whose view can be clicked. The gesture handlers below capture their model
    // instead.
    connect(view, &QListView::clicked, this, [this](const QModelIndex &index) { activateRow(index.row()); });
    auto *gestures = new ListGestureController(view, kPullThreshold, this);
    connect(gestures, &ListGestureController::longPressed, this,
            [this, model](const QModelIndex &index) { _onLongPress(model, index, QCursor::pos()); });
    connect(gestures, &ListGestureController::contextMenuRequested, this,
            [this, model](const QModelIndex &index, const QPoint &globalPos) { _onLongPress(model, index, globalPos); });
    connect(gestures, &ListGestureController::pullReleased, this, &ContactsPage::refresh);
    _gestures << gestures;
    _area->addWidget(view);
    return view;
}

std::optional<QString> ContactsPage::_userId() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? std::optional<QString>(user->userId) : std::nullopt;
}

bool ContactsPage::isSplit() const
{
    return ResponsiveUtil::isDesktop(this);
}

// value() gives null for an index outside the list, so a wrong index returns an empty string
// instead of asserting.
QString ContactsPage::entryBadgeText(int index) const
{
    const auto *row = static_cast<const EntryRow *>(_entries.value(index));
    return row ? row->badge() : QString();
}

// The label keeps its last error text after another page is shown, so the text counts only while
// the label is the current page.
QString ContactsPage::stateText() const
{
    return _area->currentWidget() == _stateLabel ? _stateLabel->text() : QString();
}

// ---- syncs

void ContactsPage::_maybeStartContactsSync()
{
    // Called on user, tab and layout changes, whichever makes the conditions true first. It needs
    // a signed-in user and either the contacts tab or a desktop layout.
    const std::optional<QString> user = _userId();
    if (!user || _contactsSyncStarted)
        return;
    if (currentTabProvider(_ref).value() != 1 && !ResponsiveUtil::isDesktop(this))
        return;
    // Set after the checks, so an early return leaves a later call free to start the sync, and
    // before the timer is queued, so several triggers in a row start just one.
    _contactsSyncStarted = true;
    QPointer<ContactsPage> self(this);
    const QString id = *user;
    // The zero timer waits for the event loop, because the constructor itself can get here through
    // onUser. The id is copied, so the sync runs for the user found at this moment.
    QTimer::singleShot(0, this, [self, id]() {
        if (self)
            runDetached(self->_firstShowSync(id), QStringLiteral("ContactsPage.firstShowSync"));
    });
}

// Chooses between an ordinary sync and a full bootstrap from what is stored locally. Only the
// bootstrap puts the skeleton over the list; the ordinary sync leaves the stored friends on
// screen.
QCoro::Task<> ContactsPage::_firstShowSync(QString userId)
{
    QPointer<ContactsPage> self(this);
    SyncService &sync = SyncService::instance();
    // Declared outside the try so that the code after the catch knows whether the loading flag was
    // raised. A bootstrap that throws must lower it too, or the skeleton would stay.
    bool bootstrap = false;
    try {
        const std::optional<SyncCursorEntity> cursor = co_await sync.getCursor(userId);
        const QList<FriendEntity> friends = co_await AppDatabase::instance().getAllFriends(userId);
        if (!self)
            co_return;
        // A cursor alone is not enough: with a non-zero cursor but no stored friends, an
        // incremental sync could miss older entries, so that case goes to the bootstrap, as do a
        // missing cursor and a zero one.
        if (cursor && cursor->friendSinceTime != 0 && !friends.isEmpty()) {
            co_await sync.triggerSync(userId);
            co_return;
        }
        bootstrap = true;
        self->_setFriendsLoading(true);
        co_await sync.triggerContactsBootstrap(userId);
    } catch (const std::exception &e) {
        // The tab stays usable; the next refresh tries again.
        debugPrint(QStringLiteral("⚠️ ContactsPage first-show sync failed: ") + QString::fromUtf8(e.what()));
    }
    if (bootstrap && self)
        self->_setFriendsLoading(false);
}

// The groups counterpart of _firstShowSync. It has no started flag: selectTab runs it each time
// the groups tab is selected, so a later visit with stored groups becomes an incremental sync.
QCoro::Task<> ContactsPage::_checkAndSyncGroups(QString userId)
{
    QPointer<ContactsPage> self(this);
    SyncService &sync = SyncService::instance();
    bool bootstrap = false;
    try {
        const std::optional<SyncCursorEntity> cursor = co_await sync.getCursor(userId);
        const QList<GroupSummaryEntity> groups = co_await AppDatabase::instance().getAllGroups(userId);
        if (!self)
            co_return;
        // Progress is judged by a version number here, not by a time. Version 0, no cursor or an
        // empty local table leads to the bootstrap.
        if (cursor && cursor->groupSinceVersion != 0 && !groups.isEmpty()) {
            co_await sync.triggerGroupIncrementalSync(userId);
            co_return;
        }
        bootstrap = true;
        self->_setGroupsLoading(true);
        co_await sync.triggerGroupBootstrap(userId);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ ContactsPage groups sync failed: ") + QString::fromUtf8(e.what()));
    }
    if (bootstrap && self)
        self->_setGroupsLoading(false);
}

// Reached from the button, F5 and a pull on either list. While one refresh runs, or without a
// user, further calls do nothing. Both gesture controllers are told, since the user may switch
// tabs before it ends.
void ContactsPage::refresh()
{
    const std::optional<QString> user = _userId();
    if (_refreshing || !user)
        return;
    _refreshing = true;
    for (ListGestureController *g : std::as_const(_gestures))
        g->setRefreshing(true);
    // The tab is passed by value, so switching during the refresh does not change which sync runs.
    runDetached(_doRefresh(*user, _selectedTab), QStringLiteral("ContactsPage.refresh"));
}

QCoro::Task<> ContactsPage::_doRefresh(QString userId, int tab)
{
    QPointer<ContactsPage> self(this);
    try {
        if (tab == 0)
            co_await SyncService::instance().triggerContactsIncrementalSync(userId);
        else
            co_await SyncService::instance().triggerGroupIncrementalSync(userId);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ ContactsPage refresh failed: ") + QString::fromUtf8(e.what()));
    }
    // Failures are caught above and end up here as well. If the flag were not cleared after an
    // error, refresh() would return early from then on.
    if (!self)
        co_return;
    self->_refreshing = false;
    for (ListGestureController *g : std::as_const(self->_gestures))
        g->setRefreshing(false);
}

// The flag outranks the streams: while it is set, _rebuildFriends shows the skeleton even if the
// database already delivers rows. The rebuild has to follow at once, because no observer watches
// this flag.
void ContactsPage::_setFriendsLoading(bool loading)
{
    _isFriendsLoading = loading;
    _rebuildFriends();
}

void ContactsPage::_setGroupsLoading(bool loading)
{
    _isGroupsLoading = loading;
    _rebuildGroups();
}

// ---- lists

void ContactsPage::_rebuildFriends()
{
    // Loading wins over errors, and errors win over rows. In the first two cases the model is not
    // touched and keeps its earlier rows behind the skeleton or the message.
    const FriendsValue &friends = friendsStreamProvider(_ref).value();
    const FriendGroupsValue &groups = friendGroupsStreamProvider(_ref).value();
    if (friends.isLoading() || groups.isLoading() || _isFriendsLoading) {
        _friendsState = ListState::skeleton;
    } else if (friends.hasError() || groups.hasError()) {
        _friendsState = ListState::error;
        // If both streams failed, the friends error is the one shown.
        _friendsError = friends.hasError() ? QStringLiteral("加载好友列表出错: ") + friends.error
                                           : QStringLiteral("加载分组列表出错: ") + groups.error;
    } else {
        _friendsState = ListState::list;
        contact_rows::FriendsInput in;
        in.friends = friends.data.value_or(QList<FriendEntity>{});
        in.groups = groups.data.value_or(QList<FriendGroupEntity>{});
        // The blacklist and the default count are extras: while they load or after they fail, the
        // list is still built and their inputs keep the default values.
        const BlacklistsValue &blacklist = blacklistsStreamProvider(_ref).value();
        if (blacklist.hasData())
            in.blacklist = *blacklist.data;
        const FriendCountValue &count = defaultFriendsCountStreamProvider(_ref).value();
        if (count.hasData())
            in.defaultCount = count.data;
        in.me = _ownId();
        in.profile = sessionProviders(_ref).rawUserProfileProvider.value();
        // The expanded state lives in the page and is copied in on each rebuild, so open sections
        // stay open when the data changes.
        in.specialCareExpanded = _specialCareExpanded;
        in.myFriendsExpanded = _myFriendsExpanded;
        in.blacklistExpanded = _blacklistExpanded;
        in.expandedFriendGroupIds = _expandedFriendGroupIds;
        _friendsModel->setFriends(std::move(in));
    }
    _showCurrentList();
}

void ContactsPage::_rebuildGroups()
{
    const GroupSummariesValue &groups = groupSummariesStreamProvider(_ref).value();
    if (groups.isLoading() || _isGroupsLoading) {
        _groupsState = ListState::skeleton;
    } else if (groups.hasError()) {
        _groupsState = ListState::error;
        _groupsError = QStringLiteral("加载群聊列表出错: ") + groups.error;
    } else {
        contact_rows::GroupsInput in;
        in.groups = groups.data.value_or(QList<GroupSummaryEntity>{});
        in.me = _ownId();
        in.createdExpanded = _createdGroupsExpanded;
        in.joinedExpanded = _joinedGroupsExpanded;
        _groupsModel->setGroups(std::move(in));
        // Must follow setGroups, as the row count it reads is that of the new input. The friends
        // list has no such empty state.
        _groupsState = _groupsModel->rowCount() == 0 ? ListState::empty : ListState::list;
    }
    _showCurrentList();
}

// Both rebuilds call this, whichever tab is visible. It reads only the selected tab's state, so
// new data for the hidden list does not bring that list to the front.
void ContactsPage::_showCurrentList()
{
    const ListState state = _selectedTab == 0 ? _friendsState : _groupsState;
    switch (state) {
    case ListState::skeleton:
        _area->setCurrentWidget(_skeleton);
        break;
    case ListState::error:
        _stateLabel->setText(_selectedTab == 0 ? _friendsError : _groupsError);
        _area->setCurrentWidget(_stateLabel);
        break;
    case ListState::empty:
        _area->setCurrentWidget(_groupsEmpty);
        break;
    case ListState::list:
        _area->setCurrentWidget(_selectedTab == 0 ? _friendsView : _groupsView);
        break;
    }
}

// Any index other than 1 falls back to the friends tab. _selectedTab is set first because
// _showCurrentList reads it.
void ContactsPage::selectTab(int index)
{
    _selectedTab = index == 1 ? 1 : 0;
    _tabHeader->setSelected(_selectedTab);
    _showCurrentList();
    if (_selectedTab == 1) {
        if (const std::optional<QString> user = _userId())
            runDetached(_checkAndSyncGroups(*user), QStringLiteral("ContactsPage.checkAndSyncGroups"));
    }
}

void ContactsPage::activateRow(int rowIndex)
{
    ContactsListModel *model = _selectedTab == 0 ? _friendsModel : _groupsModel;
    if (rowIndex < 0 || rowIndex >= model->rowCount())
        return;
    // A copy, so the id below stays valid while the provider writes run their observers, whatever
    // those do to the model.
    const ContactRow row = model->rowAt(rowIndex);
    const bool desktop = ResponsiveUtil::isDesktop(this);
    switch (row.kind) {
    // Named sections flip their own flag; any other header is taken as a friend group and toggled
    // by id in a set. remove() returns false when the id was absent, and only then is it inserted:
    // with {4}, a tap on 7 gives {4, 7} and a tap on 4 gives an empty set.
    case ContactRow::Kind::header:
        if (row.section == QLatin1String("special"))
            _specialCareExpanded = !_specialCareExpanded;
        else if (row.section == QLatin1String("default"))
            _myFriendsExpanded = !_myFriendsExpanded;
        else if (row.section == QLatin1String("blacklist"))
            _blacklistExpanded = !_blacklistExpanded;
        else if (row.section == QLatin1String("created"))
            _createdGroupsExpanded = !_createdGroupsExpanded;
        else if (row.section == QLatin1String("joined"))
            _joinedGroupsExpanded = !_joinedGroupsExpanded;
        else if (!_expandedFriendGroupIds.remove(row.friendGroupId))
            _expandedFriendGroupIds.insert(row.friendGroupId);
        if (_selectedTab == 0)
            _rebuildFriends();
        else
            _rebuildGroups();
        break;
    case ContactRow::Kind::loadMore: {
        // Only the limit is raised; the rows change when an observed provider next causes a
        // rebuild.
        StateProvider<int> &limit = friendLimitProvider(_ref);
        limit.setValue(limit.value() + ContactsProviders::kFriendPage);
        break;
    }
    case ContactRow::Kind::person:
        if (desktop) {
            selectedContactRouteProvider(_ref).setValue(QStringLiteral("user_profile:") + row.id);
            selectedContactIdProvider(_ref).setValue(row.id);
        } else {
            PageRoute::pushOnRouter(QStringLiteral("/user_profile"), {{QStringLiteral("id"), row.id}});
        }
        break;
    case ContactRow::Kind::group:
        if (desktop) {
            // The selected id is the session id while the route carries the plain group id. Group
            // 42 on desktop gives the route "group_info:42"; elsewhere the tap opens the chat
            // instead of the group's details.
            selectedContactIdProvider(_ref).setValue(SessionIdUtil::groupSessionId(row.id));
            selectedContactRouteProvider(_ref).setValue(QStringLiteral("group_info:") + row.id);
        } else {
            PageRoute::pushOnRouter(QStringLiteral("/chat"), {{QStringLiteral("id"), SessionIdUtil::groupSessionId(row.id)}});
        }
        break;
    }
}

void ContactsPage::_onLongPress(ContactsListModel *model, const QModelIndex &index, const QPoint &globalPos)
{
    if (!index.isValid() || index.row() >= model->rowCount())
        return;
    // Long press and context menu both end here, and only the header of a friend group has
    // options. People, groups and the other section headers are ignored.
    const ContactRow &row = model->rowAt(index.row());
    if (row.kind != ContactRow::Kind::header || row.section != QLatin1String("friendGroup"))
        return;
    // Built from the row with the three fields the menu and the deletion use, without a database
    // lookup.
    FriendGroupEntity group;
    group.userId = _ownId();
    group.groupId = row.friendGroupId;
    group.groupName = row.title;
    showGroupOptions(group, globalPos);
}

void ContactsPage::showGroupOptions(const FriendGroupEntity &group, const QPoint &globalPos)
{
    // _menu is shared with showAddMenu, so opening either menu closes the one still open.
    if (_menu)
        _menu->close();
    auto *menu = new AppMenu(44, 22, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *caption = menu->addAction(QStringLiteral("分组: ") + group.groupName);
    caption->setEnabled(false);
    menu->addSeparator();
    QAction *manage = menu->addEntry(AppIcon::icon(QStringLiteral("tune"), 20, QColor(0x38, 0x77, 0xFF)),
                                     QStringLiteral("管理分组"));
    // The parameter is a reference that may be gone when the action fires, so the handlers capture
    // copies.
    const qint64 id = group.groupId;
    connect(manage, &QAction::triggered, this, [this, id]() {
        const QString path = QStringLiteral("/friend_group_manage");
        const RouteBuilder::Query query{{QStringLiteral("groupId"), QString::number(id)}};
        if (ResponsiveUtil::isDesktop(this))
            selectedContactRouteProvider(_ref).setValue(RouteBuilder::build(path, query));
        else
            PageRoute::pushOnRouter(path, query);
    });
    QAction *remove = menu->addEntry(AppIcon::icon(QStringLiteral("delete_outline"), 20, AppMenu::destructiveColor()),
                                     QStringLiteral("删除分组"), true);
    connect(remove, &QAction::triggered, this, [this, group]() {
        QPointer<ContactsPage> self(this);
        // The page and the group are passed as arguments, not captured. The lambda object is a
        // temporary that dies at the end of this statement, and captures would go with it while
        // the coroutine still waits for the dialog; parameters live in the coroutine's own frame.
        runDetached(
            [](QPointer<ContactsPage> self, FriendGroupEntity group) -> QCoro::Task<> {
                const std::optional<bool> ok = co_await ModalUtil::showConfirmDialog(
                    self, QStringLiteral("删除分组"),
                    QStringLiteral("确定要删除分组 \"%1\" 吗？删除后该分组内的好友将移回默认分组。").arg(group.groupName),
                    QStringLiteral("删除"));
                // Three outcomes end without a deletion: the page is gone, the dialog gave no
                // answer, or the answer was no.
                if (self && ok && *ok)
                    self->_deleteFriendGroup(self->_ownId(), group);
            }(self, group),
            QStringLiteral("ContactsPage.deleteGroup"));
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("取消"));
    _menu = menu;
    menu->popupInside(window(), globalPos);
}

// Runs under the group's id as key, so actions on different groups are kept apart. The list is not
// edited here; the friend-group observer rebuilds it when that stream reports a change.
void ContactsPage::_deleteFriendGroup(const QString &userId, const FriendGroupEntity &group)
{
    if (userId.isEmpty())
        return;
    const qint64 groupId = group.groupId;
    _actions.run(groupId, [userId, groupId] { return removeFriendGroup(userId, groupId); },
                 {QStringLiteral("删除成功"), QStringLiteral("删除失败: "), true});
}

// ---- header, search, entries

void ContactsPage::search()
{
    // Text of spaces only is trimmed to nothing and gets the hint. The keyword is held in its own
    // string, so it survives hideEvent clearing the field when the new page covers this one.
    const QString text = _search->text().trimmed();
    if (text.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入搜索关键字"));
        return;
    }
    _search->clearFocus();
    PageRoute::pushOnRouter(QStringLiteral("/global_search"), {{QStringLiteral("keyword"), text}});
}

void ContactsPage::_clearSearch()
{
    if (!_search->text().isEmpty())
        _search->clear();
    if (_search->hasFocus())
        _search->clearFocus();
}

void ContactsPage::showAddMenu(const QPoint &globalPos)
{
    if (_menu)
        _menu->close();
    _menu = popupAddMenu(this, globalPos);
}

void ContactsPage::openEntry(int index)
{
    // Same order as the rows built in the constructor. Index 0 becomes "new_friends" in the
    // desktop pane and "/new_friends" on the router, which expects the leading slash.
    static const char *const routes[] = {"new_friends", "group_applications", "chat_system"};
    if (index < 0 || index > 2)
        return;
    const QString route = QString::fromLatin1(routes[index]);
    if (ResponsiveUtil::isDesktop(this))
        selectedContactRouteProvider(_ref).setValue(route);
    else
        PageRoute::pushOnRouter(QLatin1Char('/') + route);
}

void ContactsPage::_updateBackAction()
{
    if (!selectedContactRouteProvider(_ref).value() || !ResponsiveUtil::isDesktop(this))
        return;
    // The handler is stored outside the page, so it captures the container and not this; running
    // it after the page is destroyed touches no page member. Clearing the route calls this method
    // again, which then returns at the check above.
    ProviderContainer *ref = &_ref;
    ResponsiveUtil::desktopBackHandler() = [ref]() {
        selectedContactRouteProvider(*ref).setValue(std::nullopt);
        selectedContactIdProvider(*ref).setValue(std::nullopt);
    };
}

// ---- layout and events

void ContactsPage::_updateLayout()
{
    // Runs at the end of the constructor and on each resize, as a change of size can switch
    // between the split and the single-column layout.
    const bool desktop = ResponsiveUtil::isDesktop(this);
    _delegate->setDesktop(desktop);
    _divider->setVisible(desktop);
    _detail->setVisible(desktop);
    if (desktop) {
        _column->setFixedWidth(kListColumnWidth);
    } else {
        // setFixedWidth set both the minimum and the maximum, so both must be released for the
        // column to fill a narrow window again.
        _column->setMinimumWidth(0);
        _column->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // A window that grows to desktop size can meet the sync's conditions, or need the back
    // handler, without any tab or route change.
    _maybeStartContactsSync();
    _updateBackAction();
}

void ContactsPage::_applyTheme()
{
    const bool dark = isDarkMode(this);
    // Starts from the current palette, so only the Window role changes. setPalette sends a
    // PaletteChange that leads back here through changeEvent; the nested call sets the same
    // colours, which Qt does not report again, so it ends there.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, dark ? QColor(0x17, 0x18, 0x22) : QColor(Qt::white));
    setPalette(pal);
    QPalette line = _divider->palette();
    line.setColor(QPalette::Window, themeOf(this).dividerColor);
    _divider->setPalette(line);
    _stateLabel->setStyleSheet(QStringLiteral("color: %1;").arg(themeExt(this).subTextColor.name()));
}

void ContactsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateLayout();
}

void ContactsPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Such an event can arrive while the constructor is still creating children, and
        // _applyTheme uses both of these.
        if (_stateLabel && _divider)
            _applyTheme();
    }
}

void ContactsPage::hideEvent(QHideEvent *event)
{
    // Another tab, or a page pushed over the main page: the search starts over.
    _clearSearch();
    QWidget::hideEvent(event);
}

void ContactsPage::keyPressEvent(QKeyEvent *event)
{
    // F5 is consumed even when refresh() has nothing to start. Other keys go to the base class,
    // which lets them travel on to the parent.
    if (event->key() == Qt::Key_F5) {
        refresh();
        return;
    }
    QWidget::keyPressEvent(event);
}
