#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class ChatEmojiPicker;
class OverlayEntry;
class QWidget;

// The desktop host of the emoji and sticker picker: a card floating over the chat
// screen just above the composer, shown while the screen's emoji flag is set. Each
// open shows a fresh picker. A press outside the card or Esc closes it and says so,
// so the screen can clear its flag; close() is the screen's own closing.
class ChatEmojiFloatingCard final : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kHeight = 330;
    static constexpr int kMargin = 8;

    explicit ChatEmojiFloatingCard(QObject *parent = nullptr);
    ~ChatEmojiFloatingCard() override;

    // The card's left edge follows the anchor's (the composer's), its bottom rests just
    // above the anchor's top, and it stays inside the window. Nothing without a window.
    void open(QWidget *anchor);
    void close();
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] ChatEmojiPicker *picker() const { return _picker; }

    // Where the card goes in a window of that size, for an anchor at that rectangle
    // (window coordinates).
    [[nodiscard]] static QRect cardRect(QSize window, QRect anchor);

signals:
    void emojiSelected(const QString &emoji);
    void stickerSelected(const QJsonObject &sticker);
    void dismissed();

private:
    QPointer<OverlayEntry> _entry;
    QPointer<ChatEmojiPicker> _picker;
    bool _closing = false;
};
