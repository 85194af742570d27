// The fake service as a process of its own, for runs of the real client.
// Modes, by argument:
//  demo       the demo world, for people trying the client (see
//             demo_world_service.h); the other modes are the end-to-end tests'.
//  (none)     a signed-in account with an empty history that, once the client
//             has signed in on the socket, pushes one private text message.
//  qr         nobody is signed in yet: the service hands out a sign-in code
//             and answers its polls WAITING, SCANNED, then CONFIRMED.
//  password   the code stays WAITING; the account signs in with
//             "13800000000" / "e2e-pass" on the account form.
//  road       qr, plus three conversations on the first bootstrap, each with
//             a one-colour avatar served here; nothing is pushed unprompted.
//  chat       road, with two unread messages from Alice whose history is
//             served here; prints "HISTORY <session id>" for each history
//             request and "SESSION_READ <session id>" for each read report.
//             Each own message is printed as "SEND <body as it came>" (still
//             encrypted), answered after kSendLatencyMs with the next id and
//             sequence number, then echoed on the socket ("ECHOED <id>"), as
//             the service copies a sender's message to all its links; one
//             sticker is on the user's sticker list.
//             The group Team (7), owned by user 9, is served to its settings
//             page; prints "GROUP_RENAMED <name>" and "GROUP_QUIT 7".
//  store      signed in, with the history already in the client's store: a
//             sync finds nothing new, every user look-up is answered after
//             kLookupLatencyMs with a name and an avatar, nothing is pushed.
// Commands on standard input, one per line: "PUSH" pushes a private message
// from user 12; "HOLD" leaves every later request and socket sign-in
// unanswered, as a service that does not answer yet; "LOOKUPS" prints
// "LOOKUPS <answered> <most in flight at once>" of the user look-ups;
// "PEER" pushes a text from Alice in her chat ("PUSHED_PEER <id>");
// "FAIL_SEND" answers the next own message with a failure ("SEND_FAILED").
// Prints "READY <http port> <ws port>", then one line per milestone.
#include "demo/demo_world_service.h"
#include "support/code_picture.h"
#include "support/fake_service.h"
#include "support/pictures.h"
#include "support/test_key.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonObject messageFrame(const QJsonObject &data)
{
    QJsonObject frame;
    frame.insert(QStringLiteral("cmd"), 3);
    frame.insert(QStringLiteral("data"), data);
    return frame;
}

QJsonObject pushedMessage(const QString &id, const QString &content, qint64 sender = 12)
{
    QJsonObject data;
    data.insert(QStringLiteral("messageId"), id);
    data.insert(QStringLiteral("sendId"), sender);
    data.insert(QStringLiteral("recvId"), 5);
    data.insert(QStringLiteral("type"), 0);
    data.insert(QStringLiteral("content"), content);
    data.insert(QStringLiteral("sendTime"), QDateTime::currentMSecsSinceEpoch());
    return messageFrame(data);
}

// The conversations of the road, newest first: the colour of each avatar is
// what the test looks for on screen.
struct RoadConversation {
    const char *sessionId;
    const char *name;
    int type;
    const char *colour;
    int minutesAgo;
};
const RoadConversation kRoad[] = {
    {"p2p_5_11", "Alice", 1, "c800c8", 3},
    {"p2p_5_12", "Bob", 1, "00aa00", 6},
    {"group_7", "Team", 2, "8c5000", 9},
};

// Alice's conversation in the chat mode, oldest first: (sender, text).
const std::pair<int, const char *> kAliceHistory[] = {
    {11, "周末一起去爬山吗？"},
    {5, "好啊，几点出发"},
    {11, "早上八点，地铁站见"},
};

QJsonObject roadBootstrap(const QUrl &http, bool unreadFromAlice)
{
    QJsonArray sessions;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const RoadConversation &c : kRoad) {
        QJsonObject s;
        s.insert(QStringLiteral("sessionId"), QLatin1String(c.sessionId));
        s.insert(QStringLiteral("name"), QLatin1String(c.name));
        s.insert(QStringLiteral("sessionType"), c.type);
        if (c.type == 2)
            s.insert(QStringLiteral("targetId"), QStringLiteral("7"));
        s.insert(QStringLiteral("avatar"),
                 http.toString() + QStringLiteral("/avatar/") + QLatin1String(c.colour) + QStringLiteral(".png"));
        s.insert(QStringLiteral("lastMessageContent"), QStringLiteral("你好，") + QLatin1String(c.name));
        s.insert(QStringLiteral("lastMessageTime"), now - qint64(c.minutesAgo) * 60000);
        const bool alice = unreadFromAlice && c.sessionId == QLatin1String("p2p_5_11");
        s.insert(QStringLiteral("unreadCount"), alice ? 2 : 0);
        sessions.append(s);
    }
    QJsonObject data;
    data.insert(QStringLiteral("sessionSinceTime"), now);
    data.insert(QStringLiteral("eventSinceTime"), now);
    data.insert(QStringLiteral("sessions"), sessions);
    return data;
}

// Long enough that look-ups the client keeps open together overlap here.
constexpr int kLookupLatencyMs = 50;
// Long enough to photograph an own message while it is still on its way.
constexpr int kSendLatencyMs = 1500;
// The sticker on the user's list in the chat mode, a picture of one colour.
constexpr const char *kStickerColour = "1e90c8";

// A colour of its own for each peer, so avatars differ row by row.
QString colourOf(qint64 userId)
{
    return QString::number(0x204060 + (userId * 0x0a1b2c) % 0xc0c0c0, 16).rightJustified(6, QLatin1Char('0'));
}

FakeResponse solidPng(const QString &hex)
{
    const QByteArray bytes = testing::solidPng({96, 96}, QColor(QLatin1Char('#') + hex));
    // Fresh for a day, so a restart draws it from the disk cache.
    return FakeResponse::text(bytes, QByteArrayLiteral("image/png"))
        .withHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=86400"));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "demo") == 0)
        return runDemo(argc, argv);
    QCoreApplication app(argc, argv);
    testkey::install();
    FakeService service;
    if (!service.isListening())
        return 1;
    const QStringList args = app.arguments();
    const bool chat = args.contains(QStringLiteral("chat"));
    const bool road = chat || args.contains(QStringLiteral("road"));
    const bool password = args.contains(QStringLiteral("password"));
    const bool store = args.contains(QStringLiteral("store"));
    const bool qrMode = road || password || args.contains(QStringLiteral("qr"));
    bool holding = false;

    // Every handler below answers through this, so HOLD reaches them all.
    const auto answer = [&holding](const FakeRequest &request, const FakeResponse &response) {
        if (!holding)
            return response;
        say("HELD " + request.path.toUtf8());
        return FakeResponse::stall();
    };

    // Three polls waiting (about six seconds for a picture of the card), two scanned, then confirmed.
    int polls = 0;
    if (qrMode) {
        service.on("POST", QStringLiteral("/qrLogin/generate"), [&answer](const FakeRequest &request) {
            QJsonObject data;
            data.insert(QStringLiteral("qrCode"), QStringLiteral("e2e-qr"));
            data.insert(QStringLiteral("pollToken"), QStringLiteral("e2e-poll"));
            data.insert(QStringLiteral("qrImage"), QString::fromLatin1(testing::codePictureDataUrl()));
            say("QR_GENERATED");
            return answer(request, FakeResponse::envelope(200, data));
        });
        service.onPrefix("GET", QStringLiteral("/qrLogin/status/"), [&](const FakeRequest &request) {
            const int n = ++polls;
            const char *status = password || n <= 3 ? "WAITING" : n <= 5 ? "SCANNED" : "CONFIRMED";
            QJsonObject data;
            data.insert(QStringLiteral("status"), QString::fromLatin1(status));
            if (!password && n > 5)
                data.insert(QStringLiteral("authCode"), QStringLiteral("e2e-auth"));
            if (request.queryValue(QStringLiteral("pollToken")) != QLatin1String("e2e-poll"))
                say("POLL_WITHOUT_TOKEN");
            say(QByteArray("QR_STATUS ") + status);
            return answer(request, FakeResponse::envelope(200, data));
        });
        service.on("POST", QStringLiteral("/qrLogin/exchange"), [&answer](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            if (body.value(QStringLiteral("authCode")).toString() != QLatin1String("e2e-auth"))
                say("EXCHANGE_WITHOUT_AUTH_CODE");
            QJsonObject result;
            result.insert(QStringLiteral("accessToken"), QStringLiteral("e2e-token"));
            result.insert(QStringLiteral("refreshToken"), QStringLiteral("e2e-refresh"));
            say("QR_EXCHANGED");
            return answer(request, FakeResponse::envelope(200, result));
        });
    }
    if (password) {
        service.on("POST", QStringLiteral("/login"), [&answer](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            const bool right = body.value(QStringLiteral("userName")).toString() == QLatin1String("13800000000")
                               && body.value(QStringLiteral("password")).toString() == QLatin1String("e2e-pass");
            if (body.value(QStringLiteral("deviceCode")).toString().isEmpty()
                || body.value(QStringLiteral("deviceBrand")).toString().isEmpty())
                say("LOGIN_WITHOUT_DEVICE");
            if (!right) {
                say("PASSWORD_LOGIN_REFUSED");
                return answer(request, FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("账号或密码错误")));
            }
            QJsonObject result;
            result.insert(QStringLiteral("accessToken"), QStringLiteral("e2e-token"));
            result.insert(QStringLiteral("refreshToken"), QStringLiteral("e2e-refresh"));
            say("PASSWORD_LOGIN");
            return answer(request, FakeResponse::envelope(200, result));
        });
    }

    service.on("GET", QStringLiteral("/user/self"), [&answer](const FakeRequest &request) {
        if (request.header("accesstoken") != "e2e-token")
            say("PROFILE_WITHOUT_TOKEN");
        QJsonObject profile;
        profile.insert(QStringLiteral("id"), 5);
        profile.insert(QStringLiteral("nickname"), QStringLiteral("端到端"));
        profile.insert(QStringLiteral("userName"), QStringLiteral("e2e"));
        return answer(request, FakeResponse::envelope(200, profile));
    });
    bool bootstrapped = false;
    service.onPrefix("GET", QStringLiteral("/home/"), [&](const FakeRequest &request) {
        say("SYNC " + request.path.toUtf8());
        if (road && !bootstrapped && request.path == QLatin1String("/home/bootstrap")) {
            bootstrapped = true;
            return answer(request, FakeResponse::envelope(200, roadBootstrap(service.httpUrl(), chat)));
        }
        if (store && request.path == QLatin1String("/home/sync")) {
            // No change since the stored cursors, said the way a sync that ran says it.
            QJsonObject sessions;
            sessions.insert(QStringLiteral("updatedSessions"), QJsonArray());
            sessions.insert(QStringLiteral("nextSinceTime"), QDateTime::currentMSecsSinceEpoch());
            QJsonObject data;
            data.insert(QStringLiteral("sessionChanges"), sessions);
            return answer(request, FakeResponse::envelope(200, data));
        }
        return answer(request, FakeResponse::envelope(200, QJsonObject()));
    });
    service.onPrefix("GET", QStringLiteral("/avatar/"), [&answer](const FakeRequest &request) {
        say("AVATAR " + request.path.toUtf8());
        const QString name = request.path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
        return answer(request, solidPng(name));
    });

    // Counted while their answer is on its way: the timer below is started
    // before the service's own one of the same length, so it fires first.
    int lookupsInFlight = 0;
    int lookupsInFlightMax = 0;
    int lookupsAnswered = 0;
    // Alice's history holds sequence numbers 1 to 3; what follows in her chat continues them.
    qint64 seq = 3;
    int sends = 0;
    bool failNextSend = false;
    QString teamName = QStringLiteral("Team");
    if (chat) {
        service.on("GET", QStringLiteral("/message/history"), [&](const FakeRequest &request) {
            const QString sessionId = request.queryValue(QStringLiteral("sessionId"));
            say("HISTORY " + sessionId.toUtf8());
            QJsonArray items;
            if (sessionId == QLatin1String("p2p_5_11") && request.queryValue(QStringLiteral("minId")).isEmpty()) {
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                qint64 seq = 0;
                for (const auto &[sender, text] : kAliceHistory) {
                    ++seq;
                    QJsonObject m;
                    m.insert(QStringLiteral("id"), 100 + seq);
                    m.insert(QStringLiteral("messageId"), QString::number(100 + seq));
                    m.insert(QStringLiteral("seqNo"), seq);
                    m.insert(QStringLiteral("sessionId"), sessionId);
                    m.insert(QStringLiteral("sendId"), sender);
                    m.insert(QStringLiteral("recvId"), sender == 5 ? 11 : 5);
                    m.insert(QStringLiteral("type"), 0);
                    m.insert(QStringLiteral("content"), QString::fromUtf8(text));
                    m.insert(QStringLiteral("sendTime"), now - (4 - seq) * 60000);
                    items.append(m);
                }
            }
            return answer(request, FakeResponse::envelope(200, items));
        });
        service.on("PUT", QStringLiteral("/session/read"), [&answer](const FakeRequest &request) {
            say("SESSION_READ " + request.queryValue(QStringLiteral("sessionId")).toUtf8());
            return answer(request, FakeResponse::envelope(200));
        });
        service.on("POST", QStringLiteral("/message/send"), [&](const FakeRequest &request) {
            say("SEND " + request.body);
            if (holding)
                return answer(request, FakeResponse());
            if (failNextSend) {
                failNextSend = false;
                say("SEND_FAILED");
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务繁忙"))
                    .withDelay(kSendLatencyMs);
            }
            const QJsonObject body = request.decryptedJson().value_or(QJsonValue()).toObject();
            const qint64 id = 200 + ++sends;
            const qint64 now = QDateTime::currentMSecsSinceEpoch() + kSendLatencyMs;
            QJsonObject reply;
            reply.insert(QStringLiteral("id"), id);
            reply.insert(QStringLiteral("seqNo"), ++seq);
            reply.insert(QStringLiteral("sendTime"), now);
            QJsonObject echo = reply;
            echo.remove(QStringLiteral("id"));
            echo.insert(QStringLiteral("messageId"), QString::number(id));
            echo.insert(QStringLiteral("sessionId"), body.value(QStringLiteral("sessionId")));
            echo.insert(QStringLiteral("sendId"), body.value(QStringLiteral("sendId")));
            echo.insert(QStringLiteral("recvId"), body.value(QStringLiteral("recvId")));
            echo.insert(QStringLiteral("type"), body.value(QStringLiteral("type")));
            echo.insert(QStringLiteral("content"), body.value(QStringLiteral("content")));
            QTimer::singleShot(kSendLatencyMs + 300, &service, [&service, echo, id]() {
                service.pushFrame(messageFrame(echo));
                say("ECHOED " + QByteArray::number(id));
            });
            return FakeResponse::envelope(200, reply).withDelay(kSendLatencyMs);
        });
        service.on("GET", QStringLiteral("/user/sticker/list"), [&](const FakeRequest &request) {
            const QString picture = service.httpUrl().toString() + QStringLiteral("/avatar/")
                                    + QLatin1String(kStickerColour) + QStringLiteral(".png");
            QJsonObject sticker;
            sticker.insert(QStringLiteral("id"), QStringLiteral("e2e-sticker"));
            sticker.insert(QStringLiteral("imageUrl"), picture);
            sticker.insert(QStringLiteral("thumbUrl"), picture);
            sticker.insert(QStringLiteral("name"), QStringLiteral("蓝"));
            sticker.insert(QStringLiteral("width"), 96);
            sticker.insert(QStringLiteral("height"), 96);
            QJsonObject page;
            page.insert(QStringLiteral("records"), QJsonArray{sticker});
            page.insert(QStringLiteral("total"), 1);
            return answer(request, FakeResponse::envelope(200, page));
        });
        service.on("GET", QStringLiteral("/group/find/7"), [&](const FakeRequest &request) {
            QJsonObject group;
            group.insert(QStringLiteral("id"), 7);
            group.insert(QStringLiteral("name"), teamName);
            group.insert(QStringLiteral("ownerId"), 9);
            group.insert(QStringLiteral("headImage"),
                         service.httpUrl().toString() + QStringLiteral("/avatar/8c5000.png"));
            return answer(request, FakeResponse::envelope(200, group));
        });
        service.on("GET", QStringLiteral("/group/members/7"), [&answer](const FakeRequest &request) {
            QJsonArray members;
            for (const auto &[id, name] : {std::pair{5, "端到端"}, std::pair{9, "队长"}}) {
                QJsonObject m;
                m.insert(QStringLiteral("userId"), id);
                m.insert(QStringLiteral("groupId"), 7);
                m.insert(QStringLiteral("showNickName"), QString::fromUtf8(name));
                m.insert(QStringLiteral("isOwner"), id == 9);
                members.append(m);
            }
            return answer(request, FakeResponse::envelope(200, members));
        });
        service.on("GET", QStringLiteral("/group/notice/list/7"), [&answer](const FakeRequest &request) {
            return answer(request, FakeResponse::envelope(200, QJsonArray()));
        });
        service.on("PUT", QStringLiteral("/group/modify"), [&](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            if (body.contains(QStringLiteral("name")))
                teamName = body.value(QStringLiteral("name")).toString();
            say("GROUP_RENAMED " + teamName.toUtf8());
            return answer(request, FakeResponse::envelope(200));
        });
        service.on("DELETE", QStringLiteral("/group/quit/7"), [&answer](const FakeRequest &request) {
            say("GROUP_QUIT 7");
            return answer(request, FakeResponse::envelope(200));
        });
        // The chat settings: no friend record (the user look-up answers), one group created, moves.
        service.onPrefix("GET", QStringLiteral("/friend/find/"), [&answer](const FakeRequest &request) {
            return answer(request, FakeResponse::envelope(200));
        });
        service.on("GET", QStringLiteral("/friend/bootstrap"), [&answer](const FakeRequest &request) {
            return answer(request, FakeResponse::envelope(200));
        });
        service.on("POST", QStringLiteral("/friend/group/create"), [&answer](const FakeRequest &request) {
            const QString name = request.json().toObject().value(QStringLiteral("groupName")).toString();
            say("GROUP_CREATED " + name.toUtf8());
            QJsonObject group;
            group.insert(QStringLiteral("id"), 77);
            group.insert(QStringLiteral("groupName"), name);
            return answer(request, FakeResponse::envelope(200, group));
        });
        service.on("PUT", QStringLiteral("/friend/group/move"), [&answer](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            say("GROUP_MOVE " + QByteArray::number(body.value(QStringLiteral("groupId")).toInteger()) + ' '
                + QByteArray::number(body.value(QStringLiteral("friendId")).toInteger()));
            return answer(request, FakeResponse::envelope(200));
        });
    }
    if (store || chat) {
        service.onPrefix("GET", QStringLiteral("/user/find/"), [&](const FakeRequest &request) {
            const qint64 id = request.path.section(QLatin1Char('/'), -1).toLongLong();
            QJsonObject profile;
            profile.insert(QStringLiteral("id"), id);
            profile.insert(QStringLiteral("nickName"), QStringLiteral("好友 ") + QString::number(id));
            profile.insert(QStringLiteral("headImage"), service.httpUrl().toString() + QStringLiteral("/avatar/")
                                                            + colourOf(id) + QStringLiteral(".png"));
            const FakeResponse response =
                answer(request, FakeResponse::envelope(200, profile).withDelay(kLookupLatencyMs));
            if (response.fault == FakeResponse::Fault::None) {
                lookupsInFlightMax = std::max(lookupsInFlightMax, ++lookupsInFlight);
                QTimer::singleShot(kLookupLatencyMs, &service, [&]() {
                    --lookupsInFlight;
                    ++lookupsAnswered;
                });
            }
            return response;
        });
    }

    service.on("PUT", QStringLiteral("/session/top"), [&answer](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        say("SESSION_TOP " + body.value(QStringLiteral("sessionId")).toString().toUtf8() + ' '
            + (body.value(QStringLiteral("isTop")).toBool() ? "true" : "false"));
        return answer(request, FakeResponse::envelope(200));
    });

    bool pushed = false;
    service.setFrameHandler([&](QWebSocket *client, const QString &text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value(QStringLiteral("cmd")) != QJsonValue(0))
            return;
        if (holding) {
            say("HELD SIGN_IN");
            return;
        }
        client->sendTextMessage(QStringLiteral("{\"cmd\":0,\"code\":200}"));
        say("SIGNED_IN");
        if (pushed || road || store)
            return;
        pushed = true;
        QTimer::singleShot(500, &service, [&service]() {
            service.pushFrame(pushedMessage(QStringLiteral("e2e-m1"), QStringLiteral("来自服务的问候")));
            say("PUSHED");
        });
    });
    QObject::connect(&service, &FakeService::clientDisconnected, &app, []() { say("WS_CLOSED"); });

    int pushes = 0;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&]() {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false); // the test went away
            return;
        }
        for (const QByteArray &line : QByteArray(buffer, int(n)).split('\n')) {
            if (line.trimmed() == "PUSH") {
                ++pushes;
                service.pushFrame(pushedMessage(QStringLiteral("e2e-road-") + QString::number(pushes),
                                                QStringLiteral("路上的消息")));
                say("PUSHED");
            } else if (line.trimmed() == "HOLD") {
                holding = true;
                say("HOLDING");
            } else if (line.trimmed() == "PEER") {
                const QString id = QStringLiteral("e2e-peer-") + QString::number(++seq);
                QJsonObject frame = pushedMessage(id, QStringLiteral("我到地铁站了"), 11);
                QJsonObject data = frame.value(QStringLiteral("data")).toObject();
                data.insert(QStringLiteral("seqNo"), seq);
                frame.insert(QStringLiteral("data"), data);
                service.pushFrame(frame);
                say("PUSHED_PEER " + id.toUtf8());
            } else if (line.trimmed() == "FAIL_SEND") {
                failNextSend = true;
                say("FAILING_NEXT_SEND");
            } else if (line.trimmed() == "LOOKUPS") {
                say("LOOKUPS " + QByteArray::number(lookupsAnswered) + ' ' + QByteArray::number(lookupsInFlightMax));
            }
        }
    });

    say("READY " + QByteArray::number(service.httpUrl().port()) + ' ' + QByteArray::number(service.wsUrl().port()));
    return app.exec();
}
