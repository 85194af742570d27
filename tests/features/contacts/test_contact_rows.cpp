/*
 * Checks how friends, groups and blacklist entries become one flat list of display rows, and how
 * the list model applies such a list. Most slots call friendRows or groupRows on hand-built input
 * and compare a short text form of the result or single fields of a row. The last two feed
 * ContactsListModel and watch its signals. Each slot builds its own input, so none depends on
 * another.
 */
#include "features/contacts/widgets/contacts_list_model.h"
#include "support/rows.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// Owner of the fixture rows and at the same time the id that friendRows has to leave out of the
// list. Other test ids must not equal it by accident.
const QString kMe = QStringLiteral("5");

// Without a group argument the friend carries no group id at all, which is distinct from group 0,
// though both belong in the default section.
FriendEntity person(const QString &id, OptInt group = std::nullopt, bool special = false)
{
    FriendEntity f = rows::friendRow(kMe, id, {.groupId = group});
    f.isSpecialCare = special;
    return f;
}

// The rows as "title|counter" for headers, "section:id" for people and the key for groups.
QStringList shape(const QList<ContactRow> &rows)
{
    QStringList out;
    for (const ContactRow &r : rows) {
        // There is no default branch, so a new kind would add nothing to the text and go unnoticed
        // until it gets a case here.
        switch (r.kind) {
        case ContactRow::Kind::header:
            out << QStringLiteral("%1|%2").arg(r.title, r.counter);
            break;
        case ContactRow::Kind::loadMore:
            out << QStringLiteral("more");
            break;
        case ContactRow::Kind::person:
            // The section is part of the text because one person can be listed twice, as
            // "special:1" and "group7:1".
            out << r.section + QLatin1Char(':') + r.id;
            break;
        case ContactRow::Kind::group:
            out << r.key;
        }
    }
    return out;
}

// Sets only the account and leaves the rest at the struct's defaults. Slots rely on these for
// which sections start open and for a default count that has not arrived.
contact_rows::FriendsInput input()
{
    contact_rows::FriendsInput in;
    in.me = kMe;
    return in;
}

} // namespace

class TestContactRows final : public QObject {
    Q_OBJECT

private slots:
    void placesFriendsInSections()
    {
        contact_rows::FriendsInput in = input();
        in.groups = {rows::friendGroup(kMe, 7, QStringLiteral("同事"))};
        // A custom group starts closed, so group 7 has to be named here for its people to appear
        // as rows.
        in.expandedFriendGroupIds = {7};
        in.friends = {person(QStringLiteral("1"), 7, true), // special care and in a group
                      person(QStringLiteral("2"), 7),
                      person(QStringLiteral("3"), 99), // its group is gone
                      person(QStringLiteral("4"), 0),
                      person(QStringLiteral("6")),    // blacklisted
                      person(kMe),                     // the account itself
                      person(QStringLiteral("8"))};
        // Index 6 is the friend with id 8, so this number has to follow if the list above is
        // reordered. A deleted friend appears in no section.
        in.friends[6].deleted = true;
        // Friend 6 is in both lists, and the blacklist wins: 6 appears there and not among the
        // default friends.
        in.blacklist = {rows::blocked(kMe, QStringLiteral("6"), QStringLiteral("拉黑的人"))};
        // Equals the two default friends loaded, 3 and 4, so no load-more row is expected.
        in.defaultCount = 2;
        // The order of the sections is checked too: special care, custom groups, default,
        // blacklist. Friend 3 points to the missing group 99 and falls into the default section,
        // since dropping it would hide a friend.
        QCOMPARE(shape(contact_rows::friendRows(in)),
                 (QStringList{"特别关心|1", "special:1", "同事|2", "group7:1", "group7:2", "我的好友|2", "default:3",
                              "default:4", "黑名单|1", "blacklist:6"}));
    }

    void customGroupsStartClosedAndCollapsedSectionsHideRows()
    {
        contact_rows::FriendsInput in = input();
        in.groups = {rows::friendGroup(kMe, 7, QStringLiteral("同事"))};
        // Friend 1 is counted in the header of group 7 although the group is closed and shows no
        // row.
        in.friends = {person(QStringLiteral("1"), 7), person(QStringLiteral("2"))};
        // The default header takes this stored count, so it says 5 with a single friend loaded.
        in.defaultCount = 5; // more in the store than loaded
        in.myFriendsExpanded = false;
        // Collapsing "我的好友" hides the load-more row too; an empty section keeps its header without figure.
        QCOMPARE(shape(contact_rows::friendRows(in)), (QStringList{"特别关心|", "同事|1", "我的好友|5", "黑名单|"}));
    }

    void loadMoreWhileTheStoreHoldsMore_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("personRows");
        QTest::addColumn<bool>("more");
        QTest::newRow("first page") << 50 << "我的好友|120" << 50 << true;
        QTest::newRow("second page") << 100 << "我的好友|120" << 100 << true;
        // With 120 loaded of 120 nothing is left to fetch, so the load-more row disappears while
        // the header figure stays the same.
        QTest::newRow("all") << 120 << "我的好友|120" << 120 << false;
    }
    void loadMoreWhileTheStoreHoldsMore()
    {
        QFETCH(int, loaded);
        QFETCH(QString, header);
        QFETCH(int, personRows);
        QFETCH(bool, more);
        contact_rows::FriendsInput in = input();
        // Ids from 1000 upwards stay clear of the account id 5, which would be left out and make
        // the count one short.
        for (int i = 0; i < loaded; ++i)
            in.friends << person(QString::number(1000 + i));
        in.defaultCount = 120;
        const QStringList s = shape(contact_rows::friendRows(in));
        QVERIFY(s.contains(header));
        // Counting by prefix leaves out the headers and the load-more row, so 50 loaded friends
        // give 50 although the list is longer.
        QCOMPARE(int(std::count_if(s.begin(), s.end(), [](const QString &k) { return k.startsWith("default:"); })),
                 personRows);
        QCOMPARE(s.contains(QStringLiteral("more")), more);
    }

    void defaultFigure_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("figure");
        QTest::newRow("friendLimit") << QByteArray(R"({"friendLimit":500})") << "37/500";
        QTest::newRow("as text") << QByteArray(R"({"friendLimit":"500"})") << "37/500";
        // friendCountLimit is read when friendLimit is missing.
        QTest::newRow("fallback key") << QByteArray(R"({"friendCountLimit":200})") << "37/200";
        QTest::newRow("no limit") << QByteArray(R"({"nickname":"x"})") << "37";
        QTest::newRow("not a number") << QByteArray(R"({"friendLimit":"many"})") << "37";
        // A limit is shown only when it is positive. Zero, like a missing or unreadable one,
        // leaves the bare "37" and not "37/0".
        QTest::newRow("zero") << QByteArray(R"({"friendLimit":0})") << "37";
    }
    void defaultFigure()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, figure);
        contact_rows::FriendsInput in = input();
        for (int i = 0; i < 37; ++i)
            in.friends << person(QString::number(100 + i));
        // The lookup below compares whole elements, so a header ending in "37/500" does not pass
        // for an expected "37".
        in.profile = QJsonDocument::fromJson(profile).object();
        // A count that has not arrived counts the listed friends.
        QVERIFY(shape(contact_rows::friendRows(in)).contains(QStringLiteral("我的好友|") + figure));
    }

    void personText_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("showNickName");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("idLine");
        QTest::addColumn<bool>("official");
        // The first three rows pin the order of names: remark, then showNickName, then nickname.
        // An empty text counts as missing and passes the choice on.
        QTest::newRow("remark first") << "9" << "n" << "s" << "r" << "" << "r" << "ID: 9" << false;
        // A mark of "0" means there is none, so the line shows id 9. In the next row "888"
        // replaces the id.
        QTest::newRow("show name next") << "9" << "n" << "s" << "" << "0" << "s" << "ID: 9" << false;
        QTest::newRow("nickname last") << "9" << "n" << "" << "" << "888" << "n" << "ID: 888" << false;
        // Reserved ids alone make a row official. The two rows below use official-sounding names
        // with id 9 and must stay unmarked.
        QTest::newRow("reserved id is official") << "2" << "客服" << "" << "" << "" << "客服" << "ID: 2" << true;
        QTest::newRow("a chosen name is not") << "9" << "官方客服" << "" << "" << "" << "官方客服" << "ID: 9" << false;
        QTest::newRow("nor the team name") << "9" << "Orvane团队" << "" << "" << "" << "Orvane团队" << "ID: 9" << false;
    }
    void personText()
    {
        QFETCH(QString, id);
        QFETCH(QString, nickname);
        QFETCH(QString, showNickName);
        QFETCH(QString, remark);
        QFETCH(QString, mark);
        QFETCH(QString, name);
        QFETCH(QString, idLine);
        QFETCH(bool, official);
        FriendEntity f = person(id);
        f.nickname = nickname;
        f.showNickName = showNickName;
        f.remarkNickName = remark;
        // An empty cell becomes an absent value, so that a missing mark is tested apart from the
        // text "0".
        f.beautifulMark = mark.isEmpty() ? OptText() : OptText(mark);
        contact_rows::FriendsInput in = input();
        in.friends = {f};
        const QList<ContactRow> rows = contact_rows::friendRows(in);
        // With one ungrouped friend the rows are the special-care header, the default header and
        // the person, hence index 2. A custom group in the input would shift it.
        const ContactRow &row = rows.at(2);
        QCOMPARE(row.title, name);
        QCOMPARE(contact_rows::idLineOf(row), idLine);
        QCOMPARE(row.isOfficial, official);
    }

    void blacklistEntryWithoutNameShowsItsId()
    {
        contact_rows::FriendsInput in = input();
        BlacklistEntity b = rows::blocked(kMe, QStringLiteral("77"));
        b.beautifulMark = QStringLiteral("0");
        in.blacklist = {b};
        // The blacklist is the last section and starts open, so the last row is its only entry.
        const ContactRow row = contact_rows::friendRows(in).last();
        QCOMPARE(row.title, QStringLiteral("77"));
        QCOMPARE(contact_rows::idLineOf(row), QStringLiteral("ID: 77"));
        QVERIFY(row.blocked);
    }

    void groupSections()
    {
        contact_rows::GroupsInput in;
        in.me = kMe;
        GroupSummaryEntity mine = rows::group(kMe, QStringLiteral("group_123"), {.name = QStringLiteral("名")});
        // Ownership decides the section: this group goes under the created ones, the others under
        // the joined ones.
        mine.ownerId = kMe;
        mine.beautifulMark = QStringLiteral("0");
        mine.headImage = QStringLiteral("http://127.0.0.1/a.png");
        GroupSummaryEntity other = rows::group(kMe, QStringLiteral("9"));
        other.remarkGroupName = QStringLiteral("备注");
        GroupSummaryEntity left = rows::group(kMe, QStringLiteral("10"), {.quit = true});
        in.groups = {mine, other, left};
        const QList<ContactRow> rows = contact_rows::groupRows(in);
        // The created header shows a limit of 4 though the input sets none, while the joined
        // header shows its count alone. The group that was quit is neither listed nor counted.
        QCOMPARE(shape(rows), (QStringList{"我创建的群|1/4", "group_group_123", "我加入的群|1", "group_9"}));
        QCOMPARE(contact_rows::idLineOf(rows.at(1)), QStringLiteral("ID: 123"));
        QCOMPARE(rows.at(1).avatarUrl, QStringLiteral("http://127.0.0.1/a.png"));
        // The key puts "group_" before the stored id whatever its form, so "group_123" becomes
        // "group_group_123" and "9" becomes "group_9". Only the visible id line strips the prefix.
        QCOMPARE(rows.at(1).selectionKey, QStringLiteral("group_group_123"));
        QCOMPARE(rows.at(3).title, QStringLiteral("备注"));
        QVERIFY(rows.at(3).avatarUrl.isEmpty()); // the seeded placeholder

        in.createdExpanded = false;
        in.joinedExpanded = false;
        // Closed sections keep their figures, so the counts do not depend on the rows shown.
        QCOMPARE(shape(contact_rows::groupRows(in)), (QStringList{"我创建的群|1/4", "我加入的群|1"}));
        in.groups = {left};
        // Unlike friendRows, which keeps the headers of empty sections, groupRows returns nothing
        // when no group is left.
        QVERIFY(contact_rows::groupRows(in).isEmpty()); // only quit groups: the empty state
    }

    void modelAppliesRowsInPlace()
    {
        ContactsListModel model;
        // Attached before the first fill, so that wrong row counts, indexes or signal orders in
        // any later change become test failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        contact_rows::FriendsInput in = input();
        in.friends = {person(QStringLiteral("1")), person(QStringLiteral("2"))};
        model.setFriends(in);
        // The spies start after the first fill, so they record only what the second setFriends
        // does.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        in.friends.insert(1, person(QStringLiteral("3")));
        model.setFriends(in);
        QCOMPARE(resets.count(), 0);
        // A single insertion and no reset means the update is applied as a difference, which lets
        // a view keep its scroll position and selection.
        QCOMPARE(inserted.count(), 1);
        // Two headers take rows 0 and 1 and friend 1 takes row 2, so the inserted friend 3 is at
        // 3.
        QCOMPARE(model.rowOf(QStringLiteral("3")), 3); // default rows are keyed by the bare id
        model.setSelectedId(QStringLiteral("3"));
        QVERIFY(model.isSelected(3));
        QVERIFY(!model.isSelected(2));
    }

    // Rows are derived when read: one read before a change must show the change and be announced.
    void modelRefreshesARowReadBeforeItsFriendChanged()
    {
        ContactsListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        contact_rows::FriendsInput in = input();
        in.friends = {person(QStringLiteral("1")), person(QStringLiteral("2"))};
        model.setFriends(in);
        const int row = model.rowOf(QStringLiteral("1"));
        // This read matters beyond the later comparison: it makes the model derive the row once
        // before the friend changes.
        const QString before = model.rowAt(row).title;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        in.friends[0].remarkNickName = QStringLiteral("老同学");
        model.setFriends(in);
        QCOMPARE(changed.count(), 1);
        // The first argument of dataChanged is the top-left index, which has to be the edited
        // friend's row.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), row);
        QCOMPARE(model.rowAt(row).title, QStringLiteral("老同学"));
        // Shows that the title really changed and that the fixture's name was not already the new
        // remark.
        QVERIFY(before != QStringLiteral("老同学"));
        // The input is the model's own: the caller's copy may go.
        in = input();
        QCOMPARE(model.rowAt(row).title, QStringLiteral("老同学"));
    }
};

QTEST_MAIN(TestContactRows)
#include "test_contact_rows.moc"
