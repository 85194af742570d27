#pragma once

#include "features/chat/models/chat_bubble_content.h"
#include "features/chat/widgets/chat_bubble_cards.h"
#include "features/chat/widgets/chat_message_list_model.h"

#include <QCoroTask>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AutoAspectRatioImage;
class AutoAspectRatioVideo;
class BubblePicture;
class ChatTextContent;
class ClockTimer;
class ProviderContainer;
class RowPictures;
class VoiceBubblePlayWidget;

// What the row needs besides its message.
struct ChatBubbleFlags {
    ChatType chatType = ChatType::single;
    bool multiSelect = false;
    bool selected = false;
    bool highlighted = false;
    int maxWidth = ChatBubbleRules::kDesktopMaxWidth;
    bool voiceEarpiece = false; // voice bubbles are wider in earpiece mode
    bool operator==(const ChatBubbleFlags &) const = default;
};

// Where every part of one row goes at one width: the measure and the painting
// read the same geometry, so a row is never drawn taller than it was measured.
struct ChatBubbleLayout {
    int height = 0;
    QRect separator;
    QRect tip;
    QRect checkbox;
    QRect avatar;
    QRect rolePill;
    QRect name;
    QRect bubble;
    QRect content;
    ChatBubbleContent::Content body; // what the bubble shows, by the message's type
    bool noBackground = false;       // the content is drawn alone, without the bubble
    bool media = false;              // content is a picture or video view
    bool voice = false;              // content is the voice player at `content`
    ChatBubbleCards::Layout card;    // the drawn content of cards, stickers, files and call records
    QString text;          // what a text bubble writes
    int textPixelSize = 14;
    bool selectableText = false; // the text is a selectable view with inline emoji at `content`
    int textMaxWidth = 0;        // where that view wraps
    QRect fullText; // "查看全文" under a text shown only in part
    QRect quote;
    QRect quoteThumb;
    QRect quoteText;
    QString quoteLine;     // sender prefix and preview
    QString quoteThumbSource; // where the thumbnail is read from; empty when from nowhere
    bool quoteThumbLocal = false; // that is a file of the user's own on this machine
    QRect spinner;
    QRect failed;
    QRect time;
    QRect read;

    [[nodiscard]] static int horizontalMargin(bool skin) { return skin ? 16 : 14; }
    [[nodiscard]] static int verticalMargin(bool skin) { return skin ? 12 : 10; }
};

// One message of the chat: a centred tip, or the bubble row with avatar, name
// line, bubble, quote line and status row. Painted from its layout; every
// action goes out as a signal for the chat screen to carry out.
class ChatBubble final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 40;
    static constexpr int kSidePadding = 12;
    static constexpr int kRowPadding = 6;
    static constexpr int kLongPressMs = 500;

    // Asks whether to send a failed message again; true for "重发". Tests answer it directly.
    using ResendQuestion = std::function<QCoro::Task<bool>(QWidget *context)>;
    static void setResendQuestion(ResendQuestion question);

    explicit ChatBubble(QWidget *parent = nullptr);
    ~ChatBubble() override;

    void bind(std::shared_ptr<const ChatListRow> row, const ChatBubbleFlags &flags);
    void unbind();
    [[nodiscard]] const ChatListRow *row() const { return _row.get(); }
    [[nodiscard]] const ChatBubbleLayout &currentLayout() const { return _layout; }
    // The selectable text of a text row; null or hidden on other rows.
    [[nodiscard]] ChatTextContent *textContent() const { return _text; }

    [[nodiscard]] static ChatBubbleLayout layout(const ChatListRow &row, const ChatBubbleFlags &flags, int width,
                                                 const QFont &base);
    [[nodiscard]] static QFont fontOf(const QFont &base, int pixelSize, bool bold = false);

    // Widget-free rules of the content, under the names the chat screen knows them by.
    [[nodiscard]] static bool _isMediaNoBg(const ChatMessage &message);
    [[nodiscard]] static QString formatForwardPreviewText(const QJsonValue &item);

    // Where the upload fraction of a message being sent is read (0 when unknown).
    using ProgressLookup = std::function<double(const QString &messageId)>;
    void setProgressLookup(ProgressLookup lookup) { _progressOf = std::move(lookup); }
    // The fraction changed somewhere: the picture or video being sent shows it.
    void refreshUploadProgress();
    // Voice rows play through the state of this container; without one they show no player.
    void setProviderContainer(ProviderContainer *ref) { _providers = ref; }
    [[nodiscard]] VoiceBubblePlayWidget *voiceView() const { return _voice; }
    [[nodiscard]] AutoAspectRatioImage *imageView() const { return _image; }
    [[nodiscard]] AutoAspectRatioVideo *videoView() const { return _video; }

signals:
    void pressed();
    void menuRequested(const QPoint &globalPos);
    void avatarTapped(const QPoint &globalPos);
    void avatarLongPressed();
    void quoteTapped();
    void imageTapped(const QString &url);
    // isOwnFile: videoUrl is the user's own file on this machine.
    void videoTapped(const QString &videoUrl, bool isOwnFile);
    // The picture or video knows its real size now: the row wants measuring again.
    void mediaSizeResolved();
    void userCardTapped(const QString &userId);
    void groupCardTapped(const QString &groupId);
    void forwardRecordTapped(const QString &title, const QJsonArray &records);
    void fullTextRequested();
    void callRecordTapped(bool video);
    void inviteAccepted(const QJsonObject &invitation);
    void inviteRejected(const QJsonObject &invitation);
    void inviteRecalled(const QJsonObject &invitation);
    void toggleSelect();
    void resendConfirmed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Press { none, bubble, avatar };

    void _relayout();
    void _placeText();
    void _placeMedia();
    void _placeVoice();
    void _cardAction(ChatBubbleCards::Action action);
    [[nodiscard]] QImage _picture(const QString &url, QSize decode);
    QCoro::Task<> _askResend();
    void _onLongPress();

    std::shared_ptr<const ChatListRow> _row;
    ChatBubbleFlags _flags;
    ChatBubbleLayout _layout;
    Press _press = Press::none;
    QPoint _pressGlobal;
    bool _longPressFired = false;
    std::unique_ptr<ClockTimer> _longPress;
    QStringList _waiting; // picture keys this row waits for
    std::unique_ptr<RowPictures> _frames; // avatar frames, resolved as the lists resolve them
    std::unique_ptr<BubblePicture> _quoteFile; // the quote's thumbnail when it is a local file
    ChatTextContent *_text = nullptr;
    AutoAspectRatioImage *_image = nullptr;
    AutoAspectRatioVideo *_video = nullptr;
    VoiceBubblePlayWidget *_voice = nullptr;
    ProviderContainer *_providers = nullptr;
    ProgressLookup _progressOf;
};
