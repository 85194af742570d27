#pragma once

#include "core/webrtc/ice_configuration.h"
#include "core/webrtc/video_renderer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// What the call screens and the screen share ask of WebRTC: capture, peer connections,
// remote tracks and data channels. The GStreamer engine serves it; tests have a fake.
namespace webrtc {

// An engine failure: a short fixed text, never GStreamer's own (it names devices and paths).
class WebRtcError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MediaKind { Audio, Video };

struct SessionDescription {
    QString type; // "offer", "answer", "pranswer" or "rollback"
    QString sdp;
};

struct IceCandidate {
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = -1;
};

enum class SignalingState { Stable, HaveLocalOffer, HaveRemoteOffer, HaveLocalPranswer, HaveRemotePranswer, Closed };
enum class IceGatheringState { New, Gathering, Complete };
enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
enum class TransceiverDirection { SendRecv, SendOnly, RecvOnly, Inactive };

// A captured camera, microphone or screen. Disabled, it sends silence or no picture;
// stopped, it sends nothing again.
class MediaStreamTrack {
public:
    virtual ~MediaStreamTrack() = default;
    [[nodiscard]] virtual QString id() const = 0;
    [[nodiscard]] virtual MediaKind kind() const = 0;
    [[nodiscard]] virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void stop() = 0;
};

class MediaStream {
public:
    virtual ~MediaStream() = default;
    [[nodiscard]] virtual QString id() const = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<MediaStreamTrack>> tracks() const = 0;
    // The picture of the stream's video track, for the local preview; null without one.
    [[nodiscard]] virtual std::shared_ptr<VideoRenderer> renderer() const = 0;
    [[nodiscard]] std::vector<std::shared_ptr<MediaStreamTrack>> tracksOf(MediaKind kind) const
    {
        std::vector<std::shared_ptr<MediaStreamTrack>> out;
        for (auto &t : tracks())
            if (t->kind() == kind)
                out.push_back(t);
        return out;
    }
};

// A channel the peer opened; its messages are text.
enum class DataChannelState { Connecting, Open, Closing, Closed };

class DataChannel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    [[nodiscard]] virtual QString label() const = 0;
    [[nodiscard]] virtual DataChannelState state() const = 0;
    // False when the channel is not open.
    virtual bool sendText(const QString &text) = 0;
    virtual void close() = 0;

signals:
    void stateChanged(webrtc::DataChannelState state);
    void textReceived(const QString &text);
};

// One m-line's sender and receiver.
class RtpTransceiver {
public:
    virtual ~RtpTransceiver() = default;
    [[nodiscard]] virtual QString mid() const = 0;
    // The kind the m-line carries (its receiving track's), if known yet.
    [[nodiscard]] virtual std::optional<MediaKind> receiverKind() const = 0;
    // The kind of the track it sends, if it sends one.
    [[nodiscard]] virtual std::optional<MediaKind> senderKind() const = 0;
    [[nodiscard]] virtual TransceiverDirection direction() const = 0;
    virtual void setDirection(TransceiverDirection direction) = 0;
    // Sends `track` on this m-line from now on; throws WebRtcError when it cannot.
    virtual void replaceTrack(std::shared_ptr<MediaStreamTrack> track) = 0;
};

// What arrives from the peer on one m-line.
class RemoteTrack {
public:
    virtual ~RemoteTrack() = default;
    [[nodiscard]] virtual MediaKind kind() const = 0;
    [[nodiscard]] virtual QString streamId() const = 0;
    // Video: the decoded pictures; audio: null.
    [[nodiscard]] virtual std::shared_ptr<VideoRenderer> renderer() const = 0;
    // Audio: the loudest channel's level of the last tenth of a second in dB (-inf: silence,
    // nullopt: nothing heard yet); video: nullopt.
    [[nodiscard]] virtual std::optional<double> audioLevelDb() const = 0;
};

class PeerConnection : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Sends the track to the peer as part of `streamId`.
    virtual void addTrack(std::shared_ptr<MediaStreamTrack> track, const QString &streamId) = 0;
    // A new m-line sending `track` with `direction`, in the first of `streamIds`.
    virtual std::shared_ptr<RtpTransceiver> addTransceiver(std::shared_ptr<MediaStreamTrack> track,
                                                           TransceiverDirection direction,
                                                           const QStringList &streamIds) = 0;
    // In m-line order; those the remote description made included.
    [[nodiscard]] virtual std::vector<std::shared_ptr<RtpTransceiver>> transceivers() = 0;

    // Each completes on this object's thread; close() fails the ones still waiting.
    virtual QCoro::Task<SessionDescription> createOffer() = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;
    // Before the remote description, held and applied after it; for an unknown m-line, dropped.
    virtual QCoro::Task<> addIceCandidate(IceCandidate candidate) = 0;

    [[nodiscard]] virtual std::optional<SessionDescription> localDescription() const = 0;
    [[nodiscard]] virtual std::optional<SessionDescription> remoteDescription() const = 0;
    [[nodiscard]] virtual SignalingState signalingState() const = 0;
    [[nodiscard]] virtual IceGatheringState iceGatheringState() const = 0;
    [[nodiscard]] virtual PeerConnectionState connectionState() const = 0;

    // Stops the media and lets go of the network; pending steps fail. Safe to call twice.
    virtual void close() = 0;

signals:
    void iceCandidate(const webrtc::IceCandidate &candidate);
    void iceGatheringComplete();
    void remoteTrack(std::shared_ptr<webrtc::RemoteTrack> track);
    void dataChannel(std::shared_ptr<webrtc::DataChannel> channel);
    void signalingStateChanged(webrtc::SignalingState state);
    void iceGatheringStateChanged(webrtc::IceGatheringState state);
    void iceConnectionStateChanged(webrtc::IceConnectionState state);
    void connectionStateChanged(webrtc::PeerConnectionState state);
};

class Engine {
public:
    virtual ~Engine() = default;

    // The constraint map of the call screens: {"audio": bool or map, "video": false or
    // {"facingMode", "mandatory": {"minWidth", "minHeight", "minFrameRate"}, "optional"}}.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(QVariantMap constraints) = 0;
    // The screen, for a share: constraints {"video": true, "audio": bool}; only the picture is
    // captured, never the desktop's sound. The whole screen on X11; on Wayland what the user
    // picks in the desktop portal's dialog, whose refusal fails with WebRtcError. With test
    // media, a test picture.
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(QVariantMap constraints) = 0;
    // The other camera (front and back) for a captured video track, every connection sending it
    // going on with the new picture; fails with WebRtcError where there is no other.
    virtual QCoro::Task<> switchCamera(std::shared_ptr<MediaStreamTrack> videoTrack) = 0;
    // configuration: {"iceServers": [...], "sdpSemantics": "unified-plan"}.
    virtual std::unique_ptr<PeerConnection> createPeerConnection(const QJsonObject &configuration) = 0;
};

} // namespace webrtc

Q_DECLARE_METATYPE(webrtc::IceCandidate)
