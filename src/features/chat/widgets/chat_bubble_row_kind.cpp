/*
 * Supplies the chat bubble rows of a list view: measures them without a widget, creates bubbles,
 * and binds or unbinds them to a model row. measure() and bind() both take their flags from
 * flagsFor(), and measure() uses the font that create() sets, so a measured height fits the bubble
 * shown.
 */
#include "features/chat/widgets/chat_bubble_row_kind.h"

ChatBubbleRowKind::ChatBubbleRowKind(QFont font, MaxWidth maxWidth, Created created)
    : _font(std::move(font))
    , _maxWidth(std::move(maxWidth))
    , _created(std::move(created))
{
}

int ChatBubbleRowKind::measure(const QModelIndex &index, int width) const
{
    // The cast is unchecked: the index must come straight from a ChatMessageListModel, not from a
    // proxy over one.
    const auto *model = static_cast<const ChatMessageListModel *>(index.model());
    return ChatBubble::layout(model->rowAt(index.row()), flagsFor(*model, index.row()), width, _font).height;
}

QWidget *ChatBubbleRowKind::create(QWidget *parent)
{
    auto *bubble = new ChatBubble(parent);
    bubble->setFont(_font);
    // Runs after the font is set and before the first bind().
    if (_created)
        _created(bubble);
    return bubble;
}

void ChatBubbleRowKind::bind(QWidget *row, const QModelIndex &index)
{
    const auto *model = static_cast<const ChatMessageListModel *>(index.model());
    static_cast<ChatBubble *>(row)->bind(model->sharedRowAt(index.row()), flagsFor(*model, index.row()));
}

void ChatBubbleRowKind::unbind(QWidget *row)
{
    static_cast<ChatBubble *>(row)->unbind();
}

ChatBubbleFlags ChatBubbleRowKind::flagsFor(const ChatMessageListModel &model, int row) const
{
    ChatBubbleFlags flags;
    flags.chatType = model.facts().chatType;
    flags.multiSelect = model.isMultiSelect();
    flags.selected = model.isSelected(model.entityAt(row).messageId);
    // The empty test comes first, so with no highlight a row whose id is empty does not light up.
    flags.highlighted = !model.highlighted().isEmpty() && model.entityAt(row).messageId == model.highlighted();
    flags.maxWidth = _maxWidth ? _maxWidth() : ChatBubbleRules::kDesktopMaxWidth;
    flags.voiceEarpiece = _earpiece && _earpiece();
    return flags;
}
