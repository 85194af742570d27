/*
 * Checks ConversationListModel without a view: how successive sources turn into row signals, and
 * how its static helpers filter sessions and word a row. Small builders wrap sessions and friends
 * into source items, and idsOf reduces a list or a model to ids so that order can be compared at a
 * glance. Signal tests load a first source, then attach their spies, then send the next one, so
 * the spies count nothing from the initial load. The helpers are called directly with the own id,
 * keyword or time they depend on.
 */
#include "features/message/widgets/conversation_list_model.h"
#include "support/manual_clock.h"
#include "support/rows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Owner of the stored rows, and the own id of each model built here. The filter table passes "10"
// or an empty id instead, to match ids such as p2p_10_20.
const QString kMe = QStringLiteral("5");

// Without a second argument the session has no friend row, a difference that both the hiding of
// empty chats and the choice of title depend on.
SessionWithDetail item(SessionEntity s, std::optional<FriendEntity> f = std::nullopt)
{
    return {std::move(s), std::move(f)};
}

QStringList idsOf(const QList<SessionWithDetail> &list)
{
    QStringList out;
    for (const SessionWithDetail &i : list)
        out << i.session.sessionId;
    return out;
}

// Reads through rowAt, so it gives the rows the model shows after filtering, in their shown order,
// rather than the source it was handed.
QStringList idsOf(const ConversationListModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.rowAt(i).item.session.sessionId;
    return out;
}

} // namespace

// Lets QVariant, and with it the test columns, carry the type. The macro has to stand outside any
// namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(SessionWithDetail)

// The conversation list's model and its row texts, headless: no store, no page.
class TestConversationListModel final : public QObject {
    Q_OBJECT

private slots:
    void modelPassesTester()
    {
        ConversationListModel m;
        // The tester follows the model's signals and fails the test when they break the item model
        // contract. The calls below are therefore checked even where no comparison follows them.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setOwnId(kMe);
        m.setSource({item(rows::session(kMe, QStringLiteral("a"), {.time = 3})),
                     item(rows::session(kMe, QStringLiteral("b"), {.time = 2}))});
        // Swapping the two rows takes the model through its move path.
        m.setSource({item(rows::session(kMe, QStringLiteral("b"), {.time = 4})),
                     item(rows::session(kMe, QStringLiteral("a"), {.time = 3}))});
        // The capital A finds the row a: matching ignores case.
        m.setKeyword(QStringLiteral("A"));
        QCOMPARE(idsOf(m), QStringList{QStringLiteral("a")});
        // The keyword is cleared first so that both rows are back in the order b, a, which puts
        // the selected a at index 1.
        m.setKeyword({});
        m.setSelectedSessionId(QStringLiteral("a"));
        QVERIFY(m.data(m.index(1), ConversationListModel::SelectedRole).toBool());
        m.setSource({});
        QCOMPARE(m.rowCount(), 0);
    }

    // Each emission reaches the view as moves, inserts, removes and changes of
    // the rows concerned, never as a reset, and the selection follows its id.
    void emissionsApplyAsSteps_data()
    {
        QTest::addColumn<QStringList>("next");    // the second emission, by id; "*" marks a new preview
        QTest::addColumn<QString>("keyword");     // then set
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QList<int>>("changedRows"); // rows refreshed by dataChanged

        // From a b c d to c a b d is a single move of c. The rows it passes are not refreshed;
        // only row 0 is, for its new preview.
        QTest::newRow("pushed message lifts its row")
            << QStringList{"c*", "a", "b", "d"} << "" << QStringList{"c", "a", "b", "d"} << 1 << 0 << 0
            << QList<int>{0};
        QTest::newRow("pushed message in place")
            << QStringList{"a", "b*", "c", "d"} << "" << QStringList{"a", "b", "c", "d"} << 0 << 0 << 0
            << QList<int>{1};
        // b leaves and e arrives, giving one removal and one insertion. The insertion itself
        // announces e, so its new preview adds no dataChanged.
        QTest::newRow("new conversation on top, one gone")
            << QStringList{"e*", "a", "c", "d"} << "" << QStringList{"e", "a", "c", "d"} << 0 << 1 << 1
            << QList<int>{};
        // The second source equals the first and emits nothing. The keyword then keeps c alone,
        // which takes two removals because the dropped rows form two separate runs: a and b before
        // it, d after it.
        QTest::newRow("keyword narrows") << QStringList{"a", "b", "c", "d"} << "C"
                                         << QStringList{"c"} << 0 << 0 << 2 << QList<int>{};
    }
    void emissionsApplyAsSteps()
    {
        QFETCH(QStringList, next);
        QFETCH(QString, keyword);
        QFETCH(QStringList, shown);
        QFETCH(int, moved);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(QList<int>, changedRows);
        ConversationListModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setOwnId(kMe);
        QList<SessionWithDetail> first;
        // All sessions share the same time, so the order comes from the lists alone, and an id
        // without a star yields an item equal to its first version.
        QHash<QString, SessionEntity> byId;
        for (const char *id : {"a", "b", "c", "d", "e"})
            byId.insert(QString::fromLatin1(id), rows::session(kMe, QString::fromLatin1(id), {.time = 10}));
        for (const char *id : {"a", "b", "c", "d"})
            first << item(byId.value(QString::fromLatin1(id)));
        m.setSource(first);
        // Selected before the spies exist, so that the selection's own signals are not counted. c
        // is present in each expected result, which lets the loop at the end follow it.
        m.setSelectedSessionId(QStringLiteral("c"));
        // Reading each row makes the model work out its texts now, so a preview kept from the old
        // source would show up in the comparisons after the update.
        for (int i = 0; i < m.rowCount(); ++i)
            (void)m.rowAt(i);

        QSignalSpy moves(&m, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        QList<SessionWithDetail> second;
        // id is a copy, since the star is stripped from it before the lookup: "c*" becomes c with
        // a new last message.
        for (QString id : next) {
            const bool fresh = id.endsWith(QLatin1Char('*'));
            id.remove(QLatin1Char('*'));
            SessionEntity s = byId.value(id);
            if (fresh)
                s.lastMessage = QStringLiteral("新消息");
            second << item(s);
        }
        m.setSource(second);
        if (!keyword.isEmpty())
            m.setKeyword(keyword);

        QCOMPARE(idsOf(m), shown);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(moves.size(), moved);
        QCOMPARE(inserts.size(), inserted);
        QCOMPARE(removes.size(), removed);
        // Ranges are spread into single row numbers, so neighbouring rows may be reported in one
        // signal or in several.
        QList<int> refreshed;
        for (const QList<QVariant> &args : std::as_const(changes)) {
            for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
                refreshed << r;
        }
        QCOMPARE(refreshed, changedRows);
        for (int r : changedRows)
            QCOMPARE(m.rowAt(r).preview, QStringLiteral("新消息"));
        const int selected = m.rowOf(QStringLiteral("c"));
        for (int i = 0; i < m.rowCount(); ++i)
            QCOMPARE(m.data(m.index(i), ConversationListModel::SelectedRole).toBool(), i == selected);
    }

    // A view may read rows between the steps, before they point at the new
    // source; what it read then must not outlive the emission.
    void rowsReadBetweenStepsAreRefreshed()
    {
        ConversationListModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setOwnId(kMe);
        QList<SessionWithDetail> rows;
        for (const char *id : {"a", "b", "c", "d"})
            rows << item(rows::session(kMe, QString::fromLatin1(id), {.time = 10}));
        m.setSource(rows);
        QStringList readMidway;
        // This slot runs inside setSource, right after a move and before the update is finished,
        // which is the moment at which a view might read.
        connect(&m, &QAbstractItemModel::rowsMoved, this, [&]() {
            for (int i = 0; i < m.rowCount(); ++i)
                readMidway << m.rowAt(i).preview;
        });
        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        // Bringing d from last to first forces the move that triggers the slot, while b changes
        // its text without changing its place among the others.
        QList<SessionWithDetail> next{rows.at(3), rows.at(0), rows.at(1), rows.at(2)};
        next[2].session.lastMessage = QStringLiteral("新消息"); // b, in place
        m.setSource(next);
        // Without this check the test would pass even if no move had happened and nothing had been
        // read midway.
        QVERIFY(!readMidway.isEmpty());
        QCOMPARE(idsOf(m), (QStringList{"d", "a", "b", "c"}));
        QCOMPARE(m.rowAt(2).preview, QStringLiteral("新消息"));
        QVERIFY(!changes.isEmpty());
    }

    // Kept rows are not derived again, so a new day must still redo the
    // "today / yesterday" texts of every row.
    void newDayRefreshesTimes()
    {
        const QDateTime now(QDate(2024, 3, 1), QTime(12, 0));
        ManualClock clock(now);
        ConversationListModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setOwnId(kMe);
        // One minute before noon, 11:59, still falls on the clock's day, so the first text is the
        // bare time.
        const qint64 earlier = now.addSecs(-60).toMSecsSinceEpoch();
        const QList<SessionWithDetail> rows{item(rows::session(kMe, QStringLiteral("a"), {.time = earlier})),
                                            item(rows::session(kMe, QStringLiteral("b"), {.time = earlier}))};
        m.setSource(rows);
        const QString today = m.rowAt(1).timeText;
        QCOMPARE(today, QDateTime::fromMSecsSinceEpoch(earlier).toString(QStringLiteral("HH:mm")));
        // The same rows on the same day leave the text as it was; this is the baseline for the day
        // change below.
        m.setSource(rows);
        QCOMPARE(m.rowAt(1).timeText, today);
        // A full day later it is noon on 2 March, so 11:59 on 1 March becomes yesterday. The rows
        // passed next are unchanged, which leaves the date as the only reason for a refresh.
        clock.advance(std::chrono::hours(24));
        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        m.setSource(rows);
        // Both rows are refreshed by one signal, not by one signal each.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(m.rowAt(1).timeText, QStringLiteral("昨天 ") + today);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("ownId");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QList<SessionWithDetail>>("source");
        QTest::addColumn<QStringList>("shown");

        // An id that does not look like a private chat, but whose target is the own id 10: own
        // chats are recognised by target as well as by an id such as p2p_10_10.
        SessionEntity withSelfTarget = rows::session(kMe, QStringLiteral("x"), {.time = 1});
        withSelfTarget.targetId = QStringLiteral("10");
        QTest::newRow("own chats dropped")
            << "10"
            << ""
            << QList{item(rows::session(kMe, QStringLiteral("p2p_10_10"), {.time = 3})), item(withSelfTarget),
                     item(rows::session(kMe, QStringLiteral("p2p_10_20"), {.time = 1}))}
            << QStringList{QStringLiteral("p2p_10_20")};
        // With an empty own id no session can count as one's own, so even p2p_10_10 stays.
        QTest::newRow("signed out drops nothing")
            << ""
            << "" << QList{item(rows::session(kMe, QStringLiteral("p2p_10_10"), {.time = 3}))}
            << QStringList{QStringLiteral("p2p_10_10")};
        // p2p_10_20 and the plain id 20 both name peer 20 as seen from 10. The earlier entry in
        // the source is kept.
        QTest::newRow("one row per peer, first wins")
            << "10"
            << ""
            << QList{item(rows::session(kMe, QStringLiteral("p2p_10_20"), {.time = 3})),
                     item(rows::session(kMe, QStringLiteral("20"), {.time = 2}))}
            << QStringList{QStringLiteral("p2p_10_20")};

        // Neither a name nor a last message: such a private row is hidden unless its id is a
        // reserved one, as with 2, or a friend row comes with it, as with peer 31.
        SessionEntity bare = rows::session(kMe, QStringLiteral("p2p_10_30"), {.time = 3});
        bare.name.clear();
        bare.lastMessage.reset();
        SessionEntity reserved = bare;
        reserved.sessionId = QStringLiteral("2");
        const FriendEntity fr = rows::friendRow(kMe, QStringLiteral("31"));
        SessionEntity bareFriend = bare;
        bareFriend.sessionId = QStringLiteral("p2p_10_31");
        QTest::newRow("empty private rows hidden")
            << "10" << "" << QList{item(bare), item(reserved), item(bareFriend, fr)}
            << QStringList{QStringLiteral("2"), QStringLiteral("p2p_10_31")};

        // g1 matches by its title although its name does not, and g2 by its name. The third
        // session has "ab" only in the friend's remark, which is not searched.
        SessionEntity titled = rows::session(kMe, QStringLiteral("g1"), {.type = 2, .time = 5});
        titled.title = QStringLiteral("xABy");
        titled.name = QStringLiteral("other");
        SessionEntity named = rows::session(kMe, QStringLiteral("g2"), {.type = 2, .time = 4});
        named.name = QStringLiteral("Abc");
        SessionEntity remarked = rows::session(kMe, QStringLiteral("p2p_10_40"), {.time = 3});
        remarked.name = QStringLiteral("nope");
        const FriendEntity remark = rows::friendRow(kMe, QStringLiteral("40"), {.remarkNickName = "ab"});
        QTest::newRow("keyword on title or name, not remark")
            << "10" << "ab" << QList{item(titled), item(named), item(remarked, remark)}
            << QStringList{QStringLiteral("g1"), QStringLiteral("g2")};
        // The duplicate is dropped by the peer test although the keyword would drop the first.
        SessionEntity first = rows::session(kMe, QStringLiteral("p2p_10_50"), {.time = 3});
        first.name = QStringLiteral("zz");
        SessionEntity second = rows::session(kMe, QStringLiteral("50"), {.time = 2});
        second.name = QStringLiteral("ab");
        // The first row marks peer 50 as seen and then fails the keyword with "zz"; the second has
        // a matching name but is already a duplicate. Nothing is left.
        QTest::newRow("peer counts as seen before keyword")
            << "10" << "ab" << QList{item(first), item(second)} << QStringList{};
        // Enough peers that their keys share table slots.
        QList<SessionWithDetail> many;
        QStringList firsts;
        // Round 0 adds p2p_10_1000 to p2p_10_1299 and round 1 the same peers by plain id. Of the
        // 600 rows the 300 of the first round remain, in their order.
        for (int round = 0; round < 2; ++round) {
            for (int peer = 0; peer < 300; ++peer) {
                const QString id = round == 0 ? QStringLiteral("p2p_10_%1").arg(1000 + peer)
                                              : QString::number(1000 + peer);
                many << item(rows::session(kMe, id, {.time = 1}));
                if (round == 0)
                    firsts << id;
            }
        }
        QTest::newRow("many peers, each once") << "10" << "" << many << firsts;
    }
    void filter()
    {
        QFETCH(QString, ownId);
        QFETCH(QString, keyword);
        QFETCH(QList<SessionWithDetail>, source);
        QFETCH(QStringList, shown);
        QCOMPARE(idsOf(ConversationListModel::filter(source, ownId, keyword)), shown);
    }

    void rowTexts_data()
    {
        QTest::addColumn<SessionWithDetail>("input");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("unread");
        QTest::addColumn<bool>("hasUnread");
        QTest::addColumn<bool>("official");

        // One session is altered between the rows of the table. Each newRow stores a copy made at
        // that moment, so later changes do not reach earlier rows.
        SessionEntity s = rows::session(kMe, QStringLiteral("p2p_5_9"), {.time = 1});
        s.unreadCount = 120;
        const FriendEntity fr = rows::friendRow(kMe, QStringLiteral("9"), {.nickname = "nick"});
        QTest::newRow("count has no cap") << item(s, fr) << "nick" << "120" << true << false;
        s.unreadCount = 100;
        QTest::newRow("hundred") << item(s, fr) << "nick" << "100" << true << false;
        s.unreadCount = 7;
        // Muting stays on for the next row too. With 7 unread the number is withheld but hasUnread
        // remains true; with 0 both are off.
        s.isDnd = true;
        QTest::newRow("muted: dot, no number") << item(s, fr) << "nick" << "" << true << false;
        s.unreadCount = 0;
        QTest::newRow("muted, nothing unread") << item(s, fr) << "nick" << "" << false << false;

        // Without a name the title falls back by kind of chat: a group shows "群聊", and the same
        // row turned into a private chat shows "新会话".
        SessionEntity empty = rows::session(kMe, QStringLiteral("group_7"), {.time = 1});
        empty.name.clear();
        QTest::newRow("nameless group") << item(empty) << "群聊" << "" << false << false;
        empty.sessionId = QStringLiteral("p2p_5_8");
        empty.type = 1;
        QTest::newRow("nameless chat") << item(empty) << "新会话" << "" << false << false;

        SessionEntity system = rows::session(kMe, QStringLiteral("system_notification"), {.type = 3, .time = 1});
        QTest::newRow("system session is official") << item(system) << "system_notification" << "" << false << true;
        QTest::newRow("reserved id is official") << item(rows::session(kMe, QStringLiteral("2"), {.time = 1})) << "2"
                                                 << "" << false << true;
        // The name claims to be official, but the id is an ordinary private chat, and the flag
        // does not follow the name.
        SessionEntity impostor = rows::session(kMe, QStringLiteral("p2p_5_66"), {.time = 1});
        impostor.name = QStringLiteral("官方客服");
        QTest::newRow("a chosen title is not") << item(impostor) << "官方客服" << "" << false << false;
    }
    void rowTexts()
    {
        QFETCH(SessionWithDetail, input);
        QFETCH(QString, title);
        QFETCH(QString, unread);
        QFETCH(bool, hasUnread);
        QFETCH(bool, official);
        // The current time will do here because the row's time text is not compared.
        const ConversationRow r = ConversationListModel::describe(input, {}, kMe, std::nullopt,
                                                                  QDateTime::currentDateTime());
        QCOMPARE(r.title, title);
        QCOMPARE(r.unreadText, unread);
        QCOMPARE(r.hasUnread, hasUnread);
        QCOMPARE(r.isOfficial, official);
    }

    void groupRemarkWins()
    {
        SessionEntity s = rows::session(kMe, QStringLiteral("group_7"), {.time = 1});
        s.name = QStringLiteral("session name");
        // The target id is the key under which describe finds the group. Session name, group name
        // and remark are all set and all differ, so the title shows which one takes precedence.
        s.targetId = QStringLiteral("7");
        GroupSummaryEntity g = rows::group(kMe, QStringLiteral("7"), {.name = "group name"});
        g.remarkGroupName = QStringLiteral("my remark");
        const ConversationRow r = ConversationListModel::describe(item(s), {{QStringLiteral("7"), g}}, kMe,
                                                                  std::nullopt, QDateTime::currentDateTime());
        QCOMPARE(r.title, QStringLiteral("my remark"));
    }

    void formatTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2026, 5, 20), QTime(15, 0));
        QTest::newRow("zero") << QDateTime() << "";
        QTest::newRow("today") << QDateTime(QDate(2026, 5, 20), QTime(9, 5)) << "09:05";
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 5, 19), QTime(23, 59)) << "昨天 23:59";
        // Beyond yesterday only month and day remain, without the time of day that the system
        // notice labels keep. The year is not shown either, so 2024 and 2026 give the same text.
        QTest::newRow("earlier") << QDateTime(QDate(2026, 3, 7), QTime(8, 0)) << "3/7";
        QTest::newRow("earlier year") << QDateTime(QDate(2024, 3, 7), QTime(8, 0)) << "3/7";
    }
    void formatTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 5, 20), QTime(15, 0));
        // An invalid QDateTime in the table stands for a stored timestamp of 0, which gives an
        // empty text.
        QCOMPARE(ConversationListModel::formatTime(time.isValid() ? time.toMSecsSinceEpoch() : 0, now), text);
    }

    void formatLastContent_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("content member") << "{\"content\":\"hello\"}" << "hello";
        QTest::newRow("text member") << "{\"text\":\"t\"}" << "t";
        // Text that opens like JSON is never shown raw: an object without a known member, an array
        // and a broken object all become the placeholder.
        QTest::newRow("no known member") << "{\"x\":1}" << "[消息]";
        QTest::newRow("array") << "[{\"a\":1}]" << "[消息]";
        QTest::newRow("broken json") << "{oops" << "[消息]";
        // Opens with a bracket yet is no JSON array, so the label survives, with its outer blanks
        // trimmed. Plain text in the next row keeps its blanks.
        QTest::newRow("bracketed") << " [图片] " << "[图片]";
        QTest::newRow("plain keeps blanks") << "  hi" << "  hi";
        QTest::newRow("empty") << "" << "";
    }
    void formatLastContent()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(ConversationListModel::formatLastContent(stored), shown);
    }

    // Filtered rows must not stop paging: the unfiltered source decides.
    void pagingCountsSourceRows()
    {
        ConversationListModel m;
        m.setOwnId(kMe);
        QList<SessionWithDetail> rows;
        // Peers 100 to 149. Index 10 is then overwritten with peer 100 again, so 50 source rows
        // give 49 shown ones.
        for (int i = 0; i < 50; ++i)
            rows << item(rows::session(kMe, QStringLiteral("p2p_5_%1").arg(100 + i), {.time = 1000 - i}));
        rows[10] = item(rows::session(kMe, QStringLiteral("p2p_5_100"), {.time = 1})); // a duplicate peer
        m.setSource(rows);
        QCOMPARE(m.rowCount(), 49);
        // The source holds the full 50 rows, so position 45 asks for more although only 49 rows
        // are shown; position 40 is still too far from the end.
        QVERIFY(m.needsMoreRows(45, 50));
        QVERIFY(!m.needsMoreRows(40, 50));
        // At 49 source rows the list falls short of 50, so even position 47, nearer the end than
        // before, asks for nothing.
        rows.removeLast();
        m.setSource(rows);
        QVERIFY(!m.needsMoreRows(47, 50)); // the source is exhausted
    }
};

QTEST_MAIN(TestConversationListModel)
#include "test_conversation_list_model.moc"
