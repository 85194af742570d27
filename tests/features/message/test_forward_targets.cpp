// The forward picker's list, search, limits and preview, from rows as the store holds them.
#include "features/message/models/forward_target_rules.h"
#include "support/rows.h"

#include <QTest>

using namespace forward_targets;

namespace {

// The user's own id, which the conversation ids below carry as one of their two numbers. Changing
// it alone would turn p2p_7_9 into a conversation between two other people.
const QString kMe = QStringLiteral("7");

// Keeps the order and any duplicates, so one comparison checks which targets are listed, how often
// and in what sequence.
QStringList keysOf(const QList<Target> &targets)
{
    QStringList out;
    for (const Target &t : targets)
        out << t.key;
    return out;
}

// The target id is passed on unset unless a case gives one, so in most cases the conversation id
// is what tells who the peer is.
SessionEntity privateSession(const QString &id, OptText targetId = {})
{
    return rows::session(kMe, id, {.type = 1, .targetId = std::move(targetId)});
}

// The type text and the numeric messageType are separate fields. The number stays 0 unless a case
// sets it, so most previews have to be found from the text alone.
MessageEntity message(const QString &type, const QString &content, qint64 messageType = 0)
{
    MessageEntity m = rows::message(kMe, QStringLiteral("1"), QStringLiteral("p2p_7_9"), {.type = type, .content = content});
    m.messageType = messageType;
    return m;
}

} // namespace

class TestForwardTargets final : public QObject {
    Q_OBJECT

private slots:
    // Each case: the rows the store holds, and the keys the picker lists, in order.
    void theList_data()
    {
        QTest::addColumn<QList<SessionEntity>>("sessions");
        QTest::addColumn<QList<FriendEntity>>("friends");
        QTest::addColumn<QList<GroupSummaryEntity>>("groups");
        QTest::addColumn<QStringList>("keys");
        const FriendEntity nine = rows::friendRow(kMe, QStringLiteral("9"));
        // Friend 9 and p2p_7_9 stand for the same peer. The conversation supplies the key and the
        // friend row adds no second entry.
        QTest::newRow("a friend with a conversation, once")
            << QList<SessionEntity>{privateSession(QStringLiteral("p2p_7_9"))} << QList<FriendEntity>{nine}
            << QList<GroupSummaryEntity>{} << QStringList{"p2p_7_9"};
        // The peer is the part that is not kMe, on whichever side it stands: p2p_3_7 gives 3, so
        // friend 3 is already covered.
        QTest::newRow("me second in the id")
            << QList<SessionEntity>{privateSession(QStringLiteral("p2p_3_7"))}
            << QList<FriendEntity>{rows::friendRow(kMe, QStringLiteral("3"))} << QList<GroupSummaryEntity>{}
            << QStringList{"p2p_3_7"};
        // Conversations are not merged with one another. Both p2p_7_9 and the bare 9 stay, and
        // only the friend row is dropped as covered.
        QTest::newRow("two rows for one peer, both")
            << QList<SessionEntity>{privateSession(QStringLiteral("p2p_7_9")), privateSession(QStringLiteral("9"))}
            << QList<FriendEntity>{nine} << QList<GroupSummaryEntity>{} << QStringList{"p2p_7_9", "9"};
        // With a single id after the prefix, that id is the peer, so p2p_9 covers friend 9.
        QTest::newRow("one id after p2p_")
            << QList<SessionEntity>{privateSession(QStringLiteral("p2p_9"))} << QList<FriendEntity>{nine}
            << QList<GroupSummaryEntity>{} << QStringList{"p2p_9"};
        // An id with a part too many names no peer. The row is still listed, but it does not cover
        // friend 9, who follows under the bare id.
        QTest::newRow("four parts keep the friend")
            << QList<SessionEntity>{privateSession(QStringLiteral("p2p_7_9_x"))} << QList<FriendEntity>{nine}
            << QList<GroupSummaryEntity>{} << QStringList{"p2p_7_9_x", "9"};
        // Group 42 is covered by its conversation. Group 43 has none, so its key is built as
        // group_ and the id, in the same form as a conversation's.
        QTest::newRow("a group with a conversation, once")
            << QList<SessionEntity>{rows::session(kMe, QStringLiteral("group_42"))} << QList<FriendEntity>{}
            << QList<GroupSummaryEntity>{rows::group(kMe, QStringLiteral("42")), rows::group(kMe, QStringLiteral("43"))}
            << QStringList{"group_42", "group_43"};
        // Each row isolates a reason to be dropped: group_44 has a group row marked as quit,
        // system_x has an ordinary type and only its id tells, notice has only its type 3, and n1
        // has only its name. Conversations and friend rows that lead back to kMe go as well.
        QTest::newRow("left out")
            << QList<SessionEntity>{rows::session(kMe, QStringLiteral("group_44")),
                                    rows::session(kMe, QStringLiteral("system_notification"), {.type = 3}),
                                    rows::session(kMe, QStringLiteral("system_x"), {.type = 1}),
                                    rows::session(kMe, QStringLiteral("notice"), {.type = 3}),
                                    rows::session(kMe, QStringLiteral("n1"), {.type = 1, .name = QStringLiteral("系统通知")}),
                                    rows::session(kMe, kMe, {.type = 1}),
                                    privateSession(QStringLiteral("p2p_7_7"), QStringLiteral("7"))}
            << QList<FriendEntity>{rows::friendRow(kMe, kMe), rows::friendRow(kMe, QStringLiteral("system_notification"))}
            << QList<GroupSummaryEntity>{rows::group(kMe, QStringLiteral("44"), {.quit = true})} << QStringList{};
    }
    void theList()
    {
        QFETCH(QList<SessionEntity>, sessions);
        QFETCH(QList<FriendEntity>, friends);
        QFETCH(QList<GroupSummaryEntity>, groups);
        QFETCH(QStringList, keys);
        QCOMPARE(keysOf(buildList(sessions, friends, groups, kMe)), keys);
    }

    void namesAndMarks()
    {
        // The shown nickname is null, so without a conversation the plain nickname would be there
        // to name this friend. The conversation's title is expected to win over it.
        FriendEntity vip = rows::friendRow(kMe, QStringLiteral("9"), {.nickname = QStringLiteral("Nine"), .showNickName = QString()});
        // These marks exist only on the friend row, while the entry itself comes from the
        // conversation. The checks below prove that the two are joined.
        vip.vipStatus = 3;
        vip.isBfType = 1;
        SessionEntity titled = privateSession(QStringLiteral("p2p_7_9"), QStringLiteral("9"));
        titled.title = QStringLiteral("Nine's title");
        // Anyone may call himself this: only the reserved account is official.
        const FriendEntity impostor = rows::friendRow(kMe, QStringLiteral("5"), {.nickname = QStringLiteral("官方客服")});
        // A nickname that claims nothing, on id 2: the official mark has to come from the id.
        const FriendEntity team = rows::friendRow(kMe, QStringLiteral("2"), {.nickname = QStringLiteral("团队")});
        // One conversation and three friends make three targets, because friend 9 is folded into
        // the conversation. Friends 5 and 2 follow in the order given, which the indexes below
        // rely on.
        const QList<Target> list = buildList({titled}, {vip, impostor, team}, {}, kMe);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).name, QStringLiteral("Nine's title"));
        QCOMPARE(list.at(0).vipLevel, 3);
        QVERIFY(list.at(0).premium);
        QCOMPARE(list.at(0).peerId, std::optional<QString>(QStringLiteral("9")));
        QVERIFY(!list.at(1).official);
        QVERIFY(list.at(2).official);
    }

    void search()
    {
        // The words of the nickname and of the remark differ, so a hit shows which of the two was
        // searched.
        const FriendEntity nameless = rows::friendRow(kMe, QStringLiteral("9"),
                                                      {.nickname = QStringLiteral("Mountain Goat"), .showNickName = QString(),
                                                       .remarkNickName = QStringLiteral("Climber")});
        const QList<Target> list = buildList({rows::session(kMe, QStringLiteral("group_1"), {.name = QStringLiteral("Goats")})},
                                             {nameless}, {}, kMe);
        // The query is trimmed and matched anywhere in the name without regard to case, so it
        // finds both Goats and Mountain Goat. The result holds indexes into the list, not keys.
        // The namespace is spelled out because this slot has the same name and would hide the
        // function.
        QCOMPARE(forward_targets::search(list, QStringLiteral("  gOAT ")), (QList<int>{0, 1}));
        QCOMPARE(forward_targets::search(list, QStringLiteral("climber")), QList<int>{});
        // A null query filters nothing and gives back every index.
        QCOMPARE(forward_targets::search(list, QString()), (QList<int>{0, 1}));
    }

    // Ten groups are the most; friends still add; a selected key always comes off.
    void limits()
    {
        // Twelve groups are two more than the limit, which leaves group_10 and group_11 unselected
        // for the refusals below.
        QList<SessionEntity> sessions;
        for (int i = 0; i < 12; ++i)
            sessions << rows::session(kMe, QStringLiteral("group_%1").arg(i));
        for (int i = 0; i < 6; ++i)
            sessions << privateSession(QStringLiteral("p2p_7_%1").arg(100 + i));
        const QList<Target> list = buildList(sessions, {}, {}, kMe);
        QStringList selected;
        for (int i = 0; i < 10; ++i)
            QCOMPARE(toggle(selected, QStringLiteral("group_%1").arg(i), list), std::nullopt);
        // A refusal comes back as the text to show and leaves the selection as it was; nullopt
        // means that the toggle was done.
        QCOMPARE(toggle(selected, QStringLiteral("group_10"), list), std::optional<QString>(QStringLiteral("最多只能选择10个群聊")));
        QCOMPARE(selected.size(), 10);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(toggle(selected, QStringLiteral("p2p_7_%1").arg(100 + i), list), std::nullopt);
        // Ten groups are selected here, so this would be refused if the limit were checked before
        // looking for the key in the selection.
        QCOMPARE(toggle(selected, QStringLiteral("group_3"), list), std::nullopt);
        QVERIFY(!selected.contains(QStringLiteral("group_3")));
        const Counts c = countsOf(selected, list);
        // Ten groups less group_3 make 9, and the friends 100 to 104 make 5. The two limits are
        // counted apart.
        QCOMPARE(buttonText(true, c, true), QStringLiteral("发送 (群:9/10 好友:5/300)"));
        QCOMPARE(buttonText(true, {}, false), QStringLiteral("取消多选"));
        QCOMPARE(buttonText(false, c, true), QStringLiteral("多选"));
        QCOMPARE(batchRefusal(selected, list), std::nullopt);

        // None of these keys is in the list, yet they fill the friend limit: a key that is not
        // known as a group counts as a friend.
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many << QString::number(1000 + i);
        QCOMPARE(toggle(many, QStringLiteral("5000"), list), std::optional<QString>(QStringLiteral("最多只能选择300个好友")));
        // With 300 friends selected a group still goes in, since no group has been counted yet.
        QCOMPARE(toggle(many, QStringLiteral("group_11"), list), std::nullopt);
    }

    void previews_data()
    {
        QTest::addColumn<QList<MessageEntity>>("messages");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("subtitle");
        const MessageEntity image = message(QStringLiteral("image"), QStringLiteral("{}"));
        // Merging decides the line before the content does: a single image already reads as a chat
        // record.
        QTest::newRow("merge of one") << QList<MessageEntity>{image} << true << "[聊天记录] 包含 1 条消息" << "";
        QTest::newRow("two") << QList<MessageEntity>{image, image} << false << "[多条消息] 包含 2 条消息" << "";
        QTest::newRow("image") << QList<MessageEntity>{image} << false << "[图片]" << "";
        // With no message the line is one space, not an empty string.
        QTest::newRow("none") << QList<MessageEntity>{} << false << " " << "";
        // The type is matched without regard to case here, and content that does not parse falls
        // back to the general word for a group.
        QTest::newRow("group card, not JSON") << QList<MessageEntity>{message(QStringLiteral("GROUP_CARD"), QStringLiteral("x"), 6)}
                                              << false << "[群名片] 群聊" << "点击查看群聊资料";
        QTest::newRow("group card")
            << QList<MessageEntity>{message(QStringLiteral("group_card"), QStringLiteral("{\"name\":\"Hikers\"}"))} << false
            << "[群名片] Hikers" << "点击查看群聊资料";
        QTest::newRow("user card")
            << QList<MessageEntity>{message(QStringLiteral("user_card"), QStringLiteral("{\"userName\":\"ann\"}"))} << false
            << "[推荐名片] ann" << "";
        QTest::newRow("text") << QList<MessageEntity>{message(QStringLiteral("text"), QStringLiteral("hello"))} << false
                              << "hello" << "";
    }
    void previews()
    {
        QFETCH(QList<MessageEntity>, messages);
        QFETCH(bool, merge);
        QFETCH(QString, line);
        QFETCH(QString, subtitle);
        ForwardRequest r;
        r.messages = messages;
        r.forwardType = merge ? ForwardType::merge : ForwardType::single;
        const Preview p = previewOf(r);
        QCOMPARE(p.line, line);
        QCOMPARE(p.subtitle, subtitle);
    }

    void aCardWithoutNameAndTheTitles()
    {
        ForwardRequest r;
        // No message is set, so the card id alone has to produce the line and the subtitle. As no
        // name is given, the line ends in the general word for a user.
        r.cardUserId = QStringLiteral("33");
        QCOMPARE(previewOf(r).line, QStringLiteral("[推荐名片] 用户"));
        QCOMPARE(previewOf(r).subtitle, QStringLiteral("个人名片"));
        QCOMPARE(title(r), QStringLiteral("推荐该联系人"));
        // The card id is taken out first, so that the titles below depend on the forward type
        // alone.
        r.cardUserId.reset();
        r.forwardType = ForwardType::merge;
        QCOMPARE(title(r), QStringLiteral("选择聊天 (合并转发)"));
        r.forwardType = ForwardType::oneByOne;
        QCOMPARE(title(r), QStringLiteral("选择聊天"));
    }
};

QTEST_MAIN(TestForwardTargets)
#include "test_forward_targets.moc"
