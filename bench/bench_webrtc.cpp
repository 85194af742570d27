// What a call costs through the engine against two bare webrtcbin pipelines doing the same in
// this process over 127.0.0.1: from the offer to the first decoded picture, the delay of a
// change of picture from the sender's source to the receiver, and the CPU of one 640×480 call
// at 30 frames a second. The engine side runs as a call does: capture, a connection each way,
// the picture handed to a renderer; the bare side ends in an appsink.
#include "core/webrtc/gst_engine.h"
#include "core/webrtc/gst_support.h"
#include "support/raw_webrtc_pair.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

using namespace webrtc;
using Clock = std::chrono::steady_clock;

namespace {

using namespace rawwebrtc;

// The same call through the engine: a capture, a sending and a receiving connection.
class EngineCall {
public:
    EngineCall()
    {
        const QVariantMap video{{"video", QVariantMap{{"mandatory", QVariantMap{{"minWidth", QString::number(kWidth)},
                                                                                {"minHeight", QString::number(kHeight)},
                                                                                {"minFrameRate", "30"}}}}}};
        _stream = testing::waitFor(_engine.getUserMedia(video));
        const QJsonObject none{{"iceServers", QJsonArray{}}, {"sdpSemantics", "unified-plan"}};
        _sender = _engine.createPeerConnection(none);
        _receiver = _engine.createPeerConnection(none);
        for (auto &t : _stream->tracks())
            _sender->addTrack(t, _stream->id());
        QObject::connect(_sender.get(), &PeerConnection::iceCandidate, _sender.get(), [this](const IceCandidate &c) {
            auto task = _receiver->addIceCandidate(c);
            (void)task;
        });
        QObject::connect(_receiver.get(), &PeerConnection::iceCandidate, _receiver.get(), [this](const IceCandidate &c) {
            auto task = _sender->addIceCandidate(c);
            (void)task;
        });
        QObject::connect(_receiver.get(), &PeerConnection::remoteTrack, _receiver.get(),
                         [this](std::shared_ptr<RemoteTrack> t) {
                             _remote = t;
                             QObject::connect(t->renderer().get(), &VideoRenderer::frameChanged, _receiver.get(),
                                              [this] { _brightness = brightnessOf(_remote->renderer()->frame()); });
                         });
    }
    ~EngineCall()
    {
        _sender->close();
        _receiver->close();
        for (auto &t : _stream->tracks())
            t->stop();
    }

    void negotiate()
    {
        const SessionDescription offer = testing::waitFor(_sender->createOffer());
        testing::waitFor(_sender->setLocalDescription(offer));
        testing::waitFor(_receiver->setRemoteDescription(offer));
        const SessionDescription answer = testing::waitFor(_receiver->createAnswer());
        testing::waitFor(_receiver->setLocalDescription(answer));
        testing::waitFor(_sender->setRemoteDescription(answer));
    }
    // Flips between the test media's two pictures.
    void switchPicture() { testing::waitFor(_engine.switchCamera(_stream->tracksOf(MediaKind::Video).front())); }
    [[nodiscard]] int frames() const { return _remote ? _remote->renderer()->framesReceived() : 0; }
    [[nodiscard]] double brightness() const { return _brightness; }

private:
    GstEngine _engine{GstEngineOptions{.testMedia = true}};
    std::shared_ptr<MediaStream> _stream;
    std::unique_ptr<PeerConnection> _sender;
    std::unique_ptr<PeerConnection> _receiver;
    std::shared_ptr<RemoteTrack> _remote;
    double _brightness = 0;
};

template<typename Call>
double offerToFirstFrameUs()
{
    Call call;
    const auto start = Clock::now();
    call.negotiate();
    if (!testing::turnUntil([&] { return call.frames() > 0; }))
        return 0;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// From the source's change of picture to the receiver seeing it, each way (bright to dark and
// back), after the call has run a second.
template<typename Call, typename Flip>
void pictureDelays(Call &call, Flip flip, const std::string &name)
{
    call.negotiate();
    if (!testing::turnUntil([&] { return call.frames() > 30; }))
        return;
    for (int i = 0; i < 4; ++i) {
        const bool toDark = call.brightness() >= kDarkBelow;
        const auto start = Clock::now();
        flip(toDark);
        // A change never seen is no sample.
        if (testing::turnUntil([&] { return (call.brightness() < kDarkBelow) == toDark; }, std::chrono::seconds(5)))
            samples::add(name, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
}

// Process CPU over three seconds of a running call, in microseconds of CPU.
template<typename Call>
double cpuOfACall()
{
    Call call;
    call.negotiate();
    if (!testing::turnUntil([&] { return call.frames() > 30; }))
        return 0;
    const double before = cpuMs();
    (void)testing::turnUntil([] { return false; }, std::chrono::seconds(3)); // three seconds of the call
    return (cpuMs() - before) * 1000.0;
}

void BM_OfferToFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        samples::add("first frame/engine", offerToFirstFrameUs<EngineCall>());
        samples::add("first frame/raw", offerToFirstFrameUs<RawPair>());
    }
}
BENCHMARK(BM_OfferToFirstFrame)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PictureDelay(benchmark::State &state)
{
    for (auto _ : state) {
        {
            EngineCall call;
            pictureDelays(call, [&call](bool) { call.switchPicture(); }, "delay/engine");
        }
        {
            RawPair raw;
            pictureDelays(raw, [&raw](bool toDark) { raw.setPattern(toDark ? kBallPattern : kBarsPattern); }, "delay/raw");
        }
    }
}
BENCHMARK(BM_PictureDelay)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CallCpu(benchmark::State &state)
{
    for (auto _ : state) {
        samples::add("call cpu/engine", cpuOfACall<EngineCall>());
        samples::add("call cpu/raw", cpuOfACall<RawPair>());
    }
}
BENCHMARK(BM_CallCpu)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

const samples::Comparison kFirstFrame("offer to the first decoded picture, engine vs bare webrtcbin", "first frame/engine",
                                      "first frame/raw", "at most 1.3");
const samples::Comparison kDelay("a change of picture from source to receiver, engine vs bare webrtcbin", "delay/engine",
                                 "delay/raw", "at most 1.5");
const samples::Comparison kCpu("CPU of one 640x480 call at 30 frames a second, engine vs bare webrtcbin",
                               "call cpu/engine", "call cpu/raw", "at most 1.3");

} // namespace
