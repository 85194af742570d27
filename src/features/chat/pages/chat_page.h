#pragma once

#include "features/chat/chat_page_rules.h"
// The bar keeps a guarded pointer to the controller: both complete here.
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
class QTextEdit;
class QVBoxLayout;

// The screen of one conversation: title bar, the group's banners, the message
// list over the chat background, one bottom bar, and on desktop windows the
// floating emoji panel and the end drawer. Everything it shows comes from the
// local store and the state holders; it owns the draft of the input.
class ChatPage final : public QWidget, public EndDrawerHost {
    Q_OBJECT
public:
    // The gallery hands out at most this many pictures at once.
    static constexpr int kMaxPickedImages = 9;

    ChatPage(ProviderContainer &ref, QString sessionId, QWidget *parent = nullptr);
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

private:
    void _startAfterFirstFrame();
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
    bool _started = false;
    ChatPageRules::Background _background;
    QImage _backgroundPicture;
    int _backgroundGeneration = 0;

    friend class ChatArea;
};

// "/chat": the chat of the session the route names.
void registerChatRoutes(PageRegistry &registry, ProviderContainer &ref);
