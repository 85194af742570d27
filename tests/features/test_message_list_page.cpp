/*
 * Checks the conversation list at two levels. The first tests drive ConversationListModel alone,
 * through setSource, setKeyword and its static helpers, and look at rows, signals and texts. The
 * later ones sign in through a SessionFixture, store rows in its database and show a
 * MessageListPage, so data travels from the store through the providers to the model and the view.
 * Page tests share a rule: they wait with QTRY for whatever follows the store or an animation, and
 * compare directly what must hold as soon as a call returns. The fixture is built anew for each
 * test and data row.
 */
#include "features/auth/providers/current_user_notifier.h"
#include "core/theme/app_themes.h"
#include "features/message/pages/message_list_page.h"
#include "features/message/providers/message_providers.h"
#include "features/message/providers/network_status_notifier.h"
#include "features/message/widgets/conversation_list_model.h"
#include "features/message/widgets/network_status_banner.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_push.h"
#include "message_list_support.h"
#include "session_fixture.h"
#include "support/manual_clock.h"
#include "support/pictures.h"
#include "support/rows.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

using listtest::kMe;

// Leaving out the friend gives a session without a friend row, which the filter and the title
// treat differently from one that has it.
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

// Goes through rowAt, so it yields what the model shows after filtering and in its order, not what
// was passed to setSource.
QStringList idsOf(const ConversationListModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.rowAt(i).item.session.sessionId;
    return out;
}

} // namespace

// QTest columns travel through the meta type system, so the filter and rowTexts tables need this
// type declared. It stands outside the unnamed namespace because the macro specialises a Qt
// template.
Q_DECLARE_METATYPE(SessionWithDetail)

class TestMessageListPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;

    ProviderContainer &signedIn() { return listtest::signedIn(*f); }
    void store(const QList<SessionEntity> &rows) { listtest::store(*f, rows); }

    // The page has no parent, so the caller owns it. Held as a local in the test, it is destroyed
    // before cleanup() drops the fixture. The default width of 400 gives the narrow layout without
    // a detail pane.
    static std::unique_ptr<MessageListPage> showPage(ProviderContainer &c, QSize size = {400, 700})
    {
        auto page = std::make_unique<MessageListPage>(c, nullptr);
        page->resize(size);
        page->show();
        return page;
    }

private slots:
    // QTest calls this before each test function and again for each data row, so stored rows and
    // recorded requests do not carry over.
    void init() { f = std::make_unique<SessionFixture>(); }
    void cleanup()
    {
        f.reset();
        // The theme belongs to the application rather than to the fixture, so the dark screenshot
        // rows would otherwise colour the tests that follow.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // ---- the model, headless

    void modelPassesTester()
    {
        ConversationListModel m;
        // The tester listens to the model's signals and checks the item model rules at each step,
        // so a badly announced move or removal fails here even if the final rows are right.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setOwnId(kMe);
        m.setSource({item(rows::session(kMe, QStringLiteral("a"), {.time = 3})),
                     item(rows::session(kMe, QStringLiteral("b"), {.time = 2}))});
        // The same two ids in the opposite order, which makes the model move rows rather than
        // insert them.
        m.setSource({item(rows::session(kMe, QStringLiteral("b"), {.time = 4})),
                     item(rows::session(kMe, QStringLiteral("a"), {.time = 3}))});
        // An upper-case keyword finds the lower-case row: matching ignores case.
        m.setKeyword(QStringLiteral("A"));
        QCOMPARE(idsOf(m), QStringList{QStringLiteral("a")});
        m.setKeyword({});
        m.setSelectedSessionId(QStringLiteral("a"));
        // With the keyword cleared both rows are back in source order, b then a, so the selected
        // id a sits at row 1.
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

        // From a, b, c, d the row c goes to the top in one move. Its new preview is then reported
        // at row 0, the place it has after the move, not at its former row 2.
        QTest::newRow("pushed message lifts its row")
            << QStringList{"c*", "a", "b", "d"} << "" << QStringList{"c", "a", "b", "d"} << 1 << 0 << 0
            << QList<int>{0};
        QTest::newRow("pushed message in place")
            << QStringList{"a", "b*", "c", "d"} << "" << QStringList{"a", "b", "c", "d"} << 0 << 0 << 0
            << QList<int>{1};
        // Row e is inserted with its preview already in place and b is removed, so no dataChanged
        // is due. The rows a, c and d only shift, which must not count as moves.
        QTest::newRow("new conversation on top, one gone")
            << QStringList{"e*", "a", "c", "d"} << "" << QStringList{"e", "a", "c", "d"} << 0 << 1 << 1
            << QList<int>{};
        // Three rows go but two removals are expected: a and b are neighbours and leave in one
        // signal, d leaves in another.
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
        QHash<QString, SessionEntity> byId;
        // All five sessions get the same time, so the order can come only from the source list.
        // Session e is prepared here but left out of the first emission, which makes it new in the
        // second.
        for (const char *id : {"a", "b", "c", "d", "e"})
            byId.insert(QString::fromLatin1(id), rows::session(kMe, QString::fromLatin1(id), {.time = 10}));
        for (const char *id : {"a", "b", "c", "d"})
            first << item(byId.value(QString::fromLatin1(id)));
        m.setSource(first);
        m.setSelectedSessionId(QStringLiteral("c"));
        // Reads each row once, so that the second emission meets rows whose texts have already
        // been asked for.
        for (int i = 0; i < m.rowCount(); ++i)
            (void)m.rowAt(i);

        // The spies are attached after the first emission, so they count only the steps of the
        // second one and of the keyword.
        QSignalSpy moves(&m, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        QList<SessionWithDetail> second;
        // The id is taken by value because the star is cut off before the lookup in byId.
        for (QString id : next) {
            const bool fresh = id.endsWith(QLatin1Char('*'));
            id.remove(QLatin1Char('*'));
            SessionEntity s = byId.value(id);
            if (fresh)
                s.lastMessage = QStringLiteral("新消息");
            second << item(s);
        }
        m.setSource(second);
        // The keyword is set as a step of its own after the source, and its signals add to the
        // same counts.
        if (!keyword.isEmpty())
            m.setKeyword(keyword);

        QCOMPARE(idsOf(m), shown);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(moves.size(), moved);
        QCOMPARE(inserts.size(), inserted);
        QCOMPARE(removes.size(), removed);
        QList<int> refreshed;
        // Each dataChanged carries a first and a last index. Spreading the ranges into row numbers
        // makes one signal for two rows equal to two signals for one row each, while a row
        // reported twice still shows as a difference.
        for (const QList<QVariant> &args : std::as_const(changes)) {
            for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r)
                refreshed << r;
        }
        QCOMPARE(refreshed, changedRows);
        for (int r : changedRows)
            QCOMPARE(m.rowAt(r).preview, QStringLiteral("新消息"));
        // Conversation c was selected before the emission and is shown in each data row. Exactly
        // its present row may answer true: row 0 after the lift, row 2 when e comes in on top and
        // b goes.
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
        // Plays the part of a view that reads all rows as soon as a move is announced, while
        // setSource is still at work.
        connect(&m, &QAbstractItemModel::rowsMoved, this, [&]() {
            for (int i = 0; i < m.rowCount(); ++i)
                readMidway << m.rowAt(i).preview;
        });
        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        // Conversation d goes from the end to the top, which causes the move. Conversation b
        // changes its text and lands at row 2, so the slot reads it before the emission is
        // complete.
        QList<SessionWithDetail> next{rows.at(3), rows.at(0), rows.at(1), rows.at(2)};
        next[2].session.lastMessage = QStringLiteral("新消息"); // b, in place
        m.setSource(next);
        // Proves that the slot ran. Without a read in the middle the checks below would show
        // nothing about stale rows.
        QVERIFY(!readMidway.isEmpty());
        QCOMPARE(idsOf(m), (QStringList{"d", "a", "b", "c"}));
        QCOMPARE(m.rowAt(2).preview, QStringLiteral("新消息"));
        // The view has to be told as well, since it may have painted the texts it read midway.
        QVERIFY(!changes.isEmpty());
    }

    // Kept rows are not derived again, so a new day must still redo the
    // "today / yesterday" texts of every row.
    void newDayRefreshesTimes()
    {
        const QDateTime now(QDate(2024, 3, 1), QTime(12, 0));
        // The clock is set up before the model, so its notion of today comes from the fixed date
        // and not from the day the test runs.
        ManualClock clock(now);
        ConversationListModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setOwnId(kMe);
        // One minute before noon, 11:59 on 1 March. It is still today at first and becomes
        // yesterday once the clock moves on by a day.
        const qint64 earlier = now.addSecs(-60).toMSecsSinceEpoch();
        const QList<SessionWithDetail> rows{item(rows::session(kMe, QStringLiteral("a"), {.time = earlier})),
                                            item(rows::session(kMe, QStringLiteral("b"), {.time = earlier}))};
        m.setSource(rows);
        const QString today = m.rowAt(1).timeText;
        QCOMPARE(today, QDateTime::fromMSecsSinceEpoch(earlier).toString(QStringLiteral("HH:mm")));
        // The same rows on the same day must leave the text as it was.
        m.setSource(rows);
        QCOMPARE(m.rowAt(1).timeText, today);
        clock.advance(std::chrono::hours(24));
        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        // The rows are identical to the last emission and only the date differs, now 2 March. The
        // text has to turn from 11:59 into the same time with the word for yesterday in front.
        m.setSource(rows);
        // One signal is allowed for the whole refresh, not one for each row.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(m.rowAt(1).timeText, QStringLiteral("昨天 ") + today);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("ownId");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QList<SessionWithDetail>>("source");
        QTest::addColumn<QStringList>("shown");

        // A chat with oneself is recognised in two ways: by an id that names the own id twice, as
        // in p2p_10_10, or by a target id equal to the own id, whatever the session id is.
        SessionEntity withSelfTarget = rows::session(kMe, QStringLiteral("x"), {.time = 1});
        withSelfTarget.targetId = QStringLiteral("10");
        QTest::newRow("own chats dropped")
            << "10"
            << ""
            << QList{item(rows::session(kMe, QStringLiteral("p2p_10_10"), {.time = 3})), item(withSelfTarget),
                     item(rows::session(kMe, QStringLiteral("p2p_10_20"), {.time = 1}))}
            << QStringList{QStringLiteral("p2p_10_20")};
        // With an empty own id there is nothing to compare a peer with, so even p2p_10_10 stays.
        QTest::newRow("signed out drops nothing")
            << ""
            << "" << QList{item(rows::session(kMe, QStringLiteral("p2p_10_10"), {.time = 3}))}
            << QStringList{QStringLiteral("p2p_10_10")};
        // The ids p2p_10_20 and 20 stand for the same peer when the own id is 10. The row that
        // comes first in the source is kept, and the later one is dropped.
        QTest::newRow("one row per peer, first wins")
            << "10"
            << ""
            << QList{item(rows::session(kMe, QStringLiteral("p2p_10_20"), {.time = 3})),
                     item(rows::session(kMe, QStringLiteral("20"), {.time = 2}))}
            << QStringList{QStringLiteral("p2p_10_20")};

        // A private row with neither name nor last message is hidden. The two variants below show
        // what keeps such a row visible: the reserved id 2, or a friend row to take a title from.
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

        // The three rows separate the fields that are searched. The first matches only in its
        // title, the second only in its name, and the third only in the friend's remark, which
        // does not count. The mixed case in xABy and Abc also shows that the search is for a part
        // of the text and ignores case.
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
        QTest::newRow("peer counts as seen before keyword")
            << "10" << "ab" << QList{item(first), item(second)} << QStringList{};
        // Enough peers that their keys share table slots.
        QList<SessionWithDetail> many;
        QStringList firsts;
        // The first round uses long ids from p2p_10_1000 to p2p_10_1299, the second the bare ids
        // 1000 to 1299 of the same peers. Of the 600 rows the 300 of the first round must remain,
        // in their order.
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
        // The filter is static and takes all its input as arguments, so no model is needed and the
        // result is a plain list.
        QCOMPARE(idsOf(ConversationListModel::filter(source, ownId, keyword)), shown);
    }

    void rowTexts_data()
    {
        QTest::addColumn<SessionWithDetail>("input");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("unread");
        QTest::addColumn<bool>("hasUnread");
        QTest::addColumn<bool>("official");

        // Each table row stores its own copy of the session, so s can be changed step by step
        // without touching the rows already added.
        SessionEntity s = rows::session(kMe, QStringLiteral("p2p_5_9"), {.time = 1});
        s.unreadCount = 120;
        const FriendEntity fr = rows::friendRow(kMe, QStringLiteral("9"), {.nickname = "nick"});
        QTest::newRow("count has no cap") << item(s, fr) << "nick" << "120" << true << false;
        s.unreadCount = 100;
        QTest::newRow("hundred") << item(s, fr) << "nick" << "100" << true << false;
        // Muting hides the number but not the fact: the text is empty while hasUnread stays true
        // for as long as the count is above zero.
        s.unreadCount = 7;
        s.isDnd = true;
        QTest::newRow("muted: dot, no number") << item(s, fr) << "nick" << "" << true << false;
        s.unreadCount = 0;
        QTest::newRow("muted, nothing unread") << item(s, fr) << "nick" << "" << false << false;

        // With no name to show, the title falls back to a general word, one for groups and another
        // for private chats.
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
        // The official mark depends on the session and not on its name, so a user who picks an
        // official-sounding name does not get it.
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
        // The target id is the key under which describe finds the group in the map. The remark
        // then wins over both the group's own name and the name kept in the session.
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
        // An invalid time stands for zero milliseconds, which formatTime() below passes on and
        // which must give an empty text.
        QTest::newRow("zero") << QDateTime() << "";
        QTest::newRow("today") << QDateTime(QDate(2026, 5, 20), QTime(9, 5)) << "09:05";
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 5, 19), QTime(23, 59)) << "昨天 23:59";
        // Older dates show month and day without leading zeros. The next row shows that the year
        // is not part of the text.
        QTest::newRow("earlier") << QDateTime(QDate(2026, 3, 7), QTime(8, 0)) << "3/7";
        QTest::newRow("earlier year") << QDateTime(QDate(2024, 3, 7), QTime(8, 0)) << "3/7";
    }
    void formatTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        // A fixed present keeps the expected texts independent of the day the test runs on.
        const QDateTime now(QDate(2026, 5, 20), QTime(15, 0));
        QCOMPARE(ConversationListModel::formatTime(time.isValid() ? time.toMSecsSinceEpoch() : 0, now), text);
    }

    void formatLastContent_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("content member") << "{\"content\":\"hello\"}" << "hello";
        QTest::newRow("text member") << "{\"text\":\"t\"}" << "t";
        QTest::newRow("no known member") << "{\"x\":1}" << "[消息]";
        QTest::newRow("array") << "[{\"a\":1}]" << "[消息]";
        // A text that opens like JSON but cannot be parsed gives the placeholder, so the raw
        // fragment is not shown.
        QTest::newRow("broken json") << "{oops" << "[消息]";
        // Blanks around a bracketed marker are cut. Those in front of plain text are the user's
        // own and stay, as the next row shows.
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
        // Falling times keep the rows in the order of i.
        for (int i = 0; i < 50; ++i)
            rows << item(rows::session(kMe, QStringLiteral("p2p_5_%1").arg(100 + i), {.time = 1000 - i}));
        rows[10] = item(rows::session(kMe, QStringLiteral("p2p_5_100"), {.time = 1})); // a duplicate peer
        m.setSource(rows);
        // Fifty rows go in and 49 are shown, because the replaced row names the same peer as the
        // first.
        QCOMPARE(m.rowCount(), 49);
        // The source holds 50 rows, as many as the limit, so there may be more. Row 45 is near
        // enough to the end to ask for them and row 40 is not.
        QVERIFY(m.needsMoreRows(45, 50));
        QVERIFY(!m.needsMoreRows(40, 50));
        // Now 49 source rows stand against a limit of 50: the last fetch was not full, so even the
        // last shown row, 47, asks for nothing.
        rows.removeLast();
        m.setSource(rows);
        QVERIFY(!m.needsMoreRows(47, 50)); // the source is exhausted
    }

    // ---- the page against a real store

    void orderPinAndMute()
    {
        ProviderContainer &c = signedIn();
        // The pinned row has the oldest time, so it can come first only because of the pin. The
        // other two follow by time, 300 before 200.
        SessionEntity pinned = rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100});
        pinned.isTop = true;
        store({rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = 300}), pinned,
               rows::session(kMe, QStringLiteral("p2p_5_13"), {.time = 200})});
        auto page = showPage(c);
        QTRY_COMPARE(idsOf(*page->model()),
                     (QStringList{QStringLiteral("p2p_5_11"), QStringLiteral("p2p_5_12"), QStringLiteral("p2p_5_13")}));
        QCOMPARE(page->listState(), MessageListPage::ListState::list);

        f->rest.service.on("PUT", QStringLiteral("/session/top"),
                           [](const FakeRequest &) { return FakeResponse::envelope(200); });
        f->rest.service.on("PUT", QStringLiteral("/session/dnd"),
                           [](const FakeRequest &) { return FakeResponse::envelope(200); });
        // Row 2 is p2p_5_13. Awaiting the action runs it to its end, so the toast can be compared
        // at once, while the new order comes back through the store and is waited for.
        await(page->_togglePin(page->model()->rowAt(2).item.session));
        QCOMPARE(RestFixture::toastText(), QStringLiteral("置顶状态已更新"));
        // The request must carry the state wanted after the toggle, true, and not the one the row
        // had before it.
        QCOMPARE(f->rest.service.requestsTo(QStringLiteral("/session/top")).first().json().toObject()
                     .value(QStringLiteral("isTop")), QJsonValue(true));
        // Two rows are pinned now and sort by time among themselves, 200 before 100. The unpinned
        // row stays below them although its time of 300 is the newest.
        QTRY_COMPARE(idsOf(*page->model()),
                     (QStringList{QStringLiteral("p2p_5_13"), QStringLiteral("p2p_5_11"), QStringLiteral("p2p_5_12")}));

        // After the reordering, row 2 is p2p_5_12.
        await(page->_toggleDnd(page->model()->rowAt(2).item.session));
        QCOMPARE(RestFixture::toastText(), QStringLiteral("已开启消息免打扰"));
        QTRY_VERIFY(page->model()->rowAt(2).isDnd);

        // A refused service call leaves the local row alone.
        f->rest.service.on("PUT", QStringLiteral("/session/dnd"), [](const FakeRequest &) {
            // The message inside the refused answer has to reach the user at the end of the toast.
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("不行"));
        });
        await(page->_toggleDnd(page->model()->rowAt(2).item.session));
        QCOMPARE(RestFixture::toastText(), QStringLiteral("操作失败: 不行"));
        // No change is expected, so there is no condition to wait for. The pause gives a mistaken
        // local write time to reach the model before the check.
        QTest::qWait(200);
        QVERIFY(page->model()->rowAt(2).isDnd);
    }

    void contextMenuEntries()
    {
        ProviderContainer &c = signedIn();
        SessionEntity s = rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100});
        // A pinned row turns the first menu entry into the one that removes the pin.
        s.isTop = true;
        store({s});
        auto page = showPage(c);
        QTRY_COMPARE(page->model()->rowCount(), 1);
        // The position comes from the view's own layout, so the press lands on the row whatever
        // height it has.
        const QRect row = page->listView()->visualRect(page->model()->index(0));
        QTest::mousePress(page->listView()->viewport(), Qt::RightButton, {}, row.center());
        QTRY_VERIFY(page->openMenu());
        QStringList labels;
        for (QAction *a : page->openMenu()->actions()) {
            if (!a->isSeparator())
                labels << a->text();
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("取消置顶"), QStringLiteral("消息免打扰"), QStringLiteral("删除对话")}));
        // Deletion is the last entry, as the comparison above has just established. Triggering the
        // action runs it as a click would.
        page->openMenu()->actions().last()->trigger();
        QTRY_COMPARE(page->model()->rowCount(), 0);
        QCOMPARE(RestFixture::toastText(), QStringLiteral("会话已删除"));
    }

    void deleteClearsSelection()
    {
        ProviderContainer &c = signedIn();
        store({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100}),
               rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = 90})});
        // At a width of 1000 opening a row only selects it and pushes no route, so the test needs
        // no router.
        auto page = showPage(c, {1000, 700});
        QTRY_COMPARE(page->model()->rowCount(), 2);
        page->openRow(0);
        QCOMPARE(selectedSessionIdProvider(c).value(), OptionalText(QStringLiteral("p2p_5_11")));
        // Deleting another conversation must leave the selection alone. Only the deletion of the
        // selected one, below, may clear it.
        await(page->_deleteSession(QStringLiteral("p2p_5_12")));
        QCOMPARE(selectedSessionIdProvider(c).value(), OptionalText(QStringLiteral("p2p_5_11")));
        await(page->_deleteSession(QStringLiteral("p2p_5_11")));
        QCOMPARE(selectedSessionIdProvider(c).value(), OptionalText());
        QTRY_COMPARE(page->model()->rowCount(), 0);
        QCOMPARE(page->listState(), MessageListPage::ListState::empty);
        QCOMPARE(page->stateText(), QStringLiteral("暂无消息"));
        // The messages stay; only the row went.
        QVERIFY(!await(f->db.getSession(kMe, QStringLiteral("p2p_5_11"))));
    }

    // Sixty conversations, the first ten hidden as empty: scrolling to the end
    // of the forty shown still pages, and the search reaches past the limit.
    void pagingAndSearchPastFilteredRows()
    {
        ProviderContainer &c = signedIn();
        QList<SessionEntity> rows;
        for (int i = 0; i < 60; ++i) {
            SessionEntity s = rows::session(kMe, QStringLiteral("p2p_5_%1").arg(100 + i), {.time = 10000 - i});
            if (i < 10) {
                s.name.clear();
                s.lastMessage.reset();
            }
            if (i == 59)
                s.name = QStringLiteral("FarAway");
            rows << s;
        }
        store(rows);
        auto page = showPage(c);
        // The limit counts stored rows. The first 50 include the ten empty ones, which leaves 40
        // on screen.
        QTRY_COMPARE(page->model()->sourceCount(), 50);
        QCOMPARE(page->model()->rowCount(), 40);
        QCOMPARE(sessionLimitProvider(c).value(), 50);
        QScrollBar *bar = page->listView()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // Reaching the end raises the limit by 50. All 60 rows then fit, and 60 less the ten
        // hidden ones makes 50.
        QTRY_COMPARE(sessionLimitProvider(c).value(), 100);
        QTRY_COMPARE(page->model()->rowCount(), 50);
        bar->setValue(bar->maximum());
        // The limit must not rise again, so the test waits a fixed time instead of waiting for a
        // change.
        QTest::qWait(300);
        QCOMPARE(sessionLimitProvider(c).value(), 100); // 60 < 100: nothing more to fetch

        // The list goes back to the top before the limit is lowered, since a bar left at the end
        // could ask for the next page at once.
        bar->setValue(0);
        sessionLimitProvider(c).setValue(50);
        QTRY_COMPARE(page->model()->sourceCount(), 50);
        // FarAway is row 59 and lies outside the 50 loaded rows, so only a search over the whole
        // store finds it. The leading blank must be trimmed before the keyword reaches the
        // provider.
        QTest::keyClicks(page->searchField(), QStringLiteral(" faraway"));
        QCOMPARE(sessionSearchKeywordProvider(c).value(), QStringLiteral("faraway"));
        QTRY_COMPARE(idsOf(*page->model()), QStringList{QStringLiteral("p2p_5_159")});
        page->searchField()->setText(QStringLiteral("nothing like it"));
        QTRY_COMPARE(page->listState(), MessageListPage::ListState::empty);
        // An empty search result has its own text, different from the one for a list without
        // conversations.
        QCOMPARE(page->stateText(), QStringLiteral("未搜索到匹配的会话"));
    }

    // A pushed message lifts its conversation to the top with one unread
    // within one window of the list's throttle, whatever the store's writes.
    void pushedMessageTopsTheListWithinOneWindow()
    {
        // Created before the container and the page, so that the throttle runs on manual time from
        // the start and no window ends until the test says so.
        ManualClock clock;
        // One window of the list's throttle going by, and what the worker ran meanwhile.
        const auto windowPasses = [&]() {
            // The order matters: the advance lets the throttle fire, settle lets the worker finish
            // the query this starts, and processing events delivers the result to the page.
            clock.advance(MessageProviders::kSessionsThrottle);
            settle(f->db.worker());
            QCoreApplication::processEvents();
        };
        ProviderContainer &c = signedIn();
        CurrentUserNotifier::setActiveUserId(kMe);
        store({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 300}),
               rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = 200})});
        auto page = showPage(c);
        QTRY_COMPARE(page->model()->rowCount(), 2);
        // Lets the emissions left over from storing and showing run out, so that the push meets an
        // idle list. Otherwise a late one could bring in the new row and hide a slow throttle.
        for (int i = 0; i < 3; ++i) {
            windowPasses();
            settle(f->db.worker());
        }
        QCOMPARE(idsOf(*page->model()), (QStringList{QStringLiteral("p2p_5_11"), QStringLiteral("p2p_5_12")}));

        QJsonObject data;
        data.insert(QStringLiteral("messageId"), QStringLiteral("pushed-1"));
        // Sender 12 and receiver 5 belong to the conversation p2p_5_12, which is the lower of the
        // two rows, so the lift can be seen.
        data.insert(QStringLiteral("sendId"), 12);
        data.insert(QStringLiteral("recvId"), 5);
        data.insert(QStringLiteral("type"), 0);
        data.insert(QStringLiteral("content"), QStringLiteral("新消息"));
        data.insert(QStringLiteral("sendTime"), QDateTime::currentMSecsSinceEpoch());
        QJsonObject frame;
        frame.insert(QStringLiteral("cmd"), 3);
        frame.insert(QStringLiteral("data"), data);
        await(CurrentUserNotifier::_processMessage(frame));
        // Gives the writes that follow the push real time to finish while the manual clock stands
        // still, so that none of the window is used up.
        for (int i = 0; i < 4; ++i) {
            settle(f->db.worker());
            QTest::qWait(5);
        }
        windowPasses();
        // Compared directly and not with QTRY: the single window that just passed has to be
        // enough.
        QCOMPARE(page->model()->rowAt(0).item.session.sessionId, QStringLiteral("p2p_5_12"));
        QCOMPARE(page->model()->rowAt(0).unreadText, QStringLiteral("1"));
        QCOMPARE(page->model()->rowAt(0).preview, QStringLiteral("新消息"));
    }

    void pullStartsExactlyOneSync()
    {
        ProviderContainer &c = signedIn();
        store({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100})});
        // The delay keeps the first sync running long enough for the second pull to arrive while
        // it is under way.
        f->rest.service.on("GET", QStringLiteral("/home/bootstrap"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject()).withDelay(300);
        });
        auto page = showPage(c);
        QTRY_COMPARE(page->model()->rowCount(), 1);
        // Forgets whatever was requested while signing in and showing the page, so that only the
        // pulls are counted.
        f->rest.service.clearRequests();
        QWidget *viewport = page->listView()->viewport();
        // Drags down by 110 pixels from near the top. The move event is built by hand because it
        // must report the left button as held, and QTest::mouseMove has no parameter for that.
        const auto pull = [&]() {
            QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 10));
            QMouseEvent move(QEvent::MouseMove, QPointF(100, 120), viewport->mapToGlobal(QPointF(100, 120)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 120));
        };
        pull();
        // Refreshing must have begun by the time the release returns, or the second pull would not
        // overlap with it.
        QVERIFY(page->isRefreshing());
        pull(); // while the first runs
        QTRY_VERIFY_WITH_TIMEOUT(!page->isRefreshing(), 5000);
        // Either endpoint can serve a sync, so the two counts are added. They are read anew at
        // each call.
        const auto syncs = [&]() {
            return f->rest.service.requestsTo(QStringLiteral("/home/bootstrap")).size()
                   + f->rest.service.requestsTo(QStringLiteral("/home/sync")).size();
        };
        QCOMPARE(syncs(), 1);
        // A short drag is a tap, not a pull.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, 10));
        // A sync started by mistake would need a moment to send its request.
        QTest::qWait(100);
        QCOMPARE(syncs(), 1);
    }

    void rowTapOpensConversation_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QStringList>("pushed");
        QTest::newRow("narrow") << 400 << "p2p_5_11" << QStringList{QStringLiteral("/chat?id=p2p_5_11")};
        // At 650 the page is already split, but a tap still pushes the chat route. Only the
        // desktop width leaves it to the pane.
        QTest::newRow("split below desktop") << 650 << "p2p_5_11" << QStringList{QStringLiteral("/chat?id=p2p_5_11")};
        QTest::newRow("desktop: pane only") << 1000 << "p2p_5_11" << QStringList{};
        QTest::newRow("system notices") << 400 << "system_notification" << QStringList{QStringLiteral("/chat_system")};
    }
    void rowTapOpensConversation()
    {
        QFETCH(int, width);
        QFETCH(QString, sessionId);
        QFETCH(QStringList, pushed);
        QStringList locations;
        // Records the routes in place of a real router. The outer lambda is a plain function, so
        // the location is noted at once, and the inner coroutine captures nothing.
        ResponsiveNavigation::setRouterPush([&locations](QString location, QVariant) -> QCoro::Task<QVariant> {
            locations << location;
            return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
        });
        ProviderContainer &c = signedIn();
        // The system session needs type 3 besides its id, and the others are private chats of type
        // 1.
        store({rows::session(kMe, sessionId,
                             {.type = sessionId == QLatin1String("system_notification") ? 3 : 1, .time = 100})});
        auto page = showPage(c, {width, 700});
        QTRY_COMPARE(page->model()->rowCount(), 1);
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {},
                          page->listView()->visualRect(page->model()->index(0)).center());
        // The selection is set at every width in the table, whether or not a route is pushed.
        QCOMPARE(selectedSessionIdProvider(c).value(), OptionalText(sessionId));
        QCOMPARE(locations, pushed);
        // The recorder refers to the local list and is kept in a static place, so it is taken out
        // here.
        ResponsiveNavigation::setRouterPush({});
    }

    void bannerFollowsNetworkStatus()
    {
        ProviderContainer &c = signedIn();
        auto page = showPage(c);
        QCOMPARE(page->banner()->targetHeight(), 0);
        // The text changes together with the status, while the height is still growing, so only
        // the height is waited for.
        networkStatusProvider(c).setValue(SocketConnectionState::disconnected);
        QCOMPARE(page->banner()->text(), QStringLiteral("当前网络不可用，请检查你的网络设置"));
        QTRY_COMPARE(page->banner()->height(), NetworkStatusBanner::kHeight);
        QStringList locations;
        ResponsiveNavigation::setRouterPush([&locations](QString location, QVariant) -> QCoro::Task<QVariant> {
            locations << location;
            return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
        });
        QTest::mouseClick(page->banner(), Qt::LeftButton);
        // Removed before the comparison, so that a failure there cannot leave behind a recorder
        // pointing at a list that is gone.
        ResponsiveNavigation::setRouterPush({});
        QCOMPARE(locations, QStringList{QStringLiteral("/network_diagnosis")});
        networkStatusProvider(c).setValue(SocketConnectionState::connected);
        QTRY_COMPARE(page->banner()->height(), 0);
    }

    // The split and the menu change at different widths: 650 already shows two panes but keeps all
    // three entries, and only the desktop width has two.
    void layoutAndAddMenu_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("split");
        QTest::addColumn<int>("addEntries");
        QTest::newRow("narrow") << 400 << false << 3;
        QTest::newRow("split, rows narrow") << 650 << true << 3;
        QTest::newRow("desktop") << 1000 << true << 2;
    }
    void layoutAndAddMenu()
    {
        QFETCH(int, width);
        QFETCH(bool, split);
        QFETCH(int, addEntries);
        ProviderContainer &c = signedIn();
        auto page = showPage(c, {width, 700});
        QCOMPARE(page->isSplit(), split);
        // The pane exists in both layouts and only its visibility differs.
        QCOMPARE(page->detailPane()->isVisible(), split);
        if (split)
            QCOMPARE(page->listColumn()->width(), MessageListPage::kListColumnWidth);
        // A point 20 pixels in from the top right corner. The menu needs screen coordinates.
        page->showAddMenu(page->mapToGlobal(QPoint(width - 20, 20)));
        QTRY_VERIFY(page->openMenu());
        QCOMPARE(page->openMenu()->actions().size(), addEntries);
        page->openMenu()->close();
    }

    // The row names also become the ends of the picture names, as in message_list_desktop_light.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::newRow("desktop_light") << 1000 << false;
        QTest::newRow("desktop_dark") << 1000 << true;
        QTest::newRow("narrow_light") << 400 << false;
        QTest::newRow("narrow_dark") << 400 << true;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Applied before the page is built, so that the page starts out in the theme to be
        // pictured.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        ProviderContainer &c = signedIn();
        // The four conversations cover the different looks of a row: pinned with a count, muted
        // with a mention, a high count with a JSON message, and the system session.
        SessionEntity top
            = rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = QDateTime::currentMSecsSinceEpoch()});
        top.isTop = true;
        top.name = QStringLiteral("置顶的朋友");
        top.unreadCount = 3;
        SessionEntity muted
            = rows::session(kMe, QStringLiteral("group_7"), {.time = QDateTime::currentMSecsSinceEpoch() - 3600000});
        muted.name = QStringLiteral("安静的群");
        muted.isDnd = true;
        muted.unreadCount = 12;
        muted.lastMessage = QStringLiteral("[有人@我] 看这里");
        // 90000000 milliseconds are 25 hours, so this row never shows a time of today.
        SessionEntity busy
            = rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = QDateTime::currentMSecsSinceEpoch() - 90000000});
        busy.name = QStringLiteral("Alice");
        busy.unreadCount = 120;
        busy.lastMessage = QStringLiteral("{\"content\":\"明天见\"}");
        SessionEntity system
            = rows::session(kMe, QStringLiteral("system_notification"), {.type = 3, .time = 1700000000000LL});
        system.name = QStringLiteral("系统通知");
        store({top, muted, busy, system});
        auto page = showPage(c, {width, 640});
        QTRY_COMPARE(page->model()->rowCount(), 4);
        networkStatusProvider(c).setValue(SocketConnectionState::disconnected);
        // The banner slides in, and a picture taken earlier would catch it half open.
        QTRY_COMPARE(page->banner()->height(), NetworkStatusBanner::kHeight);
        // Fills the detail pane in the wide pictures. In the narrow layout opening a row would
        // push a route instead.
        if (width > 720)
            page->openRow(1);
        QVERIFY(testing::saveScreenshot(*page, QStringLiteral("message_list_") + QString::fromLatin1(QTest::currentDataTag())));
    }
};

// The widgets and qApp need a full QApplication, which this macro creates here because the widgets
// module is included.
QTEST_MAIN(TestMessageListPage)
#include "test_message_list_page.moc"
