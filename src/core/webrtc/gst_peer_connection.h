#pragma once

#include "core/webrtc/gst_support.h"
#include "core/webrtc/webrtc_engine.h"

#include <gst/webrtc/webrtc_fwd.h>

#include <memory>
#include <utility>
#include <vector>

namespace webrtc::gst {

struct ConnectionCore;
struct SendBranch;
class CaptureTrack;
class GstRemoteTrack;
class GstDataChannel;

// One webrtcbin in a pipeline of its own, fed by the captures it sends. GStreamer's threads
// reach it only through ConnectionCore, which they hold weakly; everything they report is
// posted to this object's thread.
class GstPeerConnection final : public PeerConnection {
public:
    GstPeerConnection(const QJsonObject &configuration, bool testMedia);
    ~GstPeerConnection() override;

    void addTrack(std::shared_ptr<MediaStreamTrack> track, const QString &streamId) override;
    std::shared_ptr<RtpTransceiver> addTransceiver(std::shared_ptr<MediaStreamTrack> track, TransceiverDirection direction,
                                                   const QStringList &streamIds) override;
    [[nodiscard]] std::vector<std::shared_ptr<RtpTransceiver>> transceivers() override;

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
    void onDataChannel(const std::shared_ptr<GstDataChannel> &channel);
    void onDataChannelState(GstWebRTCDataChannel *channel);
    void onDataChannelText(GstWebRTCDataChannel *channel, const QString &text);

    // For the transceivers handed out.
    [[nodiscard]] SendBranch *branchOf(GstWebRTCRTPTransceiver *transceiver);
    void replaceTrack(GstWebRTCRTPTransceiver *transceiver, const std::shared_ptr<MediaStreamTrack> &track);
    // Sends `track` on the offered m-line `mline`; the transceiver that carries it.
    Ref<GstWebRTCRTPTransceiver> sendOnOfferedLine(guint mline, const std::shared_ptr<MediaStreamTrack> &track);

private:
    [[nodiscard]] std::shared_ptr<CaptureTrack> ownTrack(const std::shared_ptr<MediaStreamTrack> &track) const;
    // A send branch from the track's feed into the webrtcbin pad `padName`.
    SendBranch &attach(const std::shared_ptr<CaptureTrack> &captured, const QString &streamId, const char *padName);
    // Answering: `branch` sends under the payload type the offer gave its codec on its m-line.
    static void followOfferedPayload(SendBranch &branch, const QString &offer);
    void addCandidateNow(const IceCandidate &candidate);

    std::shared_ptr<ConnectionCore> _core;
    std::vector<IceCandidate> _heldCandidates;
    std::vector<std::pair<std::shared_ptr<GstRemoteTrack>, int>> _unannounced;
    std::vector<std::shared_ptr<GstDataChannel>> _channels;
    IceGatheringState _gathering = IceGatheringState::New;
    bool _closed = false;
};

} // namespace webrtc::gst
