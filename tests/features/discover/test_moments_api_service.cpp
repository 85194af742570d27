/*
 * Checks the moments service client against a local fake server, one call at a time. Most of it is
 * a table: a row pairs a call with the request it must send, the reply it gets and the result
 * expected as text. Small wrappers turn calls with different return types into coroutines that
 * give a string, so that one test body, operations, can run them all. hasNoReadNotice has its own
 * tests, because it answers false where the table's calls report a failure.
 */
#include "features/discover/services/moments_api_service.h"
#include "support/rest_fixture.h"
#include "support/service_call_table.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QTest>

#include <functional>
#include <optional>

namespace {

using namespace calltable;
using S = MomentsApiService;

// JSON written with single quotes, so no escaped quote reaches moc.
QJsonValue q(const char *text)
{
    // Replaces each single quote, so the text cannot contain an apostrophe of its own. A quote
    // inside a JSON string is written with a backslash before it: \'a.jpg\' becomes \"a.jpg\",
    // which is valid JSON escaping.
    return js(QString::fromUtf8(text).replace(u'\'', u'"').toUtf8().constData());
}

// Turns a yes or no answer into text for the result column. An exception from the call passes
// through uncaught, so a refused like shows up as "failure" and is not mistaken for "false". The
// inner coroutine reads fn from the lambda object, which therefore has to outlive the task.
Call truth(std::function<QCoro::Task<bool>()> fn)
{
    return [fn]() -> QCoro::Task<QString> {
        const bool b = co_await fn();
        co_return b ? QStringLiteral("true") : QStringLiteral("false");
    };
}

// The created comment's id as read, or "nothing".
Call comment(std::function<QCoro::Task<std::optional<PosterComment>>()> fn)
{
    // An empty optional means the call succeeded without data, which is a different outcome from a
    // failure. The id is compared as text: 9007199254740993 is 2^53 + 1, which a double would
    // round to 9007199254740992, so the digits must survive parsing intact.
    return [fn]() -> QCoro::Task<QString> {
        const std::optional<PosterComment> c = co_await fn();
        co_return c ? c->id : QStringLiteral("nothing");
    };
}

// Shared by the rows that differ only in the server's reply. The arguments are the text, the
// commenting user, the post and the parent comment; a parent of "0" marks a comment on the post
// itself.
QCoro::Task<std::optional<PosterComment>> commentOnPost()
{
    return S::addMomentComment(QStringLiteral("好"), QStringLiteral("7"), QStringLiteral("9"), QStringLiteral("0"));
}

// Builds the whole table anew on each call. The test finds its row by index, so the order must not
// depend on anything that changes between calls.
QList<Case> cases()
{
    // The two are not interchangeable: Undefined stands for a request without a body, Null for a
    // reply whose data is null.
    const QJsonValue none = QJsonValue::Undefined;
    const QJsonValue null = QJsonValue::Null;
    const QJsonValue page = q("{'records':[],'current':1,'pages':1}");
    // QJsonObject keeps its keys sorted, so the page comes back with records last although the
    // reply lists it first.
    const QString pageText = QStringLiteral(R"({"current":1,"pages":1,"records":[]})");
    // An array where an object is expected has to fail the call. Null in the same place is a valid
    // answer without data, and gives "nothing".
    const QJsonValue aList = q("[{'id':1}]");
    const QJsonValue commentBody = q(
        "{'posterId':'9','discussantId':'7','superiorId':'0','discussText':'好','discussImages':''}");
    // A row holds a name, the call, the method, the path with its query, the request body, the
    // reply data and the result, then an envelope code if the call is to be refused. In the feed
    // rows a missing and an empty user id both leave friendUserId out. The id "12&x=1" must arrive
    // as 12%26x%3D1, or the server would read x as a second parameter. In the like rows only the
    // JSON value true counts as true; the number 1 and an object read as false.
    return {
        // the feed
        {"feed", map([] { return S::fetchFriendMoments(std::nullopt, 1, 10); }), "GET",
         "/poster/friend/page?pageNo=1&pageSize=10", none, page, pageText},
        {"feed, empty user id", map([] { return S::fetchFriendMoments(QString(), 2, 20); }), "GET",
         "/poster/friend/page?pageNo=2&pageSize=20", none, page, pageText},
        {"one user's posts", map([] { return S::fetchFriendMoments(QStringLiteral("12&x=1"), 1, 10); }), "GET",
         "/poster/friend/page?pageNo=1&pageSize=10&friendUserId=12%26x%3D1", none, page, pageText},
        {"feed without data", map([] { return S::fetchFriendMoments(std::nullopt, 1, 10); }), "GET",
         "/poster/friend/page?pageNo=1&pageSize=10", none, null, "nothing"},
        {"feed list fails", map([] { return S::fetchFriendMoments(std::nullopt, 1, 10); }), "GET",
         "/poster/friend/page?pageNo=1&pageSize=10", none, aList, "failure"},
        {"feed refused", map([] { return S::fetchFriendMoments(std::nullopt, 1, 10); }), "GET",
         "/poster/friend/page?pageNo=1&pageSize=10", none, null, "failure", 500},

        // publishing, likes and deletion
        {"publish",
         done([] {
             // The picture list travels as JSON text inside a string field, not as an array.
             // Fields without a value, and issueCity, which the call does not take, are still sent
             // as empty strings.
             return S::publishMoment(QStringLiteral("你好"), QString(), QStringLiteral("[\"a.jpg\"]"),
                                     QStringLiteral("7"));
         }),
         "POST", "/poster/add",
         q("{'posterId':'7','invitationText':'你好','invitationVp':'[\\'a.jpg\\']','invitationVideo':'',"
           "'issueCity':''}"),
         null, "done"},
        {"publish refused", done([] { return S::publishMoment({}, QStringLiteral("v.mp4"), {}, QStringLiteral("7")); }),
         "POST", "/poster/add",
         q("{'posterId':'7','invitationText':'','invitationVp':'','invitationVideo':'v.mp4','issueCity':''}"), null,
         "failure", 500},
        {"like", truth([] { return S::toggleLikeMoment(QStringLiteral("9")); }), "POST", "/poster/like?posterId=9",
         none, QJsonValue(true), "true"},
        {"unlike", truth([] { return S::toggleLikeMoment(QStringLiteral("9")); }), "POST", "/poster/like?posterId=9",
         none, QJsonValue(false), "false"},
        {"like, object answer", truth([] { return S::toggleLikeMoment(QStringLiteral("9")); }), "POST",
         "/poster/like?posterId=9", none, q("{'liked':true}"), "false"},
        {"like, number answer", truth([] { return S::toggleLikeMoment(QStringLiteral("9")); }), "POST",
         "/poster/like?posterId=9", none, QJsonValue(1), "false"},
        {"like refused", truth([] { return S::toggleLikeMoment(QStringLiteral("9")); }), "POST",
         "/poster/like?posterId=9", none, null, "failure", 500},
        {"delete post", done([] { return S::deleteMoment(QStringLiteral("9")); }), "POST", "/poster/delete?id=9", none,
         null, "done"},
        {"delete post refused", done([] { return S::deleteMoment(QStringLiteral("9")); }), "POST",
         "/poster/delete?id=9", none, null, "failure", 500},

        // comments
        {"comment on the post", comment(commentOnPost), "POST", "/poster/comment/add", commentBody,
         q("{'id':9007199254740993,'discussText':'好'}"), "9007199254740993"},
        {"reply to a comment",
         comment([] {
             // A reply uses the same endpoint as a comment on the post; only the parent id in
             // superiorId tells them apart, here "c1" instead of "0".
             return S::addMomentComment(QStringLiteral("嗯"), QStringLiteral("7"), QStringLiteral("9"),
                                        QStringLiteral("c1"));
         }),
         "POST", "/poster/comment/add",
         q("{'posterId':'9','discussantId':'7','superiorId':'c1','discussText':'嗯','discussImages':''}"),
         q("{'id':'c2'}"), "c2"},
        {"comment without data", comment(commentOnPost), "POST", "/poster/comment/add", commentBody, null, "nothing"},
        {"comment list fails", comment(commentOnPost), "POST", "/poster/comment/add", commentBody, aList, "failure"},
        {"comment with a broken reply fails", comment(commentOnPost), "POST", "/poster/comment/add", commentBody,
         q("{'id':'c3','children':[1]}"), "failure"},
        {"comment refused", comment(commentOnPost), "POST", "/poster/comment/add", commentBody, null, "failure", 500},
        {"delete comment", done([] { return S::deleteMomentComment(QStringLiteral("c&1")); }), "POST",
         "/poster/comment/delete?commentId=c%261", none, null, "done"},

        // notices
        {"notices page", map([] { return S::fetchMomentsNoticePage(2); }), "GET",
         "/dynamic/notice/page?pageNo=2&pageSize=20", none, q("{'records':[{'id':1}],'total':1}"),
         R"({"records":[{"id":1}],"total":1})"},
        {"notices without data", map([] { return S::fetchMomentsNoticePage(1); }), "GET",
         "/dynamic/notice/page?pageNo=1&pageSize=20", none, null, "nothing"},
        {"notices list fails", map([] { return S::fetchMomentsNoticePage(1); }), "GET",
         "/dynamic/notice/page?pageNo=1&pageSize=20", none, aList, "failure"},
        {"clear notices", done([] { return S::clearMomentsNotice(); }), "DELETE", "/dynamic/notice/clear", none, null,
         "done"},
        {"clear refused", done([] { return S::clearMomentsNotice(); }), "DELETE", "/dynamic/notice/clear", none, null,
         "failure", 500},
    };
}

} // namespace

// The server is created inside each test body, so no handler or request count carries over from
// one row to the next.
class TestMomentsApiService final : public QObject {
    Q_OBJECT

private slots:
    // Method, path, query and body (keys and JSON types) of each call, and what it gives back.
    void operations_data() { addCaseRows(cases()); }
    void operations()
    {
        // Only the index goes through Qt's data table; the case itself, with its callable, is
        // fetched from a newly built list.
        QFETCH(int, index);
        const Case c = cases().at(index);
        RestFixture f;
        // The same answer is set for whatever the call requests, so a wrong path shows up in the
        // request check and not as a missing handler. A non-zero code comes with an error message;
        // the other rows send none.
        answerEverything(f.service, c.reply, c.code, c.code ? QStringLiteral("操作失败") : QString());
        QCOMPARE(testing::waitFor(outcome(c.call)), c.result);
        // Runs after the call has ended, and for refused calls too: a failure must still have sent
        // the right request.
        checkOneRequest(f.service, c);
    }

    // The data the client hands back after unwrapping the envelope; an envelope
    // code other than 0 or 200 fails the call, which reads as false too.
    void hasNoReadNotice_data()
    {
        QTest::addColumn<QJsonValue>("data");
        // This is the code of the outer envelope. Some data values carry a second code of their
        // own, which the method judges separately.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << 200 << true;
        QTest::newRow("false") << QJsonValue(false) << 200 << false;
        // An inner object without a code is accepted when its data is the boolean true.
        QTest::newRow("wrapped true") << q("{'data':true}") << 200 << true;
        QTest::newRow("wrapped false with code 200") << q("{'code':200,'data':false}") << 200 << false;
        // With the number 200 as the inner code, looser values count as well: the texts "1" and
        // "true" and the number 1. Text "0" and null stay false.
        QTest::newRow("code 200, text 1") << q("{'code':200,'data':'1'}") << 200 << true;
        QTest::newRow("code 200, text true") << q("{'code':200,'data':'true'}") << 200 << true;
        QTest::newRow("code 200, number 1") << q("{'code':200,'data':1}") << 200 << true;
        QTest::newRow("code 200, text 0") << q("{'code':200,'data':'0'}") << 200 << false;
        QTest::newRow("code 200, null") << q("{'code':200,'data':null}") << 200 << false;
        // The inner code must be a number: the text "200" does not open the way for the looser
        // values, so "1" reads as false here.
        QTest::newRow("code as text") << q("{'code':'200','data':'1'}") << 200 << false;
        QTest::newRow("code 500") << q("{'code':500,'data':'1'}") << 200 << false;
        // Without the inner object, "1" and 1 are not accepted; a bare value has to be the boolean
        // true.
        QTest::newRow("bare text 1") << QJsonValue(QStringLiteral("1")) << 200 << false;
        QTest::newRow("bare number 1") << QJsonValue(1) << 200 << false;
        // The data says true, but the refused envelope wins and the caller sees false, not an
        // exception.
        QTest::newRow("call refused") << QJsonValue(true) << 500 << false;
    }
    void hasNoReadNotice()
    {
        QFETCH(QJsonValue, data);
        QFETCH(int, code);
        QFETCH(bool, expected);
        RestFixture f;
        // Data and code are captured by value, because the handler runs later, when the request
        // arrives.
        f.service.on("GET", QStringLiteral("/dynamic/notice/hasNoRead"),
                     [data, code](const FakeRequest &) { return FakeResponse::envelope(code, data); });
        QCOMPARE(testing::waitFor(S::hasNoReadNotice()), expected);
        // Exactly one request, whatever the answer: a refusal or an odd value must not lead to a
        // second try.
        QCOMPARE(f.service.requestCount(QStringLiteral("/dynamic/notice/hasNoRead")), 1);
    }

    // A lost link is swallowed like a refusal.
    void hasNoReadNoticeSurvivesALostLink()
    {
        RestFixture f;
        f.service.on("GET", QStringLiteral("/dynamic/notice/hasNoRead"),
                     [](const FakeRequest &) { return FakeResponse::drop(); });
        QVERIFY(!testing::waitFor(S::hasNoReadNotice()));
        // Only a lower bound, unlike the exact count above: a dropped connection may be tried
        // again before the call gives up. At least one request shows that false did not come from
        // a call that was never sent.
        QVERIFY(f.service.requestCount(QStringLiteral("/dynamic/notice/hasNoRead")) >= 1);
    }
};

QTEST_MAIN(TestMomentsApiService)
#include "test_moments_api_service.moc"
