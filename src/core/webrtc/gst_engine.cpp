#include "core/webrtc/gst_engine.h"

#include "core/webrtc/gst_capture.h"
#include "core/webrtc/gst_peer_connection.h"
#include "core/webrtc/gst_support.h"

namespace webrtc {

GstEngineOptions GstEngineOptions::fromEnvironment()
{
    GstEngineOptions o;
    o.testMedia = qEnvironmentVariable("ORVANE_WEBRTC_TEST_MEDIA") == QLatin1String("1");
    return o;
}

GstEngine::GstEngine(GstEngineOptions options)
    : _options(options)
{
}

QCoro::Task<std::shared_ptr<MediaStream>> GstEngine::getUserMedia(QVariantMap constraints)
{
    co_return gst::Capture::start(constraints, _options.testMedia);
}

QCoro::Task<> GstEngine::switchCamera(std::shared_ptr<MediaStreamTrack> videoTrack)
{
    auto captured = std::dynamic_pointer_cast<gst::CaptureTrack>(videoTrack);
    if (!captured || captured->kind() != MediaKind::Video)
        throw WebRtcError("无法切换摄像头");
    captured->switchCamera();
    co_return;
}

std::unique_ptr<PeerConnection> GstEngine::createPeerConnection(const QJsonObject &configuration)
{
    return std::make_unique<gst::GstPeerConnection>(configuration, _options.testMedia);
}

int GstEngine::livePipelines()
{
    return gst::livePipelines();
}

} // namespace webrtc
