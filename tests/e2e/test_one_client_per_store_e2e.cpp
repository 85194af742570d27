// Two clients on one local store would both apply every real-time frame and
// count each unread message twice. The real client on a virtual X display: a
// second one started on the store of a running one says why and ends, the
// first goes on, and once the first is gone (even killed) the store opens again.
#include "e2e_screen.h"
#include "e2e_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kInstance = QStringLiteral("e2e-one-store");

// The message box is far smaller than the main window.
bool isMainWindow(const e2e::Window &w)
{
    return w.geometry.width() > 600;
}

bool showsMainWindow(const QProcess &client)
{
    const std::optional<e2e::Window> w = e2e::findWindowOf(client.processId());
    return w && isMainWindow(*w);
}

} // namespace

class TestOneClientPerStoreE2e final : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    e2e::Service _service;
    QProcess _first;
    QProcess _second;
    QProcess _third;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(e2e::prepareHome(_home));
        QVERIFY(_service.start({QStringLiteral("road")}));
    }

    void cleanupTestCase()
    {
        e2e::stop(_first);
        e2e::stop(_second);
        e2e::stop(_third);
    }

    void secondClientOnTheSameStoreSaysWhyAndEnds()
    {
        QVERIFY(e2e::startClient(_first, _home, QStringLiteral("xcb"), kInstance, _service.ports));
        QTRY_VERIFY_WITH_TIMEOUT(showsMainWindow(_first), 30000);

        QVERIFY(e2e::startClient(_second, _home, QStringLiteral("xcb"), kInstance, _service.ports));
        std::optional<e2e::Window> box;
        QTRY_VERIFY_WITH_TIMEOUT((box = e2e::findWindowOf(_second.processId())).has_value(), 30000);
        QVERIFY2(!isMainWindow(*box), "the second client opened a main window on the store in use");
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_store_in_use")));
        e2e::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box->id});
        e2e::keys({QStringLiteral("Return")});
        QVERIFY(_second.waitForFinished(15000));
        QCOMPARE(_second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(_second.exitCode(), 1);
        QCOMPARE(_first.state(), QProcess::Running);
    }

    void storeOpensAgainOnceItsClientIsGone()
    {
        // Killed: the lock stays on disk, naming a process that no longer runs.
        _first.kill();
        QVERIFY(_first.waitForFinished(15000));
        QVERIFY(e2e::startClient(_third, _home, QStringLiteral("xcb"), kInstance, _service.ports));
        QTRY_VERIFY_WITH_TIMEOUT(showsMainWindow(_third), 30000);
        QCOMPARE(_third.state(), QProcess::Running);
    }
};

QTEST_MAIN(TestOneClientPerStoreE2e)
#include "test_one_client_per_store_e2e.moc"
