#pragma once

#include "core/webrtc/webrtc_engine.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

// The WebRTC engine for the call state machines' tests: descriptions, candidates, states and
// failures come from a script, and nothing touches a device or the network. It keeps the real
// engine's promises: every step completes from the event loop, never inside the call; close()
// fails what waits; candidates before the remote description are held; remote tracks arrive once
// both descriptions are set.
namespace testing {

class FakePeerConnection;

// A channel the peer opened; what was sent on it is kept.
class FakeDataChannel final : public webrtc::DataChannel {
public:
    explicit FakeDataChannel(QString label);
    [[nodiscard]] QString label() const override { return _label; }
    [[nodiscard]] webrtc::DataChannelState state() const override { return _state; }
    bool sendText(const QString &text) override;
    void close() override { setState(webrtc::DataChannelState::Closed); }
    void setState(webrtc::DataChannelState s);
    QStringList sent;

private:
    QString _label;
    webrtc::DataChannelState _state = webrtc::DataChannelState::Connecting;
};

class FakeWebRtcEngine final : public webrtc::Engine {
public:
    struct Script {
        bool failCapture = false;
        bool failDisplayCapture = false;
        bool failCreateOffer = false;
        bool failCreateAnswer = false;
        bool failSetRemote = false;
        bool failSwitchCamera = false;
        // Told after the local description is set, each with the mid of its m-line.
        QStringList candidates{QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host")};
        bool gatheringCompletes = true;
        // Once both descriptions are set: the connection connects and the remote tracks arrive.
        bool connects = true;
        QSize remoteFrameSize{320, 240};
    };

    Script script;

    QCoro::Task<std::shared_ptr<webrtc::MediaStream>> getUserMedia(QVariantMap constraints) override;
    QCoro::Task<std::shared_ptr<webrtc::MediaStream>> getDisplayMedia(QVariantMap constraints) override;
    QCoro::Task<> switchCamera(std::shared_ptr<webrtc::MediaStreamTrack> videoTrack) override;
    std::unique_ptr<webrtc::PeerConnection> createPeerConnection(const QJsonObject &configuration) override;

    // What was asked of it.
    QList<QVariantMap> captureConstraints;
    QList<QVariantMap> displayConstraints;
    QList<QJsonObject> configurations;
    int cameraSwitches = 0;
    // The connections it made that are still alive.
    [[nodiscard]] std::vector<FakePeerConnection *> connections() const;

private:
    std::vector<QPointer<FakePeerConnection>> _connections;
};

class FakePeerConnection final : public webrtc::PeerConnection {
public:
    explicit FakePeerConnection(const FakeWebRtcEngine::Script &script);
    ~FakePeerConnection() override;

    void addTrack(std::shared_ptr<webrtc::MediaStreamTrack> track, const QString &streamId) override;
    std::shared_ptr<webrtc::RtpTransceiver> addTransceiver(std::shared_ptr<webrtc::MediaStreamTrack> track,
                                                           webrtc::TransceiverDirection direction,
                                                           const QStringList &streamIds) override;
    [[nodiscard]] std::vector<std::shared_ptr<webrtc::RtpTransceiver>> transceivers() override;

    QCoro::Task<webrtc::SessionDescription> createOffer() override;
    QCoro::Task<webrtc::SessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(webrtc::SessionDescription description) override;
    QCoro::Task<> setRemoteDescription(webrtc::SessionDescription description) override;
    QCoro::Task<> addIceCandidate(webrtc::IceCandidate candidate) override;

    [[nodiscard]] std::optional<webrtc::SessionDescription> localDescription() const override { return _local; }
    [[nodiscard]] std::optional<webrtc::SessionDescription> remoteDescription() const override { return _remote; }
    [[nodiscard]] webrtc::SignalingState signalingState() const override { return _signaling; }
    [[nodiscard]] webrtc::IceGatheringState iceGatheringState() const override { return _gathering; }
    [[nodiscard]] webrtc::PeerConnectionState connectionState() const override { return _state; }

    void close() override;

    // For the tests: what the peer's candidates were, and a scripted end.
    QList<webrtc::IceCandidate> appliedCandidates;
    void failConnection();
    // Ends a gathering the script left open.
    void finishGathering();
    // The peer opens a data channel.
    std::shared_ptr<webrtc::DataChannel> openDataChannel(const QString &label);
    [[nodiscard]] const std::vector<std::shared_ptr<webrtc::MediaStreamTrack>> &sentTracks() const { return _sent; }

private:
    struct Line {
        QString kind;
        QString mid;
        QString streamId;
        webrtc::TransceiverDirection direction = webrtc::TransceiverDirection::SendRecv;
        std::shared_ptr<webrtc::MediaStreamTrack> track;
    };
    class Transceiver;

    QCoro::Task<> step(); // one turn of the event loop, failing when closed
    [[nodiscard]] QString describe() const;
    void setSignaling(webrtc::SignalingState state);
    // fn from the event loop, unless the connection closed meanwhile.
    void later(std::function<void()> fn);
    void afterLocal();
    void maybeConnect();

    FakeWebRtcEngine::Script _script;
    std::vector<std::shared_ptr<Line>> _lines;
    std::vector<std::shared_ptr<webrtc::MediaStreamTrack>> _sent;
    std::optional<webrtc::SessionDescription> _local;
    std::optional<webrtc::SessionDescription> _remote;
    std::vector<webrtc::IceCandidate> _held;
    webrtc::SignalingState _signaling = webrtc::SignalingState::Stable;
    webrtc::IceGatheringState _gathering = webrtc::IceGatheringState::New;
    webrtc::PeerConnectionState _state = webrtc::PeerConnectionState::New;
    std::vector<std::shared_ptr<webrtc::DataChannel>> _channels;
    bool _connected = false;
    bool _closed = false;
    // Flips on close: a step resumed afterwards fails without touching this object.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace testing
