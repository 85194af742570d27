#include "support/fake_service.h"
#include "support/manual_clock.h"
#include "support/test_key.h"
#include "support/wait_for.h"

#include "core/common/debug_print.h"
#include "core/network/crypto_util.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/secure_store.h"
#include "core/network/web_socket_manager.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("tok-7f3a-secret");

QString compact(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString enc(const QJsonValue &value)
{
    return FakeService::encryptJson(value);
}

QString stateName(SocketConnectionState state)
{
    switch (state) {
    case SocketConnectionState::connected:
        return QStringLiteral("connected");
    case SocketConnectionState::connecting:
        return QStringLiteral("connecting");
    case SocketConnectionState::disconnected:
        return QStringLiteral("disconnected");
    }
    return {};
}

bool isHeartbeat(const QString &frame)
{
    return frame == QLatin1String(R"({"cmd":1,"data":{}})");
}

// Heartbeats never get in the way unless a test asks for them. Time moves only when a
// test advances it; the intervals are kept short so each step is a small one.
WebSocketIntervals quiet()
{
    WebSocketIntervals intervals;
    intervals.heartbeat = 1h;
    intervals.reconnectDelay = 30ms;
    return intervals;
}

WebSocketIntervals beating(std::chrono::milliseconds reconnect = 30ms)
{
    WebSocketIntervals intervals;
    intervals.heartbeat = 20ms;
    intervals.reconnectDelay = reconnect;
    return intervals;
}

} // namespace

class TestWebSocketManager final : public QObject {
    Q_OBJECT

    MemorySecureStore *_store = nullptr;
    FakeService *_service = nullptr;
    std::unique_ptr<ManualClock> _clock;
    QStringList _log;
    // Sent back on each sign-in; empty: the service stays silent.
    QString _signInAnswer;
    int _signIns = 0;
    // Runs on each sign-in before the answer; false suppresses the answer.
    std::function<bool(QWebSocket *client, int nth)> _onSignIn;
    QPointer<QWebSocket> _serverSide;

    std::unique_ptr<WebSocketManager> make(WebSocketIntervals intervals = quiet())
    {
        return std::make_unique<WebSocketManager>(_service->wsUrl(), intervals);
    }

    // Once the link's end has scheduled the retry, lets its delay go by.
    void retryAfter(WebSocketManager &manager, std::chrono::milliseconds delay)
    {
        TURN_VERIFY(manager.isReconnectPending());
        _clock->advance(delay);
    }

    [[nodiscard]] bool logged(const QString &text) const
    {
        return std::any_of(_log.begin(), _log.end(), [&text](const QString &line) { return line.contains(text); });
    }

    [[nodiscard]] static bool signIn(WebSocketManager &manager)
    {
        QCoro::waitFor(manager.connect());
        return testing::turnUntil([&manager]() { return manager.isConnected(); }, std::chrono::seconds(5));
    }

    struct Recorder {
        QStringList states;
        QStringList frames;
    };

    static void record(WebSocketManager &manager, Recorder &recorder, QObject *context)
    {
        QObject::connect(&manager.statusNotifier(), &ProviderBase::changed, context,
                         [&manager, &recorder]() { recorder.states << stateName(manager.statusNotifier().value()); });
        QObject::connect(&manager, &WebSocketManager::messageStream, context,
                         [&recorder](const QJsonObject &frame) { recorder.frames << compact(frame); });
    }

    [[nodiscard]] int heartbeatsFrom(int index) const
    {
        const QStringList frames = _service->receivedFrames();
        int n = 0;
        for (int i = index; i < frames.size(); ++i)
            n += isHeartbeat(frames.at(i)) ? 1 : 0;
        return n;
    }

    [[nodiscard]] static quint16 closedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

private slots:
    void initTestCase()
    {
        testkey::install();
    }

    void init()
    {
        qunsetenv("ORVANE_INSTANCE_ID");
        _clock = std::make_unique<ManualClock>();
        _log.clear();
        setDebugSink([this](const QString &line) { _log << line; });
        _store = new MemorySecureStore(this);
        _store->setValue(QStringLiteral("auth_token"), kToken);
        SecureStorageHelper::setStore(_store);
        _signInAnswer = QStringLiteral(R"({"cmd":0})");
        _signIns = 0;
        _onSignIn = nullptr;
        _service = new FakeService(this);
        _service->setFrameHandler([this](QWebSocket *client, const QString &text) {
            if (parse(text).value(QStringLiteral("cmd")) != QJsonValue(0))
                return;
            _serverSide = client;
            const int nth = ++_signIns;
            if (_onSignIn && !_onSignIn(client, nth))
                return;
            if (!_signInAnswer.isEmpty())
                client->sendTextMessage(_signInAnswer);
        });
    }

    void cleanup()
    {
        delete _service;
        _service = nullptr;
        SecureStorageHelper::setStore(nullptr);
        delete _store;
        _store = nullptr;
        _clock.reset();
        setDebugSink({});
        for (const QString &line : std::as_const(_log))
            QVERIFY2(!line.contains(kToken), qPrintable(line));
    }

    void signInAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("success");
        QTest::newRow("no code") << R"({"cmd":0})" << true;
        QTest::newRow("code null") << R"({"cmd":0,"code":null})" << true;
        QTest::newRow("code 200") << R"({"cmd":0,"code":200,"data":{}})" << true;
        QTest::newRow("code 200 as text") << R"({"cmd":0,"code":"200"})" << true;
        QTest::newRow("encrypted, no code") << enc(QJsonObject{{"cmd", 0}}) << true;
        QTest::newRow("code 401") << R"({"cmd":0,"code":401})" << false;
        QTest::newRow("code 401 as text") << R"({"cmd":0,"code":"401"})" << false;
        QTest::newRow("code 500") << R"({"cmd":0,"code":500,"msg":"x"})" << false;
        QTest::newRow("code 0") << R"({"cmd":0,"code":0})" << false;
        QTest::newRow("code not a number") << R"({"cmd":0,"code":"ok"})" << false;
    }
    void signInAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(bool, success);
        _signInAnswer = answer;
        auto m = make();
        Recorder rec;
        record(*m, rec, this);
        int authFailed = 0;
        int reconnected = 0;
        m->onAuthFailed = [&authFailed]() { ++authFailed; };
        m->onReconnected = [&reconnected]() { ++reconnected; };

        QCoro::waitFor(m->connect());
        TURN_VERIFY(m->isConnected() || authFailed > 0);

        QCOMPARE(m->isConnected(), success);
        QCOMPARE(reconnected, success ? 1 : 0);
        QCOMPARE(authFailed, success ? 0 : 1);
        QCOMPARE(m->isHeartbeatActive(), success);
        // The first connection goes straight from disconnected to connected.
        QCOMPARE(rec.states, success ? QStringList{"connected"} : QStringList{});
        QVERIFY(!m->isConnecting());
        QVERIFY(!m->isReconnectPending());
        QVERIFY(rec.frames.isEmpty());

        // Either way the channel stays open and keeps delivering.
        QCOMPARE(_service->clientCount(), 1);
        _service->pushFrame({{"cmd", 3}, {"n", 1}});
        TURN_COMPARE(rec.frames, QStringList{R"({"cmd":3,"n":1})"});
        QCOMPARE(_service->wsRequestPaths(), QStringList{"/im"});
    }

    void refusalAfterSignInStopsHeartbeat()
    {
        auto m = make(beating());
        int authFailed = 0;
        m->onAuthFailed = [&authFailed]() { ++authFailed; };
        QVERIFY(signIn(*m));
        _clock->advance(2 * beating().heartbeat);
        TURN_COMPARE(heartbeatsFrom(0), 2);

        _service->pushFrame({{"cmd", 0}, {"code", 401}});
        TURN_COMPARE(authFailed, 1);
        QVERIFY(!m->isConnected());
        QVERIFY(!m->isHeartbeatActive());
        QVERIFY(!m->isReconnectPending());
        QCOMPARE(m->statusNotifier().value(), SocketConnectionState::disconnected);
        QCOMPARE(_service->clientCount(), 1);
        _clock->advance(3 * beating().heartbeat);
        QCOMPARE(m->statusNotifier().value(), SocketConnectionState::disconnected);
    }

    void outgoingFrames_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("plain") << kToken;
        QTest::newRow("quotes and backslashes") << QStringLiteral("a\"b\\c}{");
        QTest::newRow("non-ascii and control") << QStringLiteral("令牌\n\t\u0001");
    }
    void outgoingFrames()
    {
        QFETCH(QString, token);
        _store->setValue(QStringLiteral("auth_token"), token);
        auto m = make(beating());
        QVERIFY(m->devId() >= 0 && m->devId() < 1000000);
        QVERIFY(signIn(*m));
        _clock->advance(3 * beating().heartbeat);
        TURN_COMPARE(heartbeatsFrom(1), 3);

        const QStringList frames = _service->receivedFrames();
        const QJsonObject login = parse(frames.first());
        QCOMPARE(login.value("cmd"), QJsonValue(0));
        QCOMPARE(login.value("data").toObject().value("accessToken").toString(), token);
        QCOMPARE(login.value("data").toObject().value("devId").toInteger(), qint64(m->devId()));
        QVERIFY(frames.first().startsWith(QLatin1String("{\"cmd\":0,\"data\":{\"accessToken\":")));
        for (int i = 1; i < frames.size(); ++i)
            QVERIFY2(isHeartbeat(frames.at(i)), qPrintable(frames.at(i)));

        // Order of the caller's keys does not matter; "cmd" then "data" lead.
        m->sendMessage({{"data", QJsonObject{{"b", 1}}}, {"aa", true}, {"cmd", 7}});
        TURN_VERIFY(_service->receivedFrames().contains(QStringLiteral(R"({"cmd":7,"data":{"b":1},"aa":true})")));
    }

    void sendWithoutChannelIsDropped()
    {
        auto m = make();
        m->sendMessage({{"cmd", 1}, {"data", QJsonObject()}});
        m->close();
        m->sendMessage({{"cmd", 1}, {"data", QJsonObject()}});
        QVERIFY(_service->receivedFrames().isEmpty());
    }

    void staleness_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::addColumn<qint64>("silentMs");
        QTest::addColumn<bool>("stale");
        QTest::newRow("fresh") << true << qint64(0) << false;
        QTest::newRow("45 s") << true << qint64(45000) << false;
        QTest::newRow("45.999 s truncates to 45") << true << qint64(45999) << false;
        QTest::newRow("46 s") << true << qint64(46000) << true;
        QTest::newRow("10 min") << true << qint64(600000) << true;
        QTest::newRow("never connected") << false << qint64(600000) << false;
    }
    void staleness()
    {
        QFETCH(bool, connect);
        QFETCH(qint64, silentMs);
        QFETCH(bool, stale);
        auto m = make();
        if (connect)
            QVERIFY(signIn(*m));
        _clock->advance(std::chrono::milliseconds(silentMs));
        QCOMPARE(m->isStale(), stale);
    }

    void staleTickReconnects()
    {
        auto m = make(WebSocketIntervals{});
        QVERIFY(signIn(*m));
        Recorder rec;
        record(*m, rec, this);

        // The heartbeats at 20 and 40 s go out; the one at 60 s finds the link silent too long.
        _clock->advance(2 * WebSocketIntervals::kHeartbeatInterval);
        QVERIFY(m->isConnected());
        _clock->advance(WebSocketIntervals::kHeartbeatInterval);
        QVERIFY(!m->isConnected());
        QVERIFY(m->isReconnectPending());
        _clock->advance(WebSocketIntervals::kReconnectDelay);
        TURN_COMPARE(_service->wsRequestPaths().size(), 2);
        TURN_VERIFY(m->isConnected());
        QCOMPARE(rec.states, QStringList({"disconnected", "connecting", "connected"}));
        QVERIFY(!m->isStale());
        QCOMPARE(_signIns, 2);
    }

    void reconnectAfterServerDrop_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("closing handshake") << false;
        QTest::newRow("link cut") << true;
    }
    void reconnectAfterServerDrop()
    {
        QFETCH(bool, cut);
        auto m = make();
        int reconnected = 0;
        m->onReconnected = [&reconnected]() { ++reconnected; };
        QVERIFY(signIn(*m));
        Recorder rec;
        record(*m, rec, this);

        if (cut)
            _service->abortClients();
        else
            _service->disconnectClients();
        retryAfter(*m, quiet().reconnectDelay);
        TURN_COMPARE(_service->wsRequestPaths(), QStringList({"/im", "/im"}));
        TURN_VERIFY(m->isConnected());
        QCOMPARE(rec.states, QStringList({"disconnected", "connecting", "connected"}));
        QCOMPARE(reconnected, 2);

        // One device id per manager, whatever the number of links.
        const QList<QJsonObject> frames = _service->receivedJsonFrames();
        QCOMPARE(frames.size(), 2);
        for (const QJsonObject &frame : frames)
            QCOMPARE(frame.value("data").toObject().value("devId").toInteger(), qint64(m->devId()));
    }

    // Each attempt that fails is a loss listeners hear once, so a status that counts losses
    // sees a service that stays unreachable.
    void failedAttemptsKeepRetrying()
    {
        auto m = make();
        QVERIFY(signIn(*m));
        Recorder rec;
        record(*m, rec, this);
        // The next two links end before their sign-in is answered.
        _onSignIn = [](QWebSocket *client, int nth) {
            if (nth == 2 || nth == 3) {
                client->abort();
                return false;
            }
            return true;
        };
        _service->abortClients();
        for (int attempt = 2; attempt <= 4; ++attempt) {
            retryAfter(*m, quiet().reconnectDelay);
            TURN_COMPARE(_signIns, attempt);
        }
        TURN_VERIFY(m->isConnected());
        QCOMPARE(rec.states, QStringList({"disconnected", "connecting", "disconnected", "connecting", "disconnected",
                                          "connecting", "connected"}));
        QVERIFY(!m->isReconnectPending());
    }

    // The network froze during the upgrade: the request is given up at the bound and opened again.
    void hungUpgradeIsAbandoned()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QPointer<QTcpSocket>> accepted;
        QObject::connect(&silent, &QTcpServer::newConnection, this, [&]() {
            while (QTcpSocket *socket = silent.nextPendingConnection())
                accepted << socket;
        });
        const WebSocketIntervals intervals = quiet();
        WebSocketManager m(QUrl(QStringLiteral("ws://127.0.0.1:%1/im").arg(silent.serverPort())), intervals);
        QCoro::waitFor(m.connect());
        TURN_COMPARE(accepted.size(), 1);
        _clock->advance(intervals.handshakeTimeout - 1ms);
        QVERIFY(!m.isReconnectPending());
        _clock->advance(1ms);
        TURN_VERIFY(m.isReconnectPending());
        TURN_VERIFY(!accepted[0] || accepted[0]->state() == QAbstractSocket::UnconnectedState);
        retryAfter(m, intervals.reconnectDelay);
        TURN_COMPARE(accepted.size(), 2);
        QVERIFY(!m.isConnected());
        m.close();
    }

    void openFailureSchedulesReconnect_data()
    {
        QTest::addColumn<QString>("url");
        const QString port = QString::number(closedPort());
        QTest::newRow("nothing listening") << QStringLiteral("ws://127.0.0.1:%1/im").arg(port);
        QTest::newRow("not a WebSocket address") << QStringLiteral("http://127.0.0.1:%1/im").arg(port);
        QTest::newRow("empty address") << QString();
    }
    void openFailureSchedulesReconnect()
    {
        QFETCH(QString, url);
        WebSocketIntervals intervals = quiet();
        intervals.reconnectDelay = 1h;
        WebSocketManager m(QUrl(url), intervals);
        QCoro::waitFor(m.connect());
        TURN_VERIFY(m.isReconnectPending());
        QCOMPARE(m.statusNotifier().value(), SocketConnectionState::connecting);
        QVERIFY(!m.isConnected());
        m.close();
        QVERIFY(!m.isReconnectPending());
    }

    void lossesInQuickSuccessionGiveOneAttempt_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("stale link then cut") << "stale";
        QTest::newRow("cut then another trigger") << "trigger";
    }
    void lossesInQuickSuccessionGiveOneAttempt()
    {
        QFETCH(QString, second);
        auto m = make(WebSocketIntervals{});
        QVERIFY(signIn(*m));

        bool secondDone = false;
        QObject::connect(&m->statusNotifier(), &ProviderBase::changed, this, [&]() {
            if (secondDone || m->statusNotifier().value() != SocketConnectionState::connecting)
                return;
            secondDone = true;
            if (second == QLatin1String("stale"))
                _service->abortClients();
            else
                m->reconnect();
        });
        if (second == QLatin1String("stale"))
            _clock->advance(3 * WebSocketIntervals::kHeartbeatInterval); // the third heartbeat finds it stale
        else
            _service->abortClients();

        TURN_VERIFY(secondDone);
        TURN_VERIFY(logged(QStringLiteral("link ended"))); // both losses are in
        _clock->advance(WebSocketIntervals::kReconnectDelay);
        TURN_VERIFY(m->isConnected());
        // Well past the delay again, and a round trip on the new link: a second attempt would show.
        QVERIFY(!m->isReconnectPending());
        _clock->advance(2 * WebSocketIntervals::kReconnectDelay);
        m->sendMessage({{"cmd", 9}});
        TURN_VERIFY(_service->receivedFrames().contains(QStringLiteral(R"({"cmd":9})")));
        QCOMPARE(_service->wsRequestPaths().size(), 2);
        QCOMPARE(_signIns, 2);
        QVERIFY(m->isConnected());
    }

    void closeStopsEverything_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("signed in") << "signedIn";
        QTest::newRow("awaiting the sign-in answer") << "awaitingAnswer";
        QTest::newRow("reconnect scheduled") << "reconnectPending";
        QTest::newRow("token still being read") << "readingToken";
        QTest::newRow("from a frame listener") << "listener";
    }
    void closeStopsEverything()
    {
        QFETCH(QString, when);
        WebSocketIntervals intervals = beating();
        intervals.reconnectDelay = 200ms;
        auto m = make(intervals);

        if (when == QLatin1String("signedIn")) {
            QVERIFY(signIn(*m));
            m->close();
        } else if (when == QLatin1String("awaitingAnswer")) {
            _signInAnswer.clear();
            QCoro::waitFor(m->connect());
            TURN_COMPARE(_signIns, 1);
            m->close();
        } else if (when == QLatin1String("reconnectPending")) {
            QVERIFY(signIn(*m));
            _service->abortClients();
            TURN_VERIFY(m->isReconnectPending());
            m->close();
        } else if (when == QLatin1String("readingToken")) {
            auto task = m->connect();
            m->close();
            QCoro::waitFor(std::move(task));
        } else {
            QVERIFY(signIn(*m));
            QObject::connect(m.get(), &WebSocketManager::messageStream, this, [&m]() { m->close(); });
            _service->pushFrame({{"cmd", 3}});
            TURN_VERIFY(m->isManualClose());
        }

        QVERIFY(m->isManualClose());
        QVERIFY(!m->isConnected());
        QVERIFY(!m->isConnecting());
        QVERIFY(!m->isHeartbeatActive());
        QVERIFY(!m->isReconnectPending());
        QCOMPARE(m->statusNotifier().value(), SocketConnectionState::disconnected);
        // The link's end after close() schedules nothing.
        TURN_COMPARE(_service->clientCount(), 0);
        QVERIFY(!m->isReconnectPending());
        QVERIFY(!m->isConnecting());
        QVERIFY(m->isManualClose());

        // A reconnect request after close() is ignored as well.
        m->reconnect();
        QVERIFY(!m->isReconnectPending());
    }

    void ensureHealthyConnection_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("newLink");
        QTest::newRow("healthy") << "healthy" << false;
        QTest::newRow("stale") << "stale" << true;
        QTest::newRow("closed by user") << "closed" << true;
        QTest::newRow("never connected") << "idle" << true;
        QTest::newRow("closed, token gone") << "closedNoToken" << false;
    }
    void ensureHealthyConnection()
    {
        QFETCH(QString, before);
        QFETCH(bool, newLink);
        auto m = make();
        if (before != QLatin1String("idle"))
            QVERIFY(signIn(*m));
        if (before == QLatin1String("stale"))
            _clock->advance(46s);
        if (before.startsWith(QLatin1String("closed")))
            m->close();
        if (before == QLatin1String("closedNoToken"))
            QCoro::waitFor(SecureStorageHelper::clearTokens());
        const qsizetype links = _service->wsRequestPaths().size();

        QCoro::waitFor(m->ensureHealthyConnection());
        if (newLink) {
            QVERIFY(!m->isManualClose());
            TURN_COMPARE(_service->wsRequestPaths().size(), links + 1);
            TURN_VERIFY(m->isConnected());
        } else {
            // A forced connect would have dropped the link or cleared the manual close at once.
            QCOMPARE(m->isConnected(), before == QLatin1String("healthy"));
            QCOMPARE(m->isManualClose(), before == QLatin1String("closedNoToken"));
            QCOMPARE(_service->wsRequestPaths().size(), links);
        }
    }

    void connectWithoutToken_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("absent") << false;
        QTest::newRow("empty") << true;
    }
    void connectWithoutToken()
    {
        QFETCH(bool, stored);
        SecureStorageHelper::setStore(nullptr);
        delete _store;
        _store = new MemorySecureStore(this);
        if (stored)
            _store->setValue(QStringLiteral("auth_token"), QString());
        SecureStorageHelper::setStore(_store);

        auto m = make();
        Recorder rec;
        record(*m, rec, this);
        m->close();
        QCoro::waitFor(m->connect(true));
        // No flag changes: a channel would have cleared the manual close first.
        QVERIFY(m->isManualClose());
        QVERIFY(!m->isReconnectPending());
        QVERIFY(rec.states.isEmpty());
        QCOMPARE(_service->wsRequestPaths().size(), 0);
    }

    void incomingFrames_data()
    {
        QTest::addColumn<QString>("wire");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QString>("published"); // empty: dropped

        const QJsonObject event{{"cmd", 3}, {"data", QJsonObject{{"content", "hi"}}}};
        const QString eventText = compact(event);
        QTest::newRow("event") << eventText << false << eventText;
        QTest::newRow("heartbeat answer") << R"({"cmd":1})" << false << "";
        QTest::newRow("encrypted heartbeat answer") << enc(QJsonObject{{"cmd", 1}, {"data", QJsonObject()}}) << false
                                                    << "";
        QTest::newRow("cmd as text") << R"({"cmd":"1"})" << false << R"({"cmd":"1"})";
        QTest::newRow("cmd absent") << R"({"data":{}})" << false << R"({"data":{}})";
        QTest::newRow("whole frame encrypted") << enc(event) << false << eventText;

        QTest::newRow("data ciphertext of an object")
            << compact(QJsonObject{{"cmd", 3}, {"data", enc(QJsonObject{{"k", 1}})}}) << false
            << R"({"cmd":3,"data":{"k":1}})";
        QTest::newRow("data ciphertext of a list")
            << compact(QJsonObject{{"cmd", 3}, {"data", enc(QJsonArray{1, "a"})}}) << false
            << R"({"cmd":3,"data":[1,"a"]})";
        const QString notJson = CryptoUtil::encryptWith(testkey::material(), "not json").value();
        const QString notJsonFrame = compact(QJsonObject{{"cmd", 3}, {"data", notJson}});
        QTest::newRow("data ciphertext of non-JSON") << notJsonFrame << false << notJsonFrame;
        const QString jsonText = compact(QJsonObject{{"cmd", 3}, {"data", QStringLiteral("{\"a\":1}")}});
        QTest::newRow("data JSON text stays text") << jsonText << false << jsonText;
        QTest::newRow("data plain text") << R"({"cmd":3,"data":"hello"})" << false << R"({"cmd":3,"data":"hello"})";

        QTest::newRow("encryptData replaces the frame")
            << compact(QJsonObject{{"cmd", 4}, {"extra", true}, {"encryptData", enc(event)}}) << false << eventText;
        QTest::newRow("encryptData wins over data")
            << compact(QJsonObject{{"cmd", 4}, {"data", enc(QJsonObject{{"x", 1}})}, {"encryptData", enc(event)}})
            << false << eventText;
        const QString listInside = compact(QJsonObject{{"cmd", 4}, {"encryptData", enc(QJsonArray{1})}});
        QTest::newRow("encryptData of a list keeps the frame") << listInside << false << listInside;
        QTest::newRow("encryptData null leaves data to decrypt")
            << compact(QJsonObject{{"cmd", 4}, {"encryptData", QJsonValue::Null}, {"data", enc(QJsonObject{{"x", 1}})}})
            << false << R"({"cmd":4,"data":{"x":1},"encryptData":null})";
        QTest::newRow("encryptData hiding a heartbeat answer")
            << compact(QJsonObject{{"cmd", 3}, {"encryptData", enc(QJsonObject{{"cmd", 1}})}}) << false << "";

        QTest::newRow("binary") << eventText << true << "";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("blank") << " \n\t " << false << "";
        QTest::newRow("not JSON") << "hello world" << false << "";
        QTest::newRow("truncated JSON") << "{\"cmd\":3,\"data\":" << false << "";
        QTest::newRow("JSON list") << R"([{"cmd":3}])" << false << "";
        QTest::newRow("null") << "null" << false << "";
        QTest::newRow("number") << "42" << false << "";
        QTest::newRow("text") << R"("x")" << false << "";
        QTest::newRow("encrypted list") << enc(QJsonArray{event}) << false << "";
        QTest::newRow("1 MB of garbage") << QString(1 << 20, u'\u00e9') << false << "";
        QTest::newRow("1 MB of Base64 noise") << QString("QUJDRA==").repeated(1 << 17) << false << "";
        QTest::newRow("1 MB opening brace") << ("{" + QString(1 << 20, u'[')) << false << "";
    }
    void incomingFrames()
    {
        QFETCH(QString, wire);
        QFETCH(bool, binary);
        QFETCH(QString, published);
        auto m = make();
        QVERIFY(signIn(*m));
        Recorder rec;
        record(*m, rec, this);
        QVERIFY(_serverSide);

        _clock->advance(30s);
        if (binary)
            _serverSide->sendBinaryMessage(wire.toUtf8());
        else
            _serverSide->sendTextMessage(wire);
        TURN_COMPARE(m->lastFrameTime(), _clock->elapsed().count());

        const QString sentinel = QStringLiteral(R"({"cmd":99,"sentinel":true})");
        _service->pushText(sentinel);
        TURN_VERIFY(rec.frames.contains(sentinel));
        QStringList expected;
        if (!published.isEmpty())
            expected << compact(parse(published));
        expected << sentinel;
        QCOMPARE(rec.frames, expected);
        QVERIFY(m->isConnected());
    }

    void framesArriveInOrder()
    {
        auto m = make();
        QVERIFY(signIn(*m));
        QList<qint64> first;
        QList<qint64> second;
        QObject::connect(m.get(), &WebSocketManager::messageStream, this,
                         [&first](const QJsonObject &f) { first << f.value("n").toInteger(); });
        QObject::connect(m.get(), &WebSocketManager::messageStream, this,
                         [&second](const QJsonObject &f) { second << f.value("n").toInteger(); });
        QList<qint64> sent;
        for (int i = 0; i < 60; ++i) {
            const QJsonObject frame{{"cmd", 3}, {"n", i}};
            if (i % 3 == 0)
                _service->pushEncryptedFrame(frame);
            else
                _service->pushFrame(frame);
            if (i % 10 == 0)
                _service->pushFrame({{"cmd", 1}});
            sent << i;
        }
        TURN_COMPARE(first.size(), sent.size());
        QCOMPARE(first, sent);
        QCOMPARE(second, sent);
    }

    void destroyedMidway_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("while reading the token") << false;
        QTest::newRow("while signed in with a reconnect pending") << true;
    }
    void destroyedMidway()
    {
        QFETCH(bool, signedIn);
        auto m = make(beating());
        if (signedIn) {
            QVERIFY(signIn(*m));
            _service->abortClients();
            TURN_VERIFY(m->isReconnectPending());
            m.reset();
        } else {
            auto task = m->connect();
            m.reset();
            QCoro::waitFor(std::move(task));
        }
        TURN_COMPARE(_service->clientCount(), 0);
    }

    void tokenNeverLogged()
    {
        _signInAnswer = QStringLiteral(R"({"cmd":0,"code":401})");
        auto m = make();
        int authFailed = 0;
        m->onAuthFailed = [&authFailed]() { ++authFailed; };
        QCoro::waitFor(m->connect());
        TURN_COMPARE(authFailed, 1);
        _signInAnswer = QStringLiteral(R"({"cmd":0})");
        QVERIFY(signIn(*m));
        _service->abortClients();
        retryAfter(*m, quiet().reconnectDelay);
        TURN_COMPARE(_signIns, 3);
        TURN_VERIFY(m->isConnected());
        m->close();
        TURN_COMPARE(_service->clientCount(), 0);

        QVERIFY(!_log.isEmpty());
        const QString escaped = compact(QJsonArray{kToken});
        for (const QString &line : std::as_const(_log)) {
            QVERIFY2(!line.contains(kToken), qPrintable(line));
            QVERIFY2(!line.contains(escaped.mid(2, escaped.size() - 4)), qPrintable(line));
        }
    }
};

QTEST_GUILESS_MAIN(TestWebSocketManager)
#include "test_web_socket_manager.moc"
