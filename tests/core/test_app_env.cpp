/*
 * Checks how service addresses are built and how a fetched version document switches
 * `isLaunchProvider`. The address tests are table driven: they parse results with QUrl or compare
 * whole strings, and the override tests change the process environment and restore it before
 * judging the result. The fetch tests put a canned reply in a FakeService, run
 * `fetchIsLaunchConfig` to its end with `QCoro::waitFor`, then read the provider in a fresh
 * container. Several also look at the request the service recorded. The recurring rule is that a
 * reply which cannot be used leaves the provider as it was.
 */
#include "core/common/app_env.h"
#include "core/common/launch_config.h"
#include "core/common/provider_container.h"
#include "support/fake_service.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestAppEnv final : public QObject {
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("wsScheme");
        QTest::addColumn<int>("wsPort");
        // QUrl::port() gives -1 when the address names no port, so the production rows demand
        // addresses without an explicit one.
        QTest::newRow("production") << "PROD" << "https" << -1 << "wss" << -1;
        QTest::newRow("production any case") << "prod" << "https" << -1 << "wss" << -1;
        QTest::newRow("development") << "DEV" << "http" << 8888 << "ws" << 8878;
    }
    void addresses()
    {
        QFETCH(QString, env);
        QFETCH(QString, scheme);
        QFETCH(int, port);
        QFETCH(QString, wsScheme);
        QFETCH(int, wsPort);
        const QUrl api(AppEnv::apiUrlFor(env));
        QCOMPARE(api.scheme(), scheme);
        QCOMPARE(api.port(), port);
        // The base carries no path, not even a slash: a trailing "/" would make path() return "/"
        // and fail here.
        QCOMPARE(api.path(), QString());
        const QUrl ws(AppEnv::wsUrlFor(env));
        QCOMPARE(ws.scheme(), wsScheme);
        QCOMPARE(ws.port(), wsPort);
        QCOMPARE(ws.path(), QStringLiteral("/im"));
    }

    void serviceOverrides_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        // An empty expectation cannot be mistaken for a real address, so it marks the rows whose
        // value must be ignored.
        QTest::addColumn<QString>("expected"); // empty: the built-in address stays
        QTest::newRow("api") << QByteArray("ORVANE_API_URL") << QByteArray("http://127.0.0.1:4000")
                             << QStringLiteral("http://127.0.0.1:4000");
        QTest::newRow("api, wrong scheme") << QByteArray("ORVANE_API_URL") << QByteArray("ws://127.0.0.1:4000")
                                           << QString();
        QTest::newRow("ws") << QByteArray("ORVANE_WS_URL") << QByteArray("ws://127.0.0.1:4001/im")
                            << QStringLiteral("ws://127.0.0.1:4001/im");
        QTest::newRow("ws, not an address") << QByteArray("ORVANE_WS_URL") << QByteArray("im") << QString();
        QTest::newRow("download") << QByteArray("ORVANE_DOWNLOAD_URL") << QByteArray("http://127.0.0.1:4002/")
                                  << QStringLiteral("http://127.0.0.1:4002/check/version/linux.json");
        QTest::newRow("download, file") << QByteArray("ORVANE_DOWNLOAD_URL") << QByteArray("file:///etc") << QString();
    }

    void serviceOverrides()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        // Picks the getter that the variable influences. Whatever is not the API or socket
        // variable falls through to the version check address, which is what the download rows
        // need.
        const auto read = [&variable]() {
            if (variable == "ORVANE_API_URL")
                return AppEnv::apiUrl();
            if (variable == "ORVANE_WS_URL")
                return AppEnv::wsUrl();
            return AppEnv::getVersionCheckUrlForPlatform();
        };
        // Taken before the variable is set, so rows with a rejected value compare against whatever
        // this build uses rather than a fixed address.
        const QString builtIn = read();
        qputenv(variable.constData(), value);
        const QString seen = read();
        // Unset before the comparison, because a failing QCOMPARE returns at once and would leave
        // the override in place for later rows and tests.
        qunsetenv(variable.constData());
        QCOMPARE(seen, expected.isEmpty() ? builtIn : expected);
        // The download variable feeds two addresses. The accepted row sets it again, as it was
        // cleared above, and checks the second one: the override ends in a slash, and the result
        // must still have a single slash before "downloads".
        if (variable == "ORVANE_DOWNLOAD_URL" && !expected.isEmpty()) {
            qputenv(variable.constData(), value);
            QCOMPARE(AppEnv::getDownloadBaseUrlForPlatform(), QStringLiteral("http://127.0.0.1:4002/downloads/linux/"));
            qunsetenv(variable.constData());
        }
    }

    void platformDocuments_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("key");
        QTest::newRow("android") << "android" << "android";
        QTest::newRow("ios") << "ios" << "ios";
        QTest::newRow("windows") << "Windows" << "windows";
        QTest::newRow("mac") << "mac" << "mac";
        // Two spellings share one document: "macos" and "mac" both lead to mac.json, so the key is
        // not simply the platform name in lower case.
        QTest::newRow("macos") << "macos" << "mac";
        QTest::newRow("linux") << "linux" << "linux";
        QTest::newRow("unknown falls back to android") << "haiku" << "android";
    }
    void platformDocuments()
    {
        QFETCH(QString, platform);
        QFETCH(QString, key);
        const QUrl check(AppEnv::versionCheckUrlFor(platform));
        QCOMPARE(check.scheme(), QStringLiteral("https"));
        QCOMPARE(check.path(), QStringLiteral("/check/version/%1.json").arg(key));
        const QUrl downloads(AppEnv::downloadBaseUrlFor(platform));
        QCOMPARE(downloads.path(), QStringLiteral("/downloads/%1/").arg(key));
    }

    void buildValues()
    {
        QCOMPARE(AppEnv::getAppVersionForPlatform(), QStringLiteral("2.0.1"));
        // Comparing the value with its own upper case form pins the spelling without fixing which
        // environment the build uses.
        QCOMPARE(AppEnv::activeEnv(), AppEnv::activeEnv().toUpper());
        // Holds only while no API override is set, so it relies on serviceOverrides clearing its
        // variable.
        QCOMPARE(AppEnv::apiUrl(), AppEnv::apiUrlFor(AppEnv::activeEnv()));
        QVERIFY(AppEnv::getVersionCheckUrlForPlatform().endsWith(
            QStringLiteral("/check/version/%1.json").arg(AppEnv::platformKey(AppEnv::targetPlatform()))));
    }

    void reviewSwitch_data()
    {
        QTest::addColumn<QByteArray>("document");
        // Where a row expects a change, the starting value is the opposite of the result, so a
        // fetch that does nothing fails. Rows that expect no change start at 1, so a stray reset
        // to 0 shows.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("texts turn it on") << QByteArray(R"({"isbuild":"1","review_version":"2"})") << 0 << 1;
        QTest::newRow("numbers turn it on") << QByteArray(R"({"isbuild":1,"review_version":2})") << 0 << 1;
        // Differs from the first row only in review_version: with isbuild on, "2" gives 1 and "3"
        // gives 0. A mismatch actively clears the switch instead of leaving it.
        QTest::newRow("other review version") << QByteArray(R"({"isbuild":"1","review_version":"3"})") << 1 << 0;
        QTest::newRow("no review version") << QByteArray(R"({"isbuild":"1"})") << 1 << 0;
        QTest::newRow("isbuild off") << QByteArray(R"({"isbuild":"0","review_version":"2"})") << 1 << 0;
        // The same fields as the first row, but inside an array. Only a top-level object counts as
        // an answer, so the old value stays.
        QTest::newRow("list leaves it") << QByteArray(R"([{"isbuild":"1","review_version":"2"}])") << 1 << 1;
        QTest::newRow("not json leaves it") << QByteArray("<html>") << 1 << 1;
    }
    void reviewSwitch()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, before);
        QFETCH(int, after);
        FakeService service;
        service.on("GET", QStringLiteral("/check/version/linux.json"),
                   [document](const FakeRequest &) { return FakeResponse::text(document, "application/json"); });
        ProviderContainer container;
        container.isLaunchProvider.setValue(before);
        // Runs an event loop until the task completes, so the provider has its final value on the
        // next line.
        QCoro::waitFor(fetchIsLaunchConfig(&container, service.httpUrl().toString() + "/check/version/linux.json"));
        QCOMPARE(container.isLaunchProvider.value(), after);

        const FakeRequest request = service.requestsTo(QStringLiteral("/check/version/linux.json")).value(0);
        QVERIFY(!request.hasHeader("accesstoken"));
        // toLongLong() returns 0 for missing or non-numeric text, so this fails unless `_t` holds
        // a positive number.
        QVERIFY(request.queryValue(QStringLiteral("_t")).toLongLong() > 0);
    }

    void reviewSwitchFailuresLeaveIt_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("server error") << 500;
        QTest::newRow("not found") << 404;
    }
    void reviewSwitchFailuresLeaveIt()
    {
        QFETCH(int, status);
        FakeService service;
        service.on("GET", QStringLiteral("/v.json"), [status](const FakeRequest &) {
            // The error reply carries a well-formed body that would turn the switch off. Staying
            // at 1 shows that the status is respected and the body ignored.
            return FakeResponse::json(QJsonObject{{"isbuild", "0"}, {"review_version", "2"}}, status);
        });
        ProviderContainer container;
        container.isLaunchProvider.setValue(1);
        QCoro::waitFor(fetchIsLaunchConfig(&container, service.httpUrl().toString() + "/v.json"));
        QCOMPARE(container.isLaunchProvider.value(), 1);
    }

    void reviewSwitchDroppedConnectionLeavesIt()
    {
        FakeService service;
        service.on("GET", QStringLiteral("/v.json"), [](const FakeRequest &) { return FakeResponse::drop(); });
        ProviderContainer container;
        QCoro::waitFor(fetchIsLaunchConfig(&container, service.httpUrl().toString() + "/v.json"));
        // No starting value is set, so this also relies on a new container holding 0.
        QCOMPARE(container.isLaunchProvider.value(), 0);
    }

    void cacheBusterJoinsExistingQuery()
    {
        FakeService service;
        service.on("GET", QStringLiteral("/v.json"),
                   [](const FakeRequest &) { return FakeResponse::json(QJsonObject{{"isbuild", "1"}}); });
        ProviderContainer container;
        QCoro::waitFor(fetchIsLaunchConfig(&container, service.httpUrl().toString() + "/v.json?channel=beta"));
        const FakeRequest request = service.requestsTo(QStringLiteral("/v.json")).value(0);
        QCOMPARE(request.queryValue(QStringLiteral("channel")), QStringLiteral("beta"));
        QVERIFY(request.queryValue(QStringLiteral("_t")).toLongLong() > 0);
        // The raw path shows how the parameter was joined: "&" after the existing query, not a
        // second "?", and with the caller's parameter kept first.
        QVERIFY(request.rawPath.contains("?channel=beta&_t="));
    }

    void emptyAddressDoesNothing()
    {
        ProviderContainer container;
        container.isLaunchProvider.setValue(1);
        // There is no service here: an empty address must complete the task without touching the
        // provider.
        QCoro::waitFor(fetchIsLaunchConfig(&container, QString()));
        QCOMPARE(container.isLaunchProvider.value(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAppEnv)
#include "test_app_env.moc"
