// The demo service program as the launcher starts it, spoken to over HTTP and
// its socket the way the client does: every sign-in road it prints works and
// wrong values are refused, what it serves is drawn or written, a text sent
// to a friend or a group is answered by a peer, and a stop signal ends it
// with its settings folder removed.
#include "demo/demo_world.h"
#include "e2e_support.h"

#include "core/network/crypto_util.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {

struct Reply {
    int status = 0;
    QByteArray body;

    [[nodiscard]] QJsonObject envelope() const { return QJsonDocument::fromJson(body).object(); }
    [[nodiscard]] int code() const { return envelope().value(QLatin1String("code")).toInt(); }
    [[nodiscard]] QJsonValue data() const { return envelope().value(QLatin1String("data")); }
};

} // namespace

class TestDemoService final : public QObject {
    Q_OBJECT

    e2e::Service _service;
    QNetworkAccessManager _net;
    QString _http;
    QString _ws;
    QString _settings;

    Reply call(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
               const QByteArray &token = demo::kAccessToken)
    {
        QNetworkRequest request(QUrl(_http + pathAndQuery));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("accessToken", token);
        std::unique_ptr<QNetworkReply> reply(_net.sendCustomRequest(request, method, body));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(5000))
            return {};
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    static QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

    // A socket signed in with the demo's token, collecting the frames it is sent.
    struct Socket {
        QWebSocket socket;
        QList<QJsonObject> frames;
    };
    std::unique_ptr<Socket> signedInSocket()
    {
        auto s = std::make_unique<Socket>();
        connect(&s->socket, &QWebSocket::textMessageReceived, this, [raw = s.get()](const QString &text) {
            raw->frames << QJsonDocument::fromJson(text.toUtf8()).object();
        });
        s->socket.open(QUrl(_ws));
        QSignalSpy connected(&s->socket, &QWebSocket::connected);
        if (!connected.wait(5000))
            return {};
        QJsonObject data{{QStringLiteral("accessToken"), QLatin1String(demo::kAccessToken)},
                         {QStringLiteral("devId"), QStringLiteral("test")}};
        s->socket.sendTextMessage(QString::fromUtf8(json({{QStringLiteral("cmd"), 0}, {QStringLiteral("data"), data}})));
        return s;
    }

    // The body encrypted with the key of the settings file the demo wrote for the client.
    QByteArray sealed(const QJsonObject &body) const
    {
        QSettings settings(_settings, QSettings::IniFormat);
        const AesKeyMaterial km{settings.value(QStringLiteral("crypto/aesKey")).toByteArray(),
                                settings.value(QStringLiteral("crypto/aesIv")).toByteArray()};
        return CryptoUtil::encryptWith(km, QString::fromUtf8(json(body))).value_or(QString()).toUtf8();
    }

    static std::optional<QJsonObject> messageFrom(const QList<QJsonObject> &frames, qint64 sender)
    {
        for (const QJsonObject &f : frames) {
            const QJsonObject data = f.value(QLatin1String("data")).toObject();
            if ((f.value(QLatin1String("cmd")).toInt() == 3 || f.value(QLatin1String("cmd")).toInt() == 4)
                && data.value(QLatin1String("sendId")).toInteger() == sender)
                return f;
        }
        return std::nullopt;
    }

private slots:
    // Rows are found on screen by their avatar's colour, and each message must
    // come from someone who can write there.
    void worldHoldsTogether()
    {
        const demo::World &w = demo::world();
        QSet<QRgb> colours{0xff3b30}; // the unread badge's
        const auto unique = [&colours](QRgb c) {
            const bool fresh = !colours.contains(c);
            colours.insert(c);
            return fresh;
        };
        QVERIFY(unique(w.self.colour));
        for (const demo::Person &p : w.friends) {
            QVERIFY2(unique(p.colour), qPrintable(p.name));
            QVERIFY(p.friendGroup >= 1 && p.friendGroup <= w.friendGroups.size());
        }
        for (const demo::FriendRequest &r : w.requests + QList<demo::FriendRequest>{w.liveRequest})
            QVERIFY2(unique(r.colour) && !w.person(r.fromId), qPrintable(r.name));
        for (const demo::Group &g : w.groups) {
            QVERIFY2(unique(g.colour), qPrintable(g.name));
            QVERIFY(g.members.contains(g.ownerId));
            for (qint64 m : g.managers)
                QVERIFY(g.members.contains(m));
            for (qint64 m : g.members)
                QVERIFY(w.person(m));
        }
        for (const demo::Conversation &c : w.conversations) {
            QVERIFY2(!c.history.isEmpty(), qPrintable(c.sessionId));
            for (const demo::Message &m : c.history) {
                switch (c.sessionType) {
                case 1:
                    QCOMPARE(c.sessionId, demo::privateSessionId(w.self.id, c.targetId));
                    QVERIFY2(m.senderId == w.self.id || m.senderId == c.targetId, qPrintable(c.sessionId));
                    break;
                case 2:
                    QVERIFY2(w.group(c.targetId)->members.contains(m.senderId), qPrintable(c.sessionId));
                    break;
                default:
                    QCOMPARE(m.senderId, 0);
                }
            }
        }
    }

    void initTestCase()
    {
        QVERIFY(_service.start({QStringLiteral("demo")}));
        _http = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(_service.ports[1]);
        _ws = QStringLiteral("ws://127.0.0.1:") + QString::fromLatin1(_service.ports[2]) + QStringLiteral("/im");
        _settings = QString::fromUtf8(_service.out.startingWith("SETTINGS ").mid(9));
        QVERIFY(QFileInfo::exists(_settings));
        // Every way in is printed for the person at the terminal.
        const QByteArray banner = _service.out.all();
        for (const char *value : {demo::kAccount, demo::kPassword, demo::kSmsCode, demo::kCaptchaCode})
            QVERIFY2(banner.contains(value), banner.constData());
    }

    void signInRoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        const auto login = [](const char *user, const char *key, const char *value) {
            return QJsonDocument(QJsonObject{{QStringLiteral("userName"), QLatin1String(user)},
                                             {QLatin1String(key), QLatin1String(value)},
                                             {QStringLiteral("deviceCode"), QStringLiteral("d")}})
                .toJson(QJsonDocument::Compact);
        };
        QTest::newRow("password") << "/login" << login(demo::kAccount, "password", demo::kPassword) << true;
        QTest::newRow("wrong password") << "/login" << login(demo::kAccount, "password", "demo12345") << false;
        QTest::newRow("other account") << "/login" << login("13900000000", "password", demo::kPassword) << false;
        QTest::newRow("sms code") << "/loginSms" << login(demo::kAccount, "code", demo::kSmsCode) << true;
        QTest::newRow("wrong sms code") << "/loginSms" << login(demo::kAccount, "code", "000000") << false;
    }

    void signInRoads()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        const Reply reply = call("POST", path, body, {});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code() == 200, accepted);
        const QString token = reply.data().toObject().value(QLatin1String("accessToken")).toString();
        QCOMPARE(token == QLatin1String(demo::kAccessToken), accepted);
    }

    void smsCodeIsSentOnlyAfterThePictureCheck()
    {
        const Reply picture = call("POST", QStringLiteral("/captcha/img/code"), {}, {});
        QVERIFY(!QImage::fromData(QByteArray::fromBase64(
                                      picture.data().toObject().value(QLatin1String("image")).toString().toLatin1()))
                     .isNull());
        for (const auto &[code, sent] : {std::pair{demo::kCaptchaCode, true}, std::pair{"1111", false}}) {
            const Reply check =
                call("GET", QStringLiteral("/captcha/img/vertify?id=demo-captcha&code=") + QLatin1String(code), {}, {});
            QCOMPARE(check.data().toBool(), sent);
            const QByteArray body = json({{QStringLiteral("phone"), QLatin1String(demo::kAccount)},
                                          {QStringLiteral("id"), QStringLiteral("demo-captcha")},
                                          {QStringLiteral("code"), QLatin1String(code)}});
            QCOMPARE(call("POST", QStringLiteral("/captcha/sms/code"), body, {}).code() == 200, sent);
        }
    }

    void qrCodeConfirmsItselfAfterAScan()
    {
        const Reply generated = call("POST", QStringLiteral("/qrLogin/generate"), "{}", {});
        const QString poll = generated.data().toObject().value(QLatin1String("pollToken")).toString();
        QVERIFY(!poll.isEmpty());
        QStringList seen;
        QString authCode;
        for (int i = 0; i < 8 && authCode.isEmpty(); ++i) {
            const QJsonObject status =
                call("GET", QStringLiteral("/qrLogin/status/demo-qr?pollToken=") + poll, {}, {}).data().toObject();
            seen << status.value(QLatin1String("status")).toString();
            authCode = status.value(QLatin1String("authCode")).toString();
        }
        QCOMPARE(seen.last(), QStringLiteral("CONFIRMED"));
        QVERIFY2(seen.contains(QStringLiteral("WAITING")) && seen.contains(QStringLiteral("SCANNED")),
                 qPrintable(seen.join(u' ')));
        const Reply exchanged =
            call("POST", QStringLiteral("/qrLogin/exchange"), json({{QStringLiteral("authCode"), authCode}}), {});
        const QByteArray token = exchanged.data().toObject().value(QLatin1String("accessToken")).toString().toUtf8();
        QCOMPARE(call("GET", QStringLiteral("/user/self"), {}, token).code(), 200);
        QVERIFY(call("GET", QStringLiteral("/user/self"), {}, "stale").code() != 200);
    }

    // Each conversation once, with its unread count; every file a message names is served and readable.
    void bootstrapAndHistoryServeTheWorld()
    {
        const QJsonArray sessions =
            call("GET", QStringLiteral("/home/bootstrap")).data().toObject().value(QLatin1String("sessions")).toArray();
        const demo::World &w = demo::world();
        QCOMPARE(sessions.size(), w.conversations.size());
        int files = 0;
        for (const demo::Conversation &c : w.conversations) {
            const auto row = std::find_if(sessions.begin(), sessions.end(), [&c](const QJsonValue &s) {
                return s.toObject().value(QLatin1String("sessionId")).toString() == c.sessionId;
            });
            QVERIFY2(row != sessions.end(), qPrintable(c.sessionId));
            QCOMPARE(row->toObject().value(QLatin1String("unreadCount")).toInt(), c.unread);
            QVERIFY(!row->toObject().value(QLatin1String("lastMessageContent")).toString().isEmpty());

            const QJsonArray history =
                call("GET", QStringLiteral("/message/history?limit=50&sessionId=") + c.sessionId).data().toArray();
            QCOMPARE(history.size(), c.history.size());
            static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:\\d+(/[^\"?]+)"));
            for (const QJsonValue &m : history) {
                const QString content = m.toObject().value(QLatin1String("content")).toString();
                QVERIFY2(!content.contains(QLatin1String("{base}")), qPrintable(content));
                auto it = address.globalMatch(content);
                while (it.hasNext()) {
                    const QString path = it.next().captured(1);
                    const Reply file = call("GET", path);
                    QCOMPARE(file.status, 200);
                    if (path.endsWith(QLatin1String(".png")))
                        QVERIFY2(!QImage::fromData(file.body).isNull(), qPrintable(path));
                    else if (path.endsWith(QLatin1String(".wav")))
                        QVERIFY(file.body.startsWith("RIFF") && file.body.size() > 8000);
                    else
                        QVERIFY(!file.body.isEmpty());
                    ++files;
                }
            }
        }
        QVERIFY(files > 0);
    }

    void sentTextIsAnswered_data()
    {
        QTest::addColumn<QJsonObject>("target");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<qint64>("replier");
        QTest::addColumn<int>("cmd");
        const demo::World &w = demo::world();
        const demo::Person &mum = *w.person(10008);
        const demo::Group &team = w.groups.first();
        QTest::newRow("friend") << QJsonObject{{QStringLiteral("recvId"), mum.id}}
                                << demo::privateSessionId(w.self.id, mum.id) << mum.id << 3;
        QTest::newRow("group") << QJsonObject{{QStringLiteral("groupId"), team.id}}
                               << QStringLiteral("group_") + QString::number(team.id) << team.members.at(1) << 4;
    }

    void sentTextIsAnswered()
    {
        QFETCH(QJsonObject, target);
        QFETCH(QString, sessionId);
        QFETCH(qint64, replier);
        QFETCH(int, cmd);
        const std::unique_ptr<Socket> socket = signedInSocket();
        QVERIFY(socket);
        QTRY_VERIFY_WITH_TIMEOUT(!socket->frames.isEmpty(), 5000);
        QCOMPARE(socket->frames.first().value(QLatin1String("code")).toInt(), 200);

        QJsonObject body = target;
        body.insert(QStringLiteral("sessionId"), sessionId);
        body.insert(QStringLiteral("sendId"), demo::world().self.id);
        body.insert(QStringLiteral("type"), 0);
        body.insert(QStringLiteral("content"), QStringLiteral("晚上一起吃饭"));
        const Reply sent = call("POST", QStringLiteral("/message/send"), sealed(body));
        QCOMPARE(sent.code(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(messageFrom(socket->frames, replier), 5000);
        const QJsonObject frame = *messageFrom(socket->frames, replier);
        QCOMPARE(frame.value(QLatin1String("cmd")).toInt(), cmd);
        QVERIFY(!frame.value(QLatin1String("data")).toObject().value(QLatin1String("content")).toString().isEmpty());

        // Both stay in the history, the reply after the text.
        const QJsonArray history =
            call("GET", QStringLiteral("/message/history?limit=2&sessionId=") + sessionId).data().toArray();
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.at(0).toObject().value(QLatin1String("content")).toString(), QStringLiteral("晚上一起吃饭"));
        QCOMPARE(history.at(1).toObject().value(QLatin1String("sendId")).toInteger(), replier);
    }

    void sendsOutsideTheWorldAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("stranger") << QJsonObject{{QStringLiteral("recvId"), 424242}};
        QTest::newRow("yourself") << QJsonObject{{QStringLiteral("recvId"), demo::world().self.id}};
        QTest::newRow("unknown group") << QJsonObject{{QStringLiteral("groupId"), 999}};
    }

    void sendsOutsideTheWorldAreRefused()
    {
        QFETCH(QJsonObject, body);
        body.insert(QStringLiteral("type"), 0);
        body.insert(QStringLiteral("content"), QStringLiteral("在吗"));
        QVERIFY(call("POST", QStringLiteral("/message/send"), sealed(body)).code() != 200);
        // Plain text where a sealed body belongs is refused too.
        QVERIFY(call("POST", QStringLiteral("/message/send"), json(body)).code() != 200);
    }

    void stopSignalEndsItAndRemovesItsSettings()
    {
        _service.process.terminate();
        QVERIFY(_service.process.waitForFinished(5000));
        QCOMPARE(_service.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(_service.process.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(_settings));
    }
};

QTEST_GUILESS_MAIN(TestDemoService)
#include "test_demo_service.moc"
