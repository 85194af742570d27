#pragma once

#include <QList>
#include <QString>

// One run of a text message as the text view lays it out.
struct TextRun {
    enum class Kind {
        plain,
        // An emoji of the table shown as its animation.
        emoji,
        // The cake: matched like an emoji but shown as its text, larger, without animation.
        stillEmoji,
    };
    Kind kind = Kind::plain;
    // The text itself, or the matched text of an emoji (character or "#名字;").
    QString text;
    // The emoji's code; empty for plain runs.
    QString code;
    // Counts emoji and still emoji from 0 within the message; -1 for plain runs.
    int emojiIndex = -1;

    bool operator==(const TextRun &) const = default;
};

// Cuts message text into plain runs and emoji: the named form "#名字;" (one to three
// ideographs) and every character of the table, longer characters first. A named form
// whose name is not in the table stays plain. Text without any emoji is one plain run;
// empty text is no run.
[[nodiscard]] QList<TextRun> emojiRuns(const QString &text);

// The animation identity of an emoji: message id, "_emoji_" and its index.
[[nodiscard]] QString emojiIdentity(const QString &messageId, int emojiIndex);
