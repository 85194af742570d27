#pragma once

#include "core/webrtc/webrtc_engine.h"

#include <memory>
#include <utility>
#include <vector>

namespace webrtc::gst {

struct ConnectionCore;
class GstRemoteTrack;

// One webrtcbin in a pipeline of its own, fed by the captures it sends. GStreamer's threads
// reach it only through ConnectionCore, which they hold weakly; everything they report is
// posted to this object's thread.
class GstPeerConnection final : public PeerConnection {
public:
    GstPeerConnection(const QJsonObject &configuration, bool testMedia);
    ~GstPeerConnection() override;

    void addTrack(std::shared_ptr<MediaStreamTrack> track, const QString &streamId) override;

    QCoro::Task<SessionDescription> createOffer() override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(SessionDescription description) override;
    QCoro::Task<> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<> addIceCandidate(IceCandidate candidate) override;

    [[nodiscard]] std::optional<SessionDescription> localDescription() const override;
    [[nodiscard]] std::optional<SessionDescription> remoteDescription() const override;
    [[nodiscard]] SignalingState signalingState() const override;
    [[nodiscard]] IceGatheringState iceGatheringState() const override;
    [[nodiscard]] PeerConnectionState connectionState() const override;

    void close() override;

    // What GStreamer reported, on this object's thread.
    void onLocalCandidate(int mline, const QString &candidate);
    void onPropertyChanged(const QByteArray &property);
    // The remote description is set: the candidates that came before it go in.
    void applyHeldCandidates();
    // A remote m-line flows; told once the remote description names its stream.
    void onRemoteTrack(const std::shared_ptr<GstRemoteTrack> &track, int mline);
    void announceRemoteTracks();

private:
    // Until every track sent has started (or a while has passed); fails when closed.
    QCoro::Task<> mediaFlowing();
    void addCandidateNow(const IceCandidate &candidate);

    std::shared_ptr<ConnectionCore> _core;
    std::vector<IceCandidate> _heldCandidates;
    std::vector<std::pair<std::shared_ptr<GstRemoteTrack>, int>> _unannounced;
    IceGatheringState _gathering = IceGatheringState::New;
    bool _closed = false;
};

} // namespace webrtc::gst
