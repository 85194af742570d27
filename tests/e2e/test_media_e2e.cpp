// Pictures and voice notes in the real client on a virtual X display, against
// the demo service and beside a private sound server whose microphone is a
// tone: a picture picked in the client's own file dialog is uploaded (its
// overlay shown meanwhile), sent with the service's address and confirmed;
// at the narrow width a voice note is recorded by holding the talk bar, slid
// into the cancel zone and back, released, uploaded and confirmed, and its
// bubble plays. Both rows and their bubbles are the same after a restart. The
// store is read beside the screen, the uploaded bytes are fetched back, and
// every step is photographed.
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <optional>
#include <utility>

namespace {

// The picked picture's one colour, far from the theme's and every avatar's.
constexpr QRgb kPicture = 0xe6a817;
// The level meter's bars and the cancel box's red.
constexpr QRgb kMeterGreen = 0x00c853;
constexpr QRgb kCancelRed = 0xe54d42;
// The list column ends this far right of a row's avatar centre; the chat pane begins there.
constexpr int kAvatarToPane = 290;
constexpr int kNarrowWidth = 560;

const QString kInstance = QStringLiteral("e2e-media");

struct StoredRow {
    QString messageId;
    QString type;
    QString content;
    qint64 status = 0;
    qint64 timestamp = 0;

    bool operator==(const StoredRow &) const = default;
    [[nodiscard]] QJsonObject json() const { return QJsonDocument::fromJson(content.toUtf8()).object(); }
};

QList<StoredRow> storedRows(const QString &path, const QString &sessionId)
{
    QList<StoredRow> rows;
    if (!QFile::exists(path))
        return rows;
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(2000);
        SQLite::Statement q(db, "SELECT message_id, type, content, status, timestamp FROM messages "
                                "WHERE session_id = ? AND is_self = 1 ORDER BY timestamp, id");
        q.bind(1, sessionId.toStdString());
        while (q.executeStep())
            rows.append({QString::fromStdString(q.getColumn(0).getString()),
                         QString::fromStdString(q.getColumn(1).getString()),
                         QString::fromStdString(q.getColumn(2).getString()), q.getColumn(3).getInt64(),
                         q.getColumn(4).getInt64()});
    } catch (const std::exception &e) {
        qWarning("the store could not be read: %s", e.what());
    }
    return rows;
}

std::optional<StoredRow> rowOfType(const QList<StoredRow> &rows, const QString &type)
{
    for (const StoredRow &r : rows)
        if (r.type == type)
            return r;
    return std::nullopt;
}

QString describe(const QList<StoredRow> &rows)
{
    QStringList out;
    for (const StoredRow &r : rows)
        out << QStringLiteral("%1 %2 %3 [%4]").arg(r.messageId, r.type).arg(r.status).arg(r.content);
    return out.join(QLatin1Char('\n'));
}

// Pixels within a few steps of the colour each way: for boxes drawn over the chat at less than full opacity.
int countNear(const QImage &image, const QRect &area, QRgb colour, int within)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qAbs(qRed(p) - qRed(colour)) <= within && qAbs(qGreen(p) - qGreen(colour)) <= within
                         && qAbs(qBlue(p) - qBlue(colour)) <= within
                     ? 1
                     : 0;
        }
    return n;
}

// The share of the pixels inside area that are the same in both pictures.
// The share of area's pixels a and b agree on, at the best of a few rows of vertical shift:
// the talk bar is a pixel taller than the text field, so the list can sit a pixel lower.
double sameShare(const QImage &a, const QImage &b, const QRect &area)
{
    double best = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        qint64 same = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                same += a.pixel(x, y) == b.pixel(x, qBound(0, y + dy, b.height() - 1)) ? 1 : 0;
        best = qMax(best, double(same) / double(qMax<qint64>(1, qint64(area.width()) * area.height())));
    }
    return best;
}

// The lowest centre of the own avatar in area: the newest own row.
std::optional<QPoint> lowestOwnAvatar(const QImage &shot, const QRect &area)
{
    const QRgb self = demo::world().self.colour;
    for (int y = area.bottom(); y >= area.top(); --y)
        for (int x = area.right(); x >= area.left(); --x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == (self & 0xFFFFFF)) {
                // Its bottom edge: the centre is half an avatar up.
                const std::optional<QPoint> at = e2e::findColour(shot.copy(x - 40, y - 40, 60, 41), self, 200);
                return at ? std::optional<QPoint>(QPoint(x - 40, y - 40) + *at) : std::nullopt;
            }
    return std::nullopt;
}

void hold(bool down)
{
    e2e::xdotool({down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"), QStringLiteral("1")});
}

void pointerTo(QPoint at)
{
    e2e::moveTo(at);
}

} // namespace

class TestMediaE2e final : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    QTemporaryDir _files;
    e2e::Service _service;
    QProcess _client;
    QString _settings;
    QString _sessionId;
    QString _picturePath;
    QRect _pane;

    [[nodiscard]] QString storePath() const
    {
        return _home.filePath(QStringLiteral("Documents/orvane_instances/inst_") + kInstance + QStringLiteral("/app.db"));
    }
    [[nodiscard]] QList<StoredRow> rows() const { return storedRows(storePath(), _sessionId); }

    // The printed upload lines of that path: "<address> <bytes>".
    [[nodiscard]] QList<QByteArray> uploads(const QByteArray &path)
    {
        QList<QByteArray> out;
        for (const QByteArray &line : _service.out.all().split('\n'))
            if (line.startsWith("UPLOADED " + path + ' '))
                out << line.mid(10 + path.size());
        return out;
    }

    void startClient()
    {
        _client.setProcessEnvironment(e2e::demoClientEnvironment(_home, kInstance, _service.ports, _settings));
        _client.setProcessChannelMode(QProcess::ForwardedChannels);
        _client.start(QStringLiteral(E2E_CLIENT), {});
        QVERIFY(_client.waitForStarted());
    }

    void stopClient()
    {
        _client.terminate();
        QVERIFY2(_client.waitForFinished(10000), "the client did not end within 10 s of SIGTERM");
        QCOMPARE(_client.exitCode(), 0);
    }

    [[nodiscard]] std::optional<e2e::Window> window() const { return e2e::findWindowOf(_client.processId()); }

    // The friend's row in the list is clicked and the chat's history drawn.
    void openChat()
    {
        const demo::Person &peer = *demo::world().person(10003);
        std::optional<QPoint> row;
        QTRY_VERIFY_WITH_TIMEOUT((row = e2e::findColour(e2e::grabScreen(), peer.colour)).has_value(), 30000);
        const std::optional<e2e::Window> w = window();
        QVERIFY(w);
        const QRect g = w->geometry;
        _pane = g.width() >= 900 ? QRect(row->x() + kAvatarToPane, g.top(), g.right() - row->x() - kAvatarToPane, g.height())
                                 : g;
        e2e::click(*row + QPoint(80, 0));
        QVERIFY2(QTest::qWaitFor([&]() {
                     const QImage shot = e2e::grabScreen();
                     // Narrow, the chat covers the list: the friend's avatar stays, its row's name line goes.
                     return e2e::countColour(shot, _pane, peer.colour) > 400
                            && (g.width() >= 900 || !e2e::findColour(shot, demo::world().groups.first().colour));
                 }, 10000),
                 "the friend's chat did not open");
        QTest::qWait(800);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(e2e::prepareHome(_home));
        QVERIFY(_files.isValid());
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(kPicture);
        _picturePath = _files.filePath(QStringLiteral("holiday.png"));
        QVERIFY(picture.save(_picturePath));
        QVERIFY(_service.start({QStringLiteral("demo")}));
        _settings = QString::fromUtf8(_service.out.startingWith("SETTINGS ").mid(9));
        QVERIFY(!_settings.isEmpty());
        _sessionId = demo::privateSessionId(demo::world().self.id, 10003);
        startClient();
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SIGNED_IN"), 60000);
        openChat();
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_opened")));
    }

    void cleanupTestCase()
    {
        e2e::stop(_client);
        _service.stop();
    }

    // The desktop composer's picture tool opens the client's own file dialog; the path is typed into it.
    void pictureFromTheFileDialog()
    {
        const QImage before = e2e::grabScreen();
        QVERIFY(!e2e::findColour(before, kPicture, 100));
        // The third of the composer's tools, 32 wide and 4 apart from the pane's left edge plus 12.
        e2e::click(QPoint(_pane.left() + 12 + 16 + 2 * 36, _pane.bottom() - 27));
        QString dialog;
        QTRY_VERIFY_WITH_TIMEOUT(!(dialog = e2e::dialogWindowOf(_client.processId())).isEmpty(), 10000);
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_file_dialog")));
        // Keys go where the pointer is: into the dialog's file name field, 60 above its foot.
        const QRect box = e2e::windowOf(dialog)->geometry;
        e2e::click(QPoint(box.center().x(), box.bottom() - 60));
        e2e::typeText(_picturePath);
        QTest::qWait(300);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_file_typed")));
        // The first Return may only take the field's completion.
        e2e::keys({QStringLiteral("Return")});
        QTest::qWait(600);
        if (!e2e::dialogWindowOf(_client.processId()).isEmpty())
            e2e::keys({QStringLiteral("Return")});
        QTest::qWait(400);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_file_picked")));

        // The service holds its answer a moment: the row is there and uploading.
        QTRY_VERIFY2_WITH_TIMEOUT(uploads("/image/upload").size() == 1, _service.out.all().constData(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(rowOfType(rows(), QStringLiteral("image")).has_value(), 5000);
        const StoredRow pending = *rowOfType(rows(), QStringLiteral("image"));
        QVERIFY2(pending.status == 0 && pending.messageId.startsWith(QLatin1String("tmp_")), qPrintable(describe(rows())));
        QCOMPARE(pending.json().value(QLatin1String("localPath")).toString(), _picturePath);
        QTest::qWait(300);
        QImage overlay;
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_upload_overlay"), &overlay));

        const QList<QByteArray> upload = uploads("/image/upload").first().split(' ');
        const QString address = QString::fromUtf8(upload.value(0));
        QVERIFY2(address.startsWith(_service.http() + QStringLiteral("/upload/")), qPrintable(address));
        QCOMPARE(upload.value(1).toLongLong(), QFileInfo(_picturePath).size());
        QTRY_VERIFY2_WITH_TIMEOUT(rowOfType(rows(), QStringLiteral("image")).value_or(StoredRow()).status == 1,
                                  qPrintable(describe(rows())), 10000);
        const StoredRow sent = *rowOfType(rows(), QStringLiteral("image"));
        // The service's id in place of the temporary one.
        QVERIFY2(sent.messageId.toLongLong() > 0, qPrintable(sent.messageId));
        QCOMPARE(sent.json().value(QLatin1String("url")).toString(), address);
        QCOMPARE(sent.json().value(QLatin1String("localPath")).toString(), _picturePath);
        QFile picked(_picturePath);
        QVERIFY(picked.open(QIODevice::ReadOnly));
        QCOMPARE(e2e::fetch(address), picked.readAll());
        QVERIFY(_service.out.has("SENT " + _sessionId.toUtf8()));

        // Uncovered once uploaded: the picture is drawn whole in its bubble.
        int shown = 0;
        QTRY_VERIFY_WITH_TIMEOUT((shown = e2e::countColour(e2e::grabScreen(), _pane, kPicture)) > 15000, 10000);
        QVERIFY2(e2e::countColour(overlay, _pane, kPicture) < shown / 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(e2e::countColour(overlay, _pane, kPicture)).arg(shown)));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("REPLIED " + _sessionId.toUtf8()), 10000);
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_picture_sent")));
    }

    // The talk bar lives in the narrow composer: held, slid up into the cancel zone and back, released.
    void voiceNoteByHoldingTheTalkBar()
    {
        std::optional<e2e::Window> w = window();
        QVERIFY(w);
        e2e::resize(*w, {kNarrowWidth, w->geometry.height()});
        QTRY_COMPARE_WITH_TIMEOUT(window()->geometry.width(), kNarrowWidth, 5000);
        w = window();
        QTest::qWait(1000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_narrow")));
        if (e2e::findColour(e2e::grabScreen(), demo::world().groups.first().colour))
            openChat();
        _pane = w->geometry;
        const QRect g = w->geometry;
        // The voice toggle: the input row's first button, 28 square, 12 in and 8 up.
        e2e::click(QPoint(g.left() + 12 + 14, g.bottom() - 8 - 14));
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_voice_mode")));
        const QPoint bar(g.center().x(), g.bottom() - 8 - 19);
        const QRect middle(g.center() - QPoint(70, 45), QSize(140, 90));

        pointerTo(bar);
        QTest::qWait(300);
        hold(true);
        // The meter shows once the microphone's first sound reached the file: seconds on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), middle, kMeterGreen) > 100, 15000);
        QElapsedTimer recording;
        recording.start();
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_recording")));
        pointerTo(bar - QPoint(0, 80));
        QTRY_VERIFY_WITH_TIMEOUT(countNear(e2e::grabScreen(), middle, kCancelRed, 24) > 4000, 5000);
        QCOMPARE(e2e::countColour(e2e::grabScreen(), middle, kMeterGreen), 0);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_recording_cancel")));
        pointerTo(bar);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::countColour(e2e::grabScreen(), middle, kMeterGreen) > 100, 5000);
        // Past the second tick.
        QTest::qWait(int(qMax<qint64>(0, 2300 - recording.elapsed())));
        hold(false);
        const qint64 held = recording.elapsed();

        QTRY_VERIFY2_WITH_TIMEOUT(uploads("/file/upload").size() == 1, _service.out.all().constData(), 10000);
        const QList<QByteArray> upload = uploads("/file/upload").first().split(' ');
        const QString address = QString::fromUtf8(upload.value(0));
        QVERIFY2(address.startsWith(_service.http() + QStringLiteral("/upload/"))
                     && address.endsWith(QLatin1String(".m4a")),
                 qPrintable(address));
        QTRY_VERIFY2_WITH_TIMEOUT(rowOfType(rows(), QStringLiteral("audio")).value_or(StoredRow()).status == 1,
                                  qPrintable(describe(rows())), 10000);
        const StoredRow sent = *rowOfType(rows(), QStringLiteral("audio"));
        QVERIFY2(sent.messageId.toLongLong() > 0, qPrintable(sent.messageId));
        QCOMPARE(sent.json().value(QLatin1String("url")).toString(), address);
        // One second a tick seen while held.
        const int seconds = sent.json().value(QLatin1String("duration")).toInt();
        QVERIFY2(seconds >= 2 && seconds <= held / 1000, qPrintable(QStringLiteral("%1 s held %2 ms").arg(seconds).arg(held)));
        const QString local = sent.json().value(QLatin1String("localPath")).toString();
        QFile recorded(local);
        QVERIFY2(recorded.open(QIODevice::ReadOnly), qPrintable(local));
        const QByteArray bytes = recorded.readAll();
        QCOMPARE(bytes.mid(4, 4), QByteArray("ftyp"));
        QCOMPARE(e2e::fetch(address), bytes);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("REPLIED " + _sessionId.toUtf8()) == 2, 10000);
        QTest::qWait(800);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_voice_sent")));

        // The newest own row is the voice note; its bubble stands left of the avatar. The reply may still be
        // scrolling the list when the service reports it, so the bubble is found once the pane holds still, and
        // found again for a second tap should the first have landed where it had been.
        QRect bubble;
        QImage still;
        const auto tapTheNote = [&]() {
            QImage before = e2e::grabScreen().copy(_pane);
            // A pane that never holds still is tapped after the wait all the same.
            (void)QTest::qWaitFor([&]() {
                QTest::qWait(600);
                QImage now = e2e::grabScreen().copy(_pane);
                return std::exchange(before, now) == now;
            }, 10000);
            const std::optional<QPoint> avatar = lowestOwnAvatar(e2e::grabScreen(), _pane.adjusted(0, 60, 0, -60));
            if (!avatar)
                return false;
            bubble = QRect(avatar->x() - 30 - 100, avatar->y() - 22, 100, 44);
            still = e2e::grabScreen().copy(bubble);
            e2e::click(QPoint(avatar->x() - 60, avatar->y()));
            return true;
        };
        const auto playing = [&](int ms) {
            return QTest::qWaitFor([&]() { return e2e::grabScreen().copy(bubble) != still; }, ms);
        };
        const auto served = [&]() { return _service.out.all().count("UPLOAD_SERVED "); };
        const qsizetype servedBefore = served();
        QVERIFY(tapTheNote());
        // The speaker animates while it plays; a loaded machine takes a while to fetch the note and
        // start the player.
        if (!playing(15000)) {
            QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_voice_first_tap")));
            // A tap that reached the note fetched it; a second tap would stop it again.
            if (served() == servedBefore)
                QVERIFY(tapTheNote());
            QVERIFY2(playing(30000), "the voice bubble did not start playing");
        }
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_voice_playing")));
        // Played out, it rests as before.
        QVERIFY2(QTest::qWaitFor([&]() { return e2e::grabScreen().copy(bubble) == still; }, 30000),
                 "the voice bubble did not stop after its note");
        QVERIFY2(!_service.out.has("UNSERVED"), _service.out.all().constData());
    }

    void bothSurviveARestart()
    {
        const QList<StoredRow> before = rows();
        QVERIFY2(rowOfType(before, QStringLiteral("image")) && rowOfType(before, QStringLiteral("audio")),
                 qPrintable(describe(before)));
        QTest::qWait(500);
        const QImage beforeRestart = e2e::grabScreen();
        stopClient();
        startClient();
        std::optional<e2e::Window> w;
        QTRY_VERIFY_WITH_TIMEOUT((w = window()).has_value(), 30000);
        if (w->geometry.width() != kNarrowWidth) {
            e2e::resize(*w, {kNarrowWidth, w->geometry.height()});
            QTRY_COMPARE_WITH_TIMEOUT(window()->geometry.width(), kNarrowWidth, 5000);
        }
        openChat();
        // The messages between the title bar and the composer are drawn as before the restart,
        // once the pictures have decoded.
        const QRect messages = _pane.adjusted(0, 72, 0, -80);
        double share = 0;
        (void)QTest::qWaitFor([&]() {
            QTest::qWait(300);
            share = sameShare(e2e::grabScreen(), beforeRestart, messages);
            return share > 0.97;
        }, 15000);
        QImage shot;
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_media_restarted"), &shot));
        QCOMPARE(rows(), before);
        QVERIFY2(share > 0.97, qPrintable(QString::number(share)));
        QVERIFY(e2e::countColour(shot, _pane, kPicture) > 15000);
        stopClient();
    }
};

QTEST_MAIN(TestMediaE2e)
#include "test_media_e2e.moc"
