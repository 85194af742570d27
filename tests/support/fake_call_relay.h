#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class FakeService;
struct FakeRequest;
struct FakeResponse;
class QWebSocket;

// One event the relay addressed to a user, in the order they went out.
struct FakeCallEvent {
    QString recipient; // user id
    qint64 cmd = 0;    // 3 one-to-one, 4 group
    qint64 type = 0;
    QJsonObject data; // the frame's "data"
    int links = 0;    // how many of the recipient's open links it was written to; may be 0
};

// The service's side of call signalling, played on a FakeService: it answers every POST under
// "/webrtc/private/" and "/webrtc/group/" with {"code": 200, "data": null} and pushes the event
// the request causes to the links of the users it concerns.
//
// A device is an access token. addDevice() once per device; a user signed in on two devices has
// two tokens. A link belongs to the device whose token its sign-in frame (cmd 0,
// data.accessToken) carried, a request to the device its "accesstoken" header names; "another
// device" of a user is a link signed in with another of the user's tokens.
//
// Frames: {"cmd": 3, "data": {"type", "sendId", "recvId", "sendTime", "content"?}} one-to-one,
// {"cmd": 4, "data": {"type", "sendId", "groupId", "sendTime", "content"?}} group. sendTime is
// Clock::current().nowMs(). An id goes out as a JSON number when it is the decimal text of a
// 64-bit integer ("1001"), else as text ("carol", "007"). One-to-one content is the compact JSON
// text of the request body (keys sorted, as QJsonDocument writes them); group content is the
// body's text unchanged. A member info is {"id", "userId"}, both the user's id; the one a join
// pushes also carries "isCamera" and "isMicroPhone", the member's last device state in the call
// (true until a "device" request said otherwise), so the others show its picture at once.
//
// Refused, with {"code": 500, "message"} and nothing pushed: an unknown or missing token, a peer
// or "userId" that no device belongs to, a missing or ill-typed parameter, a group without a
// call, a cancel by anyone but the host, an unknown action. Not 401 (the client would refresh its
// token) nor 400 (it would sign out).
class FakeCallRelay final : public QObject {
public:
    enum class SignIns {
        // The service's frame handler answers sign-ins (SessionFixture's does); the relay only listens.
        AnsweredElsewhere,
        // The relay answers: {"cmd": 0, "code": 200} for a known token, code 401 for any other.
        Answered,
    };

    // Registers its handlers on the service, which should outlive it: once the relay has gone
    // they answer 500.
    FakeCallRelay(FakeService &service, SignIns signIns, QObject *parent = nullptr);
    ~FakeCallRelay() override;

    void addDevice(const QString &userId, const QString &token);
    // Open links signed in with one of the user's tokens.
    [[nodiscard]] int linkCount(const QString &userId) const;

    // 105 to the user, as if peerId's call failed, with the reason as content.
    void pushFailure(const QString &userId, const QString &peerId, const QString &reason);
    // A call in the group: the host joined, every invitee invited and sent 200 from the host with
    // "groupId" and as content the JSON text of the member infos, host first. Replaces a call
    // the group had.
    void startGroupCall(const QString &groupId, const QString &hostId, const QStringList &inviteeIds);
    // Any frame, to every link of the user; logged with its cmd and its data's type.
    void pushTo(const QString &userId, const QJsonObject &frame);

    // Who has joined the group's call, in joining order; empty without a call.
    [[nodiscard]] QStringList joinedMembers(const QString &groupId) const;

    [[nodiscard]] const QList<FakeCallEvent> &events() const { return _events; }
    void clearEvents() { _events.clear(); }

    // The form an id goes out in.
    [[nodiscard]] static QJsonValue idValue(const QString &id);

private:
    struct Link {
        QWebSocket *socket = nullptr;
        QString token;
    };
    struct Devices {
        bool camera = true;
        bool microphone = true;
    };
    // Invited members become joined ones; a call ends when the host cancels it or nobody is left.
    struct GroupCall {
        QString hostId;
        QStringList joined;
        QStringList invited;
        QHash<QString, Devices> devices; // by member, once it sent a device state
    };

    [[nodiscard]] FakeResponse _answer(const FakeRequest &request);
    [[nodiscard]] FakeResponse _private(const QString &action, const QString &me, const QString &myToken,
                                        const FakeRequest &request);
    [[nodiscard]] FakeResponse _group(const QString &action, const QString &me, const FakeRequest &request);
    void _onFrame(QWebSocket *client, const QString &text);
    void _onGone(QWebSocket *client);
    [[nodiscard]] bool _isUser(const QString &userId) const;
    // To every link of the user but those signed in with exceptToken, logged.
    void _push(const QString &userId, qint64 cmd, const QJsonObject &data, const QString &exceptToken = {});
    // How many links it reached.
    int _write(const QString &userId, const QString &text, const QString &exceptToken = {});

    QPointer<FakeService> _service;
    SignIns _signIns;
    QHash<QString, QString> _userOfToken;
    QList<Link> _links;
    QHash<QString, GroupCall> _calls;
    QList<FakeCallEvent> _events;
};
