#include "core/database/contact_store.h"
#include "core/database/group_store.h"
#include "db_test_support.h"
#include "support/rows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("5");

QJsonObject obj(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", qPrintable(json));
    return doc.object();
}

// A stored group whose every column differs from what a new row would take.
GroupSummaryEntity fullGroup(const QString &groupId)
{
    GroupSummaryEntity g = rows::group(kMe, groupId, {.name = QStringLiteral("Name")});
    g.ownerId = QStringLiteral("77");
    g.showGroupName = QStringLiteral("Shown");
    g.headImage = QStringLiteral("h.png");
    g.headImageThumb = QStringLiteral("t.png");
    g.remarkGroupName = QStringLiteral("my remark");
    g.remarkNickName = QStringLiteral("my nick");
    g.isTop = true;
    g.quit = true;
    g.memberVersion = 4;
    g.beautifulMark = QStringLiteral("888");
    g.isBfType = 2;
    g.groupLevel = 3;
    g.isAllMuted = true;
    g.isAllowInvite = false;
    g.isAllowShareCard = false;
    g.isForbidSave = true;
    g.isAllowSearchGroup = false;
    g.isApply = false;
    g.updatedAt = QDateTime::fromSecsSinceEpoch(1000);
    return g;
}

QStringList memberIds(const QList<GroupMemberEntity> &rows)
{
    QStringList out;
    for (const GroupMemberEntity &m : rows)
        out << m.memberUserId;
    out.sort();
    return out;
}

QStringList groupIds(const QList<GroupSummaryEntity> &rows)
{
    QStringList out;
    for (const GroupSummaryEntity &g : rows)
        out << g.groupId;
    return out;
}

} // namespace

class TestGroupStore final : public QObject, private StoreFixture {
    Q_OBJECT


    void upsert(const QString &groupId, const QString &json)
    {
        const QJsonObject map = obj(json);
        run([=](SqlConnection &c) { GroupStore::updateGroupSummaryFromMap(c, kMe, groupId, map); });
    }

    std::optional<GroupSummaryEntity> summary(const QString &groupId)
    {
        return run([=](SqlConnection &c) { return GroupStore::getGroupSummary(c, kMe, groupId); });
    }

    template<typename Row>
    void insert(const Row &row)
    {
        run([row](SqlConnection &c) { rows::insert(c, row); });
    }

    QList<GroupMemberEntity> members(const QString &groupId)
    {
        return run([=](SqlConnection &c) { return GroupStore::getGroupMembers(c, kMe, groupId); });
    }

    QStringList storedMemberIds(const QString &groupId)
    {
        return memberIds(run([=](SqlConnection &c) {
            return selectRows<GroupMembersTable>(c, "WHERE \"group_id\" = ?", groupId);
        }));
    }

private slots:
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    // ---- JSON upsert

    void existingGroupKeepsWhatTheMapLacks()
    {
        insert(fullGroup("1"));
        upsert("1", R"({"groupId": "1", "isForbidForward": true})");
        const auto g = summary("1");
        QVERIFY(g);
        // The permission flags take the map's value or their default.
        QVERIFY(g->isForbidForward);
        QVERIFY(!g->isAllMuted);
        QVERIFY(g->isAllowInvite && g->isAllowShareCard && g->isAllowSearchGroup && g->isApply);
        QVERIFY(!g->isForbidSave && !g->isForbidCollect && !g->isForbidViewMembers && !g->isForbidAddFriend
                && !g->isForbidModifyNick && !g->isCloseMemberChangeNotice);
        // Everything else stays.
        GroupSummaryEntity expected = fullGroup("1");
        expected.isForbidForward = true;
        expected.isAllMuted = false;
        expected.isAllowInvite = expected.isAllowShareCard = expected.isAllowSearchGroup = expected.isApply = true;
        expected.isForbidSave = false;
        QCOMPARE(*g, expected);
    }

    // New rows read the three flags like existing ones do.
    void groupFlagsOnNewAndExistingRows_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("allMuted");
        QTest::addColumn<bool>("allowInvite");
        QTest::addColumn<bool>("allowShareCard");
        const QString set = R"({"isAllMuted": true, "isAllowInvite": false, "isAllowShareCard": "0"})";
        const QString texts = R"({"isAllMuted": " TRUE ", "isAllowInvite": 0, "isAllowShareCard": "yes"})";
        QTest::newRow("new, set") << false << set << true << false << false;
        QTest::newRow("existing, set") << true << set << true << false << false;
        QTest::newRow("new, texts and numbers") << false << texts << true << false << false;
        QTest::newRow("new, absent") << false << "{}" << false << true << true;
        QTest::newRow("existing, absent resets") << true << "{}" << false << true << true;
        QTest::newRow("existing, null") << true << R"({"isAllMuted": null, "isAllowInvite": null})" << false << true
                                        << true;
    }
    void groupFlagsOnNewAndExistingRows()
    {
        QFETCH(bool, existing);
        QFETCH(QString, json);
        QFETCH(bool, allMuted);
        QFETCH(bool, allowInvite);
        QFETCH(bool, allowShareCard);
        if (existing)
            insert(fullGroup("1"));
        upsert("1", json);
        const auto g = summary("1");
        QCOMPARE(g->isAllMuted, allMuted);
        QCOMPARE(g->isAllowInvite, allowInvite);
        QCOMPARE(g->isAllowShareCard, allowShareCard);
    }

    void newRowColumns_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("thumb");
        QTest::newRow("no owner, no name") << R"({"headImage": "h.png"})" << kMe << "" << "h.png";
        QTest::newRow("sender owns") << R"({"sendId": 8, "groupName": "G", "headImageThumb": "t.png"})" << "8" << "G"
                                     << "t.png";
        QTest::newRow("owner first, show name first")
            << R"({"ownerId": "7", "sendId": "8", "name": "N", "showGroupName": "S"})" << "7" << "S" << "";
        QTest::newRow("null owner skipped") << R"({"ownerId": null, "sendId": "8", "name": "N"})" << "8" << "N" << "";
    }
    void newRowColumns()
    {
        QFETCH(QString, json);
        QFETCH(QString, owner);
        QFETCH(QString, name);
        QFETCH(QString, thumb);
        upsert("1", json);
        const auto g = summary("1");
        QCOMPARE(g->ownerId, owner);
        QCOMPARE(g->name, name);
        QCOMPARE(g->showGroupName, name);
        QCOMPARE(g->headImageThumb, thumb);
        QCOMPARE(g->remarkGroupName, std::nullopt);
        QVERIFY(!g->quit && !g->isTop && g->memberVersion == 0);
    }

    void existingRowColumns()
    {
        insert(fullGroup("1"));
        upsert("1", R"({"ownerId": "99", "name": "Renamed", "headImage": "", "headImageThumb": "",
                        "remarkGroupName": "r2", "beautifulMark": null, "groupLevel": "7"})");
        auto g = summary("1");
        QCOMPARE(g->ownerId, QStringLiteral("77"));
        QCOMPARE(g->name, QStringLiteral("Renamed"));
        QCOMPARE(g->showGroupName, QStringLiteral("Shown"));
        QCOMPARE(g->headImage, QStringLiteral("h.png"));
        QCOMPARE(g->headImageThumb, QStringLiteral("t.png"));
        QCOMPARE(g->remarkGroupName, OptText(QStringLiteral("r2")));
        QCOMPARE(g->remarkNickName, OptText(QStringLiteral("my nick")));
        QCOMPARE(g->beautifulMark, OptText(QStringLiteral("888")));
        QCOMPARE(g->groupLevel, qint64(7));
        QCOMPARE(g->isBfType, qint64(2));

        upsert("1", R"({"headImage": "new.png", "showGroupName": "", "name": ""})");
        g = summary("1");
        QCOMPARE(g->headImage, QStringLiteral("new.png"));
        QCOMPARE(g->headImageThumb, QStringLiteral("new.png"));
        QCOMPARE(g->name, QStringLiteral("Renamed"));
        QCOMPARE(g->showGroupName, QString());
    }

    void quitReadings_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("storedQuit");
        QTest::addColumn<bool>("quit");
        QTest::newRow("isQuit text 1") << R"({"isQuit": "1"})" << false << true;
        QTest::newRow("quit null clears") << R"({"quit": null, "isQuit": true})" << true << false;
        QTest::newRow("neither keeps") << R"({})" << true << true;
        QTest::newRow("quit false brings back") << R"({"quit": false})" << true << false;
    }
    void quitReadings()
    {
        QFETCH(QString, json);
        QFETCH(bool, storedQuit);
        QFETCH(bool, quit);
        GroupSummaryEntity g = fullGroup("1");
        g.quit = storedQuit;
        insert(g);
        upsert("1", json);
        QCOMPARE(summary("1")->quit, quit);
    }

    void kindAndLevelMirrorIntoConversation_data()
    {
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<qint64>("level");
        QTest::newRow("null kind stores 0") << "1"
                                            << R"({"isBfType": null, "groupLevel": 4})" << qint64(0) << qint64(4);
        QTest::newRow("absent keeps") << "1" << R"({"name": "x"})" << qint64(2) << qint64(3);
        QTest::newRow("prefixed id, text values") << "group_1" << R"({"isBfType": "5", "groupLevel": "x"})"
                                                  << qint64(5) << qint64(0);
    }
    void kindAndLevelMirrorIntoConversation()
    {
        QFETCH(QString, groupId);
        QFETCH(QString, json);
        QFETCH(qint64, kind);
        QFETCH(qint64, level);
        GroupSummaryEntity g = fullGroup(groupId);
        insert(g);
        SessionEntity s = rows::session(kMe, "group_1", {.time = 1, .unreadCount = 6});
        s.isBfType = 2;
        s.memberLevel = 3;
        s.updatedAt = QDateTime::fromSecsSinceEpoch(1000);
        insert(s);
        upsert(groupId, json);
        QCOMPARE(summary(groupId)->isBfType, kind);
        QCOMPARE(summary(groupId)->groupLevel, level);
        const auto session = run([](SqlConnection &c) { return selectOne<SessionsTable>(c, ""); });
        QCOMPARE(session->isBfType, kind);
        QCOMPARE(session->memberLevel, level);
        QCOMPARE(session->unreadCount, qint64(6));
        QVERIFY(session->updatedAt > s.updatedAt);
    }

    void noConversationIsCreated()
    {
        upsert("1", R"({"name": "G", "isBfType": 1})");
        QCOMPARE(run([](SqlConnection &c) { return countRows<SessionsTable>(c); }), qint64(0));
    }

    // ---- summary reads

    void groupListOrderAndSearch()
    {
        for (const char *id : {"9", "10", "2", "11", "left"}) {
            GroupSummaryEntity g = fullGroup(id);
            g.isTop = QString(id) == QLatin1String("11");
            g.quit = QString(id) == QLatin1String("left");
            g.name = QStringLiteral("Team ") + id;
            g.showGroupName = QStringLiteral("show ") + id;
            g.remarkGroupName = QString(id) == QLatin1String("2") ? OptText(QStringLiteral("100%_mine")) : OptText();
            insert(g);
        }
        GroupSummaryEntity other = fullGroup("3");
        other.userId = QStringLiteral("6");
        insert(other);

        QList<QStringList> seen;
        _db->worker().watch(
            this, {GroupSummariesTable::tableName}, [](SqlConnection &c) { return GroupStore::getGroupList(c, kMe); },
            [&](const QList<GroupSummaryEntity> &rows) { seen << groupIds(rows); });
        QTRY_COMPARE(seen, (QList<QStringList>{{"11", "10", "2", "9"}}));
        run([](SqlConnection &c) { GroupStore::markGroupAsQuit(c, kMe, "10"); });
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), (QStringList{"11", "2", "9"}));
        QCOMPARE(run([](SqlConnection &c) { return GroupStore::getAllGroups(c, kMe); }).size(), 5);
        QVERIFY(summary("left"));

        const auto search = [&](const QString &keyword) {
            return groupIds(run([=](SqlConnection &c) { return GroupStore::searchGroupsByKeyword(c, kMe, keyword); }));
        };
        QCOMPARE(search(" TEAM 1 "), (QStringList{"11"})); // 10 has left
        QCOMPARE(search("SHOW 9"), QStringList{"9"});
        QCOMPARE(search("%_"), QStringList{"2"});
        QCOMPARE(search("left"), QStringList());
        QCOMPARE(search("  "), QStringList());
        QCOMPARE(search("1"), (QStringList{"11", "2"})); // by name: "Team 11" < "Team 2"
    }

    void singleFlagSetters()
    {
        insert(fullGroup("1"));
        insert(fullGroup("2"));
        insert(rows::member(kMe, "1", "8"));
        insert(rows::member(kMe, "2", "8"));
        run([](SqlConnection &c) {
            GroupStore::updateGroupAllMuted(c, kMe, "1", false);
            GroupStore::updateGroupForbidModifyNick(c, kMe, "1", true);
            GroupStore::updateGroupAllowShareCard(c, kMe, "1", true);
            GroupStore::updateGroupAllowInvite(c, kMe, "1", true);
            GroupStore::updateGroupMemberMuted(c, kMe, "1", "8", true);
            GroupStore::updateGroupMemberManager(c, kMe, "1", "8", true);
        });
        GroupSummaryEntity expected = fullGroup("1");
        expected.isAllMuted = false;
        expected.isForbidModifyNick = true;
        expected.isAllowShareCard = true;
        expected.isAllowInvite = true;
        QCOMPARE(*summary("1"), expected);
        QCOMPARE(*summary("2"), fullGroup("2"));
        const auto member = run([](SqlConnection &c) { return GroupStore::getGroupMember(c, kMe, "1", "8"); });
        QVERIFY(member->isMuted);
        QVERIFY(member->isManager);
        const auto elsewhere = run([](SqlConnection &c) { return GroupStore::getGroupMember(c, kMe, "2", "8"); });
        QVERIFY(!elsewhere->isMuted);
        QVERIFY(!elsewhere->isManager);
    }

    // ---- members

    void memberWrites()
    {
        insert(rows::member(kMe, "1", "a", {.version = 1}));
        insert(rows::member(kMe, "1", "b", {.version = 1}));
        insert(rows::member(kMe, "2", "a", {.version = 1}));
        GroupMemberEntity changed = rows::member(kMe, "1", "b", {.version = 2});
        changed.showNickName = QStringLiteral("changed");
        run([=](SqlConnection &c) {
            GroupStore::saveGroupMembers(c, {changed, rows::member(kMe, "1", "c", {.version = 2})});
        });
        QCOMPARE(storedMemberIds("1"), (QStringList{"a", "b", "c"}));
        QCOMPARE(run([](SqlConnection &c) { return GroupStore::getGroupMember(c, kMe, "1", "b"); })->showNickName,
                 QStringLiteral("changed"));

        run([](SqlConnection &c) { GroupStore::deleteGroupMembers(c, kMe, "1", {}); });
        QCOMPARE(storedMemberIds("1"), (QStringList{"a", "b", "c"}));
        run([](SqlConnection &c) { GroupStore::deleteGroupMembers(c, kMe, "1", {"a", "c", "zz"}); });
        QCOMPARE(storedMemberIds("1"), QStringList{"b"});

        run([](SqlConnection &c) {
            GroupStore::replaceGroupMembers(c, kMe, "1", {rows::member(kMe, "1", "x"), rows::member(kMe, "1", "y")});
        });
        QCOMPARE(storedMemberIds("1"), (QStringList{"x", "y"}));
        run([](SqlConnection &c) { GroupStore::replaceGroupMembers(c, kMe, "1", {}); });
        QCOMPARE(storedMemberIds("1"), QStringList());
        QCOMPARE(storedMemberIds("2"), QStringList{"a"});
    }

    void replaceIsAtomic()
    {
        insert(rows::member(kMe, "1", "a"));
        insert(rows::member(kMe, "1", "b"));
        QList<QStringList> seen;
        _db->worker().watch(
            this, {GroupMembersTable::tableName},
            [](SqlConnection &c) { return GroupStore::getGroupMembers(c, kMe, "1"); },
            [&](const QList<GroupMemberEntity> &rows) { seen << memberIds(rows); });
        QTRY_COMPARE(seen.size(), 1);
        run([](SqlConnection &c) {
            GroupStore::replaceGroupMembers(c, kMe, "1", {rows::member(kMe, "1", "c"), rows::member(kMe, "1", "d")});
        });
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen, (QList<QStringList>{{"a", "b"}, {"c", "d"}}));

        // A failure midway leaves the earlier members whole.
        run([](SqlConnection &c) {
            c.executeRaw("CREATE TEMP TRIGGER fail_boom BEFORE INSERT ON group_members WHEN NEW.member_user_id = "
                         "'boom' BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
        });
        QVERIFY_THROWS_EXCEPTION(std::exception, run([](SqlConnection &c) {
                                     GroupStore::replaceGroupMembers(
                                         c, kMe, "1", {rows::member(kMe, "1", "e"), rows::member(kMe, "1", "boom")});
                                 }));
        QCOMPARE(storedMemberIds("1"), (QStringList{"c", "d"}));
    }

    void friendOverride_data()
    {
        QTest::addColumn<QString>("friendJson");
        QTest::addColumn<QString>("showNickName");
        QTest::addColumn<OptText>("remark");
        QTest::newRow("no friend") << "" << "member 9" << OptText(QStringLiteral("member remark"));
        QTest::newRow("friend with empty remark")
            << R"({"friendId": "9", "nickName": "Friend", "remarkNickName": ""})" << "Friend"
            << OptText(QStringLiteral("member remark"));
        QTest::newRow("friend remark") << R"({"friendId": "9", "nickName": "Friend", "remarkNickName": "Bobby"})"
                                       << "Friend" << OptText(QStringLiteral("Bobby"));
        QTest::newRow("friend without nickname") << R"({"friendId": "9", "remarkNickName": "Bobby"})" << "member 9"
                                                 << OptText(QStringLiteral("Bobby"));
        QTest::newRow("deleted friend still joins")
            << R"({"friendId": "9", "nickName": "Friend", "deleted": true})" << "Friend"
            << OptText(QStringLiteral("member remark"));
    }
    void friendOverride()
    {
        QFETCH(QString, friendJson);
        QFETCH(QString, showNickName);
        QFETCH(OptText, remark);
        GroupMemberEntity m = rows::member(kMe, "1", "9");
        m.remarkNickName = QStringLiteral("member remark");
        insert(m);
        if (!friendJson.isEmpty()) {
            const QJsonObject json = obj(friendJson);
            run([=](SqlConnection &c) { ContactStore::saveFriendFromJson(c, kMe, json); });
        }
        // Another account's friend row never joins.
        run([](SqlConnection &c) {
            ContactStore::saveFriendFromJson(
                c, "6", obj(R"({"friendId": "9", "nickName": "Not mine", "remarkNickName": "x"})"));
        });
        const QList<GroupMemberEntity> rows = members("1");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].showNickName, showNickName);
        QCOMPARE(rows[0].remarkNickName, remark);
        QCOMPARE(rows[0].showGroupName, m.showGroupName);
        const auto one = run([](SqlConnection &c) { return GroupStore::getGroupMember(c, kMe, "1", "9"); });
        QCOMPARE(*one, rows[0]);
        // The stored row keeps its own values.
        QCOMPARE(storedMemberIds("1"), QStringList{"9"});
        QCOMPARE(run([](SqlConnection &c) { return selectOne<GroupMembersTable>(c, ""); })->showNickName,
                 QStringLiteral("member 9"));
    }

    void quitMemberAndWatchedMember()
    {
        GroupMemberEntity gone = rows::member(kMe, "1", "9");
        gone.quit = true;
        insert(gone);
        insert(rows::member(kMe, "1", "10"));
        QCOMPARE(memberIds(members("1")), QStringList{"10"});

        QList<QString> seen;
        _db->worker().watch(
            this, {GroupMembersTable::tableName, FriendsTable::tableName},
            [](SqlConnection &c) { return GroupStore::getGroupMember(c, kMe, "1", "9"); },
            [&](const std::optional<GroupMemberEntity> &m) { seen << (m ? m->showNickName : QStringLiteral("none")); });
        QTRY_COMPARE(seen, QList<QString>{"member 9"});
        run([](SqlConnection &c) {
            ContactStore::saveFriendFromJson(c, kMe, obj(R"({"friendId": "9", "nickName": "Fr"})"));
        });
        QTRY_COMPARE(seen, (QList<QString>{"member 9", "Fr"}));
        run([](SqlConnection &c) { GroupStore::deleteGroupMembers(c, kMe, "1", {"9"}); });
        QTRY_COMPARE(seen, (QList<QString>{"member 9", "Fr", "none"}));
    }
};

QTEST_GUILESS_MAIN(TestGroupStore)
#include "test_group_store.moc"
