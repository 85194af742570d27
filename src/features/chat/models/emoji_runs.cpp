/*
 * Cuts a message text into runs of plain text and emoji for display. One pattern finds both emoji
 * characters and named forms, and the two emoji tables turn a match into its code. The texts of
 * the runs, joined in order, give back the input exactly, and an empty text gives no runs.
 */
#include "features/chat/models/emoji_runs.h"

#include "core/common/emoji_tables.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QRegularExpression &emojiPattern()
{
    // Built on the first call and then shared, since sorting and joining the whole table for each
    // message would be wasteful. Alternatives are tried from left to right, which is why the sort
    // decides the match.
    static const QRegularExpression pattern = [] {
        QStringList keys = emojiCharToCodeMap().keys();
        // Longest first, so a character with its variation selector wins over the bare one.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        // The only capturing group is in this named form: "#", one to three Chinese characters,
        // ";". emojiRuns relies on that to tell the forms apart, so another group added before it
        // would break the lookup.
        QStringList alternatives{QStringLiteral("#([\\x{4E00}-\\x{9FA5}]{1,3});")};
        for (const QString &key : keys)
            alternatives.append(QRegularExpression::escape(key));
        QRegularExpression built(alternatives.join(u'|'));
        built.optimize();
        return built;
    }();
    return pattern;
}

const QString kCakeCode = QStringLiteral("1f382");

} // namespace

QList<TextRun> emojiRuns(const QString &text)
{
    QList<TextRun> runs;
    qsizetype plainStart = 0;
    int emojiIndex = 0;
    auto flushPlain = [&](qsizetype end) {
        if (end <= plainStart)
            return;
        const QString between = text.mid(plainStart, end - plainStart);
        // A named form that is not an emoji joins the text around it.
        if (!runs.isEmpty() && runs.last().kind == TextRun::Kind::plain)
            runs.last().text += between;
        else
            runs.append({TextRun::Kind::plain, between, {}, -1});
    };

    auto it = emojiPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // A group that took no part in the match is null, which marks an emoji character.
        const QString name = match.captured(1);
        const QString code = name.isNull() ? emojiCharToCodeMap().value(match.captured(0))
                                           : emojiNameToCodeMap().value(name);
        // plainStart stays put, so the next flush takes this text along: "b" and an unknown named
        // form after it end in one plain run.
        if (code.isEmpty())
            continue; // stays in the plain text
        flushPlain(match.capturedStart());
        const auto kind = code == kCakeCode ? TextRun::Kind::stillEmoji : TextRun::Kind::emoji;
        // The index counts emoji only, still ones included, and plain runs carry -1. In "a",
        // emoji, "b", emoji the two emoji get 0 and 1.
        runs.append({kind, match.captured(0), code, emojiIndex++});
        plainStart = match.capturedEnd();
    }
    flushPlain(text.size());
    return runs;
}

// The index keeps two equal emoji in one message apart: message "m7" gives "m7_emoji_0" and
// "m7_emoji_1".
QString emojiIdentity(const QString &messageId, int emojiIndex)
{
    return messageId + QStringLiteral("_emoji_") + QString::number(emojiIndex);
}
