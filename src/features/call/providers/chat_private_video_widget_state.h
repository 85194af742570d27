#pragma once

#include "core/common/clock.h"
#include "core/webrtc/webrtc_engine.h"
#include "features/call/models/private_call_rules.h"
#include "features/call/providers/call_layer_seat.h"
#include "features/call/services/call_event.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace webrtc {
class VideoRenderer;
}
class RingtonePlayer;

// One one-to-one call, from the moment its screen is in the call layer until it closes, for
// either side: media and the peer connection, the signalling requests and events, the ring
// tone, the heartbeat, no-answer and duration timers, and the floating card's state. It owns all
// of them and lets go of them when it ends; the screen draws it.
class ChatPrivateVideoWidgetState final : public QObject {
    Q_OBJECT
public:
    struct Arguments {
        QString mode;      // "video", else a voice call
        QString sessionId; // "p2p_a_b", compared with the ends the call entry publishes; may be empty
        QString targetId;  // the peer, the "uid" of every request
        bool isHost = false;
        // This call answers at once; it rings otherwise.
        bool autoAccept = false;
    };

    static constexpr std::chrono::seconds kNoAnswer{60};
    static constexpr std::chrono::seconds kHeartbeat{15};

    explicit ChatPrivateVideoWidgetState(Arguments arguments, QObject *parent = nullptr);
    // Releases what is left without a word to the service.
    ~ChatPrivateVideoWidgetState() override;

    // Starts the call; screen is the widget the call layer holds for it.
    void start(QWidget *screen);

    [[nodiscard]] const Arguments &arguments() const { return _args; }
    [[nodiscard]] bool isVideo() const { return _args.mode == QLatin1String("video"); }
    [[nodiscard]] QString statusText() const { return _status; }
    [[nodiscard]] bool connected() const { return _connected; }
    [[nodiscard]] bool accepted() const { return _accepted; }
    [[nodiscard]] bool muted() const { return _muted; }
    [[nodiscard]] bool cameraOff() const { return _cameraOff; }
    [[nodiscard]] bool speaker() const { return _speaker; }
    [[nodiscard]] bool frontCamera() const { return _frontCamera; }
    [[nodiscard]] int callSeconds() const { return _seconds; }
    [[nodiscard]] QString peerName() const { return _peerName; }
    [[nodiscard]] QString peerAvatar() const { return _peerAvatar; }
    [[nodiscard]] const std::shared_ptr<webrtc::VideoRenderer> &localRenderer() const { return _localRenderer; }
    [[nodiscard]] const std::shared_ptr<webrtc::VideoRenderer> &remoteRenderer() const { return _remoteRenderer; }
    // How loud the peer is heard, in dB; nothing before its sound arrives.
    [[nodiscard]] std::optional<double> remoteAudioLevelDb() const;
    // False once the call ended, however.
    [[nodiscard]] bool isShown() const { return _started && !_ended; }
    // What the end said; empty while the call goes on or when it ended from outside.
    [[nodiscard]] const QString &endReason() const { return _endReason; }
    [[nodiscard]] PrivateCallRules::View view() const;

    // The controls.
    void _onAccept();
    void _onHangup();
    void toggleMute();
    void toggleCamera();
    void _onSwitchCamera();
    void toggleSpeaker();

signals:
    // Something the screen draws changed.
    void changed();
    // The call ended and its layer is gone.
    void closed();

private:
    QCoro::Task<> _loadTargetInfo();
    QCoro::Task<> _startWebRTC();
    void _initRenderers();
    void _initWsListener();
    void _startHeartbeat();
    void _startRingtone();
    void _stopRingtone();
    QCoro::Task<> _accept();
    QCoro::Task<> _hangup();
    void _startConnect();
    // Ends the call: the reason toasted when not empty, everything released, the layer closed.
    void _closeCall(const QString &reason);
    void _cleanUpWebRTC();
    void _handleGlobalCancel();
    void _handleOtherDeviceAccept();
    void _checkEndsPublishedBefore();
    // Clears the auto-answer flag this call set, so a later call rings.
    void _releaseAutoAccept();
    void _onFrame(const QJsonObject &frame);
    // An event the connection must take; held while there is none yet, in arrival order.
    void _apply(const CallEvent &event);
    QCoro::Task<> _sendOffer();
    QCoro::Task<> _answer(CallEvent offer);
    QCoro::Task<> _applyAnswer(CallEvent answer);
    void _onLocalCandidate(const webrtc::IceCandidate &candidate);
    // Only while this call's screen is the one in the layer.
    // The layer let go of the screen from outside: everything goes, without a word.
    void _onLayerLost();

    Arguments _args;
    CallLayerSeat _seat{QStringLiteral("/chat_private_video")};
    bool _started = false;
    bool _ended = false;
    bool _ownsAutoAccept = false;
    QString _endReason;

    QString _status = QStringLiteral("正在呼叫对方...");
    bool _connected = false;
    bool _accepted = false;
    bool _muted = false;
    bool _cameraOff = false;
    bool _speaker = false;
    bool _frontCamera = true;
    int _seconds = 0;
    QString _peerName;
    QString _peerAvatar;

    std::shared_ptr<webrtc::VideoRenderer> _localRenderer;
    std::shared_ptr<webrtc::VideoRenderer> _remoteRenderer;
    std::shared_ptr<webrtc::MediaStream> _localStream;
    std::shared_ptr<webrtc::RemoteTrack> _remoteAudio;
    std::unique_ptr<webrtc::PeerConnection> _pc;
    QList<webrtc::IceCandidate> _queuedCandidates;
    // Events that came before the connection, and an offer that came before the user accepted.
    QList<CallEvent> _early;
    std::optional<CallEvent> _heldOffer;
    bool _offerSent = false;
    bool _offerTaken = false;
    bool _answerTaken = false;
    bool _hangingUp = false;

    std::unique_ptr<ClockTimer> _durationTimer;
    std::unique_ptr<ClockTimer> _heartbeatTimer;
    std::unique_ptr<ClockTimer> _noAnswerTimer;
    QMetaObject::Connection _frames;
    std::unique_ptr<RingtonePlayer> _ringtone;
};
