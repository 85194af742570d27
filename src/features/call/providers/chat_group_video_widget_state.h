#pragma once

#include "core/common/clock.h"
#include "core/webrtc/webrtc_engine.h"
#include "features/call/models/group_call_rules.h"
#include "features/call/providers/call_layer_seat.h"
#include "features/call/services/call_event.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace webrtc {
class VideoRenderer;
}

// One group video call, from the moment its screen is in the call layer until it closes: the
// camera and microphone, one peer connection and one picture per other member (a full mesh),
// the signalling requests and events, the heartbeat and duration timers, and the floating
// card's state. It owns all of them and lets go of them when it ends; the screen draws it.
//
// Nothing leaves this machine before the user agreed to be in the call: a member that was
// only invited captures its own preview, follows who joins and waits for accept or hang-up.
class ChatGroupVideoWidgetState final : public QObject {
    Q_OBJECT
public:
    struct Arguments {
        QString groupId;   // with or without "group_"
        QString inviterId; // who invited; empty when unknown
        bool isHost = false;
        QString userInfos = QStringLiteral("[]"); // JSON list of the members known at the start
        // Join without asking.
        bool autoAccept = false;
    };

    static constexpr std::chrono::seconds kHeartbeat{15};

    explicit ChatGroupVideoWidgetState(Arguments arguments, QObject *parent = nullptr);
    // Releases what is left without a word to the service.
    ~ChatGroupVideoWidgetState() override;

    // Starts the call; screen is the widget the call layer holds for it.
    void start(QWidget *screen);

    [[nodiscard]] const Arguments &arguments() const { return _args; }
    [[nodiscard]] bool muted() const { return _muted; }
    [[nodiscard]] bool cameraOff() const { return _cameraOff; }
    [[nodiscard]] bool joined() const { return _joined; }
    // Still only invited: the screen offers to join.
    [[nodiscard]] bool waiting() const { return !_consented && isShown(); }
    [[nodiscard]] int callSeconds() const { return _seconds; }
    [[nodiscard]] const QList<QJsonObject> &participants() const { return _participants; }
    [[nodiscard]] const std::shared_ptr<webrtc::VideoRenderer> &localRenderer() const { return _localRenderer; }
    // The members with a picture, in the order their tiles follow.
    [[nodiscard]] const QStringList &memberIds() const { return _order; }
    [[nodiscard]] std::shared_ptr<webrtc::VideoRenderer> rendererOf(const QString &memberId) const;
    // How loud a member is heard, in dB; nothing before its sound arrives.
    [[nodiscard]] std::optional<double> audioLevelDbOf(const QString &memberId) const;
    // The own tile and one per member picture, as drawn.
    [[nodiscard]] QList<GroupCallRules::Tile> tiles() const;
    // False once the call ended, however.
    [[nodiscard]] bool isShown() const { return _started && !_ended; }
    // What the end said; empty while the call goes on or when it ended from outside.
    [[nodiscard]] const QString &endReason() const { return _endReason; }

    // The controls.
    void _onAccept();
    void _onSwitchMute();
    void _onSwitchCamera();
    void _onQuit();

signals:
    // Something the screen draws changed.
    void changed();
    // The call ended and its layer is gone.
    void closed();

private:
    // One other member's connection and picture.
    struct Peer {
        std::unique_ptr<webrtc::PeerConnection> pc;
        std::shared_ptr<webrtc::VideoRenderer> renderer;
        std::shared_ptr<webrtc::RemoteTrack> audio;
        bool offered = false;
        // Candidates wait for the description they belong to, so the member has a
        // connection to add them to when they arrive.
        bool descriptionSent = false;
        QList<webrtc::IceCandidate> queued;
    };

    QCoro::Task<> _startGroupRTC();
    void _initWsListener();
    void _startHeartbeat();
    QCoro::Task<> _join();
    void _startConnect();
    void _startTimer();
    void _onFrame(const QJsonObject &frame);
    // An event that needs the connections: held until the capture is done.
    void _apply(const CallEvent &event);
    Peer *_createPeerConnectionFor(const QString &memberId, bool offer);
    QCoro::Task<> _sendOffer(QString memberId);
    QCoro::Task<> _answer(QString memberId, webrtc::SessionDescription offer);
    QCoro::Task<> _applyAnswer(QString memberId, webrtc::SessionDescription answer);
    void _onLocalCandidate(const QString &memberId, const webrtc::IceCandidate &candidate);
    void _descriptionSent(const QString &memberId);
    void _addOrUpdateParticipant(const QString &id, const QJsonObject &data);
    void _removeParticipant(const QString &id, const QString &reason);
    void _sendDeviceState();
    QCoro::Task<> _leave();
    void _closeCall(const QString &message);
    void _cleanUpWebRTC();
    void _handleOtherDeviceAccept();
    void _releaseAutoAccept();
    [[nodiscard]] Peer *_peer(const QString &memberId);
    // The layer let go of the screen from outside: everything goes, without a word.
    void _onLayerLost();

    Arguments _args;
    QString _bareGroupId;
    QString _ownId;
    CallLayerSeat _seat{QStringLiteral("/chat_group_video")};
    bool _started = false;
    bool _ended = false;
    bool _ownsAutoAccept = false;
    QString _endReason;

    bool _muted = false;
    bool _cameraOff = false;
    bool _joined = false;
    // The user agreed (host, own invitation, auto-accept, or accept tapped).
    bool _consented = false;
    bool _joinRequested = false;
    bool _mediaReady = false;
    bool _leaving = false;
    int _seconds = 0;
    QList<QJsonObject> _participants;
    QJsonObject _configuration;

    std::shared_ptr<webrtc::VideoRenderer> _localRenderer;
    std::shared_ptr<webrtc::MediaStream> _localStream;
    QStringList _order;
    std::map<QString, Peer> _peers;
    // Events for the connections that came before the capture was done, in arrival order.
    QList<CallEvent> _early;

    std::unique_ptr<ClockTimer> _durationTimer;
    std::unique_ptr<ClockTimer> _heartbeatTimer;
    QMetaObject::Connection _frames;
};
