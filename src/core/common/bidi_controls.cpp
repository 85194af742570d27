/*
 * Removes direction-control characters from a text, building a new string only when it contains
 * one.
 */
#include "core/common/bidi_controls.h"

namespace {

bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

} // namespace

QString withoutBidiControls(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && !isBidiControl(text.at(first).unicode()))
        ++first;
    // No control was found: returning the text itself shares its data instead of copying the
    // characters.
    if (first == text.size())
        return text;
    QString out = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i)
        if (!isBidiControl(text.at(i).unicode()))
            out.append(text.at(i));
    return out;
}
