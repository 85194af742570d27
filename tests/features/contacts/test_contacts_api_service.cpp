/*
 * Table-driven checks of the static calls in ContactsApiService against a fake REST service. Each
 * row from cases() holds a call, the HTTP method, path and body it must send, the reply it is
 * given and the text its outcome must reduce to. operations() runs one row at a time: it sets the
 * reply, waits for the call to settle, then compares the outcome and the recorded request. A
 * separate test follows a refused request through to the exception and the toast.
 */
#include "core/network/api_exception.h"
#include "features/contacts/services/contacts_api_service.h"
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

// Parses the JSON of an expected body. Malformed text yields an empty object instead of an error,
// so a typo in a row shows up as a body mismatch, not as a parse failure.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Builds the table afresh on each call. The order of the rows is fixed, so an index taken from one
// call picks the same row in the next.
QList<Case> cases()
{
    using S = ContactsApiService;
    const QJsonObject map{{"k", 1}};
    // Must stay the compact JSON of map, since rows that reply with map expect this text as their
    // result. Change the two together.
    const QString mapText = QStringLiteral("{\"k\":1}");
    // Undefined is distinct from Null in QJsonValue: the rows use it where a request has no body,
    // and Null where the reply carries null data.
    const QJsonValue none = QJsonValue::Undefined;
    // The columns run: name, call, method, path, request body, reply, result. Ids are the subtle
    // part. In a path "007" becomes 7, while "a/b c?" is percent-encoded. In the bodies for
    // moving, special care and the like, "8" becomes the number 8 and a text id such as "x"
    // becomes 0. Batch delete keeps its ids as strings, and the dnd lists mix both, giving
    // [5,"x"]. Moving a single friend also adds friendId beside friendIds; moving two does not. An
    // empty or absent dnd list is left out of the body.
    return {
        {"bootstrap", returning<QJsonObject>([] { return S::fetchFriendBootstrap(); }), "GET", "/friend/bootstrap", none,
         map, mapText},
        {"bootstrap null", returning<QJsonObject>([] { return S::fetchFriendBootstrap(); }), "GET", "/friend/bootstrap",
         none, QJsonValue::Null, "nothing"},
        {"bootstrap list fails", returning<QJsonObject>([] { return S::fetchFriendBootstrap(); }), "GET",
         "/friend/bootstrap", none, QJsonArray{1}, "failure"},
        {"changes", returning<QJsonObject>([] { return S::fetchFriendChanges(1700000000123); }), "GET",
         "/friend/changes?sinceTime=1700000000123", none, map, mapText},
        {"find numeric", returning<QJsonObject>([] { return S::findFriend(QStringLiteral("007")); }), "GET",
         "/friend/find/7", none, map, mapText},
        {"find text encoded", returning<QJsonObject>([] { return S::findFriend(QStringLiteral("a/b c?")); }), "GET",
         "/friend/find/a%2Fb%20c%3F", none, map, mapText},
        {"create group", returning<QJsonObject>([] { return S::createFriendGroup(QStringLiteral("同事")); }), "POST",
         "/friend/group/create", obj(R"({"groupName":"同事","sortNo":0})"), map, mapText},
        {"delete group", done([] { return S::deleteFriendGroup(12); }), "DELETE", "/friend/group/12", none,
         QJsonValue::Null, "done"},
        {"move one", done([] { return S::moveFriendsToGroup({QStringLiteral("123")}, 7); }), "PUT",
         "/friend/group/move", obj(R"({"groupId":7,"friendIds":[123],"friendId":123})"), QJsonValue::Null, "done"},
        {"move two", done([] { return S::moveFriendsToGroup({QStringLiteral("1"), QStringLiteral("2")}, 7); }), "PUT",
         "/friend/group/move", obj(R"({"groupId":7,"friendIds":[1,2]})"), QJsonValue::Null, "done"},
        {"move to default, text id", done([] { return S::moveFriendsToGroup({QStringLiteral("x")}, std::nullopt); }),
         "PUT", "/friend/group/move", obj(R"({"groupId":null,"friendIds":[0],"friendId":0})"), QJsonValue::Null,
         "done"},
        {"status page", returning<QJsonObject>([] { return S::fetchFriendStatusPage(QStringLiteral("OFFLINE_1M"), 10); }),
         "GET", "/friend/status/page?category=OFFLINE_1M&pageNo=1&pageSize=10", none, map, mapText},
        {"blacked me", returning<QJsonArray>([] { return S::fetchBlackedMeList(); }), "GET", "/blacklist/blackedMe",
         none, QJsonArray{map}, "[" + mapText + "]"},
        {"blacked me object fails", returning<QJsonArray>([] { return S::fetchBlackedMeList(); }), "GET",
         "/blacklist/blackedMe", none, map, "failure"},
        {"add blacklist", done([] { return S::addBlacklist(QStringLiteral("u 1")); }), "POST",
         "/blacklist/add?userId=u%201", none, QJsonValue::Null, "done"},
        {"remove blacklist", done([] { return S::removeBlacklist(QStringLiteral("42")); }), "DELETE",
         "/blacklist/remove?userId=42", none, QJsonValue::Null, "done"},
        {"batch delete keeps texts", done([] { return S::batchDeleteFriends({QStringLiteral("1"), QStringLiteral("x")}); }),
         "DELETE", "/friend/batch/delete", obj(R"({"friendIds":["1","x"],"isSendTip":false})"), QJsonValue::Null,
         "done"},
        {"dnd nothing", done([] { return S::batchSetDnd(QStringList{}, std::nullopt); }), "PUT", "/session/dnd/batch",
         obj(R"({"isDnd":true})"), QJsonValue::Null, "done"},
        {"dnd both", done([] { return S::batchSetDnd(QStringList{"5", "x"}, QStringList{"9"}); }), "PUT",
         "/session/dnd/batch", obj(R"({"friendIds":[5,"x"],"groupIds":[9],"isDnd":true})"), QJsonValue::Null, "done"},
        {"special care", done([] { return S::setSpecialCare(QStringLiteral("x"), true); }), "PUT",
         "/friend/special-care", obj(R"({"friendId":0,"specialCare":true})"), QJsonValue::Null, "done"},
        {"no look him", done([] { return S::setNoLookHim(QStringLiteral("8"), false); }), "PUT", "/friend/noLookHim",
         obj(R"({"friendId":8,"noLookHim":false})"), QJsonValue::Null, "done"},
        {"no allow him look", done([] { return S::setNoAllowHimLook(QStringLiteral("8"), true); }), "PUT",
         "/friend/noAllowHimLook", obj(R"({"friendId":8,"noAllowHimLook":true})"), QJsonValue::Null, "done"},
        {"delete friend", done([] { return S::deleteFriend(QStringLiteral("9"), true); }), "DELETE",
         "/friend/delete/9?isSaveSession=true", obj(R"({"isSaveSession":true})"), QJsonValue::Null, "done"},
        {"delete friend text id", done([] { return S::deleteFriend(QStringLiteral("a#b"), false); }), "DELETE",
         "/friend/delete/a%23b?isSaveSession=false", obj(R"({"isSaveSession":false})"), QJsonValue::Null, "done"},
        {"search", list([] { return S::searchUsers(QStringLiteral("8 8"), QStringLiteral("5")); }), "GET",
         "/user/searchList?name=8%208&userId=5", none, QJsonArray{map}, "[" + mapText + "]"},
        {"search wrapped list", list([] { return S::searchUsers(QStringLiteral("8"), QString()); }), "GET",
         "/user/searchList?name=8&userId=", none, QJsonObject{{"data", QJsonArray{map}}}, "[" + mapText + "]"},
        {"search map is empty", list([] { return S::searchUsers(QStringLiteral("8"), QStringLiteral("5")); }),
         "GET", "/user/searchList?name=8&userId=5", none, map, "[]"},
        {"requests", list([] { return S::fetchFriendRequests(); }), "GET", "/friend/request/list", none,
         QJsonArray{map, 3}, "[" + mapText + ",3]"},
        {"approve", done([] { return S::approveFriendRequest(QStringLiteral("77")); }), "POST",
         "/friend/request/approve?id=77", none, QJsonValue::Null, "done"},
        {"reject encodes the id", done([] { return S::rejectFriendRequest(QStringLiteral("7&x=1")); }), "POST",
         "/friend/request/reject?id=7%26x%3D1", none, QJsonValue::Null, "done"},
        {"recall", done([] { return S::recallFriendRequest(QStringLiteral("78")); }), "POST",
         "/friend/request/recall?id=78", none, QJsonValue::Null, "done"},
        {"remark", done([] { return S::updateFriendRemark(QStringLiteral("3"), QStringLiteral("老王")); }), "PUT",
         "/friend/update/remark", obj(R"({"friendId":3,"remarkNickName":"老王"})"), QJsonValue::Null, "done"},
    };
}

} // namespace

class TestContactsApiService final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with operations() by the _data suffix, so the two names must change
    // together.
    void operations_data() { addCaseRows(cases()); }
    void operations()
    {
        // The data row carries just a position in the table; the case itself, with its callable,
        // is fetched again from cases().
        QFETCH(int, index);
        const Case c = cases().at(index);
        RestFixture f;
        // The reply has to be in place before the call starts, because c.call sends its request on
        // the next line.
        answerEverything(f.service, c.reply);
        QCOMPARE(testing::waitFor(outcome(c.call)), c.result);
        // Runs after the wait, when the request has been recorded. The outcome alone would not
        // reveal a wrong path or body.
        checkOneRequest(f.service, c);
    }

    // Uses the call directly, without the outcome() wrapper, so that the ApiException itself
    // reaches the test and its message can be read.
    void failureReachesCaller()
    {
        RestFixture f;
        f.service.on("DELETE", QStringLiteral("/friend/group/3"),
                     [](const FakeRequest &) { return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("分组不存在")); });
        // Stays empty if nothing is thrown, so the comparison below also fails when the call
        // wrongly succeeds.
        QString message;
        try {
            testing::waitFor(ContactsApiService::deleteFriendGroup(3));
        } catch (const ApiException &e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("分组不存在"));
        // The same text must reach the user as a toast, although the caller has already caught the
        // exception.
        QCOMPARE(RestFixture::toastText(), QStringLiteral("分组不存在"));
    }
};

QTEST_MAIN(TestContactsApiService)
#include "test_contacts_api_service.moc"
