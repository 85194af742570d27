// The fake service as a process of its own, for runs of the real client.
// Modes, by argument:
//  demo       the demo world, for people trying the client (see
//             demo_world_service.h); the other modes are the end-to-end tests'.
//             They serve the same world's user, accounts and tokens, and of
//             its conversations the scene (demo::scene()); every avatar is a
//             picture of the person's or group's one colour.
//  (none)     the user signed in, with an empty history; once the client has
//             signed in on the socket, the scene's other friend pushes one
//             private text message.
//  qr         nobody is signed in yet: the service hands out a sign-in code
//             and answers its polls WAITING, SCANNED, then CONFIRMED.
//  password   the code stays WAITING; the user signs in with the world's
//             account and password on the account form.
//  road       qr, plus the scene's three conversations on the first
//             bootstrap; nothing is pushed unprompted.
//  chat       road, with the scene's histories and unread counts served here,
//             and its people and group; prints "HISTORY <session id>" for
//             each history request and "SESSION_READ <session id>" for each
//             read report.
//             Each own message is printed as "SEND <body as it came>" (still
//             encrypted), answered after kSendLatencyMs with the next id and
//             sequence number, then echoed on the socket ("ECHOED <id>"), as
//             the service copies a sender's message to all its links; the
//             world's stickers are on the user's sticker list.
//             The scene's group is served to its settings page; prints
//             "GROUP_RENAMED <name>" and "GROUP_QUIT <group id>".
//  store      signed in, with the history already in the client's store: a
//             sync finds nothing new, every user look-up is answered after
//             kLookupLatencyMs with a name and an avatar, nothing is pushed.
//  faceless   with "store": every user look-up finds nobody instead.
// Commands on standard input, one per line: "PUSH" pushes a private message
// from the scene's other friend; "HOLD" leaves every later request and socket
// sign-in unanswered, as a service that does not answer yet; "LOOKUPS" prints
// "LOOKUPS <answered> <most in flight at once>" of the user look-ups;
// "PEER" pushes a text from the friend of the scene's chat ("PUSHED_PEER <id>");
// "FAIL_SEND" answers the next own message with a failure ("SEND_FAILED");
// "LOSE_REPLY" keeps the next own message in its conversation's history but never
// answers it ("REPLY_LOST <id>"); "SWALLOW_SEND" neither keeps nor answers the next
// one ("SEND_SWALLOWED");
// "EXPIRE" ends the session on the service's side: the link closes with 1000, its
// sign-in frames and "/refreshToken" are refused ("EXPIRED"); "DROP" closes the link
// with 1000 and refuses new ones ("DROPPED"). After either, the next sign-in code waits
// until "CONFIRM", which lets the link and the tokens work again ("CONFIRMING").
// Prints "READY <http port> <ws port>", then one line per milestone.
#include "demo/demo_media.h"
#include "demo/demo_world.h"
#include "demo/demo_world_main.h"
#include "support/code_picture.h"
#include "support/fake_service.h"
#include "support/pictures.h"
#include "support/test_key.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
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

QJsonObject pushedMessage(const QString &id, const QString &content, qint64 sender)
{
    QJsonObject data;
    data.insert(QStringLiteral("messageId"), id);
    data.insert(QStringLiteral("sendId"), sender);
    data.insert(QStringLiteral("recvId"), demo::world().self.id);
    data.insert(QStringLiteral("type"), 0);
    data.insert(QStringLiteral("content"), content);
    data.insert(QStringLiteral("sendTime"), QDateTime::currentMSecsSinceEpoch());
    return messageFrame(data);
}

QString avatarUrl(const QUrl &http, qint64 id)
{
    return http.toString() + QStringLiteral("/avatar/") + QString::number(id) + QStringLiteral(".png");
}

QString groupAvatarUrl(const QUrl &http, qint64 id)
{
    return http.toString() + QStringLiteral("/avatar/group-") + QString::number(id) + QStringLiteral(".png");
}

QString stickerUrl(const QUrl &http, const demo::Sticker &sticker)
{
    return http.toString() + QStringLiteral("/media/") + sticker.id + QStringLiteral(".png");
}

// A conversation of the scene as the service lists it.
QJsonObject sessionRow(const QUrl &http, const demo::Conversation &c, bool unread)
{
    const demo::World &w = demo::world();
    QJsonObject s;
    s.insert(QStringLiteral("sessionId"), c.sessionId);
    s.insert(QStringLiteral("name"), w.title(c));
    s.insert(QStringLiteral("sessionType"), c.sessionType);
    s.insert(QStringLiteral("targetId"), QString::number(c.targetId));
    s.insert(QStringLiteral("avatar"), c.sessionType == 2 ? groupAvatarUrl(http, c.targetId) : avatarUrl(http, c.targetId));
    s.insert(QStringLiteral("lastMessageContent"), w.preview(c));
    s.insert(QStringLiteral("lastMessageTime"),
             QDateTime::currentMSecsSinceEpoch() - qint64(c.history.last().minutesAgo) * 60000);
    s.insert(QStringLiteral("unreadCount"), unread ? c.unread : 0);
    return s;
}

// The scene's conversations; in the chat mode with their unread counts.
QJsonObject roadBootstrap(const QUrl &http, bool unread)
{
    QJsonArray sessions;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const demo::Conversation &c : demo::scene().conversations())
        sessions.append(sessionRow(http, c, unread));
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

// A colour of its own for each user the world does not know, so avatars differ row by row.
QRgb colourOf(qint64 userId)
{
    return QRgb(0x204060 + (userId * 0x0a1b2c) % 0xc0c0c0);
}

// The avatar's ground of whoever the name of its picture says: a person, "group-<id>", or any other user.
QRgb avatarColour(const QString &name)
{
    const demo::World &w = demo::world();
    if (name.startsWith(QLatin1String("group-"))) {
        const demo::Group *g = w.group(name.mid(6).toLongLong());
        return g ? g->colour : colourOf(0);
    }
    const demo::Person *p = w.person(name.toLongLong());
    return p ? p->colour : colourOf(name.toLongLong());
}

FakeResponse solidPng(QRgb colour, int size = 96)
{
    const QByteArray bytes = testing::solidPng({size, size}, QColor(colour));
    // Fresh for a day, so a restart draws it from the disk cache.
    return FakeResponse::text(bytes, QByteArrayLiteral("image/png"))
        .withHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=86400"));
}

FakeResponse tokens(const demo::Account &account)
{
    QJsonObject result;
    result.insert(QStringLiteral("accessToken"), QLatin1String(account.accessToken));
    result.insert(QStringLiteral("refreshToken"), QLatin1String(account.refreshToken));
    return FakeResponse::envelope(200, result);
}

// The scene's histories take the ids from 101 on; what is sent here takes ids above them all.
qint64 firstSendId()
{
    qint64 n = 0;
    for (const demo::Conversation &c : demo::scene().conversations())
        n += c.history.size();
    return std::max<qint64>(200, 100 + n) + 1;
}

// A conversation's history as served: ids from 101 on in the order of the
// scene, sequence numbers from 1 in each conversation; media under base.
QHash<QString, QJsonArray> sceneHistories(const QString &base)
{
    const demo::World &w = demo::world();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QHash<QString, QJsonArray> out;
    qint64 id = 100;
    for (const demo::Conversation &c : demo::scene().conversations()) {
        QJsonArray &items = out[c.sessionId];
        for (const demo::Message &message : c.history) {
            QJsonObject m;
            m.insert(QStringLiteral("id"), ++id);
            m.insert(QStringLiteral("messageId"), QString::number(id));
            m.insert(QStringLiteral("seqNo"), items.size() + 1);
            m.insert(QStringLiteral("sessionId"), c.sessionId);
            m.insert(QStringLiteral("sendId"), message.senderId);
            if (c.sessionType == 2)
                m.insert(QStringLiteral("groupId"), c.targetId);
            else
                m.insert(QStringLiteral("recvId"), message.senderId == w.self.id ? c.targetId : w.self.id);
            m.insert(QStringLiteral("type"), message.type);
            m.insert(QStringLiteral("content"), QString(message.content).replace(QStringLiteral("{base}"), base));
            m.insert(QStringLiteral("sendTime"), now - qint64(message.minutesAgo) * 60000);
            items.append(m);
        }
    }
    return out;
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
    const bool faceless = args.contains(QStringLiteral("faceless"));
    const bool qrMode = road || password || args.contains(QStringLiteral("qr"));
    const demo::World &world = demo::world();
    const demo::Scene &scene = demo::scene();
    const demo::Account account = world.accounts().first();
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
    // After "EXPIRE" or "DROP": the code waits for "CONFIRM"; the tokens are refused while expired.
    bool codeHeld = false;
    bool expired = false;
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
            const int n = codeHeld ? 0 : ++polls;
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
        service.on("POST", QStringLiteral("/qrLogin/exchange"), [&](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            if (body.value(QStringLiteral("authCode")).toString() != QLatin1String("e2e-auth"))
                say("EXCHANGE_WITHOUT_AUTH_CODE");
            say("QR_EXCHANGED");
            return answer(request, tokens(account));
        });
    }
    if (password) {
        service.on("POST", QStringLiteral("/login"), [&](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            const bool right = body.value(QStringLiteral("userName")).toString() == QLatin1String(account.phone)
                               && body.value(QStringLiteral("password")).toString() == QLatin1String(account.password);
            if (body.value(QStringLiteral("deviceCode")).toString().isEmpty()
                || body.value(QStringLiteral("deviceBrand")).toString().isEmpty())
                say("LOGIN_WITHOUT_DEVICE");
            if (!right) {
                say("PASSWORD_LOGIN_REFUSED");
                return answer(request, FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("账号或密码错误")));
            }
            say("PASSWORD_LOGIN");
            return answer(request, tokens(account));
        });
    }

    service.on("GET", QStringLiteral("/user/self"), [&](const FakeRequest &request) {
        if (request.header("accesstoken") != account.accessToken)
            say("PROFILE_WITHOUT_TOKEN");
        QJsonObject profile;
        profile.insert(QStringLiteral("id"), world.self.id);
        profile.insert(QStringLiteral("nickname"), world.self.name);
        profile.insert(QStringLiteral("userName"), QLatin1String(account.phone));
        return answer(request, FakeResponse::envelope(200, profile));
    });
    bool bootstrapped = false;
    // Own messages the service kept whose replies were lost, by conversation; a later
    // sync names the newest of each, as the service's conversation rows do.
    QHash<QString, QJsonArray> kept;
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
        if (road && !kept.isEmpty() && request.path == QLatin1String("/home/sync")) {
            QJsonArray updated;
            for (const demo::Conversation &c : scene.conversations()) {
                if (!kept.contains(c.sessionId))
                    continue;
                const QJsonObject last = kept.value(c.sessionId).last().toObject();
                QJsonObject s = sessionRow(service.httpUrl(), c, false);
                s.insert(QStringLiteral("lastMessageId"), last.value(QStringLiteral("messageId")));
                s.insert(QStringLiteral("lastMessageContent"), last.value(QStringLiteral("content")));
                s.insert(QStringLiteral("lastMessageTime"), last.value(QStringLiteral("sendTime")));
                s.insert(QStringLiteral("lastSeqNo"), last.value(QStringLiteral("seqNo")));
                updated.append(s);
            }
            QJsonObject sessions;
            sessions.insert(QStringLiteral("updatedSessions"), updated);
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
        return answer(request, solidPng(avatarColour(name)));
    });

    // Counted while their answer is on its way: the timer below is started
    // before the service's own one of the same length, so it fires first.
    int lookupsInFlight = 0;
    int lookupsInFlightMax = 0;
    int lookupsAnswered = 0;
    QHash<QString, int> lookupsCounted; // paths of the look-ups counted in flight
    // The chat's history holds sequence numbers from 1; what follows in it continues them.
    qint64 seq = scene.chat.history.size();
    int sends = 0;
    bool failNextSend = false;
    bool loseNextReply = false;
    bool swallowNextSend = false;
    const demo::Group &group = *world.group(scene.group.targetId);
    const QString groupId = QString::number(group.id);
    QString groupName = group.name;
    if (chat) {
        service.on("GET", QStringLiteral("/message/history"), [&](const FakeRequest &request) {
            const QString sessionId = request.queryValue(QStringLiteral("sessionId"));
            say("HISTORY " + sessionId.toUtf8());
            QJsonArray items;
            if (request.queryValue(QStringLiteral("minId")).isEmpty()) {
                const qint64 after = request.queryValue(QStringLiteral("afterSeqNo")).toLongLong();
                QJsonArray all = sceneHistories(service.httpUrl().toString()).value(sessionId);
                for (const QJsonValue &m : kept.value(sessionId))
                    all.append(m);
                for (const QJsonValue &m : all)
                    if (m.toObject().value(QStringLiteral("seqNo")).toInteger() > after)
                        items.append(m);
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
            if (swallowNextSend) {
                swallowNextSend = false;
                say("SEND_SWALLOWED");
                return FakeResponse::stall();
            }
            const QJsonObject body = request.decryptedJson().value_or(QJsonValue()).toObject();
            const qint64 id = firstSendId() + sends++;
            if (loseNextReply) {
                loseNextReply = false;
                QJsonObject m;
                m.insert(QStringLiteral("id"), id);
                m.insert(QStringLiteral("messageId"), QString::number(id));
                m.insert(QStringLiteral("seqNo"), ++seq);
                for (const char *key : {"sessionId", "sendId", "recvId", "type", "content"})
                    m.insert(QLatin1String(key), body.value(QLatin1String(key)));
                m.insert(QStringLiteral("sendTime"), QDateTime::currentMSecsSinceEpoch());
                const QString sessionId = body.value(QStringLiteral("sessionId")).toString();
                QJsonArray list = kept.value(sessionId);
                list.append(m);
                kept.insert(sessionId, list);
                say("REPLY_LOST " + QByteArray::number(id));
                return FakeResponse::stall();
            }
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
            QJsonArray records;
            for (const demo::Sticker &s : world.stickers) {
                QJsonObject sticker;
                sticker.insert(QStringLiteral("id"), s.id);
                sticker.insert(QStringLiteral("imageUrl"), stickerUrl(service.httpUrl(), s));
                sticker.insert(QStringLiteral("thumbUrl"), stickerUrl(service.httpUrl(), s));
                sticker.insert(QStringLiteral("name"), s.name);
                sticker.insert(QStringLiteral("width"), s.size);
                sticker.insert(QStringLiteral("height"), s.size);
                records.append(sticker);
            }
            QJsonObject page;
            page.insert(QStringLiteral("records"), records);
            page.insert(QStringLiteral("total"), records.size());
            return answer(request, FakeResponse::envelope(200, page));
        });
        service.onPrefix("GET", QStringLiteral("/media/"), [&](const FakeRequest &request) {
            const QString name = request.path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
            for (const demo::Sticker &s : world.stickers)
                if (s.id == name)
                    return answer(request, solidPng(s.colour, s.size));
            return answer(request,
                          FakeResponse::text(demo::photoPng(name, {640, 420}), QByteArrayLiteral("image/png")));
        });
        service.on("GET", QStringLiteral("/group/find/") + groupId, [&](const FakeRequest &request) {
            QJsonObject g;
            g.insert(QStringLiteral("id"), group.id);
            g.insert(QStringLiteral("name"), groupName);
            g.insert(QStringLiteral("ownerId"), group.ownerId);
            g.insert(QStringLiteral("headImage"), groupAvatarUrl(service.httpUrl(), group.id));
            return answer(request, FakeResponse::envelope(200, g));
        });
        service.on("GET", QStringLiteral("/group/members/") + groupId, [&](const FakeRequest &request) {
            QJsonArray members;
            for (qint64 id : group.members) {
                QJsonObject m;
                m.insert(QStringLiteral("userId"), id);
                m.insert(QStringLiteral("groupId"), group.id);
                m.insert(QStringLiteral("showNickName"), world.person(id)->name);
                m.insert(QStringLiteral("headImage"), avatarUrl(service.httpUrl(), id));
                m.insert(QStringLiteral("isOwner"), id == group.ownerId);
                m.insert(QStringLiteral("isManager"), group.managers.contains(id));
                members.append(m);
            }
            return answer(request, FakeResponse::envelope(200, members));
        });
        service.on("GET", QStringLiteral("/group/notice/list/") + groupId, [&answer](const FakeRequest &request) {
            return answer(request, FakeResponse::envelope(200, QJsonArray()));
        });
        service.on("PUT", QStringLiteral("/group/modify"), [&](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            if (body.contains(QStringLiteral("name")))
                groupName = body.value(QStringLiteral("name")).toString();
            say("GROUP_RENAMED " + groupName.toUtf8());
            return answer(request, FakeResponse::envelope(200));
        });
        service.on("DELETE", QStringLiteral("/group/quit/") + groupId, [&](const FakeRequest &request) {
            say("GROUP_QUIT " + groupId.toUtf8());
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
            const demo::Person *person = world.person(id);
            QJsonObject profile;
            profile.insert(QStringLiteral("id"), id);
            profile.insert(QStringLiteral("nickName"),
                           person ? person->name : QStringLiteral("好友 ") + QString::number(id));
            profile.insert(QStringLiteral("headImage"), avatarUrl(service.httpUrl(), id));
            const QJsonValue found = faceless ? QJsonValue(QJsonValue::Null) : QJsonValue(profile);
            const FakeResponse response =
                answer(request, FakeResponse::envelope(200, found).withDelay(kLookupLatencyMs));
            if (response.fault == FakeResponse::Fault::None) {
                lookupsInFlightMax = std::max(lookupsInFlightMax, ++lookupsInFlight);
                ++lookupsCounted[request.path];
            }
            return response;
        });
        // Ended when the answer goes out, not on a timer of its own: one that fired after the answer
        // counted the client's next request beside the one it replaced.
        QObject::connect(&service, &FakeService::answerDue, &service, [&](const FakeRequest &request) {
            const auto it = lookupsCounted.find(request.path);
            if (it == lookupsCounted.end())
                return;
            if (--it.value() == 0)
                lookupsCounted.erase(it);
            --lookupsInFlight;
            ++lookupsAnswered;
        });
    }

    service.on("PUT", QStringLiteral("/session/top"), [&answer](const FakeRequest &request) {
        const QJsonObject body = request.json().toObject();
        say("SESSION_TOP " + body.value(QStringLiteral("sessionId")).toString().toUtf8() + ' '
            + (body.value(QStringLiteral("isTop")).toBool() ? "true" : "false"));
        return answer(request, FakeResponse::envelope(200));
    });

    service.on("PUT", QStringLiteral("/refreshToken"), [&](const FakeRequest &request) {
        say(expired ? "REFRESH_REFUSED" : "REFRESHED");
        return answer(request, expired ? FakeResponse::envelope(401, QJsonValue::Null, QStringLiteral("登录已过期"))
                                       : tokens(account));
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
        if (expired) {
            client->sendTextMessage(QStringLiteral("{\"cmd\":0,\"code\":401}"));
            say("SIGN_IN_REFUSED");
            return;
        }
        client->sendTextMessage(QStringLiteral("{\"cmd\":0,\"code\":200}"));
        say("SIGNED_IN");
        if (pushed || road || store)
            return;
        pushed = true;
        QTimer::singleShot(500, &service, [&service]() {
            service.pushFrame(pushedMessage(QStringLiteral("e2e-m1"), QStringLiteral("来自服务的问候"),
                                            demo::scene().other.targetId));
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
                                                QStringLiteral("路上的消息"), scene.other.targetId));
                say("PUSHED");
            } else if (line.trimmed() == "HOLD") {
                holding = true;
                say("HOLDING");
            } else if (line.trimmed() == "PEER") {
                const QString id = QStringLiteral("e2e-peer-") + QString::number(++seq);
                QJsonObject frame = pushedMessage(id, QStringLiteral("我到地铁站了"), scene.chat.targetId);
                QJsonObject data = frame.value(QStringLiteral("data")).toObject();
                data.insert(QStringLiteral("seqNo"), seq);
                frame.insert(QStringLiteral("data"), data);
                service.pushFrame(frame);
                say("PUSHED_PEER " + id.toUtf8());
            } else if (line.trimmed() == "FAIL_SEND") {
                failNextSend = true;
                say("FAILING_NEXT_SEND");
            } else if (line.trimmed() == "LOSE_REPLY") {
                loseNextReply = true;
                say("LOSING_NEXT_REPLY");
            } else if (line.trimmed() == "SWALLOW_SEND") {
                swallowNextSend = true;
                say("SWALLOWING_NEXT_SEND");
            } else if (line.trimmed() == "EXPIRE" || line.trimmed() == "DROP") {
                const bool expire = line.trimmed() == "EXPIRE";
                codeHeld = true;
                polls = 0;
                expired = expire;
                if (!expire)
                    service.setAcceptWebSockets(false);
                service.disconnectClients(QWebSocketProtocol::CloseCodeNormal);
                say(expire ? "EXPIRED" : "DROPPED");
            } else if (line.trimmed() == "CONFIRM") {
                codeHeld = false;
                expired = false;
                polls = 5;
                service.setAcceptWebSockets(true);
                say("CONFIRMING");
            } else if (line.trimmed() == "LOOKUPS") {
                say("LOOKUPS " + QByteArray::number(lookupsAnswered) + ' ' + QByteArray::number(lookupsInFlightMax));
            }
        }
    });

    say("READY " + QByteArray::number(service.httpUrl().port()) + ' ' + QByteArray::number(service.wsUrl().port()));
    return app.exec();
}
