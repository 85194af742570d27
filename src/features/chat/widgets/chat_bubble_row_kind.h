#pragma once

#include "features/chat/widgets/chat_bubble.h"
#include "shared/widgets/list_row_kind.h"

#include <functional>

// The bubble rows of a windowed view over a ChatMessageListModel: heights from
// the bubble's pure layout, one reusable ChatBubble per row on screen.
class ChatBubbleRowKind final : public ListRowKind {
public:
    using MaxWidth = std::function<int()>;
    using Created = std::function<void(ChatBubble *)>;

    ChatBubbleRowKind(QFont font, MaxWidth maxWidth, Created created = {});

    [[nodiscard]] int measure(const QModelIndex &index, int width) const override;
    [[nodiscard]] QWidget *create(QWidget *parent) override;
    void bind(QWidget *row, const QModelIndex &index) override;
    void unbind(QWidget *row) override;

    [[nodiscard]] ChatBubbleFlags flagsFor(const ChatMessageListModel &model, int row) const;
    // Whether voice plays through the earpiece now; unset means the loudspeaker.
    void setVoiceEarpiece(std::function<bool()> earpiece) { _earpiece = std::move(earpiece); }

private:
    QFont _font;
    MaxWidth _maxWidth;
    Created _created;
    std::function<bool()> _earpiece;
};
