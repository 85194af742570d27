/*
 * Shows the rows of one chat in a windowed list and turns what the user does on a bubble into
 * scrolling, dialogs, route pushes or signals. Message lists from the session's stream reach the
 * model through setMessages, which then looks for gift effects and asks for an older page when the
 * oldest end is near. Chat facts take a second path: readFacts copies them from the attached page
 * data, and setFacts adds the signed-in user's own. Locating a message scrolls to a row the model
 * holds, or else reads the database, raises the message limit and waits for the row to arrive. The
 * scrolls share one animation slot, so a new one takes the place of the one running.
 */
#include "features/chat/widgets/chat_message_list.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/theme/app_themes.h"
#include "features/call/providers/call_activity.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/chat/models/chat_bubble_content.h"
#include "features/chat/providers/chat_page_data_mixin.h"
#include "features/chat/utils/chat_bubble_cache_manager.h"
#include "features/chat/widgets/chat_bubble_row_kind.h"
#include "features/chat/widgets/chat_gallery_dialog.h"
#include "features/chat/widgets/chat_selection_manager.h"
#include "features/chat/widgets/chat_video_dialog.h"
#include "features/chat/widgets/gift_effect_manager.h"
#include "features/message/providers/message_providers.h"
#include "features/message/providers/upload_progress_notifier.h"
#include "features/message/providers/voice_play_mode_notifier.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/responsive_push.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/widgets/empty_state.h"
#include "shared/widgets/windowed_list_view.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// locateMessage picks between these two: the pinned text when its caller passes a custom toast,
// the plain one otherwise. locateHit uses the plain one.
const QString kNotFound = QStringLiteral("未找到该消息");
const QString kPinnedNotFound = QStringLiteral("未找到置顶消息");

// Shown while the chat has no rows.
EmptyState *emptyChatState(QWidget *parent)
{
    EmptyState::Look look;
    look.pictureSide = 160;
    // Decoded at twice the 160 side it is drawn at, which keeps detail on a screen with a scale
    // factor of 2.
    look.pictureDecode = QSize(320, 320);
    look.figureGap = 16;
    // Without the picture, a drawn speech bubble keeps the place.
    look.fallback = [](QPainter &p, const QRect &picture, const QWidget &w) {
        p.setPen(QPen(isDarkMode(&w) ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 40), 4));
        p.setBrush(Qt::NoBrush);
        // The insets turn a 160 x 160 picture into a 100 x 70 bubble at (30, 40). Its bottom edge
        // is then at 110 and the tail's tip at 132, still inside the picture.
        const QRectF b = QRectF(picture).adjusted(30, 40, -30, -50);
        p.drawRoundedRect(b, 18, 18);
        p.drawLine(QPointF(b.left() + 30, b.bottom()), QPointF(b.left() + 22, b.bottom() + 22));
        p.drawLine(QPointF(b.left() + 22, b.bottom() + 22), QPointF(b.left() + 52, b.bottom()));
    };
    look.hint = {.px = 14, .colour = [](const QWidget &) { return QColor(0x9E, 0x9E, 0x9E); },
                 .flags = Qt::AlignHCenter | Qt::AlignTop};
    auto *state = new EmptyState(look, parent);
    state->setContent({.picture = QStringLiteral("assets/images/default/chat_empity.png"),
                       .hint = QStringLiteral("暂无消息，说点什么吧")});
    return state;
}

} // namespace

// Builds the view, the row kind and the empty state, then sets first facts from the session id
// alone. Messages and the page's own facts come later, through attach.
ChatMessageList::ChatMessageList(ProviderContainer &ref, QString sessionId, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _sessionId(std::move(sessionId))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 16);
    _view = new WindowedListView(this);
    _view->setAlignTop(true);
    // Both callbacks reach back into this list: the width is asked for through maxBubbleWidth when
    // needed instead of being fixed here, and _connectBubble wires up a bubble it is handed.
    auto bubbles = std::make_unique<ChatBubbleRowKind>(
        font(), [this] { return maxBubbleWidth(); }, [this](ChatBubble *b) { _connectBubble(b); });
    bubbles->setVoiceEarpiece([this] { return voicePlayModeProvider(_ref).value(); });
    _view->setRowKind(ChatMessageListModel::kRowKind, std::move(bubbles));
    _view->setModel(&_model);
    // Presses over the rows go to the viewport, not to this widget, so a filter is the way to see
    // them. Presses on a bubble also arrive through its pressed signal.
    _view->viewport()->installEventFilter(this);
    // One text selection in the whole chat: any press over the rows drops it.
    ChatSelectionManager::watchPresses(_view->viewport());
    layout->addWidget(_view);
    _empty = emptyChatState(this);
    // The empty state has its own filter, so that a press in a chat without rows also closes
    // panels and drops the keyboard focus.
    _empty->installEventFilter(this);
    _empty->hide();
    // Distances and content height are settled after a layout, which makes this the moment to test
    // whether the oldest end is near.
    connect(_view, &WindowedListView::laidOut, this, &ChatMessageList::_checkPaging);
    connect(this, &ChatMessageList::giftEffectCandidate, this, [this](const QString &, const QString &content) {
        // Only while the chat is still on screen once the row's frame is done.
        if (isVisible())
            GiftEffectManager::checkAndTrigger(this, content);
    });

    ChatBubbleRules::ChatFacts facts;
    facts.sessionId = _sessionId;
    // A first value until readFacts puts in the page's chat type: "group_12" gives a group, an id
    // without that prefix a single chat.
    facts.chatType = _sessionId.startsWith(QLatin1String("group_")) ? ChatType::group : ChatType::single;
    setFacts(facts);
    // A changed own avatar, frame or purchased bubble shows without reopening the chat.
    const auto ownChanged = [this] { setFacts(_model.facts()); };
    connect(&signedInUserProvider(_ref), &ProviderBase::changed, this, ownChanged);
    connect(&sessionProviders(_ref).rawUserProfileProvider, &ProviderBase::changed, this, ownChanged);
    // Voice bubbles widen in earpiece mode.
    connect(&voicePlayModeProvider(_ref), &ProviderBase::changed, this, ownChanged);
}

ChatMessageList::~ChatMessageList()
{
    // Both timers go before the view, because their callbacks use _view and _model.
    _anim.reset();
    _unhighlight.reset();
    // The view goes first: it still holds widgets bound to the model's rows.
    delete _view;
    // _checkPaging tests this pointer, so a late call returns early.
    _view = nullptr;
}

// Ties the list to its page data. The callbacks stored here can outlive that object, so they hold
// a QPointer and do nothing, or give a default, once it is gone.
void ChatMessageList::attach(ChatPageDataMixin &data)
{
    _data = &data;
    _model.setQuoteCache(&data.quoteCache());
    QPointer<ChatPageDataMixin> guard(&data);
    _model.setQuoteFetch([this, guard](const QString &owner, const QString &quoteId) {
        if (!guard)
            return;
        runDetached(guard->fetchQuoteFromDbAsync(owner, quoteId), QStringLiteral("quote lookup"));
    });
    // The answer to the fetch above returns this way: the page signals which message's quote was
    // found, and the model updates that row.
    connect(&data, &ChatPageDataMixin::quoteResolved, this, [this](const QString &owner) { _model.quoteResolved(owner); });
    setLoadMore([guard] {
        if (guard)
            runDetached(guard->loadMoreHistory(), QStringLiteral("older history"));
    });
    // Page data that is gone counts as exhausted, so _locateStored then reports "not found"
    // instead of scrolling up for pages that nobody would load.
    setHistoryExhausted([guard] { return !guard || guard->noMoreHistory(); });
    const auto readFacts = [this, guard] {
        if (!guard)
            return;
        // Starts from a copy of the model's facts so that fields the page does not supply keep
        // their values.
        ChatBubbleRules::ChatFacts facts = _model.facts();
        facts.chatType = guard->chatType();
        facts.chatTitle = guard->chatTitle();
        facts.targetAvatar = guard->chatAvatar();
        facts.targetAccessory = guard->targetAvatarAccessory();
        facts.targetIsLiang = guard->isLiang();
        facts.targetVipBadge = guard->vipBadge();
        facts.groupOwnerId = guard->groupOwnerId();
        facts.groupMembers = guard->groupMembers();
        // Kept outside the comparison below: the role is read when media is opened and is not part
        // of the facts, so a change of role alone needs no setFacts.
        setGroupRole(guard->isGroupOwner(), guard->isGroupManager(), guard->isForbidSave());
        // The page's changed signal covers more than these facts. Comparing first avoids handing
        // the model equal facts on such a signal. A fact newly copied above must be added here
        // too, or a change in it alone goes unnoticed.
        if (facts.chatType != _model.facts().chatType || facts.chatTitle != _model.facts().chatTitle
            || facts.targetAvatar != _model.facts().targetAvatar
            || facts.targetAccessory != _model.facts().targetAccessory
            || facts.targetIsLiang != _model.facts().targetIsLiang
            || facts.targetVipBadge != _model.facts().targetVipBadge
            || facts.groupOwnerId != _model.facts().groupOwnerId || facts.groupMembers != _model.facts().groupMembers)
            setFacts(std::move(facts));
    };
    connect(&data, &ChatPageDataMixin::changed, this, readFacts);
    // The signal reports later changes, so the present state is read once by hand, and before the
    // stream is observed, so that the first rows meet the right chat type and members.
    readFacts();
    messagesStreamProvider(_ref, _sessionId).observe(this, [this](const MessagesValue &value) {
        // A value without data leaves the rows on screen as they are.
        if (value.data)
            setMessages(*value.data);
    });
}

void ChatMessageList::setMessages(QList<MessageEntity> newestFirst)
{
    // Decorations start loading before any row is painted; each address loads once.
    for (const MessageEntity &row : newestFirst) {
        // A row without a skin is skipped. The own profile comes from the model's facts, so those
        // should be set before messages arrive.
        if (const std::optional<QString> skin = ChatBubbleRules::bubbleSkin(row, _model.facts().ownProfile))
            ChatBubbleCacheManager::preload(*skin);
    }
    // The list is moved into the model here; newestFirst must not be read after this line.
    const ChatMessageListModel::Applied applied = _model.setSource(std::move(newestFirst));
    // Judged by the model's row count after the update, so the hint disappears with the first row
    // and returns when the last one goes.
    _empty->setVisible(_model.rowCount() == 0);
    _empty->setGeometry(rect());
    _applied(applied);
    // The rows may now be shorter than the screen: page again.
    _checkPaging();
}

// Offers newly arrived rows as gift effect candidates, at most once per message id, since
// _effectSeen keeps the ids across calls.
void ChatMessageList::_applied(const ChatMessageListModel::Applied &applied)
{
    QSet<QString> &seen = _effectSeen;
    // The rows there when the chat opened, and pages of older history, never play an effect.
    for (const QString &id : applied.older)
        seen.insert(id);
    // The newest rows are the last ones, in order.
    const int firstNew = _model.rowCount() - int(applied.newest.size());
    for (int i = 0; i < applied.newest.size(); ++i) {
        const QString &id = applied.newest.at(i);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        // Copied now, because the row may have moved or gone by the time the timer fires.
        const QString content = _model.entityAt(firstNew + i).content;
        // The zero delay lets setMessages finish before a listener runs, so an effect does not
        // start in the middle of a model update.
        Clock::current().singleShot(std::chrono::milliseconds(0), this,
                                    [this, id, content] { emit giftEffectCandidate(id, content); });
    }
}

// The own id, avatar, profile and session id are overwritten whatever the caller passed, so
// callers fill in the other facts alone. With nobody signed in, id and avatar become empty
// strings.
void ChatMessageList::setFacts(ChatBubbleRules::ChatFacts facts)
{
    const std::optional<UserEntity> &me = signedInUserProvider(_ref).value();
    facts.ownId = me ? me->userId : QString();
    facts.ownAvatar = me ? me->avatar : QString();
    facts.ownProfile = sessionProviders(_ref).rawUserProfileProvider.value();
    facts.sessionId = _sessionId;
    _model.setFacts(std::move(facts));
}

// Stored for later: _openVideo and _openGallery weigh these with the chat type to decide whether
// media may be saved.
void ChatMessageList::setGroupRole(bool isOwner, bool isManager, bool isForbidSave)
{
    _isOwner = isOwner;
    _isManager = isManager;
    _isForbidSave = isForbidSave;
}

void ChatMessageList::setMultiSelect(bool on, QSet<QString> selected)
{
    _model.setMultiSelect(on, std::move(selected));
}

bool ChatMessageList::showsEmptyState() const
{
    // Also false while the chat itself is hidden, since isVisible takes the parents into account.
    return _empty->isVisible();
}

int ChatMessageList::maxBubbleWidth() const
{
    // The limit is based on the width of the top-level window, not of this list.
    const QWidget *w = window();
    return ChatBubbleRules::maxBubbleWidth(ResponsiveUtil::isDesktop(this), w ? w->width() : width());
}

void ChatMessageList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The empty state lies over the view and is in no layout, so its size has to follow by hand.
    _empty->setGeometry(rect());
}

bool ChatMessageList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        _onPointerDown();
    // The press is noted but not consumed, so the rows still receive it.
    return QWidget::eventFilter(watched, event);
}

void ChatMessageList::_onPointerDown()
{
    // A message's text keeps the keyboard it just took, for copying its selection.
    QWidget *focused = QApplication::focusWidget();
    // Focus outside the rows, such as in an input field, is cleared; focus inside them stays.
    if (focused && !_view->isAncestorOf(focused))
        focused->clearFocus();
    emit closePanelsRequested();
}

// Wires one bubble to this list. Handlers ask the bubble for its row when the signal comes, not
// when they are connected, so they act on the message it shows at that time.
void ChatMessageList::_connectBubble(ChatBubble *bubble)
{
    bubble->setProviderContainer(&_ref);
    bubble->setProgressLookup([this](const QString &messageId) {
        // A message with no reported progress reads as 0.0.
        return uploadProgressProvider(_ref).value().value(messageId, 0.0);
    });
    connect(&uploadProgressProvider(_ref), &ProviderBase::changed, bubble, &ChatBubble::refreshUploadProgress);
    connect(bubble, &ChatBubble::pressed, this, &ChatMessageList::_onPointerDown);
    connect(bubble, &ChatBubble::videoTapped, this, &ChatMessageList::_openVideo);
    // The bubble has learnt the size of media whose message carried none. The model is told by
    // message id, as the row's index may have changed.
    connect(bubble, &ChatBubble::mediaSizeResolved, this, [this, bubble] {
        if (const ChatListRow *row = bubble->row())
            _model.mediaSizeResolved(row->message.messageId);
    });
    connect(bubble, &ChatBubble::userCardTapped, this, [this](const QString &userId) {
        runDetached(ResponsiveUtil::push(this, ChatBubbleContent::userCardRoute(userId, _model.facts().ownId)),
                    QStringLiteral("user card"));
    });
    connect(bubble, &ChatBubble::groupCardTapped, this, [this](const QString &groupId) {
        _routerPush(ChatBubbleContent::groupCardRoute(groupId), {});
    });
    connect(bubble, &ChatBubble::forwardRecordTapped, this, [this](const QString &title, const QJsonArray &records) {
        _routerPush(QStringLiteral("/chat_history_detail"),
                    QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("list"), records.toVariantList()}});
    });
    connect(bubble, &ChatBubble::fullTextRequested, this, [this, bubble] {
        if (const MessageEntity *row = _rowOf(bubble))
            _showFullText(row->content);
    });
    connect(bubble, &ChatBubble::callRecordTapped, this, [this, bubble](bool video) {
        // _rowOf serves as a check that the message is still in the model; the redial itself needs
        // the bubble's ChatMessage, not the stored entity.
        if (_rowOf(bubble))
            _redial(bubble->row()->message, video);
    });
    // Makes one handler for three signals of the same shape. The signal is passed as a member
    // pointer and captured by value, because the handler lives on after this function returns.
    const auto invite = [this, bubble](void (ChatMessageList::*signal)(const MessageEntity &, const QJsonObject &)) {
        return [this, bubble, signal](const QJsonObject &invitation) {
            if (const MessageEntity *row = _rowOf(bubble))
                emit (this->*signal)(*row, invitation);
        };
    };
    connect(bubble, &ChatBubble::inviteAccepted, this, invite(&ChatMessageList::inviteAccepted));
    connect(bubble, &ChatBubble::inviteRejected, this, invite(&ChatMessageList::inviteRejected));
    connect(bubble, &ChatBubble::inviteRecalled, this, invite(&ChatMessageList::inviteRecalled));
    connect(bubble, &ChatBubble::menuRequested, this, [this, bubble](const QPoint &at) {
        if (const MessageEntity *row = _rowOf(bubble))
            emit menuRequested(*row, at);
    });
    connect(bubble, &ChatBubble::avatarTapped, this, [this, bubble](const QPoint &at) {
        if (const MessageEntity *row = _rowOf(bubble))
            emit avatarTapped(*row, at);
    });
    connect(bubble, &ChatBubble::avatarLongPressed, this, [this, bubble] {
        const MessageEntity *row = _rowOf(bubble);
        // Mentioning works on other people's rows in a group; a long press on an own avatar or in
        // a single chat does nothing.
        if (row && !row->isSelf && _model.facts().chatType == ChatType::group)
            emit atMemberRequested(row->sendId);
    });
    connect(bubble, &ChatBubble::resendConfirmed, this, [this, bubble] {
        if (const MessageEntity *row = _rowOf(bubble))
            emit resendRequested(*row);
    });
    connect(bubble, &ChatBubble::toggleSelect, this, [this, bubble] {
        if (const MessageEntity *row = _rowOf(bubble))
            emit toggleSelectRequested(*row);
    });
    connect(bubble, &ChatBubble::quoteTapped, this, [this, bubble] {
        const ChatListRow *row = bubble->row();
        // No custom toast is passed, so locateMessage uses its texts for quoted messages.
        if (row && row->message.quoteId && !row->message.quoteId->isEmpty())
            locateMessage(*row->message.quoteId);
    });
    connect(bubble, &ChatBubble::imageTapped, this, [this, bubble](const QString &url) {
        if (const MessageEntity *row = _rowOf(bubble))
            _openGallery(*row, url);
    });
}

// Finds the stored entity behind a bubble, or null when the bubble has no row or its message has
// left the model. The pointer leads into the model: use it at once and do not keep it across a
// change of rows.
const MessageEntity *ChatMessageList::_rowOf(ChatBubble *bubble) const
{
    const ChatListRow *row = bubble->row();
    if (!row)
        return nullptr;
    const int at = _model.rowOf(row->message.messageId);
    return at < 0 ? nullptr : &_model.entityAt(at);
}

// Asks for an older page when the oldest end is near or the rows do not fill the screen. An empty
// chat asks for nothing.
void ChatMessageList::_checkPaging()
{
    if (!_view || _model.rowCount() == 0)
        return;
    const bool near = _view->distanceFromTop() <= kPagingEdge
        || _view->contentHeight() < _view->viewport()->height();
    // Once per arrival in the zone, and again once a page has come in while still there.
    if (near && (!_wasNearOldest || _rowsAtLastPage != _model.rowCount())) {
        _rowsAtLastPage = _model.rowCount();
        if (_loadMore)
            _loadMore();
    }
    _wasNearOldest = near;
}

// Scrolls from the present distance to target, which is asked anew on each tick because the
// content can grow on the way. The duration is a divisor and must be above zero.
void ChatMessageList::_animateTo(std::function<qint64()> target, std::chrono::milliseconds duration,
                                 QEasingCurve curve)
{
    const qint64 from = _view->distanceFromBottom();
    const std::chrono::milliseconds start = Clock::current().elapsed();
    _anim = Clock::current().repeating(std::chrono::milliseconds(16), [this, from, start, duration, curve, target] {
        const double t = std::min(1.0, double((Clock::current().elapsed() - start).count()) / double(duration.count()));
        const qint64 to = target();
        // From 1000 to 0 with OutCubic, half the time gives a curve value of 0.875 and so a
        // distance of 125. At t = 1 the value is 1, which lands on the target.
        _view->setDistanceFromBottom(from + qint64(double(to - from) * curve.valueForProgress(t)));
        if (t >= 1.0)
            _anim.reset();
    });
}

void ChatMessageList::_scrollToBottom()
{
    _animateTo([] { return qint64(0); }, kToBottomMs, QEasingCurve(QEasingCurve::OutCubic));
}

void ChatMessageList::_scrollToRow(int row, const LocateTexts &texts)
{
    // The id is kept instead of the index, since an older page arriving during the scroll shifts
    // the indexes.
    const QString id = _model.entityAt(row).messageId;
    // Aimed at the row itself on every frame: rows measured on the way may move it.
    _animateTo(
        [this, id]() -> qint64 {
            const int at = _model.rowOf(id);
            return at < 0 ? _view->distanceFromBottom() : _view->distanceCentring(at);
        },
        kToRowMs, QEasingCurve(QEasingCurve::InOutCubic));
    if (texts.highlight) {
        _model.setHighlighted(id);
        // Storing the new timer replaces the one before it, so an earlier highlight running out
        // does not clear this one too soon.
        _unhighlight = Clock::current().singleShot(kHighlightFor, [this] { _model.setHighlighted(QString()); });
    }
    if (texts.found)
        ToastUtil::show(*texts.found);
}

// A custom toast marks the call as one for a pinned message and switches all three texts; without
// it they speak of a quoted message.
void ChatMessageList::locateMessage(const QString &messageId, std::optional<QString> customToast)
{
    LocateTexts texts;
    texts.found = customToast.value_or(QStringLiteral("已定位到引用消息"));
    texts.notFound = customToast ? kPinnedNotFound : kNotFound;
    texts.timeout = customToast ? QStringLiteral("定位置顶消息超时") : QStringLiteral("定位消息超时");
    _locate(messageId, std::move(texts));
}

// Unlike locateMessage it shows no toast on success but highlights the row, and a message missing
// from the database does not set off a scroll to older pages.
void ChatMessageList::locateHit(const QString &messageId)
{
    LocateTexts texts;
    texts.notFound = kNotFound;
    texts.timeout = QStringLiteral("定位消息超时");
    texts.pageOlderWhenMissing = false;
    texts.highlight = true;
    _locate(messageId, std::move(texts));
}

// A row already in the model is scrolled to at once; otherwise the search goes on in the database.
// An empty id is ignored.
void ChatMessageList::_locate(const QString &messageId, LocateTexts texts)
{
    if (messageId.isEmpty())
        return;
    const int row = _model.rowMatching(messageId);
    if (row >= 0) {
        _scrollToRow(row, texts);
        return;
    }
    runDetached(_locateStored(messageId, std::move(texts)), QStringLiteral("locate message"));
}

// Both parameters are taken by value because the coroutine outlives the caller's statement, and a
// reference could dangle after the first co_await.
QCoro::Task<> ChatMessageList::_locateStored(QString messageId, LocateTexts texts)
{
    // The list may be destroyed during a wait, so self is tested after each co_await before a
    // member is touched.
    QPointer<ChatMessageList> self(this);
    const std::optional<UserEntity> &user = signedInUserProvider(_ref).value();
    if (!user || user->userId.isEmpty()) {
        ToastUtil::show(texts.notFound);
        co_return;
    }
    // Copied before the first wait, as user refers to a provider value that can change meanwhile.
    const QString me = user->userId;
    const QString sessionId = _sessionId;
    AppDatabase &db = AppDatabase::instance();
    const std::optional<MessageEntity> target = co_await db.getMessageByMessageId(me, messageId);
    if (!self)
        co_return;
    if (!target) {
        // Without a _historyExhausted callback, history counts as not yet exhausted.
        const bool exhausted = _historyExhausted && _historyExhausted();
        if (texts.pageOlderWhenMissing && isVisible() && !exhausted) {
            // Older pages may still hold it: the paging at the oldest end fetches them.
            _animateTo([this] { return qint64(std::max<qint64>(0, _view->contentHeight() - _view->viewport()->height())); },
                       kToOldestMs, QEasingCurve(QEasingCurve::OutCubic));
            ToastUtil::show(QStringLiteral("正在加载历史消息，请稍后再试..."));
        } else {
            ToastUtil::show(texts.notFound);
        }
        co_return;
    }
    // Counts the messages from the target's time on, which tells how many of the newest rows must
    // be loaded to include it.
    const qint64 count = co_await db.countMessagesSince(me, sessionId, target->timestamp);
    if (!self)
        co_return;
    StateProvider<int> &limit = messageLimitProvider(_ref, sessionId);
    // Leaves room for older rows beyond the target. With a count of 100, a limit of 50 rises to
    // 125, while a limit of 115 or more stays.
    if (limit.value() < count + 15)
        limit.setValue(int(count + 25));
    // The raised limit takes effect later, so the model is polled. The row is looked for up to
    // kPresenceTries + 1 times, with a pause of kPresenceStep between looks, before the timeout
    // text is shown.
    for (int attempt = 0;; ++attempt) {
        const int row = _model.rowMatching(messageId);
        if (row >= 0) {
            _scrollToRow(row, texts);
            co_return;
        }
        if (attempt >= kPresenceTries) {
            ToastUtil::show(texts.timeout);
            co_return;
        }
        co_await Clock::current().sleep(kPresenceStep);
        if (!self)
            co_return;
    }
}

void ChatMessageList::_routerPush(const QString &location, const QVariant &extra)
{
    const ResponsiveNavigation::RouterPush &push = ResponsiveNavigation::routerPush();
    // Without an installed router hook the push is dropped. The task label leaves out the query:
    // "/a?id=1" is labelled with "/a".
    if (push)
        runDetached(push(location, extra), QStringLiteral("chat push ") + location.section(u'?', 0, 0));
}

void ChatMessageList::_showFullText(const QString &text)
{
    auto *dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("fullTextDialog"));
    dialog->setWindowTitle(QStringLiteral("全文"));
    auto *view = new QPlainTextEdit(dialog);
    view->setReadOnly(true);
    view->setPlainText(text);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    dialog->resize(640, 520);
    // open() returns at once, and the dialog deletes itself on closing, so nothing here keeps a
    // pointer to it.
    dialog->open();
}

// Calls the other side of a call record again. Nothing happens during multi-selection or when no
// peer can be worked out, and a call in progress gives a toast instead.
void ChatMessageList::_redial(const ChatMessage &message, bool video)
{
    if (_model.isMultiSelect())
        return;
    const ChatBubbleRules::ChatFacts &facts = _model.facts();
    const std::optional<QString> peer = ChatBubbleContent::redialPeer(facts.sessionId, facts.ownId, facts.chatType, message);
    if (!peer)
        return;
    if (CallActivity::instance().isBusy()) {
        ToastUtil::show(QStringLiteral("正在语音/视频通话，无法再次发起"));
        return;
    }
    // A chat without a session id gets one built from the own id and the peer, in that order.
    const QString session =
        facts.sessionId.isEmpty() ? SessionIdUtil::privateSessionIdInOrder(facts.ownId, *peer) : facts.sessionId;
    ChatPrivateVideoPage::startCall(this, true, video ? QStringLiteral("video") : QStringLiteral("voice"), session, *peer);
}

void ChatMessageList::_openVideo(const QString &videoUrl, bool isOwnFile)
{
    const ChatBubbleRules::ChatFacts &facts = _model.facts();
    const bool canSave = ChatBubbleRules::canSaveMedia(facts.chatType, _isOwner, _isManager, _isForbidSave);
    const QString location = RouteBuilder::build(
        QStringLiteral("/video_player"),
        {{QStringLiteral("url"), videoUrl}, {QStringLiteral("canSave"), canSave ? QStringLiteral("true") : QStringLiteral("false")}});
    // An own file is named in a separate list beside the address, so the viewer is told outright
    // that it is local.
    const QStringList ownFiles = isOwnFile ? QStringList{videoUrl} : QStringList();
    if (ResponsiveUtil::isDesktop(this)) {
        ChatVideoDialog::open(this, videoUrl, canSave, ownFiles);
        return;
    }
    // The list travels as the route's extra value, not in its query; for a video that is not an
    // own file the extra is empty.
    _routerPush(location, ownFiles.isEmpty() ? QVariant() : QVariant(QVariantMap{{QStringLiteral("ownFiles"), ownFiles}}));
}

void ChatMessageList::_openGallery(const MessageEntity &row, const QString &url)
{
    // Built from the model's whole source list, not just the tapped row, so the viewer can page
    // through the chat's pictures starting at g.index. With no pictures to show, nothing opens.
    const ChatBubbleRules::Gallery g = ChatBubbleRules::gallery(
        _model.source(), row.messageId, url,
        ChatBubbleRules::canSaveMedia(_model.facts().chatType, _isOwner, _isManager, _isForbidSave),
        &MediaAddress::fileExists);
    if (g.urls.isEmpty())
        return;
    if (ResponsiveUtil::isDesktop(this)) {
        ChatGalleryDialog::open(this, g.urls, g.index, g.canSave, g.ownFiles);
        return;
    }
    runDetached(ResponsiveUtil::push(this, QStringLiteral("/photo_viewer"), ChatBubbleRules::galleryExtra(g)),
                QStringLiteral("photo viewer"));
}
