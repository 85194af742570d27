/*
 * Shows an emoji picker as a popover near an anchor widget and forwards the picker's signals.
 * open() builds the picker and hands it to the overlay layer; the entry's closed signal clears
 * both pointers. dismissed() goes out when the closing did not come from close().
 */
#include "features/chat/widgets/chat_emoji_floating_card.h"

#include "features/chat/widgets/chat_emoji_picker.h"
#include "shared/widgets/overlay_layer.h"

#include <QWidget>

#include <algorithm>

ChatEmojiFloatingCard::ChatEmojiFloatingCard(QObject *parent)
    : QObject(parent)
{
}

ChatEmojiFloatingCard::~ChatEmojiFloatingCard()
{
    close();
}

QRect ChatEmojiFloatingCard::cardRect(QSize window, QRect anchor)
{
    // In a 1000 x 800 window with an anchor at left 300, top 740, the card is 380 x 330 at left
    // 308, top 402. A window 200 wide shrinks it to 184 at left 8. The inner max keeps the clamp's
    // upper bound from falling below its lower one.
    const int width = std::min(kWidth, std::max(0, window.width() - 2 * kMargin));
    const int height = std::min(kHeight, std::max(0, window.height() - 2 * kMargin));
    const int left = std::clamp(anchor.left() + kMargin, kMargin, std::max(kMargin, window.width() - kMargin - width));
    const int top = std::clamp(anchor.top() - kMargin - height, kMargin,
                               std::max(kMargin, window.height() - kMargin - height));
    return {left, top, width, height};
}

void ChatEmojiFloatingCard::open(QWidget *anchor)
{
    if (isOpen() || !anchor)
        return;
    QWidget *window = anchor->window();
    OverlayLayer *layer = OverlayLayer::of(anchor);
    if (!window || !layer)
        return;
    const QRect anchorRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    const QRect rect = cardRect(window->size(), anchorRect);
    auto *picker = new ChatEmojiPicker(rect.height());
    connect(picker, &ChatEmojiPicker::emojiSelected, this, &ChatEmojiFloatingCard::emojiSelected);
    connect(picker, &ChatEmojiPicker::stickerSelected, this, &ChatEmojiFloatingCard::stickerSelected);
    OverlayLayer::Options options;
    options.barrierColor = Qt::transparent;
    options.barrierLabel = QStringLiteral("Dismiss");
    options.transitionMs = 150;
    options.startScale = 0.97;
    options.cornerRadius = 12;
    _picker = picker;
    _entry = layer->showPopover(picker, rect, options);
    connect(_entry, &OverlayEntry::closed, this, [this] {
        _entry = nullptr;
        _picker = nullptr;
        if (!_closing)
            emit dismissed();
    });
}

void ChatEmojiFloatingCard::close()
{
    if (!_entry)
        return;
    // The closed handler may run inside close(), and the flag then stops it from emitting
    // dismissed().
    _closing = true;
    _entry->close();
    _closing = false;
    _entry = nullptr;
    _picker = nullptr;
}

bool ChatEmojiFloatingCard::isOpen() const
{
    return _entry && !_entry->isClosed();
}
