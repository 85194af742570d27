/*
 * Feeds ChatMessageListModel successive lists of message entities and checks the row signals it
 * sends, the ids it returns and the rows that result. Test rows are written oldest first and
 * emission() reverses them, because setSource() takes the newest first while row 0 of the model is
 * the oldest. The table-driven emissions() loads one list, reads its rows, starts recording and
 * then loads the second, so only the signals of the second step are compared. The other tests
 * cover repeated ids, sharing of the list, the first load, row revisions and a quote that arrives
 * late.
 */
#include "features/chat/widgets/chat_message_list_model.h"
#include "shared/widgets/list_row_kind.h"
#include "support/rows.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("7");
const QString kChat = QStringLiteral("p2p_7_9");

// One stored row: id in the store, message id, time in minutes.
struct Spec {
    // 0 marks a row that is not saved yet. It decides how a confirmed message arrives: temp_5 with
    // id 2 becomes srv5 in place, while temp_5 with id 0 is removed and srv5 with id 9 inserted.
    qint64 id;
    QString messageId;
    int minute;
    // Changing this alone alters what a row shows while its id, message id and time stay the same.
    qint64 status = 1;
};

QList<MessageEntity> emission(const QList<Spec> &oldestFirst)
{
    QList<MessageEntity> out;
    for (const Spec &s : oldestFirst) {
        // A minute is 60000 ms, so minute 4 gives 1700000240000; the LL suffix keeps the product
        // in 64 bits.
        MessageEntity m = rows::message(kMe, s.messageId, kChat, {.timestamp = 1700000000000 + s.minute * 60000LL,
                                                                  .status = s.status});
        m.id = s.id;
        out.prepend(m); // the stream is newest first
    }
    return out;
}

// Ranges as the signals report them, with both ends included: {3, 3} is one row, {0, 1} is two.
// The order between the three lists is not kept.
struct Ranges {
    QList<QPair<int, int>> inserted;
    QList<QPair<int, int>> removed;
    QList<QPair<int, int>> changed;
};

} // namespace

// Makes the type known to Qt's meta-type system, which the test table's columns rely on. The macro
// specialises a Qt template, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<Spec>)

class TestChatMessageListModel final : public QObject {
    Q_OBJECT

private slots:
    void emissions_data()
    {
        using P = QPair<int, int>;
        // Removals are numbered by the old list, insertions and changes by the new one. When c, d
        // becomes a, b, c, row d leaves at 1, a and b enter at 0 to 1, and c changes at 2; these
        // numbers fit removing first, then inserting, then reporting changes.
        QTest::addColumn<QList<Spec>>("before");
        QTest::addColumn<QList<Spec>>("after");
        QTest::addColumn<QList<P>>("inserted");
        QTest::addColumn<QList<P>>("removed");
        QTest::addColumn<QList<P>>("changed");
        // Ids that entered behind the rows already held, as opposed to those that entered in front
        // of them. A row confirmed in place is in neither list.
        QTest::addColumn<QStringList>("newest");
        QTest::addColumn<QStringList>("older");

        // The rows are one minute apart, so only the first carries a separator.
        const QList<Spec> three = {{1, "a", 0}, {2, "b", 1}, {3, "c", 2}};
        QTest::newRow("a row arrives at the newest end")
            << three << QList<Spec>{{1, "a", 0}, {2, "b", 1}, {3, "c", 2}, {4, "d", 3}} << QList<P>{{3, 3}}
            << QList<P>{} << QList<P>{} << QStringList{"d"} << QStringList{};
        // The old first row loses its separator to the page in front of it.
        QTest::newRow("an older page arrives")
            << QList<Spec>{{3, "c", 2}, {4, "d", 3}}
            << QList<Spec>{{1, "a", 0}, {2, "b", 1}, {3, "c", 2}, {4, "d", 3}} << QList<P>{{0, 1}} << QList<P>{}
            << QList<P>{{2, 2}} << QStringList{} << QStringList{"a", "b"};
        QTest::newRow("a sent row is confirmed in place")
            << QList<Spec>{{1, "a", 0}, {2, "temp_5", 1, -1}} << QList<Spec>{{1, "a", 0}, {2, "srv5", 1}}
            << QList<P>{} << QList<P>{} << QList<P>{{1, 1}} << QStringList{} << QStringList{};
        QTest::newRow("the echo replaces the temporary row")
            << QList<Spec>{{1, "a", 0}, {0, "temp_5", 1, -1}} << QList<Spec>{{1, "a", 0}, {9, "srv5", 1}}
            << QList<P>{{1, 1}} << QList<P>{{1, 1}} << QList<P>{} << QStringList{"srv5"} << QStringList{};
        // Without b, the rows a and c are two minutes apart, still under the limit, so c looks as
        // before and no change is expected.
        QTest::newRow("a row is deleted")
            << three << QList<Spec>{{1, "a", 0}, {3, "c", 2}} << QList<P>{} << QList<P>{{1, 1}} << QList<P>{}
            << QStringList{} << QStringList{};
        // Ten minutes on, the next row starts a new block: only that row changes.
        QTest::newRow("a deletion opens a gap over five minutes")
            << QList<Spec>{{1, "a", 0}, {2, "b", 4}, {3, "c", 8}} << QList<Spec>{{1, "a", 0}, {3, "c", 8}}
            << QList<P>{} << QList<P>{{1, 1}} << QList<P>{{1, 1}} << QStringList{} << QStringList{};
        // A full page: the newest arrives and the oldest leaves; the new oldest gets its separator.
        QTest::newRow("the page slides on by one")
            << three << QList<Spec>{{2, "b", 1}, {3, "c", 2}, {4, "d", 3}} << QList<P>{{2, 2}} << QList<P>{{0, 0}}
            << QList<P>{{0, 0}} << QStringList{"d"} << QStringList{};
        QTest::newRow("an older page replaces the newest rows")
            << QList<Spec>{{3, "c", 2}, {4, "d", 3}} << QList<Spec>{{1, "a", 0}, {2, "b", 1}, {3, "c", 2}}
            << QList<P>{{0, 1}} << QList<P>{{1, 1}} << QList<P>{{2, 2}} << QStringList{} << QStringList{"a", "b"};
        // emission() builds both lists separately, so the model has to find them equal by content,
        // not by a shared buffer.
        QTest::newRow("nothing changes") << three << three << QList<P>{} << QList<P>{} << QList<P>{} << QStringList{}
                                         << QStringList{};
    }
    void emissions()
    {
        QFETCH(QList<Spec>, before);
        QFETCH(QList<Spec>, after);
        using P = QPair<int, int>;
        QFETCH(QList<P>, inserted);
        QFETCH(QList<P>, removed);
        QFETCH(QList<P>, changed);
        QFETCH(QStringList, newest);
        QFETCH(QStringList, older);

        ChatMessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSource(emission(before));
        // Each row is read once before the change; one that kept its earlier answer afterwards
        // would fail the showTime check at the end.
        for (int r = 0; r < model.rowCount(); ++r)
            (void)model.rowAt(r);

        Ranges seen;
        // Connected only now, so the insertions of the first load are not recorded.
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { seen.inserted.append({first, last}); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex &, int first, int last) { seen.removed.append({first, last}); });
        connect(&model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &a, const QModelIndex &b) {
            seen.changed.append({a.row(), b.row()});
        });
        // A reset would make an attached view drop its selection and current item, so neither
        // signal may occur.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);

        const ChatMessageListModel::Applied applied = model.setSource(emission(after));
        QCOMPARE(seen.inserted, inserted);
        QCOMPARE(seen.removed, removed);
        QCOMPARE(seen.changed, changed);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(layouts.count(), 0);
        QCOMPARE(applied.newest, newest);
        QCOMPARE(applied.older, older);

        // The rows are the emission's, oldest at the top, each with its separator by the rule.
        QCOMPARE(model.rowCount(), after.size());
        for (int r = 0; r < after.size(); ++r) {
            QCOMPARE(model.entityAt(r).messageId, after.at(r).messageId);
            // The limit is strict: minutes 0 and 8 give a separator, a gap of exactly 5 would not.
            const bool gap = r == 0 || after.at(r).minute - after.at(r - 1).minute > 5;
            QCOMPARE(model.rowAt(r).message.showTime, gap);
        }
    }

    void repeatedIdsAreReplacedWithoutAReset()
    {
        ChatMessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSource(emission({{1, "a", 0}, {2, "b", 1}}));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // Two unsaved copies of one message: keys alone cannot tell them apart.
        model.setSource(emission({{0, "x", 0}, {0, "x", 1}, {2, "b", 2}}));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(model.data(model.index(0), ListRowRole::Key) != model.data(model.index(1), ListRowRole::Key));
        // Leaving the duplicated state must work by ranges as well: both copies go and b stays.
        model.setSource(emission({{2, "b", 2}}));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(resets.count(), 0);
    }

    void keepsTheEmissionItself()
    {
        ChatMessageListModel model;
        // Equal constData() pointers mean one shared buffer. The list is const here, so the test
        // itself cannot detach it.
        const QList<MessageEntity> rows = emission({{1, "a", 0}, {2, "b", 1}});
        model.setSource(rows);
        // Shared with the stream's value, not copied.
        QCOMPARE(model.source().constData(), rows.constData());
    }

    // With no rows held before, nothing counts as newly arrived: all ids are reported as older.
    void firstEmissionCountsAsHistory()
    {
        ChatMessageListModel model;
        const ChatMessageListModel::Applied applied = model.setSource(emission({{1, "a", 0}, {2, "b", 1}}));
        QVERIFY(applied.newest.isEmpty());
        QCOMPARE(applied.older, QStringList({"a", "b"}));
    }

    void revisionFollowsWhatTheRowShows()
    {
        ChatMessageListModel model;
        model.setSource(emission({{1, "a", 0}, {2, "b", 1}}));
        const auto revision = [&](int r) { return model.data(model.index(r), ListRowRole::Revision).toLongLong(); };
        const qint64 a = revision(0);
        const qint64 b = revision(1);
        // Only the status of b goes from 1 to 2, so its revision must move while that of a stays.
        model.setSource(emission({{1, "a", 0}, {2, "b", 1, 2}}));
        QCOMPARE(revision(0), a);
        QVERIFY(revision(1) != b);
        // The key is built from the store id, 2 giving item_2, and does not follow the revision.
        QCOMPARE(model.data(model.index(1), ListRowRole::Key).toString(), QStringLiteral("item_2"));
    }

    void quoteResolvedRedrawsOneRow()
    {
        // Declared before the model, which is given a pointer to it, so it is destroyed after the
        // model.
        QHash<QString, DecodedQuote> cache;
        ChatMessageListModel model;
        model.setQuoteCache(&cache);
        QStringList asked;
        model.setQuoteFetch([&](const QString &owner, const QString &quote) { asked << owner + QLatin1Char('>') + quote; });
        QList<MessageEntity> rows = emission({{1, "a", 0}, {2, "b", 1}});
        // The first entity is the newest, b, which is row 1 in the model.
        rows.first().extraJson = QStringLiteral(R"({"quoteMessageId":"old"})");
        model.setSource(rows);
        // This read misses the cache and asks for the quote; the repeated read must not ask again.
        QVERIFY(!model.rowAt(1).message.quoteText);
        (void)model.rowAt(1);
        QCOMPARE(asked, QStringList({"b>old"}));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The key is the id of the quoting message, b, not of the quoted one. The entry has to be
        // there before quoteResolved(), since the next read takes its text from it.
        cache.insert(QStringLiteral("b"), DecodedQuote{QStringLiteral("旧消息"), QStringLiteral("小红"), {}, {},
                                                     QStringLiteral("old")});
        model.quoteResolved(QStringLiteral("b"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.rowAt(1).message.quoteText, QStringLiteral("旧消息"));
        QCOMPARE(model.rowAt(1).message.quoteSender, QStringLiteral("小红"));
        // The cache answers from now on: the store is not asked again.
        QCOMPARE(asked.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestChatMessageListModel)
#include "test_chat_message_list_model.moc"
