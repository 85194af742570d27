// A full disk under the real client on a virtual X display, against the demo
// service: the store lives on a small file system made for the run, which is
// filled while a friend's chat is open. A message sent then reaches the service
// and the friend's answer arrives, neither can be kept, and the client lives on.
// Once there is room again and the client has restarted, the store catches up
// with both, each once, and the file is whole.
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"
#include "e2e_two_clients.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

const QString kInstance = QStringLiteral("e2e-full-disk");
const QString kText = QStringLiteral("sent on a full disk");

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Rows of the store's file, read beside the client; -1 while it cannot be read.
qint64 count(const QString &path, const std::string &sql, const QString &value)
{
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(2000);
        SQLite::Statement q(db, sql);
        q.bind(1, value.toStdString());
        return q.executeStep() ? q.getColumn(0).getInt64() : -1;
    } catch (const std::exception &) {
        return -1;
    }
}

} // namespace

class TestFullDiskE2e final : public QObject {
    Q_OBJECT

    e2e::Service _service;
    e2e::Client _client;
    QString _settings;
    QString _mount;
    bool _mounted = false;
    e2e::Window _window;

    [[nodiscard]] bool running() const { return _client.running(); }
    [[nodiscard]] QByteArray lines() { return _service.out.all(); }
    [[nodiscard]] QString storePath() const
    {
        return _mount + QStringLiteral("/orvane_instances/inst_") + kInstance + QStringLiteral("/app.db");
    }
    [[nodiscard]] qint64 sentCopies() const
    {
        return count(storePath(), "SELECT COUNT(*) FROM messages WHERE content = ?", kText);
    }
    [[nodiscard]] QString fillerPath() const { return _mount + QStringLiteral("/filler"); }

    // Signed in and the friend's chat open in the desktop pane.
    void openFriendChat()
    {
        const std::optional<e2e::Window> window = _client.placeAtLeft();
        QVERIFY(window);
        _window = *window;
        const QRgb peer = demo::world().colour(e2e::friendChat());
        // A sync after the start moves rows: the row is taken once it has stood still a moment
        // (within a few pixels: its presence dot comes and goes).
        std::optional<QPoint> row;
        std::optional<QPoint> before;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 40000) {
            before = std::exchange(row, e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), peer));
            if (row && before && (*row - *before).manhattanLength() <= 6)
                break;
            QTest::qWait(700);
        }
        QVERIFY2(row && before && (*row - *before).manhattanLength() <= 6, "the friend's row never stood still");
        e2e::click(*row);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), e2e::detailPane(_window), peer) > 400, 10000);
        QTest::qWait(800);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(_service.start({QStringLiteral("demo")}));
        _settings = e2e::demoSettings(_service);
        QVERIFY(!_settings.isEmpty());
        QVERIFY(e2e::prepareHome(_client.home));
        // The store's folder on a file system of its own, small enough to fill.
        _mount = _client.home.filePath(QStringLiteral("Documents"));
        _mounted = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                 QStringLiteral("size=24m"), QStringLiteral("tmpfs"), _mount});
        if (!_mounted)
            QSKIP("no small file system can be mounted here; the store's own tests fail its writes instead");
        QVERIFY(_client.start(kInstance, _service, _settings));
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("SIGNED_IN"), lines().constData(), 40000);
        openFriendChat();
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_full_disk_chat")));
    }

    void cleanupTestCase()
    {
        e2e::stop(_client.process);
        _service.stop();
        if (_mounted)
            run(QStringLiteral("umount"), {QStringLiteral("-l"), _mount});
    }

    void fullDiskKeepsTheClientAlive()
    {
        // Every block the file system has left goes to a filler.
        QFile filler(fillerPath());
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray small(512, 'x');
        while (filler.write(small) == small.size() && filler.flush()) {
        }
        filler.close();

        const QRect pane = e2e::detailPane(_window);
        e2e::click(QPoint(pane.center().x(), pane.bottom() - 130));
        e2e::typeText(kText);
        e2e::keys({QStringLiteral("Return")});
        const QByteArray session = e2e::friendChat().sessionId.toUtf8();
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("SENT " + session), lines().constData(), 10000);
        // The friend's answer is pushed a second later.
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("REPLIED " + session), lines().constData(), 10000);
        QTest::qWait(2000);
        QVERIFY2(running(), "the client died on the full disk");
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_full_disk_full")));
        // Nothing of the send could be kept.
        QCOMPARE(sentCopies(), qint64(0));
    }

    void storeCatchesUpOnceThereIsRoom()
    {
        QVERIFY2(running(), "the client is gone");
        QVERIFY(QFile::remove(fillerPath()));
        _client.process.terminate();
        QVERIFY2(_client.process.waitForFinished(10000), "the client did not end on SIGTERM");
        QCOMPARE(_client.process.exitStatus(), QProcess::NormalExit);

        QVERIFY(_client.start(kInstance, _service, _settings));
        openFriendChat();
        QTRY_COMPARE_WITH_TIMEOUT(sentCopies(), qint64(1), 15000);
        QTest::qWait(1500);
        QCOMPARE(sentCopies(), qint64(1));
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_full_disk_caught_up")));
        _client.process.terminate();
        QVERIFY(_client.process.waitForFinished(10000));
        SQLite::Database db(storePath().toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(QString::fromStdString(db.execAndGet("PRAGMA integrity_check").getString()), QStringLiteral("ok"));
    }
};

QTEST_MAIN(TestFullDiskE2e)
#include "test_full_disk_e2e.moc"
