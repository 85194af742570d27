#pragma once

#include <QObject>
#include <QString>

#include <algorithm>

// The message being written: its text and selection. The chat screen owns it, reads it
// when it sends and clears it afterwards; the composer's field edits it. Outliving the
// composer is the point: a composer built again over the same holder shows the same draft.
class ChatTextController final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QString &text() const { return _text; }
    // Where the selection was started and where its moving end (the caret) is; equal
    // for a bare caret.
    [[nodiscard]] int selectionBase() const { return _base; }
    [[nodiscard]] int selectionExtent() const { return _extent; }
    [[nodiscard]] int selectionStart() const { return std::min(_base, _extent); }
    [[nodiscard]] int selectionEnd() const { return std::max(_base, _extent); }

    // Offsets are clamped to the text. Silent when nothing changes.
    void setValue(const QString &text, int base, int extent);
    // The caret goes to the end of the new text.
    void setText(const QString &text);
    void setSelection(int base, int extent);
    void clear();

signals:
    // The text or the selection changed (a bare caret move included).
    void changed();

private:
    QString _text;
    int _base = 0;
    int _extent = 0;
};
