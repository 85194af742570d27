/*
 * Pins the decisions behind the chat page to expected results: bottom bar, titles, status line,
 * previews, background, drawer, quote labels and panels. The rules are called as free functions on
 * plain values, so no page or window is created. Most tests are tables: a data slot lists inputs
 * with expected outputs and its partner makes the calls and compares. The small builders at the
 * top turn short row descriptions into the inputs the rules take. Tests share no state, so a row
 * can be added or moved without affecting another.
 */
#include "features/chat/models/chat_page_rules.h"

#include <QJsonDocument>
#include <QTest>

using namespace ChatPageRules;

// These let the types serve as table columns in addColumn and QFETCH. The macro has to stand
// outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(ChatPageRules::BottomFacts)
Q_DECLARE_METATYPE(ChatPageRules::Panels)
Q_DECLARE_METATYPE(ChatPageRules::Panel)
Q_DECLARE_METATYPE(ChatPageRules::Background::Kind)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A null pointer means there is no object at all, which the rules must be able to tell from an
// object without keys. Text that is not a JSON object also comes back as an empty object, so a
// typo in a row's JSON shows up as an unexpected "empty" result and not as a parse error.
std::optional<QJsonObject> obj(const char *text)
{
    if (!text)
        return std::nullopt;
    return QJsonDocument::fromJson(text).object();
}

// Takes pointers to the bool members to switch on, so a row names just the flags that matter:
// group({&F::isQuit}) is a group chat with that flag set and the rest at their defaults. An empty
// list gives an ordinary member.
BottomFacts group(std::initializer_list<bool BottomFacts::*> set)
{
    BottomFacts f;
    f.chatType = ChatType::group;
    for (bool BottomFacts::*flag : set)
        f.*flag = true;
    return f;
}

// Leaves chatType at its default, so the private-chat rows depend on that default not being the
// group type.
BottomFacts single(bool banned, qint64 status, bool multi = false)
{
    BottomFacts f;
    f.isTargetBanned = banned;
    f.targetStatus = status;
    f.isMultiSelectMode = multi;
    return f;
}

} // namespace

// QTest runs the private slots as tests. Where a slot has a namesake ending in _data, that one is
// called first to fill the table, and the test then runs once per row. The two names must
// therefore stay in step, and a helper placed among these slots would be run as a test.
class TestChatPageRules final : public QObject {
    Q_OBJECT

private slots:
    // Several rows set more than one flag at once, because the order in which the rules are tried
    // is what is being checked. The columns hold the expected text itself, so rewording a message
    // means changing it here too.
    void bottomBarPrecedence_data()
    {
        QTest::addColumn<BottomFacts>("facts");
        QTest::addColumn<QString>("reason"); // empty: the input bar, "*": the multi-select bar
        QTest::addColumn<QString>("hint");
        using F = BottomFacts;
        const QString removed = QStringLiteral("你已被移除当前群聊");
        const QString selfMuted = QStringLiteral("您已被群管理员禁言");
        const QString allMuted = QStringLiteral("全员禁言中，只有群主和管理员发言");
        const QString speak = QStringLiteral("全员禁言中，您可发言...");
        QTest::newRow("group member") << group({}) << QString() << QString();
        // Removal wins over both kinds of mute, so its text is the one shown although three flags
        // are set.
        QTest::newRow("removed, also muted") << group({&F::isQuit, &F::isSelfMuted, &F::isAllMuted}) << removed
                                              << QString();
        // Being the owner does not soften a removal.
        QTest::newRow("removed owner") << group({&F::isQuit, &F::isGroupOwner}) << removed << QString();
        QTest::newRow("self-muted member") << group({&F::isSelfMuted, &F::isAllMuted}) << selfMuted << QString();
        // The manager role lifts the mute on everyone but not a personal one; compare the
        // all-muted manager row, which keeps the input bar.
        QTest::newRow("muted manager") << group({&F::isSelfMuted, &F::isGroupManager}) << selfMuted << QString();
        QTest::newRow("all-muted member") << group({&F::isAllMuted}) << allMuted << QString();
        // Owner and manager can still type while everyone is muted, so the bar stays an input bar
        // and only the hint changes.
        QTest::newRow("all-muted owner") << group({&F::isAllMuted, &F::isGroupOwner}) << QString() << speak;
        QTest::newRow("all-muted manager") << group({&F::isAllMuted, &F::isGroupManager}) << QString() << speak;
        QTest::newRow("multi-select beats removed")
            << group({&F::isMultiSelectMode, &F::isQuit}) << QStringLiteral("*") << QString();
        QTest::newRow("peer") << single(false, 0) << QString() << QString();
        // The ban is decided before the account status: with status 1 alone the next row expects
        // the deregistered text, but here the ban text wins.
        QTest::newRow("banned and deregistered peer") << single(true, 1) << QStringLiteral("该用户已被封禁") << QString();
        QTest::newRow("deregistered peer") << single(false, 1) << QStringLiteral("该用户已注销") << QString();
        // A non-zero status is not enough to block typing: 2 leaves the input bar in place.
        QTest::newRow("other status") << single(false, 2) << QString() << QString();
        QTest::newRow("multi-select beats banned") << single(true, 1, true) << QStringLiteral("*") << QString();
        // The group flags mean nothing in a private chat, the peer's nothing in a group.
        BottomFacts privateWithGroupFlags = single(false, 0);
        privateWithGroupFlags.isQuit = privateWithGroupFlags.isAllMuted = true;
        QTest::newRow("group flags in a private chat") << privateWithGroupFlags << QString() << QString();
        BottomFacts groupWithPeerFlags = group({});
        groupWithPeerFlags.isTargetBanned = true;
        groupWithPeerFlags.targetStatus = 1;
        QTest::newRow("peer flags in a group") << groupWithPeerFlags << QString() << QString();
    }
    void bottomBarPrecedence()
    {
        // The facts go to two functions, bottomBar and inputHint, which must agree with each other
        // for the same row.
        QFETCH(BottomFacts, facts);
        QFETCH(QString, reason);
        QFETCH(QString, hint);
        const BottomBar bar = bottomBar(facts);
        if (reason == QLatin1String("*")) {
            QCOMPARE(bar.kind, BottomBar::Kind::multiSelect);
        } else if (reason.isEmpty()) {
            QCOMPARE(bar.kind, BottomBar::Kind::input);
        } else {
            QCOMPARE(bar.kind, BottomBar::Kind::readOnly);
            // The reason is compared for read-only bars alone; for the other kinds its content is
            // left open.
            QCOMPARE(bar.reason, reason);
        }
        // Checked for each row, so a blocked chat must also give an empty hint. A null and an
        // empty QString compare equal here.
        QCOMPARE(inputHint(facts), hint);
    }

    void inputBarKeyNamesTheThreeFlags()
    {
        // The flags appear as the words true and false in argument order.
        QCOMPARE(inputBarKey(false, false, false), QStringLiteral("input_bar_false_false_false"));
        QCOMPARE(inputBarKey(true, false, true), QStringLiteral("input_bar_true_false_true"));
        // One flag set in each call but in different places: the keys must differ, so a key that
        // merely counted the flags would fail.
        QVERIFY(inputBarKey(true, false, false) != inputBarKey(false, true, false));
    }

    // The title, the official mark and the more button are separate decisions, and the rows show
    // them diverging. With the user being 7, p2p_1_7 is official but has no initial title, while
    // group_1 gets a title and no mark.
    void titlesAndMarks_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("official");
        QTest::addColumn<bool>("more");
        QTest::newRow("team") << QStringLiteral("2") << QStringLiteral("Orvane团队") << true << true;
        QTest::newRow("service") << QStringLiteral("1") << QStringLiteral("官方客服") << true << false;
        QTest::newRow("service pair") << QStringLiteral("p2p_1_7") << QString() << true << false;
        QTest::newRow("ends in _1") << QStringLiteral("p2p_7_1") << QStringLiteral("官方客服") << true << false;
        QTest::newRow("team pair") << QStringLiteral("p2p_2_7") << QString() << true << true;
        QTest::newRow("friend") << QStringLiteral("p2p_7_42") << QString() << false << true;
        // Guards the matching of ids: 12 begins with 1, yet p2p_7_12 must be an ordinary friend,
        // so the whole id has to match.
        QTest::newRow("friend 12") << QStringLiteral("p2p_7_12") << QString() << false << true;
        QTest::newRow("group") << QStringLiteral("group_2") << QString() << false << true;
        QTest::newRow("group ending _1") << QStringLiteral("group_1") << QStringLiteral("官方客服") << false << true;
        QTest::newRow("security") << QStringLiteral("4") << QString() << false << true;
    }
    void titlesAndMarks()
    {
        QFETCH(QString, sessionId);
        QFETCH(QString, title);
        QFETCH(bool, official);
        QFETCH(bool, more);
        // The user's own id, which lets the rules tell the peer from the user in a pair such as
        // p2p_7_42.
        const std::optional<QString> me = QStringLiteral("7");
        QCOMPARE(initialTitle(sessionId), title);
        QCOMPARE(isOfficialChat(sessionId, me), official);
        QCOMPARE(hasMoreButton(sessionId, me), more);
    }

    void statusLineByPresence_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("online");
        QTest::addColumn<std::optional<QString>>("offline");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        const QColor grey(0x9E, 0x9E, 0x9E);
        const std::optional<QString> when = QStringLiteral("3分钟前");
        // The colour is written as alpha, red, green, blue. The leading FF makes it opaque, and
        // without it the comparison would fail on alpha.
        QTest::newRow("busy beats online") << true << true << when << QStringLiteral("忙碌")
                                          << QColor::fromRgba(0xFFE6A23C);
        QTest::newRow("online") << false << true << when << QStringLiteral("在线") << QColor::fromRgba(0xFF34C759);
        QTest::newRow("offline") << false << false << when << QStringLiteral("最后离线时间：3分钟前") << grey;
        // The column's type must be given exactly, since QTest checks each streamed value against
        // it; a bare std::nullopt would not fit. The expected text is one space, not an empty
        // string.
        QTest::newRow("nothing known") << false << false << std::optional<QString>() << QStringLiteral(" ") << grey;
        // This optional holds a value, an empty string, unlike the row above. Both must give the
        // same blank line, so testing just for the presence of a time would not be enough.
        QTest::newRow("empty time") << false << false << std::optional<QString>(QString()) << QStringLiteral(" ")
                                    << grey;
    }
    void statusLineByPresence()
    {
        QFETCH(bool, busy);
        QFETCH(bool, online);
        QFETCH(std::optional<QString>, offline);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        const StatusLine line = statusLine(busy, online, offline);
        QCOMPARE(line.text, text);
        // The colour is looked up from the kind that statusLine returned, so this also checks that
        // the right kind was chosen.
        QCOMPARE(statusColor(line.kind), colour);
    }

    void noticePreview_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<QString>>("line");
        // Builds the exact column type from a UTF-8 literal, so rows can be written as plain text.
        const auto some = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
        // A null json string stands for an absent notice, while "{}" in the next row is a notice
        // without keys. Both give no line.
        QTest::newRow("absent") << QString() << std::optional<QString>();
        QTest::newRow("empty map") << QStringLiteral("{}") << std::optional<QString>();
        // Inside the raw string \n is a JSON escape, which the parser turns into a real line
        // break. The preview has to be one line, so the break becomes a space: 周五 and 开会 end up as
        // "周五 开会" after the sender's name.
        QTest::newRow("text with publisher")
            << QStringLiteral(R"({"content":"周五\n开会","sendNickName":"群主"})") << some("群主: 周五 开会");
        // Both names are present, so this fixes their order: publisherNickName is taken before
        // senderName.
        QTest::newRow("publisher fallback")
            << QStringLiteral(R"({"content":"hi","publisherNickName":"A","senderName":"B"})") << some("A: hi");
        QTest::newRow("sender fallback") << QStringLiteral(R"({"content":"hi","senderName":"B"})") << some("B: hi");
        QTest::newRow("image type") << QStringLiteral(R"({"type":"image","content":"x.png"})") << some("[图片]");
        // Kept as it reads: a notice that mentions the word is previewed as that media.
        QTest::newRow("text mentioning image") << QStringLiteral(R"({"type":"text","content":"see the image"})")
                                               << some("[图片]");
        QTest::newRow("text mentioning video") << QStringLiteral(R"({"content":"a video link"})") << some("[视频]");
        QTest::newRow("file") << QStringLiteral(R"({"type":"file","content":"a.pdf"})") << some("[文件]");
        QTest::newRow("voice") << QStringLiteral(R"({"type":"voice","content":"a"})") << some("[语音]");
        QTest::newRow("audio") << QStringLiteral(R"({"type":"audio","content":"a"})") << some("[语音]");
        // Missing content still gives a line, an empty one, which differs from the missing line
        // expected for an empty map.
        QTest::newRow("no content") << QStringLiteral(R"({"type":"text"})") << some("");
        // Content that is a JSON number must be turned into text; reading it strictly as a string
        // would lose the 42.
        QTest::newRow("numeric content") << QStringLiteral(R"({"content":42})") << some("42");
    }
    void noticePreview()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<QString>, line);
        // The null check must come before obj, because constData() of a null string's UTF-8 form
        // is not a null pointer. Without it the absent row would be tested as an empty object.
        QCOMPARE(noticeLine(json.isNull() ? std::nullopt : obj(json.toUtf8().constData())), line);
    }

    void topMessagePreview_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<QString>>("line");
        QTest::addColumn<QString>("messageId");
        const auto some = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
        QTest::newRow("absent") << QString() << std::optional<QString>() << QString();
        QTest::newRow("empty") << QStringLiteral("{}") << std::optional<QString>() << QString();
        // The \r\n pair becomes a single space, the same as the lone \n after it. The type is the
        // string "0" here and still counts as text.
        QTest::newRow("type 0, line breaks")
            << QStringLiteral(R"({"id":"m1","type":"0","content":"第一行\r\n第二行\n三","sendNickName":"小王"})")
            << some("小王: 第一行 第二行 三") << QStringLiteral("m1");
        // Unlike the notice, the text itself is not searched.
        QTest::newRow("text mentioning image")
            << QStringLiteral(R"({"messageId":"m2","type":"text","content":"the image"})") << some("the image")
            << QStringLiteral("m2");
        // Ids and codes may arrive as numbers: id 7 must come out as the string "7", and
        // messageType 1 selects the image label, so the content is not shown.
        QTest::newRow("image by code") << QStringLiteral(R"({"id":7,"messageType":1,"content":"{}"})") << some("[图片]")
                                       << QStringLiteral("7");
        QTest::newRow("image by code text")
            << QStringLiteral(R"({"messageId":8,"messageType":"1","content":"{}"})") << some("[图片]")
            << QStringLiteral("8");
        // An id that is present but empty is passed over, so the result is m9 and not an empty
        // string.
        QTest::newRow("empty id falls to messageId")
            << QStringLiteral(R"({"id":"","messageId":"m9","content":"x"})") << some("x") << QStringLiteral("m9");
        QTest::newRow("no id") << QStringLiteral(R"({"content":"x","senderName":"B"})") << some("B: x") << QString();
    }
    void topMessagePreview()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<QString>, line);
        QFETCH(QString, messageId);
        // Built once and given to both functions, so each of them also has to cope with an absent
        // message.
        const std::optional<QJsonObject> map = json.isNull() ? std::nullopt : obj(json.toUtf8().constData());
        QCOMPARE(topMessageLine(map), line);
        QCOMPARE(pinnedMessageId(map), messageId);
    }

    void backgroundSources_data()
    {
        QTest::addColumn<QString>("chatBackground");
        QTest::addColumn<QString>("chatBg");
        QTest::addColumn<Background::Kind>("kind");
        QTest::addColumn<QString>("source");
        using K = Background::Kind;
        const QString web = QStringLiteral("https:") + QStringLiteral("//cdn.example/bg.jpg");
        const QString plain = QStringLiteral("http:") + QStringLiteral("//h/b.png");
        const QString bundled = QStringLiteral("assets/images/default/start_bg.png");
        // A null string in either of the first two columns leaves that key out of the profile
        // altogether.
        QTest::newRow("none") << QString() << QString() << K::none << QString();
        QTest::newRow("https") << web << QString() << K::network << web;
        QTest::newRow("chatBg fallback") << QString() << plain << K::network << plain;
        QTest::newRow("bundled") << QString() << bundled << K::bundled << bundled;
        // Anything else is no background: never a file of this machine.
        const char *refused[] = {"/home/u/.ssh/id.png", "file:///etc/passwd", "assets/../../x.png", "images/bg.png",
                                 ":/assets/x.png", "httpfoo/x.png", "ftp://h/x.png", "http:/x.png"};
        for (const char *value : refused)
            QTest::newRow(value) << QString::fromLatin1(value) << bundled << K::none << QString();
    }
    void backgroundSources()
    {
        QFETCH(QString, chatBackground);
        QFETCH(QString, chatBg);
        QFETCH(Background::Kind, kind);
        QFETCH(QString, source);
        QJsonObject profile;
        if (!chatBackground.isNull())
            profile.insert(QStringLiteral("chatBackground"), chatBackground);
        if (!chatBg.isNull())
            profile.insert(QStringLiteral("chatBg"), chatBg);
        const Background b = background(profile);
        QCOMPARE(b.kind, kind);
        QCOMPARE(b.source, source);
        // No profile at all must give no background either; this does not depend on the row.
        QCOMPARE(background(std::nullopt).kind, Background::Kind::none);
    }

    void drawerWidthIsClamped_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("width");
        QTest::newRow("narrow desktop") << 720 << 300;
        // 390 is 30% of 1300. The same share of 720 would be 216 and of 2400 would be 720, so the
        // other two rows show the width held at 300 and 480.
        QTest::newRow("share") << 1300 << 390;
        QTest::newRow("wide") << 2400 << 480;
    }
    void drawerWidthIsClamped()
    {
        QFETCH(int, window);
        QFETCH(int, width);
        QCOMPARE(drawerWidth(window), width);
    }

    void drawerLocations()
    {
        const std::optional<QString> me = QStringLiteral("7");
        // Without a requested location the session decides: of the pair 7 and 42 the friend is the
        // one who is not the user.
        QCOMPARE(drawerLocation(std::nullopt, QStringLiteral("p2p_7_42"), me), QStringLiteral("/chat_settings?friendId=42"));
        // An empty requested location counts as none. The group keeps its full session id, prefix
        // included, in this query.
        QCOMPARE(drawerLocation(QString(), QStringLiteral("group_300"), me),
                 QStringLiteral("/group_settings?groupId=group_300"));
        // A location that was asked for is returned unchanged, ahead of the session's default.
        QCOMPARE(drawerLocation(QStringLiteral("/group_notice_list?groupId=300"), QStringLiteral("group_300"), me),
                 QStringLiteral("/group_notice_list?groupId=300"));
        // Ids travel percent-encoded.
        QCOMPARE(location(QStringLiteral("/chat_settings"), {{QStringLiteral("friendId"), QStringLiteral("a&b=c")}}),
                 QStringLiteral("/chat_settings?friendId=a%26b%3Dc"));
        // The group_ prefix is cut off if it is there, and an id without it passes through, so
        // both forms lead to 300.
        QCOMPARE(settingsGroupId(QStringLiteral("group_300")), QStringLiteral("300"));
        QCOMPARE(settingsGroupId(QStringLiteral("300")), QStringLiteral("300"));
    }

    void quoteSenderLabels()
    {
        MessageEntity own;
        own.isSelf = true;
        own.sendId = QStringLiteral("7");
        MessageEntity known;
        known.sendId = QStringLiteral("42");
        MessageEntity unnamed;
        unnamed.sendId = QStringLiteral("43");
        MessageEntity stranger;
        stranger.sendId = QStringLiteral("44");
        // Member 43 is listed with an empty name and 44 is not listed at all. These are two
        // different ways of having no name, and both fall back to the title.
        QHash<QString, GroupMemberEntity> members;
        members[QStringLiteral("42")].showNickName = QStringLiteral("群里的小王");
        members[QStringLiteral("43")].showNickName = QString();
        const QString title = QStringLiteral("标题");
        // The user's own message is settled by isSelf before the member list matters: 7 is not in
        // it, and the title is not used.
        QCOMPARE(quoteSenderLabel(own, ChatType::group, members, title), QStringLiteral("我"));
        QCOMPARE(quoteSenderLabel(known, ChatType::group, members, title), QStringLiteral("群里的小王"));
        QCOMPARE(quoteSenderLabel(unnamed, ChatType::group, members, title), title);
        QCOMPARE(quoteSenderLabel(stranger, ChatType::group, members, title), title);
        // A private chat names the peer by the chat's title, whatever a group calls them.
        QCOMPARE(quoteSenderLabel(known, ChatType::single, members, title), title);
    }

    // The three values in Panels stand for voice, more and emoji, in that order. Switching one on
    // closes the others; switching one off leaves the rest as they were.
    void panelChanges_data()
    {
        QTest::addColumn<Panels>("before");
        QTest::addColumn<Panel>("which");
        QTest::addColumn<bool>("on");
        QTest::addColumn<Panels>("after");
        QTest::newRow("voice closes both") << Panels{false, true, false} << Panel::voice << true
                                           << Panels{true, false, false};
        QTest::newRow("more closes emoji") << Panels{false, false, true} << Panel::more << true
                                           << Panels{false, true, false};
        QTest::newRow("emoji closes more") << Panels{false, true, false} << Panel::emoji << true
                                           << Panels{false, false, true};
        // Starts with two panels on, a state that switching on would not produce, to show that
        // voice is left alone when emoji goes off.
        QTest::newRow("off touches only itself") << Panels{true, false, true} << Panel::emoji << false
                                                 << Panels{true, false, false};
        QTest::newRow("voice off") << Panels{true, false, false} << Panel::voice << false
                                   << Panels{false, false, false};
    }
    void panelChanges()
    {
        QFETCH(Panels, before);
        QFETCH(Panel, which);
        QFETCH(bool, on);
        QFETCH(Panels, after);
        // Compares the whole value, so a panel that should not have changed is checked as well.
        QCOMPARE(changePanel(before, which, on), after);
    }
};

// Supplies main with a core application and no GUI, so tests added here cannot create widgets or
// pixmaps. The moc file is included after it because a Q_OBJECT class declared in a .cpp needs its
// generated code in the same file.
QTEST_GUILESS_MAIN(TestChatPageRules)
#include "test_chat_page_rules.moc"
