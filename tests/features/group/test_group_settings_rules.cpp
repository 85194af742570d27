/*
 * Checks the pure rules behind a group settings page: who ranks and is shown where, what a viewer
 * may do, and which texts and JSON maps come out. Qt Test runs a slot whose name ends in _data
 * first, then the slot of the same name once per row, and QFETCH pulls that row's columns by name
 * and type. The helpers build member maps and flatten results to short strings, so an expected
 * grid or order fits in one table cell. The fixed cast is viewer "5" in group "7", with "1" mostly
 * as owner.
 */
#include "features/group/models/group_member_rows.h"
#include "features/group/models/group_settings_rules.h"
#include "support/rows.h"

#include <QJsonDocument>
#include <QTest>

namespace {

using R = GroupSettingsRules;
using K = GroupGridCell::Kind;

// The viewer's id lies inside the range that members(n) produces, so a list of five or more
// contains the viewer as an ordinary member.
const QString kMe = QStringLiteral("5");

// Malformed text gives a null document and so an empty object, with no error. Some tests below
// read an empty object as "nothing there", so a typo in a row's JSON changes what the row tests
// instead of failing to parse.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Goes through a GroupMemberEntity and the production conversion rather than hand-written JSON, so
// the rules are fed the keys that GroupMemberRows really writes.
QJsonObject memberMap(const QString &id, bool manager = false)
{
    GroupMemberEntity row = rows::member(kMe, QStringLiteral("7"), id);
    row.isManager = manager;
    return GroupMemberRows::memberMap(row);
}

// n members "1" to n, "2" a manager.
QList<QJsonObject> members(int n)
{
    QList<QJsonObject> out;
    // Ids count from 1, so members(1) has no manager, and members(3) gives "1", "2" as manager,
    // "3".
    for (int i = 1; i <= n; ++i)
        out << memberMap(QString::number(i), i == 2);
    return out;
}

// "i" invite, "r" remove, "m" member, "u" mute, "U" unmute.
QString shape(const QList<GroupGridCell> &cells)
{
    // Uses the cell kind as an index into the five letters, so the letters must stay in the order
    // of the Kind enumerators. Reordering the enum changes the strings, and a sixth kind would
    // index past the end.
    QString s;
    for (const GroupGridCell &c : cells)
        s += QStringLiteral("irmuU").at(int(c.kind));
    return s;
}

// Keeps list order, so comparing the result checks the sequence as well as the membership.
QString ids(const QList<QJsonObject> &maps)
{
    QStringList out;
    for (const QJsonObject &m : maps)
        out << GroupMemberRows::idOf(m);
    return out.join(QLatin1Char(','));
}

} // namespace

// Makes the type known to Qt's meta-type system, so that a test table can hold it in a column and
// QFETCH can read it back. It has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(GroupPermissions)

class TestGroupSettingsRules final : public QObject {
    Q_OBJECT

private slots:
    void bareIds_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("bare");
        QTest::addColumn<bool>("numeric");
        QTest::newRow("prefixed") << "group_5" << "5" << true;
        QTest::newRow("bare") << "5" << "5" << true;
        // Repeated prefixes are all stripped, not just the first one.
        QTest::newRow("twice") << "group_group_12" << "12" << true;
        QTest::newRow("text") << "group_abc" << "abc" << false;
        // An empty id stays empty and does not count as numeric.
        QTest::newRow("empty") << "" << "" << false;
    }
    void bareIds()
    {
        QFETCH(QString, argument);
        QFETCH(QString, bare);
        QFETCH(bool, numeric);
        QCOMPARE(R::bareGroupId(argument), bare);
        QCOMPARE(R::isNumericGroupId(R::bareGroupId(argument)), numeric);
    }

    // The grid's cells per viewer, as the page's table has them.
    void gridCells_data()
    {
        QTest::addColumn<int>("memberCount");
        QTest::addColumn<bool>("visitor");
        QTest::addColumn<bool>("ownerOrManager");
        QTest::addColumn<bool>("allowInvite");
        QTest::addColumn<QString>("cells");
        // The four action cells leave room for six of the 20 members, ten cells in total. The
        // actions are split: invite and remove lead, mute and unmute close the grid.
        QTest::newRow("owner of 20") << 20 << false << true << true << "irmmmmmmuU";
        QTest::newRow("owner of 2") << 2 << false << true << true << "irmmuU";
        QTest::newRow("member, invites allowed, 3") << 3 << false << false << true << "immm";
        // One invite cell plus nine members fills the same ten cells.
        QTest::newRow("member, invites allowed, 20") << 20 << false << false << true << "immmmmmmmm";
        QTest::newRow("member, invites forbidden, 3") << 3 << false << false << false << "mmm";
        QTest::newRow("member, invites forbidden, 20") << 20 << false << false << false << "mmmmmmmmmm";
        // Invites are allowed here, yet a visitor gets no invite cell, so all ten cells go to
        // members.
        QTest::newRow("visitor of 20") << 20 << true << false << true << "mmmmmmmmmm";
    }
    void gridCells()
    {
        QFETCH(int, memberCount);
        QFETCH(bool, visitor);
        QFETCH(bool, ownerOrManager);
        QFETCH(bool, allowInvite);
        QFETCH(QString, cells);
        const QList<GroupGridCell> grid = R::gridCells(members(memberCount), visitor, ownerOrManager, allowInvite);
        QCOMPARE(shape(grid), cells);
        QVERIFY(grid.size() <= R::kGridCells);
    }

    void ownerSeesOwnerThenRankOrder()
    {
        // The owner "1" moves to the front and the manager "8" follows. "9" stays before "7" as in
        // the input, which shows that equal ranks keep their order and are not sorted by id.
        QList<QJsonObject> list{memberMap("9"), memberMap("8", true), memberMap("1"), memberMap("7")};
        R::sortMembers(list, QStringLiteral("1"));
        QCOMPARE(ids(list), QStringLiteral("1,8,9,7"));
        // Without an owner id nobody ranks first.
        QList<QJsonObject> unowned{memberMap("9"), memberMap("1"), memberMap("8", true)};
        R::sortMembers(unowned, QString());
        QCOMPARE(ids(unowned), QStringLiteral("8,9,1"));
    }

    void hiddenMembers_data()
    {
        QTest::addColumn<bool>("ownerOrManager");
        QTest::addColumn<bool>("forbid");
        QTest::addColumn<QString>("visible");
        QTest::newRow("open list") << false << false << "1,2,3,4,5";
        // With owner "1", manager "2" and viewer "5", the plain members "3" and "4" drop out. The
        // viewer still sees their own entry.
        QTest::newRow("hidden from a member") << false << true << "1,2,5";
        QTest::newRow("owners and managers see all") << true << true << "1,2,3,4,5";
    }
    void hiddenMembers()
    {
        QFETCH(bool, ownerOrManager);
        QFETCH(bool, forbid);
        QFETCH(QString, visible);
        const QList<QJsonObject> list{memberMap("1"), memberMap("2", true), memberMap("3"), memberMap("4"),
                                      memberMap("5")};
        QCOMPARE(ids(R::visibleMembers(list, QStringLiteral("1"), kMe, ownerOrManager, forbid)), visible);
    }

    void roles_data()
    {
        QTest::addColumn<QString>("ownerId");
        QTest::addColumn<bool>("quit");
        QTest::addColumn<bool>("meListed");
        QTest::addColumn<bool>("meManager");
        QTest::addColumn<QString>("expected"); // owner, manager, visitor as 0/1
        QTest::newRow("owner") << kMe << false << true << false << "100";
        QTest::newRow("manager") << "1" << false << true << true << "010";
        QTest::newRow("member") << "1" << false << true << false << "000";
        QTest::newRow("not listed") << "1" << false << false << false << "001";
        // Having quit outweighs still being in the list: the viewer counts as a visitor.
        QTest::newRow("quit though listed") << "1" << true << true << false << "001";
        // An empty owner id matches nobody, so a listed viewer falls back to plain member.
        QTest::newRow("no owner id") << "" << false << true << false << "000";
    }
    void roles()
    {
        QFETCH(QString, ownerId);
        QFETCH(bool, quit);
        QFETCH(bool, meListed);
        QFETCH(bool, meManager);
        QFETCH(QString, expected);
        // The list is never empty, so "not listed" means a list without the viewer, not one that
        // has yet to load.
        QList<QJsonObject> list{memberMap("1")};
        if (meListed)
            list << memberMap(kMe, meManager);
        const GroupRoles r = R::decideRoles(list, ownerId, quit, kMe, QStringLiteral("小明"));
        QCOMPARE(QStringLiteral("%1%2%3").arg(int(r.owner)).arg(int(r.manager)).arg(int(r.visitor)), expected);
    }

    void myNickname_data()
    {
        QTest::addColumn<QJsonObject>("mine"); // empty: not listed
        QTest::addColumn<QString>("userNickname");
        QTest::addColumn<QString>("expected");
        QTest::newRow("remark first") << obj(R"({"userId":"5","remarkNickName":"群昵称","showNickName":"s"})") << "u"
                                      << "群昵称";
        // A remark that is present but empty is a real value and is shown as empty; the null in
        // the next row falls through to showNickName.
        QTest::newRow("empty remark counts") << obj(R"({"userId":"5","remarkNickName":"","showNickName":"s"})")
                                             << "u" << "";
        QTest::newRow("null remark skipped") << obj(R"({"userId":"5","remarkNickName":null,"showNickName":"s"})")
                                             << "u" << "s";
        QTest::newRow("not listed: my nickname") << QJsonObject() << "小明" << "小明";
        QTest::newRow("nothing at all") << QJsonObject() << "" << "我";
    }
    void myNickname()
    {
        QFETCH(QJsonObject, mine);
        QFETCH(QString, userNickname);
        QFETCH(QString, expected);
        QList<QJsonObject> list{memberMap("1")};
        // The empty object stands for an absent viewer and must not be appended, or the list would
        // hold a member without an id.
        if (!mine.isEmpty())
            list << mine;
        QCOMPARE(R::decideRoles(list, QStringLiteral("1"), false, kMe, userNickname).myNickname, expected);
    }

    // Every flag is read with the tolerant rule; invitations and card sharing default to allowed.
    void permissions_data()
    {
        QTest::addColumn<QJsonObject>("group");
        QTest::addColumn<bool>("ownerOrManager");
        QTest::addColumn<int>("watchedNickBan"); // -1: no row delivered yet
        QTest::addColumn<GroupPermissions>("expected");
        QTest::newRow("defaults") << QJsonObject() << false << -1 << GroupPermissions{};
        // Text, number and boolean forms must read alike: "false" and 0 switch a flag off, "true",
        // 1 and "1" switch it on.
        QTest::newRow("texts and numbers")
            << obj(R"({"isAllowInvite":"false","isAllowShareCard":0,"isForbidViewMembers":"true","isForbidAddFriend":1,"isForbidModifyNick":"1"})")
            << false << -1 << GroupPermissions{false, false, true, true, true};
        // Rank lifts the two allow flags but leaves the view ban set. The exemption for managers
        // is applied in visibleMembers, not here.
        QTest::newRow("manager may invite and share")
            << obj(R"({"isAllowInvite":false,"isAllowShareCard":false,"isForbidViewMembers":true})") << true << -1
            << GroupPermissions{true, true, true, false, false};
        // The group map says banned, but the watched value 0 says not banned, and the watched
        // value wins.
        QTest::newRow("the watch decides the nickname ban") << obj(R"({"isForbidModifyNick":true})") << false << 0
                                                            << GroupPermissions{true, true, false, false, false};
    }
    void permissions()
    {
        QFETCH(QJsonObject, group);
        QFETCH(bool, ownerOrManager);
        QFETCH(int, watchedNickBan);
        QFETCH(GroupPermissions, expected);
        // Folds three states into one int column: -1 becomes no value, 0 false and 1 true.
        const std::optional<bool> watched =
            watchedNickBan < 0 ? std::nullopt : std::optional<bool>(watchedNickBan == 1);
        // An empty object is passed as no group at all, so the "defaults" row tests a missing map
        // rather than a map without keys.
        const std::optional<QJsonObject> map = group.isEmpty() ? std::nullopt : std::optional<QJsonObject>(group);
        QCOMPARE(R::permissions(map, ownerOrManager, watched), expected);
    }

    void countText_data()
    {
        QTest::addColumn<QJsonObject>("group");
        QTest::addColumn<int>("listed");
        QTest::addColumn<QString>("text");
        QTest::newRow("group's count") << obj(R"({"memberCount":30})") << 12 << "12/30人";
        QTest::newRow("count as text") << obj(R"({"memberCount":"30"})") << 12 << "12/30人";
        // Without memberCount the number of listed members serves as the total too, giving 3/3.
        QTest::newRow("no count: the list") << obj(R"({"name":"g"})") << 3 << "3/3人";
    }
    void countText()
    {
        QFETCH(QJsonObject, group);
        QFETCH(int, listed);
        QFETCH(QString, text);
        QCOMPARE(R::countText(listed, group, QStringLiteral("no-cache-entry")), text);
    }

    void notices_data()
    {
        QTest::addColumn<QJsonArray>("notices");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QJsonArray() << "暂无群公告";
        QTest::newRow("first") << QJsonDocument::fromJson(R"([{"content":"a"},{"content":"b"}])").array() << "a";
        // The second notice wins because it is pinned, and its isTop is text, so the pin is read
        // tolerantly as well.
        QTest::newRow("pinned first")
            << QJsonDocument::fromJson(R"([{"content":"a"},{"content":"b","isTop":"true"}])").array() << "b";
        // A notice without content gives the same placeholder as having no notices.
        QTest::newRow("no content") << QJsonDocument::fromJson(R"([{"id":1}])").array() << "暂无群公告";
    }
    void notices()
    {
        QFETCH(QJsonArray, notices);
        QFETCH(QString, text);
        QCOMPARE(R::noticeText(notices), text);
    }

    void memberTaps_data()
    {
        QTest::addColumn<QString>("memberId");
        QTest::addColumn<bool>("memberIsManager");
        QTest::addColumn<bool>("ownerOrManager");
        QTest::addColumn<bool>("forbidAddFriend");
        QTest::addColumn<int>("tap");
        using T = R::MemberTap;
        // The friend ban is on, but tapping oneself still opens the own profile.
        QTest::newRow("myself") << kMe << false << false << true << int(T::selfProfile);
        QTest::newRow("manager viewer") << "9" << false << true << true << int(T::profile);
        // The ban does not cover the owner or a manager as target; with the ban on, a plain member
        // "9" gives avatarOnly to a plain viewer.
        QTest::newRow("the owner") << "1" << false << false << true << int(T::profile);
        QTest::newRow("a manager") << "9" << true << false << true << int(T::profile);
        QTest::newRow("forbidden") << "9" << false << false << true << int(T::avatarOnly);
        QTest::newRow("allowed") << "9" << false << false << false << int(T::profile);
    }
    void memberTaps()
    {
        QFETCH(QString, memberId);
        QFETCH(bool, memberIsManager);
        QFETCH(bool, ownerOrManager);
        QFETCH(bool, forbidAddFriend);
        QFETCH(int, tap);
        QCOMPARE(int(R::memberTap(memberMap(memberId, memberIsManager), kMe, ownerOrManager, QStringLiteral("1"),
                                  forbidAddFriend)),
                 tap);
    }

    void cardTexts_data()
    {
        QTest::addColumn<QJsonObject>("group");
        QTest::addColumn<QString>("cardName");
        QTest::addColumn<QString>("plainName");
        QTest::addColumn<QString>("cardNumber");
        QTest::addColumn<QString>("tileNumber");
        QTest::newRow("remark wins on the card") << obj(R"({"name":"n","remarkGroupName":"r","beautifulMark":"888"})")
                                                 << "r" << "n" << "888" << "888";
        // An empty group remark falls back to the name, unlike a member's empty remark, which is
        // kept.
        QTest::newRow("empty remark, no mark") << obj(R"({"name":"n","remarkGroupName":""})") << "n" << "n" << "7"
                                               << "7";
        // The two numbers differ here: the card replaces an empty mark with the group id "7",
        // while the tile keeps it empty. Both names come from groupName when name is missing.
        QTest::newRow("empty mark") << obj(R"({"groupName":"g","beautifulMark":""})") << "g" << "g" << "7" << "";
        QTest::newRow("nothing") << QJsonObject() << "群聊" << "群聊" << "7" << "7";
    }
    void cardTexts()
    {
        QFETCH(QJsonObject, group);
        QFETCH(QString, cardName);
        QFETCH(QString, plainName);
        QFETCH(QString, cardNumber);
        QFETCH(QString, tileNumber);
        QCOMPARE(R::cardName(group), cardName);
        QCOMPARE(R::plainName(group), plainName);
        QCOMPARE(R::cardNumber(group, QStringLiteral("7")), cardNumber);
        QCOMPARE(R::tileNumber(group, QStringLiteral("7")), tileNumber);
    }

    void localMap()
    {
        // The summary's name is left empty so that the conversation's name has to fill in.
        GroupSummaryEntity summary = rows::group(kMe, QStringLiteral("7"), {.name = QString()});
        summary.isTop = true;
        // Without a summary isApply comes out true, so a false here proves that a stored false is
        // not mistaken for a missing value.
        summary.isApply = false;
        // Level 0 counts as unset and gives way to the conversation's memberLevel, 2.
        summary.groupLevel = 0;
        SessionEntity session = rows::session(kMe, QStringLiteral("group_7"), {.name = QStringLiteral("会话名")});
        session.memberLevel = 2;
        session.headImage = QStringLiteral("http://h/s.png");
        const QJsonObject m = R::localGroupMap(summary, session, QStringLiteral("7"));
        QCOMPARE(m.value(QLatin1String("name")), QJsonValue(QStringLiteral("会话名")));
        QCOMPARE(m.value(QLatin1String("headImage")), QJsonValue(QStringLiteral("http://h/s.png")));
        QCOMPARE(m.value(QLatin1String("groupLevel")), QJsonValue(2));
        QCOMPARE(m.value(QLatin1String("isTop")), QJsonValue(true));
        QCOMPARE(m.value(QLatin1String("isApply")), QJsonValue(false));
        QCOMPARE(m.value(QLatin1String("isAllowInvite")), QJsonValue(true));

        // Without a summary the conversation and the defaults speak.
        const QJsonObject bare = R::localGroupMap(std::nullopt, std::nullopt, QStringLiteral("7"));
        QCOMPARE(bare.value(QLatin1String("name")), QJsonValue(QStringLiteral("群聊")));
        QCOMPARE(bare.value(QLatin1String("id")), QJsonValue(QStringLiteral("7")));
        QCOMPARE(bare.value(QLatin1String("isApply")), QJsonValue(true));
        QCOMPARE(bare.value(QLatin1String("isForbidAddFriend")), QJsonValue(false));
    }

    void groupCard()
    {
        const QJsonObject numeric =
            R::groupCardContent(obj(R"({"name":"n","headImage":"h","headImageThumb":"t"})"), QStringLiteral("7"));
        // The numeric id "7" becomes the JSON number 7, which QJsonObject does not treat as equal
        // to the text "7". The thumbnail is preferred over the full image.
        QCOMPARE(numeric, obj(R"({"groupId":7,"groupName":"n","headImage":"t"})"));
        // An id that is not numeric stays text, and a missing group still yields all three keys,
        // with a placeholder name and an empty image.
        QCOMPARE(R::groupCardContent(std::nullopt, QStringLiteral("x")),
                 obj(R"({"groupId":"x","groupName":"群聊","headImage":""})"));
    }

    void upgradeOptions_data()
    {
        QTest::addColumn<QJsonObject>("membership");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("level");
        // The limit is added in brackets when present, and the level is read from text: "2" gives
        // 2.
        QTest::newRow("named with limit") << obj(R"({"memberName":"SVIP","groupMemberLimit":2000,"memberLevel":"2"})")
                                          << "SVIP (2000人)" << qint64(2);
        QTest::newRow("unnamed") << obj(R"({"memberLevel":1})") << "会员群" << qint64(1);
        // A missing level gives 0, and without a limit the label is the bare name.
        QTest::newRow("no level") << obj(R"({"memberName":"VIP"})") << "VIP" << qint64(0);
    }
    void upgradeOptions()
    {
        QFETCH(QJsonObject, membership);
        QFETCH(QString, label);
        QFETCH(qint64, level);
        QCOMPARE(R::upgradeOptionLabel(membership), label);
        QCOMPARE(R::upgradeLevelOf(membership), level);
    }
};

// Generates main(), which runs the private slots. The class has Q_OBJECT inside a .cpp file, so
// the generated moc code must be included after its definition.
QTEST_MAIN(TestGroupSettingsRules)
#include "test_group_settings_rules.moc"
