/*
 * Runs the home sync request against a fake REST service and checks both the request sent and how
 * the answer is read. One slot fixes the query string and the patience of the call; a table-driven
 * slot sorts answers into data, nothing or an ApiException. Both build their own RestFixture, so
 * each data row starts with fresh routes and an empty request list.
 */
#include "core/network/api_exception.h"
#include "features/sync/services/sync_api_service.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// Outside the class: moc loses a class whose raw strings hold unbalanced braces.
static const QByteArray kTruncated = QByteArrayLiteral("{\"code\":0,\"data\":{\"sess");

class TestSyncApiService final : public QObject {
    Q_OBJECT

private slots:
    void queryOrderAndLongTimeouts()
    {
        RestFixture f(std::chrono::milliseconds{200});
        f.service.on("GET", QStringLiteral("/home/sync"), [](const FakeRequest &) {
            // Slower than the short default time-out: the sync path has the long one.
            return FakeResponse::envelope(0, QJsonObject{{"sessionChanges", QJsonObject{}}}).withDelay(400);
        });
        // Five different values show which cursor field feeds which query parameter. Swapping two
        // fields would change the path compared below.
        const auto data = testing::waitFor(SyncApiService::fetchHomeSync({1, 2, 3, 4, 5}));
        QVERIFY(data && data->contains("sessionChanges"));
        QCOMPARE(f.service.requests().value(0).rawPath,
                 QByteArray("/home/sync?sessionSinceTime=1&friendSinceTime=2&blacklistSinceTime=3&groupSinceVersion=4&"
                            "eventSinceTime=5"));
    }

    void answers_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("outcome"); // "data", "nothing" or "failure"
        QTest::newRow("object") << FakeResponse::envelope(0, QJsonObject{{"a", 1}}) << "data";
        // Code 0 with a null payload is a success without data, so the result is an empty optional
        // and no exception.
        QTest::newRow("null data") << FakeResponse::envelope(0, QJsonValue::Null) << "nothing";
        QTest::newRow("list data") << FakeResponse::envelope(0, QJsonArray{1}) << "failure";
        QTest::newRow("truncated body") << FakeResponse::text(kTruncated, "application/json")
                                        << "failure";
        QTest::newRow("dropped") << FakeResponse::drop() << "failure";
    }
    void answers()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, outcome);
        RestFixture f;
        f.service.on("GET", QStringLiteral("/home/sync"), [answer](const FakeRequest &) { return answer; });
        QString got;
        // ApiException is the one type caught here. An error of another type leaves the slot
        // instead of passing as "failure".
        try {
            got = testing::waitFor(SyncApiService::fetchHomeSync({})) ? QStringLiteral("data") : QStringLiteral("nothing");
        } catch (const ApiException &) {
            got = QStringLiteral("failure");
        }
        QCOMPARE(got, outcome);
    }
};

QTEST_MAIN(TestSyncApiService)
#include "test_sync_api_service.moc"
