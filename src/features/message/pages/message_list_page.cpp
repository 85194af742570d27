/*
 * Shows the signed-in account's conversations as a delegate-painted list and, in a wide window,
 * the selected chat beside it. Data arrives from provider observers and a database watch; these
 * lead to _onSourceChanged, which picks one of five list states and fills the model. Scrolling,
 * model resets and new data queue a paging check that raises the session limit, which in turn
 * makes the source deliver more rows. Opening a row writes the selected session id, and the
 * observer of that id rebuilds the detail pane, while a narrow window pushes a route instead. Pin,
 * do-not-disturb and delete go through _actions, whether they start from the swipe row or the
 * context menu.
 */
#include "features/message/pages/message_list_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/chat/models/chat_page_rules.h"
#include "features/chat/providers/chat_cache_store.h"
#include "features/message/providers/message_providers.h"
#include "features/message/services/message_api_service.h"
#include "features/message/widgets/conversation_list_model.h"
#include "features/message/widgets/network_status_banner.h"
#include "features/message/widgets/session_list_item_delegate.h"
#include "features/message/widgets/session_swipe_action.h"
#include "features/session/providers/signed_in_user.h"
#include "features/sync/services/sync_service.h"
#include "shared/navigation/desktop_page_resolver.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/add_menu.h"
#include "shared/widgets/app_menu.h"
#include "shared/widgets/app_refresh_indicator.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/bundled_picture.h"
#include "shared/widgets/desktop_empty_panel.h"
#include "shared/widgets/list_gesture_controller.h"
#include "shared/widgets/list_skeleton.h"
#include "shared/widgets/slidable_item.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QColor kDarkBackground(0x17, 0x18, 0x22);

// The service first; the local row follows only once it agreed.
QCoro::Task<> setTop(QString userId, QString sessionId, bool top)
{
    // An exception from the service leaves the coroutine here, so the local row keeps its old
    // value and the list does not show a state the service refused.
    co_await MessageApiService::setSessionTop(top, sessionId);
    co_await AppDatabase::instance().updateSessionTop(userId, sessionId, top);
}

// Same order as setTop. The strings are taken by value because the coroutine frame must own them:
// the caller's arguments may be gone by the time the service answers.
QCoro::Task<> setDnd(QString userId, QString sessionId, bool dnd)
{
    co_await MessageApiService::setSessionDnd(dnd, sessionId);
    co_await AppDatabase::instance().updateSessionDnd(userId, sessionId, dnd);
}

// The chat of the split view comes from its own area, as every page does.
QWidget *chatPane(const QString &sessionId)
{
    const QString path = QStringLiteral("/chat");
    if (QWidget *chat = PageRegistry::instance().build(path, RouteArgs{{QStringLiteral("sessionId"), sessionId}}))
        return chat;
    // Reached when the registry builds nothing for the path, so the caller has a widget to put in
    // its layout in either case.
    return new UnknownRoutePage(path);
}

// The round "+" of the header, the picture of the current theme.
class AddButton final : public QToolButton {
public:
    explicit AddButton(QWidget *parent)
        : QToolButton(parent)
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setAutoRaise(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is asked for at the button's own height, 32. If it can't be loaded, a 24 by
        // 24 icon is painted with a margin of 4 on each side, which fills the same 32 square.
        const QPixmap picture = bundledPicture(isDarkMode(this) ? QStringLiteral(":/assets/images/default/add.png")
                                                                : QStringLiteral(":/assets/images/default/add_Light.png"),
                                               height());
        if (!picture.isNull())
            p.drawPixmap(rect(), picture);
        else
            AppIcon::paint(p, QStringLiteral("add_circle_outline"), QRectF(4, 4, 24, 24), themeOf(this).inkColor);
    }
};

// The swiped row's face: that one row painted by the list's own delegate.
class SwipeRowFace final : public QWidget {
public:
    SwipeRowFace(QListView *view, QAbstractItemDelegate *delegate, const QModelIndex &index)
        : _view(view)
        , _delegate(delegate)
        , _index(index)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The view may be destroyed or the row removed while this widget still waits for its
        // deletion; a paint in that gap must draw nothing.
        if (!_view || !_index.isValid())
            return;
        QPainter p(this);
        QStyleOptionViewItem option;
        // initFrom brings the list's palette and state but also its rectangle, so the rectangle is
        // replaced with this widget's own, which starts at 0,0. The font is set separately because
        // initFrom does not fill the font of a view item option.
        option.initFrom(_view);
        option.rect = rect();
        option.widget = _view;
        option.font = _view->font();
        _delegate->paint(&p, option, _index);
    }

private:
    QPointer<QListView> _view;
    QAbstractItemDelegate *_delegate;
    QPersistentModelIndex _index;
};

} // namespace

MessageListPage::MessageListPage(ProviderContainer &ref, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _model(new ConversationListModel(this))
    , _delegate(new SessionListItemDelegate(this))
{
    setAutoFillBackground(true);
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
    auto *logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("headerLogo"));
    logo->setAccessibleName(QStringLiteral("Orvane"));
    logo->setPixmap(bundledPicture(QStringLiteral(":/assets/images/default/text_logo.png"), 20));
    headerRow->addWidget(logo, 0, Qt::AlignVCenter);
    headerRow->addSpacing(6);
    auto *signal = new QLabel(header);
    signal->setObjectName(QStringLiteral("headerSignal"));
    signal->setPixmap(bundledPicture(QStringLiteral(":/assets/images/default/signal_icon.png"), 13));
    headerRow->addWidget(signal, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    auto *add = new AddButton(header);
    _addButton = add;
    // Connected to pressed, so the menu opens as the button goes down and appears where the cursor
    // is at that moment.
    connect(add, &QToolButton::pressed, this, [this]() { showAddMenu(QCursor::pos()); });
    headerRow->addWidget(add);
    column->addWidget(header);

    _banner = new NetworkStatusBanner(ref, _column);
    connect(_banner, &NetworkStatusBanner::tapped, this,
            []() { PageRoute::pushOnRouter(QStringLiteral("/network_diagnosis")); });
    column->addWidget(_banner);

    auto *searchBox = new QWidget(_column);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 4, 16, 8);
    _search = new QLineEdit;
    _search->setClearButtonEnabled(true);
    SearchBarWidget::Options searchOptions;
    searchOptions.hintText = QStringLiteral("搜索");
    searchRow->addWidget(new SearchBarWidget(_search, std::move(searchOptions), searchBox));
    column->addWidget(searchBox);
    // The model gets the text as typed, the provider the trimmed one. Typing " ab " searches for
    // "ab", and typing only spaces leaves the provider empty, so paging goes on as without a
    // search. The last call picks the list state again, since the new keyword may leave no rows.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _model->setKeyword(text);
        sessionSearchKeywordProvider(_ref).setValue(text.trimmed());
        _onSourceChanged();
    });

    _pullHeader = AppRefreshIndicator::ballPulseHeader(_column);
    _pullHeader->setObjectName(QStringLiteral("pullHeader"));
    // Takes no room until a pull gives it height: pullChanged grows it with the finger, refresh
    // holds it open and _doRefresh returns it to 0.
    _pullHeader->setFixedHeight(0);
    column->addWidget(_pullHeader);

    _area = new QStackedWidget(_column);
    _list = new QListView(_area);
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    _list->setUniformItemSizes(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setMouseTracking(true);
    _list->viewport()->setCursor(Qt::PointingHandCursor);
    // The list and its viewport stay unfilled so that the wash drawn in paintEvent shows through
    // behind the rows.
    _list->setAutoFillBackground(false);
    _list->viewport()->setAutoFillBackground(false);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
    // Scrolling, a changed scroll range and a model reset can each bring the end of the loaded
    // rows into view. They often come together; _schedulePagingCheck merges them into one check.
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &MessageListPage::_schedulePagingCheck);
    connect(_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MessageListPage::_schedulePagingCheck);
    connect(_model, &QAbstractItemModel::modelReset, this, &MessageListPage::_schedulePagingCheck);
    // The swipe row follows its conversation through moves and other rows
    // coming and going; it goes with its own row, or when every row does.
    connect(_model, &QAbstractItemModel::modelAboutToBeReset, this, &MessageListPage::_dropSwipeRow);
    connect(_model, &QAbstractItemModel::layoutAboutToBeChanged, this, &MessageListPage::_dropSwipeRow);
    // Both ends of the range are inclusive. Removing rows 2 to 4 drops a swipe row at 3, while one
    // at 5 stays and moves up to 2. This has to happen before the removal, because afterwards the
    // persistent index of a removed row is invalid and can't be compared.
    connect(_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                if (_swipeIndex.isValid() && _swipeIndex.row() >= first && _swipeIndex.row() <= last)
                    _dropSwipeRow();
            });
    // The face is a widget of its own on top of the cell, so it needs its own repaint to show the
    // changed data. It is repainted whichever row changed.
    connect(_model, &QAbstractItemModel::dataChanged, this, [this]() {
        if (_swipeFace)
            _swipeFace->update();
    });
    _gestures = new ListGestureController(_list, kPullThreshold, this);
    // Limits the long press to the title's rectangle inside the row, which fits what _onLongPress
    // does: it copies the title.
    _gestures->setLongPressArea([this](const QModelIndex &index, const QPoint &pos) {
        return SessionListItemDelegate::titleRect(_list->visualRect(index)).contains(pos);
    });
    _gestures->setSwipeRowFactory([this](const QModelIndex &index) { return _showSwipeRow(index); });
    connect(_gestures, &ListGestureController::longPressed, this, &MessageListPage::_onLongPress);
    connect(_gestures, &ListGestureController::contextMenuRequested, this,
            [this](const QModelIndex &index, const QPoint &globalPos) {
                _showSessionContextMenu(globalPos, _model->rowAt(index.row()).item.session);
            });
    connect(_gestures, &ListGestureController::pullChanged, this,
            [this](int distance) {
                // While a refresh runs, refresh() has fixed the header's height; a further pull
                // must not overwrite it.
                if (_refreshing)
                    return;
                _pullHeader->setPullDistance(distance);
                _pullHeader->setFixedHeight(distance);
            });
    connect(_gestures, &ListGestureController::pullReleased, this, &MessageListPage::refresh);
    _area->addWidget(_list);
    _stateLabel = new QLabel(_area);
    _stateLabel->setTextFormat(Qt::PlainText);
    _stateLabel->setAlignment(Qt::AlignCenter);
    _stateLabel->setWordWrap(true);
    _area->addWidget(_stateLabel);
    // Eight placeholder rows while the first list is on its way.
    _skeleton = new ListSkeleton({.rowHeight = SessionListItemDelegate::kRowHeight,
                                  .avatar = 44,
                                  .titleTop = 16,
                                  .subtitleTop = 42,
                                  .subtitleHeight = 13,
                                  .subtitleWidths = {180, 220, 140},
                                  .trailing = true},
                                 _area);
    _area->addWidget(_skeleton);
    // Must stay the fourth page of the stack: _showList reaches it by index 3, after the list at
    // 0, the label at 1 and the skeleton at 2. A page inserted before it would shift that number.
    _area->addWidget(new QWidget(_area)); // blank
    column->addWidget(_area, 1);

    root->addWidget(_column);
    _divider = new QWidget(this);
    _divider->setFixedWidth(1);
    _divider->setAutoFillBackground(true);
    root->addWidget(_divider);
    _detail = new QWidget(this);
    auto *detail = new QVBoxLayout(_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    _emptyPanel = new DesktopEmptyPanel(QStringLiteral("assets/images/default/chat_empity.png"),
                                        QStringLiteral("Orvane - 精彩沟通每一天"),
                                        QStringLiteral("在左侧选择一个联系人开始聊天"), _detail);
    detail->addWidget(_emptyPanel);
    root->addWidget(_detail, 1);
    _gestures->watchPresses(_column);

    connect(&signedInUserProvider(ref), &ProviderBase::changed, this, &MessageListPage::_onUserChanged);
    // Called once by hand because the connection above reports only later changes. Without it, an
    // account already signed in would get no own id in the model and no group watch.
    _onUserChanged();
    sessionsWithDetailStreamProvider(ref).observe(this, [this](const SessionsWithDetailValue &) { _onSourceChanged(); });
    isSyncingProvider(ref).observe(this, [this](bool) { _onSourceChanged(); });
    initialSessionsProvider(ref).observe(this,
                                         [this](const std::optional<QList<SessionWithDetail>> &) { _onSourceChanged(); });
    sessionProviders(ref).rawUserProfileProvider.observe(
        this, [this](const std::optional<QJsonObject> &profile) { _model->setOwnProfile(profile); });
    selectedSessionIdProvider(ref).observe(this, [this](const OptionalText &id) {
        _model->setSelectedSessionId(id);
        _syncDetail();
    });

    // These come last because they use the column, divider, detail pane and delegate created
    // above.
    _applyTheme();
    _updateLayout();
}

MessageListPage::~MessageListPage()
{
    // The watch's callback writes to the model, which is destroyed with this page, so it is
    // stopped first.
    _groupsWatch.cancel();
    // Its filters sit on the children about to go: it goes first.
    delete std::exchange(_gestures, nullptr);
}

SlidableItem *MessageListPage::swipeRow() const
{
    return _swipeRow;
}

SlidableItem *MessageListPage::_showSwipeRow(const QModelIndex &index)
{
    // A swipe that starts again on the same row gets the existing widget back, so its open
    // position is kept; only another row leads to a new one.
    if (_swipeRow && _swipeIndex == index)
        return _swipeRow;
    _dropSwipeRow();
    // A copy, so label, icon and action come from the same state: a pinned conversation gets the
    // unpin label, and its action then passes the same isTop to _togglePin.
    const SessionEntity session = _model->rowAt(index.row()).item.session;
    using Icon = SessionSwipeAction::Icon;
    QList<QWidget *> actions;
    actions << new SessionSwipeAction(session.isTop ? QStringLiteral("取消置顶") : QStringLiteral("置顶"),
                                      session.isTop ? Icon::pinOutlined : Icon::pin, AppThemes::accentGradient().last(),
                                      [this, session]() { _togglePin(session); });
    actions << new SessionSwipeAction(session.isDnd ? QStringLiteral("取消免打扰") : QStringLiteral("免打扰"),
                                      session.isDnd ? Icon::bellRinging : Icon::bellOff, QColor(0xFF, 0x95, 0x00),
                                      [this, session]() { _toggleDnd(session); });
    const QString id = session.sessionId;
    actions << new SessionSwipeAction(QStringLiteral("删除"), Icon::bin, themeOf(this).alertColor,
                                      [this, id]() { _deleteSession(id); });
    auto *face = new SwipeRowFace(_list, _delegate, index);
    auto *row = new SlidableItem(
        face, actions, SlidableItem::kDefaultActionWidth,
        [this]() {
            // The row number is read at the time of the tap. The conversation may have moved since
            // the swipe began, and the persistent index has moved with it.
            if (_swipeIndex.isValid())
                openRow(_swipeIndex.row());
        },
        [this](QMouseEvent *event) {
            if (_swipeIndex.isValid()) {
                _showSessionContextMenu(event->globalPosition().toPoint(),
                                        _model->rowAt(_swipeIndex.row()).item.session);
            }
        });
    row->setCursor(Qt::PointingHandCursor);
    connect(row, &SlidableItem::settled, this, [this](bool open) {
        if (!open)
            _scheduleSwipeRemoval();
    });
    _swipeRow = row;
    _swipeFace = face;
    _swipeIndex = index;
    // The view takes ownership here and makes the row a child of its viewport. The geometry is
    // then set by hand so the widget covers its cell at once, as the swipe is already under way.
    _list->setIndexWidget(index, row);
    row->setGeometry(_list->visualRect(index));
    return row;
}

void MessageListPage::_scheduleSwipeRemoval()
{
    // Never from inside the row's own handlers.
    QTimer::singleShot(0, this, &MessageListPage::_removeClosedSwipeRow);
}

void MessageListPage::_removeClosedSwipeRow()
{
    // Everything is checked again because this runs from a timer: since it was queued, the row may
    // have been dropped, opened again or pressed, or another swipe may have begun.
    if (!_swipeRow || _swipeRow->isOpen() || _swipeRow->isPressed() || !_gestures || _gestures->isSwiping())
        return;
    // A held action would lose its tap with its widget: wait for its release.
    for (SessionSwipeAction *action : _swipeRow->findChildren<SessionSwipeAction *>()) {
        if (action->isDown()) {
            // Single-shot, so repeated passes while the button is held do not leave lasting
            // connections behind. The release queues a new check and doesn't remove the row
            // directly, which lets the button finish its own click first.
            connect(action, &QAbstractButton::released, this, &MessageListPage::_scheduleSwipeRemoval,
                    Qt::SingleShotConnection);
            return;
        }
    }
    _dropSwipeRow();
}

void MessageListPage::_dropSwipeRow()
{
    // The members are cleared before anything is closed. If close() reports the row as settled,
    // the removal queued by that finds no current row and does nothing.
    QPointer<SlidableItem> row = std::exchange(_swipeRow, nullptr);
    const QPersistentModelIndex index = std::exchange(_swipeIndex, QPersistentModelIndex());
    _swipeFace = nullptr;
    if (!row)
        return;
    row->close();
    // Handing the view a null widget makes it let go of the row and delete it later. If the model
    // row is already gone, the index is invalid and this step is skipped.
    if (index.isValid() && _list->indexWidget(index) == row)
        _list->setIndexWidget(index, nullptr);
    // Hidden at once so it doesn't cover the painted row until the event loop deletes it. A second
    // deleteLater on the same object is harmless, and this one is needed when the view did not
    // release the row above.
    if (row) {
        row->hide();
        row->deleteLater();
    }
}

void MessageListPage::_onLongPress(const QModelIndex &index)
{
    const QString title = _model->rowAt(index.row()).title;
    if (title.isEmpty())
        return;
    QApplication::clipboard()->setText(title);
    ToastUtil::show(QStringLiteral("已复制"));
}

QString MessageListPage::_ownId() const
{
    // Nobody signed in yields an empty string, which the callers test to skip work that needs an
    // account.
    const std::optional<UserEntity> &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

bool MessageListPage::isSplit() const
{
    // The rail, the back arrow and the row tap switch at this width too; a split
    // below it would put the open chat beside the list under the narrow tab bar.
    return ResponsiveUtil::isDesktop(this);
}

QString MessageListPage::stateText() const
{
    return _stateLabel->text();
}

void MessageListPage::_onUserChanged()
{
    const QString uid = _ownId();
    _model->setOwnId(uid);
    const std::optional<QString> next = uid.isEmpty() ? std::nullopt : std::optional<QString>(uid);
    // The signal may also come for the same account, so the ids are compared. From "u1" to "u1"
    // the watch keeps running; from "u1" to "u2" it is cancelled and started anew; on sign-out it
    // is only cancelled. The groups are emptied first, so rows of the new account are not shown
    // with the old one's groups until the first delivery.
    if (next != _watchedUser) {
        _watchedUser = next;
        _groupsWatch.cancel();
        _model->setGroups({});
        if (next) {
            _groupsWatch = AppDatabase::instance().watchAllGroupSummaries(
                this, *next, [this](const QList<GroupSummaryEntity> &groups) { _model->setGroups(groups); });
        }
    }
    _onSourceChanged();
}

void MessageListPage::_onSourceChanged()
{
    // The checks below run in order of priority: an error wins over everything, then current data,
    // then data kept from before a reload, then the initial sessions. What remains is blank when
    // signed in and the skeleton otherwise.
    const SessionsWithDetailValue &v = sessionsWithDetailStreamProvider(_ref).value();
    const bool signedIn = !_ownId().isEmpty();
    if (v.hasError()) {
        _showList(ListState::error, QStringLiteral("加载会话列表出错: ") + v.error);
        return;
    }
    std::optional<QList<SessionWithDetail>> list;
    if (v.hasData()) {
        // An empty result counts as final only when no sync is running and someone is signed in.
        // Otherwise the list stays unset and the skeleton is shown, so a first sync doesn't flash
        // the text for no messages.
        if (!v.data->isEmpty() || (!isSyncingProvider(_ref).value() && signedIn))
            list = *v.data;
    } else if (v.data && !v.data->isEmpty()) {
        list = *v.data; // a reload after the limit or the keyword changed
    } else if (const auto &initial = initialSessionsProvider(_ref).value(); initial && !initial->isEmpty()) {
        list = *initial;
    } else if (signedIn) {
        _showList(ListState::blank);
        return;
    }
    if (!list) {
        _showList(ListState::skeleton);
        return;
    }
    _model->setSource(std::move(*list));
    // Decided by the model's rows and not by the source's length. When there are none, the keyword
    // selects the text: no messages at all, or no match for the search.
    if (_model->rowCount() > 0)
        _showList(ListState::list);
    else
        _showList(ListState::empty, _model->keyword().isEmpty() ? QStringLiteral("暂无消息")
                                                                 : QStringLiteral("未搜索到匹配的会话"));
    // Needed in the empty state too, where the list is off screen and no scrolling would ever ask
    // for more.
    _schedulePagingCheck();
}

void MessageListPage::_showList(ListState state, const QString &text)
{
    // The label's text changes only for the empty and error states, so in the others stateText()
    // still returns the last one set.
    _listState = state;
    switch (state) {
    case ListState::list:
        _area->setCurrentWidget(_list);
        break;
    case ListState::empty:
    case ListState::error:
        _stateLabel->setText(text);
        _area->setCurrentWidget(_stateLabel);
        break;
    case ListState::skeleton:
        _area->setCurrentWidget(_skeleton);
        break;
    case ListState::blank:
        _area->setCurrentIndex(3);
        break;
    }
}

void MessageListPage::_schedulePagingCheck()
{
    if (_pagingQueued)
        return;
    _pagingQueued = true;
    // After the current layout pass, like a row that has just been built.
    QTimer::singleShot(0, this, &MessageListPage::_checkPaging);
}

void MessageListPage::_checkPaging()
{
    // Cleared before the early returns; otherwise a check that finds nothing to do would block
    // every later one.
    _pagingQueued = false;
    // A list hidden with its whole page must not load more. In the empty state it is hidden by
    // design, because the label has taken its place, so that case passes.
    if (!_list->isVisible() && _listState != ListState::empty)
        return;
    if (_listState != ListState::list && _listState != ListState::empty)
        return;
    // While searching the source has no limit.
    if (!sessionSearchKeywordProvider(_ref).value().isEmpty())
        return;
    // Stands for no row at all. Otherwise it becomes the row at the viewport's bottom pixel: with
    // rows 100 high, a viewport of 650 and no scrolling, y is 649 and hits row 6. With only four
    // rows the point hits nothing, and the last row, 3, is used.
    int lastBuilt = -1;
    if (_model->rowCount() > 0) {
        const QModelIndex bottom = _list->indexAt(QPoint(1, _list->viewport()->height() - 1));
        lastBuilt = bottom.isValid() ? bottom.row() : _model->rowCount() - 1;
    }
    StateProvider<int> &limit = sessionLimitProvider(_ref);
    const int read = limit.value();
    if (!_model->needsMoreRows(lastBuilt, read))
        return;
    // The limit is raised later and only if it still has the value read here. If two timers both
    // captured 100, the first sets 150 and the second finds 150 and leaves it, so one reading adds
    // a single step of 50.
    QTimer::singleShot(0, this, [this, read]() {
        StateProvider<int> &l = sessionLimitProvider(_ref);
        if (l.value() == read)
            l.setValue(read + kPageStep);
    });
}

void MessageListPage::openRow(int row)
{
    if (row < 0 || row >= _model->rowCount())
        return;
    // A reference into the model. The id and the system flag are copied out because setting the
    // selection below runs observers that may change the model; nothing reads the reference after
    // that.
    const ConversationRow &shown = _model->rowAt(row);
    const QString id = shown.item.session.sessionId;
    const bool system = shown.isSystem;
    // The chat shows the row's header in its first frame.
    HeaderFlags flags;
    // Online and busy are taken over only when the row has a friend behind it; other rows keep the
    // defaults of HeaderFlags.
    if (shown.item.friendRow) {
        flags.isOnline = shown.online;
        flags.isBusy = shown.busy;
    }
    flags.isLiang = shown.isLiang;
    flags.isGroupLiang = shown.isLiang;
    flags.vipBadge = ChatPageRules::vipBadgeOf(shown.level);
    flags.groupLevel = shown.level;
    // Has to come before the selection is set: in the split layout that change builds the chat,
    // which should find its header already cached.
    ChatCacheStore::of(_ref).updateSessionHeaderCache(id, shown.title, shown.avatarUrl, flags);
    debugPrint(QStringLiteral("🔍 [Desktop Click Session] sessionId: ") + id);
    selectedSessionIdProvider(_ref).setValue(id);
    // In the desktop layout the selection alone is enough, since its observer fills the detail
    // pane. A narrow window has no pane and needs a page pushed.
    if (ResponsiveUtil::isDesktop(this))
        return;
    if (system)
        PageRoute::pushOnRouter(QStringLiteral("/chat_system"));
    else
        PageRoute::pushOnRouter(QStringLiteral("/chat"), {{QStringLiteral("id"), id}});
}

void MessageListPage::showAddMenu(const QPoint &globalPos)
{
    if (_menu)
        _menu->close();
    _menu = popupAddMenu(this, globalPos);
}

void MessageListPage::_showSessionContextMenu(const QPoint &globalPos, const SessionEntity &session)
{
    if (_menu)
        _menu->close();
    auto *menu = new AppMenu(40, 20, this);
    // Closing deletes the menu, and _menu is a QPointer that then turns null by itself, so
    // openMenu() needs no cleanup.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor ink = themeOf(this).inkColor;
    const QString pin = QStringLiteral("push_pin");
    QAction *pinEntry = menu->addEntry(session.isTop ? AppIcon::outlinedIcon(pin, 20, ink) : AppIcon::icon(pin, 20, ink),
                                       session.isTop ? QStringLiteral("取消置顶") : QStringLiteral("置顶对话"));
    // The session is captured by value, since the menu stays open after this call and the caller's
    // reference may not.
    connect(pinEntry, &QAction::triggered, this, [this, session]() { _togglePin(session); });
    QAction *dndEntry = menu->addEntry(
        AppIcon::icon(session.isDnd ? QStringLiteral("notifications_active") : QStringLiteral("notifications_off"), 20,
                      ink),
        session.isDnd ? QStringLiteral("取消免打扰") : QStringLiteral("消息免打扰"));
    connect(dndEntry, &QAction::triggered, this, [this, session]() { _toggleDnd(session); });
    menu->addSeparator();
    const QString id = session.sessionId;
    QAction *deleteEntry = menu->addEntry(AppIcon::icon(QStringLiteral("delete_outline"), 20, AppMenu::destructiveColor()),
                                          QStringLiteral("删除对话"), true);
    connect(deleteEntry, &QAction::triggered, this, [this, id]() { _deleteSession(id); });
    _menu = menu;
    menu->popupInside(window(), globalPos);
}

void MessageListPage::_togglePin(const SessionEntity &session)
{
    const QString uid = _ownId();
    if (uid.isEmpty())
        return;
    const QString id = session.sessionId;
    const bool next = !session.isTop;
    // The key joins action and conversation, so "pin:42" holds back a second pin on 42 but neither
    // "dnd:42" nor "pin:43". The account id is captured at the tap, so the local write goes to
    // that account's row even if another signs in meanwhile.
    _actions.run(QStringLiteral("pin:") + id, [uid, id, next] { return setTop(uid, id, next); },
                 {QStringLiteral("置顶状态已更新"), QStringLiteral("操作失败: ")});
}

void MessageListPage::_toggleDnd(const SessionEntity &session)
{
    const QString uid = _ownId();
    if (uid.isEmpty())
        return;
    const QString id = session.sessionId;
    const bool next = !session.isDnd;
    // The success text is chosen from the target state before the action runs, so it names the
    // direction that was asked for.
    _actions.run(QStringLiteral("dnd:") + id, [uid, id, next] { return setDnd(uid, id, next); },
                 {next ? QStringLiteral("已开启消息免打扰") : QStringLiteral("已关闭消息免打扰"),
                  QStringLiteral("操作失败: ")});
}

void MessageListPage::_deleteSession(const QString &sessionId)
{
    const QString uid = _ownId();
    if (uid.isEmpty())
        return;
    _actions.run(
        QStringLiteral("delete:") + sessionId,
        [uid, sessionId] { return AppDatabase::instance().deleteSession(uid, sessionId); },
        {QStringLiteral("会话已删除"), QStringLiteral("删除失败: ")},
        [this, sessionId] {
            // Compared again because another conversation may have been selected while the
            // deletion ran; that one stays open. Clearing the selection makes _syncDetail remove
            // the chat and bring back the placeholder.
            StateProvider<OptionalText> &selected = selectedSessionIdProvider(_ref);
            if (selected.value() == sessionId)
                selected.setValue(std::nullopt);
        });
}

void MessageListPage::refresh()
{
    const QString uid = _ownId();
    if (uid.isEmpty() || _refreshing)
        return;
    // Set before the task starts, so a second release is ignored and pull changes no longer move
    // the header. The header rests at half the threshold, 60 / 2 = 30 pixels, while loading.
    _refreshing = true;
    _gestures->setRefreshing(true);
    _pullHeader->setState(BallPulseIndicator::State::loading);
    _pullHeader->setFixedHeight(kPullThreshold / 2);
    auto task = _doRefresh(uid);
    runDetached(std::move(task), QStringLiteral("MessageListPage refresh"));
}

QCoro::Task<> MessageListPage::_doRefresh(QString userId)
{
    // The page can be destroyed while the sync is awaited. After resuming, no member may be
    // touched until this pointer has shown that the page still exists.
    QPointer<MessageListPage> guard(this);
    co_await SyncService::instance().triggerSync(userId);
    if (!guard)
        co_return;
    _refreshing = false;
    _gestures->setRefreshing(false);
    _pullHeader->setState(BallPulseIndicator::State::inactive);
    _pullHeader->setPullDistance(0);
    _pullHeader->setFixedHeight(0);
}

void MessageListPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateLayout();
}

void MessageListPage::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // The accent wash at the top of the list, in both layouts; the detail pane keeps its own frame.
    QPainter p(this);
    // The height follows the window, not this page: a window 1000 high gives a wash of 220. The
    // width is that of the column, so it stops at the divider when split and spans the page when
    // not.
    AppScaffold::paintTopBackground(
        p, QRect(_column->x(), 0, _column->width(), int(window()->height() * kTopBackgroundHeightFactor)));
}

void MessageListPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _applyTheme();
}

void MessageListPage::_updateLayout()
{
    const bool split = isSplit();
    if (split)
        _column->setFixedWidth(kListColumnWidth);
    else {
        // setFixedWidth sets both the minimum and the maximum to 320, so both have to be released
        // before the column can fill a narrow window again.
        _column->setMinimumWidth(0);
        _column->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    _divider->setVisible(split);
    _detail->setVisible(split);
    // The split may just have changed: narrowing removes the chat from the pane, and widening
    // builds it again from the selection, which is kept.
    _syncDetail();
    const bool desktop = ResponsiveUtil::isDesktop(this);
    if (desktop != _delegate->isDesktop()) {
        _delegate->setDesktop(desktop);
        _list->viewport()->update();
    }
}

void MessageListPage::_syncDetail()
{
    // Only the pane on screen holds a chat: a narrow window opens the chat as a page of its own.
    const OptionalText &selected = selectedSessionIdProvider(_ref).value();
    // The key is the chat the pane should hold. With "42" selected it is "42" when split and empty
    // in a narrow window; no selection gives an empty key as well.
    const QString key = isSplit() && selected && !selected->isEmpty() ? *selected : QString();
    // Resizing calls this often, so an unchanged key must not rebuild the chat and lose its state.
    // If the page was destroyed elsewhere, the QPointer is null and the same key builds it again.
    if (key == _detailKey && (key.isEmpty() || _detailPage))
        return;
    _detailKey = key;
    // Later: the change may come from inside the chat being replaced.
    if (_detailPage) {
        _detailPage->hide();
        _detailPage->deleteLater();
        _detailPage = nullptr;
    }
    if (key.isEmpty()) {
        _emptyPanel->show();
        return;
    }
    _emptyPanel->hide();
    // System notifications have their own page; every other key is passed to the chat as a session
    // id.
    if (key == QLatin1String("system_notification"))
        _detailPage = getPageForRoute(QStringLiteral("/chat_system"));
    else
        _detailPage = chatPane(key);
    _detail->layout()->addWidget(_detailPage);
    _detailPage->show();
}

void MessageListPage::_applyTheme()
{
    const bool dark = isDarkMode(this);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    QPalette pal = palette();
    const QColor background = dark ? kDarkBackground : QColor(Qt::white);
    // setPalette sends a palette change back to this page, and changeEvent calls this method
    // again. The comparison finds the colour already in place on that second pass and ends the
    // loop.
    if (pal.color(QPalette::Window) != background) {
        pal.setColor(QPalette::Window, background);
        pal.setColor(QPalette::Base, background);
        setPalette(pal);
    }
    QPalette line = _divider->palette();
    QColor divider = theme.dividerColor;
    // Works on a copy, so the theme's own colour stays as it is; the line is drawn at 15 percent
    // opacity.
    divider.setAlphaF(0.15);
    line.setColor(QPalette::Window, divider);
    _divider->setPalette(line);
}
