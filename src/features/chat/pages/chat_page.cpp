/*
 * Puts one conversation on screen: it builds the widgets around the message list and carries their
 * signals to the data side and the send side. A change of the data or of the signed-in user ends
 * in _refresh, which works out the title, the group bars and the bottom bar from the present
 * facts. Panel flags live in _panels and reach the floating picker and the input bar through
 * _placeEmojiPanel and _applyToInputBar. The first show starts the loading, and a message to
 * locate waits in _pendingHit until the history is in.
 */
#include "features/chat/pages/chat_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/call/providers/call_activity.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/chat/pages/chat_page_send_mixin.h"
#include "features/chat/pages/chat_settings_page.h"
#include "features/chat/providers/chat_page_data_mixin.h"
#include "features/chat/utils/chat_page_utils.h"
#include "features/chat/utils/media_address.h"
#include "features/chat/widgets/chat_drawer_navigator.h"
#include "features/chat/widgets/chat_emoji_picker.h"
#include "features/chat/widgets/chat_end_drawer.h"
#include "features/chat/widgets/chat_group_notice_bar.h"
#include "features/chat/widgets/chat_input_bar.h"
#include "features/chat/widgets/chat_message_list.h"
#include "features/chat/widgets/chat_multi_select_bar.h"
#include "features/chat/widgets/chat_muted_bar.h"
#include "features/chat/widgets/chat_text_controller.h"
#include "features/chat/widgets/chat_title_bar.h"
#include "features/chat/widgets/chat_top_message_bar.h"
#include "features/message/providers/message_providers.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/page_registry.h"
#include "shared/services/image_picker_util.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/vip_name_text.h"

#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>

#include <utility>

using namespace ChatPageRules;

// The conversation area: the chat background under the message list.
class ChatArea final : public QWidget {
public:
    ChatArea(ChatPage &page, QWidget *parent)
        : QWidget(parent)
        , _page(page)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QImage &picture = _page._backgroundPicture;
        if (picture.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fills the area, cut to its shape.
        const QSize s = picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        // The offsets turn negative on the side that overflows: a 1600x900 picture in an 800x800
        // area is scaled to 1422x800 and drawn at x -311, which cuts both sides equally.
        p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), picture);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The list and the emoji panel are in no layout. The list is stretched over the area here,
        // and the panel is placed again because its position counts from the area's bottom edge.
        for (QObject *child : children())
            if (auto *w = qobject_cast<ChatMessageList *>(child))
                w->setGeometry(rect());
        _page._placeEmojiPanel();
    }

private:
    ChatPage &_page;
};

namespace {

// The floating panel of the emoji picker on desktop windows.
class FloatingPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme &theme = themeOf(this);
        // The card keeps 4 px free on each side for the shadow painted around it.
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        // The largest and faintest shape comes first: alpha runs 8, 16, 24, 32 as i falls from 4
        // to 1, so the layers add up to a shadow that darkens towards the card. The shift of 2 px
        // lets it fall downwards.
        for (int i = 4; i > 0; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 8 * (5 - i)));
            p.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 12 + i, 12 + i);
        }
        p.setBrush(theme.cardColor);
        p.setPen(QPen(theme.dividerColor, 1));
        p.drawRoundedRect(box, 12, 12);
    }
};

} // namespace

ChatPage::ChatPage(ProviderContainer &ref, QString sessionId, QWidget *parent, QString locateMessageId)
    : QWidget(parent)
    , _ref(ref)
    , _sessionId(std::move(sessionId))
    , _pendingHit(std::move(locateMessageId))
{
    // The data side is created and given its first title and cached header before any widget
    // exists, so the _refresh at the end of the constructor has something to draw before anything
    // is loaded.
    _data = new ChatPageDataMixin(ref, _sessionId, this);
    _textController = new ChatTextController(this);
    _data->opened(initialTitle(_sessionId));
    _data->initSessionHeaderFromCache();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _noticeBar = new ChatGroupNoticeBar(_sessionId, body);
    _topBar = new ChatTopMessageBar(body);
    column->addWidget(_noticeBar);
    column->addWidget(_topBar);
    _area = new ChatArea(*this, body);
    column->addWidget(_area, 1);
    // Parented to the area without a layout, so that the emoji panel can float above it; ChatArea
    // sets its geometry.
    _list = new ChatMessageList(ref, _sessionId, _area);
    _list->attach(*_data);
    _send = new ChatPageSendMixin(ref, *_data, this);
    _emojiPanel = new FloatingPanel(_area);
    _emojiPanel->setFixedSize(kEmojiPanelWidth, kEmojiPanelHeight);
    _emojiPanel->hide();
    // Inside the card's painted border and shadow.
    (new QVBoxLayout(_emojiPanel))->setContentsMargins(6, 6, 6, 6);
    // Holds one bar at a time, put there and exchanged by _refreshBottomBar. It stays empty until
    // the first _refresh.
    _bottomSlot = new QVBoxLayout;
    _bottomSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_bottomSlot);

    _titleBar = new ChatTitleBar;
    AppScaffoldOptions options;
    options.showTopBackground = true;
    options.constrainOnDesktop = false;
    _scaffold = new AppScaffold(body, _titleBar, options, this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(_scaffold);
    _drawer = new ChatEndDrawer(this);

    connect(_titleBar, &ChatTitleBar::backRequested, this, [this] { ResponsiveUtil::pop(this); });
    connect(_titleBar, &ChatTitleBar::callChosen, this, &ChatPage::onCallChosen);
    connect(_titleBar, &ChatTitleBar::moreRequested, this, &ChatPage::onMore);
    connect(_noticeBar, &ChatGroupNoticeBar::openRequested, this, &ChatPage::_onNoticeOpen);
    connect(_topBar, &ChatBanner::tapped, this, &ChatPage::_onPinnedTap);
    // A request from the list closes both panels but leaves voice mode as it is.
    connect(_list, &ChatMessageList::closePanelsRequested, this, [this] {
        if (_panels.showMorePanel || _panels.showEmojiPanel) {
            _panels.showMorePanel = _panels.showEmojiPanel = false;
            _placeEmojiPanel();
            _applyToInputBar();
        }
    });
    connect(_list, &ChatMessageList::toggleSelectRequested, this, &ChatPage::toggleSelect);
    _connectMessageActions();
    connect(_drawer, &ChatEndDrawer::closed, this, [this] {
        // What was changed in the drawer's settings shows at once.
        runDetached(_data->loadSessionData(), QStringLiteral("chat session data"));
    });
    connect(_data, &ChatPageDataMixin::changed, this, &ChatPage::_refresh);
    connect(&signedInUserProvider(ref), &ProviderBase::changed, this, &ChatPage::_refresh);
    // Every emission with messages reports reading; the list draws them itself.
    connect(&messagesStreamProvider(ref, _sessionId), &ProviderBase::changed, this, &ChatPage::_onMessages);
    sessionProviders(ref).rawUserProfileProvider.observe(this,
                                                         [this](const std::optional<QJsonObject> &) { _onProfile(); });
    // Compared with the root of the open stack, so a route that leads to the same place leaves the
    // pages opened on top of it alone.
    desktopDrawerRouteProvider(ref).observe(this, [this](const OptionalText &) {
        // Another route starts a fresh stack.
        if (isEndDrawerOpen() && _drawer->navigator()
            && drawerLocation(desktopDrawerRouteProvider(_ref).value(), _sessionId, _me())
                   != _drawer->navigator()->rootLocation())
            openDrawer();
    });
    // A hit of this chat chosen on a desktop window; taken once.
    chatLocateTargetProvider(ref).observe(this, [this](const std::optional<ChatLocateTarget> &target) {
        if (!target || target->sessionId != _sessionId)
            return;
        // Copied before the provider is emptied, because target is a reference and must not be
        // read after that.
        const QString id = target->messageId;
        chatLocateTargetProvider(_ref).setValue(std::nullopt);
        _locateHit(id);
    });
    // No bottom bar exists yet, so this call also creates the first one.
    _refresh();
}

ChatPage::~ChatPage()
{
    _data->dispose();
    _data->cancelSubscriptions();
    // The list reads the data side's caches to the end: it goes first.
    delete _drawer;
    // Children left to the base class are destroyed in the order they were added, which would take
    // _data before the widgets; hence the explicit deletes.
    delete _scaffold;
}

std::optional<QString> ChatPage::_me() const
{
    const std::optional<UserEntity> &user = signedInUserProvider(_ref).value();
    // A user with an empty id counts as signed out, so callers need to test only for nothing.
    if (!user || user->userId.isEmpty())
        return std::nullopt;
    return user->userId;
}

void ChatPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading starts on the first show only; later shows just report the messages as read.
    if (!_started) {
        _started = true;
        _startAfterFirstFrame();
        return;
    }
    _reportReadIfSeen();
}

bool ChatPage::event(QEvent *event)
{
    // The base class handles the event first, so the read report sees the widget's updated state.
    const bool handled = QWidget::event(event);
    // The window's activation reaches its visible widgets as this event, not as a change.
    if (event->type() == QEvent::WindowActivate)
        _reportReadIfSeen();
    return handled;
}

bool ChatPage::_isSeen() const
{
    // Being visible is not enough: in an inactive or minimised window new messages stay unreported
    // until the window is activated or the page is shown again.
    const QWidget *w = window();
    return isVisible() && w->isActiveWindow() && !w->isMinimized();
}

void ChatPage::_reportReadIfSeen()
{
    if (_isSeen())
        runDetached(_data->markRead(), QStringLiteral("chat read report"));
}

void ChatPage::_startAfterFirstFrame()
{
    QPointer<ChatPage> self(this);
    // Queued twice, so that nothing runs inside showEvent: the read report goes out on the first
    // turn of the event loop, and the loads start on a later one. The page may be closed between
    // the two, so each step tests the pointer.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->_reportReadIfSeen();
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (!self)
                        return;
                    runDetached(self->_data->loadSessionData(), QStringLiteral("chat session data"));
                    runDetached(self->_firstHistoryLoad(), QStringLiteral("chat history"));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> ChatPage::_firstHistoryLoad()
{
    QPointer<ChatPage> self(this);
    // Named outside the await: g++ 12 destroys a temporary of the awaited call twice.
    const std::function<void()> onSaved = [self] {
        // A chat opened at a hit stays there.
        if (self && self->_pendingHit.isEmpty())
            self->_scrollToBottom();
    };
    QCoro::Task<> load = _data->loadHistory(onSaved);
    co_await load;
    if (!self)
        co_return;
    // From here on _locateHit goes straight to the list instead of leaving the id in _pendingHit.
    _historyLoaded = true;
    // The hit is emptied as it is taken: it is used once, and a later onSaved may scroll to the
    // bottom again.
    if (!_pendingHit.isEmpty())
        _list->locateHit(std::exchange(_pendingHit, QString()));
}

void ChatPage::_locateHit(const QString &messageId)
{
    if (messageId.isEmpty())
        return;
    // Until the first load is done only the latest hit is kept; a second request replaces the
    // first.
    if (!_historyLoaded) {
        _pendingHit = messageId;
        return;
    }
    _list->locateHit(messageId);
}

void ChatPage::_onMessages()
{
    const MessagesValue &value = messagesStreamProvider(_ref, _sessionId).value();
    // A value without data, as opposed to an empty list, changes nothing here.
    if (!value.data)
        return;
    _data->messagesShown(*value.data);
    // An empty conversation still reaches messagesShown, but there is nothing in it to report as
    // read.
    if (!value.data->isEmpty())
        _reportReadIfSeen();
}

void ChatPage::_scrollToBottom()
{
    _list->_scrollToBottom();
}

// ------------------------------------------------------------------ state to widgets

BottomFacts ChatPage::_bottomFacts() const
{
    // Gathered anew on each call and not stored, so the choice of bar and the hint text rest on
    // the same present state.
    BottomFacts f;
    f.chatType = _data->chatType();
    f.isMultiSelectMode = _multiSelect;
    f.isQuit = _data->isQuit();
    f.isSelfMuted = _data->isSelfMuted();
    f.isAllMuted = _data->isAllMuted();
    f.isGroupOwner = _data->isGroupOwner();
    f.isGroupManager = _data->isGroupManager();
    f.isTargetBanned = _data->isTargetBanned();
    f.targetStatus = _data->targetStatus();
    return f;
}

void ChatPage::_refresh()
{
    _refreshTitle();
    const bool group = _data->chatType() == ChatType::group;
    // In a private chat both group bars are given nothing, whatever the data side still holds.
    _noticeBar->setNotice(group ? _data->groupNotice() : std::nullopt);
    _topBar->setTopMessage(group ? _data->topMessage() : std::nullopt);
    _refreshBottomBar();
}

void ChatPage::_refreshTitle()
{
    const bool desktop = ResponsiveUtil::isDesktop(this);
    const bool group = _data->chatType() == ChatType::group;
    ChatTitleBar::Header h;
    h.title = _data->chatTitle();
    h.isPrivate = !group;
    // A group header leaves isOfficial and status at their defaults; only a private chat fills
    // them.
    if (group) {
        h.vipLevel = int(_data->groupLevel());
        h.isLiang = _data->isGroupLiang();
    } else {
        h.vipLevel = VipNameText::parseVipStatus(_data->vipBadge() ? QVariant(*_data->vipBadge()) : QVariant());
        h.isLiang = _data->isLiang();
        h.isOfficial = isOfficialChat(_sessionId, _me());
        h.status = statusLine(_data->isBusy(), _data->isOnline(), _data->lastOfflineTime());
    }
    // The back button is for the narrow layout, the call button for private chats on desktop, so
    // the two are not shown together.
    h.showBack = !desktop;
    h.showCall = desktop && !group;
    h.showMore = hasMoreButton(_sessionId, _me());
    _titleBar->setHeader(h);
}

void ChatPage::_refreshBottomBar()
{
    const BottomFacts facts = _bottomFacts();
    const BottomBar next = ChatPageRules::bottomBar(facts);
    // The key stands for the three mute and quit flags. When it changes, an input bar is replaced
    // by a new one even though the kind of bar is still input.
    const QString key = ChatPageRules::inputBarKey(_data->isAllMuted(), _data->isSelfMuted(), _data->isQuit());
    const bool sameInput = next.kind == BottomBar::Kind::input && _bottomState.kind == BottomBar::Kind::input
                           && key == _inputKey;
    // The bar can stay, so it is only updated in place. This keeps the input field, with its focus
    // and cursor, through the many refreshes that do not concern it.
    if (_bottom && next == _bottomState && (next.kind != BottomBar::Kind::input || sameInput)) {
        if (auto *bar = qobject_cast<ChatMultiSelectBar *>(_bottom))
            bar->setCount(int(_selectedIds.size()));
        _applyToInputBar();
        return;
    }
    _bottomState = next;
    _inputKey = key;
    if (_bottom) {
        _bottomSlot->removeWidget(_bottom);
        // Hidden at once so that the old and new bars do not show together, but deleted later:
        // this may run inside a signal of the bar itself, as when cancelRequested leads here
        // through setMultiSelectMode.
        _bottom->hide();
        _bottom->deleteLater();
    }
    // A second pointer to the widget just discarded. It stays null unless _makeInputBar sets it
    // again, which turns _applyToInputBar into a no-op under the other bars.
    _inputBar = nullptr;
    switch (next.kind) {
    case BottomBar::Kind::multiSelect: {
        auto *bar = new ChatMultiSelectBar;
        bar->setCount(int(_selectedIds.size()));
        connect(bar, &ChatMultiSelectBar::cancelRequested, this, [this] { setMultiSelectMode(false); });
        connect(bar, &ChatMultiSelectBar::forwardRequested, this, &ChatPage::onBatchForward);
        connect(bar, &ChatMultiSelectBar::collectRequested, this,
                [this] { runDetached(onBatchCollect(), QStringLiteral("chat batch collect")); });
        connect(bar, &ChatMultiSelectBar::deleteRequested, this,
                [this] { runDetached(onBatchDelete(), QStringLiteral("chat batch delete")); });
        _bottom = bar;
        break;
    }
    case BottomBar::Kind::readOnly:
        _bottom = new ChatMutedBar(next.reason);
        break;
    case BottomBar::Kind::input:
        _bottom = _makeInputBar();
        break;
    }
    _bottomSlot->addWidget(_bottom);
    _bottom->show();
}

QWidget *ChatPage::_makeInputBar()
{
    // The text controller belongs to the page, not to the bar, so a draft survives when the bar
    // gives way to the selection bar and comes back.
    auto *bar = new ChatInputBar(_ref, _textController);
    // Set before the _applyToInputBar call at the end, which would otherwise return without
    // filling the new bar.
    _inputBar = bar;
    bar->setGroup(_data->chatType() == ChatType::group);
    connect(bar, &ChatInputBar::sendTextRequested, this, &ChatPage::_sendText);
    connect(bar, &ChatInputBar::emojiSelected, this, &ChatPage::_onEmojiChosen);
    connect(bar, &ChatInputBar::stickerSelected, this, &ChatPage::_onStickerChosen);
    connect(bar, &ChatInputBar::sendImageRequested, this, &ChatPage::_sendImage);
    connect(bar, &ChatInputBar::sendVoiceRequested, this, &ChatPage::_sendVoice);
    connect(bar, &ChatInputBar::attachmentActionTriggered, this, &ChatPage::_onAttachmentAction);
    connect(bar, &ChatInputBar::atTriggered, this, [this] {
        runDetached(_send->openAtSelector(*_textController), QStringLiteral("chat @ picker"));
    });
    connect(bar, &ChatInputBar::attachmentToggled, this, [this](bool open) { changePanel(Panel::more, open); });
    connect(bar, &ChatInputBar::emojiToggled, this, [this](bool open) { changePanel(Panel::emoji, open); });
    connect(bar, &ChatInputBar::voiceToggled, this, [this](bool on) { changePanel(Panel::voice, on); });
    connect(bar, &ChatInputBar::cancelQuoteRequested, _data, &ChatPageDataMixin::quoteCancelled);
    _applyToInputBar();
    return bar;
}

void ChatPage::_sendText()
{
    // Sending can finish after the page is closed, so the callback holds the page weakly. The
    // other senders below follow the same pattern.
    QPointer<ChatPage> self(this);
    runDetached(_send->sendMessage(*_textController,
                                   [self] {
                                       if (self)
                                           self->_scrollToBottom();
                                   }),
                QStringLiteral("chat send text"));
}

void ChatPage::_onAttachmentAction(const QString &action)
{
    QPointer<ChatPage> self(this);
    runDetached(_send->handleAttachmentAction(
                    action,
                    [self] {
                        if (self)
                            self->_scrollToBottom();
                    },
                    [self](bool visible) {
                        if (self)
                            self->changePanel(Panel::more, visible);
                    }),
                QStringLiteral("chat attachment action"));
}

void ChatPage::_sendImage(const QString &path)
{
    QPointer<ChatPage> self(this);
    runDetached(_send->sendImageMessage(path,
                                        [self] {
                                            if (self)
                                                self->_scrollToBottom();
                                        }),
                QStringLiteral("chat send image"));
}

void ChatPage::_sendVoice(const QString &path, int seconds)
{
    QPointer<ChatPage> self(this);
    runDetached(_send->sendVoiceMessage(path, seconds,
                                        [self] {
                                            if (self)
                                                self->_scrollToBottom();
                                        }),
                QStringLiteral("chat send voice"));
}

void ChatPage::_onEmojiChosen(const QString &emoji)
{
    ChatPageSendMixin::onSelectEmoji(emoji, *_textController);
}

void ChatPage::_onStickerChosen(const QJsonObject &sticker)
{
    QPointer<ChatPage> self(this);
    runDetached(_send->onSelectSticker(
                    sticker,
                    [self] {
                        if (self)
                            self->_scrollToBottom();
                    },
                    [self](bool visible) {
                        if (self)
                            self->changePanel(Panel::emoji, visible);
                    }),
                QStringLiteral("chat send sticker"));
}

void ChatPage::_applyToInputBar()
{
    // Without an input bar the flags simply wait in _panels; the next bar built reads them from
    // there.
    if (!_inputBar)
        return;
    _inputBar->setAttachmentOpen(_panels.showMorePanel);
    _inputBar->setEmojiOpen(_panels.showEmojiPanel);
    _inputBar->setVoiceMode(_panels.isVoiceMode);
    _inputBar->setHintText(inputHint(_bottomFacts()));
    _inputBar->setQuote(_quote());
    // Users to mention count in groups only.
    _inputBar->setHasAtUsers(_data->chatType() == ChatType::group && !_data->atUserIds().isEmpty());
}

ChatInputQuote ChatPage::_quote() const
{
    const std::optional<MessageEntity> &q = _data->quotedMessage();
    if (!q)
        return {};
    ChatInputQuote quote;
    quote.text = ChatPageUtils::getQuoteText(q->type, q->content);
    // Someone else's quoted picture only from the web; the user's own may be a file written here.
    const QString media = ChatPageUtils::getQuoteMediaUrl(q->type, q->content).value_or(QString());
    const QString local = q->isSelf ? MediaAddress::localPathOf(media).value_or(QString()) : QString();
    quote.mediaUrl = MediaAddress::forRow(q->isSelf, local, media, &MediaAddress::fileExists).value_or(QString());
    quote.senderName = quoteSenderLabel(*q, _data->chatType(), _data->groupMembers(), _data->chatTitle());
    return quote;
}

QTextEdit *ChatPage::inputField() const
{
    // Null while a selection bar or a read-only bar stands in the input bar's place.
    return _inputBar ? _inputBar->field() : nullptr;
}

QString ChatPage::draftText() const
{
    return _textController->text();
}

ChatMultiSelectBar *ChatPage::multiSelectBar() const
{
    // The cast also gives null for any other bar, so the result tells whether the selection bar is
    // up.
    return qobject_cast<ChatMultiSelectBar *>(_bottom);
}

// ------------------------------------------------------------------ panels and multi-select

void ChatPage::changePanel(Panel which, bool on)
{
    // The rule gets the old flags and returns the whole new set. The namespace has to be written
    // out, because inside the class the plain name means this method.
    _panels = ChatPageRules::changePanel(_panels, which, on);
    _placeEmojiPanel();
    _applyToInputBar();
}

void ChatPage::_placeEmojiPanel()
{
    // On narrow layouts the input bar shows the picker itself, told by setEmojiOpen. A resize
    // across the desktop limit therefore creates or removes the floating picker while the flag
    // stays as it was.
    const bool shown = _panels.showEmojiPanel && ResponsiveUtil::isDesktop(this);
    // A fresh picker per opening, as in the narrow panel: it starts on its first tab.
    if (shown && !_picker) {
        // The 12 is the sum of the panel layout's top and bottom margins, 6 each; change them
        // together.
        _picker = new ChatEmojiPicker(kEmojiPanelHeight - 12, _emojiPanel);
        _emojiPanel->layout()->addWidget(_picker);
        connect(_picker, &ChatEmojiPicker::emojiSelected, this, &ChatPage::_onEmojiChosen);
        connect(_picker, &ChatEmojiPicker::stickerSelected, this, &ChatPage::_onStickerChosen);
    } else if (!shown && _picker) {
        // Deleted later because the closing may come from the picker's own stickerSelected signal,
        // through the callback that calls changePanel.
        _picker->deleteLater();
        _picker = nullptr;
    }
    _emojiPanel->setVisible(shown);
    if (shown) {
        // Leaves 10 px to the left and below: the top is the area's height less the gap and the
        // panel's height, so it must be worked out again whenever the area's height changes.
        _emojiPanel->move(10, _area->height() - 10 - kEmojiPanelHeight);
        _emojiPanel->raise();
    }
}

void ChatPage::setMultiSelectMode(bool on)
{
    if (on == _multiSelect)
        return;
    // Set before the calls below, since _refreshBottomBar reads it through _bottomFacts to choose
    // the bar.
    _multiSelect = on;
    // Leaving the mode empties both the ids and the rows, so the next selection starts from
    // nothing.
    if (!on) {
        _selectedIds.clear();
        _selected.clear();
    }
    _list->setMultiSelect(on, _selectedIds);
    _refreshBottomBar();
}

void ChatPage::toggleSelect(const MessageEntity &row)
{
    if (!_multiSelect)
        return;
    // remove tells whether the id was there, so one call both tests and unselects. _selectedIds
    // and _selected must hold the same messages and are changed together in both branches.
    if (_selectedIds.remove(row.messageId)) {
        _selected.removeIf([&](const MessageEntity &m) { return m.messageId == row.messageId; });
        // Unselecting the last message leaves the mode; setMultiSelectMode then updates the list
        // and the bar, so nothing more is done here.
        if (_selectedIds.isEmpty()) {
            setMultiSelectMode(false);
            return;
        }
    } else {
        // Tested only when adding, so a full selection can still be reduced. The notice has the
        // number in its text and must change along with kMaxPicked.
        if (_selectedIds.size() >= ChatMultiSelectBar::kMaxPicked) {
            ToastUtil::show(QStringLiteral("一次最多只能选择50条消息"));
            return;
        }
        _selectedIds.insert(row.messageId);
        _selected.append(row);
    }
    _list->setMultiSelect(true, _selectedIds);
    _refreshBottomBar();
}

// ------------------------------------------------------------------ title bar actions

void ChatPage::onCallChosen(const QString &mode)
{
    // The refusals are tested one after another and the first that applies gives the only notice.
    // Without a signed-in user the method returns silently, before the busy test and the start of
    // the call.
    if (_data->isTargetBanned()) {
        ToastUtil::show(QStringLiteral("该用户已被封禁，无法通话"));
        return;
    }
    if (_data->targetStatus() == 1) {
        ToastUtil::show(QStringLiteral("该用户已注销，无法通话"));
        return;
    }
    const std::optional<QString> me = _me();
    if (!me)
        return;
    if (CallActivity::instance().isBusy()) {
        ToastUtil::show(QStringLiteral("正在语音/视频通话，无法再次发起"));
        return;
    }
    ChatPrivateVideoPage::startCall(this, true, mode, _sessionId, ChatPageRules::peerIdOf(_sessionId, me));
}

void ChatPage::onMore()
{
    if (ResponsiveUtil::isDesktop(this)) {
        // The drawer then shows the chat's own settings.
        desktopDrawerRouteProvider(_ref).setValue(std::nullopt);
        openDrawer();
        return;
    }
    if (_data->chatType() == ChatType::group) {
        // On the narrow layout the settings are a page of their own, so the chat reloads what may
        // have changed once that page is closed; on desktop the drawer's closed signal does this.
        runDetached(_pushThenReload(location(QStringLiteral("/group_settings"),
                                             {{QStringLiteral("groupId"), settingsGroupId(_sessionId)}}),
                                    true),
                    QStringLiteral("group settings"));
        return;
    }
    runDetached(_pushThenReload(location(QStringLiteral("/chat_settings"),
                                         {{QStringLiteral("friendId"), ChatPageRules::peerIdOf(_sessionId, _me())}}),
                                false),
                QStringLiteral("chat settings"));
}

QCoro::Task<> ChatPage::_pushThenReload(QString where, bool groupNoticeOnly)
{
    // The page may be destroyed while the pushed one is open, so it is tested before _data is
    // touched. The route is taken by value and thus lives in the coroutine through the wait.
    QPointer<ChatPage> self(this);
    co_await ResponsiveUtil::push(this, where);
    if (!self)
        co_return;
    // After the group settings only the notice is loaded again; after a private chat's settings,
    // the whole session data.
    if (groupNoticeOnly)
        co_await _data->loadGroupNotice(settingsGroupId(_sessionId));
    else
        co_await _data->loadSessionData();
}

void ChatPage::_onNoticeOpen(const QString &where)
{
    if (ResponsiveUtil::isDesktop(this)) {
        // Stored before the drawer opens, because openDrawer reads the location from this
        // provider.
        desktopDrawerRouteProvider(_ref).setValue(where);
        openDrawer();
        return;
    }
    runDetached(ResponsiveUtil::push(this, where), QStringLiteral("group notice list"));
}

void ChatPage::_onPinnedTap()
{
    const QString id = pinnedMessageId(_data->topMessage());
    // Without a usable pinned id the tap does nothing.
    if (id.isEmpty())
        return;
    _list->locateMessage(id, QStringLiteral("已定位到置顶消息"));
}

// ------------------------------------------------------------------ the drawer

void ChatPage::openDrawer()
{
    // Has no effect on the narrow layout, so callers there must push a page instead, as onMore and
    // _onNoticeOpen do.
    if (!ResponsiveUtil::isDesktop(this))
        return;
    _drawer->open(drawerLocation(desktopDrawerRouteProvider(_ref).value(), _sessionId, _me()));
}

void ChatPage::closeEndDrawer()
{
    _drawer->closeDrawer();
}

bool ChatPage::isEndDrawerOpen() const
{
    return _drawer->isOpen();
}

// ------------------------------------------------------------------ background and layout

void ChatPage::_onProfile()
{
    const Background next = ChatPageRules::background(sessionProviders(_ref).rawUserProfileProvider.value());
    // The profile can change in ways that do not touch the background; an equal choice keeps the
    // picture and starts no new load.
    if (next == _background)
        return;
    _background = next;
    // The old picture goes at once, so a network background leaves the area bare until its load
    // ends.
    _backgroundPicture = QImage();
    // Raised for bundled and empty choices too, so that they also outdate a load still under way.
    // If A starts with 1 and B with 2, A's picture arriving last finds 2 here and is dropped.
    const int generation = ++_backgroundGeneration;
    if (next.kind == Background::Kind::bundled) {
        if (std::optional<QImage> picture = NetworkImageLoader::loadBundled(next.source))
            _backgroundPicture = *picture;
    } else if (next.kind == Background::Kind::network) {
        runDetached(_loadBackground(next.source, generation), QStringLiteral("chat background"));
    }
    _area->update();
}

QCoro::Task<> ChatPage::_loadBackground(QString url, int generation)
{
    // The pointer is tested before the generation after the wait, since reading the member needs a
    // living page.
    QPointer<ChatPage> self(this);
    const std::optional<QImage> picture = co_await NetworkImageLoader::instance().load(url, QSize(1600, 1600));
    // A failed load leaves the area without a picture; a newer choice wins.
    if (!self || generation != _backgroundGeneration || !picture)
        co_return;
    _backgroundPicture = *picture;
    _area->update();
}

void ChatPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width decides between desktop and narrow layout, and with it the back and call buttons,
    // so the header is worked out again on each resize.
    _refreshTitle();
    _placeEmojiPanel();
    // The drawer belongs to the desktop layout.
    if (!ResponsiveUtil::isDesktop(this) && isEndDrawerOpen())
        closeEndDrawer();
}

void registerChatRoutes(PageRegistry &registry, ProviderContainer &ref)
{
    registry.setPageFactory(QStringLiteral("/chat"), [&ref](const RouteArgs &args, const PageNavigation &) -> QWidget * {
        // An empty messageId means no hit to locate, and the page then scrolls to the bottom when
        // its history has been saved. The container is held by reference and must outlive the
        // registry's use of this factory.
        return new ChatPage(ref, args.value(QStringLiteral("sessionId")).toString(), nullptr,
                            args.value(QStringLiteral("messageId")).toString());
    });
    registerChatSettingsRoute(registry, ref);
}
