// The list models of the contacts, group, search and mention screens take a new
// set of rows as keyed steps: a kept row keeps its index (a selection, a scroll
// position, a running hover stay on it), a row whose content changed is
// repainted, and the view is never reset. Each runs under Qt's model tester.
#include "features/chat/widgets/chat_at_selector_dialog.h"
#include "features/contacts/widgets/add_friend_results_model.h"
#include "features/contacts/widgets/friend_pick_model.h"
#include "features/contacts/widgets/friend_requests_model.h"
#include "features/group/widgets/group_admins_list.h"
#include "features/group/widgets/group_application_list.h"
#include "features/group/widgets/group_member_select_list.h"
#include "features/group/widgets/group_members_list.h"
#include "features/search/widgets/chat_history_model.h"
#include "features/search/widgets/global_search_model.h"
#include "support/rows.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QJsonObject>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// One model, and how to hand it rows named by keys; a key with a '*' is that row with other content.
// The keyed rows start at row `before`; `emptyRows` stay when no key is given.
struct Subject {
    // Owned here, while `set` holds a bare pointer to the same object under its own type; `set`
    // may be called only as long as this lives.
    std::unique_ptr<QAbstractItemModel> model;
    std::function<void(const QStringList &keys)> set;
    // Group admins has 3: the first manager sits at row 3. The other subjects start their keyed
    // rows at row 0.
    int before = 0;
    // Group admins has 5: the three rows ahead, one row that stands in for the missing managers,
    // and one row behind them.
    int emptyRows = 0;
};

// The identity half of a key: "d*" and "d" both give "d", so a model sees one and the same row.
// Works on a copy because remove() edits in place.
QString bare(const QString &key)
{
    return QString(key).remove(QLatin1Char('*'));
}

// The content half of a key: "d" gives "d", while a starred key gives one fixed name that differs
// from the plain keys, so the row compares unequal to its earlier self.
QString nameOf(const QString &key)
{
    return key.contains(u'*') ? QStringLiteral("改") : key;
}

// Member maps as the group pages hold them.
QList<QJsonObject> members(const QStringList &keys, const QJsonObject &extra = {})
{
    QList<QJsonObject> out;
    for (const QString &k : keys) {
        // Starts from the shared fields, so a flag such as isManager lands on each member. The two
        // inserts below would replace fields of the same name in `extra`.
        QJsonObject m = extra;
        m.insert(QStringLiteral("userId"), bare(k));
        m.insert(QStringLiteral("showNickName"), nameOf(k));
        out << m;
    }
    return out;
}

Subject groupAdmins()
{
    // The typed pointer is kept beside the unique_ptr because setAdmins is not part of
    // QAbstractItemModel. The other makers below do the same for their setters.
    auto *m = new GroupAdminsModel;
    const QJsonObject owner{{QStringLiteral("userId"), QStringLiteral("o")}, {QStringLiteral("showNickName"), QStringLiteral("主")}};
    // Ahead of the managers: the owner's title, the owner, the managers' title.
    return {std::unique_ptr<QAbstractItemModel>(m),
            [m, owner](const QStringList &keys) {
                // The owner is the same on each call, so a difference between two calls can come
                // only from the managers.
                m->setAdmins(owner, members(keys, {{QStringLiteral("isManager"), true}}));
            },
            3, 5};
}

Subject groupApplications()
{
    auto *m = new GroupApplicationModel(GroupApplicationRows::Kind::receivedRequest);
    return {std::unique_ptr<QAbstractItemModel>(m), [m](const QStringList &keys) {
                QList<QJsonObject> records;
                for (const QString &k : keys)
                    records << QJsonObject{{QStringLiteral("id"), bare(k)}, {QStringLiteral("groupName"), nameOf(k)}};
                // The flag says whether more pages follow. True would add a spinner row behind the
                // records, and four keys would then count as five rows.
                m->setRecords(records, false);
            }};
}

Subject groupMembers()
{
    // The empty owner id and the false flag stay constant: changing either repaints rows whose
    // member is the same, which would upset the count of repaints.
    auto *m = new GroupMembersModel;
    return {std::unique_ptr<QAbstractItemModel>(m),
            [m](const QStringList &keys) { m->setMembers(members(keys), QString(), false); }};
}

Subject groupMemberSelect()
{
    auto *m = new GroupMemberSelectModel;
    return {std::unique_ptr<QAbstractItemModel>(m), [m](const QStringList &keys) {
                // No candidate comes in ticked, so ticks play no part in comparing one set with
                // the next.
                m->setCandidates(members(keys, {{QStringLiteral("selected"), false}}));
            }};
}

Subject friendRequests()
{
    auto *m = new FriendRequestsModel;
    return {std::unique_ptr<QAbstractItemModel>(m), [m](const QStringList &keys) {
                // Only the fifth field tells "d*" from "d"; the ids are built from the bare key
                // and stay equal, which makes it a changed row and not a new one.
                QList<add_friend_rows::RequestRow> rows;
                for (const QString &k : keys)
                    rows.append({bare(k), QStringLiteral("u") + bare(k), bare(k), {}, k.contains(u'*') ? QStringLiteral("改") : QString(), 1});
                m->setRows(rows, false, {});
            }};
}

Subject addFriendResults()
{
    auto *m = new AddFriendResultsModel;
    return {std::unique_ptr<QAbstractItemModel>(m), [m](const QStringList &keys) {
                QList<AddFriendResultsModel::Row> rows;
                for (const QString &k : keys) {
                    AddFriendResultsModel::Row r;
                    r.hit.id = bare(k);
                    r.hit.name = nameOf(k);
                    rows.append(r);
                }
                // The second argument is the same on each call, so two calls differ only in their
                // rows.
                m->setRows(rows, QStringLiteral("a"));
            }};
}

Subject friendPick()
{
    auto *m = new FriendPickModel(FriendPickModel::Kind::picker);
    // Made once per key: a row carries the time it was made, and the same friend must compare equal.
    auto made = std::make_shared<QHash<QString, FriendEntity>>();
    // The cache is held through a shared_ptr: copies of this std::function then use one cache, and
    // the lambda can insert into it without being mutable.
    return {std::unique_ptr<QAbstractItemModel>(m), [m, made](const QStringList &keys) {
                // This local does not hide the namespace `rows`: a name in front of :: is looked
                // up among namespaces and types, so rows::friendRow below still resolves.
                QList<FriendEntity> rows;
                for (const QString &k : keys) {
                    if (!made->contains(bare(k)))
                        made->insert(bare(k), rows::friendRow(QStringLiteral("5"), bare(k), {.nickname = bare(k)}));
                    // A copy, so the starred name set below never reaches the cache, and a later
                    // plain "d" would get the first friend back unchanged.
                    FriendEntity f = made->value(bare(k));
                    if (k.contains(u'*'))
                        f.nickname = QStringLiteral("改");
                    rows.append(f);
                }
                m->setRows(rows);
            }};
}

Subject mentionCandidates()
{
    auto *m = new ChatAtCandidateModel;
    return {std::unique_ptr<QAbstractItemModel>(m), [m](const QStringList &keys) {
                // The starred key alters the second field alone; the first and fourth keep the
                // bare key, so the candidate stays the same one.
                QList<AtCandidate> rows;
                for (const QString &k : keys)
                    rows.append({bare(k), k.contains(u'*') ? QStringLiteral("改") : bare(k), {}, bare(k), false});
                m->setRows(rows);
            }};
}

Subject chatHistory()
{
    auto *m = new ChatHistoryModel;
    return {std::unique_ptr<QAbstractItemModel>(m), [m](const QStringList &keys) {
                QList<ChatHistoryRow> rows;
                for (const QString &k : keys) {
                    ChatHistoryRow r;
                    // The message id names the row and the sender's name is its content, so "d*"
                    // is message d from a renamed sender.
                    r.messageId = bare(k);
                    r.senderName = k.contains(u'*') ? QStringLiteral("改") : bare(k);
                    rows.append(r);
                }
                m->setRows(rows);
            }};
}

} // namespace

// One scripted change of rows is run over nine models through the Subject makers; the later tests
// cover what a single model adds, such as search, ticks, roles, paging and sections. QTest calls
// the private slots itself and pairs each _data slot with the test of that name.
class TestRowModels final : public QObject {
    Q_OBJECT

private slots:
    void keptRowsKeepTheirIndex_data()
    {
        QTest::addColumn<QString>("model");
        // The names must match the keys of `subjects` in the test below, letter for letter.
        for (const char *name : {"friend requests", "add-friend results", "friend pick", "mention candidates", "chat history",
                                 "group admins", "group applications", "group members", "group member select"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void keptRowsKeepTheirIndex()
    {
        QFETCH(QString, model);
        // Static, so the table is built once for the nine runs. It holds the makers and not the
        // models, so each run still starts with a fresh model.
        static const QHash<QString, std::function<Subject()>> subjects{
            {QStringLiteral("friend requests"), friendRequests},
            {QStringLiteral("add-friend results"), addFriendResults},
            {QStringLiteral("friend pick"), friendPick},
            {QStringLiteral("mention candidates"), mentionCandidates},
            {QStringLiteral("chat history"), chatHistory},
            {QStringLiteral("group admins"), groupAdmins},
            {QStringLiteral("group applications"), groupApplications},
            {QStringLiteral("group members"), groupMembers},
            {QStringLiteral("group member select"), groupMemberSelect},
        };
        // A name not in the table would give an empty std::function here, and calling that throws
        // std::bad_function_call.
        Subject s = subjects.value(model)();
        // Checks the model's signals and indexes on each step and reports a breach as a test
        // failure. Declared after the subject, so it is destroyed before the model it watches.
        QAbstractItemModelTester tester(s.model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // For group admins this is 5 - 1 = 4, so four managers make 8 rows; for the others it is
        // 0, and four keys make 4.
        const int fixed = s.emptyRows ? s.emptyRows - 1 : 0; // an empty list's own row goes once there are rows
        s.set({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        QCOMPARE(s.model->rowCount(), fixed + 4);

        // Points at c, the third key. Qt moves a persistent index along with moves, inserts and
        // removes, but a row taken out and put back would leave it invalid.
        const QPersistentModelIndex c(s.model->index(s.before + 2, 0));
        // The spies start after the first filling, so they count the second change alone.
        QSignalSpy resets(s.model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(s.model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(s.model.get(), &QAbstractItemModel::rowsInserted);
        // b goes, e comes first, d changes, c moves behind d.
        s.set({QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("d*"), QStringLiteral("c")});
        // From a b c d to e a d* c.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(s.model->rowCount(), fixed + 4);
        QVERIFY(c.isValid());
        // c went from the third keyed place to the fourth; for group admins that is row 5 to row
        // 6.
        QCOMPARE(c.row(), s.before + 3);
        // A single insert, for e. Had d or c been moved by a remove and an insert, there would be
        // more.
        QCOMPARE(inserts.size(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row; both equal to `before`
        // means one row, at the top.
        QCOMPARE(inserts.first().at(1).toInt(), s.before);
        QCOMPARE(inserts.first().at(2).toInt(), s.before);
        // Only d* is repainted. Rows that merely shifted, such as a and c, must not be reported as
        // changed.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toModelIndex().row(), s.before + 2);
        QCOMPARE(changes.first().at(1).toModelIndex().row(), s.before + 2);

        // The same rows again: nothing is told.
        changes.clear();
        // "d*" equals the "d*" already held, so the comparison must go by content and not treat a
        // fresh list as news.
        s.set({QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("d*"), QStringLiteral("c")});
        QCOMPARE(changes.size(), 0);
        s.set({});
        // Group admins falls back to its 5 rows, the others to none.
        QCOMPARE(s.model->rowCount(), s.emptyRows);
        // This spy was never cleared, so it covers all steps since the first filling.
        QCOMPARE(resets.size(), 0);
    }

    // A search narrows and widens the group's member lists by removes and inserts; a row it keeps stays put.
    void memberSearchTakesSteps_data()
    {
        QTest::addColumn<bool>("select");
        QTest::newRow("group members") << false;
        QTest::newRow("group member select") << true;
    }
    void memberSearchTakesSteps()
    {
        QFETCH(bool, select);
        Subject s = select ? groupMemberSelect() : groupMembers();
        // setSearch belongs to the two concrete models. The casts hold because the same `select`
        // flag chose which one was made.
        const auto search = [&](const QString &text) {
            if (select)
                static_cast<GroupMemberSelectModel *>(s.model.get())->setSearch(text);
            else
                static_cast<GroupMembersModel *>(s.model.get())->setSearch(text);
        };
        QAbstractItemModelTester tester(s.model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        s.set({QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("bea"), QStringLiteral("cy")});
        // Row 2 of ann, bob, bea, cy.
        const QPersistentModelIndex bea(s.model->index(2, 0));
        QSignalSpy resets(s.model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy removes(s.model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserts(s.model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(s.model.get(), &QAbstractItemModel::dataChanged);
        // "b" matches bob and bea. ann goes from above bea, which brings it from row 2 to row 1.
        search(QStringLiteral("b"));
        QCOMPARE(s.model->rowCount(), 2);
        QCOMPARE(bea.row(), 1);
        // ann and cy are not neighbours, so they may leave in more than one step; the number of
        // steps is left open.
        QVERIFY(removes.size() >= 1);
        // An empty text shows all members again, and ann's return pushes bea back to row 2.
        search(QString());
        QCOMPARE(s.model->rowCount(), 4);
        QCOMPARE(bea.row(), 2);
        QVERIFY(inserts.size() >= 1);
        QCOMPARE(resets.size(), 0);
        // Hiding and showing rows is no change of content, so nothing may be repainted.
        QCOMPARE(changes.size(), 0);
    }

    // A tick is the candidate's: a search that hides the row and shows it again keeps it, and it is not news.
    void aTickOutlastsTheSearch()
    {
        Subject s = groupMemberSelect();
        auto *m = static_cast<GroupMemberSelectModel *>(s.model.get());
        QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        s.set({QStringLiteral("ann"), QStringLiteral("bob")});
        QSignalSpy changes(m, &QAbstractItemModel::dataChanged);
        // Ticks bob and reports that row, and no other, as changed.
        QVERIFY(m->toggle(1));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
        // Hides bob, then the empty search brings him back as an inserted row.
        m->setSearch(QStringLiteral("ann"));
        m->setSearch(QString());
        QCOMPARE(m->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(m->chosen().size(), 1);
        QCOMPARE(m->chosen().first().member.id, QStringLiteral("bob"));
        // Still the one signal from the tick: the returning row already carries its tick when it
        // is inserted.
        QCOMPARE(changes.size(), 1);
    }

    // The edit pen and the owner's badge are drawn on rows the members did not change.
    void groupMembersRepaintWhatTheirRoleChanges()
    {
        GroupMembersModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The same list goes in three times, so the repaints below can only come from the other
        // two arguments.
        const QList<QJsonObject> crowd = members({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        m.setMembers(crowd, QString(), false);
        QSignalSpy changes(&m, &QAbstractItemModel::dataChanged);
        // There was no owner before, so row 1 is the only one whose badge changes.
        m.setMembers(crowd, QStringLiteral("b"), false);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changes.first().at(1).toModelIndex().row(), 1);
        QVERIFY(m.isOwnerRow(1));
        changes.clear();
        // The flag touches the drawing of all three rows, and they are told as one range, 0 to 2,
        // in a single signal.
        m.setMembers(crowd, QStringLiteral("b"), true);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changes.first().at(1).toModelIndex().row(), 2);
    }

    // The next page goes in above the spinner, and the spinner leaves once the last page is in.
    void groupApplicationsPageOnBelowTheirRows()
    {
        GroupApplicationModel m(GroupApplicationRows::Kind::receivedRequest);
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Makes records from..to, both ends included, with numeric ids; records(1, 3) gives ids 1,
        // 2 and 3.
        const auto records = [](int from, int to) {
            QList<QJsonObject> out;
            for (int i = from; i <= to; ++i)
                out << QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("groupName"), QString::number(i)}};
            return out;
        };
        // Three records and the spinner at row 3 make four rows.
        m.setRecords(records(1, 3), true);
        QCOMPARE(m.rowCount(), 4);
        QVERIFY(m.isMoreRow(3));
        const QPersistentModelIndex spinner(m.index(3, 0));
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);
        // The whole list is handed over, not just the new page. Records 4 and 5 go in at rows 3
        // and 4, and the spinner moves from 3 to 5.
        m.setRecords(records(1, 5), true);
        QCOMPARE(inserts.size(), 1);
        QCOMPARE(inserts.first().at(1).toInt(), 3);
        QCOMPARE(inserts.first().at(2).toInt(), 4);
        QCOMPARE(spinner.row(), 5);
        // The same records with no more to come: only the spinner's row is removed, which is why
        // its index turns invalid.
        m.setRecords(records(1, 5), false);
        QCOMPARE(m.rowCount(), 5);
        QCOMPARE(m.recordCount(), 5);
        QVERIFY(!spinner.isValid());
        // The numeric id 5 is held as the text "5".
        QCOMPARE(m.rowAt(4).key, QStringLiteral("5"));
        QCOMPARE(resets.size(), 0);
    }

    // Its sections and the footer are rows of their own; a friend and a group with one id are two rows.
    void globalSearchKeepsItsSections()
    {
        GlobalSearchModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        GroupSummaryEntity group;
        group.groupId = QStringLiteral("7");
        group.name = QStringLiteral("七");
        // Shares the id "7" with the group on purpose; keyed by id alone, the two rows would
        // collide.
        const FriendEntity seven = rows::friendRow(QStringLiteral("5"), QStringLiteral("7"));
        model.setResults({seven}, {group});
        const int rowsBoth = model.rowCount();
        // The friend, the group, and at least three rows that are not results.
        QVERIFY(rowsBoth >= 5);
        const QPersistentModelIndex last(model.index(rowsBoth - 1, 0));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // The second friend adds one row above the last one, which moves from rowsBoth - 1 to
        // rowsBoth and stays valid.
        model.setResults({seven, rows::friendRow(QStringLiteral("5"), QStringLiteral("8"))}, {group});
        QCOMPARE(resets.size(), 0);
        QCOMPARE(model.rowCount(), rowsBoth + 1);
        QVERIFY(last.isValid());
        QCOMPARE(last.row(), rowsBoth);
        // With no results the titles and the footer go too, by removes and not by a reset.
        model.setResults({}, {});
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(resets.size(), 0);
    }
};

// Supplies main() with the application object. The moc include below is needed because the
// Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestRowModels)
#include "test_row_models.moc"
