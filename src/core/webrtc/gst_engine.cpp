#include "core/webrtc/gst_engine.h"

#include "core/webrtc/gst_capture.h"
#include "core/webrtc/gst_display_capture.h"
#include "core/webrtc/gst_peer_connection.h"
#include "core/webrtc/gst_support.h"
#include "core/webrtc/screencast_portal.h"

#include <gst/gst.h>

#include <mutex>

namespace webrtc {

namespace {

// The first encrypted connection of a process makes its DTLS key and certificate, which takes
// from a tenth of a second to more than half of one. Made on a thread of its own while the
// camera opens, it is ready by the time a call connects instead of delaying its first picture;
// a connection that comes first waits for it as it would have.
void prepareDtlsCertificate()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst::ensureInitialised())
            return;
        GThread *thread = g_thread_try_new("dtls-certificate", [](gpointer) -> gpointer {
            if (GstElement *decoder = gst_element_factory_make("dtlsdec", nullptr))
                gst_object_unref(decoder);
            return nullptr;
        }, nullptr, nullptr);
        if (thread)
            g_thread_unref(thread);
    });
}

} // namespace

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
    prepareDtlsCertificate();
    co_return gst::Capture::start(constraints, _options.testMedia);
}

QCoro::Task<std::shared_ptr<MediaStream>> GstEngine::getDisplayMedia(QVariantMap constraints)
{
    // Only the picture: the desktop's sound is never captured, whatever was asked.
    const QVariant video = constraints.value(QStringLiteral("video"), false);
    if (video.typeId() != QMetaType::QVariantMap && !video.toBool())
        throw WebRtcError("没有要共享的画面");
    prepareDtlsCertificate();
    switch (gst::displaySourceOfThisSession(_options.testMedia)) {
    case gst::DisplaySource::TestPicture:
        co_return gst::DisplayCapture::startTestPicture();
    case gst::DisplaySource::X11:
        co_return gst::DisplayCapture::startX11();
    case gst::DisplaySource::Portal:
        break;
    }
    const ScreenCastPortal portal;
    std::unique_ptr<ScreenCastSession> session = co_await portal.open();
    co_return gst::DisplayCapture::startPortal(std::move(session));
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
