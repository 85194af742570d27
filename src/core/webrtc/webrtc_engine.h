#pragma once

#include "core/webrtc/ice_configuration.h"
#include "core/webrtc/video_renderer.h"

#include <QObject>
#include <QString>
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
    // configuration: {"iceServers": [...], "sdpSemantics": "unified-plan"}.
    virtual std::unique_ptr<PeerConnection> createPeerConnection(const QJsonObject &configuration) = 0;
};

} // namespace webrtc

Q_DECLARE_METATYPE(webrtc::IceCandidate)
