// Sending in the real client on a virtual X display against the fake service
// process: a text with an emoji typed into the scene's chat (Alice's) and
// sent with Enter reaches the service once, encrypted, and its row turns from
// pending to sent; the service's echo of it adds nothing; a message Alice
// pushes shows at the bottom and is reported read; a sticker from the picker
// is sent; a send the service refuses wears the red failed mark; and a
// restart shows the same rows from the local store while the service answers
// nothing; sends cut off by an exit are, after the restart, the service's
// copy or failed. The store is read beside the screen, and every step is
// photographed.
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"
#include "support/fake_service.h"
#include "support/test_key.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// The chat's friend's avatar, on her row and beside her messages, and the group's.
const QRgb kAlice = demo::world().colour(demo::scene().chat);
const QRgb kTeam = demo::world().colour(demo::scene().group);
// The one sticker the service lists, and the failed mark of a bubble.
const demo::Sticker kSticker = demo::world().stickers.first();
constexpr QRgb kFailedRed = 0xff5252;
// From the centre of a row's avatar to the end of the conversation list column.
constexpr int kAvatarToPane = 290;
// The chat's title bar above its messages, and the composer below them.
constexpr int kTitleBar = 72;
constexpr int kComposer = 172;

const QString kInstance = QStringLiteral("e2e-send");
const QString kChat = demo::scene().chat.sessionId;
const QString kText = QStringLiteral("到了吗 😀");
const QString kRefused = QStringLiteral("这条发不出去");
const QString kLostReply = QStringLiteral("服务收到了这条");
const QString kSwallowed = QStringLiteral("这条没有到达");

std::optional<QPoint> aliceRow(const QImage &shot)
{
    return e2e::findColour(shot, kAlice);
}

// The lowest line of the picture that holds the colour inside area, or -1.
int lowestLineOf(const QImage &shot, const QRect &area, QRgb colour)
{
    for (int y = area.bottom(); y >= area.top(); --y)
        if (e2e::countColour(shot, QRect(area.left(), y, area.width(), 1), colour) > 0)
            return y;
    return -1;
}

// The share of the pixels inside area that are the same in both pictures.
double sameShare(const QImage &a, const QImage &b, const QRect &area)
{
    qint64 same = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            same += a.pixel(x, y) == b.pixel(x, y) ? 1 : 0;
    return double(same) / double(qMax<qint64>(1, qint64(area.width()) * area.height()));
}

struct StoredRow {
    QString messageId;
    QString type;
    QString content;
    qint64 status = 0;
    bool isSelf = false;

    bool operator==(const StoredRow &) const = default;
};

// So a failed comparison says which row changed and how.
char *toString(const StoredRow &r)
{
    return qstrdup(qPrintable(QStringLiteral("%1 %2 status %3 self %4 \"%5\"")
                                  .arg(r.messageId, r.type)
                                  .arg(r.status)
                                  .arg(r.isSelf)
                                  .arg(r.content.left(60))));
}

// The chat's rows in the client's store, oldest first; read beside the running client.
QList<StoredRow> storedRows(const QString &path)
{
    QList<StoredRow> rows;
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        db.exec("PRAGMA busy_timeout = 2000");
        SQLite::Statement q(db, "SELECT message_id, type, content, status, is_self FROM messages WHERE session_id = ? "
                                "ORDER BY timestamp, id");
        q.bind(1, kChat.toStdString());
        while (q.executeStep())
            rows.append({QString::fromStdString(q.getColumn(0).getString()),
                         QString::fromStdString(q.getColumn(1).getString()),
                         QString::fromStdString(q.getColumn(2).getString()), q.getColumn(3).getInt64(),
                         q.getColumn(4).getInt() != 0});
    } catch (const std::exception &e) {
        qWarning("the store could not be read: %s", e.what());
    }
    return rows;
}

QString describe(const QList<StoredRow> &rows)
{
    QStringList out;
    for (const StoredRow &r : rows)
        out << QStringLiteral("%1 %2 %3 [%4]").arg(r.messageId, r.type).arg(r.status).arg(r.content);
    return out.join(QLatin1Char('\n'));
}

QList<StoredRow> withContent(const QList<StoredRow> &rows, const QString &content)
{
    QList<StoredRow> out;
    for (const StoredRow &r : rows)
        if (r.content == content)
            out << r;
    return out;
}

QList<StoredRow> ofType(const QList<StoredRow> &rows, const QString &type)
{
    QList<StoredRow> out;
    for (const StoredRow &r : rows)
        if (r.type == type)
            out << r;
    return out;
}

} // namespace

class TestSendE2e final : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    e2e::Service _service;
    QProcess _client;
    int _paneLeft = 0;
    QImage _beforeRestart;

    [[nodiscard]] QString storePath() const
    {
        return _home.filePath(QStringLiteral("Documents/orvane_instances/inst_") + kInstance
                              + QStringLiteral("/app.db"));
    }

    [[nodiscard]] QList<StoredRow> rows() const { return storedRows(storePath()); }

    // The bodies of the own messages the service received, as they came on the wire.
    [[nodiscard]] QList<QByteArray> sentBodies()
    {
        QList<QByteArray> bodies;
        for (const QByteArray &line : _service.out.all().split('\n'))
            if (line.startsWith("SEND "))
                bodies << line.mid(5);
        return bodies;
    }

    [[nodiscard]] QRect pane() const
    {
        const QRect g = e2e::findWindow()->geometry;
        return {_paneLeft, g.top(), g.right() - _paneLeft, g.height()};
    }

    // The message field: the desktop composer's text area, above its bottom edge.
    [[nodiscard]] QPoint field() const
    {
        const QRect p = pane();
        return {p.left() + p.width() / 2, p.bottom() - 60};
    }

    void openAliceChat()
    {
        std::optional<QPoint> row;
        std::optional<QPoint> team;
        QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                     const QImage shot = e2e::grabScreen();
                                     row = aliceRow(shot);
                                     team = e2e::findColour(shot, kTeam);
                                     return row && team;
                                 }()),
                                 20000);
        _paneLeft = team->x() + kAvatarToPane;
        e2e::click(*row);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), pane(), kAlice) > 400, 10000);
    }

    void sendTyped(const QString &text)
    {
        e2e::click(field());
        e2e::pasteText(text);
        // The client reads the clipboard from this process, which answers while it waits here.
        QTest::qWait(500);
        e2e::keys({QStringLiteral("Return")});
    }

    void startClient()
    {
        QVERIFY(e2e::startClient(_client, _home, QStringLiteral("xcb"), kInstance, _service.ports));
    }

    void stopClient()
    {
        _client.terminate();
        QVERIFY2(_client.waitForFinished(5000), "the client did not end within 5 s of SIGTERM");
        QCOMPARE(_client.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(e2e::prepareHome(_home));
        QVERIFY(_service.start({QStringLiteral("chat")}));
        // The client encrypts its sends with the key the service decrypts them with.
        testkey::install();
        startClient();
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SIGNED_IN"), 40000);
        openAliceChat();
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SESSION_READ " + kChat.toUtf8()), 10000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_opened")));
    }

    void cleanupTestCase()
    {
        e2e::stop(_client);
        _service.stop();
    }

    void textGoesOutOnceAndIsConfirmed()
    {
        sendTyped(kText);
        // The service holds its answer a while: the row is there, still pending.
        QTRY_VERIFY_WITH_TIMEOUT(sentBodies().size() == 1, 10000);
        // The pending row's save is not awaited before the request goes out, so it may land just after it.
        QTRY_COMPARE_WITH_TIMEOUT(withContent(rows(), kText).size(), 1, 5000);
        const QList<StoredRow> pending = withContent(rows(), kText);
        QVERIFY2(pending.first().messageId.startsWith(QLatin1String("temp_")), qPrintable(pending.first().messageId));
        QCOMPARE(pending.first().status, -1);
        QImage pendingShot;
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_pending"), &pendingShot));

        const QByteArray wire = sentBodies().first();
        QVERIFY2(QJsonDocument::fromJson(wire).isNull(), "the body went out in the clear");
        const std::optional<QJsonValue> body = FakeService::decryptJson(QString::fromLatin1(wire));
        QVERIFY(body);
        const QJsonObject expected{{QStringLiteral("sessionId"), kChat}, {QStringLiteral("sessionType"), 1},
                                   {QStringLiteral("sendId"), demo::world().self.id},
                                   {QStringLiteral("recvId"), demo::scene().chat.targetId},
                                   {QStringLiteral("content"), kText},  {QStringLiteral("type"), 0}};
        QCOMPARE(body->toObject(), expected);

        QTRY_VERIFY_WITH_TIMEOUT(withContent(rows(), kText).value(0).status == 1, 10000);
        QCOMPARE(withContent(rows(), kText).first().messageId, QStringLiteral("201"));
        const QList<StoredRow> confirmedRows = rows();
        // A sent message of a private chat says "未读" in red beside its time; a pending one does not.
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), pane(), kFailedRed)
                                     > e2e::countColour(pendingShot, pane(), kFailedRed),
                                 5000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_sent")));

        // The service's copy of it arrives on the socket and is merged into the same row.
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("ECHOED 201"), 10000);
        QTest::qWait(1500);
        QCOMPARE(rows(), confirmedRows);
        QCOMPARE(withContent(rows(), kText).size(), 1);
        QCOMPARE(sentBodies().size(), 1);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_echoed")));
    }

    void peerMessageShowsAtTheBottomAndIsRead()
    {
        const QImage before = e2e::grabScreen();
        const int lowestBefore = lowestLineOf(before, pane(), kAlice);
        const qsizetype reads = _service.out.all().count("SESSION_READ " + kChat.toUtf8());
        _service.process.write("PEER\n");
        QTRY_VERIFY_WITH_TIMEOUT(!_service.out.startingWith("PUSHED_PEER ").isEmpty(), 5000);
        const QString id = QString::fromLatin1(_service.out.startingWith("PUSHED_PEER ").mid(12));
        QTRY_VERIFY_WITH_TIMEOUT(!rows().isEmpty() && rows().last().messageId == id, 10000);
        QVERIFY(!rows().last().isSelf);
        // Alice's avatar now also stands below the sent text.
        QTRY_VERIFY_WITH_TIMEOUT(lowestLineOf(e2e::grabScreen(), pane(), kAlice) > lowestBefore + 20, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(_service.out.all().count("SESSION_READ " + kChat.toUtf8()), reads + 1, 10000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_peer")));
    }

    void stickerFromThePickerIsSent()
    {
        const QRect p = pane();
        QVERIFY(!e2e::findColour(e2e::grabScreen(), kSticker.colour, 200));
        // The emoji tool: the first of the composer's tools, at its top left.
        e2e::click(QPoint(p.left() + 28, p.bottom() - 27));
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_picker")));
        // The sticker tab, right of the emoji tab at the picker's top.
        e2e::click(QPoint(p.left() + 142, p.bottom() - 485));
        std::optional<QPoint> cell;
        QTRY_VERIFY_WITH_TIMEOUT((cell = e2e::findColour(e2e::grabScreen(), kSticker.colour, 200)).has_value(), 10000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_sticker_tab")));
        e2e::click(*cell);

        QTRY_VERIFY_WITH_TIMEOUT(sentBodies().size() == 2, 10000);
        const std::optional<QJsonValue> body = FakeService::decryptJson(QString::fromLatin1(sentBodies().last()));
        QVERIFY(body);
        QCOMPARE(body->toObject().value(QStringLiteral("type")), QJsonValue(7));
        const QJsonObject content
            = QJsonDocument::fromJson(body->toObject().value(QStringLiteral("content")).toString().toUtf8()).object();
        QVERIFY(content.value(QStringLiteral("imageUrl")).toString().endsWith(QStringLiteral("/media/") + kSticker.id
                                                                               + QStringLiteral(".png")));
        QCOMPARE(content.value(QStringLiteral("name")), QJsonValue(kSticker.name));

        QTRY_VERIFY_WITH_TIMEOUT(ofType(rows(), QStringLiteral("sticker")).value(0).status == 1, 10000);
        QCOMPARE(ofType(rows(), QStringLiteral("sticker")).size(), 1);
        // The bubble shows the picture in the chat once the picker is closed.
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(e2e::grabScreen(), kSticker.colour, 400).has_value(), 10000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_sticker")));
    }

    // The client ends while two sends wait for their replies: the service kept the first and
    // never saw the second. After the restart the first is the service's copy, once, and the
    // second is marked failed, so the user can resend it.
    void sendsCutOffByAnExitAreResolvedAfterTheRestart()
    {
        const qsizetype sends = sentBodies().size();
        _service.process.write("LOSE_REPLY\n");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("LOSING_NEXT_REPLY"), 5000);
        sendTyped(kLostReply);
        QTRY_VERIFY_WITH_TIMEOUT(!_service.out.startingWith("REPLY_LOST ").isEmpty(), 10000);
        const QString keptId = QString::fromLatin1(_service.out.startingWith("REPLY_LOST ").mid(11));
        _service.process.write("SWALLOW_SEND\n");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SWALLOWING_NEXT_SEND"), 5000);
        sendTyped(kSwallowed);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SEND_SWALLOWED"), 10000);
        QCOMPARE(sentBodies().size(), sends + 2);
        QTRY_COMPARE_WITH_TIMEOUT(withContent(rows(), kSwallowed).value(0).status, qint64(-1), 5000);
        QCOMPARE(withContent(rows(), kLostReply).value(0).status, qint64(-1));
        stopClient();

        const qsizetype histories = _service.out.all().count("HISTORY " + kChat.toUtf8());
        startClient();
        openAliceChat();
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("HISTORY " + kChat.toUtf8()) > histories, 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(withContent(rows(), kLostReply).value(0).messageId == keptId,
                                  qPrintable(describe(rows())), 10000);
        QTest::qWait(1000);
        const QList<StoredRow> kept = withContent(rows(), kLostReply);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().status, qint64(1));
        const QList<StoredRow> swallowed = withContent(rows(), kSwallowed);
        QCOMPARE(swallowed.size(), 1);
        QVERIFY(swallowed.first().messageId.startsWith(QLatin1String("temp_")));
        QCOMPARE(swallowed.first().status, qint64(2));
        // Nothing was sent again on its own.
        QCOMPARE(sentBodies().size(), sends + 2);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_cut_off_by_exit")));
    }

    void refusedSendIsMarkedFailed()
    {
        const int redBefore = e2e::countColour(e2e::grabScreen(), pane(), kFailedRed);
        _service.process.write("FAIL_SEND\n");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("FAILING_NEXT_SEND"), 5000);
        sendTyped(kRefused);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SEND_FAILED"), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(withContent(rows(), kRefused).value(0).status == 2, qPrintable(describe(rows())), 10000);
        QCOMPARE(withContent(rows(), kRefused).size(), 1);
        QVERIFY(withContent(rows(), kRefused).first().messageId.startsWith(QLatin1String("temp_")));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), pane(), kFailedRed) > redBefore + 120, 5000);
        // Once the toast is gone.
        QTest::qWait(3000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_failed"), &_beforeRestart));
    }

    void restartShowsTheStoredRows()
    {
        const QList<StoredRow> before = rows();
        const qsizetype signIns = _service.out.all().count("SIGNED_IN");
        const int redBefore = e2e::countColour(_beforeRestart, pane(), kFailedRed);
        _service.process.write("HOLD\n");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("HOLDING"), 5000);
        stopClient();

        startClient();
        openAliceChat();
        // The store is up to date, so the chat asks for no history; the sync is held.
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("HELD /home/sync"), 10000);
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(((shot = e2e::grabScreen()), e2e::findColour(shot, kSticker.colour, 400).has_value()
                                                                  && e2e::countColour(shot, pane(), kFailedRed)
                                                                         >= redBefore - 20),
                                 10000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_send_restarted"), &shot));
        // The messages between the title bar and the composer are drawn as before the restart.
        const QRect messages = pane().adjusted(0, kTitleBar, 0, -kComposer);
        QVERIFY2(sameShare(shot, _beforeRestart, messages) > 0.98,
                 qPrintable(QString::number(sameShare(shot, _beforeRestart, messages))));
        QCOMPARE(rows(), before);
        QCOMPARE(withContent(rows(), kRefused).first().status, 2);
        // Nothing was answered since the hold: what shows came from the store.
        QCOMPARE(_service.out.all().count("SIGNED_IN"), signIns);
        stopClient();
    }
};

QTEST_MAIN(TestSendE2e)
#include "test_send_e2e.moc"
