// The demo service program as the launcher starts it, spoken to over HTTP and
// its socket the way the client does: every sign-in road it prints works and
// wrong values are refused, what it serves is drawn or written, a text sent
// to a friend or a group is answered by a peer, and a stop signal ends it
// with its settings folder removed. Each token is its own account: what it is
// served is its own, and a friend request between the two accounts reaches the
// other one's socket, as does the approval. The moments feed pages through the
// world's posts and says each like, comment and delete.
#include "demo/demo_world.h"
#include "e2e_support.h"

#include "core/network/crypto_util.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// One answer of the service, kept as raw bytes because the same call fetches JSON and files: the
// cases decode body as a picture or a sound themselves, and the three readers below parse it anew
// at each use. A default Reply stands for a call that got no answer in time, and reads as status
// 0, code 0 and undefined data.
struct Reply {
    int status = 0;
    QByteArray body;

    // A body that is no JSON object, such as a picture or a page, gives an empty object here, so
    // code() then reads 0 and data() undefined instead of failing.
    [[nodiscard]] QJsonObject envelope() const { return QJsonDocument::fromJson(body).object(); }
    // The service's own verdict, which is not the HTTP status: a refused sign-in comes with status
    // 200 and a code other than 200. Most cases therefore judge by code(), and look at status
    // where a file or a page is fetched.
    [[nodiscard]] int code() const { return envelope().value(QLatin1String("code")).toInt(); }
    [[nodiscard]] QJsonValue data() const { return envelope().value(QLatin1String("data")); }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before the
// first of them wherever it stands. The cases share one running service and what they change in it
// stays: sent messages, new friends, members and deleted posts are met by the cases after them. A
// new case goes where the state it leaves cannot upset an exact count further down, and ahead of
// the last one, which ends the service.
class TestDemoService final : public QObject {
    Q_OBJECT

    e2e::Service _service;
    // One manager carries the requests of the whole run. It works through this thread's event
    // loop, so a reply makes progress while a case waits on a spy or in a QTRY macro.
    QNetworkAccessManager _net;
    // Base address without a slash at its end, so a path starting with one can be appended as it
    // stands. FriendsWorld swaps this and _ws for another service's while it lives, which is why
    // the helpers read the fields at each call and keep no copy.
    QString _http;
    QString _ws;
    // Path of the settings file the shared service wrote, taken from its output in initTestCase.
    // FriendsWorld leaves it alone, so sealed() goes on using the shared service's key; the cases
    // run in that second world post plain bodies.
    QString _settings;

    // Sends one request and waits for its end, which makes the cases read as straight lines. The
    // account is chosen by the token, the main one when none is named; a call that should come
    // from nobody passes {} and one with an outdated sign-in passes a made-up token. After 5
    // seconds without an end it gives a default Reply.
    Reply call(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {},
               const QByteArray &token = demo::kAccessToken)
    {
        QNetworkRequest request(QUrl(_http + pathAndQuery));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("accessToken", token);
        // One sending function for GET, POST, PUT and DELETE, the last of these with a body too
        // where the group's removal needs it. The reply belongs to this function and is deleted on
        // return, so status and body are copied out before that.
        std::unique_ptr<QNetworkReply> reply(_net.sendCustomRequest(request, method, body));
        // The spy is attached after the request went out. That loses nothing: a finished signal
        // that came earlier is covered by the isFinished() test below, which skips the wait.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(5000))
            return {};
        // An HTTP error status is passed on like a success, for the case to judge. If no
        // connection was made the attribute is empty and the status reads 0.
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // Compact text for request bodies, for the sign-in frame, and for JSON that travels as a
    // string inside other JSON.
    static QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

    // A socket signed in with the demo's token, collecting the frames it is sent.
    struct Socket {
        QWebSocket socket;
        // Frames in the order they came. The first is the answer to the sign-in, so a non-empty
        // list means that the service has answered, and its code tells with what; later ones are
        // pushes, told apart by cmd and by the type inside data.
        QList<QJsonObject> frames;
    };
    // Opens a socket and sends the sign-in frame, without waiting for its answer: callers wait
    // until frames holds something before they cause a push, or the push could be sent while the
    // account has no link. Null means that no connection came about within 5 seconds, which is
    // also how a case sees that links are refused.
    std::unique_ptr<Socket> signedInSocket(const char *token = demo::kAccessToken)
    {
        auto s = std::make_unique<Socket>();
        // The handler keeps a plain pointer to the Socket. It lives on the heap, so its address
        // stays the same when the unique_ptr is handed to the caller, and the connection ends with
        // the QWebSocket inside it.
        connect(&s->socket, &QWebSocket::textMessageReceived, this, [raw = s.get()](const QString &text) {
            raw->frames << QJsonDocument::fromJson(text.toUtf8()).object();
        });
        // Opening is asynchronous: the connected signal comes from the event loop, which first
        // runs in the wait below, so a spy made after this line still catches it.
        s->socket.open(QUrl(_ws));
        QSignalSpy connected(&s->socket, &QWebSocket::connected);
        if (!connected.wait(5000))
            return {};
        QJsonObject data{{QStringLiteral("accessToken"), QLatin1String(token)},
                         {QStringLiteral("devId"), QStringLiteral("test")}};
        // cmd 0 is the sign-in. The token travels inside the frame's data, unlike the HTTP calls,
        // where it is a header.
        s->socket.sendTextMessage(QString::fromUtf8(json({{QStringLiteral("cmd"), 0}, {QStringLiteral("data"), data}})));
        return s;
    }

    // The body encrypted with the key of the settings file the demo wrote for the client.
    QByteArray sealed(const QJsonObject &body) const
    {
        // Read from the file at each call, so the key is the one the running service wrote for its
        // client. The friend request and the message send take such bodies; the plain form of a
        // message is refused.
        QSettings settings(_settings, QSettings::IniFormat);
        const AesKeyMaterial km{settings.value(QStringLiteral("crypto/aesKey")).toByteArray(),
                                settings.value(QStringLiteral("crypto/aesIv")).toByteArray()};
        // If encrypting fails the body is left empty, and the case then fails on the service's
        // answer, not here.
        return CryptoUtil::encryptWith(km, QString::fromUtf8(json(body))).value_or(QString()).toUtf8();
    }

    // Finds the first chat message of that sender, private (cmd 3) or group (cmd 4). Type 11 is
    // the read mark, which comes from the same sender ahead of the answer and would be taken for
    // it; type 12 is passed over as well. The whole frame is returned, not just its data, so that
    // the caller can check cmd too.
    static std::optional<QJsonObject> messageFrom(const QList<QJsonObject> &frames, qint64 sender)
    {
        for (const QJsonObject &f : frames) {
            const QJsonObject data = f.value(QLatin1String("data")).toObject();
            const int type = data.value(QLatin1String("type")).toInt();
            if ((f.value(QLatin1String("cmd")).toInt() == 3 || f.value(QLatin1String("cmd")).toInt() == 4)
                && data.value(QLatin1String("sendId")).toInteger() == sender && type != 11 && type != 12)
                return f;
        }
        return std::nullopt;
    }

    // The group frames of that message type a socket was sent.
    static QList<QJsonObject> groupEventsOf(const QList<QJsonObject> &frames, int type)
    {
        // Gives the data objects and not the frames, in order of arrival. Callers compare the size
        // with 1, so an event pushed twice fails them as much as one that did not come.
        QList<QJsonObject> out;
        for (const QJsonObject &f : frames) {
            const QJsonObject data = f.value(QLatin1String("data")).toObject();
            if (f.value(QLatin1String("cmd")).toInt() == 4 && data.value(QLatin1String("type")).toInt() == type)
                out << data;
        }
        return out;
    }

    // The friend event frames of that type a socket was sent.
    static QList<QJsonObject> eventsOf(const QList<QJsonObject> &frames, int type)
    {
        // Friend events differ from group ones in two ways: they come under cmd 6, and their kind
        // is called eventType, with the details one level down under payload. Type 70 is a
        // request, 71 its approval and 77 an invitation into a group.
        QList<QJsonObject> out;
        for (const QJsonObject &f : frames) {
            const QJsonObject data = f.value(QLatin1String("data")).toObject();
            if (f.value(QLatin1String("cmd")).toInt() == 6 && data.value(QLatin1String("eventType")).toInt() == type)
                out << data;
        }
        return out;
    }

    // Read from the account's start-up data, so it tells what the service holds at this moment,
    // not what a socket was told. A refused call has no friends array and yields an empty set.
    QSet<qint64> friendIdsOf(const char *token)
    {
        QSet<qint64> ids;
        const QJsonArray friends = call("GET", QStringLiteral("/friend/bootstrap"), {}, token)
                                       .data()
                                       .toObject()
                                       .value(QLatin1String("friends"))
                                       .toArray();
        for (const QJsonValue &f : friends)
            ids.insert(f.toObject().value(QLatin1String("friendId")).toInteger());
        return ids;
    }

    // The caller's requests with that other user, newest first.
    QList<QJsonObject> requestsWith(const char *token, qint64 other)
    {
        // The list keeps the order it is served in, and callers take first() as the latest
        // request.
        QList<QJsonObject> out;
        for (const QJsonValue &v : call("GET", QStringLiteral("/friend/request/list"), {}, token).data().toArray()) {
            const QJsonObject r = v.toObject();
            // Both directions count: the same helper finds a request for the one who sent it and
            // for the one who received it.
            if (r.value(QLatin1String("sendId")).toInteger() == other || r.value(QLatin1String("recvId")).toInteger() == other)
                out << r;
        }
        return out;
    }

    // Asks for a friendship in the name of the token's account. The body must be sealed, unlike
    // that of the request's later answers, which carry just an id in the address.
    Reply apply(const char *token, qint64 friendId, const QString &remark)
    {
        return call("POST", QStringLiteral("/friend/request/apply"),
                    sealed({{QStringLiteral("friendId"), friendId},
                            {QStringLiteral("remark"), remark},
                            {QStringLiteral("source"), 1}}),
                    token);
    }

    // The action is the last part of the path: approve, reject or recall. The id comes straight
    // out of a served list, and toInteger() keeps it whole where a trip through a double could
    // round a large one.
    Reply answer(const char *token, const char *action, const QJsonValue &id)
    {
        return call("POST", QStringLiteral("/friend/request/") + QLatin1String(action) + QStringLiteral("?id=")
                                + QString::number(id.toInteger()),
                    {}, token);
    }

    // A second demo service started with "friends", spoken to in place of the shared one while it lives.
    struct FriendsWorld {
        // The case's object, whose two addresses are switched: the helpers then speak to this
        // service with no change to them.
        TestDemoService &test;
        // Its own process with its own state, so an invitation or a new member made here leaves
        // the shared service as it was.
        e2e::Service service;
        // The addresses in force before, to be put back.
        QString http;
        QString ws;

        // The old addresses are saved in the initialiser list, before anything can fail. The
        // destructor can then restore them in either outcome, started or not.
        explicit FriendsWorld(TestDemoService &t)
            : test(t)
            , http(t._http)
            , ws(t._ws)
        {
            // When the start fails the addresses stay those of the shared service. The case has to
            // check started() first, or it would go on against the wrong service.
            if (!service.start({QStringLiteral("demo"), QStringLiteral("friends")}))
                return;
            test._http = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(service.ports[1]);
            test._ws =
                QStringLiteral("ws://127.0.0.1:") + QString::fromLatin1(service.ports[2]) + QStringLiteral("/im");
        }
        // Restoring is left to the destructor because a failed QVERIFY or QCOMPARE returns from
        // the case at once; a line at the case's end would be skipped and the next cases would
        // call a service that is gone.
        ~FriendsWorld()
        {
            test._http = http;
            test._ws = ws;
        }
        // Three ports are printed by a service that is up; the second of them is the HTTP one and
        // the third the socket's, as in initTestCase.
        [[nodiscard]] bool started() const { return service.ports.size() == 3; }
    };

    // Takes several friends in one call. The service answers for the list as a whole: it is
    // refused when nobody in it can be invited and accepted when somebody can.
    Reply invite(const char *token, qint64 groupId, const QJsonArray &friendIds)
    {
        return call("POST", QStringLiteral("/group/invite"),
                    json({{QStringLiteral("groupId"), groupId}, {QStringLiteral("friendIds"), friendIds}}), token);
    }

    // The action may hold a slash, since the invitee's answers lie one level deeper:
    // "invitee/approve" and "invitee/reject", but plain "recall" for the inviter.
    Reply answerInvite(const char *token, const QByteArray &action, const QJsonValue &id)
    {
        return call("POST",
                    QStringLiteral("/group/invite/request/") + QString::fromLatin1(action) + QStringLiteral("?id=")
                        + QString::number(id.toInteger()),
                    {}, token);
    }

    // Invitations the account sent and those it received come in one list; inviter and invitee
    // read the same record.
    QList<QJsonObject> invitesOf(const char *token)
    {
        QList<QJsonObject> out;
        const QJsonArray list = call("GET", QStringLiteral("/group/invite/request/list"), {}, token).data().toArray();
        for (const QJsonValue &v : list)
            out << v.toObject();
        return out;
    }

    // The group's members as its member list serves them, by user id.
    QHash<qint64, QJsonObject> membersOf(qint64 groupId)
    {
        // Asked with the main account's token, so the group must be one it can read. Looking up
        // someone who is not in the hash gives an empty object, whose isMuted reads false; cases
        // that need the difference ask contains() as well.
        QHash<qint64, QJsonObject> out;
        const QJsonArray list = call("GET", QStringLiteral("/group/members/") + QString::number(groupId)).data().toArray();
        for (const QJsonValue &v : list)
            out.insert(v.toObject().value(QLatin1String("userId")).toInteger(), v.toObject());
        return out;
    }

    // The groups the account belongs to at this moment, from its start-up data. This is the
    // member's own view; membersOf() gives the group's.
    QSet<qint64> groupIdsOf(const char *token)
    {
        QSet<qint64> ids;
        const QJsonArray groups = call("GET", QStringLiteral("/group/bootstrap"), {}, token)
                                      .data()
                                      .toObject()
                                      .value(QLatin1String("groups"))
                                      .toArray();
        for (const QJsonValue &g : groups)
            ids.insert(g.toObject().value(QLatin1String("id")).toInteger());
        return ids;
    }

    // Reading has an effect: a session the service has reported here is not reported by the next
    // sync. A case must store the result if it needs it twice, and a call added for debugging
    // makes the following one come out empty.
    QStringList syncedSessionsOf(const char *token)
    {
        QStringList ids;
        const QJsonArray updated = call("GET", QStringLiteral("/home/sync"), {}, token)
                                       .data()
                                       .toObject()
                                       .value(QLatin1String("sessionChanges"))
                                       .toObject()
                                       .value(QLatin1String("updatedSessions"))
                                       .toArray();
        for (const QJsonValue &s : updated)
            ids << s.toObject().value(QLatin1String("sessionId")).toString();
        return ids;
    }

private slots:
    // Rows are found on screen by their avatar's colour, and each message must
    // come from someone who can write there.
    void worldHoldsTogether()
    {
        // Checks the plain data, without the service. A person, group, request or sticker added to
        // the world with a colour already taken is reported here by name, before a screen test
        // clicks the wrong row.
        const demo::World &w = demo::world();
        QSet<QRgb> colours{0xff3b30}; // the unread badge's
        // Asks and records in one step, so it must be called once per colour: a second call for
        // the same thing would report it as taken.
        const auto unique = [&colours](QRgb c) {
            const bool fresh = !colours.contains(c);
            colours.insert(c);
            return fresh;
        };
        QVERIFY(unique(w.self.colour));
        QVERIFY(unique(w.second.colour));
        QVERIFY(unique(w.third.colour));
        for (const demo::Person &p : w.friends) {
            QVERIFY2(unique(p.colour), qPrintable(p.name));
            // Friend groups are counted from 1. With three groups 1, 2 and 3 are valid, while 0
            // and 4 would point at none.
            QVERIFY(p.friendGroup >= 1 && p.friendGroup <= w.friendGroups.size());
        }
        // The request that arrives while the demo runs is checked with the waiting ones. Whoever
        // asks must not be a person of the world yet, or approving the request would add somebody
        // who is already there.
        for (const demo::FriendRequest &r : w.requests + QList<demo::FriendRequest>{w.liveRequest})
            QVERIFY2(unique(r.colour) && !w.person(r.fromId), qPrintable(r.name));
        for (const demo::Sticker &sticker : w.stickers)
            QVERIFY2(unique(sticker.colour), qPrintable(sticker.name));
        for (const demo::Group &g : w.groups) {
            QVERIFY2(unique(g.colour), qPrintable(g.name));
            // The owner and the managers are listed among the members as well; the roles do not
            // imply membership.
            QVERIFY(g.members.contains(g.ownerId));
            for (qint64 m : g.managers)
                QVERIFY(g.members.contains(m));
            for (qint64 m : g.members)
                QVERIFY(w.person(m));
        }
        for (const demo::Conversation &c : w.conversations) {
            // An empty conversation would have no last message, which the start-up list shows and
            // the scene sorts by.
            QVERIFY2(!c.history.isEmpty(), qPrintable(c.sessionId));
            for (const demo::Message &m : c.history) {
                switch (c.sessionType) {
                case 1:
                    // The session id is made from the two user ids, so a target changed without
                    // its id, or the other way round, shows up here.
                    QCOMPARE(c.sessionId, demo::privateSessionId(w.self.id, c.targetId));
                    QVERIFY2(m.senderId == w.self.id || m.senderId == c.targetId, qPrintable(c.sessionId));
                    break;
                case 2:
                    // The sender has to be in the group the conversation names; the target id must
                    // therefore be that of one of the world's groups.
                    QVERIFY2(w.group(c.targetId)->members.contains(m.senderId), qPrintable(c.sessionId));
                    break;
                default:
                    // What is neither private nor group is the service's own conversation, whose
                    // messages have sender 0 and no person behind them.
                    QCOMPARE(m.senderId, 0);
                }
            }
        }
    }

    // The end-to-end modes find the scene's rows by order, badge and role: each is
    // the world's conversation, with the same people and texts.
    void sceneIsTakenFromTheWorld()
    {
        // The scene is compared with the world field by field, so that a text changed in one and
        // not in the other is caught here and not as a row missing from the screen.
        const demo::World &w = demo::world();
        const demo::Scene &scene = demo::scene();
        const QList<demo::Conversation> shown = scene.conversations();
        for (const demo::Conversation &c : shown) {
            const auto seeded = std::find_if(w.conversations.cbegin(), w.conversations.cend(),
                                             [&c](const demo::Conversation &x) { return x.sessionId == c.sessionId; });
            QVERIFY2(seeded != w.conversations.cend(), qPrintable(c.sessionId));
            QCOMPARE(c.history.size(), seeded->history.size());
            // The sizes were compared just above, so the index is valid in both lists.
            for (qsizetype i = 0; i < c.history.size(); ++i)
                QCOMPARE(c.history[i].content, seeded->history[i].content);
            // Neither flag may be set on a scene's conversation: the order checked next goes by
            // the time of the last message alone.
            QVERIFY(!c.isTop && !c.isDnd);
        }
        // minutesAgo counts backwards, so the smaller value is the newer message. Last messages 3,
        // 10 and 25 minutes old are in order; two of the same age fail, as their order would be
        // open.
        for (qsizetype i = 1; i < shown.size(); ++i)
            QVERIFY(shown[i - 1].history.last().minutesAgo < shown[i].history.last().minutesAgo);
        // The three roles must stay distinguishable. The chat has unread messages and its friend
        // spoke last, the other private one has nothing unread, and the group is one where the
        // user is a plain member.
        QCOMPARE(scene.chat.sessionType, 1);
        QVERIFY(scene.chat.unread > 0);
        QCOMPARE(scene.chat.history.last().senderId, scene.chat.targetId);
        QCOMPARE(scene.other.sessionType, 1);
        QCOMPARE(scene.other.unread, 0);
        QVERIFY(scene.other.targetId != scene.chat.targetId);
        QCOMPARE(scene.group.sessionType, 2);
        const demo::Group *group = w.group(scene.group.targetId);
        QVERIFY(group && group->members.contains(w.self.id));
        // Neither owner nor manager, so that the scene shows the group as a member without rights
        // sees it.
        QVERIFY(group->ownerId != w.self.id && !group->managers.contains(w.self.id));
    }

    // The feed pages through four screens of fifteen, newest first: each kind of media several
    // times, a few posts of the user's own, likes, and replies down to a reply's reply, all by
    // people of the world.
    void postsMakeAFeed()
    {
        const demo::World &w = demo::world();
        // Four pages of fifteen make 60. The paging case further down expects four pages and an
        // empty fifth, so this number and that case change together.
        QCOMPARE(w.posts.size(), 60);
        QSet<qint64> postIds;
        QSet<qint64> commentIds;
        QHash<QString, int> kinds;
        int own = 0;
        int repliesToReplies = 0;
        for (qsizetype i = 0; i < w.posts.size(); ++i) {
            const demo::Post &p = w.posts.at(i);
            QVERIFY2(!postIds.contains(p.id), qPrintable(QString::number(p.id)));
            postIds.insert(p.id);
            // Strictly rising ages mean newest first with no ties; the feed is served in the
            // list's order.
            if (i > 0)
                QVERIFY(w.posts.at(i - 1).minutesAgo < p.minutesAgo);
            QVERIFY(w.person(p.authorId));
            // The comparison counts as 1 or 0, so this adds up the user's own posts.
            own += p.authorId == w.self.id;
            if (!p.video.isEmpty()) {
                // The ending is five characters, so chopped(5) leaves the bare name the clip is
                // looked up by: "walk.webm" would be asked for as "walk".
                QVERIFY2(p.video.endsWith(QLatin1String(".webm")) && w.clip(p.video.chopped(5)), qPrintable(p.video));
                ++kinds[p.pictures.isEmpty() ? QStringLiteral("video") : QStringLiteral("video and pictures")];
            } else if (p.pictures.isEmpty()) {
                // Past four lines at the feed's width: some 33 characters a line.
                const bool folds = p.text.size() > 4 * 33 || p.text.count(QLatin1Char('\n')) >= 4;
                // Four lines of 33 characters are 132, so a text of 133 counts as long, and so
                // does a short one with four line breaks, which makes five lines.
                ++kinds[folds ? QStringLiteral("long text") : QStringLiteral("text")];
            } else {
                // The count is part of the key, so three posts with two pictures and three with
                // nine are separate kinds in the tally below.
                ++kinds[QStringLiteral("pictures %1").arg(p.pictures.size())];
            }
            // A set drops repeats, so equal sizes mean that nobody likes the same post twice.
            QCOMPARE(QSet<qint64>(p.likedBy.cbegin(), p.likedBy.cend()).size(), p.likedBy.size());
            for (qint64 liker : p.likedBy)
                QVERIFY(w.person(liker));
            // Filled while walking the comments, which makes the order part of the rule: a comment
            // may answer just those listed before it in the same post.
            QHash<qint64, qint64> answers; // each comment of the post, and what it answers
            for (const demo::PostComment &c : p.comments) {
                // The ids are unique over the whole feed and not only within a post, since a
                // comment is deleted by its id alone.
                QVERIFY2(!commentIds.contains(c.id), qPrintable(QString::number(c.id)));
                commentIds.insert(c.id);
                QVERIFY(w.person(c.authorId));
                // A smaller age is later in time: a comment must have been written after its post.
                QVERIFY(c.minutesAgo < p.minutesAgo);
                if (c.replyTo != 0) {
                    QVERIFY2(answers.contains(c.replyTo), qPrintable(QString::number(c.id)));
                    // Counts a comment whose own target is an answer. With A on the post, B
                    // answering A and C answering B, B finds 0 stored for A and adds nothing; C
                    // finds A's id stored for B and adds one.
                    repliesToReplies += answers.value(c.replyTo) != 0;
                }
                answers.insert(c.id, c.replyTo);
            }
        }
        // The world may hold other kinds, but these ten must each occur at least three times. The
        // name printed on failure is the kind that runs short.
        for (const char *kind : {"text", "long text", "pictures 1", "pictures 2", "pictures 3", "pictures 4", "pictures 5",
                                 "pictures 9", "video", "video and pictures"})
            QVERIFY2(kinds.value(QLatin1String(kind)) >= 3, kind);
        QVERIFY(own >= 3);
        QVERIFY(repliesToReplies > 0);
    }

    // Starts the service the cases share. If a check fails here, Qt Test runs none of the cases,
    // which spares a long list of timeouts that follow from one cause.
    void initTestCase()
    {
        QVERIFY(_service.start({QStringLiteral("demo")}));
        _http = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(_service.ports[1]);
        _ws = QStringLiteral("ws://127.0.0.1:") + QString::fromLatin1(_service.ports[2]) + QStringLiteral("/im");
        // The service prints the path after the word SETTINGS and a blank, nine characters in all,
        // and mid(9) keeps what follows.
        _settings = QString::fromUtf8(_service.out.startingWith("SETTINGS ").mid(9));
        QVERIFY(QFileInfo::exists(_settings));
        // Every way in is printed for the person at the terminal.
        const QByteArray banner = _service.out.all();
        // The accounts, their passwords and the two codes are looked for in everything printed so
        // far. On a failure the message is the whole banner, so it shows which one is absent.
        for (const char *value : {demo::kAccount, demo::kPassword, demo::kSmsCode, demo::kCaptchaCode,
                                  demo::kSecondAccount, demo::kSecondPassword, demo::kThirdAccount, demo::kThirdPassword})
            QVERIFY2(banner.contains(value), banner.constData());
    }

    // The rows pair each way in with a right value and with wrong ones. The token column is filled
    // for refused rows too: it names the token that must not be handed out there.
    void signInRoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("token");
        // Builds the body of both sign-in calls. They differ in the name of the secret's field,
        // "password" or "code", which is why the key is an argument.
        const auto login = [](const char *user, const char *key, const char *value) {
            return QJsonDocument(QJsonObject{{QStringLiteral("userName"), QLatin1String(user)},
                                             {QLatin1String(key), QLatin1String(value)},
                                             {QStringLiteral("deviceCode"), QStringLiteral("d")}})
                .toJson(QJsonDocument::Compact);
        };
        const QByteArray main = demo::kAccessToken;
        const QByteArray second = demo::kSecondAccessToken;
        QTest::newRow("password") << "/login" << login(demo::kAccount, "password", demo::kPassword) << true << main;
        QTest::newRow("wrong password") << "/login" << login(demo::kAccount, "password", "demo12345") << false << main;
        QTest::newRow("other account") << "/login" << login("13900000000", "password", demo::kPassword) << false << main;
        QTest::newRow("sms code") << "/loginSms" << login(demo::kAccount, "code", demo::kSmsCode) << true << main;
        QTest::newRow("wrong sms code") << "/loginSms" << login(demo::kAccount, "code", "000000") << false << main;
        QTest::newRow("second account") << "/login" << login(demo::kSecondAccount, "password", demo::kSecondPassword)
                                        << true << second;
        // A password is bound to its account: one that is right for another account must be
        // refused. The code sent by message, in contrast, is the same for both accounts tried with
        // it.
        QTest::newRow("second account, main password")
            << "/login" << login(demo::kSecondAccount, "password", demo::kPassword) << false << second;
        QTest::newRow("second account, sms code")
            << "/loginSms" << login(demo::kSecondAccount, "code", demo::kSmsCode) << true << second;
        const QByteArray third = demo::kThirdAccessToken;
        QTest::newRow("third account") << "/login" << login(demo::kThirdAccount, "password", demo::kThirdPassword)
                                       << true << third;
        QTest::newRow("third account, second's password")
            << "/login" << login(demo::kThirdAccount, "password", demo::kSecondPassword) << false << third;
    }

    void signInRoads()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, token);
        // No token is sent, as a client has none before it signs in.
        const Reply reply = call("POST", path, body, {});
        QCOMPARE(reply.status, 200);
        // Comparing the two truth values tests both directions with one line: an accepted row
        // needs code 200 and a refused one must have another.
        QCOMPARE(reply.code() == 200, accepted);
        const QString given = reply.data().toObject().value(QLatin1String("accessToken")).toString();
        // The same for the token: it has to equal the account's own on an accepted row and differ
        // on a refused one, where the field is normally absent and reads as an empty string.
        QCOMPARE(given == QLatin1String(token), accepted);
    }

    void smsCodeIsSentOnlyAfterThePictureCheck()
    {
        // The picture arrives as Base64 inside the JSON; it counts as drawn when QImage can decode
        // it.
        const Reply picture = call("POST", QStringLiteral("/captcha/img/code"), {}, {});
        QVERIFY(!QImage::fromData(QByteArray::fromBase64(
                                      picture.data().toObject().value(QLatin1String("image")).toString().toLatin1()))
                     .isNull());
        // Each code goes through both steps: the check says yes or no in data, and the request for
        // the message then judges the same code by itself. A wrong code must fail there too, so
        // skipping the check gains nothing.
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

    // Walks the road without a phone: the code is made, polled until it is confirmed, and its
    // authorisation changed into a token.
    void qrCodeConfirmsItselfAfterAScan()
    {
        const Reply generated = call("POST", QStringLiteral("/qrLogin/generate"), "{}", {});
        const QString poll = generated.data().toObject().value(QLatin1String("pollToken")).toString();
        QVERIFY(!poll.isEmpty());
        QStringList seen;
        QString authCode;
        // Ends at the first authorisation code, or after eight polls if none comes. There is no
        // pause between the polls, so the states have to move on with the asking.
        for (int i = 0; i < 8 && authCode.isEmpty(); ++i) {
            const QJsonObject status =
                call("GET", QStringLiteral("/qrLogin/status/demo-qr?pollToken=") + poll, {}, {}).data().toObject();
            seen << status.value(QLatin1String("status")).toString();
            authCode = status.value(QLatin1String("authCode")).toString();
        }
        // The last state seen has to be the confirmed one, and both earlier ones must have shown
        // on the way, since a client draws a different picture for each.
        QCOMPARE(seen.last(), QStringLiteral("CONFIRMED"));
        QVERIFY2(seen.contains(QStringLiteral("WAITING")) && seen.contains(QStringLiteral("SCANNED")),
                 qPrintable(seen.join(u' ')));
        const Reply exchanged =
            call("POST", QStringLiteral("/qrLogin/exchange"), json({{QStringLiteral("authCode"), authCode}}), {});
        const QByteArray token = exchanged.data().toObject().value(QLatin1String("accessToken")).toString().toUtf8();
        // The token is proved by using it: it opens the account's own data, and a made-up one does
        // not.
        QCOMPARE(call("GET", QStringLiteral("/user/self"), {}, token).code(), 200);
        QVERIFY(call("GET", QStringLiteral("/user/self"), {}, "stale").code() != 200);
    }

    // A code confirms for its device's account: the first device takes the main account, a second
    // device the second account, and a device keeps the account it had.
    void qrCodesConfirmForTheirDevicesAccount()
    {
        // Runs the whole road for one device name and returns the id of the account it ends in. It
        // returns 0 when a step fails, which matches no account, so the comparisons below report
        // it.
        const auto signIn = [this](const QString &device) -> qint64 {
            const Reply generated =
                call("POST", QStringLiteral("/qrLogin/generate"), json({{QStringLiteral("deviceCode"), device}}), {});
            const QString poll = generated.data().toObject().value(QLatin1String("pollToken")).toString();
            QString authCode;
            for (int i = 0; i < 8 && authCode.isEmpty(); ++i)
                authCode = call("GET", QStringLiteral("/qrLogin/status/demo-qr?pollToken=") + poll, {}, {})
                               .data()
                               .toObject()
                               .value(QLatin1String("authCode"))
                               .toString();
            const Reply exchanged =
                call("POST", QStringLiteral("/qrLogin/exchange"), json({{QStringLiteral("authCode"), authCode}}), {});
            const QByteArray token = exchanged.data().toObject().value(QLatin1String("accessToken")).toString().toUtf8();
            return call("GET", QStringLiteral("/user/self"), {}, token).data().toObject().value(QLatin1String("id")).toInteger();
        };
        const demo::World &w = demo::world();
        // The order of these four is the test. The first two give out the accounts, the last two
        // show that a device gets the same one again even though another device signed in between.
        QCOMPARE(signIn(QStringLiteral("device-a")), w.self.id);
        QCOMPARE(signIn(QStringLiteral("device-b")), w.second.id);
        QCOMPARE(signIn(QStringLiteral("device-a")), w.self.id);
        QCOMPARE(signIn(QStringLiteral("device-b")), w.second.id);
        // A code's authorisation is its own: a made-up one is refused.
        QVERIFY(call("POST", QStringLiteral("/qrLogin/exchange"), json({{QStringLiteral("authCode"), QStringLiteral("demo-auth")}}), {})
                    .code() != 200);
    }

    // A signed-in client that scans another's code confirms it for its own account.
    void qrCodeConfirmedByASignedInClient()
    {
        // The device that shows the code is not the one that confirms it, so the account must come
        // from the confirming token and not from the device's name.
        const QJsonObject code = call("POST", QStringLiteral("/qrLogin/generate"),
                                      json({{QStringLiteral("deviceCode"), QStringLiteral("device-scanned")}}), {})
                                     .data()
                                     .toObject();
        const QString qrCode = code.value(QLatin1String("qrCode")).toString();
        const QString poll = code.value(QLatin1String("pollToken")).toString();
        const QByteArray scanned = json({{QStringLiteral("qrCode"), qrCode}});
        // A stale token gets 401, as elsewhere, before the code itself matters.
        QCOMPARE(call("POST", QStringLiteral("/qrLogin/scan"), scanned, "stale").code(), 401);
        QVERIFY(call("POST", QStringLiteral("/qrLogin/scan"), json({{QStringLiteral("qrCode"), QStringLiteral("demo-qr-999")}}))
                    .code() != 200);
        // Scan comes before confirm, both under the same token, as a client does when its user
        // first sees the question and then agrees.
        QCOMPARE(call("POST", QStringLiteral("/qrLogin/scan"), scanned, demo::kSecondAccessToken).code(), 200);
        QCOMPARE(call("POST", QStringLiteral("/qrLogin/confirm"), scanned, demo::kSecondAccessToken).code(), 200);
        // Confirmed on the next poll, for the account that confirmed it.
        const QJsonObject status =
            call("GET", QStringLiteral("/qrLogin/status/") + qrCode + QStringLiteral("?pollToken=") + poll, {}, {})
                .data()
                .toObject();
        QCOMPARE(status.value(QLatin1String("status")).toString(), QStringLiteral("CONFIRMED"));
        const QByteArray token = call("POST", QStringLiteral("/qrLogin/exchange"),
                                      json({{QStringLiteral("authCode"), status.value(QLatin1String("authCode"))}}), {})
                                     .data()
                                     .toObject()
                                     .value(QLatin1String("accessToken"))
                                     .toString()
                                     .toUtf8();
        // The waiting device now holds the very token of the account that confirmed.
        QCOMPARE(token, QByteArray(demo::kSecondAccessToken));
    }

    // Each conversation once, with its unread count; every file a message names is served and readable.
    void bootstrapAndHistoryServeTheWorld()
    {
        // Compares exact numbers with the world, so it has to run before the cases that send or
        // merge messages into these conversations.
        const QJsonArray sessions =
            call("GET", QStringLiteral("/home/bootstrap")).data().toObject().value(QLatin1String("sessions")).toArray();
        const demo::World &w = demo::world();
        QCOMPARE(sessions.size(), w.conversations.size());
        int files = 0;
        for (const demo::Conversation &c : w.conversations) {
            // Looked up by session id; the order of the rows is not judged here.
            const auto row = std::find_if(sessions.begin(), sessions.end(), [&c](const QJsonValue &s) {
                return s.toObject().value(QLatin1String("sessionId")).toString() == c.sessionId;
            });
            QVERIFY2(row != sessions.end(), qPrintable(c.sessionId));
            QCOMPARE(row->toObject().value(QLatin1String("unreadCount")).toInt(), c.unread);
            // The row needs a text to show, even if the last message is a picture or a voice note.
            QVERIFY(!row->toObject().value(QLatin1String("lastMessageContent")).toString().isEmpty());

            // The page of 50 must hold the whole conversation, since the sizes are compared next;
            // one with 51 messages would need a larger limit here.
            const QJsonArray history =
                call("GET", QStringLiteral("/message/history?limit=50&sessionId=") + c.sessionId).data().toArray();
            QCOMPARE(history.size(), c.history.size());
            // A small group's chat reads the same page with its senders beside it.
            if (c.sessionType == 2)
                QCOMPARE(call("GET", QStringLiteral("/message/history-with-sender?limit=50&sessionId=") + c.sessionId)
                             .data().toObject().value(QLatin1String("messages")).toArray(),
                         history);
            // A record's items are JSON inside JSON: an address there ends at an escaped quote.
            static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:\\d+(/[^\"?\\\\]+)"));
            for (const QJsonValue &m : history) {
                // "{base}" stands in the world's texts where the service's address belongs. The
                // service has to put its own there, as its port differs from run to run.
                const QString content = m.toObject().value(QLatin1String("content")).toString();
                QVERIFY2(!content.contains(QLatin1String("{base}")), qPrintable(content));
                auto it = address.globalMatch(content);
                // A message may name several files, a merged record for one, so the walk goes on
                // to the last match. Just the path is captured: an address ending in
                // /media/a.png?2 is asked for as /media/a.png.
                while (it.hasNext()) {
                    const QString path = it.next().captured(1);
                    const Reply file = call("GET", path);
                    QCOMPARE(file.status, 200);
                    // A status of 200 is not enough, so the content is looked at by kind: a
                    // picture has to decode, a sound needs its RIFF header and more than 8000
                    // bytes, and anything else must not be empty.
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
        // Without this the case would also pass if the pattern matched nothing at all and no file
        // was fetched.
        QVERIFY(files > 0);
    }

    // No membership at first; a plan bought with the pay password lets a meeting of its size be
    // created, joined by its number, and its page served.
    void meetingsAfterAMembership()
    {
        // The same request is sent before and after the purchase, so that the membership is the
        // one thing that changed between refusal and success.
        const QByteArray five = json({{QStringLiteral("maxParticipants"), 5}});
        QCOMPARE(call("POST", QStringLiteral("/meeting/create"), five).code(), 500);
        // Two refused purchases first, one with a wrong pay password and one with the right
        // password for a plan that is not offered. Neither may have an effect, and the accepted
        // one follows.
        QCOMPARE(call("POST", QStringLiteral("/memberOrder/purchaseVip?meetingVip=12&payPassword=000000")).code(), 500);
        QCOMPARE(call("POST", QStringLiteral("/memberOrder/purchaseVip?meetingVip=99&payPassword=")
                                  + QLatin1String(demo::kPayPassword)).code(), 500);
        QCOMPARE(call("POST", QStringLiteral("/memberOrder/purchaseVip?meetingVip=12&payPassword=")
                                  + QLatin1String(demo::kPayPassword)).code(), 200);
        const QJsonObject self = call("GET", QStringLiteral("/user/self")).data().toObject();
        // The plan allows meetings of up to 500, so 501 is the smallest size that must still be
        // refused.
        QCOMPARE(self.value(QLatin1String("maxMeetingCount")).toInteger(), 500);
        QVERIFY(self.value(QLatin1String("meetingVipExpireTime")).toInteger() > QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(call("POST", QStringLiteral("/meeting/create"), json({{QStringLiteral("maxParticipants"), 501}})).code(), 500);
        const QJsonObject created = call("POST", QStringLiteral("/meeting/create"), five).data().toObject();
        const QString room = created.value(QLatin1String("roomId")).toString();
        QVERIFY(!room.isEmpty());
        // Joining by number leads to the same page as creating did, so host and guest meet in one
        // room.
        const QJsonObject joined = call("POST", QStringLiteral("/meeting/join?roomId=") + room).data().toObject();
        QCOMPARE(joined.value(QLatin1String("joinUrl")), created.value(QLatin1String("joinUrl")));
        QCOMPARE(call("POST", QStringLiteral("/meeting/join?roomId=1")).code(), 500);
        // The address is served in full, while call() puts the base in front by itself; hence only
        // its path is taken and the room's number added as the query.
        const Reply page = call("GET", QUrl(joined.value(QLatin1String("joinUrl")).toString()).path()
                                           + QStringLiteral("?roomId=") + room);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains(room.toUtf8()));
    }

    // Two messages of a chat merged into one record for a friend and a group: each chat holds it.
    void mergedRecordsReachTheirChats()
    {
        // Leaves a record in two chats of the shared service, which is why it stands after the
        // case that compares the histories' sizes.
        const demo::World &w = demo::world();
        const demo::Group &team = w.groups.first();
        const QString source = QStringLiteral("group_") + QString::number(team.id);
        const QJsonArray history = call("GET", QStringLiteral("/message/history?limit=50&sessionId=") + source).data().toArray();
        QVERIFY(history.size() >= 2);
        const QJsonArray ids{history.at(0).toObject().value(QLatin1String("id")), history.at(1).toObject().value(QLatin1String("id"))};
        const demo::Person &mum = *w.person(10008);
        // Three targets, and the last is a group that does not exist. The good ones must be served
        // all the same, so the answer counts two successes and one failure.
        const QJsonObject body{
            {QStringLiteral("source"), QJsonObject{{QStringLiteral("chatType"), QStringLiteral("GROUP")}, {QStringLiteral("chatId"), team.id}}},
            {QStringLiteral("messageIds"), ids},
            {QStringLiteral("targets"),
             QJsonArray{QJsonObject{{QStringLiteral("chatType"), QStringLiteral("PRIVATE")}, {QStringLiteral("targetId"), mum.id}},
                        QJsonObject{{QStringLiteral("chatType"), QStringLiteral("GROUP")}, {QStringLiteral("targetId"), team.id}},
                        QJsonObject{{QStringLiteral("chatType"), QStringLiteral("GROUP")}, {QStringLiteral("targetId"), 1}}}}};
        const QJsonObject result = call("POST", QStringLiteral("/message/forward/merge"), json(body)).data().toObject();
        QCOMPARE(result.value(QLatin1String("successCount")).toInt(), 2);
        QCOMPARE(result.value(QLatin1String("failCount")).toInt(), 1);
        // The record is looked for in the friend's chat and in the team's, where the messages came
        // from.
        for (const QString &sid : {demo::privateSessionId(w.self.id, mum.id), source}) {
            const QJsonArray after = call("GET", QStringLiteral("/message/history?limit=100&sessionId=") + sid).data().toArray();
            const auto record = std::find_if(after.begin(), after.end(), [](const QJsonValue &m) {
                return m.toObject().value(QLatin1String("type")).toInt() == demo::ForwardRecord;
            });
            QVERIFY2(record != after.end(), qPrintable(sid));
            // A message's content is a string that holds JSON, so it is parsed a second time. The
            // record carries the number of its messages next to the messages, and both must say 2.
            const QJsonObject content = QJsonDocument::fromJson(record->toObject().value(QLatin1String("content")).toString().toUtf8()).object();
            QCOMPARE(content.value(QLatin1String("count")).toInt(), 2);
            QCOMPARE(content.value(QLatin1String("items")).toArray().size(), 2);
        }
    }

    // Favorites are each account's own: the world's, one of every kind, then what is collected
    // from a readable chat, once; removing goes by the message's id.
    void favoritesAreKeptPerAccount()
    {
        // Puts the list back to what it was at the end, so the totals here can be compared with
        // the world's own number of favorites.
        const demo::World &w = demo::world();
        const auto page = [this](const QByteArray &token = demo::kAccessToken) {
            return call("GET", QStringLiteral("/message/collect/page?pageNo=1&pageSize=20"), {}, token).data().toObject();
        };
        // One call both collects and removes, as the collected flag says. Just the code is
        // returned, since the list is read separately.
        const auto toggle = [this](const QJsonValue &messageId, const QString &sessionId, bool collected,
                                   const QByteArray &token = demo::kAccessToken) {
            return call("PUT", QStringLiteral("/message/collect/toggle"),
                        json({{QStringLiteral("messageId"), messageId}, {QStringLiteral("sessionId"), sessionId},
                              {QStringLiteral("collected"), collected}}),
                        token)
                .code();
        };
        const QJsonArray seeded = page().value(QLatin1String("records")).toArray();
        QCOMPARE(seeded.size(), w.favorites.size());
        QSet<int> kinds;
        for (const QJsonValue &v : seeded) {
            const QJsonObject f = v.toObject();
            // The kinds are gathered in a set and checked together below, so their order and how
            // often one occurs do not matter.
            kinds.insert(f.value(QLatin1String("messageType")).toInt());
            QVERIFY(!f.value(QLatin1String("messageContent")).toString().contains(QLatin1String("{base}")));
            QVERIFY(!f.value(QLatin1String("sendNickName")).toString().isEmpty());
        }
        for (int kind : {int(demo::Text), int(demo::Image), int(demo::File), int(demo::Voice), int(demo::Video),
                         int(demo::UserCard), int(demo::GroupCard), int(demo::StickerMessage), int(demo::GroupInvite),
                         int(demo::ForwardRecord)})
            QVERIFY2(kinds.contains(kind), qPrintable(QString::number(kind)));
        // The other account starts with none: the world's favorites are the main account's.
        QCOMPARE(page(demo::kSecondAccessToken).value(QLatin1String("total")).toInt(), 0);

        const QString chat = demo::privateSessionId(w.self.id, 10002);
        const QJsonArray history = call("GET", QStringLiteral("/message/history?limit=50&sessionId=") + chat).data().toArray();
        const auto record = std::find_if(history.begin(), history.end(), [](const QJsonValue &m) {
            return m.toObject().value(QLatin1String("type")).toInt() == demo::ForwardRecord;
        });
        QVERIFY(record != history.end());
        const QJsonObject merged = QJsonDocument::fromJson(record->toObject().value(QLatin1String("content")).toString().toUtf8()).object();
        // The record's stated number must match what it holds. Its preview is shorter, three lines
        // for the chat's bubble.
        QCOMPARE(merged.value(QLatin1String("count")).toInt(), merged.value(QLatin1String("items")).toArray().size());
        QCOMPARE(merged.value(QLatin1String("preview")).toArray().size(), 3);

        const QJsonValue id = record->toObject().value(QLatin1String("messageId"));
        // Collected twice with success both times, yet the total rises by one: a repeat is
        // accepted and changes nothing.
        QCOMPARE(toggle(id, chat, true), 200);
        QCOMPARE(toggle(id, chat, true), 200);
        QCOMPARE(page().value(QLatin1String("total")).toInt(), w.favorites.size() + 1);
        const QJsonObject newest = page().value(QLatin1String("records")).toArray().first().toObject();
        QCOMPARE(newest.value(QLatin1String("messageType")).toInt(), int(demo::ForwardRecord));
        QCOMPARE(newest.value(QLatin1String("sessionId")).toString(), chat);
        // Not a reader of that chat.
        QVERIFY(toggle(id, chat, true, demo::kSecondAccessToken) != 200);
        QCOMPARE(toggle(id, chat, false), 200);
        // Removing is stricter than collecting: what is no longer there is refused.
        QVERIFY(toggle(id, chat, false) != 200);
        QCOMPARE(page().value(QLatin1String("total")).toInt(), w.favorites.size());
    }

    // The rows differ in who is addressed and in the cmd of the answer's frame, 3 for a friend and
    // 4 for a group. In the group it is the second in the member list who answers.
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
        // The socket is signed in before the text is sent, as the answer is pushed to the links
        // open at that time.
        const std::unique_ptr<Socket> socket = signedInSocket();
        QVERIFY(socket);
        QTRY_VERIFY_WITH_TIMEOUT(!socket->frames.isEmpty(), 5000);
        QCOMPARE(socket->frames.first().value(QLatin1String("code")).toInt(), 200);

        // The row brings recvId or groupId, and that field decides whether the message is private
        // or for a group; the rest of the body is the same.
        QJsonObject body = target;
        body.insert(QStringLiteral("sessionId"), sessionId);
        body.insert(QStringLiteral("sendId"), demo::world().self.id);
        body.insert(QStringLiteral("type"), 0);
        body.insert(QStringLiteral("content"), QStringLiteral("晚上一起吃饭"));
        const Reply sent = call("POST", QStringLiteral("/message/send"), sealed(body));
        QCOMPARE(sent.code(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(messageFrom(socket->frames, replier), 5000);
        // The wait above ended with a match, so the value is there to be taken.
        const QJsonObject frame = *messageFrom(socket->frames, replier);
        QCOMPARE(frame.value(QLatin1String("cmd")).toInt(), cmd);
        QVERIFY(!frame.value(QLatin1String("data")).toObject().value(QLatin1String("content")).toString().isEmpty());

        // A friend who answers has read the text first, and says so before the answer; a group has no read marks.
        int readMark = -1;
        // Both hold a position in the list of frames, with -1 for not seen. Positions are compared
        // because the order is what matters: the mark has to be ahead of the answer.
        int answer = -1;
        for (int i = 0; i < socket->frames.size(); ++i) {
            const QJsonObject data = socket->frames.at(i).value(QLatin1String("data")).toObject();
            // The sign-in's answer and frames of other senders are left out, so that only what the
            // replier did is put in order.
            if (data.value(QLatin1String("sendId")).toInteger() != replier)
                continue;
            if (data.value(QLatin1String("type")).toInt() == 11 && readMark < 0)
                readMark = i;
            else if (answer < 0)
                answer = i;
        }
        const bool privateChat = cmd == 3;
        // One line for both rows: a read mark must be there for the friend and must be missing for
        // the group.
        QCOMPARE(readMark >= 0, privateChat);
        if (privateChat)
            QVERIFY(readMark < answer);

        // Both stay in the history, the reply after the text, which reads as read once answered.
        const QJsonArray history =
            call("GET", QStringLiteral("/message/history?limit=2&sessionId=") + sessionId).data().toArray();
        // A page of two holds the newest two messages with the older one first: the sent text,
        // then the reply.
        QCOMPARE(history.size(), 2);
        QCOMPARE(history.at(0).toObject().value(QLatin1String("content")).toString(), QStringLiteral("晚上一起吃饭"));
        QCOMPARE(history.at(0).toObject().value(QLatin1String("isRead")).toBool(), privateChat);
        QCOMPARE(history.at(1).toObject().value(QLatin1String("sendId")).toInteger(), replier);
    }

    // The sender recalls their own message: every reader gets the recall, the history keeps it,
    // and someone else's message stays.
    void recallReachesTheChat()
    {
        // The socket belongs to the sender, who is a reader of the chat as well and gets the
        // recall like the others.
        const std::unique_ptr<Socket> socket = signedInSocket();
        QVERIFY(socket);
        QTRY_VERIFY_WITH_TIMEOUT(!socket->frames.isEmpty(), 5000);
        const demo::World &w = demo::world();
        const demo::Group &team = w.groups.first();
        const QString sessionId = QStringLiteral("group_") + QString::number(team.id);
        QJsonObject body{{QStringLiteral("groupId"), team.id}, {QStringLiteral("sessionId"), sessionId},
                         {QStringLiteral("sendId"), w.self.id}, {QStringLiteral("type"), 0},
                         {QStringLiteral("content"), QStringLiteral("发错了")}};
        const Reply sent = call("POST", QStringLiteral("/message/send"), sealed(body));
        QCOMPARE(sent.code(), 200);
        // The id the service gave the message is what the recall names, in the address and later
        // in the content of the pushed frame.
        const QString id = sent.data().toObject().value(QLatin1String("messageId")).toString();
        QVERIFY(!id.isEmpty());
        const QString recall = QStringLiteral("/message/recall/%1?sessionId=%2").arg(id, sessionId);
        QCOMPARE(call("DELETE", recall).code(), 200);
        // A recall is a message of type 10 whose content is the id of the one taken back, which is
        // how a client finds the bubble to replace.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(socket->frames.cbegin(), socket->frames.cend(), [&id](const QJsonObject &f) {
            const QJsonObject data = f.value(QLatin1String("data")).toObject();
            return data.value(QLatin1String("type")).toInt() == 10 && data.value(QLatin1String("content")).toString() == id;
        }), 5000);
        // Read before the member's reply is waited for. A page of one holds the newest message,
        // and once the reply is in, that would be the reply and not the recall.
        const QJsonArray history =
            call("GET", QStringLiteral("/message/history?limit=1&sessionId=") + sessionId).data().toArray();
        QCOMPARE(history.last().toObject().value(QLatin1String("type")).toInt(), 10);
        QCOMPARE(history.last().toObject().value(QLatin1String("content")).toString(), id);
        // The reply a member sent a second later is theirs to recall, not the user's.
        QTRY_VERIFY_WITH_TIMEOUT(messageFrom(socket->frames, team.members.at(1)), 5000);
        const QString theirs =
            messageFrom(socket->frames, team.members.at(1))->value(QLatin1String("data")).toObject().value(QLatin1String("messageId")).toString();
        // The id is a valid one of the same chat, so the refusal is about whose message it is.
        QVERIFY(call("DELETE", QStringLiteral("/message/recall/%1?sessionId=%2").arg(theirs, sessionId)).code() != 200);
    }

    // Stickers are each account's own: saved, collected from a message, listed newest first, deleted.
    void stickersAreKeptPerAccount()
    {
        // The list is read anew after each change, with the main account's token unless another is
        // given.
        const auto list = [this](const QByteArray &token = demo::kAccessToken) {
            return call("GET", QStringLiteral("/user/sticker/list?pageNo=1&pageSize=20"), {}, token).data().toObject();
        };
        // The exact totals below count from zero, so no earlier case may save a sticker for the
        // main account.
        QCOMPARE(list().value(QLatin1String("total")).toInt(), 0);
        const QString picture = _http + QStringLiteral("/media/a.png");
        QCOMPARE(call("POST", QStringLiteral("/user/sticker/save"),
                      json({{QStringLiteral("name"), QStringLiteral("自定义表情")}, {QStringLiteral("imageUrl"), picture},
                            {QStringLiteral("thumbUrl"), picture}, {QStringLiteral("width"), 64}, {QStringLiteral("height"), 64}}))
                     .code(),
                 200);
        // Collecting takes a message's content, which is JSON in a string, and finds the picture's
        // address in it. The "?2" makes this address differ from the saved one, so the two
        // stickers can be told apart.
        const QString collected = QString::fromUtf8(json({{QStringLiteral("url"), picture + QStringLiteral("?2")}}));
        QCOMPARE(call("POST", QStringLiteral("/user/sticker/collect"), json({{QStringLiteral("content"), collected}})).code(), 200);
        // Content without an address has nothing to collect and must not end up as an empty
        // sticker; the size checked next would show it.
        QVERIFY(call("POST", QStringLiteral("/user/sticker/collect"), json({{QStringLiteral("content"), QStringLiteral("{}")}})).code() != 200);
        const QJsonArray records = list().value(QLatin1String("records")).toArray();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).toObject().value(QLatin1String("imageUrl")).toString(), picture + QStringLiteral("?2"));
        QCOMPARE(list(demo::kSecondAccessToken).value(QLatin1String("total")).toInt(), 0);
        const qint64 first = records.at(0).toObject().value(QLatin1String("id")).toInteger();
        QCOMPARE(call("DELETE", QStringLiteral("/user/sticker/delete/") + QString::number(first)).code(), 200);
        // One goes and the other stays: a delete takes the sticker with that id and not the
        // account's whole list.
        QCOMPARE(list().value(QLatin1String("total")).toInt(), 1);
    }

    // The owner and the managers set a world group's switches and notice; they read back from then
    // on, and a plain member is refused.
    void groupSwitchesAndNoticesOfTheWorldsGroups()
    {
        // Reads the group afresh, so a switch counts as set when the service serves it back and
        // not because the call was accepted.
        const auto info = [this](int groupId) {
            return call("GET", QStringLiteral("/group/find/") + QString::number(groupId)).data().toObject();
        };
        const std::unique_ptr<Socket> socket = signedInSocket();
        QVERIFY(socket);
        QTRY_VERIFY_WITH_TIMEOUT(!socket->frames.isEmpty(), 5000);
        // 201 is the user's own group, 202 one the user manages, 203 one the user only belongs to.
        QCOMPARE(call("PUT", QStringLiteral("/group/muted"), json({{QStringLiteral("id"), 201}, {QStringLiteral("isMuted"), true}})).code(), 200);
        QCOMPARE(info(201).value(QLatin1String("isAllMuted")).toBool(), true);
        // The members' clients are told, as all-muted's own event.
        QTRY_COMPARE_WITH_TIMEOUT(groupEventsOf(socket->frames, 95).size(), 1, 5000);
        // The switch's new value travels as the word "true" in the content, not as a JSON truth
        // value.
        QCOMPARE(groupEventsOf(socket->frames, 95).first().value(QLatin1String("content")).toString(), QStringLiteral("true"));
        QVERIFY(call("PUT", QStringLiteral("/group/muted"), json({{QStringLiteral("id"), 203}, {QStringLiteral("isMuted"), true}})).code() != 200);
        // The refused call must not have changed anything either.
        QVERIFY(!info(203).value(QLatin1String("isAllMuted")).toBool());
        QCOMPARE(call("PUT", QStringLiteral("/group/updateGroupSetting"),
                      json({{QStringLiteral("groupId"), 202}, {QStringLiteral("isForbidAddFriend"), true}}))
                     .code(),
                 200);
        QCOMPARE(info(202).value(QLatin1String("isForbidAddFriend")).toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(groupEventsOf(socket->frames, 88).size(), 1, 5000);
        // The event names the group and just the switch that was changed. The parentheses around
        // the expected object are needed: the macro would otherwise split its arguments at the
        // commas inside the braces.
        QCOMPARE(QJsonDocument::fromJson(groupEventsOf(socket->frames, 88).first().value(QLatin1String("content")).toString().toUtf8())
                     .object(),
                 (QJsonObject{{QStringLiteral("groupId"), 202}, {QStringLiteral("isForbidAddFriend"), true}}));
        QCOMPARE(call("PUT", QStringLiteral("/group/nickModifySwitch"),
                      json({{QStringLiteral("groupId"), 202}, {QStringLiteral("isForbidModifyNick"), true}}))
                     .code(),
                 200);
        QCOMPARE(info(202).value(QLatin1String("isForbidModifyNick")).toBool(), true);

        const auto notices = [this]() {
            return call("GET", QStringLiteral("/group/notice/list/201")).data().toArray();
        };
        QCOMPARE(call("POST", QStringLiteral("/group/notice/publish"),
                      json({{QStringLiteral("groupId"), 201}, {QStringLiteral("content"), QStringLiteral("周五团建")},
                            {QStringLiteral("isTop"), false}, {QStringLiteral("isAtAll"), false}}))
                     .code(),
                 200);
        // The newest notice shows in two places, the list and the group's own data, and both have
        // to follow.
        QCOMPARE(notices().first().toObject().value(QLatin1String("content")).toString(), QStringLiteral("周五团建"));
        QCOMPARE(info(201).value(QLatin1String("notice")).toString(), QStringLiteral("周五团建"));
        QVERIFY(call("POST", QStringLiteral("/group/notice/publish"),
                     json({{QStringLiteral("groupId"), 203}, {QStringLiteral("content"), QStringLiteral("x")}}))
                    .code()
                != 200);
        const QJsonValue id = notices().first().toObject().value(QLatin1String("id"));
        QCOMPARE(call("PUT", QStringLiteral("/group/notice/top"),
                      json({{QStringLiteral("groupId"), 201}, {QStringLiteral("noticeId"), id}, {QStringLiteral("isTop"), true}}))
                     .code(),
                 200);
        QCOMPARE(notices().first().toObject().value(QLatin1String("isTop")).toBool(), true);
        // The address names the group first and the notice second. With this one gone the list is
        // empty again, while the switches set above stay on in the shared service.
        QCOMPARE(call("DELETE", QStringLiteral("/group/notice/delete/201/") + QString::number(id.toInteger())).code(), 200);
        QVERIFY(notices().isEmpty());
    }

    // What the chat screens report on the side is answered, and the agreements have a text.
    void sideRequestsAreAnswered_data()
    {
        // Each row needs a method and a path; the body follows from the method, so it has no
        // column.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("read report") << QByteArray("PUT") << QStringLiteral("/session/read?sessionId=p2p_1_2&messageId=0");
        QTest::newRow("pin") << QByteArray("PUT") << QStringLiteral("/session/top");
        QTest::newRow("do not disturb") << QByteArray("PUT") << QStringLiteral("/session/dnd");
        QTest::newRow("do not disturb, several") << QByteArray("PUT") << QStringLiteral("/session/dnd/batch");
        QTest::newRow("agreement") << QByteArray("GET") << QStringLiteral("/systemConfig/getValueByKey?key=PRIVACY_POLICY");
    }
    void sideRequestsAreAnswered()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // A GET goes out without a body, the others with an empty object, which is enough for an
        // answer.
        const Reply reply = call(method, path, method == "GET" ? QByteArray() : QByteArray("{}"));
        QCOMPARE(reply.code(), 200);
        // The agreement is the one row whose answer is read by a person, so its text is checked as
        // well as its code.
        if (path.startsWith(QLatin1String("/systemConfig")))
            QVERIFY(reply.data().toString().contains(QStringLiteral("隐私政策")));
    }

    void sendsOutsideTheWorldAreRefused_data()
    {
        // Each row is an addressee that must be refused. The last one holds just as long as the
        // two accounts are not friends, so this case stays ahead of the one that makes them so.
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("stranger") << QJsonObject{{QStringLiteral("recvId"), 424242}};
        QTest::newRow("yourself") << QJsonObject{{QStringLiteral("recvId"), demo::world().self.id}};
        QTest::newRow("unknown group") << QJsonObject{{QStringLiteral("groupId"), 999}};
        QTest::newRow("the other account, not yet a friend")
            << QJsonObject{{QStringLiteral("recvId"), demo::world().second.id}};
    }

    void sendsOutsideTheWorldAreRefused()
    {
        QFETCH(QJsonObject, body);
        body.insert(QStringLiteral("type"), 0);
        body.insert(QStringLiteral("content"), QStringLiteral("在吗"));
        // The body is sealed properly, which leaves the addressee as the reason for the refusal.
        QVERIFY(call("POST", QStringLiteral("/message/send"), sealed(body)).code() != 200);
        // Plain text where a sealed body belongs is refused too.
        QVERIFY(call("POST", QStringLiteral("/message/send"), json(body)).code() != 200);
    }

    // What each token is served is its own account's.
    void eachTokenIsItsOwnAccount_data()
    {
        // hasTheWorld marks the main account: the conversations, groups and friends of the world
        // are its alone, and the other two begin with nothing.
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("hasTheWorld");
        QTest::newRow("main") << QByteArray(demo::kAccessToken) << demo::world().self.id
                              << QString::fromLatin1(demo::kAccount) << true;
        QTest::newRow("second") << QByteArray(demo::kSecondAccessToken) << demo::world().second.id
                                << QString::fromLatin1(demo::kSecondAccount) << false;
        QTest::newRow("third") << QByteArray(demo::kThirdAccessToken) << demo::world().third.id
                               << QString::fromLatin1(demo::kThirdAccount) << false;
    }

    void eachTokenIsItsOwnAccount()
    {
        QFETCH(QByteArray, token);
        QFETCH(qint64, userId);
        QFETCH(QString, phone);
        QFETCH(bool, hasTheWorld);
        const demo::World &w = demo::world();
        // The id and the phone come from the token alone; the request names no user.
        const QJsonObject self = call("GET", QStringLiteral("/user/self"), {}, token).data().toObject();
        QCOMPARE(self.value(QLatin1String("id")).toInteger(), userId);
        QCOMPARE(self.value(QLatin1String("phone")).toString(), phone);
        const QJsonArray sessions =
            call("GET", QStringLiteral("/home/bootstrap"), {}, token).data().toObject().value(QLatin1String("sessions")).toArray();
        // Exact counts, so this has to run before a case gives the second account a friend or a
        // group, or the main one another group.
        QCOMPARE(sessions.size(), hasTheWorld ? w.conversations.size() : 0);
        const QJsonArray groups = call("GET", QStringLiteral("/group/bootstrap"), {}, token)
                                      .data()
                                      .toObject()
                                      .value(QLatin1String("groups"))
                                      .toArray();
        QCOMPARE(groups.size(), hasTheWorld ? w.groups.size() : 0);
        QCOMPARE(friendIdsOf(token).contains(w.friends.first().id), hasTheWorld);
        // The main account's conversation is read by its own token only.
        const QJsonArray history = call("GET", QStringLiteral("/message/history?limit=50&sessionId=")
                                                   + w.conversations.first().sessionId,
                                        {}, token)
                                       .data()
                                       .toArray();
        // For the other accounts the main account's conversation comes back empty, though its
        // session id is a real one.
        QCOMPARE(history.isEmpty(), !hasTheWorld);
        // A stale token is nobody's.
        QCOMPARE(call("GET", QStringLiteral("/friend/bootstrap"), {}, "stale").code(), 401);
    }

    // The phone is shown to somebody who already knew it and searched by it; found by id or by
    // name, the user comes without it.
    void searchFindsByIdPhoneAndName_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<bool>("showsPhone");
        const demo::World &w = demo::world();
        QTest::newRow("phone") << QString::fromLatin1(demo::kSecondAccount) << w.second.id << true;
        QTest::newRow("id") << QString::number(w.second.id) << w.second.id << false;
        QTest::newRow("part of a name") << w.friends.first().name.left(1) << w.friends.first().id << false;
        QTest::newRow("nobody") << QStringLiteral("无此人") << qint64(0) << false;
    }

    void searchFindsByIdPhoneAndName()
    {
        QFETCH(QString, keyword);
        QFETCH(qint64, userId);
        QFETCH(bool, showsPhone);
        // The keyword may be Chinese, so it is percent-encoded before it becomes part of the
        // address.
        const QJsonArray hits = call("GET", QStringLiteral("/user/searchList?name=") + QString::fromLatin1(QUrl::toPercentEncoding(keyword)))
                                    .data()
                                    .toArray();
        // The wanted user is picked from the hits, as one character of a name can fit several
        // people. Hits of type 1 are users, with the person under "user".
        std::optional<QJsonObject> user;
        for (const QJsonValue &h : hits)
            if (h.toObject().value(QLatin1String("type")).toInt() == 1
                && h.toObject().value(QLatin1String("user")).toObject().value(QLatin1String("id")).toInteger() == userId)
                user = h.toObject().value(QLatin1String("user")).toObject();
        QCOMPARE(user.has_value(), userId != 0);
        // A keyword that fits nobody must bring no hits of any type, not just none with this id.
        if (userId == 0)
            QVERIFY(hits.isEmpty());
        else
            QCOMPARE(user->contains(QLatin1String("phone")), showsPhone);
    }

    // A request is answered by the side it waits on: recalled by who asked, rejected by who was asked.
    void requestAnswersBelongToTheirSide_data()
    {
        // In the first row the second account asks a friend of the world, and the main account is
        // a bystander who may not recall. In the second it asks the main account, and then the
        // asker is the one who may not reject.
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<QByteArray>("wrongSide");
        QTest::addColumn<QByteArray>("rightSide");
        QTest::addColumn<int>("statusAfter"); // 0: gone from the list
        const demo::World &w = demo::world();
        const QByteArray main = demo::kAccessToken;
        const QByteArray second = demo::kSecondAccessToken;
        QTest::newRow("recall by who asked") << QByteArray("recall") << w.friends.first().id << main << second << 0;
        QTest::newRow("reject by who was asked") << QByteArray("reject") << w.self.id << second << main << 3;
    }

    void requestAnswersBelongToTheirSide()
    {
        QFETCH(QByteArray, action);
        QFETCH(qint64, asked);
        QFETCH(QByteArray, wrongSide);
        QFETCH(QByteArray, rightSide);
        QFETCH(int, statusAfter);
        // Both rows have the same asker; who is asked is what differs.
        const char *asker = demo::kSecondAccessToken;
        QCOMPARE(apply(asker, asked, QStringLiteral("你好")).code(), 200);
        const QList<QJsonObject> mine = requestsWith(asker, asked);
        QVERIFY(!mine.isEmpty());
        const QJsonValue id = mine.first().value(QLatin1String("id"));
        // Looks for this request by its id and gives 0 when it is gone, which is what a recall
        // leaves behind. A rejected one stays in the list with status 3.
        const auto statusNow = [&]() {
            for (const QJsonObject &r : requestsWith(asker, asked))
                if (r.value(QLatin1String("id")) == id)
                    return r.value(QLatin1String("status")).toInt();
            return 0;
        };
        QCOMPARE(statusNow(), 1);
        // The refusal is checked twice over, by the code and by the status, which must still be 1,
        // waiting.
        QVERIFY(answer(wrongSide.constData(), action.constData(), id).code() != 200);
        QCOMPARE(statusNow(), 1);
        QCOMPARE(answer(rightSide.constData(), action.constData(), id).code(), 200);
        QCOMPARE(statusNow(), statusAfter);
        // The right side cannot answer a second time either: the request is settled or no longer
        // there.
        QVERIFY(answer(rightSide.constData(), action.constData(), id).code() != 200);
    }

    // The world's waiting requests are the main account's to answer; one approved is a friend who can be looked up.
    void approvingAWaitingRequestAddsThatFriend()
    {
        // Makes a lasting change: the person is the main account's friend for the rest of the run.
        const demo::World &w = demo::world();
        const demo::FriendRequest &waiting = w.requests.first();
        const QList<QJsonObject> requests = requestsWith(demo::kAccessToken, waiting.fromId);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().value(QLatin1String("status")).toInt(), 1);
        QCOMPARE(requests.first().value(QLatin1String("sendNickName")).toString(), waiting.name);
        QCOMPARE(requests.first().value(QLatin1String("remark")).toString(), waiting.remark);
        // Checked before the approval too, or a person who was a friend from the start would make
        // the case pass.
        QVERIFY(!friendIdsOf(demo::kAccessToken).contains(waiting.fromId));
        QCOMPARE(answer(demo::kAccessToken, "approve", requests.first().value(QLatin1String("id"))).code(), 200);
        QVERIFY(friendIdsOf(demo::kAccessToken).contains(waiting.fromId));
        // The new friend has to be served like one of the world's own, with the name the request
        // came under.
        const Reply found = call("GET", QStringLiteral("/friend/find/") + QString::number(waiting.fromId));
        QCOMPARE(found.data().toObject().value(QLatin1String("nickName")).toString(), waiting.name);
    }

    // The second account asks the main one: only the main account's socket hears of it, only the
    // main account can approve it, and the approval reaches the one who asked; both are friends then.
    void friendRequestBetweenTheAccounts()
    {
        // Leaves the two accounts as friends in the shared service, so the cases that need them to
        // be strangers stand above this one.
        const demo::World &w = demo::world();
        const std::unique_ptr<Socket> mainSocket = signedInSocket();
        const std::unique_ptr<Socket> secondSocket = signedInSocket(demo::kSecondAccessToken);
        QVERIFY(mainSocket && secondSocket);
        // Both links must be signed in before the request is made, since the events are pushed as
        // they happen.
        QTRY_VERIFY_WITH_TIMEOUT(!mainSocket->frames.isEmpty() && !secondSocket->frames.isEmpty(), 5000);
        QCOMPARE(secondSocket->frames.first().value(QLatin1String("code")).toInt(), 200);
        QVERIFY(!friendIdsOf(demo::kSecondAccessToken).contains(w.self.id));

        QCOMPARE(apply(demo::kSecondAccessToken, w.self.id, QStringLiteral("我是江月")).code(), 200);
        // Exactly one event. The socket was opened in this case, so requests from earlier cases
        // are not among its frames.
        QTRY_COMPARE_WITH_TIMEOUT(eventsOf(mainSocket->frames, 70).size(), 1, 5000);
        const QJsonObject pushed = eventsOf(mainSocket->frames, 70).first().value(QLatin1String("payload")).toObject();
        QCOMPARE(pushed.value(QLatin1String("sendId")).toInteger(), w.second.id);
        QCOMPARE(pushed.value(QLatin1String("recvId")).toInteger(), w.self.id);
        QCOMPARE(pushed.value(QLatin1String("remark")).toString(), QStringLiteral("我是江月"));
        // Asking again refreshes the one request.
        QCOMPARE(apply(demo::kSecondAccessToken, w.self.id, QStringLiteral("在吗")).code(), 200);
        QList<QJsonObject> received = requestsWith(demo::kAccessToken, w.second.id);
        // The request rejected in an earlier case is still listed with status 3, so just the
        // waiting ones are kept before they are counted.
        received.removeIf([](const QJsonObject &r) { return r.value(QLatin1String("status")).toInt() != 1; });
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().value(QLatin1String("status")).toInt(), 1);
        QCOMPARE(received.first().value(QLatin1String("remark")).toString(), QStringLiteral("在吗"));
        QCOMPARE(received.first().value(QLatin1String("sendNickName")).toString(), w.second.name);
        const QJsonValue id = received.first().value(QLatin1String("id"));

        // Not the asker's to approve, nor a stale token's.
        QVERIFY(answer(demo::kSecondAccessToken, "approve", id).code() != 200);
        QCOMPARE(answer("stale", "approve", id).code(), 401);
        QCOMPARE(answer(demo::kAccessToken, "approve", id).code(), 200);
        QTRY_COMPARE_WITH_TIMEOUT(eventsOf(secondSocket->frames, 71).size(), 1, 5000);
        QVERIFY(eventsOf(secondSocket->frames, 70).isEmpty());
        // The same id as before: the approval changed the request, now with status 2, and made no
        // new one.
        QCOMPARE(requestsWith(demo::kAccessToken, w.second.id).first().value(QLatin1String("id")), id);
        QCOMPARE(requestsWith(demo::kAccessToken, w.second.id).first().value(QLatin1String("status")).toInt(), 2);
        QVERIFY(friendIdsOf(demo::kAccessToken).contains(w.second.id));
        QVERIFY(friendIdsOf(demo::kSecondAccessToken).contains(w.self.id));
        QVERIFY(answer(demo::kAccessToken, "approve", id).code() != 200);
        // Friends cannot ask each other again, so the refusal follows from the approval above.
        QVERIFY(apply(demo::kSecondAccessToken, w.self.id, QStringLiteral("再加一次")).code() != 200);

        // Friends now: a text between them reaches the other client and gets no scripted answer.
        QJsonObject body{{QStringLiteral("recvId"), w.self.id},
                         {QStringLiteral("type"), 0},
                         {QStringLiteral("content"), QStringLiteral("你好呀")}};
        QCOMPARE(call("POST", QStringLiteral("/message/send"), sealed(body), demo::kSecondAccessToken).code(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(messageFrom(mainSocket->frames, w.second.id), 5000);
        // A scripted answer comes about a second after a text. That nothing comes can only be
        // shown by waiting longer than that.
        QTest::qWait(1500);
        QVERIFY(!messageFrom(secondSocket->frames, w.self.id));
    }

    // A call between the two accounts is relayed: the callee's socket rings, the caller hears the accept, and
    // the ICE servers are an empty list.
    void callBetweenTheAccounts()
    {
        const demo::World &w = demo::world();
        const std::unique_ptr<Socket> mainSocket = signedInSocket();
        const std::unique_ptr<Socket> secondSocket = signedInSocket(demo::kSecondAccessToken);
        QVERIFY(mainSocket && secondSocket);
        QTRY_VERIFY_WITH_TIMEOUT(!mainSocket->frames.isEmpty() && !secondSocket->frames.isEmpty(), 5000);
        // Call events come as private messages under cmd 3 and differ by type: 101 is the ringing
        // and 102 the accept.
        const auto callEvents = [](const QList<QJsonObject> &frames, int type) {
            QList<QJsonObject> out;
            for (const QJsonObject &f : frames) {
                const QJsonObject data = f.value(QLatin1String("data")).toObject();
                if (f.value(QLatin1String("cmd")).toInt() == 3 && data.value(QLatin1String("type")).toInt() == type)
                    out << data;
            }
            return out;
        };
        QCOMPARE(call("GET", QStringLiteral("/webrtc/config/iceServers")).data(),
                 QJsonValue(QJsonObject{{QStringLiteral("iceServers"), QJsonArray()}}));
        // The uid names the other side in both calls: the caller gives the callee's here, and the
        // callee gives the caller's when accepting. Who is calling follows from the token.
        QCOMPARE(call("POST", QStringLiteral("/webrtc/private/setup?uid=%1&mode=video").arg(w.second.id)).code(), 200);
        QTRY_COMPARE_WITH_TIMEOUT(callEvents(secondSocket->frames, 101).size(), 1, 5000);
        QCOMPARE(callEvents(secondSocket->frames, 101).first().value(QLatin1String("sendId")).toInteger(), w.self.id);
        QCOMPARE(call("POST", QStringLiteral("/webrtc/private/accept?uid=%1").arg(w.self.id), {},
                      demo::kSecondAccessToken)
                     .code(),
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(callEvents(mainSocket->frames, 102).size(), 1, 5000);
    }

    // Told "SYSTEM_NOTICE", the service pushes the world's next notice as a cmd-5 frame; its detail is
    // Base64 HTML without padding and split over lines, or a link to a page of its own; the read
    // report is said. Told "SOCKETS_DOWN", links are cut and refused until "SOCKETS_UP".
    void systemNoticesAndSockets()
    {
        // Works through the service's input: a command is written as a line and the service
        // confirms it with a line of output, so each step waits for that line before it looks at
        // the result.
        const demo::World &w = demo::world();
        QVERIFY(w.systemNotices.size() >= 2);
        std::unique_ptr<Socket> socket = signedInSocket();
        QVERIFY(socket);
        QTRY_VERIFY_WITH_TIMEOUT(!socket->frames.isEmpty(), 5000);
        // The commands carry no id. The service pushes the notices in the world's order, one for
        // each command, so this loop expects them in the same order and no earlier case may have
        // used one up.
        for (const demo::SystemNotice &n : w.systemNotices) {
            QVERIFY(_service.process.write("SYSTEM_NOTICE\n") > 0);
            QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SYSTEM_NOTICE_PUSHED " + n.id.toUtf8()), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(socket->frames.cbegin(), socket->frames.cend(),
                                                 [&n](const QJsonObject &f) {
                                                     return f.value(QLatin1String("cmd")).toInt() == 5
                                                            && f.value(QLatin1String("data")).toObject().value(QLatin1String("messageId")).toString() == n.id;
                                                 }),
                                     5000);
            // The history holds it under the frame's id, not as a second message.
            const QJsonArray history =
                call("GET", QStringLiteral("/message/history?limit=50&sessionId=system_notification")).data().toArray();
            // Counted by the text, which finds a copy even if it had another id; the check below
            // then makes sure that the one entry has the frame's id.
            QCOMPARE(std::count_if(history.begin(), history.end(),
                                   [&n](const QJsonValue &m) {
                                       return m.toObject().value(QLatin1String("content")).toString() == n.intro;
                                   }),
                     1);
            QVERIFY(std::any_of(history.begin(), history.end(), [&n](const QJsonValue &m) {
                return m.toObject().value(QLatin1String("messageId")).toString() == n.id;
            }));
            const QJsonObject detail = call("GET", QStringLiteral("/message/system/content?id=") + n.id).data().toObject();
            const QString rich = detail.value(QLatin1String("richText")).toString();
            // Padding would show as an equals sign at the end, and the service leaves it off.
            QVERIFY(!rich.endsWith(QLatin1Char('=')));
            // The line breaks are taken out first, from a copy because rich is constant. What then
            // decodes has to be the world's HTML to the letter.
            QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(QString(rich).remove(QLatin1Char('\n')).toLatin1())), n.html);
            // The content type says how a notice opens: 0 is shown from its own text and 1 follows
            // the link.
            QCOMPARE(detail.value(QLatin1String("contentType")).toInt(), n.link.isEmpty() ? 0 : 1);
            if (!n.link.isEmpty()) {
                const QString link = detail.value(QLatin1String("externLink")).toString();
                QVERIFY(link.startsWith(_http));
                // The link holds the full address and call() adds the base itself, so the base is
                // cut off again.
                QCOMPARE(call("GET", link.mid(_http.size())).status, 200);
            }
        }
        // Once the world's notices are used up, a further command is answered with a line of its
        // own and not with a repeat.
        QVERIFY(_service.process.write("SYSTEM_NOTICE\n") > 0);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SYSTEM_NOTICE_NONE"), 5000);
        QVERIFY(call("GET", QStringLiteral("/message/system/content?id=none")).code() != 200);
        QCOMPARE(call("PUT", QStringLiteral("/message/system/readed?maxSeqNo=57"), "{}").code(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SYSTEM_READ 57"), 5000);

        // Attached before the command, so that a link cut while the output is being waited for is
        // still counted. The check below takes either case: already dropped, or about to be.
        QSignalSpy dropped(&socket->socket, &QWebSocket::disconnected);
        QVERIFY(_service.process.write("SOCKETS_DOWN\n") > 0);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SOCKETS_DOWN"), 5000);
        QVERIFY(dropped.count() > 0 || dropped.wait(5000));
        // Refusal shows as a null socket, since no connection comes about. Links are allowed again
        // afterwards, which the later cases need as well.
        QVERIFY(!signedInSocket());
        QVERIFY(_service.process.write("SOCKETS_UP\n") > 0);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SOCKETS_UP"), 5000);
        QVERIFY(signedInSocket());
    }

    // Told "GROUP_CALL" on its input, the service rings every account into the world's group call: each
    // account's link hears the host's invitation with the group and the member list, host first; the call is
    // then one to join, and a member who joins is announced to those already in it.
    void groupCallRingsEveryAccount()
    {
        const demo::World &w = demo::world();
        const demo::GroupCall groupCall = w.groupCall();
        const demo::Group *group = w.group(groupCall.groupId);
        QVERIFY(group && group->members.contains(groupCall.hostId));
        // The expected list is put together as the service should send it, with the host first and
        // then the accounts in their order.
        QList<qint64> members{groupCall.hostId};
        // Kept in the order of the accounts, so that 1 is the second account and 2 the third in
        // the checks at the end.
        std::vector<std::unique_ptr<Socket>> sockets;
        for (const demo::Account &a : w.accounts()) {
            // No client plays the host.
            QVERIFY(a.userId != groupCall.hostId);
            members << a.userId;
            sockets.push_back(signedInSocket(a.accessToken));
            QVERIFY(sockets.back());
        }
        QCOMPARE(sockets.size(), size_t(3));
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(sockets.cbegin(), sockets.cend(),
                                             [](const auto &s) { return !s->frames.isEmpty(); }),
                                 5000);
        const QByteArray started = "GROUP_CALL_STARTED " + QByteArray::number(groupCall.groupId) + ' '
                                   + QByteArray::number(groupCall.hostId);
        QVERIFY(_service.process.write("GROUP_CALL\n") > 0);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has(started), 5000);
        for (const auto &s : sockets) {
            // Type 200 is the invitation, once per link. The member list is in its content as a
            // JSON array in a string.
            QTRY_COMPARE_WITH_TIMEOUT(groupEventsOf(s->frames, 200).size(), 1, 5000);
            const QJsonObject invite = groupEventsOf(s->frames, 200).first();
            QCOMPARE(invite.value(QLatin1String("groupId")).toInteger(), groupCall.groupId);
            QCOMPARE(invite.value(QLatin1String("sendId")).toInteger(), groupCall.hostId);
            QList<qint64> listed;
            for (const QJsonValue &info :
                 QJsonDocument::fromJson(invite.value(QLatin1String("content")).toString().toUtf8()).array())
                listed << info.toObject().value(QLatin1String("userId")).toInteger();
            // Lists are compared and not sets, so the order counts along with the members.
            QCOMPARE(listed, members);
        }

        const QString join = QStringLiteral("/webrtc/group/join?groupId=%1").arg(groupCall.groupId);
        // The third account joins before the second, and the order carries the result: the third
        // is in the call when the second arrives, so it is told. The second hears nothing, neither
        // of the earlier join nor of its own.
        QCOMPARE(call("POST", join, {}, demo::kThirdAccessToken).code(), 200);
        QCOMPARE(call("POST", join, {}, demo::kSecondAccessToken).code(), 200);
        QTRY_COMPARE_WITH_TIMEOUT(groupEventsOf(sockets.at(2)->frames, 207).size(), 1, 5000);
        QCOMPARE(groupEventsOf(sockets.at(2)->frames, 207).first().value(QLatin1String("sendId")).toInteger(),
                 w.second.id);
        QVERIFY(groupEventsOf(sockets.at(1)->frames, 207).isEmpty());
    }

    // Started with "friends", the second account is the main one's friend; the main account, owner of the team
    // group, invites it: the invitee's socket hears of it, only the invitee accepts, and the group is then the
    // newcomer's, its conversation coming with the next sync. Only the owner mutes and removes, and a removed
    // member's group and conversation are gone.
    void groupInvitationBetweenTheAccounts()
    {
        const demo::World &w = demo::world();
        const demo::Group &team = w.groups.first();
        QCOMPARE(team.ownerId, w.self.id);
        // Declared before the sockets, which are thus closed before the addresses go back and this
        // service ends. It starts with the two accounts already friends, which an invitation
        // needs.
        FriendsWorld world(*this);
        QVERIFY(world.started());
        // The output lines come from this world's service; the shared one prints nothing of what
        // happens here.
        e2e::LineReader &out = world.service.out;
        const QByteArray group = QByteArray::number(team.id);
        const QByteArray owner = QByteArray::number(w.self.id);
        const QByteArray second = QByteArray::number(w.second.id);
        QVERIFY(friendIdsOf(demo::kAccessToken).contains(w.second.id));
        QVERIFY(friendIdsOf(demo::kSecondAccessToken).contains(w.self.id));
        const std::unique_ptr<Socket> mainSocket = signedInSocket();
        const std::unique_ptr<Socket> secondSocket = signedInSocket(demo::kSecondAccessToken);
        QVERIFY(mainSocket && secondSocket);
        QTRY_VERIFY_WITH_TIMEOUT(!mainSocket->frames.isEmpty() && !secondSocket->frames.isEmpty(), 5000);
        // Nothing to sync yet, so that the session which shows up after joining can be put down to
        // the invitation.
        QVERIFY(syncedSessionsOf(demo::kSecondAccessToken).isEmpty());

        // Nobody invites into a group they are not in; a member already in is nobody to invite.
        QVERIFY(invite(demo::kSecondAccessToken, team.id, {w.self.id}).code() != 200);
        QVERIFY(invite(demo::kAccessToken, team.id, {team.members.at(1)}).code() != 200);
        // The list holds one who can be invited and one who is a member already. The call succeeds
        // for the first; the member alone was refused just before.
        QCOMPARE(invite(demo::kAccessToken, team.id, {w.second.id, team.members.at(1)}).code(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(out.has("GROUP_INVITED " + group + ' ' + owner + ' ' + second), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(eventsOf(secondSocket->frames, 77).size(), 1, 5000);
        const QJsonObject pushed =
            eventsOf(secondSocket->frames, 77).first().value(QLatin1String("payload")).toObject();
        QCOMPARE(pushed.value(QLatin1String("inviteeId")).toInteger(), w.second.id);
        QCOMPARE(pushed.value(QLatin1String("groupId")).toInteger(), team.id);
        QVERIFY(eventsOf(mainSocket->frames, 77).isEmpty());

        const QList<QJsonObject> received = invitesOf(demo::kSecondAccessToken);
        QCOMPARE(received.size(), 1);
        const QJsonObject invitation = received.first();
        QCOMPARE(invitation.value(QLatin1String("inviteeStatus")).toInt(), 1);
        QCOMPARE(invitation.value(QLatin1String("groupName")).toString(), team.name);
        QCOMPARE(invitation.value(QLatin1String("inviterNickName")).toString(), w.self.name);
        // Both sides read the same record, the inviter as something sent and the invitee as
        // something received.
        QCOMPARE(invitesOf(demo::kAccessToken), received);
        const QJsonValue id = invitation.value(QLatin1String("id"));

        // The inviter does not accept for the invitee.
        QVERIFY(answerInvite(demo::kAccessToken, "invitee/approve", id).code() != 200);
        QVERIFY(!membersOf(team.id).contains(w.second.id));
        QCOMPARE(answerInvite(demo::kSecondAccessToken, "invitee/approve", id).code(), 200);
        // Accepted once, the invitation is used up, and a repeat is refused.
        QVERIFY(answerInvite(demo::kSecondAccessToken, "invitee/approve", id).code() != 200);
        QTRY_VERIFY_WITH_TIMEOUT(out.has("GROUP_INVITE_ACCEPTED " + group + ' ' + second), 5000);
        QCOMPARE(invitesOf(demo::kSecondAccessToken).first().value(QLatin1String("status")).toInt(), 2);
        QVERIFY(membersOf(team.id).contains(w.second.id));
        QVERIFY(groupIdsOf(demo::kSecondAccessToken).contains(team.id));
        const QString session = QStringLiteral("group_") + QString::number(team.id);
        // The group's conversation arrives with the first sync after joining and is not repeated
        // by the second, which the next line asks for.
        QCOMPARE(syncedSessionsOf(demo::kSecondAccessToken), QStringList{session});
        QVERIFY(syncedSessionsOf(demo::kSecondAccessToken).isEmpty());
        QVERIFY(!call("GET", QStringLiteral("/message/history?sessionId=") + session, {}, demo::kSecondAccessToken)
                     .data()
                     .toArray()
                     .isEmpty());

        // Mutes or removes the second account. The body is taken by value, so the two fields that
        // both calls need can be added without touching the caller's object.
        const auto members = [&](const char *token, const QByteArray &method, const char *path, QJsonObject body) {
            body.insert(QStringLiteral("groupId"), team.id);
            body.insert(QStringLiteral("userIds"), QJsonArray{w.second.id});
            return call(method, QLatin1String(path), json(body), token).code();
        };
        const QJsonObject mute{{QStringLiteral("isMuted"), true}};
        QVERIFY(members(demo::kSecondAccessToken, "PUT", "/group/members/muted", mute) != 200);
        // The member list is the proof that the refused call changed nothing; the same goes for
        // the refused removal further down.
        QVERIFY(!membersOf(team.id).value(w.second.id).value(QLatin1String("isMuted")).toBool());
        QCOMPARE(members(demo::kAccessToken, "PUT", "/group/members/muted", mute), 200);
        QTRY_VERIFY_WITH_TIMEOUT(out.has("GROUP_MUTED " + group + ' ' + second + " true"), 5000);
        // Type 96 goes to the member concerned and not to the owner, whose list of such events
        // must stay empty.
        QTRY_COMPARE_WITH_TIMEOUT(groupEventsOf(secondSocket->frames, 96).size(), 1, 5000);
        QCOMPARE(groupEventsOf(secondSocket->frames, 96).first().value(QLatin1String("content")).toString(),
                 QStringLiteral("true"));
        QCOMPARE(groupEventsOf(secondSocket->frames, 96).first().value(QLatin1String("groupId")).toInteger(), team.id);
        QVERIFY(groupEventsOf(mainSocket->frames, 96).isEmpty());
        QVERIFY(membersOf(team.id).value(w.second.id).value(QLatin1String("isMuted")).toBool());
        QVERIFY(members(demo::kSecondAccessToken, "DELETE", "/group/members/remove", {}) != 200);
        QVERIFY(membersOf(team.id).contains(w.second.id));
        QCOMPARE(members(demo::kAccessToken, "DELETE", "/group/members/remove", {}), 200);
        QTRY_VERIFY_WITH_TIMEOUT(out.has("GROUP_REMOVED " + group + ' ' + second), 5000);
        // The removed member and the rest hear of the change.
        for (const Socket *socket : {secondSocket.get(), mainSocket.get()}) {
            // Type 99 tells of a change in the membership. The removed account still gets it,
            // though it is no longer a member, as its client has to take the group away.
            QTRY_COMPARE_WITH_TIMEOUT(groupEventsOf(socket->frames, 99).size(), 1, 5000);
            const QJsonObject change =
                QJsonDocument::fromJson(
                    groupEventsOf(socket->frames, 99).first().value(QLatin1String("content")).toString().toUtf8())
                    .object();
            QCOMPARE(change.value(QLatin1String("changeType")).toString(), QStringLiteral("KICK"));
            QCOMPARE(change.value(QLatin1String("userIds")).toArray(), QJsonArray{w.second.id});
        }
        QVERIFY(!membersOf(team.id).contains(w.second.id));
        QVERIFY(!groupIdsOf(demo::kSecondAccessToken).contains(team.id));
        // The conversation could be read after joining, so the empty answer comes from the
        // removal.
        QVERIFY(call("GET", QStringLiteral("/message/history?sessionId=") + session, {}, demo::kSecondAccessToken)
                    .data()
                    .toArray()
                    .isEmpty());
    }

    // A waiting invitation is declined by its invitee or recalled by its inviter, and by nobody else.
    void invitationAnswersBelongToTheirSide_data()
    {
        // Either side may end a waiting invitation, but each with its own action and its own
        // result: status 3 when the invitee declines and 4 when the inviter recalls.
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("wrongSide");
        QTest::addColumn<QByteArray>("rightSide");
        QTest::addColumn<int>("statusAfter");
        const QByteArray main = demo::kAccessToken;
        const QByteArray second = demo::kSecondAccessToken;
        QTest::newRow("declined by the invitee") << QByteArray("invitee/reject") << main << second << 3;
        QTest::newRow("recalled by the inviter") << QByteArray("recall") << second << main << 4;
    }

    void invitationAnswersBelongToTheirSide()
    {
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, wrongSide);
        QFETCH(QByteArray, rightSide);
        QFETCH(int, statusAfter);
        const demo::World &w = demo::world();
        // A new service for each row, so the invitation made below is the first and only one, and
        // first() is sure to find it.
        FriendsWorld world(*this);
        QVERIFY(world.started());
        QCOMPARE(invite(demo::kAccessToken, w.groups.first().id, {w.second.id}).code(), 200);
        const QJsonValue id = invitesOf(demo::kSecondAccessToken).first().value(QLatin1String("id"));
        QVERIFY(answerInvite(wrongSide.constData(), action, id).code() != 200);
        // Still waiting after the wrong side's attempt, so the right side has something left to
        // answer.
        QCOMPARE(invitesOf(demo::kSecondAccessToken).first().value(QLatin1String("status")).toInt(), 1);
        QCOMPARE(answerInvite(rightSide.constData(), action, id).code(), 200);
        QCOMPARE(invitesOf(demo::kSecondAccessToken).first().value(QLatin1String("status")).toInt(), statusAfter);
        // A declined or recalled invitation cannot be accepted afterwards, and the member list
        // confirms that nobody slipped in.
        QVERIFY(answerInvite(rightSide.constData(), "invitee/approve", id).code() != 200);
        QVERIFY(!membersOf(w.groups.first().id).contains(w.second.id));
    }

    // A picture or a voice note sent as the client sends it, under the form's "file" part; its
    // address is served back byte for byte from this service.
    void uploadsAreServedBack_data()
    {
        // Each kind of upload has its own path and names the address differently in its answer,
        // which is why the key to look under is a column.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("addressKey");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("picture") << "/image/upload?isPermanent=false&thumbSize=200" << "originUrl" << "shot.png"
                                 << QByteArray("image/png");
        QTest::newRow("voice note") << "/file/upload" << "url" << "voice_1709286000000.m4a"
                                    << QByteArray("audio/mp4");
        QTest::newRow("video") << "/video/upload" << "videoUrl" << "clip.mp4" << QByteArray("video/mp4");
    }
    void uploadsAreServedBack()
    {
        QFETCH(QString, path);
        QFETCH(QString, addressKey);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, type);
        QByteArray bytes;
        // The values run through all 256 bytes again and again, among them zero and line breaks: i
        // = 37 gives 259, which is kept as 3. Treating the file as text anywhere on the way would
        // damage it.
        for (int i = 0; i < 5000; ++i)
            bytes.append(char(i * 7));
        // The boundary's own characters inside the file must not end it early.
        bytes.append("\r\n--");
        // Does not go through call(), which would mark the body as JSON: here the form sets the
        // content type with its boundary itself.
        const auto upload = [&](const QByteArray &token) -> Reply {
            auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentTypeHeader, type);
            // The service looks for the part named "file", and the file's name has to come back at
            // the end of the address.
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(fileName));
            part.setBody(bytes);
            form->append(part);
            QNetworkRequest request(QUrl(_http + path));
            request.setRawHeader("accessToken", token);
            std::unique_ptr<QNetworkReply> reply(_net.post(request, form));
            // The form must live as long as the request reads from it. With the reply as its
            // parent it is deleted together with it, on each way out of this function.
            form->setParent(reply.get());
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            // The demo holds an upload's answer for 3 s.
            if (!reply->isFinished() && !finished.wait(10000))
                return {};
            return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        };

        // An upload needs a valid sign-in; the form itself is the same as in the accepted one.
        QCOMPARE(upload("stale-token").code(), 401);
        const Reply uploaded = upload(demo::kAccessToken);
        QCOMPARE(uploaded.code(), 200);
        const QString address = uploaded.data().toObject().value(addressKey).toString();
        QVERIFY2(address.startsWith(_http + QStringLiteral("/")), qPrintable(address));
        QVERIFY2(address.endsWith(fileName), qPrintable(address));
        // Fetched from the address the service gave, less the base. The bytes are then compared
        // whole, so one lost at either end shows.
        const Reply served = call("GET", address.mid(_http.size()));
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body, bytes);
        QVERIFY(!_service.out.has("UNSERVED GET " + address.mid(_http.size()).toUtf8()));
    }

    // A group created here joins the world: found, listed, open to the owner's friends and to the owner's notices.
    void createdGroupTakesInvitesAndNotices()
    {
        // Leaves one more group for the main account in the shared service, so the case that
        // counts the groups stands earlier.
        const demo::World &w = demo::world();
        QCOMPARE(call("POST", QStringLiteral("/group/create"), json({{"name", "  "}, {"memberIds", QJsonArray{}}})).code(),
                 500);
        const Reply created = call("POST", QStringLiteral("/group/create"),
                                   json({{"name", "Hikers"}, {"groupName", "Hikers"},
                                         {"memberIds", QJsonArray{QString::number(w.self.id)}}}));
        QCOMPARE(created.code(), 200);
        const qint64 id = created.data().toObject().value(QLatin1String("id")).toInteger();
        // This is the test's own copy of the world, which the service's changes do not reach. The
        // new id must be none of those in it, or it would hide one of the world's groups.
        QVERIFY(!w.group(id));
        QCOMPARE(created.data().toObject().value(QLatin1String("ownerId")).toInteger(), w.self.id);
        const QString groupPath = QString::number(id);
        QCOMPARE(call("GET", QStringLiteral("/group/find/") + groupPath).data().toObject().value(QLatin1String("name")),
                 QJsonValue(QStringLiteral("Hikers")));
        const QJsonArray listed =
            call("GET", QStringLiteral("/group/bootstrap")).data().toObject().value(QLatin1String("groups")).toArray();
        QVERIFY(std::any_of(listed.begin(), listed.end(), [id](const QJsonValue &g) {
            return g.toObject().value(QLatin1String("id")).toInteger() == id;
        }));
        // The new group has no picture of its own in the world, so the service has to draw one for
        // its id.
        QVERIFY(!QImage::fromData(call("GET", QStringLiteral("/avatar/group-") + groupPath + QStringLiteral(".png")).body)
                     .isNull());

        // Friends join; someone who is not the owner's friend does not.
        const QJsonArray invited{w.friends.at(0).id, w.friends.at(1).id, 99999};
        // The unknown id does not make the call fail; it is left out, which the exact member set
        // below shows. The friends are members at once, with no answer from them.
        QCOMPARE(call("POST", QStringLiteral("/group/invite"), json({{"groupId", id}, {"friendIds", invited}})).code(),
                 200);
        QSet<qint64> members;
        for (const QJsonValue &m : call("GET", QStringLiteral("/group/members/") + groupPath).data().toArray())
            members.insert(m.toObject().value(QLatin1String("userId")).toInteger());
        QCOMPARE(members, (QSet<qint64>{w.self.id, w.friends.at(0).id, w.friends.at(1).id}));

        // Only the owner publishes; the newest notice is the one listed.
        const QByteArray notice = json({{"groupId", id}, {"content", "Meet at 9"}, {"isTop", false}, {"isAtAll", false}});
        // The same notice by the second account is refused first, so the single one listed at the
        // end is the owner's.
        QCOMPARE(call("POST", QStringLiteral("/group/notice/publish"), notice, demo::kSecondAccessToken).code(), 500);
        QCOMPARE(call("POST", QStringLiteral("/group/notice/publish"), notice).code(), 200);
        const QJsonArray notices = call("GET", QStringLiteral("/group/notice/list/") + groupPath).data().toArray();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().toObject().value(QLatin1String("content")), QJsonValue(QStringLiteral("Meet at 9")));
    }

    // The second account asks to join the main account's group; only the group's side answers, and the
    // applicant alone recalls. Late in the run, as it leaves the second account in that group.
    void joinRequestsBetweenTheAccounts()
    {
        const demo::World &w = demo::world();
        // The group of the main account that the second one is not yet in; the invitation case
        // brought it in too, but in a service of its own.
        const qint64 groupId = w.groups.at(0).id;
        // The tab chooses the side: "send" holds what the account asked for and "recv" what waits
        // for its answer.
        const auto page = [this](const char *tab, const QByteArray &token) {
            return call("GET", QStringLiteral("/group/request/page?tab=%1&pageNo=1").arg(QLatin1String(tab)), {}, token)
                .data()
                .toObject()
                .value(QLatin1String("records"))
                .toArray();
        };
        // Named like the helper for friend requests, which it hides within this case; this one
        // asks to join the group, with a plain body.
        const auto apply = [&]() {
            return call("POST", QStringLiteral("/group/request/apply"),
                        json({{QStringLiteral("groupId"), groupId}, {QStringLiteral("remark"), QStringLiteral("想加入")}}),
                        demo::kSecondAccessToken);
        };
        QCOMPARE(apply().code(), 200);
        // Asking twice keeps one request.
        QCOMPARE(apply().code(), 200);
        const QJsonArray sent = page("send", demo::kSecondAccessToken);
        QCOMPARE(sent.size(), 1);
        const QJsonObject request = sent.first().toObject();
        QCOMPARE(request.value(QLatin1String("groupId")).toInteger(), groupId);
        QCOMPARE(request.value(QLatin1String("sendNickName")).toString(), w.second.name);
        QCOMPARE(request.value(QLatin1String("remark")).toString(), QStringLiteral("想加入"));
        QCOMPARE(page("recv", demo::kAccessToken).size(), 1);
        QVERIFY(page("recv", demo::kSecondAccessToken).isEmpty());
        const QString id = QString::number(request.value(QLatin1String("id")).toInteger());
        // Each side tries the other's action: the applicant may not approve, and the owner may not
        // recall. The request has to survive both, as the approval comes next.
        QVERIFY(call("POST", QStringLiteral("/group/request/approve?id=") + id, {}, demo::kSecondAccessToken).code() != 200);
        QVERIFY(call("POST", QStringLiteral("/group/request/recall?id=") + id, {}, demo::kAccessToken).code() != 200);
        QCOMPARE(call("POST", QStringLiteral("/group/request/approve?id=") + id, {}, demo::kAccessToken).code(), 200);
        QCOMPARE(page("recv", demo::kAccessToken).first().toObject().value(QLatin1String("status")).toInt(), 2);
        const QJsonArray members = call("GET", QStringLiteral("/group/members/%1").arg(groupId)).data().toArray();
        QVERIFY(std::any_of(members.begin(), members.end(), [&w](const QJsonValue &m) {
            return m.toObject().value(QLatin1String("userId")).toInteger() == w.second.id;
        }));
        // A member asks no more; an answered request is not answered again.
        QVERIFY(apply().code() != 200);
        QVERIFY(call("POST", QStringLiteral("/group/request/reject?id=") + id, {}, demo::kAccessToken).code() != 200);
        // By now nearly the whole run has gone through the shared service, and none of its
        // requests may have been printed as one it does not serve.
        QVERIFY(!_service.out.has("UNSERVED"));
    }

    // The feed as the client pages it: four pages of fifteen in the world's order; a video's address
    // is the service's and its snapshot a picture; a reply's reply nests under the reply. A like, a
    // comment and a delete are each said; someone else's post is not deleted.
    void momentsFeedPagesAndAnswers()
    {
        // Reads the feed first and changes it afterwards: the pages are compared with the world
        // post by post, which holds as long as none is deleted.
        const demo::World &w = demo::world();
        const auto page = [this](int n) {
            return call("GET", QStringLiteral("/poster/friend/page?pageNo=%1&pageSize=15").arg(n)).data().toObject();
        };
        QList<QJsonObject> records;
        // One page more than there are. The fifth must be empty while still saying that there are
        // four, as a client may ask past the end.
        for (int n = 1; n <= 5; ++n) {
            const QJsonObject p = page(n);
            QCOMPARE(p.value(QLatin1String("pages")).toInt(), 4);
            const QJsonArray shown = p.value(QLatin1String("records")).toArray();
            QCOMPARE(shown.size(), n <= 4 ? 15 : 0);
            for (const QJsonValue &v : shown)
                records << v.toObject();
        }
        QCOMPARE(records.size(), w.posts.size());
        const QString media = _http + QStringLiteral("/media/");
        bool videoSeen = false;
        bool nestedSeen = false;
        for (qsizetype i = 0; i < records.size(); ++i) {
            const demo::Post &p = w.posts.at(i);
            const QJsonObject &r = records.at(i);
            QCOMPARE(r.value(QLatin1String("id")).toString(), QString::number(p.id));
            QStringList pictures;
            for (const QString &name : p.pictures)
                pictures << media + name;
            QStringList sent;
            // The pictures come as a JSON array inside a string. They are compared in order, as
            // the feed lays them out in that order.
            for (const QJsonValue &v : QJsonDocument::fromJson(r.value(QLatin1String("invitationVp")).toString().toUtf8()).array())
                sent << v.toString();
            QCOMPARE(sent, pictures);
            const QString video = r.value(QLatin1String("invitationVideo")).toString();
            QCOMPARE(video, p.video.isEmpty() ? QString() : media + p.video);
            // The snapshot is tried for the first video alone; the addresses of the others are
            // still compared.
            if (!video.isEmpty() && !videoSeen) {
                videoSeen = true;
                // The cover the client asks for when a post has no picture.
                const Reply snapshot = call(
                    "GET", video.mid(_http.size()) + QStringLiteral("?x-oss-process=video/snapshot,t_1000,f_jpg,w_1080,m_fast"));
                QCOMPARE(snapshot.status, 200);
                QVERIFY(!QImage::fromData(snapshot.body).isNull());
            }
            // Looks two levels down: a comment, its replies and the replies to those. One such
            // chain anywhere in the feed is enough.
            for (const QJsonValue &c : r.value(QLatin1String("posterComments")).toArray())
                for (const QJsonValue &reply : c.toObject().value(QLatin1String("children")).toArray())
                    nestedSeen |= !reply.toObject().value(QLatin1String("children")).toArray().isEmpty();
        }
        QVERIFY(videoSeen);
        QVERIFY(nestedSeen);

        const QString first = records.first().value(QLatin1String("id")).toString();
        const bool liked = records.first().value(QLatin1String("isLiked")).toBool();
        // The like is a switch, and the answer tells its new state. Pressed twice it is back where
        // it began, so the post is left as it was found.
        for (const bool now : {!liked, liked}) {
            QCOMPARE(call("POST", QStringLiteral("/poster/like?posterId=") + first).data().toBool(), now);
            QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("POST_LIKED " + first.toUtf8() + (now ? " 1" : " 0")), 5000);
        }

        // A comment, a reply to it and a reply to that; deleting the comment takes its replies along.
        QString answered = QStringLiteral("0");
        // The ids of the three in order. Each new one answers the one before through superiorId,
        // and the first has "0" there, which stands for the post itself.
        QStringList added;
        for (const char *text : {"好看", "谢谢", "不客气"}) {
            const QJsonObject body{{QStringLiteral("posterId"), first},
                                   {QStringLiteral("discussantId"), QString::number(w.self.id)},
                                   {QStringLiteral("superiorId"), answered},
                                   {QStringLiteral("discussText"), QString::fromUtf8(text)},
                                   {QStringLiteral("discussImages"), QString()}};
            answered = call("POST", QStringLiteral("/poster/comment/add"), json(body)).data().toObject().value(QLatin1String("id")).toString();
            QVERIFY(!answered.isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("COMMENT_ADDED " + first.toUtf8() + ' ' + answered.toUtf8()), 5000);
            added << answered;
        }
        const auto commentsOfFirst = [&page]() {
            return page(1).value(QLatin1String("records")).toArray().first().toObject().value(QLatin1String("posterComments")).toArray();
        };
        // The new comment is the last at the top level, and its two replies hang below it one
        // inside the other, not side by side.
        const QJsonObject comment = commentsOfFirst().last().toObject();
        QCOMPARE(comment.value(QLatin1String("id")).toString(), added.at(0));
        const QJsonObject reply = comment.value(QLatin1String("children")).toArray().first().toObject();
        QCOMPARE(reply.value(QLatin1String("id")).toString(), added.at(1));
        QCOMPARE(reply.value(QLatin1String("children")).toArray().first().toObject().value(QLatin1String("id")).toString(),
                 added.at(2));
        const qsizetype before = commentsOfFirst().size();
        QCOMPARE(call("POST", QStringLiteral("/poster/comment/delete?commentId=") + added.at(0)).code(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("COMMENT_DELETED " + added.at(0).toUtf8()), 5000);
        // The top level loses just one entry, as the replies were never there.
        QCOMPARE(commentsOfFirst().size(), before - 1);
        // The number counts the replies too. It is compared with the value read before the three
        // were added, so a reply left behind would show.
        QCOMPARE(page(1).value(QLatin1String("records")).toArray().first().toObject().value(QLatin1String("commentsNumber")).toInt(),
                 records.first().value(QLatin1String("commentsNumber")).toInt());

        const auto total = [&page]() { return page(1).value(QLatin1String("total")).toInt(); };
        // Finds the newest post that is the user's own, or the newest that is not. It searches the
        // test's copy of the world, so it gives the same id after the post was deleted.
        const auto byAuthor = [&w](bool own) {
            return QString::number(std::find_if(w.posts.cbegin(), w.posts.cend(), [&w, own](const demo::Post &p) {
                                       return (p.authorId == w.self.id) == own;
                                   })->id);
        };
        // Deleting another's post is answered with 200 as well, so the code proves nothing here;
        // the printed lines and the total do.
        QCOMPARE(call("POST", QStringLiteral("/poster/delete?id=") + byAuthor(false)).code(), 200);
        QCOMPARE(call("POST", QStringLiteral("/poster/delete?id=") + byAuthor(true)).code(), 200);
        // The own post's line is awaited first. The other request was sent earlier, so its line
        // would be out by now if it had deleted anything.
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("POST_DELETED " + byAuthor(true).toUtf8()), 5000);
        QVERIFY(!_service.out.has("POST_DELETED " + byAuthor(false).toUtf8()));
        QCOMPARE(total(), int(w.posts.size()) - 1);
    }

    // The notices as the notices page pages them: the world's unread ones on the user's posts,
    // in the shape the page reads (the post's part empty once the post is gone). The clear zeroes the count and leaves them listed; a pushed
    // notice comes first.
    void momentsNoticesStayListedAfterTheClear()
    {
        const auto page = [this](int n, int size) {
            return call("GET", QStringLiteral("/dynamic/notice/page?pageNo=%1&pageSize=%2").arg(n).arg(size)).data().toObject();
        };
        const auto records = [&page](int n, int size) { return page(n, size).value(QLatin1String("records")).toArray(); };
        const auto unread = [this]() { return call("GET", QStringLiteral("/dynamic/notice/noReadCount")).data().toInt(); };
        // Taken from the world instead of being written as a number, so the case follows when the
        // world's notices change; two at least, or paging would not be tested.
        const int seeded = demo::world().momentsUnread.value(0);
        QVERIFY(seeded >= 2);
        QCOMPARE(unread(), seeded);
        QCOMPARE(page(1, 20).value(QLatin1String("total")).toInt(), seeded);
        // Pages of one walk through the notices singly, which tests the paging and the content
        // together.
        for (int n = 1; n <= seeded; ++n) {
            const QJsonArray one = records(n, 1);
            QCOMPARE(one.size(), 1);
            const QJsonObject r = one.first().toObject();
            QVERIFY(!r.value(QLatin1String("id")).toString().isEmpty());
            QVERIFY(!r.value(QLatin1String("operatorNickName")).toString().isEmpty());
            QVERIFY(r.value(QLatin1String("operatorHeadImage")).toString().startsWith(_http));
            QVERIFY(!r.value(QLatin1String("createTime")).toString().isEmpty());
            const int type = r.value(QLatin1String("noticeType")).toInt();
            QVERIFY(type >= 1 && type <= 3);
            // Type 1, a like, has no text, while types 2 and 3 must have one; one comparison
            // covers both.
            QCOMPARE(r.value(QLatin1String("commentContent")).toString().isEmpty(), type == 1);
            // Empty once its post is deleted (an earlier case deletes one of mine).
            const QJsonValue poster = r.value(QLatin1String("poster"));
            QVERIFY(poster.isObject());
            if (!poster.toObject().isEmpty())
                QVERIFY(poster.toObject().contains(QLatin1String("invitationVp")));
        }
        QVERIFY(records(seeded + 1, 1).isEmpty());

        QCOMPARE(call("DELETE", QStringLiteral("/dynamic/notice/clear")).code(), 200);
        // Clearing marks them as seen and deletes none: the count drops to 0 while the list keeps
        // its length.
        QCOMPARE(unread(), 0);
        QCOMPARE(int(records(1, 20).size()), seeded);

        QVERIFY(_service.process.write("MOMENTS_NOTICE\n") > 0);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("MOMENTS_NOTICE_PUSHED 1"), 5000);
        // Counts from the clear on, so the pushed notice is the one unread, although the list now
        // holds one more than at the start.
        QCOMPARE(unread(), 1);
        const QJsonObject latest = page(1, 20);
        QCOMPARE(latest.value(QLatin1String("total")).toInt(), seeded + 1);
        const QJsonObject newest = latest.value(QLatin1String("records")).toArray().first().toObject();
        QCOMPARE(newest.value(QLatin1String("noticeType")).toInt(), 1);
        QCOMPARE(newest.value(QLatin1String("operatorNickName")).toString(), QStringLiteral("妈妈"));
    }

    // Has to stay the last case, as the shared service is gone after it.
    void stopSignalEndsItAndRemovesItsSettings()
    {
        _service.process.terminate();
        QVERIFY(_service.process.waitForFinished(5000));
        // A process that dies from the signal itself is reported as a crash. A normal exit with
        // code 0 means that the service caught the signal and ended in its own way, which is what
        // gives it time to remove its folder.
        QCOMPARE(_service.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(_service.process.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(_settings));
    }
};

// The guiless form makes an application object without a window system, which is enough for the
// network, the sockets and QImage. The included .moc is needed because the class with Q_OBJECT is
// defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestDemoService)
#include "test_demo_service.moc"
