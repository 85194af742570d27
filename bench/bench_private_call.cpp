// What starting a one-to-one call costs through the whole client against two bare webrtcbin
// pipelines signalled directly: from the caller's start to the first decoded picture. The
// client side runs both call states in this process on the real engine (test media, 127.0.0.1)
// with every request going to the fake service over HTTP and every event coming back on the
// frame stream; the callee's state is made when its invitation arrives and answers at once.
#include "core/webrtc/gst_engine.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/providers/chat_private_video_widget_state.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/call_event.h"
#include "features/call/services/ringtone_player.h"
#include "support/mirror_call_relay.h"
#include "support/raw_webrtc_pair.h"
#include "support/samples.h"
#include "support/session_fixture.h"
#include "support/silent_ringtone.h"
#include "support/wait_for.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

const QString kA = QStringLiteral("5");
const QString kB = QStringLiteral("9");

// One call through the client: the caller's state starts it; the callee's is made on the
// invitation, as the call entry does, and answers at once.
class ClientCall {
public:
    ClientCall()
        : _relay(_f, kA, kB)
    {
        CurrentUserNotifier::setActiveUserId(kA);
        CallEngine::installInstance(&_engine);
        RingtonePlayer::setFactory([]() { return std::make_unique<SilentRingtone>(); });
        QObject::connect(&_f.link, &WebSocketManager::messageStream, &_f.link, [this](const QJsonObject &frame) {
            const std::optional<CallEvent> e = CallEvent::read(frame);
            if (e && e->type == 101 && !_callee) {
                _callee = std::make_unique<ChatPrivateVideoWidgetState>(
                    ChatPrivateVideoWidgetState::Arguments{QStringLiteral("video"), QStringLiteral("p2p_5_9"), kA, false,
                                                           true});
                _callee->start(nullptr);
            }
        });
    }
    ~ClientCall()
    {
        _caller.reset();
        _callee.reset();
        _f.settle();
        RingtonePlayer::setFactory({});
        CallEngine::installInstance(nullptr);
    }

    void negotiate()
    {
        _caller = std::make_unique<ChatPrivateVideoWidgetState>(ChatPrivateVideoWidgetState::Arguments{
            QStringLiteral("video"), QStringLiteral("p2p_5_9"), kB, true, false});
        _caller->start(nullptr);
    }
    [[nodiscard]] int frames() const
    {
        return _callee && _callee->remoteRenderer() ? _callee->remoteRenderer()->framesReceived() : 0;
    }

private:
    SessionFixture _f;
    webrtc::GstEngine _engine{webrtc::GstEngineOptions{.testMedia = true}};
    MirrorCallRelay _relay;
    std::unique_ptr<ChatPrivateVideoWidgetState> _caller;
    std::unique_ptr<ChatPrivateVideoWidgetState> _callee;
};

template<typename Call>
double startToFirstFrameUs()
{
    Call call;
    const auto start = Clock::now();
    call.negotiate();
    if (!testing::turnUntil([&] { return call.frames() > 0; }, std::chrono::seconds(20)))
        return 0;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_StartToFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        samples::add("start to first frame/client", startToFirstFrameUs<ClientCall>());
        samples::add("start to first frame/raw", startToFirstFrameUs<rawwebrtc::RawPair>());
    }
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

const samples::Comparison kStart("a call's start to the first decoded picture, the whole client vs bare webrtcbin",
                                 "start to first frame/client", "start to first frame/raw", "at most 2");

} // namespace
