// The session ends while the socket is down, in the real client on a virtual X
// display: once because the service refuses the link's sign-in and the token
// refresh, once by the rail's sign-out a few seconds after the link dropped and
// while new links are refused. The client's own network probe (its name
// look-ups included) runs on the way. Each time the client lives on, shows the
// sign-in page and leaves none of the three keychain entries behind.
#include "core/network/secure_storage_helper.h"
#include "database/db_test_support.h"
#include "e2e_screen.h"
#include "e2e_support.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kInstance = QStringLiteral("e2e-session-end");

// The sign-out button at the rail's foot: 64 by 56 above a 12 margin.
QPoint signOutButton(const e2e::Window &w)
{
    return {w.geometry.left() + 32, w.geometry.top() + w.geometry.height() - 12 - 28};
}

// What the keychain holds for the client's instance, read afresh each time (the helper's
// token getter keeps what it read once).
QStringList keychainEntries()
{
    QStringList found;
    for (const char *key : {"auth_token", "refresh_token", SecureStorageHelper::kActiveUserIdKey}) {
        const std::optional<QString> value = await(SecureStorageHelper::read(QString::fromLatin1(key)));
        if (value && !value->isEmpty())
            found << QString::fromLatin1(key);
    }
    return found;
}

} // namespace

class TestSessionEndE2e final : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    e2e::Service _service;
    QProcess _client;

    [[nodiscard]] bool running() const { return _client.state() == QProcess::Running; }
    [[nodiscard]] qsizetype codesShown() { return _service.out.all().count("QR_GENERATED"); }
    [[nodiscard]] qsizetype signIns() { return _service.out.all().count("SIGNED_IN"); }

    // The client signed out and lives on: the sign-in page asked for a new code, the
    // window is still there a few seconds later and the keychain holds nothing of the session.
    void checkSignedOut(qsizetype codesBefore, const QString &shot)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(codesShown() > codesBefore || !running(), _service.out.all().constData(), 20000);
        QVERIFY2(running(), "the client died when the session ended");
        // A resumed coroutine of the ended session would bring the client down well within this.
        QTest::qWait(3000);
        QVERIFY2(running(), "the client died after the session ended");
        QVERIFY(e2e::findWindow().has_value());
        QTRY_VERIFY2_WITH_TIMEOUT(keychainEntries().isEmpty(), qPrintable(keychainEntries().join(u' ')), 5000);
        QVERIFY(e2e::saveScreen(shot));
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // This process reads the keychain as the client's instance does.
        qputenv("ORVANE_INSTANCE_ID", kInstance.toUtf8());
        QVERIFY(e2e::prepareHome(_home));
        QVERIFY(_service.start({QStringLiteral("road")}));
        QVERIFY(e2e::startClient(_client, _home, QStringLiteral("xcb"), kInstance, _service.ports));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SIGNED_IN"), 40000);
        QTRY_COMPARE_WITH_TIMEOUT(keychainEntries().size(), 3, 10000);
    }

    void cleanupTestCase()
    {
        e2e::stop(_client);
        _service.stop();
    }

    void refusedRefreshEndsTheSession()
    {
        const qsizetype codes = codesShown();
        _service.process.write("EXPIRE\n");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("EXPIRED"), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("SIGN_IN_REFUSED"), _service.out.all().constData(), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("REFRESH_REFUSED"), _service.out.all().constData(), 20000);
        checkSignedOut(codes, QStringLiteral("e2e_session_end_refused"));
    }

    void signOutWhileTheSocketIsDown_data()
    {
        QTest::addColumn<int>("downForMs");
        QTest::newRow("6 s after the drop") << 6000;
        QTest::newRow("20 s after the drop") << 20000;
    }
    void signOutWhileTheSocketIsDown()
    {
        QFETCH(int, downForMs);
        QVERIFY2(running(), "the client is gone");
        // Signed in again by the code the sign-in page shows.
        const qsizetype before = signIns();
        _service.process.write("CONFIRM\n");
        QTRY_VERIFY2_WITH_TIMEOUT(signIns() > before, _service.out.all().constData(), 40000);
        QTRY_COMPARE_WITH_TIMEOUT(keychainEntries().size(), 3, 10000);
        // The rail is drawn once the main page is up.
        QTest::qWait(1500);

        const qsizetype dropped = _service.out.all().count("DROPPED");
        _service.process.write("DROP\n");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("DROPPED") > dropped, 5000);
        QTest::qWait(downForMs);
        QVERIFY2(running(), "the client died while the socket was down");
        const std::optional<e2e::Window> window = e2e::findWindow();
        QVERIFY(window);
        QVERIFY(window->geometry.width() >= 720);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_session_end_down_%1s").arg(downForMs / 1000)));
        const qsizetype codes = codesShown();
        e2e::click(signOutButton(*window));
        checkSignedOut(codes, QStringLiteral("e2e_session_end_signed_out_%1s").arg(downForMs / 1000));
    }
};

QTEST_MAIN(TestSessionEndE2e)
#include "test_session_end_e2e.moc"
