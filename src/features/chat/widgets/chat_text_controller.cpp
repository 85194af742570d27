/*
 * Passes each change of the draft through setValue, so changed is emitted once per real change.
 */
#include "features/chat/widgets/chat_text_controller.h"

void ChatTextController::setValue(const QString &text, int base, int extent)
{
    const int length = int(text.size());
    // Clamped before comparing: with "abc" and the caret at 3, asking for 9 gives 3 and stays
    // silent.
    base = std::clamp(base, 0, length);
    extent = std::clamp(extent, 0, length);
    if (text == _text && base == _base && extent == _extent)
        return;
    _text = text;
    _base = base;
    _extent = extent;
    emit changed();
}

void ChatTextController::setText(const QString &text)
{
    setValue(text, int(text.size()), int(text.size()));
}

void ChatTextController::setSelection(int base, int extent)
{
    setValue(_text, base, extent);
}

void ChatTextController::clear()
{
    setValue(QString(), 0, 0);
}
