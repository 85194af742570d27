/*
 * Passes call signalling between the users of a fake service and keeps its group calls in memory.
 * A request enters at _answer, which turns its access token into a user and hands it to _private
 * or _group; these check it, update the call and send frames through _push. Sockets become links
 * when they send a sign-in frame, and a push goes to the links whose token belongs to the
 * receiving user. Tokens have to be registered with addDevice first, or requests made with them
 * are refused. Each push is also logged with the number of links it reached, so a test can see
 * those that reached nobody.
 */
#include "support/fake_call_relay.h"

#include "core/common/clock.h"
#include "core/common/json_read.h"
#include "support/fake_service.h"

#include <QJsonArray>
#include <QWebSocket>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Used both to register the handlers and to cut the path: "/webrtc/private/setup" leaves the
// action "setup".
const QString kPrivatePrefix = QStringLiteral("/webrtc/private/");
const QString kGroupPrefix = QStringLiteral("/webrtc/group/");

FakeResponse refusal(const QString &message)
{
    return FakeResponse::envelope(500, QJsonValue::Undefined, message);
}

FakeResponse success()
{
    return FakeResponse::envelope(200, QJsonValue::Null);
}

// Content travels as JSON text inside the JSON frame, so it is encoded here once and again as part
// of the frame.
QString jsonText(const QJsonValue &value)
{
    return QString::fromUtf8(json::encode(value));
}

// Absent content stays absent: the client tells "no content" from an empty one.
void insertContent(QJsonObject &data, const QJsonValue &content)
{
    if (!content.isUndefined())
        data.insert(QStringLiteral("content"), content);
}

// Both ids pass through idValue, so numeric ones go out as JSON numbers, and the time is read from
// the current Clock rather than from the system directly.
QJsonObject privateData(qint64 type, const QString &sendId, const QString &recvId,
                        const QJsonValue &content = QJsonValue::Undefined)
{
    QJsonObject data{{QStringLiteral("type"), type},
                     {QStringLiteral("sendId"), FakeCallRelay::idValue(sendId)},
                     {QStringLiteral("recvId"), FakeCallRelay::idValue(recvId)},
                     {QStringLiteral("sendTime"), Clock::current().nowMs()}};
    insertContent(data, content);
    return data;
}

QJsonObject groupData(qint64 type, const QString &sendId, const QString &groupId,
                      const QJsonValue &content = QJsonValue::Undefined)
{
    QJsonObject data{{QStringLiteral("type"), type},
                     {QStringLiteral("sendId"), FakeCallRelay::idValue(sendId)},
                     {QStringLiteral("groupId"), FakeCallRelay::idValue(groupId)},
                     {QStringLiteral("sendTime"), Clock::current().nowMs()}};
    insertContent(data, content);
    return data;
}

// The same id stands under both keys.
QJsonObject memberInfo(const QString &userId)
{
    return {{QStringLiteral("id"), FakeCallRelay::idValue(userId)},
            {QStringLiteral("userId"), FakeCallRelay::idValue(userId)}};
}

// An absent key reads as undefined and fails like a value of the wrong type; an empty text passes.
bool isText(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).isString();
}

bool isFlag(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).isBool();
}

// What a group body nests: a text that holds a JSON object, not the object itself.
bool holdsJsonObjectText(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    // The text {"a":1} passes, while the text [1], broken JSON and a bare object are all turned
    // down.
    const std::optional<QJsonValue> decoded = json::decode(value.toString().toUtf8());
    return decoded && decoded->isObject();
}

// Works on its own copy, so the call's member list keeps the id.
QStringList without(QStringList ids, const QString &id)
{
    ids.removeAll(id);
    return ids;
}

} // namespace

FakeCallRelay::FakeCallRelay(FakeService &service, SignIns signIns, QObject *parent)
    : QObject(parent)
    , _service(&service)
    , _signIns(signIns)
{
    // The service keeps its handlers after the relay has gone.
    const QPointer<FakeCallRelay> self(this);
    // Holds the guarded pointer instead of `this`, so a request that comes after the relay's end
    // gets a refusal rather than reaching a dead object.
    const FakeService::Handler handler = [self](const FakeRequest &request) {
        return self ? self->_answer(request) : refusal(QStringLiteral("no call relay any more"));
    };
    service.onPrefix(QByteArrayLiteral("POST"), kPrivatePrefix, handler);
    service.onPrefix(QByteArrayLiteral("POST"), kGroupPrefix, handler);
    connect(&service, &FakeService::textFrameReceivedFrom, this, &FakeCallRelay::_onFrame);
    connect(&service, &FakeService::clientGone, this, &FakeCallRelay::_onGone);
}

FakeCallRelay::~FakeCallRelay() = default;

void FakeCallRelay::addDevice(const QString &userId, const QString &token)
{
    // Keyed by token, so one user can have several devices; adding a known token again moves it to
    // the new user.
    _userOfToken.insert(token, userId);
}

int FakeCallRelay::linkCount(const QString &userId) const
{
    return int(std::count_if(_links.cbegin(), _links.cend(), [this, &userId](const Link &link) {
        // Counts sockets, not tokens: two sockets signed in with one token make two links.
        return _userOfToken.value(link.token) == userId;
    }));
}

void FakeCallRelay::pushFailure(const QString &userId, const QString &peerId, const QString &reason)
{
    // The failure looks as if it came from the peer. Neither id is checked, and no call needs to
    // have been set up.
    _push(userId, 3, privateData(105, peerId, userId, reason));
}

void FakeCallRelay::startGroupCall(const QString &groupId, const QString &hostId, const QStringList &inviteeIds)
{
    // Replaces a call the group already has. The host counts as joined from the start, while the
    // invitees stay in the invited list until they join or reject.
    _calls.insert(groupId, GroupCall{hostId, {hostId}, inviteeIds});
    // Everyone invited gets the same list, host first: host 1 with invitees 2 and 3 gives three
    // entries, sent in two pushes.
    QJsonArray members{memberInfo(hostId)};
    for (const QString &invitee : inviteeIds)
        members.append(memberInfo(invitee));
    for (const QString &invitee : inviteeIds)
        _push(invitee, 4, groupData(200, hostId, groupId, jsonText(members)));
}

void FakeCallRelay::pushTo(const QString &userId, const QJsonObject &frame)
{
    const QJsonObject data = frame.value(QStringLiteral("data")).toObject();
    // The frame goes out as given, without checks, and before the log entry because that records
    // how many links it reached.
    const int links = _write(userId, jsonText(frame));
    _events.append({userId, json::toInt(frame.value(QStringLiteral("cmd"))),
                    json::toInt(data.value(QStringLiteral("type"))), data, links});
}

QStringList FakeCallRelay::joinedMembers(const QString &groupId) const
{
    // A group without a call yields an empty list and does not create one.
    return _calls.value(groupId).joined;
}

QJsonValue FakeCallRelay::idValue(const QString &id)
{
    bool ok = false;
    // "42" becomes the number 42. "007" parses as 7, whose text differs, so it stays a text, as
    // does an id with letters or one too large for 64 bits.
    const qint64 number = id.toLongLong(&ok);
    // "007" and "+7" would not come back as the same text.
    if (ok && QString::number(number) == id)
        return number;
    return id;
}

FakeResponse FakeCallRelay::_answer(const FakeRequest &request)
{
    const QString token = QString::fromUtf8(request.header(QByteArrayLiteral("accesstoken")));
    const QString me = _userOfToken.value(token);
    // Comes before any routing, so an unregistered token can change no call.
    if (token.isEmpty() || me.isEmpty())
        return refusal(QStringLiteral("unknown access token"));
    if (request.path.startsWith(kPrivatePrefix))
        return _private(request.path.mid(kPrivatePrefix.size()), me, token, request);
    return _group(request.path.mid(kGroupPrefix.size()), me, request);
}

FakeResponse FakeCallRelay::_private(const QString &action, const QString &me, const QString &myToken,
                                     const FakeRequest &request)
{
    const QString peer = request.queryValue(QStringLiteral("uid"));
    // Checked ahead of the action, so every private request has to name a registered user in uid,
    // a heartbeat included.
    if (!_isUser(peer))
        return refusal(QStringLiteral("unknown user"));
    const QJsonObject body = request.json().toObject();

    if (action == QLatin1String("setup")) {
        const QString mode = request.queryValue(QStringLiteral("mode"));
        if (mode != QLatin1String("voice") && mode != QLatin1String("video"))
            return refusal(QStringLiteral("unknown mode"));
        _push(peer, 3, privateData(mode == QLatin1String("voice") ? 100 : 101, me, peer));
    } else if (action == QLatin1String("accept")) {
        // The peer hears 102 and the accepting user's links hear 111, except those with the token
        // that accepted. With tokens A and B for one user, accepting on A notifies B alone.
        _push(peer, 3, privateData(102, me, peer));
        // As the accepting device sees it, so the other devices derive the same conversation.
        _push(me, 3, privateData(111, me, peer), myToken);
    } else if (action == QLatin1String("reject")) {
        _push(peer, 3, privateData(103, me, peer));
    } else if (action == QLatin1String("cancel")) {
        _push(peer, 3, privateData(104, me, peer));
    } else if (action == QLatin1String("handup")) {
        _push(peer, 3, privateData(106, me, peer));
    } else if (action == QLatin1String("heartbeat")) {
        // Keeps a call alive where calls time out; here none does.
    } else if (action == QLatin1String("offer") || action == QLatin1String("answer")) {
        if (!isText(body, "sdp") || !isText(body, "type"))
            return refusal(QStringLiteral("a description needs the texts sdp and type"));
        // The body is forwarded whole, including fields that were not checked.
        _push(peer, 3, privateData(action == QLatin1String("offer") ? 107 : 108, me, peer, jsonText(body)));
    } else if (action == QLatin1String("candidate")) {
        // The index has to be a JSON integer: 0 passes, the text "0" is refused.
        if (!isText(body, "candidate") || !isText(body, "sdpMid")
            || !json::isInteger(body.value(QStringLiteral("sdpMLineIndex"))))
            return refusal(QStringLiteral("a candidate needs the texts candidate and sdpMid and an integer "
                                          "sdpMLineIndex"));
        _push(peer, 3, privateData(109, me, peer, jsonText(body)));
    } else {
        return refusal(QStringLiteral("unknown call request"));
    }
    // Also the answer when the peer has no link at all; only the event log shows that nobody was
    // reached.
    return success();
}

FakeResponse FakeCallRelay::_group(const QString &action, const QString &me, const FakeRequest &request)
{
    static const QStringList stateChanges = {QStringLiteral("join"), QStringLiteral("reject"),
                                             QStringLiteral("cancel"), QStringLiteral("quit"),
                                             QStringLiteral("heartbeat")};
    static const QHash<QString, qint64> forOneMember = {
        {QStringLiteral("offer"), 208}, {QStringLiteral("answer"), 209}, {QStringLiteral("candidate"), 210}};
    // State changes name their group in the query, while device and the requests meant for one
    // member name it in the body. There it has to be a text, since a number reads as empty and is
    // refused.
    const bool inQuery = stateChanges.contains(action);
    if (!inQuery && !forOneMember.contains(action) && action != QLatin1String("device"))
        return refusal(QStringLiteral("unknown call request"));

    const QJsonObject body = request.json().toObject();
    const QString groupId = inQuery ? request.queryValue(QStringLiteral("groupId"))
                                    : body.value(QStringLiteral("groupId")).toString();
    // Later branches change the stored call through this iterator, so nothing may use it once the
    // call is erased.
    const auto call = _calls.find(groupId);
    if (groupId.isEmpty() || call == _calls.end())
        return refusal(QStringLiteral("no call in this group"));

    if (action == QLatin1String("join")) {
        // Being invited is not required. Joining twice adds no second entry but announces the
        // member again.
        call->invited.removeAll(me);
        if (!call->joined.contains(me))
            call->joined.append(me);
        // Device states are kept even for someone who has not joined, so a state sent beforehand
        // is part of the announcement.
        const Devices devices = call->devices.value(me);
        QJsonObject info = memberInfo(me);
        info.insert(QStringLiteral("isCamera"), devices.camera);
        info.insert(QStringLiteral("isMicroPhone"), devices.microphone);
        for (const QString &member : without(call->joined, me))
            _push(member, 4, groupData(207, me, groupId, jsonText(info)));
    } else if (action == QLatin1String("reject")) {
        // Only joined members are told; others who are still ringing hear nothing.
        call->invited.removeAll(me);
        for (const QString &member : without(call->joined, me))
            _push(member, 4, groupData(202, me, groupId));
    } else if (action == QLatin1String("quit")) {
        // Removed before the loop, so the one who leaves gets no push about it.
        call->joined.removeAll(me);
        for (const QString &member : call->joined)
            _push(member, 4, groupData(205, me, groupId));
    } else if (action == QLatin1String("cancel")) {
        if (call->hostId != me)
            return refusal(QStringLiteral("only the host cancels a call"));
        // Ringing members end too: to them the call is gone as much as to those who joined.
        for (const QString &member : without(call->joined + call->invited, me))
            _push(member, 4, groupData(205, me, groupId));
        _calls.erase(call);
        // Returns here because the check at the end of the function would use the erased entry.
        return success();
    } else if (action == QLatin1String("heartbeat")) {
        // Keeps a call alive where calls time out; here none does.
    } else if (action == QLatin1String("device")) {
        if (!isFlag(body, "isCamera") || !isFlag(body, "isMicroPhone") || !isFlag(body, "isShareScreen"))
            return refusal(QStringLiteral("a device state needs isCamera, isMicroPhone and isShareScreen"));
        // Rebuilt from the three flags, so the group id and other fields of the request are not
        // passed on.
        const QJsonObject state{{QStringLiteral("isCamera"), body.value(QStringLiteral("isCamera"))},
                                {QStringLiteral("isMicroPhone"), body.value(QStringLiteral("isMicroPhone"))},
                                {QStringLiteral("isShareScreen"), body.value(QStringLiteral("isShareScreen"))}};
        // Screen sharing is passed on but not stored, so a later join announces camera and
        // microphone only.
        call->devices.insert(me, {body.value(QStringLiteral("isCamera")).toBool(),
                                  body.value(QStringLiteral("isMicroPhone")).toBool()});
        for (const QString &member : without(call->joined, me))
            _push(member, 4, groupData(211, me, groupId, jsonText(state)));
    } else {
        const QString target = body.value(QStringLiteral("userId")).toString();
        // The target has to be a registered user but need not have joined this call.
        if (!_isUser(target))
            return refusal(QStringLiteral("unknown user"));
        // The payload sits under the action's own name: an "offer" request carries its text in the
        // field "offer". It is already JSON text and is forwarded without encoding it again.
        const QJsonValue nested = body.value(action);
        if (!holdsJsonObjectText(nested))
            return refusal(action + QStringLiteral(" must be the JSON text of an object"));
        _push(target, 4, groupData(forOneMember.value(action), me, groupId, nested));
    }
    // The call lasts while someone is still ringing: if the host quits with one invitee left, it
    // stays until that invitee rejects, or joins and quits.
    if (call->joined.isEmpty() && call->invited.isEmpty())
        _calls.erase(call);
    return success();
}

void FakeCallRelay::_onFrame(QWebSocket *client, const QString &text)
{
    const std::optional<QJsonValue> decoded = json::decode(text.toUtf8());
    if (!decoded || !decoded->isObject())
        return;
    const QJsonObject frame = decoded->toObject();
    const QJsonValue cmd = frame.value(QStringLiteral("cmd"));
    // Only the sign-in command, 0, is handled; other frames get no reply.
    if (!json::isInteger(cmd) || cmd.toInteger() != 0)
        return;
    const QString token =
        frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("accessToken")).toString();
    // A link that signs in again is the device of its latest token.
    _links.removeIf([client](const Link &link) { return link.socket == client; });
    // Recorded whether or not the token is known. The user is looked up at each push, so
    // registering the token later makes this link reachable without another sign-in.
    _links.append({client, token});
    // In the other mode the client hears nothing back, yet its link is recorded and receives
    // pushes.
    if (_signIns == SignIns::Answered && _service) {
        const int code = _userOfToken.contains(token) ? 200 : 401;
        _service->pushTextTo(client, jsonText(QJsonObject{{QStringLiteral("cmd"), 0}, {QStringLiteral("code"), code}}));
    }
}

void FakeCallRelay::_onGone(QWebSocket *client)
{
    _links.removeIf([client](const Link &link) { return link.socket == client; });
}

bool FakeCallRelay::_isUser(const QString &userId) const
{
    // The table is keyed by token, so finding a user means going through its values.
    return !userId.isEmpty() && std::any_of(_userOfToken.cbegin(), _userOfToken.cend(),
                                            [&userId](const QString &user) { return user == userId; });
}

void FakeCallRelay::_push(const QString &userId, qint64 cmd, const QJsonObject &data, const QString &exceptToken)
{
    const QString text = jsonText(QJsonObject{{QStringLiteral("cmd"), cmd}, {QStringLiteral("data"), data}});
    const int links = _write(userId, text, exceptToken);
    // Logged even when no link was reached, with a count of 0.
    _events.append({userId, cmd, data.value(QStringLiteral("type")).toInteger(), data, links});
}

int FakeCallRelay::_write(const QString &userId, const QString &text, const QString &exceptToken)
{
    int links = 0;
    for (const Link &link : std::as_const(_links)) {
        // The exception is by token, so every socket signed in with that token is skipped, not
        // just one.
        if (!_service || link.token == exceptToken || _userOfToken.value(link.token) != userId)
            continue;
        _service->pushTextTo(link.socket, text);
        ++links;
    }
    return links;
}
