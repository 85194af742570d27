/*
 * Searches the messages of one session by keyword or by kind, and opens the one that is tapped.
 * Typing and the tab chips meet in _performSearch, which skips a repeated pair of keyword and tab
 * and otherwise detaches _doSearch under a new generation number. The answer is kept in _results,
 * from which _rebuildRows makes the model rows; _loadMeta runs beside the searches and rebuilds
 * the same rows once it has finished. Model rows and _results share one order and length, and
 * activateRow relies on this to find the message of a clicked row.
 */
#include "features/search/pages/search_chat_history_page.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_themes.h"
#include "features/group/services/group_api_service.h"
#include "features/search/widgets/chat_history_delegate.h"
#include "features/search/widgets/chat_history_model.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/empty_state.h"
#include "shared/widgets/search_widgets.h"
#include "shared/widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

// The group test reads the member _sessionId, not the parameter, which has been moved from by
// then. This needs _sessionId to be declared before _isGroup, since members are initialised in the
// order of their declaration.
SearchChatHistoryPage::SearchChatHistoryPage(ProviderContainer &ref, QString sessionId, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _sessionId(std::move(sessionId))
    , _isGroup(SessionIdUtil::groupIdOf(_sessionId).has_value())
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *searchRow = new QWidget(body);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 8, 16, 8);
    _field = new SearchField(QStringLiteral("搜索聊天内容"), searchRow);
    searchLayout->addWidget(_field);
    column->addWidget(searchRow);

    auto *chips = new QWidget(body);
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(16, 0, 16, 8);
    chipRow->setSpacing(8);
    // The order of the labels has to follow the tab values: the index of a chip is what selectTab
    // receives and what _applyTheme compares with _tab.
    const QString labels[] = {QStringLiteral("全部"), QStringLiteral("图片与视频"), QStringLiteral("文件")};
    for (int i = 0; i < 3; ++i) {
        auto *chip = new QPushButton(labels[i], chips);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(30);
        connect(chip, &QPushButton::clicked, this, [this, i]() { selectTab(i); });
        chipRow->addWidget(chip);
        _chips << chip;
    }
    chipRow->addStretch(1);
    column->addWidget(chips);

    _stack = new QStackedWidget(body);
    _spinner = new Spinner(Spinner::stepping(), _stack);
    _state = new EmptyState(EmptyState::searchHint(), _stack);
    _model = new ChatHistoryModel(this);
    _list = new QListView(_stack);
    _grid = new QListView(_stack);
    // Both views show the same model, so a row number means the same message in either and one
    // activateRow serves both.
    _list->setModel(_model);
    _grid->setModel(_model);
    _listDelegate = new ChatHistoryDelegate(ChatHistoryDelegate::Mode::list, this);
    _gridDelegate = new ChatHistoryDelegate(ChatHistoryDelegate::Mode::grid, this);
    _listDelegate->setUpView(_list);
    _gridDelegate->setUpView(_grid);
    for (QListView *view : {_list, _grid})
        connect(view, &QListView::clicked, this, [this](const QModelIndex &index) { activateRow(index.row()); });
    _stack->addWidget(_spinner);
    _stack->addWidget(_state);
    _stack->addWidget(_list);
    // The grid sits in a frame so that it can have margins inside the stack. The stack therefore
    // holds the frame, not the grid, and _updateBody has to select the grid's parent.
    auto *gridFrame = new QWidget(_stack);
    auto *gridLayout = new QVBoxLayout(gridFrame);
    gridLayout->setContentsMargins(ChatHistoryDelegate::kInset - ChatHistoryDelegate::kGridGap / 2, 4,
                                   ChatHistoryDelegate::kInset - ChatHistoryDelegate::kGridGap / 2, 0);
    _grid->setParent(gridFrame);
    gridLayout->addWidget(_grid);
    _stack->addWidget(gridFrame);
    column->addWidget(_stack, 1);

    auto *scaffold = new AppScaffold(body, new CustomAppBar(QStringLiteral("查找聊天记录")), {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    // This runs at once up to its first wait, and to its very end when the group id is empty, so
    // the delegates, the model and the stack must already exist here.
    runDetached(_loadMeta(), QStringLiteral("SearchChatHistoryPage.loadMeta"));
    connect(searchField(), &QLineEdit::textChanged, this, &SearchChatHistoryPage::_onTextChanged);
    _applyTheme();
    _updateBody();
}

SearchChatHistoryPage::~SearchChatHistoryPage() = default;

QLineEdit *SearchChatHistoryPage::searchField() const
{
    return _field->lineEdit();
}

QString SearchChatHistoryPage::_myId() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

// Only the first show moves the focus to the field; the zero timer lets the show finish first.
void SearchChatHistoryPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_focusedOnce)
        return;
    _focusedOnce = true;
    QTimer::singleShot(0, this, [this]() { searchField()->setFocus(); });
}

void SearchChatHistoryPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _applyTheme();
}

// Runs on a palette change and on a tab change, because the style sheets hold both the theme
// colour and the mark of the current tab. The markers %2 to %4 occur twice in the string; a single
// arg call fills both places of a marker.
void SearchChatHistoryPage::_applyTheme()
{
    const AppTheme &theme = themeOf(this);
    const QString primary = theme.primaryColor.name();
    for (int i = 0; i < _chips.size(); ++i) {
        const bool current = i == _tab;
        _chips.at(i)->setStyleSheet(
            current ? QStringLiteral("QPushButton { color: %1; font-weight: bold; background: rgba(%2,%3,%4,0.1);"
                                     " border: 1px solid rgba(%2,%3,%4,0.4); border-radius: 15px; padding: 0 14px; }")
                          .arg(primary)
                          .arg(theme.primaryColor.red())
                          .arg(theme.primaryColor.green())
                          .arg(theme.primaryColor.blue())
                    : QStringLiteral("QPushButton { color: #999999; background: transparent;"
                                     " border: 1px solid transparent; border-radius: 15px; padding: 0 14px; }"));
    }
}

// Reads what the rows and the save rule need beyond the messages: group info and members for a
// group, the session row for a private chat. A failure is only logged, and the end of the method
// is still reached, so the rows are rebuilt with what is there.
QCoro::Task<> SearchChatHistoryPage::_loadMeta()
{
    QPointer<SearchChatHistoryPage> self(this);
    if (_isGroup) {
        const QString groupId = SessionIdUtil::groupIdOf(_sessionId).value_or(QString());
        if (!groupId.isEmpty()) {
            try {
                std::optional<QJsonObject> info = co_await GroupApiService::getGroupInfo(groupId);
                if (!self)
                    co_return;
                QJsonArray members = co_await GroupApiService::fetchGroupMembers(groupId);
                if (!self)
                    co_return;
                // Info and members are stored together, after both requests succeeded. If the
                // member request throws, neither is set.
                _groupInfo = std::move(info);
                _groupMembers = std::move(members);
            } catch (const std::exception &e) {
                debugPrint(QStringLiteral("====== [_loadMeta GROUP ERROR] %1 ======").arg(errorMessage(e)));
                // The request may have failed after the page was deleted, and the code below the
                // branches uses members.
                if (!self)
                    co_return;
            }
        }
    } else {
        try {
            std::optional<SessionEntity> session = co_await AppDatabase::instance().getSession(_myId(), _sessionId);
            if (!self)
                co_return;
            _session = std::move(session);
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== [_loadMeta P2P ERROR] %1 ======").arg(errorMessage(e)));
            if (!self)
                co_return;
        }
    }
    _metaLoaded = true;
    _listDelegate->setFallback(_groupInfo ? SearchRules::groupAvatarOf(*_groupInfo) : QString(), _isGroup);
    // A search may have been answered before this data came, so its rows are made again with the
    // names and avatars now known.
    _rebuildRows();
}

// Values outside the three tabs are ignored. The search takes the field's text as it stands, so
// switching tabs in the middle of typing does not wait for the pause.
void SearchChatHistoryPage::selectTab(int tab)
{
    if (tab < allTab || tab > filesTab)
        return;
    _tab = tab;
    _applyTheme();
    _performSearch();
}

void SearchChatHistoryPage::_onTextChanged(const QString &text)
{
    // Clearing shows the hint at once; a keyword waits until the typing pauses.
    if (text.trimmed().isEmpty()) {
        _performSearch();
        return;
    }
    _typingPause = Clock::current().singleShot(kTypingPause, [this]() { _performSearch(); });
}

void SearchChatHistoryPage::_performSearch()
{
    // The search happens now, so the handle of a pause still pending is given up.
    _typingPause.reset();
    const QString keyword = searchField()->text().trimmed();
    const std::pair<QString, int> search{keyword, _tab};
    // Only a changed pair searches. With "cat" on the first tab, typing a space after it gives the
    // same pair and merely refreshes the body, while the same "cat" on another tab is a new pair.
    if (search == _lastSearch) {
        _updateBody();
        return;
    }
    _lastSearch = search;
    // Raised before the empty case below as well, so that a search still running cannot fill the
    // list after the field was cleared.
    ++_generation;
    if (keyword.isEmpty() && _tab == allTab) {
        _results.clear();
        _rebuildRows();
        // The search that was overtaken leaves the loading flag alone, so it is ended here.
        _setLoading(false);
        return;
    }
    ++_searchCount;
    runDetached(_doSearch(keyword, _tab, _generation), QStringLiteral("SearchChatHistoryPage.performSearch"));
}

// Keyword, tab and generation are copies taken when the search began; _tab and the field may
// change during the waits. Members are used after a wait only once self has been checked.
QCoro::Task<> SearchChatHistoryPage::_doSearch(QString keyword, int tab, quint64 generation)
{
    QPointer<SearchChatHistoryPage> self(this);
    const QString me = _myId();
    const QString sessionId = _sessionId;
    _setLoading(true);
    try {
        AppDatabase &db = AppDatabase::instance();
        QList<MessageEntity> found;
        if (tab == allTab) {
            found = co_await db.searchSessionMessages(me, sessionId, keyword);
        } else {
            const bool media = tab == mediaTab;
            // The kinds are passed twice, as strings and as numbers: image, 1, video and 4 for
            // media, file and 2 for files. A kind added to a tab belongs in both lists. The
            // keyword plays no part in this query.
            const QStringList codes = media ? QStringList{QStringLiteral("image"), QStringLiteral("1"),
                                                          QStringLiteral("video"), QStringLiteral("4")}
                                            : QStringList{QStringLiteral("file"), QStringLiteral("2")};
            const QList<qint64> numbers = media ? QList<qint64>{1, 4} : QList<qint64>{2};
            found = co_await db.searchSessionMessagesByType(me, sessionId, codes, numbers);
        }
        if (!self)
            co_return;
        // Group senders are looked up before the rows are made, because _getSenderInfo cannot wait
        // for the store. Each distinct sender is read once: hits from u1, u1 and u2 cost two
        // rounds of two reads, and a later search finds both in the cache.
        if (_isGroup) {
            QSet<QString> asked;
            for (const MessageEntity &m : std::as_const(found)) {
                const QString sender = m.sendId;
                if (sender.isEmpty() || _senderCache.contains(sender) || asked.contains(sender))
                    continue;
                asked.insert(sender);
                std::optional<UserEntity> user = co_await db.getUser(sender);
                // No check of self is needed between these two reads, since they use only the
                // database and locals of the coroutine; the cache insert below does need one.
                std::optional<FriendEntity> friendRow = co_await db.getFriend(me, sender);
                if (!self)
                    co_return;
                _senderCache.insert(sender, SearchRules::cachedSender(friendRow, user));
            }
        }
        // Tested after the sender reads, so a search that was overtaken still leaves its senders
        // in the cache but does not touch the results.
        if (generation != _generation)
            co_return;
        // The rows are in place before the loading flag falls, so the list does not appear with
        // the rows of the previous search.
        _results = std::move(found);
        _rebuildRows();
        _setLoading(false);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [SearchChatHistoryPage] search failed: %1 ======")
                       .arg(QString::fromUtf8(e.what())));
        // Only the current search may end the loading state; an older one that fails would
        // otherwise hide the spinner of its successor.
        if (self && generation == _generation)
            _setLoading(false);
    }
}

// Answers from what is in memory at the time: members and the sender cache for a group, the
// signed-in user's row and the session for a private chat. The same id can thus give a fuller
// answer after _loadMeta, which is why that method rebuilds the rows.
SearchRules::SenderInfo SearchChatHistoryPage::_getSenderInfo(const QString &senderId) const
{
    if (_isGroup)
        return SearchRules::groupSender(senderId, _groupMembers, _senderCache);
    return SearchRules::privateSender(senderId, _myId(), signedInUserProvider(_ref).value(), _session);
}

// Turns _results into rows one for one; skipping or sorting here would make activateRow open the
// wrong message. Each row gets both list and grid values because the two views share the model.
void SearchChatHistoryPage::_rebuildRows()
{
    const QString me = _myId();
    // Taken once, so that all rows measure their age from the same instant.
    const QDateTime now = Clock::current().now();
    QList<ChatHistoryRow> rows;
    rows.reserve(_results.size());
    for (const MessageEntity &m : std::as_const(_results)) {
        const SearchRules::SenderInfo sender = _getSenderInfo(m.sendId);
        ChatHistoryRow r;
        r.messageId = m.messageId;
        r.senderName = sender.nick;
        r.avatar = sender.avatar;
        r.summary = SearchRules::messageSummary(m);
        r.time = SearchRules::formatTimestamp(m.timestamp, now);
        r.video = SearchRules::isVideo(m);
        // A row counts as the account's own by its flag or by its sender id, and this decides
        // whether a local file may be shown. An address that is not accepted leaves the picture
        // empty.
        r.picture = SearchRules::acceptedMediaSource(SearchRules::gridPicture(m.content), m.isSelf || m.sendId == me)
                        .value_or(QString());
        r.gridLabel = SearchRules::formatFullDateTime(m.sendTime, m.timestamp);
        rows << r;
    }
    // The highlighted word is the one last searched for, not the field's text, which may already
    // be ahead of it during the typing pause.
    _listDelegate->setKeyword(_lastSearch.first);
    _model->setRows(std::move(rows));
    _updateBody();
}

void SearchChatHistoryPage::_setLoading(bool loading)
{
    _loading = loading;
    _updateBody();
}

// The order of the tests matters. The first tab without a keyword shows the hint before anything
// else is considered, while the other tabs search by kind and need no keyword. Loading comes
// before the result tests, so old hits are not shown under a new search.
SearchChatHistoryPage::Body SearchChatHistoryPage::body() const
{
    if (_tab == allTab && _lastSearch.first.isEmpty())
        return Body::hint;
    if (_loading)
        return Body::loading;
    if (_results.isEmpty())
        return Body::empty;
    return _tab == mediaTab ? Body::grid : Body::list;
}

void SearchChatHistoryPage::_updateBody()
{
    const QString &keyword = _lastSearch.first;
    switch (body()) {
    case Body::hint:
        _state->setContent({.hint = _isGroup ? QStringLiteral("快速搜索群聊内容") : QStringLiteral("快速搜索聊天内容")});
        _stack->setCurrentWidget(_state);
        break;
    case Body::loading:
        _stack->setCurrentWidget(_spinner);
        break;
    case Body::empty:
        _state->setContent({.picture = QStringLiteral(":/assets/images/default/data_empity.png"),
                            .hint = QStringLiteral("未搜索到与'") + keyword + QStringLiteral("'相关的内容")});
        _stack->setCurrentWidget(_state);
        break;
    case Body::list:
        _stack->setCurrentWidget(_list);
        _list->viewport()->update();
        break;
    case Body::grid:
        // The frame around the grid is the page of the stack, not the grid itself.
        _stack->setCurrentWidget(_grid->parentWidget());
        break;
    }
}

// Worked out at the tap from the present state. Until _loadMeta has succeeded for a group, its
// info and members are still empty here.
bool SearchChatHistoryPage::canSave() const
{
    return SearchRules::canSaveMedia(_isGroup, _myId(), _groupInfo, _groupMembers);
}

// On the media tab a hit opens in the video or photo viewer if its address is accepted for this
// row. If not, for example when the message names no address, control falls through and the chat
// opens at the message, as on the other tabs.
void SearchChatHistoryPage::activateRow(int row)
{
    if (row < 0 || row >= _results.size())
        return;
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    const MessageEntity message = _results.at(row);
    if (_tab == mediaTab) {
        const bool own = message.isSelf || message.sendId == _myId();
        if (const std::optional<QString> url =
                SearchRules::acceptedMediaSource(SearchRules::viewerAddress(message), own)) {
            const QString path = SearchRules::isVideo(message) ? QStringLiteral("/video_player")
                                                               : QStringLiteral("/photo_viewer");
            // The save permission travels as the text "true" or "false", next to the address.
            PageRoute::pushOnRouter(path,
                                    {{QStringLiteral("url"), *url},
                                     {QStringLiteral("canSave"), canSave() ? QStringLiteral("true") : QStringLiteral("false")}},
                                    SearchRules::viewerExtra(*url));
            return;
        }
    }
    _openChat(message);
}

// Without a session id a tap opens nothing. On a narrow layout the chat is pushed as a route with
// the message id; on the desktop the target and the selection are handed over through providers,
// and this page then leaves.
void SearchChatHistoryPage::_openChat(const MessageEntity &message)
{
    if (_sessionId.isEmpty())
        return;
    if (!ResponsiveUtil::isDesktop(this)) {
        PageRoute::pushOnRouter(QStringLiteral("/chat"), {{QStringLiteral("sessionId"), _sessionId},
                                                          {QStringLiteral("messageId"), message.messageId}});
        return;
    }
    // Before the selection: a chat the pane makes for it reads the target as it starts.
    chatLocateTargetProvider(_ref).setValue(ChatLocateTarget{_sessionId, message.messageId});
    selectedSessionIdProvider(_ref).setValue(_sessionId);
    // Walks up from the page to the nearest drawer host and stops there, so a host further out is
    // not closed. The walk comes before the pop, while the page still has its place among its
    // parents.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *host = dynamic_cast<EndDrawerHost *>(w)) {
            if (host->isEndDrawerOpen())
                host->closeEndDrawer();
            break;
        }
    }
    ResponsiveUtil::pop(this);
}

// The container is captured by reference and has to outlive the registration. The session id is
// fixed when the page is made, so another session needs another page.
void registerSearchChatHistoryRoute(PageRegistry &registry, ProviderContainer &ref)
{
    registry.setPageFactory(QStringLiteral("/search_chat_history"),
                            [&ref](const RouteArgs &args, const PageNavigation &) -> QWidget * {
                                return new SearchChatHistoryPage(ref, args.value(QStringLiteral("sessionId")).toString());
                            });
}
