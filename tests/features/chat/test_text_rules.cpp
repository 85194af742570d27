/*
 * Checks how message text is split into plain and emoji runs, how an emoji's identity string is
 * built, and how system messages become tip text. Each function ending in _data fills a table, and
 * QTest calls the slot of the same name once per row, so a new case is usually just a new row. Run
 * lists are flattened to strings before they are compared, while tips are compared as optionals,
 * where an empty optional means there is nothing to show. No state passes from one row to the
 * next.
 */
#include "features/chat/models/chat_message.h"
#include "features/chat/models/emoji_runs.h"
#include "features/chat/models/system_tip.h"

#include <QTest>

#include <optional>

// The expected columns below hold these two types, and QTest stores and fetches cells through the
// metatype system.
Q_DECLARE_METATYPE(QList<TextRun>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

TextRun plain(const QString &text)
{
    // Plain runs carry index -1, so they never take a number from the emoji count.
    return {TextRun::Kind::plain, text, {}, -1};
}
TextRun emoji(const QString &text, const QString &code, int index)
{
    return {TextRun::Kind::emoji, text, code, index};
}
TextRun still(const QString &text, int index)
{
    // The code is fixed whatever the text, so this helper fits only the cake, written either as
    // the character or by name.
    return {TextRun::Kind::stillEmoji, text, u"1f382"_qs, index};
}

// Joins the fields of each run, so a failed comparison prints both lists in full. A plain "a" ends
// in ":a::-1", with the number of its kind in front. An empty list gives an empty string, which no
// single run can give because of its colons.
QString describe(const QList<TextRun> &runs)
{
    QStringList parts;
    for (const TextRun &run : runs)
        parts.append(QStringLiteral("%1:%2:%3:%4").arg(int(run.kind)).arg(run.text, run.code).arg(run.emojiIndex));
    return parts.join(QStringLiteral(" | "));
}

} // namespace

// Emoji recognition in message text and the tip rules, without widgets.
class TestTextRules final : public QObject {
    Q_OBJECT
private slots:
    void runs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TextRun>>("expected");
        // The still cake takes index 1 between two ordinary emoji, so both kinds share one count.
        // The last hand lacks the U+FE0F selector and stays plain, though the same character with
        // it is an emoji.
        QTest::newRow("mixed") << u"a#憨笑;b\U0001F382\u270C\uFE0F\u270C"_qs
                               << QList<TextRun>{plain(u"a"_qs), emoji(u"#憨笑;"_qs, u"1f600"_qs, 0), plain(u"b"_qs),
                                                 still(u"\U0001F382"_qs, 1),
                                                 emoji(u"\u270C\uFE0F"_qs, u"270c_fe0f"_qs, 2), plain(u"\u270C"_qs)};
        QTest::newRow("unknown name stays text") << u"#不存在;"_qs << QList<TextRun>{plain(u"#不存在;"_qs)};
        // The unknown name merges with its neighbours into a single plain run and uses up no
        // index, so the known name after it still gets 0.
        QTest::newRow("unknown name inside text")
            << u"x#不存在;y#踩;"_qs << QList<TextRun>{plain(u"x#不存在;y"_qs), emoji(u"#踩;"_qs, u"1f44e"_qs, 0)};
        QTest::newRow("latin name is not the named shape") << u"#abc;"_qs << QList<TextRun>{plain(u"#abc;"_qs)};
        QTest::newRow("four ideographs are not the named shape")
            << u"#憨笑憨笑;"_qs << QList<TextRun>{plain(u"#憨笑憨笑;"_qs)};
        QTest::newRow("one emoji only") << u"\U0001F600"_qs
                                        << QList<TextRun>{emoji(u"\U0001F600"_qs, u"1f600"_qs, 0)};
        // The longer form has to be taken whole: matching the bare character first would leave a
        // stray selector in the text.
        QTest::newRow("selector wins over bare prefix")
            << u"\U0001F590\uFE0F\U0001F590"_qs
            << QList<TextRun>{emoji(u"\U0001F590\uFE0F"_qs, u"1f590_fe0f"_qs, 0), plain(u"\U0001F590"_qs)};
        QTest::newRow("named cake is still text") << u"#蛋糕;"_qs << QList<TextRun>{still(u"#蛋糕;"_qs, 0)};
        QTest::newRow("markup is text") << u"<b>x</b>&lt;"_qs << QList<TextRun>{plain(u"<b>x</b>&lt;"_qs)};
        QTest::newRow("emoji not of the table") << u"\U0001F680"_qs << QList<TextRun>{plain(u"\U0001F680"_qs)};
        QTest::newRow("empty") << QString() << QList<TextRun>{};
        // Equal neighbours stay two runs with indexes 0 and 1; they are not merged as plain text
        // is.
        QTest::newRow("adjacent emoji")
            << u"\U0001F525\U0001F525"_qs
            << QList<TextRun>{emoji(u"\U0001F525"_qs, u"1f525"_qs, 0), emoji(u"\U0001F525"_qs, u"1f525"_qs, 1)};
    }
    void runs()
    {
        QFETCH(QString, text);
        QFETCH(QList<TextRun>, expected);
        const QList<TextRun> actual = emojiRuns(text);
        QCOMPARE(describe(actual), describe(expected));
    }

    void identityCountsEmojiOnly()
    {
        QCOMPARE(emojiIdentity(u"m9"_qs, 2), u"m9_emoji_2"_qs);
    }

    void isSystemTip_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("tip");
        // The last two entries show that letter case does not matter.
        for (const char *type : {"tip_text", "tip_time", "system", "recall", "user_banned", "vip_renew_remind",
                                 "user_unreg", "group_create", "RECALL", "Tip_Text"})
            QTest::newRow(type) << QString::fromLatin1(type) << true;
        // "recalled" must fail although it begins with a tip type, so the whole word has to match.
        // The empty type gets a row name of its own.
        for (const char *type : {"text", "image", "group_invite_card", "", "recalled"})
            QTest::newRow(type[0] ? type : "empty") << QString::fromLatin1(type) << false;
    }
    void isSystemTip()
    {
        QFETCH(QString, type);
        QFETCH(bool, tip);
        QCOMPARE(SystemTip::_isSystemTip(type), tip);
    }

    void tipContent_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> ownRecall = u"你撤回了一条消息"_qs;
        const std::optional<QString> peerRecall = u"对方撤回了一条消息"_qs;
        QTest::newRow("recall digits own") << u"recall"_qs << u"123456"_qs << true << ownRecall;
        QTest::newRow("recall digits peer") << u"recall"_qs << u"123456"_qs << false << peerRecall;
        QTest::newRow("recall with its own text") << u"recall"_qs << u"张三撤回了一条消息"_qs << false
                                                  << std::optional<QString>(u"张三撤回了一条消息"_qs);
        // Kept as the rules say: any digits-only tip reads as a recall.
        QTest::newRow("digits-only time tip") << u"tip_time"_qs << u" 1700000000 "_qs << false << peerRecall;
        // The content equals the id that tipContent gives its message, which counts as a recall
        // even though it is not all digits.
        QTest::newRow("content is the message id") << u"tip_text"_qs << u"m-1"_qs << true << ownRecall;
        QTest::newRow("pin") << u"tip_text"_qs << u"  管理员置顶了一条消息 "_qs << false
                             << std::optional<QString>(u"管理员置顶了一条消息"_qs);
        // The angle brackets come through unescaped: the tip is plain text, not markup.
        QTest::newRow("group created") << u"system"_qs << uR"({"groupName":"周末<b>"})"_qs << false
                                       << std::optional<QString>(u"群聊 \"周末<b>\" 已创建"_qs);
        QTest::newRow("name before groupName") << u"system"_qs << uR"({"name":"A","groupName":"B"})"_qs << false
                                               << std::optional<QString>(u"群聊 \"A\" 已创建"_qs);
        // A name that is present but empty yields no tip at all, not one with empty quotes.
        QTest::newRow("empty name") << u"system"_qs << uR"({"name":""})"_qs << false << std::optional<QString>();
        QTest::newRow("no name") << u"system"_qs << uR"({"id":5})"_qs << false << std::optional<QString>();
        // Content that does not parse is shown as it stands, whereas valid JSON without a name, as
        // in the next row, shows nothing.
        QTest::newRow("broken json") << u"system"_qs << u"{not json"_qs << false
                                     << std::optional<QString>(u"{not json"_qs);
        QTest::newRow("empty object") << u"system"_qs << u"{}"_qs << false << std::optional<QString>();
        QTest::newRow("plain text") << u"user_banned"_qs << u"你已被禁言"_qs << false
                                    << std::optional<QString>(u"你已被禁言"_qs);
        QTest::newRow("blank") << u"tip_text"_qs << u"  \n "_qs << false << std::optional<QString>();
    }
    void tipContent()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(bool, isSelf);
        QFETCH(std::optional<QString>, expected);
        ChatMessage message;
        message.messageId = u"m-1"_qs;
        message.type = type;
        message.content = content;
        message.isSelf = isSelf;
        QCOMPARE(SystemTip::_getSystemTipContent(message), expected);
    }
};

// The guiless main creates only a core application, so these tests need no display.
QTEST_GUILESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
