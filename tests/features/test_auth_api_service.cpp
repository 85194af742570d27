/*
 * Sends AuthApiService::findUserById to the fake service of a RestFixture and checks, for each
 * data row, whether a user came back and which raw path was requested. The handler answers any
 * path under /user/find/ with the row's data, so a wrongly built path shows up in the path
 * comparison.
 */
#include "features/auth/services/auth_api_service.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QTest>

class TestAuthApiService final : public QObject {
    Q_OBJECT

private slots:
    void findUserById_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<bool>("found");
        QTest::newRow("numeric id") << "42" << QByteArray("/user/find/42")
                                    << QJsonValue(QJsonObject{{"nickName", "阿明"}}) << true;
        // Slash, question mark and equals sign must arrive percent-encoded, so the whole id stays
        // one segment and adds no query.
        QTest::newRow("id is one path segment") << "1/../admin?x=1" << QByteArray("/user/find/1%2F..%2Fadmin%3Fx%3D1")
                                                << QJsonValue(QJsonObject{{"id", 1}}) << true;
        // An empty object counts as no user, just as null does.
        QTest::newRow("empty data") << "7" << QByteArray("/user/find/7") << QJsonValue(QJsonObject{}) << false;
        QTest::newRow("null data") << "7" << QByteArray("/user/find/7") << QJsonValue(QJsonValue::Null) << false;
    }
    void findUserById()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, rawPath);
        QFETCH(QJsonValue, data);
        QFETCH(bool, found);
        RestFixture f;
        f.service.onPrefix("GET", QStringLiteral("/user/find/"),
                           [data](const FakeRequest &) { return FakeResponse::envelope(0, data); });
        const auto user = testing::waitFor(AuthApiService::findUserById(id));
        QCOMPARE(user.has_value(), found);
        QCOMPARE(f.service.requests().value(0).rawPath, rawPath);
    }
};

QTEST_MAIN(TestAuthApiService)
#include "test_auth_api_service.moc"
