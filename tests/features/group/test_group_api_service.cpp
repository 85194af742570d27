/*
 * Runs GroupApiService against a fake REST service and checks what goes out and what comes back.
 * The bulk is a table: cases() holds one entry per call, and operations() replays an entry by
 * index, comparing first the outcome as text and then the single request the service saw. The
 * remaining tests cover what the table cannot express, namely the member count kept between calls
 * and the toast raised on a refusal. In each test the fake answer has to be registered before the
 * call is started, because the wait that follows depends on it.
 */
#include "core/network/api_exception.h"
#include "features/group/services/group_api_service.h"
#include "support/rest_fixture.h"
#include "support/service_call_table.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

namespace {

using namespace calltable;
using S = GroupApiService;

// Text that does not parse, or is not an array at the top level, gives an empty array, so a typo
// in a literal shows up as a body mismatch and not as a parse error.
QJsonArray ids(const char *text)
{
    return QJsonDocument::fromJson(text).array();
}

// An entry reads: row name, call, HTTP method, path with query, expected body, service reply,
// expected outcome as text, and an optional envelope code. The list is rebuilt on each use and
// looked up by position, so it must come out in the same order every time.
QList<Case> cases()
{
    // Undefined in the body column means that the request carries no body. It is a different value
    // from Null, which the table uses as a reply without data.
    const QJsonValue none = QJsonValue::Undefined;
    const QJsonValue null = QJsonValue::Null;
    const QJsonValue m = js(R"({"k":1})");
    const QString mt = QStringLiteral(R"({"k":1})");
    // The payload sits one level deeper, under its own "data" key. Paired with mt as the outcome,
    // a row states that the extra level is removed; "requests page" expects it to stay.
    const QJsonValue wrapped = js(R"({"data":{"k":1}})");
    const QJsonValue aList = js(R"([{"k":1}])");
    // The outcome is compared as text, so this has to be the compact JSON spelling, without
    // spaces.
    const QString lt = QStringLiteral(R"([{"k":1}])");
    const QString s5 = QStringLiteral("5");
    // Ids are the subtle part of these rows. Numeric text is sent as a number, so "5" becomes 5
    // and "007" becomes 7 in the find path. Text without a numeric form differs by call: "g" is
    // expected as 0 for the settings, the application and the level upgrade, but as "g" for the
    // nick switch and for muting members. The path rows also pin escaping, as in "a/b&c" becoming
    // a%2Fb%26c.
    return {
        // profile and life cycle
        {"find", map([] { return S::getGroupInfo(QStringLiteral("5")); }), "GET", "/group/find/5", none, m, mt},
        {"find drops leading zeros", map([] { return S::getGroupInfo(QStringLiteral("007")); }), "GET",
         "/group/find/7", none, m, mt},
        {"find encodes / and &", map([] { return S::getGroupInfo(QStringLiteral("a/b&c")); }), "GET",
         "/group/find/a%2Fb%26c", none, m, mt},
        {"find unwraps data", map([] { return S::getGroupInfo(QStringLiteral("5")); }), "GET", "/group/find/5", none,
         wrapped, mt},
        {"find list is nothing", map([] { return S::getGroupInfo(QStringLiteral("5")); }), "GET", "/group/find/5",
         none, aList, "nothing"},
        {"find null is nothing", map([] { return S::getGroupInfo(QStringLiteral("5")); }), "GET", "/group/find/5",
         none, null, "nothing"},
        {"create", map([] { return S::createGroup({}, QStringLiteral("t"), ids(R"(["1",2])"), QStringLiteral("群")); }),
         "POST", "/group/create", js(R"({"name":"群","groupName":"群","memberIds":["1",2],"headImageThumb":"t"})"),
         wrapped, mt},
        {"create list is nothing", map([] { return S::createGroup({}, {}, {}, QStringLiteral("g")); }), "POST",
         "/group/create", js(R"({"name":"g","groupName":"g","memberIds":[]})"), aList, "nothing"},
        {"update name only",
         done([] { return S::updateGroup(std::nullopt, QStringLiteral("5"), {.name = QStringLiteral("新")}); }), "PUT",
         "/group/modify", js(R"({"id":5,"name":"新"})"), null, "done"},
        {"update keeps the current map",
         done([] {
             // The current map supplies name and notice, while the id is replaced by the converted
             // argument: "x" has no numeric form, so 0 goes out. The remark is set to an empty
             // string, which must still be sent as "", unlike a field left unset, which stays out
             // of the body.
             return S::updateGroup(js(R"({"id":"x","name":"old","notice":"n"})").toObject(), QStringLiteral("x"),
                                   {.remarkGroupName = QString()});
         }),
         "PUT", "/group/modify", js(R"({"id":0,"name":"old","notice":"n","remarkGroupName":""})"), null, "done"},
        {"setting without flags", done([] { return S::updateGroupSetting(QStringLiteral("5"), {}); }), "PUT",
         "/group/updateGroupSetting", js(R"({"groupId":5})"), null, "done"},
        {"setting flags, text id",
         done([] {
             // A flag set to false is sent as false, while flags that were not set are absent from
             // the body. The row "setting without flags" shows the other end, where the group id
             // alone remains.
             return S::updateGroupSetting(QStringLiteral("g"), {.isAllowInvite = false, .isForbidViewMembers = true});
         }),
         "PUT", "/group/updateGroupSetting", js(R"({"groupId":0,"isAllowInvite":false,"isForbidViewMembers":true})"),
         null, "done"},
        {"nick switch", done([] { return S::setNickModifySwitch(QStringLiteral("g"), true); }), "PUT",
         "/group/nickModifySwitch", js(R"({"groupId":"g","isForbidModifyNick":true})"), null, "done"},
        {"all muted", done([] { return S::setAllMuted(QStringLiteral("5"), false); }), "PUT", "/group/muted",
         js(R"({"id":5,"isMuted":false})"), null, "done"},
        {"join", done([] { return S::joinGroup(QStringLiteral("05")); }), "POST", "/group/join/5", none, null, "done"},
        {"join encodes", done([] { return S::joinGroup(QStringLiteral("1&x=2")); }), "POST", "/group/join/1%26x%3D2",
         none, null, "done"},
        {"apply", map([] { return S::applyGroup(QStringLiteral("5"), QStringLiteral("hi")); }), "POST",
         "/group/request/apply", js(R"({"groupId":5,"remark":"hi"})"), js(R"({"data":{"status":2}})"),
         R"({"status":2})"},
        {"apply text id, list reply", map([] { return S::applyGroup(QStringLiteral("g"), {}); }), "POST",
         "/group/request/apply", js(R"({"groupId":0,"remark":""})"), aList, "nothing"},
        {"quit", done([] { return S::quitGroup(QStringLiteral("5")); }), "DELETE", "/group/quit/5", none, null, "done"},
        {"dissolve", done([] { return S::deleteGroup(QStringLiteral("5")); }), "DELETE", "/group/delete/5", none, null,
         "done"},
        {"batch quit texts", done([] { return S::batchQuitGroups({QStringLiteral("1"), QStringLiteral("x")}); }),
         "DELETE", "/group/quit/batch", js(R"({"groupIds":["1","x"]})"), null, "done"},
        {"batch quit numbers", done([] { return S::batchQuitGroup(ids(R"(["1","x",3])")); }), "DELETE",
         "/group/quit/batch", js(R"({"groupIds":[1,"x",3]})"), null, "done"},
        {"active members", maps([] { return S::activeMembers(); }), "GET", "/vip/commodity/active", none,
         js(R"({"data":[{"k":1}]})"), lt},
        {"active members, not maps", maps([] { return S::activeMembers(); }), "GET", "/vip/commodity/active", none,
         js("[1]"), "failure"},
        {"upgrade", map([] { return S::upgradeLevel(QStringLiteral("g"), 2); }), "POST",
         "/group/upgradeLevel?groupId=0&memberLevel=2", none, wrapped, mt},

        // members and managers
        {"members", list([] { return S::fetchGroupMembers(QStringLiteral("5")); }), "GET", "/group/members/5", none,
         aList, lt},
        {"members since version", list([] { return S::fetchGroupMembers(QStringLiteral("5"), 3); }), "GET",
         "/group/members/5?version=3", none, js(R"({"data":[{"k":1}]})"), lt},
        {"mute mixed ids",
         done([] { return S::setMembersMuted(QStringLiteral("g"), true, ids(R"(["12",34,"x"])")); }), "PUT",
         "/group/members/muted", js(R"({"groupId":"g","userIds":[12,34,"x"],"isMuted":true})"), null, "done"},
        {"remove", done([] { return S::removeMembers(QStringLiteral("5"), ids(R"(["1"])")); }), "DELETE",
         "/group/members/remove", js(R"({"groupId":5,"userIds":[1]})"), null, "done"},
        {"invite", done([] { return S::inviteMembers(ids(R"(["1","2"])"), QStringLiteral("5")); }), "POST",
         "/group/invite", js(R"({"groupId":5,"friendIds":[1,2]})"), null, "done"},
        {"add managers", done([] { return S::addManagers(QStringLiteral("5"), ids(R"([7])")); }), "POST",
         "/group/manager/add", js(R"({"groupId":5,"userIds":[7]})"), null, "done"},
        {"remove managers", done([] { return S::removeManagers(QStringLiteral("5"), ids(R"(["7"])")); }), "DELETE",
         "/group/manager/remove", js(R"({"groupId":5,"userIds":[7]})"), null, "done"},
        {"member remark",
         done([] { return S::updateMemberRemarkNickName(QStringLiteral("5"), QStringLiteral("阿"), QStringLiteral("9")); }),
         "PUT", "/group/members/remarkNickName", js(R"({"groupId":5,"userId":9,"remarkNickName":"阿"})"), null, "done"},

        // notices and the pinned message
        {"notices", list([] { return S::getNoticeList(QStringLiteral("5")); }), "GET", "/group/notice/list/5", none,
         js(R"({"data":[{"k":1}]})"), lt},
        {"notices of a map", list([] { return S::getNoticeList(QStringLiteral("5")); }), "GET", "/group/notice/list/5",
         none, m, "[]"},
        {"publish", map([] { return S::publishNotice(QStringLiteral("c"), QStringLiteral("5"), true, false); }), "POST",
         "/group/notice/publish", js(R"({"groupId":5,"content":"c","isTop":false,"isAtAll":true})"), wrapped, mt},
        {"top notice", done([] { return S::setTopNotice(QStringLiteral("5"), true, QStringLiteral("8")); }), "PUT",
         "/group/notice/top", js(R"({"groupId":5,"noticeId":8,"isTop":true})"), null, "done"},
        {"delete notice", done([] { return S::deleteNotice(QStringLiteral("5"), QStringLiteral("a/b")); }), "DELETE",
         "/group/notice/delete/5/a%2Fb", none, null, "done"},
        {"top message", done([] { return S::setTopMessage(QStringLiteral("05"), QStringLiteral("m&1")); }), "POST",
         "/group/setTopMessage/05?messageId=m%261", none, null, "done"},

        // join requests and invitations
        {"requests page", map([] { return S::fetchGroupRequestsPage(2, QStringLiteral("recv")); }), "GET",
         "/group/request/page?tab=recv&pageNo=2&pageSize=20", none, wrapped, R"({"data":{"k":1}})"},
        {"requests page failure", map([] { return S::fetchGroupRequestsPage(1, QStringLiteral("send")); }), "GET",
         "/group/request/page?tab=send&pageNo=1&pageSize=20", none, null, "nothing", 500},
        {"approve request", done([] { return S::approveGroupRequest(QJsonValue(11)); }), "POST",
         "/group/request/approve?id=11", none, null, "done"},
        {"reject request", done([] { return S::rejectGroupRequest(QStringLiteral("r1")); }), "POST",
         "/group/request/reject?id=r1", none, null, "done"},
        {"recall request", done([] { return S::recallGroupRequest(QJsonValue(3)); }), "POST",
         "/group/request/recall?id=3", none, null, "done"},
        {"invites", list([] { return S::fetchGroupInviteRequests(); }), "GET", "/group/invite/request/list", none,
         js(R"([1,"a"])"), R"([1,"a"])"},
        {"invites failure", list([] { return S::fetchGroupInviteRequests(); }), "GET", "/group/invite/request/list",
         none, null, "[]", 500},
        {"admin pending", object([] { return S::fetchAdminPendingInvitesPage(1); }), "GET",
         "/group/invite/request/admin/pending/page?pageNo=1&pageSize=20", none, m, mt},
        {"admin pending failure", object([] { return S::fetchAdminPendingInvitesPage(1); }), "GET",
         "/group/invite/request/admin/pending/page?pageNo=1&pageSize=20", none, null, R"({"records":[],"total":0})",
         500},
        {"invitee approve", done([] { return S::approveGroupInviteAsInvitee(QJsonValue(4)); }), "POST",
         "/group/invite/request/invitee/approve?id=4", none, null, "done"},
        {"invitee reject", done([] { return S::rejectGroupInviteAsInvitee(QJsonValue(4)); }), "POST",
         "/group/invite/request/invitee/reject?id=4", none, null, "done"},
        {"admin approve", done([] { return S::approveGroupInviteAsAdmin(QJsonValue(4)); }), "POST",
         "/group/invite/request/admin/approve?id=4", none, null, "done"},
        {"admin reject", done([] { return S::rejectGroupInviteAsAdmin(QJsonValue(4)); }), "POST",
         "/group/invite/request/admin/reject?id=4", none, null, "done"},
        {"recall invite", done([] { return S::recallGroupInvite(QJsonValue(4)); }), "POST",
         "/group/invite/request/recall?id=4", none, null, "done"},

        // sync
        {"bootstrap", map([] { return S::fetchGroupBootstrap(); }), "GET", "/group/bootstrap", none, m, mt},
        {"bootstrap list fails", map([] { return S::fetchGroupBootstrap(); }), "GET", "/group/bootstrap", none, aList,
         "failure"},
        {"changes list fails", map([] { return S::fetchGroupChanges(9); }), "GET", "/group/changes?sinceVersion=9",
         none, aList, "failure"},

        // mall, wallet and settings
        {"commodities", maps([] { return S::findAllCommodities(); }), "GET", "/vip/commodity/list", none, aList, lt},
        {"purchase", map([] { return S::purchase(3, QStringLiteral("123456")); }), "POST",
         "/vip/commodity/purchase?commodityId=3&payPassword=123456", none, m, mt},
        {"purchase without password", map([] { return S::purchase(3, {}); }), "POST",
         "/vip/commodity/purchase?commodityId=3", none, m, mt},
        {"orders", maps([] { return S::userOrders(); }), "GET", "/memberOrder/userOrders", none, aList, lt},
        {"bills", map([] { return S::pageBills(2); }), "GET", "/wallet/bill/page?pageNo=2&pageSize=20", none, wrapped,
         mt},
        {"recharge filter and sort", maps([] { return S::listRechargePackages(); }), "GET",
         "/wallet/recharge/package/list", none,
         js(R"([{"id":"a","status":1},{"id":"b","sort":"2","status":"0"},{"id":"c","sort":1,"status":0},{"id":"d"}])"),
         R"([{"id":"d"},{"id":"c","sort":1,"status":0},{"id":"b","sort":"2","status":"0"}])"},
        {"banned", map([] { return S::pageBannedGroups(); }), "GET", "/group/banned/page?pageNo=1&pageSize=100", none,
         wrapped, mt},
        {"banned list is nothing", map([] { return S::pageBannedGroups(); }), "GET",
         "/group/banned/page?pageNo=1&pageSize=100", none, aList, "nothing"},
        {"banned page list fails", map([] { return S::fetchBannedGroupsPage(1); }), "GET",
         "/group/banned/page?pageNo=1&pageSize=20", none, aList, "failure"},
    };
}

// A failing envelope carries the refusal the toasts are checked against.
void answer(FakeService &service, const QJsonValue &reply, int code = 0)
{
    // The refusal text goes with a non-zero code; a successful envelope gets a null string.
    // toastOnFailure() compares against this same literal, so the two have to change together.
    calltable::answerEverything(service, reply, code, code ? QStringLiteral("不在群内") : QString());
}

} // namespace

// Holds the table test and the tests with state of their own. Each builds its own RestFixture, so
// requests counted in one do not come from another.
class TestGroupApiService final : public QObject {
    Q_OBJECT

private slots:
    // The test row stands for a position in the table, because a Case holds a callable that is
    // easier to fetch from cases() again than to pass through a test column.
    void operations_data() { addCaseRows(cases()); }
    // Replays one table entry. The outcome is checked before the request, so a row with both wrong
    // reports the outcome, as a failing QCOMPARE returns from the function.
    void operations()
    {
        QFETCH(int, index);
        // Builds the whole table again and copies out one entry. This creates the callables but
        // sends nothing; the call starts when outcome() is given c.call below.
        const Case c = cases().at(index);
        RestFixture f;
        // Registered before the call runs. The code comes from the entry, and rows that end in 500
        // use it to reach the failure outcomes such as "nothing" or "[]".
        answer(f.service, c.reply, c.code);
        QCOMPARE(testing::waitFor(outcome(c.call)), c.result);
        // The join application travels encrypted; the service sees the same map.
        checkOneRequest(f.service, c, [](const FakeRequest &r) {
            // If the application's body cannot be decrypted, Undefined is compared with the
            // expected object and the row fails. Both rows on this path expect an object, so a
            // failed decryption cannot pass as "no body".
            return r.path.contains(QLatin1String("/group/request/apply"))
                ? r.decryptedJson().value_or(QJsonValue::Undefined)
                : r.json();
        });
    }

    // The member count is kept under the id's numeric form; a later answer overwrites it.
    void memberCountCache_data()
    {
        // Each row works on a group id of its own, 71 to 77 and "g/7". The count outlives a single
        // call, so a shared id could let an earlier row's entry satisfy a later one, which would
        // spoil the rows expecting no entry.
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QJsonValue>("group");
        QTest::addColumn<QString>("lookup");
        QTest::addColumn<qint64>("count"); // -1: no entry
        // Stored through "0071" and found through "71": both forms lead to the same entry. The
        // next row goes the opposite way, storing through "72" and asking with "0072".
        QTest::newRow("zeros dropped") << "0071" << js(R"({"memberCount":30})") << "71" << qint64(30);
        QTest::newRow("either form finds it") << "72" << js(R"({"memberCount":30})") << "0072"
                                              << qint64(30);
        QTest::newRow("numeric text") << "73" << js(R"({"memberCount":"12"})") << "73" << qint64(12);
        // A count that is present but unreadable still creates an entry, with the value 0. That
        // differs from the absent and null rows below, which expect no entry at all.
        QTest::newRow("unparsable text is 0") << "74" << js(R"({"memberCount":"many"})") << "74"
                                              << qint64(0);
        QTest::newRow("absent leaves it") << "75" << js(R"({"name":"g"})") << "75" << qint64(-1);
        QTest::newRow("null leaves it") << "76" << js(R"({"memberCount":null})") << "76" << qint64(-1);
        // This id has no numeric form, so the text itself has to work as the key, slash included.
        QTest::newRow("text id") << "g/7" << js(R"({"memberCount":4})") << "g/7" << qint64(4);
        // The count is read after the inner "data" level has been removed, so it must be found
        // here just as in the flat replies.
        QTest::newRow("wrapped answer") << "77" << js(R"({"data":{"memberCount":8}})") << "77"
                                        << qint64(8);
    }
    // Fetches the group once and then asks the cache, in the other spelling of the id where the
    // row gives one.
    void memberCountCache()
    {
        QFETCH(QString, groupId);
        QFETCH(QJsonValue, group);
        QFETCH(QString, lookup);
        QFETCH(qint64, count);
        RestFixture f;
        answer(f.service, group);
        // The wait has to finish first, since the count comes from the answer. Requiring a value
        // rules out a reply that was read as nothing, which would also leave the cache without an
        // entry.
        QVERIFY(testing::waitFor(GroupApiService::getGroupInfo(groupId)).has_value());
        // Turning a missing entry into -1 keeps it apart from a real count of 0, the value
        // expected by the unparsable row.
        QCOMPARE(GroupApiService::cachedMemberCount(lookup).value_or(-1), count);
    }

    // Fetches the same group twice with a changing answer, which shows both that the second call
    // reaches the service and that its count replaces the first.
    void laterAnswerOverwritesCount()
    {
        RestFixture f;
        // The handler holds this by reference, so both waits have to end within this function.
        int calls = 0;
        f.service.onPrefix("GET", QStringLiteral("/group/find/"), [&calls](const FakeRequest &) {
            // The counter is raised before the addition: the first answer says 1 + 2 = 3 and the
            // second 2 + 2 = 4.
            return FakeResponse::envelope(0, QJsonObject{{QStringLiteral("memberCount"), ++calls + 2}});
        });
        (void)testing::waitFor(GroupApiService::getGroupInfo(QStringLiteral("80")));
        (void)testing::waitFor(GroupApiService::getGroupInfo(QStringLiteral("80")));
        // A result of 3 would mean that the first count was kept or that the second fetch was not
        // sent.
        QCOMPARE(GroupApiService::cachedMemberCount(QStringLiteral("80")), std::optional<qint64>(4));
    }

    // The member list is fetched quietly; other operations toast the service's refusal.
    void toastOnFailure_data()
    {
        // The flag picks the operation, the member list or the notice list; the text is the toast
        // expected from it, empty for none.
        QTest::addColumn<bool>("members");
        QTest::addColumn<QString>("toast");
        QTest::newRow("members silent") << true << QString();
        QTest::newRow("notices toast") << false << QStringLiteral("不在群内");
    }
    // Both operations get the same refusal and must both throw it to the caller. What differs
    // between the rows is the toast alone.
    void toastOnFailure()
    {
        QFETCH(bool, members);
        QFETCH(QString, toast);
        RestFixture f;
        answer(f.service, QJsonValue::Null, 500);
        // Stays empty if no ApiException arrives, so the comparison after the try block also
        // catches a call that wrongly succeeds.
        QString message;
        try {
            if (members)
                (void)testing::waitFor(GroupApiService::fetchGroupMembers(QStringLiteral("5"), 3));
            else
                (void)testing::waitFor(GroupApiService::getNoticeList(QStringLiteral("5")));
        } catch (const ApiException &e) {
            message = e.message();
        }
        // Checked for the silent operation too: leaving out the toast must not swallow the error.
        QCOMPARE(message, QStringLiteral("不在群内"));
        QCOMPARE(RestFixture::toastText(), toast);
    }
};

// Supplies main() for this test program. The moc file is included below because the class with
// Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestGroupApiService)
#include "test_group_api_service.moc"
