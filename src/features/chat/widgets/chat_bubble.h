#pragma once

#include "features/chat/chat_message_list_model.h"

#include <QCoroTask>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ChatTextContent;
class ClockTimer;

// What the row needs besides its message.
struct ChatBubbleFlags {
    ChatType chatType = ChatType::single;
    bool multiSelect = false;
    bool selected = false;
    int maxWidth = ChatBubbleRules::kDesktopMaxWidth;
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
    bool media = false;    // content is a picture or video box, drawn without background
    QString mediaUrl;      // the picture to draw there, when it may be loaded
    QString text;          // what a text bubble writes
    bool selectableText = false; // the text is a selectable view with inline emoji at `content`
    int textMaxWidth = 0;        // where that view wraps
    QRect quote;
    QRect quoteThumb;
    QRect quoteText;
    QString quoteLine;     // sender prefix and preview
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

signals:
    void pressed();
    void menuRequested(const QPoint &globalPos);
    void avatarTapped(const QPoint &globalPos);
    void avatarLongPressed();
    void quoteTapped();
    void imageTapped(const QString &url);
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
    ChatTextContent *_text = nullptr;
};
