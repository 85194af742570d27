#pragma once

#include "features/chat/models/chat_page_rules.h"
// The bar keeps a guarded pointer to the controller: both complete here.
#include "features/chat/models/chat_message.h"
#include "features/chat/widgets/chat_input_bar.h"
#include "features/chat/widgets/chat_text_controller.h"
#include "shared/navigation/responsive_util.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

namespace ChatMessageActionRules {
enum class InviteAnswer;
}

class AppScaffold;
class ChatEndDrawer;
class ChatGroupNoticeBar;
class ChatMessageList;
class ChatMultiSelectBar;
class ChatPageDataMixin;
class ChatPageSendMixin;
class ChatEmojiPicker;
class ChatTitleBar;
class ChatTopMessageBar;
class PageRegistry;
class ProviderContainer;
class QMenu;
class QTextEdit;
class QVBoxLayout;

// The screen of one conversation: title bar, the group's banners, the message
// list over the chat background, one bottom bar, and on desktop windows the
// floating emoji panel and the end drawer. Everything it shows comes from the
// local store and the state holders; it owns the draft of the input.
class ChatPage final : public QWidget, public EndDrawerHost {
    Q_OBJECT
public:
    // locateMessageId: a search hit to open at, after the first history load, instead of the newest end.
    ChatPage(ProviderContainer &ref, QString sessionId, QWidget *parent = nullptr, QString locateMessageId = {});
    ~ChatPage() override;

    [[nodiscard]] const QString &sessionId() const { return _sessionId; }
    [[nodiscard]] ChatPageDataMixin &data() const { return *_data; }
    [[nodiscard]] ChatPageSendMixin &send() const { return *_send; }
    [[nodiscard]] ChatTitleBar *titleBar() const { return _titleBar; }
    [[nodiscard]] ChatGroupNoticeBar *noticeBar() const { return _noticeBar; }
    [[nodiscard]] ChatTopMessageBar *topMessageBar() const { return _topBar; }
    [[nodiscard]] ChatMessageList *messageList() const { return _list; }
    [[nodiscard]] ChatEndDrawer *endDrawer() const { return _drawer; }
    [[nodiscard]] QWidget *emojiPanel() const { return _emojiPanel; }

    // The bottom bar on screen and what it is.
    [[nodiscard]] QWidget *bottomBar() const { return _bottom; }
    [[nodiscard]] ChatPageRules::BottomBar bottomBarState() const { return _bottomState; }
    [[nodiscard]] QString inputBarKey() const { return _inputKey; }
    // The input bar and its text field, null while another bar stands there.
    [[nodiscard]] ChatInputBar *inputBar() const { return _inputBar; }
    [[nodiscard]] QTextEdit *inputField() const;
    [[nodiscard]] ChatMultiSelectBar *multiSelectBar() const;

    // The input's text: it outlives every input bar the screen makes.
    [[nodiscard]] ChatTextController &textController() const { return *_textController; }
    [[nodiscard]] QString draftText() const;

    [[nodiscard]] ChatPageRules::Panels panels() const { return _panels; }
    // A panel change the input bar reports.
    void changePanel(ChatPageRules::Panel which, bool on);

    [[nodiscard]] bool isMultiSelectMode() const { return _multiSelect; }
    [[nodiscard]] const QSet<QString> &selectedMessageIds() const { return _selectedIds; }
    void setMultiSelectMode(bool on);
    void toggleSelect(const MessageEntity &row);
    // Picked messages in picking order.
    [[nodiscard]] const QList<MessageEntity> &selectedMessages() const { return _selected; }

    // ---- what the message list and the multi-select bar hand back (chat_page_actions.cpp)
    QCoro::Task<> onRecall(MessageEntity row);
    QCoro::Task<> onDelete(MessageEntity row);
    QCoro::Task<> onCollect(MessageEntity row);
    QCoro::Task<> onSetTopMessage(MessageEntity row, QString senderName);
    void onForward(const MessageEntity &row);
    void onQuote(const MessageEntity &row);
    void onEnterMultiSelect(const MessageEntity &row);
    void onBatchForward();
    QCoro::Task<> onBatchCollect();
    QCoro::Task<> onBatchDelete();
    QCoro::Task<> onApproveInvite(QJsonObject card);
    QCoro::Task<> onRejectInvite(QJsonObject card);
    QCoro::Task<> onRecallInvite(QJsonObject card);
    void onResend(const MessageEntity &row);
    void onAtMember(const QString &userId);
    // The user's current avatar, stored for the friend and member rows; nothing when unknown.
    QCoro::Task<std::optional<QString>> onRefreshAvatar(QString userId);
    // The message menu for a row at a global position; the open menu, or null when none.
    QMenu *_showMessageMenu(const MessageEntity &row, QPoint globalPos);
    QCoro::Task<> _handleAvatarTap(MessageEntity row, QPoint globalPos);

    [[nodiscard]] ChatPageRules::Background background() const { return _background; }
    [[nodiscard]] bool hasBackgroundPicture() const { return !_backgroundPicture.isNull(); }

    // The call menu's choice (desktop, private chats).
    void onCallChosen(const QString &mode);
    // The more button.
    void onMore();
    // Opens the drawer on the chosen drawer route, else the chat's settings (desktop).
    void openDrawer();
    void closeEndDrawer() override;
    [[nodiscard]] bool isEndDrawerOpen() const override;

    void _scrollToBottom();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _startAfterFirstFrame();
    // Read is reported only for what the user can see: the chat shown in an active,
    // unminimised window. Out of sight, the report waits until the chat is seen again.
    [[nodiscard]] bool _isSeen() const;
    void _reportReadIfSeen();
    QCoro::Task<> _firstHistoryLoad();
    // A hit now, or once the first history load is done.
    void _locateHit(const QString &messageId);
    void _refresh();
    void _refreshTitle();
    void _refreshBottomBar();
    void _placeEmojiPanel();
    void _onMessages();
    void _onNoticeOpen(const QString &location);
    void _onPinnedTap();
    void _onProfile();
    QWidget *_makeInputBar();
    void _applyToInputBar();
    void _sendText();
    void _onAttachmentAction(const QString &action);
    void _sendImage(const QString &path);
    void _sendVoice(const QString &path, int seconds);
    void _onEmojiChosen(const QString &emoji);
    void _onStickerChosen(const QJsonObject &sticker);
    [[nodiscard]] ChatInputQuote _quote() const;
    QCoro::Task<> _loadBackground(QString url, int generation);
    QCoro::Task<> _pushThenReload(QString location, bool groupNoticeOnly);
    [[nodiscard]] ChatPageRules::BottomFacts _bottomFacts() const;
    [[nodiscard]] std::optional<QString> _me() const;
    void _connectMessageActions();
    void _runMenuAction(const MessageEntity &row, const ChatMessage &message, int action);
    [[nodiscard]] ChatMessage _viewModelOf(const MessageEntity &row) const;
    QCoro::Task<> _openProfileThenRefresh(QString location, std::optional<QPoint> at, QString userId);
    QCoro::Task<> _answerInvite(QJsonObject card, ChatMessageActionRules::InviteAnswer answer);
    QCoro::Task<> _handleAvatarTapApiFallback(MessageEntity row, QString groupId);
    QCoro::Task<> _showAvatarInViewer(MessageEntity row);
    // One request per action and message at a time: false when it is already running.
    [[nodiscard]] bool _beginRequest(const QString &key);
    void _endRequest(const QString &key);

    ProviderContainer &_ref;
    QString _sessionId;
    ChatPageDataMixin *_data = nullptr;
    ChatPageSendMixin *_send = nullptr;
    AppScaffold *_scaffold = nullptr;
    ChatTitleBar *_titleBar = nullptr;
    ChatGroupNoticeBar *_noticeBar = nullptr;
    ChatTopMessageBar *_topBar = nullptr;
    QWidget *_area = nullptr;
    ChatMessageList *_list = nullptr;
    QWidget *_emojiPanel = nullptr;
    QPointer<ChatEmojiPicker> _picker;
    QVBoxLayout *_bottomSlot = nullptr;
    QWidget *_bottom = nullptr;
    ChatTextController *_textController = nullptr;
    QPointer<ChatInputBar> _inputBar;
    ChatEndDrawer *_drawer = nullptr;
    ChatPageRules::BottomBar _bottomState;
    QString _inputKey;
    ChatPageRules::Panels _panels;
    bool _multiSelect = false;
    QSet<QString> _selectedIds;
    QList<MessageEntity> _selected;
    QSet<QString> _requestsRunning;
    bool _started = false;
    bool _historyLoaded = false;
    QString _pendingHit;
    ChatPageRules::Background _background;
    QImage _backgroundPicture;
    int _backgroundGeneration = 0;

    friend class ChatArea;
};

// "/chat": the chat of the session the route names.
void registerChatRoutes(PageRegistry &registry, ProviderContainer &ref);
