/*
 * Plays out WebRTC calls from a script, with made-up tracks and session texts in place of devices
 * and network. The engine hands out streams and peer connections. Each connection keeps a list of
 * m-lines, which describe() turns into SDP and an incoming offer rebuilds. Setting the local
 * description queues the gathering of candidates, and once both descriptions are set the connected
 * state and the remote tracks are queued as well. A flag shared with waiting coroutines and queued
 * functions lets close() stop them, even when the connection object is already gone.
 */
#include "support/fake_webrtc_engine.h"

#include "core/webrtc/sdp_text.h"

#include <QCoreApplication>
#include <QUuid>

#include <algorithm>
#include <coroutine>

namespace testing {

using namespace webrtc;

namespace {

const char *const kClosed = "连接已关闭";

// Resumes the awaiting coroutine from the event loop, as the real engine's steps do.
struct NextTurn {
    // Suspends in every case, so what follows the co_await runs in a later turn of the event loop
    // and not inside the caller's call.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        // Needs a living QCoreApplication and a running event loop. The call is queued on the
        // application, not on the awaiting object, so the coroutine resumes even if that object
        // was destroyed meanwhile; step() guards against this.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h]() { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class FakeTrack final : public MediaStreamTrack {
public:
    explicit FakeTrack(MediaKind kind)
        : _kind(kind)
        , _id(newId())
    {
    }
    [[nodiscard]] QString id() const override { return _id; }
    [[nodiscard]] MediaKind kind() const override { return _kind; }
    [[nodiscard]] bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override { _enabled = enabled; }
    void stop() override { _stopped = true; }

private:
    MediaKind _kind;
    QString _id;
    bool _enabled = true;
    bool _stopped = false;
};

class FakeStream final : public MediaStream {
public:
    // Video goes in before audio, so tracks() lists the video track first. An audio-only stream
    // has a null renderer.
    FakeStream(bool audio, bool video)
        : _id(newId())
    {
        if (video) {
            _tracks.push_back(std::make_shared<FakeTrack>(MediaKind::Video));
            _renderer = std::make_shared<VideoRenderer>();
            _renderer->setMirror(true);
        }
        if (audio)
            _tracks.push_back(std::make_shared<FakeTrack>(MediaKind::Audio));
    }
    [[nodiscard]] QString id() const override { return _id; }
    [[nodiscard]] std::vector<std::shared_ptr<MediaStreamTrack>> tracks() const override { return _tracks; }
    [[nodiscard]] std::shared_ptr<VideoRenderer> renderer() const override { return _renderer; }

private:
    QString _id;
    std::vector<std::shared_ptr<MediaStreamTrack>> _tracks;
    std::shared_ptr<VideoRenderer> _renderer;
};

class FakeRemoteTrack final : public RemoteTrack {
public:
    FakeRemoteTrack(MediaKind kind, QString streamId)
        : _kind(kind)
        , _streamId(std::move(streamId))
    {
        // An audio track keeps a null renderer; maybeConnect() relies on that to decide whether to
        // present frames.
        if (kind == MediaKind::Video)
            _renderer = std::make_shared<VideoRenderer>();
    }
    [[nodiscard]] MediaKind kind() const override { return _kind; }
    [[nodiscard]] QString streamId() const override { return _streamId; }
    [[nodiscard]] std::shared_ptr<VideoRenderer> renderer() const override { return _renderer; }
    [[nodiscard]] std::optional<double> audioLevelDb() const override
    {
        return _kind == MediaKind::Audio ? std::optional<double>(-20.0) : std::nullopt;
    }

private:
    MediaKind _kind;
    QString _streamId;
    std::shared_ptr<VideoRenderer> _renderer;
};

QString kindName(MediaKind kind)
{
    return kind == MediaKind::Video ? QStringLiteral("video") : QStringLiteral("audio");
}

QString directionName(TransceiverDirection d)
{
    switch (d) {
    case TransceiverDirection::SendOnly:
        return QStringLiteral("sendonly");
    case TransceiverDirection::RecvOnly:
        return QStringLiteral("recvonly");
    case TransceiverDirection::Inactive:
        return QStringLiteral("inactive");
    case TransceiverDirection::SendRecv:
        // Leaves the switch for the return below, which also gives the function a result on every
        // path.
        break;
    }
    return QStringLiteral("sendrecv");
}

} // namespace

// ------------------------------------------------------------------ engine

QCoro::Task<std::shared_ptr<MediaStream>> FakeWebRtcEngine::getUserMedia(QVariantMap constraints)
{
    // Recorded before the first suspension, so a test sees the request even when the capture
    // fails. The script is read after the turn, so a change made in between still counts.
    captureConstraints << constraints;
    co_await NextTurn{};
    const QVariant audio = constraints.value(QStringLiteral("audio"), false);
    const QVariant video = constraints.value(QStringLiteral("video"), false);
    // A map means "wanted, with these settings", even an empty one, and toBool() on a map would
    // give false. So audio = true with video = {} asks for both, while a missing key asks for
    // nothing.
    const bool wantAudio = audio.typeId() == QMetaType::QVariantMap || audio.toBool();
    const bool wantVideo = video.typeId() == QMetaType::QVariantMap || video.toBool();
    // Asking for neither kind fails too, with the microphone message, since the text depends on
    // wantVideo alone.
    if (script.failCapture || (!wantAudio && !wantVideo))
        throw WebRtcError(wantVideo ? "无法打开摄像头" : "无法打开麦克风");
    co_return std::make_shared<FakeStream>(wantAudio, wantVideo);
}

QCoro::Task<std::shared_ptr<MediaStream>> FakeWebRtcEngine::getDisplayMedia(QVariantMap constraints)
{
    displayConstraints << constraints;
    co_await NextTurn{};
    if (script.failDisplayCapture)
        throw WebRtcError("无法共享屏幕");
    // The picture only, as the real engine captures it.
    co_return std::make_shared<FakeStream>(false, true);
}

QCoro::Task<> FakeWebRtcEngine::switchCamera(std::shared_ptr<MediaStreamTrack> videoTrack)
{
    co_await NextTurn{};
    if (script.failSwitchCamera || !videoTrack || videoTrack->kind() != MediaKind::Video)
        throw WebRtcError("无法切换摄像头");
    // Counts successful switches only; the throw above leaves the number as it was.
    ++cameraSwitches;
}

std::unique_ptr<PeerConnection> FakeWebRtcEngine::createPeerConnection(const QJsonObject &configuration)
{
    configurations << configuration;
    // The connection copies the script, so later changes to it affect only connections created
    // afterwards.
    auto pc = std::make_unique<FakePeerConnection>(script);
    // The caller owns the connection. The QPointer turns null when it is destroyed, and
    // connections() skips such entries.
    _connections.emplace_back(pc.get());
    return pc;
}

std::vector<FakePeerConnection *> FakeWebRtcEngine::connections() const
{
    std::vector<FakePeerConnection *> out;
    for (const auto &c : _connections)
        if (c)
            out.push_back(c);
    return out;
}

// ------------------------------------------------------------------ transceiver

class FakePeerConnection::Transceiver final : public RtpTransceiver {
public:
    // A light handle on a shared Line. transceivers() makes new handles on each call, so two
    // handles for one m-line are different objects that change the same state.
    Transceiver(FakePeerConnection *pc, std::shared_ptr<Line> line)
        : _pc(pc)
        , _line(std::move(line))
    {
    }
    [[nodiscard]] QString mid() const override { return _line->mid; }
    [[nodiscard]] std::optional<MediaKind> receiverKind() const override
    {
        return _line->kind == QLatin1String("video") ? MediaKind::Video : MediaKind::Audio;
    }
    // Empty for an m-line without a track of ours, such as one that came with an offer and found
    // no match.
    [[nodiscard]] std::optional<MediaKind> senderKind() const override
    {
        return _line->track ? std::optional<MediaKind>(_line->track->kind()) : std::nullopt;
    }
    [[nodiscard]] TransceiverDirection direction() const override { return _line->direction; }
    void setDirection(TransceiverDirection direction) override { _line->direction = direction; }
    void replaceTrack(std::shared_ptr<MediaStreamTrack> track) override
    {
        if (!_pc)
            throw WebRtcError(kClosed);
        if (kindName(track->kind()) != _line->kind)
            throw WebRtcError("媒体类型不符");
        _line->track = track;
        // Appended, not swapped: sentTracks() is a history and still lists the track that was
        // replaced.
        _pc->_sent.push_back(track);
    }

private:
    QPointer<FakePeerConnection> _pc;
    std::shared_ptr<Line> _line;
};

// ------------------------------------------------------------------ connection

FakePeerConnection::FakePeerConnection(const FakeWebRtcEngine::Script &script)
    : _script(script)
{
}

// Closing here makes steps still waiting in the event loop throw when they resume, instead of
// reaching into a destroyed object.
FakePeerConnection::~FakePeerConnection()
{
    close();
}

void FakePeerConnection::addTrack(std::shared_ptr<MediaStreamTrack> track, const QString &streamId)
{
    (void)addTransceiver(std::move(track), TransceiverDirection::SendRecv, {streamId});
}

// Adds one m-line at the end of the list and returns a handle on it. The track must not be null,
// as its kind names the line.
std::shared_ptr<RtpTransceiver> FakePeerConnection::addTransceiver(std::shared_ptr<MediaStreamTrack> track,
                                                                   TransceiverDirection direction,
                                                                   const QStringList &streamIds)
{
    if (_closed)
        throw WebRtcError(kClosed);
    auto line = std::make_shared<Line>();
    line->kind = kindName(track->kind());
    // The number counts lines of both kinds: audio added first gets "audio0", video added next
    // gets "video1".
    line->mid = line->kind + QString::number(_lines.size());
    // Only the first stream id is used; an empty list gives an empty id.
    line->streamId = streamIds.value(0);
    line->direction = direction;
    line->track = track;
    _lines.push_back(line);
    _sent.push_back(track);
    return std::make_shared<Transceiver>(this, line);
}

std::vector<std::shared_ptr<RtpTransceiver>> FakePeerConnection::transceivers()
{
    std::vector<std::shared_ptr<RtpTransceiver>> out;
    for (const auto &l : _lines)
        out.push_back(std::make_shared<Transceiver>(this, l));
    return out;
}

QCoro::Task<> FakePeerConnection::step()
{
    // Copied into the coroutine frame because the connection may be gone at resumption. After the
    // co_await only this copy may be read, until it has proved true.
    const std::shared_ptr<bool> alive = _alive;
    co_await NextTurn{};
    if (!*alive)
        throw WebRtcError(kClosed);
}

// Writes the lines as they are now, so a changed direction or track shows up in the next offer or
// answer. A line with a track also gets an msid with its stream and track ids.
QString FakePeerConnection::describe() const
{
    QString sdp = QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
    for (const auto &l : _lines) {
        const bool video = l->kind == QLatin1String("video");
        sdp += QStringLiteral("m=%1 9 UDP/TLS/RTP/SAVPF %2\r\n").arg(l->kind, video ? QStringLiteral("96") : QStringLiteral("111"));
        sdp += QStringLiteral("a=mid:%1\r\na=%2\r\n").arg(l->mid, directionName(l->direction));
        sdp += video ? QStringLiteral("a=rtpmap:96 VP8/90000\r\n") : QStringLiteral("a=rtpmap:111 OPUS/48000/2\r\n");
        if (l->track)
            sdp += QStringLiteral("a=msid:%1 %2\r\n").arg(l->streamId, l->track->id());
    }
    return sdp;
}

QCoro::Task<SessionDescription> FakePeerConnection::createOffer()
{
    co_await step();
    if (_script.failCreateOffer)
        throw WebRtcError("协商失败");
    co_return SessionDescription{QStringLiteral("offer"), describe()};
}

QCoro::Task<SessionDescription> FakePeerConnection::createAnswer()
{
    co_await step();
    // An answer needs an offer as the remote description. setRemoteDescription() has by then
    // rebuilt the lines, so the answer follows the offer's order and mids.
    if (_script.failCreateAnswer || !_remote || _remote->type != QLatin1String("offer"))
        throw WebRtcError("协商失败");
    co_return SessionDescription{QStringLiteral("answer"), describe()};
}

QCoro::Task<> FakePeerConnection::setLocalDescription(SessionDescription description)
{
    co_await step();
    // Stored before the signal goes out, so a slot can already read localDescription().
    _local = description;
    setSignaling(description.type == QLatin1String("offer") ? SignalingState::HaveLocalOffer : SignalingState::Stable);
    // Queued ahead of maybeConnect(), so on the first negotiation the candidates are told before
    // the connected state.
    afterLocal();
    maybeConnect();
}

QCoro::Task<> FakePeerConnection::setRemoteDescription(SessionDescription description)
{
    co_await step();
    // Checked before anything is stored, so a refused description leaves the previous one and the
    // lines in place.
    if (_script.failSetRemote || sdp::sections(description.sdp).isEmpty())
        throw WebRtcError("协商失败");
    _remote = description;
    if (description.type == QLatin1String("offer")) {
        // Answering: our tracks take the offered m-lines of their kind, in order; the rest receive.
        std::vector<std::shared_ptr<Line>> own;
        // The lines are rebuilt as new objects. Handles fetched earlier still refer to the old
        // ones, so call transceivers() again after an offer.
        own.swap(_lines);
        for (const sdp::MediaSection &s : sdp::sections(description.sdp)) {
            auto line = std::make_shared<Line>();
            line->kind = s.kind;
            line->mid = s.mid;
            line->direction = TransceiverDirection::RecvOnly;
            // Say we have audio and video, and the offer lists audio (recvonly), video (sendrecv)
            // and a second video. Our audio becomes SendOnly, our video SendRecv, and the last
            // line stays RecvOnly with no track.
            for (auto it = own.begin(); it != own.end(); ++it) {
                if ((*it)->kind == s.kind) {
                    line->track = (*it)->track;
                    line->streamId = (*it)->streamId;
                    line->direction = s.direction == QLatin1String("recvonly") ? TransceiverDirection::SendOnly
                                                                               : TransceiverDirection::SendRecv;
                    // Each track of ours fills one m-line at most. The erase invalidates the
                    // iterator, so the loop must end right here.
                    own.erase(it);
                    break;
                }
            }
            _lines.push_back(line);
        }
        setSignaling(SignalingState::HaveRemoteOffer);
    } else {
        setSignaling(SignalingState::Stable);
    }
    std::vector<IceCandidate> held;
    // Emptying _held first means a later remote description does not apply the same candidates
    // twice. They are applied in the order they arrived.
    held.swap(_held);
    for (IceCandidate &c : held)
        appliedCandidates << c;
    maybeConnect();
}

// Has no co_await, so unlike the steps that go through step() it does its work inside the call.
QCoro::Task<> FakePeerConnection::addIceCandidate(IceCandidate candidate)
{
    if (_closed)
        throw WebRtcError(kClosed);
    // An empty candidate text marks the end of candidates in WebRTC, so there is nothing to apply.
    if (candidate.candidate.isEmpty())
        co_return;
    if (!_remote) {
        _held.push_back(candidate);
        co_return;
    }
    const QList<sdp::MediaSection> sections = sdp::sections(_remote->sdp);
    // Either a valid index or a matching mid is enough. With two sections, index 1 passes, while
    // index 2 or -1 needs a known mid. A candidate matching neither is dropped without an error.
    const bool known = (candidate.sdpMLineIndex >= 0 && candidate.sdpMLineIndex < sections.size())
        || std::any_of(sections.begin(), sections.end(), [&](const sdp::MediaSection &s) { return s.mid == candidate.sdpMid; });
    if (known)
        appliedCandidates << candidate;
    co_return;
}

void FakePeerConnection::setSignaling(SignalingState state)
{
    if (state == _signaling)
        return;
    _signaling = state;
    emit signalingStateChanged(state);
}

// Qt discards the queued call if this object is destroyed first; the flag covers a connection that
// was closed but still exists.
void FakePeerConnection::later(std::function<void()> fn)
{
    const std::shared_ptr<bool> alive = _alive;
    QMetaObject::invokeMethod(
        this,
        [alive, fn = std::move(fn)]() {
            if (*alive)
                fn();
        },
        Qt::QueuedConnection);
}

void FakePeerConnection::afterLocal()
{
    // Gathering starts once per connection, so a later local description does not repeat the
    // candidates.
    if (_gathering != IceGatheringState::New)
        return;
    later([this]() {
        _gathering = IceGatheringState::Gathering;
        emit iceGatheringStateChanged(_gathering);
        // Every scripted candidate is assigned to the first m-line, with its mid and index 0.
        const QList<sdp::MediaSection> sections = sdp::sections(_local->sdp);
        for (const QString &c : std::as_const(_script.candidates))
            emit iceCandidate(IceCandidate{c, sections.value(0).mid, 0});
        // Otherwise the state stays at Gathering until a test calls finishGathering().
        if (_script.gatheringCompletes) {
            _gathering = IceGatheringState::Complete;
            emit iceGatheringStateChanged(_gathering);
            emit iceGatheringComplete();
        }
    });
}

// Called after either description is set, so whichever comes second starts the connection.
void FakePeerConnection::maybeConnect()
{
    if (_connected || !_local || !_remote || !_script.connects)
        return;
    // Set when queueing, not when the function runs, so another description set in between cannot
    // announce the tracks twice.
    _connected = true;
    later([this]() {
        _state = PeerConnectionState::Connected;
        emit iceConnectionStateChanged(IceConnectionState::Connected);
        emit connectionStateChanged(_state);
        for (const sdp::MediaSection &s : sdp::sections(_remote->sdp)) {
            // Directions are written from the peer's side: with recvonly or inactive it sends
            // nothing, so no track arrives.
            if (s.direction == QLatin1String("recvonly") || s.direction == QLatin1String("inactive"))
                continue;
            if (s.kind != QLatin1String("video") && s.kind != QLatin1String("audio"))
                continue;
            auto track = std::make_shared<FakeRemoteTrack>(s.kind == QLatin1String("video") ? MediaKind::Video : MediaKind::Audio,
                                                           s.streamId);
            if (track->renderer()) {
                QImage frame(_script.remoteFrameSize, QImage::Format_RGB32);
                frame.fill(Qt::darkGreen);
                // Presented before remoteTrack is emitted, so a listener gets a track whose
                // renderer has already been given frames.
                for (int i = 0; i < 10; ++i)
                    track->renderer()->present(frame);
            }
            emit remoteTrack(track);
        }
    });
}

FakeDataChannel::FakeDataChannel(QString label)
    : _label(std::move(label))
{
}

// Text is recorded only while the channel is open; otherwise the result is false and sent stays
// unchanged.
bool FakeDataChannel::sendText(const QString &text)
{
    if (_state != DataChannelState::Open)
        return false;
    sent << text;
    return true;
}

void FakeDataChannel::setState(DataChannelState s)
{
    if (s == _state)
        return;
    _state = s;
    emit stateChanged(s);
}

// Signals inside the call, not from the event loop, and does nothing once gathering is complete or
// the connection is closed.
void FakePeerConnection::finishGathering()
{
    if (_gathering == IceGatheringState::Complete || _closed)
        return;
    _gathering = IceGatheringState::Complete;
    emit iceGatheringStateChanged(_gathering);
    emit iceGatheringComplete();
}

// Reports the failure at once but does not close: waiting steps still succeed, and close() remains
// up to the owner.
void FakePeerConnection::failConnection()
{
    _state = PeerConnectionState::Failed;
    emit iceConnectionStateChanged(IceConnectionState::Failed);
    emit connectionStateChanged(_state);
}

std::shared_ptr<DataChannel> FakePeerConnection::openDataChannel(const QString &label)
{
    auto channel = std::make_shared<FakeDataChannel>(label);
    _channels.push_back(channel);
    // Announced while still Connecting, so a listener can attach to stateChanged and see the
    // change to Open that follows.
    emit dataChannel(channel);
    channel->setState(DataChannelState::Open);
    return channel;
}

// Works once; later calls return early. Waiting steps then throw and functions queued by later()
// are skipped. The signaling and connection states change without their signals, while open
// channels do emit stateChanged.
void FakePeerConnection::close()
{
    if (_closed)
        return;
    _closed = true;
    *_alive = false;
    _signaling = SignalingState::Closed;
    _state = PeerConnectionState::Closed;
    // The cast holds because openDataChannel(), which creates FakeDataChannel objects, is what
    // fills this list.
    for (const auto &c : _channels)
        static_cast<FakeDataChannel *>(c.get())->setState(DataChannelState::Closed);
    _channels.clear();
}

} // namespace testing
