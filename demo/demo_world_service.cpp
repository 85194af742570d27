/*
 * Plays a whole chat backend in memory on top of FakeService: the constructor copies a scripted
 * world into hashes and lists, then registers one route group after another. A request is matched
 * to an account by its token, changes that state, and is reported as a terminal line; whoever else
 * is concerned learns of it through JSON frames sent to the sockets signed in as that user. Timers
 * add scripted replies, presence changes, chatter and notices. State lasts as long as the object,
 * and the world itself stays untouched, so changes live in copies beside it. DemoWorldService at
 * the end forwards its calls to this implementation.
 */
#include "demo/demo_world_service.h"

#include "demo/demo_media.h"
#include "demo/demo_world.h"
#include "support/code_picture.h"
#include "support/fake_call_relay.h"
#include "support/fake_service.h"
#include "support/video_clip.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <optional>

namespace demo {

namespace {

// How long a sent message may still be recalled.
constexpr qint64 kRecallWindowMs = 2 * 60 * 1000;

// Wall-clock milliseconds since the epoch. Message times, sync cursors, the recall window and
// membership expiry share this unit, so they can be compared and subtracted without conversion.
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// One stored message, as history and pushes carry it.
struct Stored {
    // Scripted and sent messages draw their id from one counter shared by all conversations, so an
    // id names a message without its session. System notices are the exception: they keep the id
    // the world gives them.
    qint64 id = 0;
    // Position within its own conversation, counted from 1. It is set to the list's size plus one
    // on append, and because stored messages are not taken out again, even by a recall, the
    // numbers have no gaps.
    qint64 seqNo = 0;
    qint64 senderId = 0;
    int type = Text;
    QString content;
    qint64 sendTime = 0;
    // Read by the other side of a private chat.
    bool read = false;
};

// Someone's request to join a group, answered by its owner or a manager.
struct JoinRequest {
    // A recalled join request keeps its row with status 4, and both sides still find it in the
    // paged list. Only a pending one can be moved to another state, which pendingJoinRequest
    // enforces.
    enum Status { Pending = 1, Approved = 2, Rejected = 3, Recalled = 4 };
    qint64 id = 0;
    qint64 groupId = 0;
    qint64 fromId = 0;
    QString remark;
    int status = Pending;
    qint64 createTime = 0;
};

// What a meeting membership grants an account, and until when (milliseconds; 0: none).
struct MeetingVip {
    qint64 maxCount = 0;
    qint64 expireTime = 0;
};

// A row of the constant table below. The strings are UTF-8 literals that go through
// QString::fromUtf8 when the plans are listed, and the price stays text because nothing here
// calculates with it.
struct MeetingPlan {
    qint64 id;
    const char *title;
    qint64 maxCount;
    const char *price;
    const char *text;
};

// What the service sells, a month each.
const MeetingPlan kMeetingPlans[] = {
    {11, "标准会员", 300, "68", "单场会议最多 300 人，30 天"},
    {12, "高级会员", 500, "128", "单场会议最多 500 人，30 天"},
    {13, "旗舰会员", 1000, "298", "单场会议最多 1000 人，30 天"},
};

// One of an account's own groupings of its friends.
struct FriendGroup {
    // Drawn from one counter for all accounts that starts at 1, which leaves 0 free to mean "in no
    // group" in the bootstrap and move routes.
    qint64 id = 0;
    QString name;
};

// A friend request between two users; pending ones can be approved, rejected or recalled.
struct Request {
    // There is no recalled state here, unlike in the two structs for groups: recalling a friend
    // request deletes its row, so it vanishes from both sides' lists.
    enum Status { Pending = 1, Approved = 2, Rejected = 3 };
    qint64 id = 0;
    qint64 fromId = 0;
    qint64 toId = 0;
    QString remark;
    int status = Pending;
    qint64 createTime = 0;
};

// An invitation into a group; waiting ones can be accepted or declined by the invitee, or recalled.
struct Invitation {
    // Answered and recalled invitations stay in the list with their final status. The invite list
    // shows them on, while waitingInvite passes over them, so an invitation can be answered once.
    enum Status { Waiting = 1, Accepted = 2, Declined = 3, Recalled = 4 };
    qint64 id = 0;
    qint64 groupId = 0;
    qint64 inviterId = 0;
    qint64 inviteeId = 0;
    int status = Waiting;
    qint64 createTime = 0;
};

} // namespace

// Holds all of the demo's state and its route handlers. The handlers capture this, so the object
// has to stay at one address and outlive the requests that FakeService passes to it.
class DemoService final {
public:
    // Order matters in the body. The base address is needed by the seeding, the seeded lists and
    // the member table are what the handlers read, and the catch-all routes come after the
    // specific ones.
    DemoService(FakeService &service, bool secondIsFriend, DemoWorldService::Say sayLine)
        : _service(service)
        , _world(world())
        , _say(std::move(sayLine))
    {
        // Set before any seeding, because resolved() writes this address into the stored message
        // and favorite contents. Seeding first would leave those links without a host.
        _base = service.httpUrl().toString();
        seedHistory();
        seedFavorites();
        seedFriends();
        // Membership is copied out of the world here. From now on invitations, joins and removals
        // change _members, while Group::members keeps the starting cast.
        for (const Group &g : _world.groups)
            _members.insert(g.id, g.members);
        // A friendship is stored as two entries, one per side. areFriends looks at one side alone,
        // so both have to be written together.
        if (secondIsFriend) {
            _friendsOf[_world.self.id].append(_world.second.id);
            _friendsOf[_world.second.id].append(_world.self.id);
        }
        serveSignIn();
        serveAccount();
        serveLists();
        serveGroupSettings();
        serveGroupSwitches();
        serveGroupManagers();
        serveJoinRequests();
        serveGroupCreation();
        serveFriends();
        serveFriendEdits();
        serveGroupInvites();
        serveMessages();
        serveMessageActions();
        serveFiles();
        serveUploads();
        serveSocket();
        serveCalls();
        serveMeetings();
        serveMoments();
        serveSafetySchool();
        serveWallet();
        // What the world does not serve yet is named, so the next screen knows what to add.
        for (const char *method : {"GET", "POST", "PUT", "DELETE"}) {
            // Any path starts with a slash, so one prefix route per HTTP method is enough to catch
            // the rest. The client gets an ordinary envelope with code 404 and a readable text
            // instead of silence.
            _service.onPrefix(method, QStringLiteral("/"), [this](const FakeRequest &request) {
                say(QStringLiteral("UNSERVED ") + QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
                return FakeResponse::envelope(404, QJsonValue::Null, QStringLiteral("演示环境暂不支持"));
            });
        }
    }

    // Sends the next scripted notice to the main account, one per call and in the world's order.
    // The notice is stored in the system conversation as well as pushed, so it is also there for a
    // client that has no socket open.
    void pushSystemNotice()
    {
        // Once the script has run out, further calls only report that and change nothing; notices
        // are not repeated from the start.
        if (_pushedNotices >= _world.systemNotices.size()) {
            say(QStringLiteral("SYSTEM_NOTICE_NONE"));
            return;
        }
        const SystemNotice &n = _world.systemNotices.at(_pushedNotices++);
        const qint64 t = now();
        QList<Stored> &list = _history[QStringLiteral("system_notification")];
        // Under the id the frame names, so the client's next history fetch finds the same message.
        list.append({n.id.toLongLong(), list.size() + 1, 0, Text, n.intro, t});
        // The same id goes out under both keys, and title and intro travel beside the content, so
        // the client can show the notice without first fetching its detail page.
        const QJsonObject data{{QStringLiteral("id"), n.id},
                               {QStringLiteral("messageId"), n.id},
                               {QStringLiteral("type"), Text},
                               {QStringLiteral("sendId"), 0},
                               {QStringLiteral("recvId"), _world.self.id},
                               {QStringLiteral("content"), n.intro},
                               {QStringLiteral("title"), n.title},
                               {QStringLiteral("intro"), n.intro},
                               {QStringLiteral("seqNo"), n.seqNo},
                               {QStringLiteral("sendTime"), t}};
        pushTo(_world.self.id, QJsonObject{{QStringLiteral("cmd"), 5}, {QStringLiteral("data"), data}});
        say(QStringLiteral("SYSTEM_NOTICE_PUSHED ") + n.id);
    }

    // Simulates a like from person 10008 on the main account's feed. Three things move together:
    // the unread count, the stored notice record and the pushed frame. The ten-minute timer in
    // serveMoments and a command from outside both end up here.
    void pushMomentsNotice()
    {
        const qint64 me = _world.self.id;
        const int count = ++_momentsUnread[me];
        // last() may not be called on an empty list, and users can delete their posts, so a
        // default Post fills in then. The conditional yields a copy, whose lifetime the reference
        // extends to the end of the function.
        const Post &post = _posts.isEmpty() ? Post{} : _posts.last();
        // On one of my posts where I have one.
        qint64 mine = post.id;
        // Takes the first of the account's own posts in list order. New posts are prepended, so a
        // post made during this run is found before the scripted ones.
        for (const Post &p : std::as_const(_posts)) {
            if (p.authorId == me) {
                mine = p.id;
                break;
            }
        }
        // The leading 0 is a placeholder id that addMomentsNotice replaces with the next number.
        // Type 1 is a like, which is why the comment text stays empty.
        addMomentsNotice(me, MomentsNotice{0, 1, 10008, mine, QString(), now()});
        const QJsonObject payload{{QStringLiteral("type"), 59},
                                  {QStringLiteral("posterId"), QString::number(mine)},
                                  {QStringLiteral("fromUserId"), QString::number(10008)},
                                  {QStringLiteral("nickName"), nameOf(10008)},
                                  {QStringLiteral("content"), QStringLiteral("赞了你的动态")}};
        // The event type is repeated inside the payload and around it: the frame's data names the
        // event, and the payload carries its own copy together with the details.
        pushTo(me, QJsonObject{{QStringLiteral("cmd"), 6},
                               {QStringLiteral("data"), QJsonObject{{QStringLiteral("eventType"), 59},
                                                                    {QStringLiteral("payload"), payload}}}});
        say(QStringLiteral("MOMENTS_NOTICE_PUSHED %1").arg(count));
    }

    // Simulates losing and regaining the socket connection while HTTP requests go on being
    // answered.
    void setSocketsUp(bool up)
    {
        // New sockets are refused before the open ones are aborted. The other way round, a client
        // that reconnects at once could slip in between and stay connected.
        _service.setAcceptWebSockets(up);
        if (!up)
            _service.abortClients();
        say(up ? QStringLiteral("SOCKETS_UP") : QStringLiteral("SOCKETS_DOWN"));
    }

    // Rings through the relay with every account as an invitee. The relay takes its ids as
    // strings, matching the names under which serveCalls registered the devices.
    void startGroupCall()
    {
        const GroupCall call = _world.groupCall();
        QStringList invitees;
        for (const Account &a : _accounts)
            invitees << QString::number(a.userId);
        _calls->startGroupCall(QString::number(call.groupId), QString::number(call.hostId), invitees);
        say(QStringLiteral("GROUP_CALL_STARTED %1 %2").arg(call.groupId).arg(call.hostId));
    }

private:
    // An empty callback is allowed and makes the service silent, so handlers can report without
    // checking first.
    void say(const QString &line) const
    {
        if (_say)
            _say(line);
    }

    // The address is answered by the avatar route in serveFiles, which cuts the extension off and
    // reads the rest as a person's id, so the two must agree on this form.
    [[nodiscard]] QString avatarUrl(qint64 personId) const
    {
        return _base + QStringLiteral("/avatar/") + QString::number(personId) + QStringLiteral(".png");
    }
    // The "group-" prefix is what lets the avatar route tell a group from a person with the same
    // number.
    [[nodiscard]] QString groupAvatarUrl(qint64 groupId) const
    {
        return _base + QStringLiteral("/avatar/group-") + QString::number(groupId) + QStringLiteral(".png");
    }
    // Scripted contents name the service's own files with "{base}", since the address is known
    // only once the service listens. The copy is needed because replace() changes the string it is
    // called on.
    [[nodiscard]] QString resolved(const QString &content) const
    {
        return QString(content).replace(QStringLiteral("{base}"), _base);
    }

    // Turns the scripted conversations into stored messages. Ids and sequence numbers follow the
    // order of the script, so that order decides how the history pages.
    void seedHistory()
    {
        // One reading of the clock serves all messages, which keeps the scripted gaps between them
        // exact. The products of minutesAgo are widened to 64 bits first, as a plain int would
        // overflow beyond 35791 minutes, a little under 25 days.
        const qint64 t = now();
        for (const Conversation &c : _world.conversations) {
            QList<Stored> &list = _history[c.sessionId];
            for (const Message &m : c.history)
                list.append({++_lastId, list.size() + 1, m.senderId, m.type, resolved(m.content),
                             t - qint64(m.minutesAgo) * 60000});
        }
    }

    // Builds one favorite record and uses up a favorite id on each call, which is why it is not
    // const. Content and the sender's name are copied in, so the record does not depend on the
    // original message afterwards.
    [[nodiscard]] QJsonObject favoriteJson(qint64 messageId, const QString &sessionId, int type, const QString &content,
                                           qint64 senderId, qint64 when)
    {
        return {{QStringLiteral("id"), ++_lastFavoriteId},
                {QStringLiteral("messageId"), messageId},
                {QStringLiteral("sessionId"), sessionId},
                {QStringLiteral("messageType"), type},
                {QStringLiteral("messageContent"), content},
                {QStringLiteral("sendNickName"), nameOf(senderId)},
                {QStringLiteral("createTime"), when}};
    }

    // The world's favorites name messages of their own, outside any chat's history.
    void seedFavorites()
    {
        // Scripted favorites take their message ids from the history counter too, so such an id
        // cannot clash with that of a message sent later.
        const qint64 t = now();
        for (const Favorite &f : _world.favorites)
            _favorites[_world.self.id].append(favoriteJson(++_lastId, f.sessionId, f.type, resolved(f.content), f.senderId,
                                                           t - qint64(f.minutesAgo) * 60000));
    }

    // Everyone in the world is the signed-in user's friend; the requests they were sent wait.
    void seedFriends()
    {
        // Both directions are written for each friend, as areFriends and the friend list each look
        // up one side.
        for (const Person &p : _world.friends) {
            _friendsOf[_world.self.id].append(p.id);
            _friendsOf[p.id].append(_world.self.id);
            // The scripted number is a 1-based position in the world's list of friend groups. It
            // matches the real ids because the loop below is the first to draw from a counter
            // starting at 0: the second name gets id 2. Creating groups before this seeding would
            // shift them.
            if (p.friendGroup > 0)
                _friendGroupOf[_world.self.id].insert(p.id, p.friendGroup);
            if (p.specialCare)
                _specialCare[_world.self.id].insert(p.id);
        }
        for (const QString &name : _world.friendGroups)
            _friendGroups[_world.self.id].append({++_lastFriendGroupId, name});
        const qint64 t = now();
        // Seeded as pending requests to the main account, so they can be listed, approved and
        // rejected like requests made during the run.
        for (const FriendRequest &r : _world.requests)
            _requests.append({++_lastRequestId, r.fromId, _world.self.id, r.remark, Request::Pending,
                              t - qint64(r.minutesAgo) * 60000});
    }

    // Reads one side only and relies on both being kept equal by seeding, approval and deletion.
    // An unknown user has an empty list and is therefore nobody's friend.
    [[nodiscard]] bool areFriends(qint64 a, qint64 b) const { return _friendsOf.value(a).contains(b); }

    // An account's tokens are fixed by the world, so each way of signing in and each refresh hands
    // out the same pair, and several clients can be signed in as one account.
    static FakeResponse tokens(const Account &account)
    {
        QJsonObject result;
        result.insert(QStringLiteral("accessToken"), QLatin1String(account.accessToken));
        result.insert(QStringLiteral("refreshToken"), QLatin1String(account.refreshToken));
        return FakeResponse::envelope(200, result);
    }

    // first() requires a non-empty list; it is filled once from the world when the object is built
    // and not changed afterwards.
    [[nodiscard]] const Account &mainAccount() const { return _accounts.first(); }

    // Returns a copy, or nothing for a number that belongs to no account. The sign-in and reset
    // routes turn that into their refusals.
    [[nodiscard]] std::optional<Account> accountByPhone(const QString &phone) const
    {
        for (const Account &a : _accounts)
            if (phone == QLatin1String(a.phone))
                return a;
        return std::nullopt;
    }

    // Also the test for whether an id belongs to an account at all: the world's other people have
    // ids but no entry here, and the id 0 that a hash lookup yields by default is found only if an
    // account had it.
    [[nodiscard]] std::optional<Account> accountById(qint64 userId) const
    {
        for (const Account &a : _accounts)
            if (a.userId == userId)
                return a;
        return std::nullopt;
    }

    // The account a code shown on this device confirms for.
    [[nodiscard]] Account qrAccountFor(const QString &device) const
    {
        // A device keeps the account it last signed in as. An empty device code is never looked
        // up, so clients that send none do not share a remembered account.
        if (const auto known = _qrDeviceAccount.constFind(device); !device.isEmpty() && known != _qrDeviceAccount.cend())
            if (const std::optional<Account> a = accountById(*known))
                return *a;
        // Example: the first device signs in by code and gets the main account. When a second,
        // unknown device asks for a code, the main account is already in the table, so it is
        // offered the second one. The first device still gets the main account on its next code.
        const bool mainTaken = std::any_of(_qrDeviceAccount.cbegin(), _qrDeviceAccount.cend(),
                                           [this](qint64 id) { return id == mainAccount().userId; });
        // The size check keeps at(1) within range for a world with a single account; in that case
        // every new device gets the main one.
        return mainTaken && _accounts.size() > 1 ? _accounts.at(1) : mainAccount();
    }

    // Whose token the request carries; nothing for a stale or missing one.
    [[nodiscard]] std::optional<Account> callerOf(const FakeRequest &request) const
    {
        // The empty check comes with the comparison so that a request without the header cannot
        // match an account whose token were empty.
        const QByteArray token = request.header("accesstoken");
        for (const Account &a : _accounts)
            if (!token.isEmpty() && token == a.accessToken)
                return a;
        return std::nullopt;
    }

    // The second account's sign-ins are told apart on the terminal; the main one's read as they always did.
    [[nodiscard]] QString accountSuffix(const Account &account) const
    {
        // Begins with a space so that callers can append it straight to a word; for the main
        // account it is empty and the line stays as it is.
        return isMain(account) ? QString() : QStringLiteral(" ") + QString::number(account.userId);
    }

    [[nodiscard]] bool isMain(const Account &account) const { return account.userId == _world.self.id; }

    // Envelope code 401, used wherever a token or refresh token belongs to no account.
    static FakeResponse expired() { return FakeResponse::envelope(401, QJsonValue::Null, QStringLiteral("登录已过期")); }

    // Runs handler for the signed-in caller; a request without a valid token is refused as expired.
    template<typename F>
    void serveSignedIn(const char *method, const QString &path, F handler)
    {
        // The handler is copied into the route's closure, so a temporary lambda may be passed. It
        // has to return a FakeResponse, like expired(), and must not keep the Account reference,
        // which points to a local that ends with the request.
        _service.on(method, path, [this, handler](const FakeRequest &request) {
            const std::optional<Account> caller = callerOf(request);
            return caller ? handler(request, *caller) : expired();
        });
    }

    template<typename F>
    void serveSignedInPrefix(const char *method, const QString &prefix, F handler)
    {
        // The same check for routes whose last path segment is a parameter; the handler cuts that
        // segment out of request.path itself.
        _service.onPrefix(method, prefix, [this, handler](const FakeRequest &request) {
            const std::optional<Account> caller = callerOf(request);
            return caller ? handler(request, *caller) : expired();
        });
    }

    // The common form of a business refusal: envelope code 500 with a text the client can show.
    // Handlers return it before they change their state.
    static FakeResponse refused(const QString &text) { return FakeResponse::envelope(500, QJsonValue::Null, text); }

    void serveSignIn()
    {
        // The code waits two polls, is scanned on the third and confirmed on the fourth: some six seconds.
        // Each code counts its own polls, so two clients showing codes do not hurry each other's.
        // A code is confirmed for its device's account: a device signs in as the account it had, and a
        // new device takes the main account unless another device holds it, then the second one.
        _service.on("POST", QStringLiteral("/qrLogin/generate"), [this](const FakeRequest &request) {
            // The device code may be missing, which reads as an empty string. The code then works
            // as usual, but the exchange below will not remember an account for it.
            const QString device = request.json().toObject().value(QLatin1String("deviceCode")).toString();
            // One counter ties the three names of a code together. For the third code they are
            // "demo-qr-3", "demo-poll-3" and "demo-auth-demo-poll-3", so each can be derived from
            // another without a further table.
            const QString poll = QStringLiteral("demo-poll-") + QString::number(++_qrCodes);
            _qrPolls.insert(poll, 0);
            _qrPollDevice.insert(poll, device);
            // The account is settled when the code is made, not when it is exchanged. Another
            // client that confirms the code overwrites this entry with its own account.
            _qrPollAccount.insert(poll, qrAccountFor(device).userId);
            QJsonObject data;
            data.insert(QStringLiteral("qrCode"), QStringLiteral("demo-qr-") + QString::number(_qrCodes));
            data.insert(QStringLiteral("pollToken"), poll);
            data.insert(QStringLiteral("qrImage"), QString::fromLatin1(testing::codePictureDataUrl()));
            say(QStringLiteral("QR_GENERATED the sign-in code confirms itself in a few seconds"));
            return FakeResponse::envelope(200, data);
        });
        _service.onPrefix("GET", QStringLiteral("/qrLogin/status/"), [this](const FakeRequest &request) {
            // Each status request counts as a poll, and operator[] starts an unfamiliar token at
            // zero. Such a token can count upwards but has no account entry, so the exchange still
            // refuses it.
            const int n = ++_qrPolls[request.queryValue(QStringLiteral("pollToken"))];
            const char *status = n <= 2 ? "WAITING" : n == 3 ? "SCANNED" : "CONFIRMED";
            QJsonObject data;
            data.insert(QStringLiteral("status"), QLatin1String(status));
            // The authorization code appears from the fourth poll on and contains the poll token,
            // which is how the exchange finds the code's account again.
            if (n > 3)
                data.insert(QStringLiteral("authCode"), QStringLiteral("demo-auth-") + request.queryValue(QStringLiteral("pollToken")));
            // A client may go on polling after confirmation; only the first four polls are
            // reported, so the terminal does not fill with repeats.
            if (n <= 4)
                say(QStringLiteral("QR_") + QLatin1String(status));
            return FakeResponse::envelope(200, data);
        });
        _service.on("POST", QStringLiteral("/qrLogin/exchange"), [this](const FakeRequest &request) {
            const QString authCode = request.json().toObject().value(QLatin1String("authCode")).toString();
            // "demo-auth-" is ten characters long, so what remains is the poll token:
            // "demo-auth-demo-poll-3" gives "demo-poll-3". Anything without the prefix becomes an
            // empty token, for which no account is recorded.
            const QString poll = authCode.startsWith(QLatin1String("demo-auth-")) ? authCode.mid(10) : QString();
            const std::optional<Account> account = accountById(_qrPollAccount.value(poll));
            // The poll count is checked as well as the account, so an authorization code put
            // together before the fourth poll is refused.
            if (!account || _qrPolls.value(poll) <= 3)
                return refused(QStringLiteral("二维码已失效"));
            // Remembered only at the exchange. A code that was shown but never used therefore does
            // not claim the main account for its device.
            if (const QString device = _qrPollDevice.value(poll); !device.isEmpty())
                _qrDeviceAccount.insert(device, account->userId);
            say(QStringLiteral("SIGNED_IN_BY qr") + accountSuffix(*account));
            return tokens(*account);
        });
        _service.on("POST", QStringLiteral("/login"), [this](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            const std::optional<Account> account = accountByPhone(body.value(QLatin1String("userName")).toString());
            // An unknown account and a wrong password give the same text. passwordOf is asked
            // rather than the account, so a password reset during this run counts at once.
            if (!account || body.value(QLatin1String("password")).toString() != passwordOf(*account))
                return refused(QStringLiteral("账号或密码错误"));
            say(QStringLiteral("SIGNED_IN_BY password") + accountSuffix(*account));
            return tokens(*account);
        });
        _service.on("POST", QStringLiteral("/captcha/img/code"), [](const FakeRequest &) {
            QJsonObject data;
            data.insert(QStringLiteral("id"), QStringLiteral("demo-captcha"));
            // The picture is drawn from the same constant the checks compare with, so what is
            // shown is what is accepted. Its bytes travel as plain Base64 without a data-URL
            // prefix added here.
            data.insert(QStringLiteral("image"),
                        QString::fromLatin1(captchaPng(QLatin1String(kCaptchaCode)).toBase64()));
            return FakeResponse::envelope(200, data);
        });
        // The result of the comparison is the envelope's data: a wrong entry is a successful
        // answer carrying false, not a refusal.
        _service.on("GET", QStringLiteral("/captcha/img/vertify"), [](const FakeRequest &request) {
            return FakeResponse::envelope(200, request.queryValue(QStringLiteral("code")) == QLatin1String(kCaptchaCode));
        });
        _service.on("POST", QStringLiteral("/captcha/sms/code"), [this](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            // The text message is only "sent" after the picture check has been passed. No message
            // leaves the service; the code is printed on the terminal, where the person trying the
            // demo reads it.
            if (body.value(QLatin1String("code")).toString() != QLatin1String(kCaptchaCode))
                return refused(QStringLiteral("图形验证码错误"));
            say(QStringLiteral("SMS_SENT the code is ") + QLatin1String(kSmsCode));
            return FakeResponse::envelope(200);
        });
        _service.on("POST", QStringLiteral("/loginSms"), [this](const FakeRequest &request) {
            const QJsonObject body = request.json().toObject();
            const std::optional<Account> account = accountByPhone(body.value(QLatin1String("userName")).toString());
            // The code is a constant, so this sign-in does not depend on the text message having
            // been requested first.
            if (!account || body.value(QLatin1String("code")).toString() != QLatin1String(kSmsCode))
                return refused(QStringLiteral("验证码错误"));
            say(QStringLiteral("SIGNED_IN_BY sms") + accountSuffix(*account));
            return tokens(*account);
        });
        // The refresh token comes in its own header, not in the body. The pair handed back is the
        // one the client already has, so older clients of the same account are not signed out.
        _service.on("PUT", QStringLiteral("/refreshToken"), [this](const FakeRequest &request) {
            for (const Account &a : _accounts)
                if (request.header("refreshtoken") == a.refreshToken)
                    return tokens(a);
            return expired();
        });
        // The demo's people are made up: nobody new can join them.
        _service.on("POST", QStringLiteral("/register"), [](const FakeRequest &) {
            return refused(QStringLiteral("演示环境不开放注册，请使用演示账号登录"));
        });
        // Checks the phone number, then the code, then the length, and reports the first that
        // fails. Nothing is stored until all three have passed.
        _service.on("PUT", QStringLiteral("/resetPwd"), [this](const FakeRequest &request) {
            const QJsonObject body = bodyOf(request);
            const std::optional<Account> account = accountByPhone(body.value(QLatin1String("phone")).toString());
            if (!account)
                return refused(QStringLiteral("该手机号未注册"));
            if (body.value(QLatin1String("code")).toString() != QLatin1String(kSmsCode))
                return refused(QStringLiteral("验证码错误"));
            const QString password = body.value(QLatin1String("password")).toString();
            if (password.size() < 6)
                return refused(QStringLiteral("密码至少 6 位"));
            // Overrides the account's scripted password for the rest of the run; from here on
            // passwordOf returns this one and the old one is refused.
            _passwords.insert(account->userId, password);
            say(QStringLiteral("PASSWORD_RESET") + accountSuffix(*account));
            return FakeResponse::envelope(200);
        });
        // Every device is trusted in the demo: no sign-in asks for a check.
        serveSignedIn("POST", QStringLiteral("/user/device/trust"),
                      [](const FakeRequest &, const Account &) { return FakeResponse::envelope(200); });
        // A signed-in client scans another one's code and confirms it for its own account.
        for (const char *path : {"/qrLogin/scan", "/qrLogin/confirm", "/qrLogin/cancel"}) {
            // The three paths share one handler. Scanning and cancelling only check that the code
            // exists, and this flag makes confirming change something.
            const bool confirming = QLatin1String(path).endsWith(QLatin1String("confirm"));
            serveSignedIn("POST", QLatin1String(path), [this, confirming](const FakeRequest &request, const Account &caller) {
                const QString code = bodyOf(request).value(QLatin1String("qrCode")).toString();
                // Takes the number after the last dash, so "demo-qr-3" leads to "demo-poll-3". The
                // prefix is checked separately, since any text ending in "-3" would yield the same
                // number.
                const QString poll = QStringLiteral("demo-poll-") + code.section(QLatin1Char('-'), -1);
                if (!code.startsWith(QLatin1String("demo-qr-")) || !_qrPolls.contains(poll))
                    return refused(QStringLiteral("二维码已失效"));
                // Raising the count to 3 makes the showing client's next poll its fourth, which
                // reads CONFIRMED. A code polled once jumps from 1 to 3; one already at 5 stays
                // there, because max never lowers the count.
                if (confirming) {
                    _qrPollAccount.insert(poll, caller.userId);
                    _qrPolls[poll] = std::max(_qrPolls.value(poll), 3);
                }
                return FakeResponse::envelope(200);
            });
        }
    }

    [[nodiscard]] QString passwordOf(const Account &account) const
    {
        // A password reset during this run wins; otherwise the scripted one is the default.
        return _passwords.value(account.userId, QLatin1String(account.password));
    }

    // The id and the nickname each appear under two keys, as the different readers of a person
    // expect one or the other. Edits from /user/update are not applied here; /user/self lays them
    // over this result.
    [[nodiscard]] QJsonObject personJson(const Person &p) const
    {
        QJsonObject o;
        o.insert(QStringLiteral("id"), p.id);
        o.insert(QStringLiteral("userId"), p.id);
        o.insert(QStringLiteral("nickName"), p.name);
        o.insert(QStringLiteral("nickname"), p.name);
        o.insert(QStringLiteral("headImage"), avatarUrl(p.id));
        o.insert(QStringLiteral("headImageThumb"), avatarUrl(p.id));
        o.insert(QStringLiteral("signature"), p.signature);
        o.insert(QStringLiteral("online"), p.online);
        return o;
    }

    // Anyone the world knows, the people who asked to be friends included.
    [[nodiscard]] std::optional<QJsonObject> userJson(qint64 id) const
    {
        // Looks among the world's people first and then among those who only appear as senders of
        // friend requests, the live one included even before it has arrived. For the latter a
        // Person is put together from the request, offline and without a signature.
        if (const Person *p = _world.person(id))
            return personJson(*p);
        for (const FriendRequest &r : _world.requests + QList<FriendRequest>{_world.liveRequest})
            if (r.fromId == id)
                return personJson({r.fromId, r.name, r.colour, 0, false, QString()});
        return std::nullopt;
    }

    // An unknown id gives an empty string, so callers can put the result into JSON without testing
    // it.
    [[nodiscard]] QString nameOf(qint64 id) const
    {
        const std::optional<QJsonObject> user = userJson(id);
        return user ? user->value(QLatin1String("nickName")).toString() : QString();
    }

    void serveAccount()
    {
        serveSignedIn("GET", QStringLiteral("/user/self"), [this](const FakeRequest &, const Account &caller) {
            // Dereferences the lookup, so each account has to be one of the world's people as
            // well.
            QJsonObject profile = personJson(*_world.person(caller.userId));
            profile.insert(QStringLiteral("userName"), QLatin1String(caller.phone));
            profile.insert(QStringLiteral("phone"), QLatin1String(caller.phone));
            profile.insert(QStringLiteral("hasPayPassword"), true);
            // An account that has bought nothing has no entry and gets a default MeetingVip, so
            // both fields read 0.
            const MeetingVip vip = _meetingVips.value(caller.userId);
            profile.insert(QStringLiteral("maxMeetingCount"), vip.maxCount);
            profile.insert(QStringLiteral("meetingVipExpireTime"), vip.expireTime);
            // Laid over the profile last, so that an edited key replaces the scripted value of the
            // same name.
            const QJsonObject edits = _profileEdits.value(caller.userId);
            for (auto it = edits.begin(); it != edits.end(); ++it)
                profile.insert(it.key(), it.value());
            say(QStringLiteral("PROFILE ") + QString::number(caller.userId));
            return FakeResponse::envelope(200, profile);
        });
        // The own profile's editable keys, kept for this run; the body comes encrypted.
        serveSignedIn("PUT", QStringLiteral("/user/update"), [this](const FakeRequest &request, const Account &caller) {
            // Uses the decrypted body where there is one and the plain JSON otherwise, so both
            // kinds of client are served.
            const QJsonObject body = request.decryptedJson().value_or(request.json()).toObject();
            QJsonObject &edits = _profileEdits[caller.userId];
            // Only these keys can be changed. A missing or null value leaves the earlier one
            // alone, while an empty string is a value and clears the field, for instance the
            // signature.
            for (const char *key : {"nickName", "signature", "sex", "headImage", "headImageThumb", "background"}) {
                const QJsonValue v = body.value(QLatin1String(key));
                if (!v.isUndefined() && !v.isNull())
                    edits.insert(QLatin1String(key), v);
            }
            say(QStringLiteral("PROFILE_UPDATED %1 %2").arg(caller.userId).arg(edits.value(QLatin1String("nickName")).toString()));
            return FakeResponse::envelope(200);
        });
        // Someone who asked to be friends can be looked up too: once approved, they are on the friends list.
        const auto findPerson = [this](const FakeRequest &request) {
            // The id is the last path segment. Text that is not a number becomes 0 and is looked
            // up like any other id.
            const std::optional<QJsonObject> user = userJson(request.path.section(QLatin1Char('/'), -1).toLongLong());
            return user ? FakeResponse::envelope(200, *user) : refused(QStringLiteral("用户不存在"));
        };
        _service.onPrefix("GET", QStringLiteral("/user/find/"), findPerson);
        _service.onPrefix("GET", QStringLiteral("/friend/find/"), findPerson);
    }

    // A group as lists, searches and lookups return it. Name, owner and notice come from the Group
    // passed in, while member count, switches and pinned message come from the live tables, so the
    // caller should pass the current group from groupById or allGroups.
    [[nodiscard]] QJsonObject groupJson(const Group &g) const
    {
        QJsonObject o;
        o.insert(QStringLiteral("id"), g.id);
        o.insert(QStringLiteral("groupId"), g.id);
        o.insert(QStringLiteral("name"), g.name);
        o.insert(QStringLiteral("showGroupName"), g.name);
        o.insert(QStringLiteral("ownerId"), g.ownerId);
        o.insert(QStringLiteral("headImage"), groupAvatarUrl(g.id));
        o.insert(QStringLiteral("headImageThumb"), groupAvatarUrl(g.id));
        o.insert(QStringLiteral("notice"), g.notice);
        // Counted from the live membership; g.members would still show the starting number after
        // someone joined or left.
        o.insert(QStringLiteral("memberCount"), _members.value(g.id).size());
        // The switches set so far are merged in by their own key names. A switch nobody has
        // touched is absent rather than false.
        const QJsonObject flags = _groupFlags.value(g.id);
        for (auto it = flags.begin(); it != flags.end(); ++it)
            o.insert(it.key(), it.value());
        // The pinned message is included only where there is one, so its absence tells the client
        // that nothing is pinned.
        if (const auto top = _topMessages.constFind(g.id); top != _topMessages.cend())
            o.insert(QStringLiteral("topMessage"), *top);
        for (const Conversation &c : _world.conversations)
            if (c.sessionType == 2 && c.targetId == g.id)
                o.insert(QStringLiteral("isDnd"), c.isDnd);
        return o;
    }

    // One row of the conversation list. It needs a conversation with at least one stored message,
    // since time, id and sequence number are taken from the last one.
    [[nodiscard]] QJsonObject sessionJson(const Conversation &c) const
    {
        // A copy: value() hands back a temporary list.
        const Stored last = _history.value(c.sessionId).last();
        QJsonObject s;
        s.insert(QStringLiteral("sessionId"), c.sessionId);
        s.insert(QStringLiteral("sessionType"), c.sessionType);
        // The types as used here: 1 is a private chat with a person, 2 a group, and 3 the system
        // conversation, which has no target.
        if (c.sessionType != 3)
            s.insert(QStringLiteral("targetId"), QString::number(c.targetId));
        s.insert(QStringLiteral("name"), _world.title(c));
        if (c.sessionType == 1)
            s.insert(QStringLiteral("avatar"), avatarUrl(c.targetId));
        else if (c.sessionType == 2)
            s.insert(QStringLiteral("avatar"), groupAvatarUrl(c.targetId));
        else
            s.insert(QStringLiteral("avatar"), _base + QStringLiteral("/avatar/system.png"));
        s.insert(QStringLiteral("lastMessageContent"), _world.preview(c));
        s.insert(QStringLiteral("lastMessageTime"), last.sendTime);
        s.insert(QStringLiteral("lastMessageId"), QString::number(last.id));
        s.insert(QStringLiteral("lastSeqNo"), last.seqNo);
        s.insert(QStringLiteral("unreadCount"), c.unread);
        s.insert(QStringLiteral("isTop"), c.isTop);
        s.insert(QStringLiteral("isDnd"), c.isDnd);
        // Online state makes sense for a private chat alone; the person is dereferenced, so its
        // target must be known to the world.
        if (c.sessionType == 1)
            s.insert(QStringLiteral("online"), _world.person(c.targetId)->online);
        return s;
    }

    void serveLists()
    {
        // The second account starts with no conversations; the world's are the main account's.
        serveSignedIn("GET", QStringLiteral("/home/bootstrap"), [this](const FakeRequest &, const Account &caller) {
            QJsonArray sessions;
            // Other accounts get an empty list rather than an error, so their client starts
            // normally and fills up through syncs and frames.
            if (isMain(caller))
                for (const Conversation &c : _world.conversations)
                    sessions.append(sessionJson(c));
            QJsonObject data;
            data.insert(QStringLiteral("sessionSinceTime"), now());
            data.insert(QStringLiteral("eventSinceTime"), now());
            data.insert(QStringLiteral("sessions"), sessions);
            say(QStringLiteral("BOOTSTRAP %1 conversations").arg(sessions.size()));
            return FakeResponse::envelope(200, data);
        });
        // The first sync of a run brings the whole list again, so a client that kept its store from an
        // earlier run shows this run's times; the friend requests arrive with it.
        serveSignedIn("GET", QStringLiteral("/home/sync"), [this](const FakeRequest &request, const Account &caller) {
            QJsonArray updated;
            // The flag set when the requests go out doubles as the mark of the first sync. Syncs
            // of other accounts neither set it nor count as first.
            const bool first = isMain(caller) && !_requestsSent;
            // Later syncs bring the conversations that had messages since the caller's cursor.
            const qint64 since = request.queryValue(QStringLiteral("sessionSinceTime")).toLongLong();
            // A conversation is returned when something was stored after the cursor and the caller
            // may read it. A cursor of 0, as sent by a client that has none, matches nothing here,
            // because otherwise the full list would come with each such sync.
            for (const Conversation &c : _world.conversations) {
                const QList<Stored> list = _history.value(c.sessionId);
                const bool changed = since > 0 && !list.isEmpty() && list.last().sendTime > since;
                if (first || (changed && readersOf(c.sessionId).contains(caller.userId)))
                    updated.append(sessionJson(c));
            }
            // A group joined since: its conversation, with nothing unread for the newcomer.
            for (qint64 groupId : _joinedSince.take(caller.userId))
                for (Conversation c : _world.conversations)
                    if (c.sessionType == 2 && c.targetId == groupId) {
                        // The loop works on a copy of the conversation, so clearing these marks
                        // for the newcomer does not alter the world that the main account's list
                        // is built from.
                        c.unread = 0;
                        c.isTop = false;
                        updated.append(sessionJson(c));
                    }
            QJsonObject sessions;
            sessions.insert(QStringLiteral("updatedSessions"), updated);
            // The client sends this value back as sessionSinceTime, and messages stored later than
            // it count as changed then.
            sessions.insert(QStringLiteral("nextSinceTime"), now());
            QJsonObject data;
            data.insert(QStringLiteral("sessionChanges"), sessions);
            say(QStringLiteral("SYNC"));
            QJsonArray events;
            // Only the first sync carries events. They have the same shape as the frames of
            // pushEvent, with type 70 for a friend request, so the client can treat both alike.
            if (first) {
                _requestsSent = true;
                for (const FriendRequest &r : _world.requests) {
                    QJsonObject payload;
                    payload.insert(QStringLiteral("sendId"), r.fromId);
                    payload.insert(QStringLiteral("recvId"), _world.self.id);
                    payload.insert(QStringLiteral("nickName"), r.name);
                    payload.insert(QStringLiteral("headImage"), avatarUrl(r.fromId));
                    payload.insert(QStringLiteral("remark"), r.remark);
                    QJsonObject e;
                    e.insert(QStringLiteral("eventId"), QStringLiteral("demo-request-") + QString::number(r.fromId));
                    e.insert(QStringLiteral("eventType"), 70);
                    e.insert(QStringLiteral("bizId"), QString::number(r.fromId));
                    e.insert(QStringLiteral("payload"), payload);
                    // Dated back by the scripted age, which matches the times seedFriends stored,
                    // so event and request list agree up to the moments that passed between.
                    e.insert(QStringLiteral("createTime"), now() - qint64(r.minutesAgo) * 60000);
                    events.append(e);
                }
            }
            QJsonObject eventChanges;
            eventChanges.insert(QStringLiteral("events"), events);
            eventChanges.insert(QStringLiteral("nextSinceTime"), now());
            data.insert(QStringLiteral("eventChanges"), eventChanges);
            return FakeResponse::envelope(200, data);
        });
        // Each account's friends as the friend graph has them now; the world's friend groups are the main account's.
        serveSignedIn("GET", QStringLiteral("/friend/bootstrap"), [this](const FakeRequest &, const Account &caller) {
            QJsonArray groups;
            const QList<FriendGroup> own = _friendGroups.value(caller.userId);
            // The position in the account's list becomes the sort number, counted from 1. The
            // create route answers with the same numbering, so a new group does not move after a
            // restart of the client.
            for (qsizetype i = 0; i < own.size(); ++i)
                groups.append(friendGroupJson(own.at(i), int(i) + 1));
            QJsonArray friends;
            const QHash<qint64, qint64> groupOf = _friendGroupOf.value(caller.userId);
            for (qint64 id : _friendsOf.value(caller.userId)) {
                // Dereferenced without a test: whoever is in a friend list must be known to
                // userJson. Requests that are approved keep to this, as their senders are looked
                // up there too.
                QJsonObject f = *userJson(id);
                f.insert(QStringLiteral("friendId"), id);
                // The key is left out for a friend in no group, instead of being sent as 0.
                if (const qint64 group = groupOf.value(id); group > 0)
                    f.insert(QStringLiteral("groupId"), group);
                f.insert(QStringLiteral("showNickName"), f.value(QLatin1String("nickName")));
                f.insert(QStringLiteral("isSpecialCare"), _specialCare.value(caller.userId).contains(id));
                friends.append(f);
            }
            QJsonObject data;
            data.insert(QStringLiteral("friendGroups"), groups);
            data.insert(QStringLiteral("friends"), friends);
            return FakeResponse::envelope(200, data);
        });
        // Which groups an account sees depends on the live membership, so a group it has joined
        // appears and one it was removed from disappears with the next fetch.
        serveSignedIn("GET", QStringLiteral("/group/bootstrap"), [this](const FakeRequest &, const Account &caller) {
            QJsonArray groups;
            for (const Group &g : allGroups())
                if (_members.value(g.id).contains(caller.userId))
                    groups.append(groupJson(g));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("groups"), groups}});
        });
        // Answers that nothing changed, with a fresh cursor. Friends and groups reach the client
        // through the two bootstrap routes and the frames instead.
        for (const char *path : {"/friend/changes", "/group/changes"}) {
            _service.on("GET", QLatin1String(path), [](const FakeRequest &) {
                QJsonObject data;
                data.insert(QStringLiteral("nextSinceTime"), now());
                data.insert(QStringLiteral("nextSinceVersion"), 1);
                return FakeResponse::envelope(200, data);
            });
        }
        _service.onPrefix("GET", QStringLiteral("/group/find/"), [this](const FakeRequest &request) {
            const Group *g = groupById(request.path.section(QLatin1Char('/'), -1).toLongLong());
            return g ? FakeResponse::envelope(200, groupJson(*g)) : refused(QStringLiteral("群聊不存在"));
        });
        _service.onPrefix("GET", QStringLiteral("/group/members/"), [this](const FakeRequest &request) {
            const Group *g = groupById(request.path.section(QLatin1Char('/'), -1).toLongLong());
            if (!g)
                return refused(QStringLiteral("群聊不存在"));
            QJsonArray members;
            // Order of joining, with the starting cast first. The roles are compared with the
            // current group, so a manager named during this run is shown as one.
            for (qint64 id : _members.value(g->id)) {
                QJsonObject m = personJson(*_world.person(id));
                m.insert(QStringLiteral("isMuted"), _muted.value(g->id).contains(id));
                m.insert(QStringLiteral("groupId"), g->id);
                m.insert(QStringLiteral("showNickName"), _world.person(id)->name);
                m.insert(QStringLiteral("isOwner"), id == g->ownerId);
                m.insert(QStringLiteral("isManager"), g->managers.contains(id));
                members.append(m);
            }
            return FakeResponse::envelope(200, members);
        });
        _service.onPrefix("GET", QStringLiteral("/group/notice/list/"), [this](const FakeRequest &request) {
            const Group *g = groupById(request.path.section(QLatin1Char('/'), -1).toLongLong());
            QJsonArray notices;
            // A group has at most one notice, so the list has one entry or none. Its id is derived
            // from the group's: group 301 has notice 3010, the same number the publish route
            // returns.
            if (g && !g->notice.isEmpty())
                notices.append(QJsonObject{{QStringLiteral("id"), g->id * 10},
                                           {QStringLiteral("content"), g->notice},
                                           {QStringLiteral("isTop"), _pinnedNotices.contains(g->id)},
                                           {QStringLiteral("createTime"),
                                            _noticeTimes.value(g->id, now() - 86400000)}});
            return FakeResponse::envelope(200, notices);
        });
        // A notice's detail: its HTML as Base64 without padding, split over lines as some services send
        // it, or its web page.
        serveSignedIn("GET", QStringLiteral("/message/system/content"), [this](const FakeRequest &request, const Account &) {
            const QString id = request.queryValue(QStringLiteral("id"));
            for (const SystemNotice &n : _world.systemNotices) {
                if (n.id != id)
                    continue;
                say(QStringLiteral("SYSTEM_CONTENT ") + id);
                // toUtf8 comes first because Base64 encodes bytes; the client has to put missing
                // padding back itself before decoding strictly.
                QString encoded = QString::fromLatin1(n.html.toUtf8().toBase64(QByteArray::OmitTrailingEquals));
                // Each inserted line break shifts the rest by one, so the step is 41 for lines of
                // 40 characters. With 100 characters, breaks go in at 40 and 81 and leave lines of
                // 40, 40 and 20; a text of exactly 40 gets none.
                for (qsizetype at = 40; at < encoded.size(); at += 41)
                    encoded.insert(at, QLatin1Char('\n'));
                const QString link = resolved(n.link);
                // The content type follows from the link: 1 when there is a page to open, 0 when
                // the rich text is the notice. An empty link is sent as null.
                return FakeResponse::envelope(
                    200, QJsonObject{{QStringLiteral("richText"), encoded},
                                     {QStringLiteral("externLink"), link.isEmpty() ? QJsonValue() : QJsonValue(link)},
                                     {QStringLiteral("contentType"), link.isEmpty() ? 0 : 1}});
            }
            return refused(QStringLiteral("通知不存在"));
        });
        // Nothing is stored; the line on the terminal shows up to which sequence number the client
        // considers the notices read.
        serveSignedIn("PUT", QStringLiteral("/message/system/readed"), [this](const FakeRequest &request, const Account &) {
            say(QStringLiteral("SYSTEM_READ ") + request.queryValue(QStringLiteral("maxSeqNo")));
            return FakeResponse::envelope(200, QJsonValue::Null);
        });
        // Any path under /news/ gives the same small page, so links in the scripted notices can
        // name whatever they like.
        _service.onPrefix("GET", QStringLiteral("/news/"), [this](const FakeRequest &request) {
            say(QStringLiteral("NEWS_PAGE ") + request.path);
            return FakeResponse::text(QStringLiteral("<!DOCTYPE html><html><head><meta charset=utf-8><title>新功能</title></head>"
                                                     "<body style=\"background:#0b6e4f;color:#fff;font:20px sans-serif\">"
                                                     "<h1>新功能上线</h1><p>收藏和聊天记录查看已上线。</p></body></html>")
                                          .toUtf8(),
                                      "text/html; charset=utf-8");
        });
        _service.on("GET", QStringLiteral("/message/system/loadOfflineMessage"),
                    [](const FakeRequest &) { return FakeResponse::envelope(200, QJsonArray()); });
        // Accepted with both verbs and without effect: pinning, muting and reading a conversation
        // are not kept, and the next bootstrap shows the world's values again.
        for (const char *path : {"/session/top", "/session/dnd", "/session/dnd/batch", "/session/read"}) {
            _service.on("PUT", QLatin1String(path), [](const FakeRequest &) { return FakeResponse::envelope(200); });
            _service.on("POST", QLatin1String(path), [](const FakeRequest &) { return FakeResponse::envelope(200); });
        }
    }

    // Carries names and pictures of both sides, since the list shows requests in either direction
    // and the client picks the other person from it.
    [[nodiscard]] QJsonObject requestJson(const Request &r) const
    {
        QJsonObject o;
        o.insert(QStringLiteral("id"), r.id);
        o.insert(QStringLiteral("sendId"), r.fromId);
        o.insert(QStringLiteral("recvId"), r.toId);
        o.insert(QStringLiteral("sendNickName"), nameOf(r.fromId));
        o.insert(QStringLiteral("sendHeadImage"), avatarUrl(r.fromId));
        o.insert(QStringLiteral("recvNickName"), nameOf(r.toId));
        o.insert(QStringLiteral("recvHeadImage"), avatarUrl(r.toId));
        o.insert(QStringLiteral("remark"), r.remark);
        o.insert(QStringLiteral("status"), r.status);
        o.insert(QStringLiteral("createTime"), r.createTime);
        return o;
    }

    // A friend event, as the socket carries it, to the one user it concerns.
    void pushEvent(qint64 to, int type, const QString &eventId, qint64 sendId, qint64 recvId, const QString &remark)
    {
        // The person shown in the event is the sender, which after an approval is the one who
        // approved. Callers therefore pass sendId and recvId by the direction of the event, not by
        // that of the original request.
        QJsonObject payload;
        payload.insert(QStringLiteral("sendId"), sendId);
        payload.insert(QStringLiteral("recvId"), recvId);
        payload.insert(QStringLiteral("nickName"), nameOf(sendId));
        payload.insert(QStringLiteral("headImage"), avatarUrl(sendId));
        payload.insert(QStringLiteral("remark"), remark);
        QJsonObject data;
        data.insert(QStringLiteral("eventId"), eventId);
        data.insert(QStringLiteral("eventType"), type);
        data.insert(QStringLiteral("bizId"), QString::number(sendId));
        data.insert(QStringLiteral("createTime"), now());
        data.insert(QStringLiteral("payload"), payload);
        pushTo(to, QJsonObject{{QStringLiteral("cmd"), 6}, {QStringLiteral("data"), data}});
    }

    // The caller's pending request of that id, as receiver or as sender; nothing for anyone else's.
    [[nodiscard]] Request *pendingRequest(const FakeRequest &request, qint64 callerId, bool asReceiver)
    {
        // The pointer leads into _requests and is good only until that list grows or shrinks. An
        // unknown, already answered or foreign id all return null, and the routes give one text
        // for all three.
        const qint64 id = request.queryValue(QStringLiteral("id")).toLongLong();
        for (Request &r : _requests)
            if (r.id == id && r.status == Request::Pending && (asReceiver ? r.toId : r.fromId) == callerId)
                return &r;
        return nullptr;
    }

    // The friend graph: search, requests and their answers, each told to the other side's sockets.
    void serveFriends()
    {
        // By id or an account's phone number exactly, or by a part of the name; groups by id or name.
        serveSignedIn("GET", QStringLiteral("/user/searchList"), [this](const FakeRequest &request, const Account &) {
            const QString keyword = request.queryValue(QStringLiteral("name")).trimmed();
            QJsonArray hits;
            if (keyword.isEmpty())
                return FakeResponse::envelope(200, hits);
            // The three accounts' people come first and are listed by hand, because the world's
            // friends do not name them. The pointers go into the world, which does not change.
            QList<const Person *> people{&_world.self, &_world.second, &_world.third};
            for (const Person &p : _world.friends)
                people.append(&p);
            for (const Person *p : std::as_const(people)) {
                // Stays empty for people without an account. As the keyword is known not to be
                // empty here, an empty phone number cannot match it.
                QString phone;
                for (const Account &a : _accounts)
                    if (a.userId == p->id)
                        phone = QLatin1String(a.phone);
                if (keyword != QString::number(p->id) && keyword != phone && !p->name.contains(keyword))
                    continue;
                QJsonObject user = personJson(*p);
                // The number is returned only to someone who already typed it; a hit by name or id
                // does not reveal it.
                if (keyword == phone)
                    user.insert(QStringLiteral("phone"), phone);
                hits.append(QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("user"), user}});
            }
            for (const Group &g : allGroups())
                if (keyword == QString::number(g.id) || g.name.contains(keyword))
                    hits.append(QJsonObject{{QStringLiteral("type"), 2}, {QStringLiteral("group"), groupJson(g)}});
            say(QStringLiteral("SEARCHED %1 hits").arg(hits.size()));
            return FakeResponse::envelope(200, hits);
        });
        serveSignedIn("GET", QStringLiteral("/friend/request/list"), [this](const FakeRequest &, const Account &caller) {
            QJsonArray list;
            // Walks backwards because requests are appended, which gives newest first. Answered
            // requests are listed as well, with their status.
            for (auto it = _requests.crbegin(); it != _requests.crend(); ++it)
                if (it->fromId == caller.userId || it->toId == caller.userId)
                    list.append(requestJson(*it));
            return FakeResponse::envelope(200, list);
        });
        serveSignedIn("POST", QStringLiteral("/friend/request/apply"), [this](const FakeRequest &request,
                                                                              const Account &caller) {
            // This route insists on an encrypted body, unlike those that go through bodyOf: plain
            // JSON is refused as malformed.
            const std::optional<QJsonValue> body = request.decryptedJson();
            if (!body || !body->isObject())
                return refused(QStringLiteral("请求格式错误"));
            const QJsonObject o = body->toObject();
            const qint64 to = o.value(QLatin1String("friendId")).toInteger();
            if (to == caller.userId)
                return refused(QStringLiteral("不能添加自己为好友"));
            if (!userJson(to))
                return refused(QStringLiteral("用户不存在"));
            if (areFriends(caller.userId, to))
                return refused(QStringLiteral("对方已经是你的好友"));
            const QString remark = o.value(QLatin1String("remark")).toString();
            // Asking again refreshes the waiting request instead of adding another.
            Request *waiting = nullptr;
            // At most one pending request exists per sender and receiver. One that was rejected
            // does not count, so asking again after that adds a new row.
            for (Request &r : _requests)
                if (r.fromId == caller.userId && r.toId == to && r.status == Request::Pending)
                    waiting = &r;
            if (!waiting) {
                // The pointer is taken after the append, since growing the list may move its
                // elements. Both the new and the refreshed case then go through the same lines
                // below.
                _requests.append({++_lastRequestId, caller.userId, to, remark, Request::Pending, now()});
                waiting = &_requests.last();
            }
            waiting->remark = remark;
            waiting->createTime = now();
            // Sent for a refreshed request too, with the same event id. If the receiver is not
            // signed in anywhere the frame reaches nobody, but the request waits in the list.
            pushEvent(to, 70, QStringLiteral("demo-request-") + QString::number(waiting->id), caller.userId, to, remark);
            say(QStringLiteral("FRIEND_REQUEST %1 %2").arg(caller.userId).arg(to));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("POST", QStringLiteral("/friend/request/approve"), [this](const FakeRequest &request,
                                                                                const Account &caller) {
            Request *r = pendingRequest(request, caller.userId, true);
            if (!r)
                return refused(QStringLiteral("申请不存在或已处理"));
            // The status changes first, so that the same request cannot be approved twice and
            // enter the friendship a second time.
            r->status = Request::Approved;
            _friendsOf[r->fromId].append(r->toId);
            _friendsOf[r->toId].append(r->fromId);
            // The one who asked learns it on the socket; the approver's client syncs by itself.
            pushEvent(r->fromId, 71, QStringLiteral("demo-approved-") + QString::number(r->id), r->toId, r->fromId,
                      r->remark);
            say(QStringLiteral("FRIEND_APPROVED %1 %2").arg(r->fromId).arg(r->toId));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("POST", QStringLiteral("/friend/request/reject"), [this](const FakeRequest &request,
                                                                               const Account &caller) {
            Request *r = pendingRequest(request, caller.userId, true);
            if (!r)
                return refused(QStringLiteral("申请不存在或已处理"));
            // The sender gets no frame about it and sees the new status when it next fetches the
            // list.
            r->status = Request::Rejected;
            say(QStringLiteral("FRIEND_REJECTED %1 %2").arg(r->fromId).arg(r->toId));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("POST", QStringLiteral("/friend/request/recall"), [this](const FakeRequest &request,
                                                                               const Account &caller) {
            Request *r = pendingRequest(request, caller.userId, false);
            if (!r)
                return refused(QStringLiteral("申请不存在或已处理"));
            // Copied before the removal, because r points into the list that removeIf is about to
            // change, and the frame and the report still need its values.
            const Request gone = *r;
            _requests.removeIf([&gone](const Request &x) { return x.id == gone.id; });
            // The request leaves the receiver's list and badge.
            pushEvent(gone.toId, 73, QStringLiteral("demo-recalled-") + QString::number(gone.id), gone.fromId,
                      gone.toId, gone.remark);
            say(QStringLiteral("FRIEND_RECALLED %1 %2").arg(gone.fromId).arg(gone.toId));
            return FakeResponse::envelope(200);
        });
    }

    static QJsonObject friendGroupJson(const FriendGroup &g, int sortNo)
    {
        return QJsonObject{{QStringLiteral("groupId"), g.id},
                           {QStringLiteral("groupName"), g.name},
                           {QStringLiteral("sortNo"), sortNo}};
    }

    // A body the client may have encrypted.
    static QJsonObject bodyOf(const FakeRequest &request)
    {
        return request.decryptedJson().value_or(request.json()).toObject();
    }

    // Clients send ids either as numbers or as strings, and this accepts both. Missing or
    // unreadable values give 0, which the lookups then treat as an unknown id.
    static qint64 idOf(const QJsonValue &v) { return v.isString() ? v.toString().toLongLong() : v.toInteger(); }

    // What each account does to its own friend list: groupings, special care, and ending a friendship.
    void serveFriendEdits()
    {
        serveSignedIn("POST", QStringLiteral("/friend/group/create"), [this](const FakeRequest &request,
                                                                             const Account &caller) {
            const QString name = bodyOf(request).value(QLatin1String("groupName")).toString().trimmed();
            if (name.isEmpty())
                return refused(QStringLiteral("请输入分组名称"));
            // A reference, so that the append below lands in the account's own list; for an
            // account without groups operator[] creates an empty one.
            QList<FriendGroup> &own = _friendGroups[caller.userId];
            // Names are compared after trimming and only within the account, so two accounts may
            // each have a group of the same name.
            if (std::any_of(own.cbegin(), own.cend(), [&name](const FriendGroup &g) { return g.name == name; }))
                return refused(QStringLiteral("分组名称已存在"));
            own.append({++_lastFriendGroupId, name});
            say(QStringLiteral("FRIEND_GROUP_CREATED %1 %2").arg(own.last().id).arg(name));
            return FakeResponse::envelope(200, friendGroupJson(own.last(), int(own.size())));
        });
        // The friends of a deleted group stay friends, in no group.
        serveSignedInPrefix("DELETE", QStringLiteral("/friend/group/"), [this](const FakeRequest &request,
                                                                               const Account &caller) {
            const qint64 id = request.path.section(QLatin1Char('/'), -1).toLongLong();
            // removeIf returns how many were removed, so the search, the deletion and the
            // ownership check are one step: another account's group id removes nothing and is
            // refused.
            if (_friendGroups[caller.userId].removeIf([id](const FriendGroup &g) { return g.id == id; }) == 0)
                return refused(QStringLiteral("分组不存在"));
            _friendGroupOf[caller.userId].removeIf([id](const auto &it) { return it.value() == id; });
            say(QStringLiteral("FRIEND_GROUP_DELETED %1").arg(id));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("PUT", QStringLiteral("/friend/group/move"), [this](const FakeRequest &request,
                                                                          const Account &caller) {
            const QJsonObject body = bodyOf(request);
            // A group id of 0, which is also what a missing value becomes, means taking the
            // friends out of their group.
            const qint64 group = idOf(body.value(QLatin1String("groupId")));
            const QList<FriendGroup> own = _friendGroups.value(caller.userId);
            if (group > 0 && std::none_of(own.cbegin(), own.cend(), [group](const FriendGroup &g) { return g.id == group; }))
                return refused(QStringLiteral("分组不存在"));
            QList<qint64> ids;
            for (const QJsonValue &v : body.value(QLatin1String("friendIds")).toArray())
                ids.append(idOf(v));
            // The body may name several friends or a single one; the single key is used only when
            // the list is empty.
            if (ids.isEmpty() && body.contains(QLatin1String("friendId")))
                ids.append(idOf(body.value(QLatin1String("friendId"))));
            // All ids are checked before the first is moved, so a refused request leaves every
            // friend where it was.
            for (qint64 id : ids) {
                if (!areFriends(caller.userId, id))
                    return refused(QStringLiteral("对方不是你的好友"));
            }
            QHash<qint64, qint64> &groupOf = _friendGroupOf[caller.userId];
            // A friend is in one group at most: insert replaces the previous group, and leaving
            // all groups removes the entry instead of storing 0.
            for (qint64 id : ids) {
                if (group > 0)
                    groupOf.insert(id, group);
                else
                    groupOf.remove(id);
            }
            return FakeResponse::envelope(200);
        });
        serveSignedIn("PUT", QStringLiteral("/friend/special-care"), [this](const FakeRequest &request,
                                                                            const Account &caller) {
            const QJsonObject body = bodyOf(request);
            const qint64 id = idOf(body.value(QLatin1String("friendId")));
            if (!areFriends(caller.userId, id))
                return refused(QStringLiteral("对方不是你的好友"));
            // Kept per account and in one direction; the friend is not told. A missing value reads
            // as false and ends the special care.
            if (body.value(QLatin1String("specialCare")).toBool())
                _specialCare[caller.userId].insert(id);
            else
                _specialCare[caller.userId].remove(id);
            return FakeResponse::envelope(200);
        });
        // Both sides lose the friendship; the other side's clients learn it on the socket.
        serveSignedInPrefix("DELETE", QStringLiteral("/friend/delete/"), [this](const FakeRequest &request,
                                                                                const Account &caller) {
            const qint64 id = request.path.section(QLatin1Char('/'), -1).toLongLong();
            if (!areFriends(caller.userId, id))
                return refused(QStringLiteral("对方不是你的好友"));
            // Everything either side kept about the other goes with the friendship. Otherwise the
            // old grouping and special care would come back if the two became friends again.
            _friendsOf[caller.userId].removeAll(id);
            _friendsOf[id].removeAll(caller.userId);
            _friendGroupOf[caller.userId].remove(id);
            _friendGroupOf[id].remove(caller.userId);
            _specialCare[caller.userId].remove(id);
            _specialCare[id].remove(caller.userId);
            // Type 81 is sent as a private message frame with empty content. It is not stored, so
            // a side that is offline notices from its friend list.
            pushTo(id, QJsonObject{{QStringLiteral("cmd"), 3},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("sendId"), caller.userId},
                                                                        {QStringLiteral("recvId"), id},
                                                                        {QStringLiteral("type"), 81},
                                                                        {QStringLiteral("content"), QString()},
                                                                        {QStringLiteral("sendTime"), now()}}}});
            say(QStringLiteral("FRIEND_DELETED %1 %2").arg(caller.userId).arg(id));
            return FakeResponse::envelope(200);
        });
    }

    [[nodiscard]] QJsonObject inviteJson(const Invitation &i) const
    {
        // The lookup may fail, and the row is then sent with an empty group name rather than left
        // out.
        const Group *g = groupById(i.groupId);
        QJsonObject o;
        o.insert(QStringLiteral("id"), i.id);
        o.insert(QStringLiteral("groupId"), i.groupId);
        o.insert(QStringLiteral("groupName"), g ? g->name : QString());
        o.insert(QStringLiteral("groupHeadImage"), groupAvatarUrl(i.groupId));
        o.insert(QStringLiteral("inviterId"), i.inviterId);
        o.insert(QStringLiteral("inviterNickName"), nameOf(i.inviterId));
        o.insert(QStringLiteral("inviteeId"), i.inviteeId);
        o.insert(QStringLiteral("inviteeNickName"), nameOf(i.inviteeId));
        o.insert(QStringLiteral("status"), i.status);
        o.insert(QStringLiteral("inviteeStatus"), i.status);
        o.insert(QStringLiteral("needAdminApprove"), false);
        o.insert(QStringLiteral("createTime"), i.createTime);
        return o;
    }

    // True for the owner and the managers of the current group, false for an unknown one. Routes
    // that test this first may dereference groupById for the same id afterwards.
    [[nodiscard]] bool runsGroup(qint64 groupId, qint64 userId) const
    {
        const Group *g = groupById(groupId);
        return g && (g->ownerId == userId || g->managers.contains(userId));
    }

    // The caller's waiting invitation of that id, as invitee or as inviter; nothing for anyone else's.
    [[nodiscard]] Invitation *waitingInvite(const FakeRequest &request, qint64 callerId, bool asInvitee)
    {
        // Points into _invites and must not be kept across an append. The flag decides which side
        // the caller has to be on, so an inviter cannot accept for the invitee.
        const qint64 id = request.queryValue(QStringLiteral("id")).toLongLong();
        for (Invitation &i : _invites)
            if (i.id == id && i.status == Invitation::Waiting && (asInvitee ? i.inviteeId : i.inviterId) == callerId)
                return &i;
        return nullptr;
    }

    // The group ids and user ids of a member request's body; empty users when it is not one.
    static std::pair<qint64, QList<qint64>> groupAndUsers(const FakeRequest &request, const char *usersKey)
    {
        // Both keys accept ids as numbers or strings. Elements that are neither become 0, which
        // the callers' membership and friendship tests deal with.
        const QJsonObject o = bodyOf(request);
        QList<qint64> users;
        for (const QJsonValue &v : o.value(QLatin1String(usersKey)).toArray())
            users.append(idOf(v));
        return {idOf(o.value(QLatin1String("groupId"))), users};
    }

    // A group event frame, as the socket carries the group's own messages.
    [[nodiscard]] static QJsonObject groupEvent(qint64 groupId, qint64 senderId, int type, const QString &content)
    {
        // Frame command 4 with the event's number as message type. This service sends 87 for
        // managers, 88 for settings, 95 for all-muted, 96 for one member's mute and 99 for a
        // member change; the meaning of content depends on that type.
        QJsonObject data;
        data.insert(QStringLiteral("groupId"), groupId);
        data.insert(QStringLiteral("sendId"), senderId);
        data.insert(QStringLiteral("type"), type);
        data.insert(QStringLiteral("content"), content);
        data.insert(QStringLiteral("sendTime"), now());
        return QJsonObject{{QStringLiteral("cmd"), 4}, {QStringLiteral("data"), data}};
    }

    // Invitations between the accounts and their answers, and the owner's mutes and removals.
    void serveGroupInvites()
    {
        serveSignedIn("POST", QStringLiteral("/group/invite"), [this](const FakeRequest &request,
                                                                      const Account &caller) {
            const auto [groupId, friendIds] = groupAndUsers(request, "friendIds");
            // Any member may invite, not just the owner and the managers.
            if (!groupById(groupId) || !_members.value(groupId).contains(caller.userId))
                return refused(QStringLiteral("你不在该群聊中"));
            int invited = 0;
            // Those who are not friends of the caller, or are in the group already, are passed
            // over and the others still invited. Inviting one stranger and one friend thus
            // succeeds with a count of 1.
            for (qint64 to : friendIds) {
                if (!areFriends(caller.userId, to) || _members.value(groupId).contains(to))
                    continue;
                // Inviting again refreshes the waiting invitation instead of adding another.
                Invitation *waiting = nullptr;
                for (Invitation &i : _invites)
                    if (i.groupId == groupId && i.inviteeId == to && i.status == Invitation::Waiting)
                        waiting = &i;
                if (!waiting) {
                    _invites.append({++_lastInviteId, groupId, caller.userId, to, Invitation::Waiting, now()});
                    waiting = &_invites.last();
                }
                // The latest inviter takes the invitation over, so from then on it is that person
                // who can recall it and whose name the invitee sees.
                waiting->inviterId = caller.userId;
                waiting->createTime = now();
                QJsonObject payload = inviteJson(*waiting);
                payload.insert(QStringLiteral("sendId"), caller.userId);
                payload.insert(QStringLiteral("recvId"), to);
                pushTo(to, QJsonObject{{QStringLiteral("cmd"), 6},
                                       {QStringLiteral("data"),
                                        QJsonObject{{QStringLiteral("eventId"),
                                                     QStringLiteral("demo-invite-") + QString::number(waiting->id)},
                                                    {QStringLiteral("eventType"), 77},
                                                    {QStringLiteral("bizId"), QString::number(waiting->id)},
                                                    {QStringLiteral("createTime"), now()},
                                                    {QStringLiteral("payload"), payload}}}});
                say(QStringLiteral("GROUP_INVITED %1 %2 %3").arg(groupId).arg(caller.userId).arg(to));
                ++invited;
                // The scripted people nobody signs in as take an invitation at once.
                if (std::none_of(_accounts.cbegin(), _accounts.cend(),
                                 [to](const Account &a) { return a.userId == to; })) {
                    // Settled directly, without an entry in _joinedSince, because no client will
                    // ever sync as such a person.
                    waiting->status = Invitation::Accepted;
                    _members[groupId].append(to);
                    say(QStringLiteral("GROUP_INVITE_ACCEPTED %1 %2").arg(groupId).arg(to));
                }
            }
            // Refused only when not a single person could be invited.
            return invited > 0 ? FakeResponse::envelope(200) : refused(QStringLiteral("没有可邀请的好友"));
        });
        serveSignedIn("GET", QStringLiteral("/group/invite/request/list"), [this](const FakeRequest &,
                                                                                  const Account &caller) {
            QJsonArray list;
            // Newest first and in both directions, with answered and recalled ones included.
            for (auto it = _invites.crbegin(); it != _invites.crend(); ++it)
                if (it->inviterId == caller.userId || it->inviteeId == caller.userId)
                    list.append(inviteJson(*it));
            return FakeResponse::envelope(200, list);
        });
        // Invitations go straight to the invitee in the demo: none waits for an administrator.
        _service.on("GET", QStringLiteral("/group/invite/request/admin/pending/page"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), QJsonArray()},
                                                           {QStringLiteral("total"), 0}});
        });
        for (const char *path : {"/group/invite/request/admin/approve", "/group/invite/request/admin/reject"})
            serveSignedIn("POST", QLatin1String(path), [this](const FakeRequest &, const Account &) {
                return refused(QStringLiteral("邀请不存在或已处理"));
            });
        serveSignedIn("POST", QStringLiteral("/group/invite/request/invitee/approve"),
                      [this](const FakeRequest &request, const Account &caller) {
            Invitation *i = waitingInvite(request, caller.userId, true);
            if (!i)
                return refused(QStringLiteral("邀请不存在或已处理"));
            i->status = Invitation::Accepted;
            QList<qint64> &members = _members[i->groupId];
            // The invitee may have joined another way while the invitation waited, such as through
            // an approved join request. The check keeps the member from being listed twice.
            if (!members.contains(i->inviteeId)) {
                members.append(i->inviteeId);
                // Lets the invitee's next sync bring the group's conversation, which would
                // otherwise not show until someone writes there.
                _joinedSince[i->inviteeId].append(i->groupId);
            }
            say(QStringLiteral("GROUP_INVITE_ACCEPTED %1 %2").arg(i->groupId).arg(i->inviteeId));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("POST", QStringLiteral("/group/invite/request/invitee/reject"),
                      [this](const FakeRequest &request, const Account &caller) {
            Invitation *i = waitingInvite(request, caller.userId, true);
            if (!i)
                return refused(QStringLiteral("邀请不存在或已处理"));
            // The inviter gets no frame and finds the new status in its own list.
            i->status = Invitation::Declined;
            say(QStringLiteral("GROUP_INVITE_DECLINED %1 %2").arg(i->groupId).arg(i->inviteeId));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("POST", QStringLiteral("/group/invite/request/recall"), [this](const FakeRequest &request,
                                                                                     const Account &caller) {
            Invitation *i = waitingInvite(request, caller.userId, false);
            if (!i)
                return refused(QStringLiteral("邀请不存在或已处理"));
            // Only the row's status changes. An invitee who tries to accept afterwards is refused,
            // since the invitation no longer waits.
            i->status = Invitation::Recalled;
            say(QStringLiteral("GROUP_INVITE_RECALLED %1 %2").arg(i->groupId).arg(i->inviteeId));
            return FakeResponse::envelope(200);
        });
        // Only the owner and the managers mute or remove, and never the owner.
        serveSignedIn("PUT", QStringLiteral("/group/members/muted"), [this](const FakeRequest &request,
                                                                            const Account &caller) {
            const auto [groupId, userIds] = groupAndUsers(request, "userIds");
            if (!runsGroup(groupId, caller.userId))
                return refused(QStringLiteral("只有群主和管理员可以禁言"));
            const QJsonObject o = bodyOf(request);
            // The flag applies to all the listed users; a body without it lifts their mutes.
            const bool isMuted = o.value(QLatin1String("isMuted")).toBool();
            QList<qint64> &muted = _muted[groupId];
            for (qint64 id : userIds) {
                // People who are not members, and the owner, are skipped rather than refused.
                // groupById cannot be null here, as runsGroup has already turned unknown groups
                // away.
                if (!_members.value(groupId).contains(id) || id == groupById(groupId)->ownerId)
                    continue;
                // Removing first makes muting repeatable: a member muted twice is in the list
                // once, and one unmute is enough.
                muted.removeAll(id);
                if (isMuted)
                    muted.append(id);
                // The muted member's clients learn it as the group event of their own mute.
                pushTo(id, groupEvent(groupId, caller.userId, 96, QLatin1String(isMuted ? "true" : "false")));
                say(QStringLiteral("GROUP_MUTED %1 %2 %3")
                        .arg(groupId)
                        .arg(id)
                        .arg(QLatin1String(isMuted ? "true" : "false")));
            }
            return FakeResponse::envelope(200);
        });
        serveSignedIn("DELETE", QStringLiteral("/group/members/remove"), [this](const FakeRequest &request,
                                                                                const Account &caller) {
            const auto [groupId, userIds] = groupAndUsers(request, "userIds");
            if (!runsGroup(groupId, caller.userId))
                return refused(QStringLiteral("只有群主和管理员可以移除成员"));
            // Goes through the users one at a time, each with a frame of its own, so a client that
            // handles one removal handles several.
            for (qint64 id : userIds) {
                if (!_members.value(groupId).contains(id) || id == groupById(groupId)->ownerId)
                    continue;
                // Taken off before the frames go out, which is why the removed member needs a
                // separate push: the loop over the remaining members no longer includes them.
                _members[groupId].removeAll(id);
                _muted[groupId].removeAll(id);
                // The member change, to the removed member (whose client drops the conversation) and to the rest.
                const QJsonObject change{{QStringLiteral("changeType"), QStringLiteral("KICK")},
                                         {QStringLiteral("groupId"), groupId},
                                         {QStringLiteral("userIds"), QJsonArray{id}}};
                // The change is itself JSON packed into the frame's content string, so the client
                // has to parse it a second time.
                const QString content = QString::fromUtf8(QJsonDocument(change).toJson(QJsonDocument::Compact));
                const QJsonObject frame = groupEvent(groupId, caller.userId, 99, content);
                pushTo(id, frame);
                for (qint64 member : _members.value(groupId))
                    pushTo(member, frame);
                say(QStringLiteral("GROUP_REMOVED %1 %2").arg(groupId).arg(id));
            }
            return FakeResponse::envelope(200);
        });
    }

    // Names and pictures are looked up at the time of the answer; an unknown group leaves its name
    // empty.
    [[nodiscard]] QJsonObject joinRequestJson(const JoinRequest &r) const
    {
        const Group *g = groupById(r.groupId);
        QJsonObject o;
        o.insert(QStringLiteral("id"), r.id);
        o.insert(QStringLiteral("groupId"), r.groupId);
        o.insert(QStringLiteral("groupName"), g ? g->name : QString());
        o.insert(QStringLiteral("groupHeadImage"), groupAvatarUrl(r.groupId));
        o.insert(QStringLiteral("sendId"), r.fromId);
        o.insert(QStringLiteral("sendNickName"), nameOf(r.fromId));
        o.insert(QStringLiteral("sendHeadImage"), avatarUrl(r.fromId));
        o.insert(QStringLiteral("remark"), r.remark);
        o.insert(QStringLiteral("status"), r.status);
        o.insert(QStringLiteral("createTime"), r.createTime);
        return o;
    }

    // The caller's pending join request of that id: one to a group the caller runs, or the caller's own.
    [[nodiscard]] JoinRequest *pendingJoinRequest(const FakeRequest &request, qint64 callerId, bool asAnswerer)
    {
        // Whether the caller runs the group is judged now, so someone made a manager after the
        // request came in can answer it.
        const qint64 id = request.queryValue(QStringLiteral("id")).toLongLong();
        for (JoinRequest &r : _joinRequests)
            if (r.id == id && r.status == JoinRequest::Pending
                && (asAnswerer ? runsGroup(r.groupId, callerId) : r.fromId == callerId))
                return &r;
        return nullptr;
    }

    // Asking to join a group found by search; its owner and managers see the request and answer it.
    void serveJoinRequests()
    {
        serveSignedIn("POST", QStringLiteral("/group/request/apply"), [this](const FakeRequest &request,
                                                                             const Account &caller) {
            const QJsonObject body = bodyOf(request);
            const qint64 groupId = idOf(body.value(QLatin1String("groupId")));
            if (!groupById(groupId))
                return refused(QStringLiteral("群聊不存在"));
            if (_members.value(groupId).contains(caller.userId))
                return refused(QStringLiteral("你已在该群聊中"));
            JoinRequest *waiting = nullptr;
            for (JoinRequest &r : _joinRequests)
                if (r.groupId == groupId && r.fromId == caller.userId && r.status == JoinRequest::Pending)
                    waiting = &r;
            if (!waiting) {
                // Remark and time are filled in below for new and refreshed requests alike, so the
                // values here are only fillers.
                _joinRequests.append({++_lastJoinRequestId, groupId, caller.userId, QString(), JoinRequest::Pending, 0});
                waiting = &_joinRequests.last();
            }
            waiting->remark = body.value(QLatin1String("remark")).toString();
            waiting->createTime = now();
            say(QStringLiteral("GROUP_JOIN_REQUESTED %1 %2").arg(groupId).arg(caller.userId));
            // The answer always says pending: joining waits for the owner or a manager. No frame
            // is sent to them, so they find the request in the page below.
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("status"), JoinRequest::Pending}});
        });
        // "recv": requests to the groups the caller runs; "send": the caller's own. Newest first.
        serveSignedIn("GET", QStringLiteral("/group/request/page"), [this](const FakeRequest &request,
                                                                           const Account &caller) {
            // Any tab other than "send", a missing one included, counts as received.
            const bool received = request.queryValue(QStringLiteral("tab")) != QLatin1String("send");
            QJsonArray records;
            for (auto it = _joinRequests.crbegin(); it != _joinRequests.crend(); ++it)
                if (received ? runsGroup(it->groupId, caller.userId) : it->fromId == caller.userId)
                    records.append(joinRequestJson(*it));
            // All rows come in one answer, whatever page was asked for, so the total equals the
            // number of records.
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), records},
                                                           {QStringLiteral("total"), records.size()}});
        });
        serveSignedIn("POST", QStringLiteral("/group/request/approve"), [this](const FakeRequest &request,
                                                                               const Account &caller) {
            JoinRequest *r = pendingJoinRequest(request, caller.userId, true);
            if (!r)
                return refused(QStringLiteral("申请不存在或已处理"));
            r->status = JoinRequest::Approved;
            QList<qint64> &members = _members[r->groupId];
            // Guards against a second entry for someone who was invited in while the request was
            // waiting; the request itself is still marked approved.
            if (!members.contains(r->fromId)) {
                members.append(r->fromId);
                _joinedSince[r->fromId].append(r->groupId);
            }
            say(QStringLiteral("GROUP_JOIN_APPROVED %1 %2").arg(r->groupId).arg(r->fromId));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("POST", QStringLiteral("/group/request/reject"), [this](const FakeRequest &request,
                                                                              const Account &caller) {
            JoinRequest *r = pendingJoinRequest(request, caller.userId, true);
            if (!r)
                return refused(QStringLiteral("申请不存在或已处理"));
            r->status = JoinRequest::Rejected;
            say(QStringLiteral("GROUP_JOIN_REJECTED %1 %2").arg(r->groupId).arg(r->fromId));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("POST", QStringLiteral("/group/request/recall"), [this](const FakeRequest &request,
                                                                              const Account &caller) {
            JoinRequest *r = pendingJoinRequest(request, caller.userId, false);
            if (!r)
                return refused(QStringLiteral("申请不存在或已处理"));
            // The row stays and shows as recalled to both sides, while a recalled friend request
            // is deleted.
            r->status = JoinRequest::Recalled;
            return FakeResponse::envelope(200);
        });
    }

    // The owner names and dismisses managers; owner and managers pin a message of the group.
    void serveGroupManagers()
    {
        // Shared by the add and remove routes. Members keep their place in _members; only the
        // manager list of the group changes.
        const auto setManagers = [this](const FakeRequest &request, const Account &caller, bool add) {
            const auto [groupId, userIds] = groupAndUsers(request, "userIds");
            // Managers are part of the Group itself, so a world group is copied on the first such
            // request and the copy changed. The pointer stays good here because nothing below adds
            // a group.
            Group *g = editableGroup(groupId);
            if (!g)
                return refused(QStringLiteral("群聊不存在"));
            if (g->ownerId != caller.userId)
                return refused(QStringLiteral("只有群主可以设置管理员"));
            // Checked in a loop of its own, so one unsuitable id refuses the whole request before
            // any role has changed.
            for (qint64 id : userIds) {
                if (!_members.value(groupId).contains(id) || id == g->ownerId)
                    return refused(QStringLiteral("只能设置群成员为管理员"));
            }
            for (qint64 id : userIds) {
                // Taking the id out first covers both directions: for removal that is all, and for
                // adding it prevents a duplicate.
                g->managers.removeAll(id);
                if (add)
                    g->managers.append(id);
            }
            // The members' clients fetch the group again.
            const QJsonObject frame = groupEvent(groupId, caller.userId, 87, QString());
            for (qint64 member : _members.value(groupId))
                pushTo(member, frame);
            say(QStringLiteral("GROUP_MANAGERS %1 %2").arg(groupId).arg(g->managers.size()));
            return FakeResponse::envelope(200);
        };
        serveSignedIn("POST", QStringLiteral("/group/manager/add"),
                      [setManagers](const FakeRequest &request, const Account &caller) {
            return setManagers(request, caller, true);
        });
        serveSignedIn("DELETE", QStringLiteral("/group/manager/remove"),
                      [setManagers](const FakeRequest &request, const Account &caller) {
            return setManagers(request, caller, false);
        });
        serveSignedInPrefix("POST", QStringLiteral("/group/setTopMessage/"), [this](const FakeRequest &request,
                                                                                    const Account &caller) {
            const qint64 groupId = request.path.section(QLatin1Char('/'), -1).toLongLong();
            if (!groupById(groupId))
                return refused(QStringLiteral("群聊不存在"));
            if (!runsGroup(groupId, caller.userId))
                return refused(QStringLiteral("只有群主和管理员可以置顶消息"));
            // The session id of a group is built from its number, so history, reading rights and
            // delivery all find the same conversation.
            const QString sessionId = QStringLiteral("group_") + QString::number(groupId);
            const qint64 messageId = request.queryValue(QStringLiteral("messageId")).toLongLong();
            // Searched in a copy, so the iterator found stays good independently of later changes
            // to the stored history.
            const QList<Stored> history = _history.value(sessionId);
            const auto m = std::find_if(history.cbegin(), history.cend(), [messageId](const Stored &x) { return x.id == messageId; });
            if (m == history.cend())
                return refused(QStringLiteral("消息不存在"));
            const QString sender = nameOf(m->senderId);
            // One pinned message per group: the insert replaces the previous one. Content and type
            // are copied, so the pin does not follow what happens to the message later.
            _topMessages.insert(groupId, QJsonObject{{QStringLiteral("id"), QString::number(m->id)},
                                                     {QStringLiteral("messageId"), QString::number(m->id)},
                                                     {QStringLiteral("sendNickName"), sender},
                                                     {QStringLiteral("senderName"), sender},
                                                     {QStringLiteral("content"), m->content},
                                                     {QStringLiteral("type"), m->type}});
            // The tip goes to the group, and each member's client fetches the pinned message with the group.
            deliver(sessionId, caller.userId, nameOf(caller.userId) + QStringLiteral(" 置顶了一条消息"), 28);
            say(QStringLiteral("MESSAGE_PINNED %1 %2").arg(groupId).arg(messageId));
            return FakeResponse::envelope(200);
        });
        // No membership lets a group grow in the demo (the active list is empty), so there is nothing to upgrade with.
        serveSignedIn("POST", QStringLiteral("/group/upgradeLevel"), [this](const FakeRequest &, const Account &) {
            return refused(QStringLiteral("没有可用于升级的会员权益"));
        });
    }

    // The owner's and the managers' switches: kept, and shown in the group's info from then on.
    void serveGroupSwitches()
    {
        // The three switch routes share this. The keys passed in are the ones that may be set, so
        // a body cannot plant other fields in the group's info.
        const auto setFlags = [this](const QJsonObject &body, const Account &caller, const char *idKey,
                                     std::initializer_list<const char *> keys) {
            const qint64 groupId = body.value(QLatin1String(idKey)).toInteger();
            if (!groupById(groupId))
                return refused(QStringLiteral("群聊不存在"));
            if (!runsGroup(groupId, caller.userId))
                return refused(QStringLiteral("只有群主和管理员可以修改群设置"));
            // Two collections on purpose: flags keeps all switches ever set, for groupJson, and
            // changed holds those of this request, for the frame and the report.
            QJsonObject &flags = _groupFlags[groupId];
            QJsonObject changed{{QStringLiteral("groupId"), groupId}};
            // Values that are not booleans are ignored, so a partial body changes only what it
            // names.
            for (const char *key : keys)
                if (body.value(QLatin1String(key)).isBool()) {
                    flags.insert(QLatin1String(key), body.value(QLatin1String(key)));
                    changed.insert(QLatin1String(key), body.value(QLatin1String(key)));
                }
            // The members' clients learn it as the service tells them: all-muted as its own event, the
            // other switches as the group's settings.
            const QJsonObject frame =
                changed.contains(QLatin1String("isAllMuted"))
                    ? groupEvent(groupId, caller.userId, 95,
                                 QLatin1String(changed.value(QLatin1String("isAllMuted")).toBool() ? "true" : "false"))
                    : groupEvent(groupId, caller.userId, 88,
                                 QString::fromUtf8(QJsonDocument(changed).toJson(QJsonDocument::Compact)));
            // Goes to each member including the one who switched, so that person's other clients
            // follow along.
            for (qint64 member : _members.value(groupId))
                pushTo(member, frame);
            say(QStringLiteral("GROUP_SET %1 %2")
                    .arg(groupId)
                    .arg(QString::fromUtf8(QJsonDocument(changed).toJson(QJsonDocument::Compact))));
            return FakeResponse::envelope(200);
        };
        serveSignedIn("PUT", QStringLiteral("/group/muted"), [setFlags](const FakeRequest &request, const Account &caller) {
            // The switch arrives as "isMuted" and reads back as the group's "isAllMuted".
            QJsonObject body = request.json().toObject();
            // Copies the value under the name that is stored and shown, which lets the shared
            // function work with one key for both the switch and the group's info.
            body.insert(QStringLiteral("isAllMuted"), body.value(QLatin1String("isMuted")));
            return setFlags(body, caller, "id", {"isAllMuted"});
        });
        serveSignedIn("PUT", QStringLiteral("/group/nickModifySwitch"), [setFlags](const FakeRequest &request,
                                                                                   const Account &caller) {
            return setFlags(request.json().toObject(), caller, "groupId", {"isForbidModifyNick"});
        });
        serveSignedIn("PUT", QStringLiteral("/group/updateGroupSetting"), [setFlags](const FakeRequest &request,
                                                                                     const Account &caller) {
            return setFlags(request.json().toObject(), caller, "groupId",
                            {"isAllowInvite", "isAllowShareCard", "isApply", "isForbidForward", "isForbidSave",
                             "isForbidCollect", "isForbidViewMembers", "isForbidAddFriend", "isCloseMemberChangeNotice",
                             "isAllowSearchGroup"});
        });
        serveSignedIn("PUT", QStringLiteral("/group/notice/top"), [this](const FakeRequest &request, const Account &caller) {
            const QJsonObject body = request.json().toObject();
            const qint64 groupId = body.value(QLatin1String("groupId")).toInteger();
            const Group *g = groupById(groupId);
            // A group without a notice has nothing to pin and is answered like an unknown one.
            if (!g || g->notice.isEmpty())
                return refused(QStringLiteral("公告不存在"));
            if (!runsGroup(groupId, caller.userId))
                return refused(QStringLiteral("只有群主和管理员可以置顶公告"));
            // Kept apart from the notice text, as a set of group ids; the notice list reads it for
            // its isTop field.
            if (body.value(QLatin1String("isTop")).toBool())
                _pinnedNotices.insert(groupId);
            else
                _pinnedNotices.remove(groupId);
            return FakeResponse::envelope(200);
        });
        serveSignedInPrefix("DELETE", QStringLiteral("/group/notice/delete/"), [this](const FakeRequest &request,
                                                                                      const Account &caller) {
            // The group is the second segment from the end: "/group/notice/delete/301/3010" gives
            // 301. The last one is not needed, because a group has a single notice.
            const qint64 groupId = request.path.section(QLatin1Char('/'), -2, -2).toLongLong();
            Group *g = editableGroup(groupId);
            if (!g || g->notice.isEmpty())
                return refused(QStringLiteral("公告不存在"));
            if (!runsGroup(groupId, caller.userId))
                return refused(QStringLiteral("只有群主和管理员可以删除公告"));
            // An empty text means no notice. The pin is removed with it, so that a notice
            // published later does not start out pinned.
            g->notice.clear();
            _pinnedNotices.remove(groupId);
            return FakeResponse::envelope(200);
        });
    }

    // The group settings page's writes: accepted, so its rows can be tried; the world itself stays as it is.
    void serveGroupSettings()
    {
        // These requests succeed without changing or reporting anything, so the client's next
        // fetch shows the old values again.
        const auto accepted = [](const FakeRequest &) { return FakeResponse::envelope(200); };
        _service.on("PUT", QStringLiteral("/group/modify"), accepted);
        _service.on("PUT", QStringLiteral("/group/members/remarkNickName"), accepted);
        _service.onPrefix("DELETE", QStringLiteral("/group/quit/"), accepted);
        _service.onPrefix("DELETE", QStringLiteral("/group/delete/"), accepted);
        _service.onPrefix("POST", QStringLiteral("/group/join/"), accepted);
        _service.on("GET", QStringLiteral("/vip/commodity/active"),
                    [](const FakeRequest &) { return FakeResponse::envelope(200, QJsonArray()); });
    }

    // The world's groups, as changed since the service started, and those created since.
    [[nodiscard]] const Group *groupById(qint64 id) const
    {
        // The edited copy is asked first, because the world still holds the unedited group under
        // the same id. The result points into a container and should not be kept across changes to
        // the groups.
        if (const auto edited = _editedWorldGroups.constFind(id); edited != _editedWorldGroups.cend())
            return &*edited;
        if (const Group *g = _world.group(id))
            return g;
        return createdGroup(id);
    }
    [[nodiscard]] QList<Group> allGroups() const
    {
        // World groups keep their scripted order, each in its current state, and the created ones
        // follow in order of creation. These are copies, so changing them has no effect;
        // editableGroup is for that.
        QList<Group> out;
        for (const Group &g : _world.groups)
            out.append(*groupById(g.id));
        return out + _created;
    }
    // A group to change: a world group is copied on its first change, and the copy changes from then on.
    [[nodiscard]] Group *editableGroup(qint64 id)
    {
        // Created groups belong to this service and are changed in place. For world groups the
        // copy is made once, on the first call, even if the caller then refuses the request.
        if (Group *g = createdGroup(id))
            return g;
        if (const auto edited = _editedWorldGroups.find(id); edited != _editedWorldGroups.end())
            return &*edited;
        // insert returns an iterator to the stored copy, so the pointer leads to the group that
        // groupById will find from now on, not to a temporary.
        if (const Group *g = _world.group(id))
            return &*_editedWorldGroups.insert(id, *g);
        return nullptr;
    }
    // Ids of created groups start at 301 and go up, and a group is not taken out of the list
    // again, so a plain search finds at most one.
    [[nodiscard]] Group *createdGroup(qint64 id)
    {
        for (Group &g : _created)
            if (g.id == id)
                return &g;
        return nullptr;
    }
    [[nodiscard]] const Group *createdGroup(qint64 id) const
    {
        for (const Group &g : _created)
            if (g.id == id)
                return &g;
        return nullptr;
    }

    // Groups created while the service runs join the world: invitations, notices and their chat follow.
    void serveGroupCreation()
    {
        serveSignedIn("POST", QStringLiteral("/group/create"), [this](const FakeRequest &request, const Account &caller) {
            // The name is required and trimmed; the members are optional, and a group may consist
            // of its creator alone.
            const QJsonObject body = request.json().toObject();
            const QString name = body.value(QStringLiteral("name")).toString().trimmed();
            if (name.isEmpty())
                return refused(QStringLiteral("请输入群聊名称"));
            Group g;
            g.id = ++_lastGroupId;
            g.name = name;
            // Far from the theme's colours and the world's other avatars, one per new group.
            g.colour = 0x7d3c98 + QRgb(g.id - 301) * 0x000b00;
            // The creator is owner and first member, whether or not the body lists them.
            g.ownerId = caller.userId;
            g.members = {caller.userId};
            // Ids the world does not know and repeated ones are dropped silently. Each member that
            // is kept can therefore be dereferenced as a person in the member list.
            for (const QJsonValue &id : body.value(QStringLiteral("memberIds")).toArray()) {
                const qint64 member = idOf(id);
                if (_world.person(member) && !g.members.contains(member))
                    g.members.append(member);
            }
            _created.append(g);
            // The live membership needs its own entry; without it the creator would not count as a
            // member and could neither read nor write in the group.
            _members.insert(g.id, g.members);
            say(QStringLiteral("GROUP_CREATED %1 %2").arg(g.id).arg(name));
            return FakeResponse::envelope(200, groupJson(g));
        });
        // The newest notice is the group's notice; owner and managers publish.
        serveSignedIn("POST", QStringLiteral("/group/notice/publish"), [this](const FakeRequest &request,
                                                                              const Account &caller) {
            const QJsonObject body = request.json().toObject();
            const qint64 groupId = body.value(QStringLiteral("groupId")).toInteger();
            Group *g = editableGroup(groupId);
            if (!g)
                return refused(QStringLiteral("群聊不存在"));
            // Tested on the group just fetched, which is already the changeable one, so managers
            // named during this run may publish.
            if (g->ownerId != caller.userId && !g->managers.contains(caller.userId))
                return refused(QStringLiteral("只有群主和管理员可以发布公告"));
            // Replaces the previous notice. An empty text is accepted and has the effect of there
            // being none.
            g->notice = body.value(QStringLiteral("content")).toString();
            // Stored beside the group, since Group has the text but the time comes from here;
            // groups without an entry show their notice as a day old.
            _noticeTimes.insert(g->id, now());
            say(QStringLiteral("NOTICE_PUBLISHED %1 %2").arg(g->id).arg(g->notice));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("id"), g->id * 10},
                                                           {QStringLiteral("content"), g->notice},
                                                           {QStringLiteral("createTime"), _noticeTimes.value(g->id)}});
        });
    }

    [[nodiscard]] QJsonObject messageJson(const QString &sessionId, const Stored &m) const
    {
        // One message in the form that history, send answers and frames share. The numeric id is
        // repeated as text under messageId.
        QJsonObject o;
        o.insert(QStringLiteral("id"), m.id);
        o.insert(QStringLiteral("messageId"), QString::number(m.id));
        o.insert(QStringLiteral("seqNo"), m.seqNo);
        o.insert(QStringLiteral("sessionId"), sessionId);
        o.insert(QStringLiteral("sendId"), m.senderId);
        if (sessionId.startsWith(QLatin1String("group_"))) {
            // The six characters of "group_" are cut off, and the rest is the group's number.
            o.insert(QStringLiteral("groupId"), sessionId.mid(6).toLongLong());
        } else if (sessionId.startsWith(QLatin1String("p2p_"))) {
            // A private session id holds both users, and the receiver is whichever is not the
            // sender. For "p2p_10001_10002" and sender 10001 that is 10002, and for sender 10002
            // it is 10001. value() yields an empty string, not a failure, if a part is missing.
            const QStringList ids = sessionId.mid(4).split(QLatin1Char('_'));
            o.insert(QStringLiteral("recvId"), ids.value(0).toLongLong() == m.senderId ? ids.value(1).toLongLong()
                                                                                        : ids.value(0).toLongLong());
        } else {
            // Neither group nor private is left as the system conversation, which belongs to the
            // main account.
            o.insert(QStringLiteral("recvId"), _world.self.id);
        }
        o.insert(QStringLiteral("type"), m.type);
        o.insert(QStringLiteral("content"), m.content);
        o.insert(QStringLiteral("sendTime"), m.sendTime);
        o.insert(QStringLiteral("isRead"), m.read);
        // A sender the world does not know, such as 0 in system messages, is sent without a name
        // and picture.
        if (const Person *p = _world.person(m.senderId)) {
            o.insert(QStringLiteral("sendNickName"), p->name);
            o.insert(QStringLiteral("sendHeadImage"), avatarUrl(p->id));
        }
        return o;
    }

    // Appends to the conversation and tells every signed-in client.
    // The reader has read the writer's messages of a private chat: they are marked, and the writer's
    // clients get the read mark.
    void markReadBy(const QString &sessionId, qint64 reader, qint64 writer)
    {
        // Marks the writer's messages in the stored history, so a later fetch shows them as read
        // too. All earlier ones are marked as well, since reading a chat covers what stands above.
        for (Stored &m : _history[sessionId])
            if (m.senderId == writer)
                m.read = true;
        // Type 11 is the read mark. It runs from reader to writer, which is the opposite direction
        // of the messages it is about, and it is not stored.
        QJsonObject data;
        data.insert(QStringLiteral("type"), 11);
        data.insert(QStringLiteral("sendId"), reader);
        data.insert(QStringLiteral("recvId"), writer);
        data.insert(QStringLiteral("sessionId"), sessionId);
        data.insert(QStringLiteral("content"), QString());
        data.insert(QStringLiteral("sendTime"), now());
        pushTo(writer, QJsonObject{{QStringLiteral("cmd"), 3}, {QStringLiteral("data"), data}});
    }

    void deliver(const QString &sessionId, qint64 senderId, const QString &text, int type = Text)
    {
        // Appends a message and sends it to the sockets of all who may read the conversation, the
        // sender's own included. The stored copy comes first, so a client that fetches the history
        // on receiving the frame finds it there.
        QList<Stored> &list = _history[sessionId];
        list.append({++_lastId, list.size() + 1, senderId, type, text, now()});
        QJsonObject frame;
        // Command 4 carries group messages and 3 private ones.
        frame.insert(QStringLiteral("cmd"), sessionId.startsWith(QLatin1String("group_")) ? 4 : 3);
        frame.insert(QStringLiteral("data"), messageJson(sessionId, list.last()));
        for (qint64 id : readersOf(sessionId))
            pushTo(id, frame);
    }

    // Who may read a conversation: a group's members, a private one's two users, the system one's owner.
    [[nodiscard]] QList<qint64> readersOf(const QString &sessionId) const
    {
        // This is the check behind history, recall, forwarding and collecting. A group that does
        // not exist has no readers, so nobody gets past those checks with an invented id.
        if (sessionId.startsWith(QLatin1String("group_"))) {
            const Group *g = groupById(sessionId.mid(6).toLongLong());
            return g ? _members.value(g->id) : QList<qint64>();
        }
        // The two users are read out of the session id itself, whether or not they are still
        // friends, so former friends can still see their old messages.
        if (sessionId.startsWith(QLatin1String("p2p_"))) {
            QList<qint64> ids;
            for (const QString &id : sessionId.mid(4).split(QLatin1Char('_')))
                ids.append(id.toLongLong());
            return ids;
        }
        return {_world.self.id};
    }

    // To every socket signed in as that user; a user of the world who is not an account has none.
    void pushTo(qint64 userId, const QJsonObject &frame)
    {
        // Encoded once and sent to each matching socket, as one user may have several clients
        // connected.
        const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
        for (auto it = _sockets.cbegin(); it != _sockets.cend(); ++it)
            if (it.value() == userId)
                it.key()->sendTextMessage(text);
    }

    [[nodiscard]] QString replyTo(const QString &text)
    {
        // Anything that looks like a question, by a Western or Chinese question mark or the
        // particle 吗, gets the same evasive answer.
        if (text.contains(QLatin1Char('?')) || text.contains(QStringLiteral("？")) || text.contains(QStringLiteral("吗")))
            return QStringLiteral("我想想，晚点告诉你 🤔");
        static const QStringList replies = {QStringLiteral("收到 👌"), QStringLiteral("哈哈，好的"),
                                            QStringLiteral("没问题！"), QStringLiteral("嗯嗯，明白了"),
                                            QStringLiteral("好呀 😊")};
        // Takes the five phrases in turn, whoever is asked, so replies are predictable: the sixth
        // is the first again.
        return replies.at(_replies++ % replies.size());
    }

    void serveMessages()
    {
        // Shared by both history routes. It works in two directions: afterSeqNo fetches what is
        // newer than a known message, and minId pages back to older ones.
        const auto history = [this](const FakeRequest &request) {
            const std::optional<Account> caller = callerOf(request);
            if (!caller)
                return expired();
            const QString sessionId = request.queryValue(QStringLiteral("sessionId"));
            if (sessionId.startsWith(QLatin1String("group_")) && createdGroup(sessionId.mid(6).toLongLong()))
                say(QStringLiteral("HISTORY ") + sessionId);
            // Nobody reads a conversation they are not in.
            const QList<Stored> list = readersOf(sessionId).contains(caller->userId) ? _history.value(sessionId)
                                                                                      : QList<Stored>();
            // If both are given, afterSeqNo decides and minId is ignored. With neither, the newest
            // page is returned.
            const QString after = request.queryValue(QStringLiteral("afterSeqNo"));
            const QString before = request.queryValue(QStringLiteral("minId"));
            // Kept between 1 and 100. A missing limit reads as 0 and therefore gives a single
            // message, not all of them.
            const int limit = qBound(1, request.queryValue(QStringLiteral("limit")).toInt(), 100);
            QList<Stored> page;
            for (const Stored &m : list) {
                if (!after.isEmpty() ? m.seqNo > after.toLongLong()
                                     : (before.isEmpty() || m.id < before.toLongLong()))
                    page.append(m);
            }
            // Cuts from the front, so the newest of the matching messages remain. With 30 messages
            // and a limit of 20 the first page has numbers 11 to 30; asking again with the id of
            // number 11 as minId gives 1 to 10. Catching up by afterSeqNo is not cut, so no
            // message is missed.
            if (after.isEmpty() && page.size() > limit)
                page = page.mid(page.size() - limit);
            QJsonArray out;
            for (const Stored &m : page)
                out.append(messageJson(request.queryValue(QStringLiteral("sessionId")), m));
            return FakeResponse::envelope(200, out);
        };
        _service.on("GET", QStringLiteral("/message/history"), history);
        // A small group's chat asks for its page with the senders beside it; the messages are the same.
        _service.on("GET", QStringLiteral("/message/history-with-sender"), [history](const FakeRequest &request) {
            // Runs the plain history and repacks its answer, so rights and paging are the same.
            // Refusals have no array as data and are passed on unchanged.
            const FakeResponse page = history(request);
            const QJsonObject envelope = QJsonDocument::fromJson(page.body).object();
            const QJsonValue messages = envelope.value(QLatin1String("data"));
            if (!messages.isArray())
                return page;
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("messages"), messages}});
        });
        // A friend answers a second later; in a group, the first member who is not you.
        _service.on("POST", QStringLiteral("/message/send"), [this](const FakeRequest &request) {
            const std::optional<Account> caller = callerOf(request);
            if (!caller)
                return expired();
            const qint64 me = caller->userId;
            // The body has to be encrypted; plain JSON is refused here.
            const std::optional<QJsonValue> body = request.decryptedJson();
            if (!body || !body->isObject())
                return refused(QStringLiteral("消息格式错误"));
            const QJsonObject o = body->toObject();
            const QString content = o.value(QLatin1String("content")).toString();
            const int type = o.value(QLatin1String("type")).toInt();
            QString sessionId;
            qint64 replier = 0;
            // A group id other than 0 makes it a group message, even if a receiver is given as
            // well.
            if (const qint64 groupId = o.value(QLatin1String("groupId")).toInteger(); groupId != 0) {
                const Group *g = groupById(groupId);
                if (!g || !_members.value(g->id).contains(me)) {
                    say(QStringLiteral("SEND_REFUSED %1 group_%2").arg(me).arg(groupId));
                    return refused(QStringLiteral("你不在该群聊中"));
                }
                sessionId = QStringLiteral("group_") + QString::number(groupId);
                // The loop runs on to the end, but the test for an empty replier keeps the first
                // match.
                for (qint64 id : _members.value(g->id))
                    if (id != me && !replier)
                        replier = id;
            } else {
                const qint64 to = o.value(QLatin1String("recvId")).toInteger();
                // Writing to oneself is refused with the same text as writing to a stranger. The
                // report names both users, so a refused message can be told from a lost one.
                if (to == me || !areFriends(me, to)) {
                    say(QStringLiteral("SEND_REFUSED %1 %2").arg(me).arg(to));
                    return refused(QStringLiteral("对方不是你的好友"));
                }
                sessionId = privateSessionId(me, to);
                replier = to;
            }
            QList<Stored> &list = _history[sessionId];
            list.append({++_lastId, list.size() + 1, me, type, content, now()});
            // The finished message, with its id and sequence number, is both the answer to the
            // sender and what the other account's sockets receive, so the two clients agree on it.
            const QJsonObject sent = messageJson(sessionId, list.last());
            say(QStringLiteral("SENT ") + sessionId);
            // Another account is a person at another client: it gets the text, and nobody answers for it.
            if (const auto other = std::find_if(_accounts.cbegin(), _accounts.cend(),
                                                [replier](const Account &a) { return a.userId == replier; });
                other != _accounts.cend() && !sessionId.startsWith(QLatin1String("group_"))) {
                pushTo(replier, QJsonObject{{QStringLiteral("cmd"), 3}, {QStringLiteral("data"), sent}});
                return FakeResponse::envelope(200, sent);
            }
            // Only text is looked at for a question. Pictures, files and the rest get a plain
            // acknowledgement and do not advance the rotation.
            const QString reply = type == Text ? replyTo(content) : QStringLiteral("收到啦 👍");
            // Everything the reply needs is captured by value, as the request is long over when
            // the timer fires. _alive as context cancels the reply if the service is destroyed
            // within that second.
            QTimer::singleShot(1000, &_alive, [this, sessionId, replier, reply, me]() {
                // A friend reads before answering, and the sender's client is told, as the service does.
                if (sessionId.startsWith(QLatin1String("p2p_")))
                    markReadBy(sessionId, replier, me);
                deliver(sessionId, replier, reply);
                say(QStringLiteral("REPLIED ") + sessionId);
            });
            return FakeResponse::envelope(200, sent);
        });
    }

    // What a user does to messages besides sending them: recall, favourites and stickers; and the
    // texts of the agreements.
    void serveMessageActions()
    {
        // The sender recalls within two minutes; the chat's readers are told, and the history keeps the recall.
        serveSignedInPrefix("DELETE", QStringLiteral("/message/recall/"), [this](const FakeRequest &request,
                                                                                 const Account &caller) {
            // Kept as text, because it is stored and sent as the content of the recall message
            // below.
            const QString id = request.path.section(QLatin1Char('/'), -1);
            const QString sessionId = request.queryValue(QStringLiteral("sessionId"));
            QList<Stored> &list = _history[sessionId];
            const auto it = std::find_if(list.cbegin(), list.cend(),
                                         [&id](const Stored &m) { return QString::number(m.id) == id; });
            // An unknown message and a conversation the caller is not in give the same answer, so
            // the refusal does not tell whether the message exists.
            if (it == list.cend() || !readersOf(sessionId).contains(caller.userId))
                return refused(QStringLiteral("消息不存在"));
            if (it->senderId != caller.userId)
                return refused(QStringLiteral("只能撤回自己发送的消息"));
            // Exactly 120000 milliseconds is still allowed, one more is not. The time is the
            // stored one, so the client's clock plays no part.
            if (now() - it->sendTime > kRecallWindowMs)
                return refused(QStringLiteral("消息发送超过2分钟，无法撤回"));
            // The original stays, and a message of type Recall that names it in its content is
            // added. A client that was offline thus learns of it when it catches up by sequence
            // number. The iterator found above must not be used after this append.
            list.append({++_lastId, list.size() + 1, caller.userId, Recall, id, now()});
            const QJsonObject frame{{QStringLiteral("cmd"), sessionId.startsWith(QLatin1String("group_")) ? 4 : 3},
                                    {QStringLiteral("data"), messageJson(sessionId, list.last())}};
            for (qint64 reader : readersOf(sessionId))
                pushTo(reader, frame);
            say(QStringLiteral("RECALLED %1 %2").arg(sessionId, id));
            return FakeResponse::envelope(200, QJsonValue::Null);
        });
        // Messages the caller can read, merged into one chat record per target chat.
        serveSignedIn("POST", QStringLiteral("/message/forward/merge"), [this](const FakeRequest &request,
                                                                              const Account &caller) {
            const QJsonObject body = request.decryptedJson().value_or(request.json()).toObject();
            QJsonArray items;
            QStringList preview;
            // Follows the order of the ids in the request, not the order in which the messages
            // were sent. Unknown ids and those in chats the caller cannot read are left out
            // without an error.
            for (const QJsonValue &id : body.value(QLatin1String("messageIds")).toArray()) {
                const qint64 wanted = id.isString() ? id.toString().toLongLong() : id.toInteger();
                // The request gives ids without their conversations, so all histories are
                // searched. Those the caller is not a reader of are skipped before their messages
                // are looked at.
                for (auto it = _history.cbegin(); it != _history.cend(); ++it) {
                    if (!readersOf(it.key()).contains(caller.userId))
                        continue;
                    for (const Stored &m : it.value()) {
                        if (m.id != wanted)
                            continue;
                        const QString sender = nameOf(m.senderId);
                        items.append(QJsonObject{{QStringLiteral("sendNickName"), sender},
                                                 {QStringLiteral("content"), m.content},
                                                 {QStringLiteral("type"), m.type},
                                                 {QStringLiteral("sendTime"), m.sendTime}});
                        // The first three messages make up the preview, and anything that is not
                        // text appears as a placeholder.
                        if (preview.size() < 3)
                            preview << sender + QStringLiteral(": ") + (m.type == Text ? m.content : QStringLiteral("[消息]"));
                    }
                }
            }
            // Refused only if no message at all was found, before anything is written to a target.
            if (items.isEmpty())
                return refused(QStringLiteral("没有可转发的消息"));
            const QJsonObject record{{QStringLiteral("title"), QStringLiteral("聊天记录")},
                                     {QStringLiteral("count"), items.size()},
                                     {QStringLiteral("items"), items},
                                     {QStringLiteral("preview"), QJsonArray::fromStringList(preview)}};
            // The record is packed into one string, since a message's content is text; the client
            // parses it again to show the merged chat.
            const QString content = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
            QJsonArray results;
            int forwarded = 0;
            // Each target is handled separately and gets its own result in request order, so a
            // failure in one does not hold back the others.
            for (const QJsonValue &t : body.value(QLatin1String("targets")).toArray()) {
                const QJsonObject target = t.toObject();
                const qint64 to = target.value(QLatin1String("targetId")).toInteger();
                const bool group = target.value(QLatin1String("chatType")).toString() == QLatin1String("GROUP");
                const QString sessionId = group ? QStringLiteral("group_") + QString::number(to) : privateSessionId(caller.userId, to);
                if (!readersOf(sessionId).contains(caller.userId) && !(!group && areFriends(caller.userId, to))) {
                    results.append(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("reason"), QStringLiteral("不在该会话中")}});
                    continue;
                }
                QList<Stored> &list = _history[sessionId];
                list.append({++_lastId, list.size() + 1, caller.userId, ForwardRecord, content, now()});
                QJsonObject message = messageJson(sessionId, list.last());
                message.insert(QStringLiteral("sessionId"), sessionId);
                results.append(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("message"), message}});
                ++forwarded;
                say(QStringLiteral("MERGED %1 %2").arg(sessionId).arg(items.size()));
            }
            // Every target adds one result, so the failures are the results minus the successes:
            // three targets with two delivered gives a fail count of 1.
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("results"), results},
                                                           {QStringLiteral("successCount"), forwarded},
                                                           {QStringLiteral("failCount"), results.size() - forwarded}});
        });
        // Collecting keeps a copy of a message the caller can read; removing goes by its id.
        serveSignedIn("PUT", QStringLiteral("/message/collect/toggle"), [this](const FakeRequest &request,
                                                                             const Account &caller) {
            const QJsonObject body = request.decryptedJson().value_or(request.json()).toObject();
            const QJsonValue id = body.value(QLatin1String("messageId"));
            const qint64 messageId = id.isString() ? id.toString().toLongLong() : id.toInteger();
            const QString sessionId = body.value(QLatin1String("sessionId")).toString();
            QList<QJsonObject> &mine = _favorites[caller.userId];
            // Favorites are matched by the message's id, not by the id of the favorite record.
            const auto held = [messageId](const QJsonObject &f) {
                return f.value(QLatin1String("messageId")).toInteger() == messageId;
            };
            // Handled before the reading rights, because a favorite is the account's own copy and
            // can be dropped even after leaving the chat.
            if (!body.value(QLatin1String("collected")).toBool()) {
                if (mine.removeIf(held) == 0)
                    return refused(QStringLiteral("收藏不存在"));
                say(QStringLiteral("UNCOLLECTED %1").arg(messageId));
                return FakeResponse::envelope(200, QJsonValue::Null);
            }
            // Collecting the same message again succeeds without adding a second copy, so a
            // repeated tap does no harm.
            if (std::any_of(mine.cbegin(), mine.cend(), held))
                return FakeResponse::envelope(200, QJsonValue::Null);
            if (!readersOf(sessionId).contains(caller.userId))
                return refused(QStringLiteral("消息不存在"));
            for (const Stored &m : _history.value(sessionId)) {
                if (m.id != messageId)
                    continue;
                // Stores a copy, so the favorite outlasts whatever happens in the chat. Prepending
                // keeps the list newest first, which the page route relies on.
                mine.prepend(favoriteJson(m.id, sessionId, m.type, m.content, m.senderId, now()));
                say(QStringLiteral("COLLECTED %1").arg(messageId));
                return FakeResponse::envelope(200, QJsonValue::Null);
            }
            return refused(QStringLiteral("消息不存在"));
        });
        serveSignedIn("GET", QStringLiteral("/message/collect/page"), [this](const FakeRequest &request,
                                                                            const Account &caller) {
            const QList<QJsonObject> &mine = _favorites[caller.userId];
            // Missing values become 1 instead of 0, which keeps the arithmetic below in range.
            const int size = qMax(1, request.queryValue(QStringLiteral("pageSize")).toInt());
            const int page = qMax(1, request.queryValue(QStringLiteral("pageNo")).toInt());
            QJsonArray records;
            // Pages count from 1. With 35 favorites, page 2 of size 20 covers positions 20 to 34,
            // because qMin stops at the end; a page beyond the end is empty, and the total still
            // says 35.
            for (int i = (page - 1) * size; i < qMin(int(mine.size()), page * size); ++i)
                records.append(mine.at(i));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), records},
                                                           {QStringLiteral("total"), int(mine.size())}});
        });
        serveSignedIn("GET", QStringLiteral("/user/sticker/list"), [this](const FakeRequest &request, const Account &caller) {
            const QList<QJsonObject> &mine = _stickers[caller.userId];
            // Paged like the favorites: missing values count as 1, and a page past the end is
            // empty.
            const int size = qMax(1, request.queryValue(QStringLiteral("pageSize")).toInt());
            const int page = qMax(1, request.queryValue(QStringLiteral("pageNo")).toInt());
            QJsonArray records;
            for (int i = (page - 1) * size; i < qMin(int(mine.size()), page * size); ++i)
                records.append(mine.at(i));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), records},
                                                           {QStringLiteral("total"), int(mine.size())}});
        });
        serveSignedIn("POST", QStringLiteral("/user/sticker/save"), [this](const FakeRequest &request, const Account &caller) {
            // The record is kept as the client sent it, with all its fields; an image address is
            // the one thing required, and the service adds its own id, replacing any the client
            // supplied.
            QJsonObject record = request.json().toObject();
            if (record.value(QLatin1String("imageUrl")).toString().isEmpty())
                return refused(QStringLiteral("表情图片不能为空"));
            record.insert(QStringLiteral("id"), ++_lastStickerId);
            _stickers[caller.userId].prepend(record);
            return FakeResponse::envelope(200, record);
        });
        // A sticker from a message: the message's picture joins the collector's own stickers.
        serveSignedIn("POST", QStringLiteral("/user/sticker/collect"), [this](const FakeRequest &request, const Account &caller) {
            // The message content is JSON held in a string of the JSON body, so it is parsed
            // twice. Content that is not JSON yields an empty object and ends in the refusal
            // below.
            const QJsonObject content =
                QJsonDocument::fromJson(request.json().toObject().value(QLatin1String("content")).toString().toUtf8()).object();
            QString url;
            // The keys are tried in this order and the first non-empty one wins, since different
            // kinds of message name their picture differently.
            for (const char *key : {"imageUrl", "url", "originUrl", "thumbUrl"})
                if (url.isEmpty())
                    url = content.value(QLatin1String(key)).toString();
            if (url.isEmpty())
                return refused(QStringLiteral("表情内容无效"));
            QJsonObject record{{QStringLiteral("id"), ++_lastStickerId},
                               {QStringLiteral("name"), QStringLiteral("收藏的表情")},
                               {QStringLiteral("imageUrl"), url},
                               {QStringLiteral("thumbUrl"), content.value(QLatin1String("thumbUrl")).toString(url)}};
            // The size is passed on only if the message states it; a made-up value would distort
            // the sticker.
            for (const char *key : {"width", "height"})
                if (content.contains(QLatin1String(key)))
                    record.insert(QLatin1String(key), content.value(QLatin1String(key)));
            _stickers[caller.userId].prepend(record);
            return FakeResponse::envelope(200, record);
        });
        serveSignedInPrefix("DELETE", QStringLiteral("/user/sticker/delete/"), [this](const FakeRequest &request,
                                                                                      const Account &caller) {
            const qint64 id = request.path.section(QLatin1Char('/'), -1).toLongLong();
            // Searches the caller's own stickers only, so another account's sticker id counts as
            // not found.
            const qsizetype removed = _stickers[caller.userId].removeIf(
                [id](const QJsonObject &r) { return r.value(QLatin1String("id")).toInteger() == id; });
            return removed > 0 ? FakeResponse::envelope(200, QJsonValue::Null) : refused(QStringLiteral("表情不存在"));
        });
        // The agreement pages read their text by key; the demo's are short and say they are the demo's.
        _service.on("GET", QStringLiteral("/systemConfig/getValueByKey"), [](const FakeRequest &request) {
            const QString key = request.queryValue(QStringLiteral("key"));
            return FakeResponse::envelope(
                200, QStringLiteral("<p>这是演示环境的%1。</p><p>演示中的人物、群聊和消息均为虚构，不会发送到任何真实服务。</p>")
                         .arg(key.contains(QLatin1String("PRIVACY"), Qt::CaseInsensitive) ? QStringLiteral("隐私政策")
                                                                                          : QStringLiteral("用户协议")));
        });
    }

    void serveFiles()
    {
        // Older than any build, so nothing offers an update; the review switch stays off.
        _service.on("GET", QStringLiteral("/check/version/linux.json"), [](const FakeRequest &) {
            return FakeResponse::json(QJsonObject{{QStringLiteral("version"), QStringLiteral("0.0.1")},
                                                  {QStringLiteral("log"), QString()},
                                                  {QStringLiteral("url"), QString()},
                                                  {QStringLiteral("isbuild"), QStringLiteral("0")},
                                                  {QStringLiteral("review_version"), QString()}});
        });
        _service.onPrefix("GET", QStringLiteral("/avatar/"), [this](const FakeRequest &request) {
            // Takes the file name and cuts it at the first dot: "/avatar/group-301.png" becomes
            // "group-301", and "/avatar/10008.png" becomes "10008".
            const QString name = request.path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
            // What an unknown name gets, the system conversation's "system" among them, so this
            // route returns a picture in any case instead of an error.
            QString label = QStringLiteral("系");
            QRgb colour = 0x5f6b7a;
            if (name.startsWith(QLatin1String("group-"))) {
                if (const Group *g = groupById(name.mid(6).toLongLong())) {
                    label = g->name;
                    colour = g->colour;
                }
            } else if (const Person *p = _world.person(name.toLongLong())) {
                label = p->name;
                colour = p->colour;
            } else {
                // People who only sent a friend request are not in the world's list, so their
                // letter and colour come from the request.
                for (const FriendRequest &r : _world.requests + QList<FriendRequest>{_world.liveRequest})
                    if (r.fromId == name.toLongLong()) {
                        label = r.name;
                        colour = r.colour;
                    }
            }
            return cached(FakeResponse::text(avatarPng(label, colour), QByteArrayLiteral("image/png")));
        });
        // Made once: a clip takes GStreamer a moment.
        for (const Clip &c : _world.clips)
            _clips.insert(c.name, c.playable ? clipWebm(c.ground, c.ball, QSize(c.width, c.height), c.frames) : brokenVideo());
        // The order of the tests matters: a still of a video also ends in ".webm", and a poster
        // also ends in ".png", so the special cases have to come before the general ones.
        _service.onPrefix("GET", QStringLiteral("/media/"), [this](const FakeRequest &request) {
            const QString name = request.path.section(QLatin1Char('/'), -1);
            if (name.endsWith(QLatin1String(".webm"))
                && request.queryValue(QStringLiteral("x-oss-process")).startsWith(QLatin1String("video/snapshot"))) {
                // The storage's still of a video, which the feed asks for as a cover: the clip's poster.
                const Clip *c = _world.clip(name.chopped(5));
                if (!c)
                    return FakeResponse::empty(404);
                return cached(FakeResponse::text(clipPosterPng(c->ground, c->ball, QSize(c->width, c->height)),
                                                 QByteArrayLiteral("image/png")));
            }
            if (name.endsWith(QLatin1String(".webm"))) {
                // A line per fetch, so a run can tell a second viewing came from the client's cache.
                const QByteArray range = request.header("range");
                say(QStringLiteral("VIDEO_GET ") + request.path + QLatin1Char(' ')
                    + (range.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(range)));
                // The five characters of ".webm" are cut off to get the clip's name. An unknown
                // name gives empty bytes and a 404.
                const QByteArray bytes = _clips.value(name.chopped(5));
                if (bytes.isEmpty())
                    return FakeResponse::empty(404);
                // Never marked fresh: a fetch the client makes again reaches the service.
                return testing::rangedFile(request, bytes, QByteArrayLiteral("video/webm"));
            }
            // The suffix is eleven characters long. If no clip has the remaining name, the request
            // falls through to the pictures below and is drawn like any other photo.
            if (name.endsWith(QLatin1String("-poster.png"))) {
                if (const Clip *c = _world.clip(name.chopped(11)))
                    return cached(FakeResponse::text(clipPosterPng(c->ground, c->ball, QSize(c->width, c->height)),
                                                     QByteArrayLiteral("image/png")));
            }
            if (name == QLatin1String("voice.wav")) {
                // A line per fetch, so a run can tell a voice note was played.
                say(QStringLiteral("VOICE_GET ") + request.path);
                return cached(FakeResponse::text(voiceWav(6), QByteArrayLiteral("audio/wav")));
            }
            if (name == QLatin1String("api-notes.txt"))
                return cached(FakeResponse::text(notesText()));
            if (!name.endsWith(QLatin1String(".png")))
                return FakeResponse::empty(404);
            // The thumbnail is a smaller drawing under the same name, chosen by the query, so a
            // message needs only one picture address.
            const bool thumb = request.queryValue(QStringLiteral("thumb")) == QLatin1String("1");
            const QSize size = thumb ? QSize(240, 160) : QSize(640, 420);
            // Any other name ending in ".png" gets a picture made from that name, so scripted
            // messages can name pictures freely without a file behind them.
            return cached(FakeResponse::text(photoPng(name, size), QByteArrayLiteral("image/png")));
        });
    }

    // The "file" part of a multipart form: its bytes, file name and type; nothing when the form has none.
    struct UploadedFile {
        // The raw content of the upload, exactly as it will be served back.
        QByteArray bytes;
        QString name;
        // The declared type of the form part, used unchanged as the content type when the file is
        // fetched.
        QByteArray type;
    };
    // A small multipart reader: it walks from one delimiter to the next and returns the first part
    // whose name is "file". Other form fields are passed over, and a form that ends early or has
    // no such part gives nothing.
    static std::optional<UploadedFile> fileOf(const FakeRequest &request)
    {
        const QByteArray contentType = request.header("content-type");
        const qsizetype at = contentType.indexOf("boundary=");
        if (!contentType.startsWith("multipart/form-data") || at < 0)
            return std::nullopt;
        // Everything after "boundary=" is taken as the boundary, without quotes if it has them.
        QByteArray boundary = contentType.mid(at + 9).trimmed();
        if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
            boundary = boundary.mid(1, boundary.size() - 2);
        const QByteArray delimiter = "--" + boundary;
        const QByteArray &body = request.body;
        for (qsizetype start = body.indexOf(delimiter); start >= 0;) {
            // Skips the delimiter and the line break after it to reach the part's headers, which
            // end at the first empty line.
            const qsizetype headersAt = start + delimiter.size() + 2;
            const qsizetype headersEnd = body.indexOf("\r\n\r\n", headersAt);
            // Searching with the line break in front keeps it out of the content. A delimiter
            // without one, inside the data, does not end the part.
            const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd);
            if (headersEnd < 0 || next < 0)
                return std::nullopt;
            const QByteArray headers = body.mid(headersAt, headersEnd - headersAt);
            if (headers.contains("name=\"file\"")) {
                // The content starts after the four characters of the empty line and ends before
                // the next delimiter. With the headers ending at 100 and the delimiter at 350 it
                // starts at 104 and is 246 bytes long. Name and type are defaults for a part that
                // states none.
                UploadedFile file{body.mid(headersEnd + 4, next - headersEnd - 4), QStringLiteral("file"),
                                  QByteArrayLiteral("application/octet-stream")};
                for (const QByteArray &line : headers.split('\n')) {
                    const QByteArray l = line.trimmed();
                    // filename=" is ten characters long, and the name runs from there to the next
                    // quote. The search is per header line, so the part's own name is not mistaken
                    // for it.
                    if (const qsizetype n = l.indexOf("filename=\""); n >= 0)
                        file.name = QString::fromUtf8(l.mid(n + 10, l.indexOf('"', n + 10) - n - 10));
                    if (l.toLower().startsWith("content-type:"))
                        file.type = l.mid(13).trimmed();
                }
                return file;
            }
            // Moves past the line break onto the delimiter itself, where the next round starts. At
            // the closing delimiter no further headers follow, and the loop returns nothing.
            start = next + 2;
        }
        return std::nullopt;
    }

    // Uploads are kept for this run and served back from "/upload/<n>/<name>" on this service.
    void serveUploads()
    {
        // Common to the three upload routes: reads the file, stores it and returns its address. An
        // empty file counts as none, and each route then answers with its own text.
        const auto keep = [this](const FakeRequest &request) -> std::optional<QString> {
            std::optional<UploadedFile> file = fileOf(request);
            if (!file || file->bytes.isEmpty())
                return std::nullopt;
            const QString name = QString::fromLatin1(QUrl::toPercentEncoding(file->name));
            // The number in the address is the position the file is about to take, counted from 1.
            // Uploads are not removed during the run, so an address stays valid.
            const QString url = _base + QStringLiteral("/upload/") + QString::number(_uploads.size() + 1)
                                + QLatin1Char('/') + name;
            // Reported before the file is moved into the list, as its size could not be read
            // reliably afterwards.
            say(QStringLiteral("UPLOADED %1 %2 %3").arg(request.path, url).arg(file->bytes.size()));
            _uploads.append(std::move(*file));
            return url;
        };
        // Held a moment, as a real network would take, so the message's upload overlay is seen; long
        // enough that a loaded machine still draws the pending row before the answer comes.
        constexpr int kUploadMs = 3000;
        // The service makes no smaller version, so both addresses lead to the same file. A refusal
        // comes at once; only a successful answer is delayed.
        serveSignedIn("POST", QStringLiteral("/image/upload"), [keep](const FakeRequest &request, const Account &) {
            const std::optional<QString> url = keep(request);
            if (!url)
                return refused(QStringLiteral("没有收到图片"));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("originUrl"), *url},
                                                           {QStringLiteral("thumbUrl"), *url}})
                .withDelay(kUploadMs);
        });
        serveSignedIn("POST", QStringLiteral("/video/upload"), [keep](const FakeRequest &request, const Account &) {
            const std::optional<QString> url = keep(request);
            if (!url)
                return refused(QStringLiteral("没有收到视频"));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("videoUrl"), *url}, {QStringLiteral("url"), *url}})
                .withDelay(kUploadMs);
        });
        serveSignedIn("POST", QStringLiteral("/file/upload"), [keep](const FakeRequest &request, const Account &) {
            const std::optional<QString> url = keep(request);
            if (!url)
                return refused(QStringLiteral("没有收到文件"));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("url"), *url}}).withDelay(kUploadMs);
        });
        _service.onPrefix("GET", QStringLiteral("/upload/"), [this](const FakeRequest &request) {
            // Splitting "/upload/3/photo.png" at the slashes gives an empty first field, so field
            // 2 is the number. Text that is not a number becomes 0 and is refused by the range
            // check; the name after it is not looked at.
            const qsizetype n = request.path.section(QLatin1Char('/'), 2, 2).toLongLong();
            if (n < 1 || n > _uploads.size())
                return FakeResponse::empty(404);
            const UploadedFile &file = _uploads.at(n - 1);
            say(QStringLiteral("UPLOAD_SERVED ") + request.path);
            return cached(FakeResponse::text(file.bytes, file.type));
        });
    }

    // Allows the client to keep the answer for a day, 86400 seconds. Fine for pictures that stay
    // the same under their address; the video route leaves it out on purpose.
    static FakeResponse cached(const FakeResponse &response)
    {
        return response.withHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=86400"));
    }

    void serveSocket()
    {
        _service.setFrameHandler([this](QWebSocket *client, const QString &text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            // Only command 0, the sign-in, is answered here. The default of -1 matters: without it
            // a frame that has no command would read as 0 and be taken for a sign-in.
            if (frame.value(QLatin1String("cmd")).toInt(-1) != 0)
                return;
            const QString token = frame.value(QLatin1String("data")).toObject().value(QLatin1String("accessToken")).toString();
            // Points into _accounts, which does not change after construction, and is used only
            // within this call.
            const Account *account = nullptr;
            for (const Account &a : _accounts)
                if (token == QLatin1String(a.accessToken))
                    account = &a;
            if (!account) {
                client->sendTextMessage(QStringLiteral("{\"cmd\":0,\"code\":401}"));
                return;
            }
            // From here on pushTo reaches this client. A second sign-in on the same socket
            // replaces the account instead of adding another entry.
            _sockets.insert(client, account->userId);
            // Takes the socket out of the table when its object goes, so that pushTo never writes
            // to a deleted one. _alive as context drops the connection first when the service
            // itself is destroyed.
            QObject::connect(client, &QObject::destroyed, &_alive, [this, client]() { _sockets.remove(client); });
            client->sendTextMessage(QStringLiteral("{\"cmd\":0,\"code\":200}"));
            say(QStringLiteral("SIGNED_IN") + accountSuffix(*account));
            // The scripted activity is about the main account, so it waits until that one is
            // connected.
            if (isMain(*account))
                startLife();
        });
        QObject::connect(&_service, &FakeService::clientDisconnected, &_alive, [this]() { say(QStringLiteral("WS_CLOSED")); });
    }

    // Calls between the world's accounts go through the relay; media flow peer to peer, so no
    // ICE servers are handed out.
    void serveCalls()
    {
        // The relay shares the same FakeService. It has to exist before startGroupCall is used,
        // which the constructor sees to by calling this function.
        _calls = std::make_unique<FakeCallRelay>(_service, FakeCallRelay::SignIns::AnsweredElsewhere);
        // Each account is known to the relay by its id and its access token, the same token the
        // HTTP routes and the socket sign-in accept.
        for (const Account &a : _accounts)
            _calls->addDevice(QString::number(a.userId), QLatin1String(a.accessToken));
        _service.on("GET", QStringLiteral("/webrtc/config/iceServers"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("iceServers"), QJsonArray()}});
        });
    }

    // Meetings: nobody holds a membership at first, so creating one asks to buy a plan with the
    // pay password; a bought plan sets how many may join. A meeting's join URL is a page here.
    [[nodiscard]] QJsonObject postCommentJson(const Post &post, const PostComment &c) const
    {
        // One comment without its replies. The list is left empty here and filled by
        // postCommentTree; the route that adds a comment sends this form as it is, since a new
        // comment has no replies.
        return {{QStringLiteral("id"), QString::number(c.id)},
                {QStringLiteral("discussantId"), QString::number(c.authorId)},
                {QStringLiteral("superiorId"), QString::number(c.replyTo)},
                {QStringLiteral("createTime"), timeText(c.minutesAgo)},
                {QStringLiteral("discussText"), c.text},
                {QStringLiteral("discussImages"), QString()},
                {QStringLiteral("posterId"), QString::number(post.id)},
                {QStringLiteral("nickName"), nameOf(c.authorId)},
                {QStringLiteral("avatar"), avatarUrl(c.authorId)},
                {QStringLiteral("children"), QJsonArray()}};
    }

    static QString timeText(int minutesAgo)
    {
        // Formatted in the local time zone, as text without a zone, because the feed's fields are
        // strings and not milliseconds like the chat's.
        return QDateTime::fromMSecsSinceEpoch(now() - qint64(minutesAgo) * 60000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    // A comment with the replies that answer it, and theirs in turn; each is placed once, so
    // replies that answer each other in a ring are left out rather than followed forever.
    [[nodiscard]] QJsonObject postCommentTree(const Post &post, const PostComment &c, QSet<qint64> &placed) const
    {
        // Example: comment 2 answers 1 and comment 3 answers 2. Starting at 1, the search finds 2,
        // whose own call finds 3, so they nest two levels deep. The set is shared by the whole
        // recursion.
        QJsonObject o = postCommentJson(post, c);
        QJsonArray children;
        for (const PostComment &r : post.comments) {
            if (r.replyTo != c.id || placed.contains(r.id))
                continue;
            // Marked before descending, so that a reply found further down cannot pick this one up
            // again.
            placed.insert(r.id);
            children.append(postCommentTree(post, r, placed));
        }
        o.insert(QStringLiteral("children"), children);
        return o;
    }

    // A post as the feed reads it: replies nest under the comment they answer.
    // The world's media by name; what a client uploaded by the address it was given.
    [[nodiscard]] QString mediaAddress(const QString &name) const
    {
        // Addresses that start with this service's base are already complete, as uploads are;
        // everything else is a name under /media/.
        return name.startsWith(_base + QLatin1Char('/')) ? name : _base + QStringLiteral("/media/") + name;
    }

    // The viewer matters only for isLiked. Counts are taken from the lists themselves, so likes
    // and comments made during the run show without further bookkeeping, and commentsNumber
    // includes replies.
    [[nodiscard]] QJsonObject postJson(const Post &post, qint64 viewer) const
    {
        QJsonArray pictures;
        for (const QString &name : post.pictures)
            pictures.append(mediaAddress(name));
        QJsonArray likers;
        for (qint64 id : post.likedBy)
            likers.append(QJsonObject{{QStringLiteral("id"), QString::number(id)},
                                      {QStringLiteral("nickName"), nameOf(id)},
                                      {QStringLiteral("avatar"), avatarUrl(id)}});
        QJsonArray comments;
        QSet<qint64> placed;
        // Starts from the comments that answer the post itself and lets the tree bring in the
        // rest. A reply whose parent is gone is therefore not shown.
        for (const PostComment &c : post.comments) {
            if (c.replyTo != 0)
                continue;
            placed.insert(c.id);
            comments.append(postCommentTree(post, c, placed));
        }
        // Pictures travel as a JSON array inside a string, the same form in which the add route
        // receives them. An absent video stays an empty string and does not become an address.
        return {{QStringLiteral("id"), QString::number(post.id)},
                {QStringLiteral("posterId"), QString::number(post.authorId)},
                {QStringLiteral("invitationText"), post.text},
                {QStringLiteral("invitationVp"), QString::fromUtf8(QJsonDocument(pictures).toJson(QJsonDocument::Compact))},
                {QStringLiteral("invitationVideo"), post.video.isEmpty() ? QString() : mediaAddress(post.video)},
                {QStringLiteral("createTime"), timeText(post.minutesAgo)},
                {QStringLiteral("updateTime"), timeText(post.minutesAgo)},
                {QStringLiteral("likesNumber"), int(post.likedBy.size())},
                {QStringLiteral("commentsNumber"), int(post.comments.size())},
                {QStringLiteral("isLiked"), post.likedBy.contains(viewer)},
                {QStringLiteral("nickName"), nameOf(post.authorId)},
                {QStringLiteral("avatar"), avatarUrl(post.authorId)},
                {QStringLiteral("likeUsers"), likers},
                {QStringLiteral("posterComments"), comments}};
    }

    // New posts and comments are numbered above the world's.
    static qint64 lastPostIdOf(const QList<Post> &posts)
    {
        // Used to initialize the counters, so it has to work on the world's list and not on
        // members that may not exist yet. An empty list gives 0.
        qint64 last = 0;
        for (const Post &p : posts)
            last = std::max(last, p.id);
        return last;
    }
    static qint64 lastCommentIdOf(const QList<Post> &posts)
    {
        qint64 last = 0;
        for (const Post &p : posts) {
            for (const PostComment &c : p.comments)
                last = std::max(last, c.id);
        }
        return last;
    }

    [[nodiscard]] Post *postById(qint64 id)
    {
        // The pointer is good until a post is added or deleted; handlers use it within one request
        // only.
        for (Post &p : _posts) {
            if (p.id == id)
                return &p;
        }
        return nullptr;
    }

    // One like, comment or reply on a post of the account, kept until the service stops.
    struct MomentsNotice {
        // Assigned by addMomentsNotice, so whoever creates a notice may leave it at 0.
        qint64 id = 0;
        int type = 1; // 1 like, 2 comment, 3 reply to a comment
        qint64 operatorId = 0;
        qint64 postId = 0;
        QString comment;
        qint64 at = 0; // ms since the epoch
    };

    // Newest first.
    void addMomentsNotice(qint64 owner, MomentsNotice notice)
    {
        // The sole place that hands out notice ids, which keeps them unique over all accounts.
        notice.id = ++_lastMomentsNoticeId;
        _noticeRecords[owner].prepend(notice);
    }

    // The account's unread notices at start, on its own posts where it has some.
    void seedMomentsNotices(qint64 owner, int count)
    {
        // The operators and texts are walked through in turn, so the same world gives the same
        // notices on each start.
        static const qint64 operators[] = {10008, 10002, 10003, 10006};
        static const char *const comments[] = {"拍得真好", "下次带上我", "哈哈，同意"};
        QList<qint64> posts;
        for (const Post &p : std::as_const(_posts)) {
            if (p.authorId == owner)
                posts.append(p.id);
        }
        // An account without posts gets its notices on the first post of the feed, so they have
        // something to show.
        if (posts.isEmpty() && !_posts.isEmpty())
            posts.append(_posts.first().id);
        // Counts down because each notice is prepended: the oldest goes in first and the youngest
        // ends on top. For three notices the ages are 23, 13 and 3 minutes, and i = 0, 1, 2 stand
        // for a like, a comment and a reply. Without any post the qMax avoids a division by zero,
        // and value() gives post 0.
        for (int i = count - 1; i >= 0; --i) {
            const int type = i % 3 + 1;
            addMomentsNotice(owner, MomentsNotice{0, type, operators[i % 4], posts.value(i % qMax(1, int(posts.size()))),
                                                  type == 1 ? QString() : QString::fromUtf8(comments[i % 3]),
                                                  now() - qint64(i * 10 + 3) * 60000});
        }
    }

    // Only four fields of the post are copied, enough for its preview. If the post has been
    // deleted meanwhile, the notice stays and its post is an empty object.
    [[nodiscard]] QJsonObject momentsNoticeJson(const MomentsNotice &n)
    {
        QJsonObject poster;
        if (const Post *post = postById(n.postId)) {
            // Viewer 0 stands for nobody: isLiked is not among the fields taken over.
            const QJsonObject full = postJson(*post, 0);
            for (const char *key : {"id", "invitationText", "invitationVp", "invitationVideo"})
                poster.insert(QLatin1String(key), full.value(QLatin1String(key)));
        }
        QJsonObject record{{QStringLiteral("id"), QString::number(n.id)},
                           {QStringLiteral("operatorNickName"), nameOf(n.operatorId)},
                           {QStringLiteral("operatorHeadImage"), avatarUrl(n.operatorId)},
                           {QStringLiteral("createTime"),
                            QDateTime::fromMSecsSinceEpoch(n.at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                           {QStringLiteral("noticeType"), n.type},
                           {QStringLiteral("poster"), poster}};
        // The key is left out for likes, which have no text.
        if (!n.comment.isEmpty())
            record.insert(QStringLiteral("commentContent"), n.comment);
        return record;
    }

    void serveMoments()
    {
        const QList<int> unread = _world.momentsUnread;
        // Stops at the shorter of the two lists, so accounts without a scripted number start with
        // no unread notices. Count and records are seeded with the same number and therefore agree
        // at the start.
        for (int i = 0; i < _accounts.size() && i < unread.size(); ++i) {
            const qint64 owner = _accounts.at(i).userId;
            _momentsUnread.insert(owner, unread.at(i));
            seedMomentsNotices(owner, unread.at(i));
        }
        // Every ten minutes, from construction on and whether or not anyone is signed in; notices
        // that find no socket still count as unread and are listed.
        _momentsNotices.setInterval(10 * 60 * 1000);
        QObject::connect(&_momentsNotices, &QTimer::timeout, &_service, [this]() { pushMomentsNotice(); });
        _momentsNotices.start();

        serveSignedIn("GET", QStringLiteral("/poster/friend/page"), [this](const FakeRequest &request, const Account &caller) {
            const QString author = request.queryValue(QStringLiteral("friendUserId"));
            const int size = qMax(1, request.queryValue(QStringLiteral("pageSize")).toInt());
            const int page = qMax(1, request.queryValue(QStringLiteral("pageNo")).toInt());
            // Pointers into _posts, collected and used within this one request, so that filtering
            // does not copy the posts.
            QList<const Post *> shown;
            for (const Post &p : std::as_const(_posts)) {
                // Without an author the whole feed is shown; with one, only that person's posts.
                if (author.isEmpty() || QString::number(p.authorId) == author)
                    shown.append(&p);
            }
            QJsonArray records;
            for (int i = (page - 1) * size; i < qMin(int(shown.size()), page * size); ++i)
                records.append(postJson(*shown.at(i), caller.userId));
            // Rounds up: 21 posts at 10 a page give 3 pages. An empty feed still reports one page.
            const int pages = qMax(1, int((shown.size() + size - 1) / size));
            say(QStringLiteral("MOMENTS_PAGE %1 %2").arg(caller.userId).arg(page));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), records},
                                                           {QStringLiteral("current"), page},
                                                           {QStringLiteral("pages"), pages},
                                                           {QStringLiteral("total"), int(shown.size())},
                                                           {QStringLiteral("size"), size}});
        });
        serveSignedIn("POST", QStringLiteral("/poster/add"), [this](const FakeRequest &request, const Account &caller) {
            const QJsonObject body = request.json().toObject();
            Post post;
            // Starts above the highest scripted id, so a new post cannot take over the id of one
            // in the world.
            post.id = ++_lastPostId;
            post.authorId = caller.userId;
            post.text = body.value(QLatin1String("invitationText")).toString();
            // The media arrive as addresses of this run's uploads.
            const QJsonArray vp = QJsonDocument::fromJson(body.value(QLatin1String("invitationVp")).toString().toUtf8()).array();
            for (const QJsonValue &address : vp)
                if (address.isString() && !address.toString().isEmpty())
                    post.pictures.append(address.toString());
            post.video = body.value(QLatin1String("invitationVideo")).toString();
            // Put in front, so the new post is at the top of the first page.
            _posts.prepend(post);
            say(QStringLiteral("POST_ADDED %1 %2 %3").arg(post.id).arg(post.pictures.size()).arg(post.video.isEmpty() ? 0 : 1));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("POST", QStringLiteral("/poster/like"), [this](const FakeRequest &request, const Account &caller) {
            Post *post = postById(request.queryValue(QStringLiteral("posterId")).toLongLong());
            if (!post)
                return refused(QStringLiteral("动态不存在"));
            // One route for both directions: it turns the caller's like around and returns the new
            // state, so sending it twice restores the old one.
            const bool liked = !post->likedBy.contains(caller.userId);
            if (liked)
                post->likedBy.append(caller.userId);
            else
                post->likedBy.removeAll(caller.userId);
            say(QStringLiteral("POST_LIKED %1 %2").arg(post->id).arg(liked ? 1 : 0));
            return FakeResponse::envelope(200, liked);
        });
        serveSignedIn("POST", QStringLiteral("/poster/comment/add"), [this](const FakeRequest &request, const Account &caller) {
            const QJsonObject body = request.json().toObject();
            Post *post = postById(body.value(QLatin1String("posterId")).toString().toLongLong());
            if (!post)
                return refused(QStringLiteral("动态不存在"));
            // superiorId is the comment being answered. Missing or empty text reads as 0, which
            // makes it a comment on the post itself.
            const PostComment comment{++_lastPostCommentId, caller.userId, body.value(QLatin1String("discussText")).toString(),
                                      body.value(QLatin1String("superiorId")).toString().toLongLong(), 0};
            post->comments.append(comment);
            say(QStringLiteral("COMMENT_ADDED %1 %2").arg(post->id).arg(comment.id));
            return FakeResponse::envelope(200, postCommentJson(*post, comment));
        });
        serveSignedIn("POST", QStringLiteral("/poster/comment/delete"), [this](const FakeRequest &request, const Account &) {
            const qint64 id = request.queryValue(QStringLiteral("commentId")).toLongLong();
            qsizetype removed = 0;
            for (Post &p : _posts) {
                // Comment ids are unique over all posts, so only the post that has this one goes
                // through the work below.
                if (std::none_of(p.comments.cbegin(), p.comments.cend(), [id](const PostComment &c) { return c.id == id; }))
                    continue;
                // The replies go with what they answer, and theirs with them.
                QSet<qint64> gone{id};
                // Repeats until a pass adds nothing, because a reply may stand before the comment
                // it answers. With 3 answering 2 and 2 answering 1, stored as 3, 2, 1, the first
                // pass finds 2, the second finds 3 and the third ends the loop. Starting from 0
                // makes sure the first pass runs.
                for (qsizetype before = 0; before != gone.size();) {
                    before = gone.size();
                    for (const PostComment &c : std::as_const(p.comments)) {
                        if (gone.contains(c.replyTo))
                            gone.insert(c.id);
                    }
                }
                removed += p.comments.removeIf([&gone](const PostComment &c) { return gone.contains(c.id); });
            }
            if (removed > 0)
                say(QStringLiteral("COMMENT_DELETED %1").arg(id));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("POST", QStringLiteral("/poster/delete"), [this](const FakeRequest &request, const Account &caller) {
            const qint64 id = request.queryValue(QStringLiteral("id")).toLongLong();
            // Id and author are tested together, so only the author's own posts go. The answer is
            // a success even if nothing matched; the terminal line tells the difference.
            if (_posts.removeIf([id, &caller](const Post &p) { return p.id == id && p.authorId == caller.userId; }) > 0)
                say(QStringLiteral("POST_DELETED %1").arg(id));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("GET", QStringLiteral("/dynamic/notice/noReadCount"), [this](const FakeRequest &, const Account &caller) {
            // Accounts without an entry read as 0.
            say(QStringLiteral("MOMENTS_UNREAD %1 %2").arg(caller.userId).arg(_momentsUnread.value(caller.userId)));
            return FakeResponse::envelope(200, _momentsUnread.value(caller.userId));
        });
        serveSignedIn("GET", QStringLiteral("/dynamic/notice/hasNoRead"), [this](const FakeRequest &, const Account &caller) {
            return FakeResponse::envelope(200, _momentsUnread.value(caller.userId) > 0);
        });
        serveSignedIn("GET", QStringLiteral("/dynamic/notice/page"), [this](const FakeRequest &request, const Account &caller) {
            const int size = qMax(1, request.queryValue(QStringLiteral("pageSize")).toInt());
            const int page = qMax(1, request.queryValue(QStringLiteral("pageNo")).toInt());
            // Read or not, the notices stay listed: the clear only zeroes the unread count.
            const QList<MomentsNotice> all = _noticeRecords.value(caller.userId);
            QJsonArray records;
            // Multiplied in qsizetype, the type of the list's size, so large page numbers do not
            // overflow an int. Pages count from 1, as elsewhere.
            for (qsizetype i = qsizetype(page - 1) * size; i < qMin(all.size(), qsizetype(page) * size); ++i)
                records.append(momentsNoticeJson(all.at(i)));
            const int pages = qMax(1, int((all.size() + size - 1) / size));
            say(QStringLiteral("MOMENTS_NOTICES_PAGE %1 %2 %3").arg(caller.userId).arg(page).arg(records.size()));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), records},
                                                           {QStringLiteral("current"), page},
                                                           {QStringLiteral("pages"), pages},
                                                           {QStringLiteral("total"), int(all.size())},
                                                           {QStringLiteral("size"), size}});
        });
        serveSignedIn("DELETE", QStringLiteral("/dynamic/notice/clear"), [this](const FakeRequest &, const Account &caller) {
            // The records stay in _noticeRecords, and the next pushed notice starts the count
            // again at 1.
            _momentsUnread.insert(caller.userId, 0);
            say(QStringLiteral("MOMENTS_NOTICES_CLEARED %1").arg(caller.userId));
            return FakeResponse::envelope(200);
        });
    }

    // Every account holds some coins; the Me tab shows them.
    void serveWallet()
    {
        serveSignedIn("GET", QStringLiteral("/wallet/account"), [this](const FakeRequest &, const Account &caller) {
            // Fixed amounts that nothing in the demo draws on; buying a meeting plan leaves them
            // as they are.
            const double balance = caller.userId == _world.self.id ? 1288.5 : 66.0;
            say(QStringLiteral("WALLET %1").arg(caller.userId));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("balance"), balance}});
        });
    }

    void serveSafetySchool()
    {
        serveSignedIn("GET", QStringLiteral("/safety/school/page"), [this](const FakeRequest &request, const Account &) {
            // The same paging as the other lists: size and page are at least 1, and a page past
            // the end is empty with the full total.
            const int size = qMax(1, request.queryValue(QStringLiteral("pageSize")).toInt());
            const int page = qMax(1, request.queryValue(QStringLiteral("pageNo")).toInt());
            const QList<SafetyArticle> &articles = _world.safetyArticles;
            QJsonArray records;
            for (int i = (page - 1) * size; i < qMin(int(articles.size()), page * size); ++i) {
                const SafetyArticle &a = articles.at(i);
                // The whole text comes with the list, so opening an article needs no further
                // request.
                records.append(QJsonObject{{QStringLiteral("id"), a.id},
                                           {QStringLiteral("headline"), a.headline},
                                           {QStringLiteral("richText"), a.richText},
                                           {QStringLiteral("createTime"), timeText(a.minutesAgo)}});
            }
            say(QStringLiteral("SAFETY_SCHOOL_PAGE %1").arg(page));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), records},
                                                           {QStringLiteral("total"), int(articles.size())}});
        });
    }

    void serveMeetings()
    {
        serveSignedIn("GET", QStringLiteral("/meeting/vip/list"), [](const FakeRequest &, const Account &) {
            QJsonArray plans;
            for (const MeetingPlan &p : kMeetingPlans)
                plans.append(QJsonObject{{QStringLiteral("id"), p.id},
                                         {QStringLiteral("title"), QString::fromUtf8(p.title)},
                                         {QStringLiteral("maxCount"), p.maxCount},
                                         {QStringLiteral("price"), QString::fromUtf8(p.price)},
                                         {QStringLiteral("productText"), QString::fromUtf8(p.text)}});
            return FakeResponse::envelope(200, plans);
        });
        serveSignedIn("POST", QStringLiteral("/memberOrder/purchaseVip"), [this](const FakeRequest &request,
                                                                                   const Account &caller) {
            // The password is checked, never said.
            if (request.queryValue(QStringLiteral("payPassword")) != QLatin1String(kPayPassword))
                return refused(QStringLiteral("支付密码错误"));
            const qint64 planId = request.queryValue(QStringLiteral("meetingVip")).toLongLong();
            const auto plan = std::find_if(std::begin(kMeetingPlans), std::end(kMeetingPlans),
                                           [planId](const MeetingPlan &p) { return p.id == planId; });
            if (plan == std::end(kMeetingPlans))
                return refused(QStringLiteral("套餐不存在"));
            // The factor 30LL makes the product 64 bits wide: 30 days are 2,592,000,000
            // milliseconds, more than an int can hold. A further purchase replaces the membership,
            // and its 30 days count from now, not from the end of the old one.
            _meetingVips.insert(caller.userId, {plan->maxCount, now() + 30LL * 24 * 3600 * 1000});
            say(QStringLiteral("MEETING_VIP_BOUGHT %1 %2").arg(plan->id).arg(caller.userId));
            return FakeResponse::envelope(200);
        });
        serveSignedIn("POST", QStringLiteral("/meeting/create"), [this](const FakeRequest &request,
                                                                          const Account &caller) {
            const qint64 wanted = request.json().toObject().value(QLatin1String("maxParticipants")).toInteger();
            // An account without a membership has a limit of 0, so any meeting is refused until a
            // plan is bought. With plan 11, 300 participants are accepted and 301 are not.
            const qint64 allowed = _meetingVips.value(caller.userId).maxCount;
            if (wanted < 1 || wanted > allowed)
                return refused(QStringLiteral("会议人数超出会员上限"));
            const QString room = QString::number(++_lastRoom);
            // A room exists from here until the service stops; joining and its page only ask
            // whether the number is in this set.
            _rooms.insert(room);
            say(QStringLiteral("MEETING_CREATED %1 %2").arg(room).arg(wanted));
            return FakeResponse::envelope(200, meetingJson(room));
        });
        // Any signed-in account that has the number may join, with no membership of its own.
        serveSignedIn("POST", QStringLiteral("/meeting/join"), [this](const FakeRequest &request, const Account &) {
            const QString room = request.queryValue(QStringLiteral("roomId"));
            if (!_rooms.contains(room))
                return refused(QStringLiteral("会议不存在"));
            say(QStringLiteral("MEETING_JOINED ") + room);
            return FakeResponse::envelope(200, meetingJson(room));
        });
        // The meeting itself: a page naming its room, for the meeting window to show.
        _service.on("GET", QStringLiteral("/meeting/room"), [this](const FakeRequest &request) {
            const QString room = request.queryValue(QStringLiteral("roomId"));
            if (!_rooms.contains(room))
                return FakeResponse::empty(404);
            say(QStringLiteral("MEETING_PAGE ") + room);
            // %1 occurs twice, in the title and in the body, and a single arg() fills both. The
            // room is known to be one of the service's own numbers at this point, so nothing from
            // the request ends up in the page unchecked.
            const QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>会议 %1</title></head>"
                                                "<body style=\"margin:0;background:#1f2230;color:#fff;font:32px sans-serif;"
                                                "display:flex;align-items:center;justify-content:center;height:100vh\">"
                                                "会议 %1</body></html>")
                                     .arg(room);
            return FakeResponse::text(html.toUtf8(), "text/html; charset=utf-8");
        });
    }

    [[nodiscard]] QJsonObject meetingJson(const QString &room) const
    {
        // Create and join return the same object, so the host and the guests open the same page.
        return {{QStringLiteral("roomId"), room},
                {QStringLiteral("joinUrl"), _base + QStringLiteral("/meeting/room?roomId=") + room}};
    }

    // Friends come and go now and then, and the team chats on.
    void startLife()
    {
        // The main account signs in again after each reconnect and from each further client.
        // Without this check the timers would be connected again and everything would happen
        // twice.
        if (_presence.isActive())
            return;
        _presence.setInterval(20000);
        QObject::connect(&_presence, &QTimer::timeout, &_alive, [this]() {
            // Goes through the friends one by one and starts over at the end; the list must not be
            // empty.
            const Person &p = _world.friends.at(_presenceTurn++ % _world.friends.size());
            // Flips the state last sent, or the scripted one the first time, so an online friend
            // first goes offline and comes back on the next round.
            const bool online = !_online.value(p.id, p.online);
            _online.insert(p.id, online);
            QJsonObject data;
            data.insert(QStringLiteral("userId"), p.id);
            data.insert(QStringLiteral("online"), online);
            pushTo(_world.self.id, QJsonObject{{QStringLiteral("cmd"), 82}, {QStringLiteral("data"), data}});
        });
        _presence.start();
        _chatter.setInterval(45000);
        QObject::connect(&_chatter, &QTimer::timeout, &_alive, [this]() {
            static const QStringList lines = {QStringLiteral("文档我更新了，大家有空看看"),
                                              QStringLiteral("有人一起点外卖吗 🍜"),
                                              QStringLiteral("测试通过了 ✅"),
                                              QStringLiteral("明天的会改到十点")};
            const Group &team = _world.groups.first();
            // Index 0 is left out and the others speak in turn: with five members the index runs
            // 1, 2, 3, 4 and then 1 again. The group needs at least two members, or the remainder
            // would be taken by zero.
            const qint64 speaker = team.members.at(1 + _chatterTurn % (team.members.size() - 1));
            deliver(QStringLiteral("group_") + QString::number(team.id), speaker,
                    lines.at(_chatterTurn++ % lines.size()));
        });
        _chatter.start();
        pushLiveFriendRequest();
    }

    // One friend request arrives while the client runs, as an event frame, once per run.
    void pushLiveFriendRequest()
    {
        QTimer::singleShot(kLiveRequestDelayMs, &_alive, [this]() {
            const FriendRequest &r = _world.liveRequest;
            // Stored before the event goes out, so that a client which reacts by fetching its
            // request list finds it there.
            _requests.append({++_lastRequestId, r.fromId, _world.self.id, r.remark, Request::Pending, now()});
            pushEvent(_world.self.id, 70, QStringLiteral("demo-request-") + QString::number(r.fromId), r.fromId,
                      _world.self.id, r.remark);
            say(QStringLiteral("FRIEND_REQUEST_PUSHED from ") + r.name);
        });
    }

    FakeService &_service;
    // Declared ahead of the members that are initialized from it, such as _posts, _accounts and
    // the two post counters. Members are built in the order of declaration, so moving it below
    // them would have them read an unset reference.
    const World &_world;
    // Where the milestone lines go; the handlers reach it through say(), which copes with an empty
    // one.
    DemoWorldService::Say _say;
    QString _base;
    // Messages by session id, oldest first. Sequence numbers, paging and the latest message all
    // depend on new entries being appended at the end.
    QHash<QString, QList<Stored>> _history;
    // The last id given out for a message; it is raised before use, so the first message has
    // 900001.
    qint64 _lastId = 900000;
    // World groups as changed since the service started.
    QHash<qint64, Group> _editedWorldGroups;
    // The switches set on each group, as its info shows them.
    QHash<qint64, QJsonObject> _groupFlags;
    // Groups whose notice is pinned; a group's entry is dropped together with its notice.
    QSet<qint64> _pinnedNotices;
    // Each account's own stickers, newest first.
    QHash<qint64, QList<QJsonObject>> _stickers;
    qint64 _lastStickerId = 0;
    // Each account's favorites, newest first.
    QHash<qint64, QList<QJsonObject>> _favorites;
    qint64 _lastFavoriteId = 0;
    // Index of the next scripted notice to push, which is also how many have gone out.
    int _pushedNotices = 0;
    // Passwords reset since the service started.
    QHash<qint64, QString> _passwords;
    // Poll token to the number of polls so far. The presence of a token also tells scan and
    // confirm that the code exists.
    QHash<QString, int> _qrPolls;
    // A working copy of the feed that likes, comments, new posts and deletions change, with the
    // newest posts in front.
    QList<Post> _posts = _world.posts;
    // Unread notices per account, kept apart from the records so that clearing the count does not
    // lose them.
    QHash<qint64, int> _momentsUnread;
    // Each account's notices, newest first; the unread count above is what the clear empties.
    QHash<qint64, QList<MomentsNotice>> _noticeRecords;
    qint64 _lastMomentsNoticeId = 72000;
    // The fixed number is a minimum; if the world has higher ids, counting goes on from the
    // highest.
    qint64 _lastPostId = std::max<qint64>(70100, lastPostIdOf(_world.posts));
    qint64 _lastPostCommentId = std::max<qint64>(71100, lastCommentIdOf(_world.posts));
    // A moments notice now and then, as friends like and comment.
    QTimer _momentsNotices;
    // Which device asked for a code, so that the exchange can note the account for it.
    QHash<QString, QString> _qrPollDevice;
    // Which account a code will sign in as: first the one suggested for the device, later that of
    // whoever confirms it.
    QHash<QString, qint64> _qrPollAccount;
    // The account each device last signed in as by a code.
    QHash<QString, qint64> _qrDeviceAccount;
    int _qrCodes = 0;
    // Set by the main account's first sync and not reset, so the scripted requests arrive once per
    // run.
    bool _requestsSent = false;
    int _replies = 0;
    QTimer _presence;
    QTimer _chatter;
    int _presenceTurn = 0;
    int _chatterTurn = 0;
    // The presence last sent for each friend, without which the timer could not tell which way to
    // switch.
    QHash<qint64, bool> _online;
    QList<Account> _accounts = _world.accounts();
    // Created in serveCalls, not in the initializer list, and empty until then.
    std::unique_ptr<FakeCallRelay> _calls;
    // Signed-in sockets and whose they are; a closed one leaves with its object.
    QHash<QWebSocket *, qint64> _sockets;
    // Each friendship is entered on both sides; code that adds or removes one has to do so twice.
    QHash<qint64, QList<qint64>> _friendsOf;
    // Each account's friend groups, and the group each of its friends is in (none: not listed).
    QHash<qint64, QList<FriendGroup>> _friendGroups;
    // By account, then by friend. Each account sorts its friends for itself.
    QHash<qint64, QHash<qint64, qint64>> _friendGroupOf;
    qint64 _lastFriendGroupId = 0;
    QHash<qint64, QSet<qint64>> _specialCare;
    // Oldest first, which the list route turns around. Recalled requests are removed, answered
    // ones stay.
    QList<Request> _requests;
    qint64 _lastRequestId = 7000;
    // Who is in each group now, who of them is muted, and the invitations between the accounts.
    QHash<qint64, QList<qint64>> _members;
    // By group, in the same shape as the members; a member who is removed loses the mute too.
    QHash<qint64, QList<qint64>> _muted;
    QHash<qint64, QList<qint64>> _joinedSince; // by user: groups whose conversation the next sync brings
    QList<Invitation> _invites;
    qint64 _lastInviteId = 8000;
    QList<JoinRequest> _joinRequests;
    qint64 _lastJoinRequestId = 9000;
    // The message each group has pinned, as its info shows it.
    QHash<qint64, QJsonObject> _topMessages;
    // In the order of arrival. An upload's address holds its position, so entries must not be
    // removed or reordered.
    QList<UploadedFile> _uploads;
    // The bytes of each of the world's clips, by name.
    QHash<QString, QByteArray> _clips;
    qint64 _lastGroupId = 300;
    // Groups made during this run, which are changed in place, while world groups are changed in
    // the copies above.
    QList<Group> _created;
    QHash<qint64, MeetingVip> _meetingVips;
    // Only the changed keys of each profile, which /user/self lays over the scripted person.
    QHash<qint64, QJsonObject> _profileEdits;
    QSet<QString> _rooms;
    qint64 _lastRoom = 61800000;
    QHash<qint64, qint64> _noticeTimes; // when a created group's notice was published; the world's are a day old
    // The context of every timer and signal the world follows: gone first, so none reaches a half-destroyed world.
    QObject _alive;
};

DemoWorldService::DemoWorldService(FakeService &service, bool secondIsFriend, Say sayLine)
    : _impl(std::make_unique<DemoService>(service, secondIsFriend, std::move(sayLine)))
{
}

// Defaulted here, where DemoService is a complete type: the unique_ptr has to be able to delete
// it, which would not compile where the class is only declared.
DemoWorldService::~DemoWorldService() = default;

void DemoWorldService::startGroupCall()
{
    _impl->startGroupCall();
}

void DemoWorldService::pushSystemNotice()
{
    _impl->pushSystemNotice();
}

void DemoWorldService::pushMomentsNotice()
{
    _impl->pushMomentsNotice();
}

void DemoWorldService::setSocketsUp(bool up)
{
    _impl->setSocketsUp(up);
}

} // namespace demo
