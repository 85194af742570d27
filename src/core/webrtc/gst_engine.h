#pragma once

#include "core/webrtc/webrtc_engine.h"

namespace webrtc {

struct GstEngineOptions {
    // Development and tests: test pictures and a tone instead of the camera and microphone,
    // received sound played nowhere, and 127.0.0.1 as a local ICE address (a machine with
    // only the loopback interface gathers nothing without it).
    bool testMedia = false;

    // ORVANE_WEBRTC_TEST_MEDIA=1 beside the service URL overrides.
    static GstEngineOptions fromEnvironment();
};

// The engine on GStreamer's webrtcbin: one pipeline per capture and one per connection;
// a capture feeds every connection that sends it, each with its own encoders.
class GstEngine final : public Engine {
public:
    explicit GstEngine(GstEngineOptions options = GstEngineOptions::fromEnvironment());

    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(QVariantMap constraints) override;
    QCoro::Task<std::shared_ptr<MediaStream>> getDisplayMedia(QVariantMap constraints) override;
    QCoro::Task<> switchCamera(std::shared_ptr<MediaStreamTrack> videoTrack) override;
    std::unique_ptr<PeerConnection> createPeerConnection(const QJsonObject &configuration) override;

    // Pipelines of this process still alive, captures and connections: for tests.
    [[nodiscard]] static int livePipelines();

private:
    GstEngineOptions _options;
};

} // namespace webrtc
