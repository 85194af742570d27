#pragma once

#include "features/chat/widgets/chat_quote_preview.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class ChatAttachmentPanel;
class ChatEmojiPicker;
class ChatInputField;
class ChatPendingImageStrip;
class ChatPictureButton;
class ChatTextController;
class ChatVoiceRecordBar;
class ClockTimer;
class PcToolIcon;
class ProviderContainer;
class QAbstractButton;
class QBoxLayout;
class QKeyEvent;
class QMimeData;
class QTextEdit;
class SendButton;

// The message composer at the bottom of the chat screen, in the desktop or the narrow
// layout by the window's width. The chat screen owns the draft (the text holder), the
// three panel flags, the quote and the mentions, hands them in through the setters and
// does every send and action reported by the signals; the composer owns only its field's
// focus, the pictures waiting to be sent and the short panel-to-keyboard transition.
// The setters apply in place: a composer built anew keeps the draft (it lives in the
// holder) but not the waiting pictures, the focus or a running transition. A composer
// is replaced with deleteLater(), never from inside one of its own signals.
class ChatInputBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelHeight = 280;
    static constexpr int kTransitionMs = 300;

    // The controller stays the caller's; it must outlive the composer or be replaced first.
    ChatInputBar(ProviderContainer &ref, ChatTextController *controller, QWidget *parent = nullptr);
    ~ChatInputBar() override;

    void setController(ChatTextController *controller);
    [[nodiscard]] ChatTextController *controller() const { return _controller; }
    void setAttachmentOpen(bool open);
    void setEmojiOpen(bool open);
    void setVoiceMode(bool on);
    void setGroup(bool isGroup);
    // Empty: the layout's own placeholder.
    void setHintText(const QString &hint);
    void setQuote(const ChatInputQuote &quote);
    // Whether mentions are chosen for the message being written: they count as content.
    void setHasAtUsers(bool any);

    [[nodiscard]] const QStringList &pendingImages() const { return _pendingImages; }
    [[nodiscard]] bool hasContent() const { return _hasContent; }
    [[nodiscard]] bool isTransitioning() const { return _isTransitioning; }
    [[nodiscard]] bool isDesktopLayout() const { return _desktop; }
    [[nodiscard]] QTextEdit *field() const;
    void focusField();

    // The height of the narrow layout's area under the input row, from the part of the
    // window the on-screen keyboard covers and the bottom safe-area inset.
    [[nodiscard]] static int areaHeight(int keyboard, int safeBottom, bool panelOrTransition);

signals:
    // Send the text the controller holds now; the screen clears it.
    void sendTextRequested();
    // One picture message from a local file, in the order the pictures were added.
    void sendImageRequested(const QString &path);
    void attachmentToggled(bool open);
    void emojiToggled(bool open);
    void voiceToggled(bool on);
    // An attachment entry or a desktop tool: "image", "camera", "video", "orvane_meeting",
    // "voice_call", "card", "favorite", "red_packet", "transfer".
    void attachmentActionTriggered(const QString &action);
    void cancelQuoteRequested();
    // "@" typed (or the caret put right after one) in a group chat.
    void atTriggered();
    // Picked in the narrow layout's emoji panel: the character to insert, or the sticker's record.
    void emojiSelected(const QString &emoji);
    void stickerSelected(const QJsonObject &sticker);
    // A finished hold-to-talk recording: the file and its whole seconds.
    void sendVoiceRequested(const QString &path, int seconds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool _handleKeyEvent(QKeyEvent *event);
    bool _pasteFromMimeData(const QMimeData *source);
    QCoro::Task<> _tryPasteImageFromClipboard();
    void _handleSend();
    void _onTextChanged();
    void _onFocusChanged();
    void _startPanelToKeyboardTransition();
    QCoro::Task<> _handleScreenshot();
    void _onVoiceToggle();
    void _onEmojiToggle();
    void _onPlusButton();

    void _rebuild();
    void _buildDesktopInputBar();
    void _buildMobileInputBar();
    void _buildEmojiPanel(bool shown);
    void _buildAttachmentPanel();
    void _pushFieldToController();
    void _pullControllerToField();
    void _setPendingImages(QStringList images);

    ProviderContainer &_ref;
    QPointer<ChatTextController> _controller;
    QMetaObject::Connection _controllerConnection;

    bool _isAttachmentOpen = false;
    bool _isEmojiOpen = false;
    bool _isVoiceMode = false;
    bool _isGroup = false;
    bool _hasAtUsers = false;
    QString _hintText;

    bool _hasContent = false;
    bool _isTransitioning = false;
    std::unique_ptr<ClockTimer> _transitionTimer;
    QStringList _pendingImages;
    bool _desktop = true;
    bool _built = false;
    bool _pushing = false;

    ChatQuotePreview *_quote = nullptr;
    ChatInputField *_field = nullptr;
    QWidget *_desktopBody = nullptr;
    QBoxLayout *_desktopColumn = nullptr;
    ChatPendingImageStrip *_pendingStrip = nullptr;
    QList<PcToolIcon *> _tools;
    SendButton *_sendButton = nullptr;
    QWidget *_mobileBody = nullptr;
    QBoxLayout *_mobileRow = nullptr;
    ChatPictureButton *_voiceToggle = nullptr;
    QWidget *_recorderSlot = nullptr;
    ChatVoiceRecordBar *_recordBar = nullptr;
    ChatPictureButton *_emojiToggle = nullptr;
    QAbstractButton *_sendPill = nullptr;
    ChatPictureButton *_plusButton = nullptr;
    QWidget *_area = nullptr;
    ChatAttachmentPanel *_attachmentPanel = nullptr;
    QWidget *_emojiSlot = nullptr;
    QPointer<ChatEmojiPicker> _emojiPicker;
};
