/*
 * Answers a page's screen-share offer with the captured display and takes the share down again. An
 * exchange captures the screen or reuses the held capture, replaces the connection, applies the
 * offer, puts the screen on its video line and returns the answer once ICE gathering completes or
 * its time is up. Exchanges and stops raise a shared generation number; an exchange compares its
 * own number after its waits and gives up when a later one has taken over. The audio channel, when
 * the page opens one, is sent the cached audio format.
 */
#include "features/call/services/meeting_helper_peer_service.h"

#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/signal_wait.h"
#include "core/webrtc/sdp_text.h"
#include "features/call/services/call_engine.h"

#include <QJsonArray>
#include <QPointer>

#include <exception>

namespace {

using webrtc::MediaKind;

void log(const QString &what)
{
    // Steps and states only: descriptions and candidates name this machine's addresses.
    debugPrint(QStringLiteral("====== [MeetingHelperPeer] ") + what + QStringLiteral(" ======"));
}

// Says that a stop or a newer exchange overtook this one. Its own type lets handleLocalSdpExchange
// tell that from a real failure: only a real failure may stop the share, since after an overtaking
// the share belongs to someone else.
class ExchangeAbandoned final : public std::runtime_error {
public:
    ExchangeAbandoned()
        : std::runtime_error("the screen share was stopped")
    {
    }
};

// Kept out of the coroutines: g++ 12 cannot build a string literal's array inside one.
QVariantMap displayConstraints()
{
    return {{QStringLiteral("video"), true}, {QStringLiteral("audio"), true}};
}

QJsonObject answerObject(const QString &sdp)
{
    return {{QStringLiteral("sdp"), sdp}, {QStringLiteral("type"), QStringLiteral("answer")}};
}

[[noreturn]] void failWithoutVideo()
{
    log(QStringLiteral("the offer has no video to share the screen on"));
    throw webrtc::WebRtcError("屏幕共享需要视频通道");
}

} // namespace

MeetingHelperPeerService &MeetingHelperPeerService::instance()
{
    static MeetingHelperPeerService service;
    return service;
}

MeetingHelperPeerService::MeetingHelperPeerService(QObject *parent)
    : QObject(parent)
{
}

// A destructor cannot await, so this closes at once and skips the wait for the channel that
// stopScreenShare makes.
MeetingHelperPeerService::~MeetingHelperPeerService()
{
    ++_generation;
    if (_stream) {
        for (const auto &t : _stream->tracks())
            t->stop();
    }
    _closeConnection();
}

// An exchange that began as generation 5 throws here once a stop has raised the number to 6.
void MeetingHelperPeerService::_checkCurrent(quint64 generation) const
{
    if (generation != _generation)
        throw ExchangeAbandoned();
}

QCoro::Task<QJsonObject> MeetingHelperPeerService::handleLocalSdpExchange(QString sdp, QString type)
{
    QPointer<MeetingHelperPeerService> self(this);
    const quint64 generation = ++_generation;
    // Kept until after the handler, because co_await is not allowed inside a catch block and the
    // clean-up has to be awaited.
    std::exception_ptr failure;
    try {
        co_return co_await _exchange(generation, std::move(sdp), std::move(type));
    } catch (const ExchangeAbandoned &) {
        // A stop or a later exchange holds what there is to hold.
        throw;
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    // A share that failed captures and connects nothing further.
    if (self && generation == _generation)
        co_await stopScreenShare();
    // The caller gets the failure that ended the exchange, after the clean-up.
    std::rethrow_exception(failure);
}

QCoro::Task<QJsonObject> MeetingHelperPeerService::_exchange(quint64 generation, QString sdp, QString type)
{
    QPointer<MeetingHelperPeerService> self(this);
    webrtc::Engine &engine = CallEngine::instance();

    // A capture still held from an earlier exchange is used again, so a repeated offer opens no
    // second one.
    if (!_stream) {
        std::shared_ptr<webrtc::MediaStream> stream;
        try {
            stream = co_await engine.getDisplayMedia(displayConstraints());
        } catch (const std::exception &) {
            log(QStringLiteral("screen capture failed"));
            throw;
        }
        // The capture may return after a stop. It is not in _stream yet, so no other code would
        // end its tracks, and the screen would go on being captured.
        if (!self || generation != _generation) {
            for (const auto &t : stream->tracks())
                t->stop();
            throw ExchangeAbandoned();
        }
        _stream = stream;
    }

    // The earlier share's connection goes before the new one is held.
    _closeConnection();
    // With no ICE servers listed, no STUN or TURN server is asked and gathering yields only this
    // machine's own candidates.
    _pc = engine.createPeerConnection(
        QJsonObject{{QStringLiteral("iceServers"), QJsonArray()}, {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}});
    webrtc::PeerConnection *pc = _pc.get();
    connect(pc, &webrtc::PeerConnection::connectionStateChanged, this, [](webrtc::PeerConnectionState s) {
        log(QStringLiteral("connection state %1").arg(int(s)));
    });
    connect(pc, &webrtc::PeerConnection::iceConnectionStateChanged, this, [](webrtc::IceConnectionState s) {
        log(QStringLiteral("ICE connection state %1").arg(int(s)));
    });
    connect(pc, &webrtc::PeerConnection::dataChannel, this, &MeetingHelperPeerService::_onDataChannel);
    // Every candidate gathered, in case the engine's description leaves some out.
    auto candidates = std::make_shared<QList<std::pair<int, QString>>>();
    // The list is shared because the handler can outlast this coroutine. An empty candidate only
    // marks the end of gathering and is not collected.
    connect(pc, &webrtc::PeerConnection::iceCandidate, this, [candidates](const webrtc::IceCandidate &c) {
        if (!c.candidate.isEmpty())
            candidates->append({c.sdpMLineIndex, c.candidate});
    });

    webrtc::SessionDescription offer{type, sdp};
    co_await pc->setRemoteDescription(offer);
    _checkCurrent(generation);

    // The page's own video line carries the screen; an offer without one cannot show it.
    std::shared_ptr<webrtc::RtpTransceiver> sender;
    for (const auto &t : pc->transceivers()) {
        if (t->receiverKind() == MediaKind::Video || t->senderKind() == MediaKind::Video) {
            sender = t;
            break;
        }
    }
    if (!sender)
        failWithoutVideo();
    // Track and direction are set before createAnswer, which writes the line's direction into the
    // answer. Were there several video tracks, the last would stay, since each replaceTrack
    // displaces the one before.
    for (const auto &track : _stream->tracksOf(MediaKind::Video)) {
        track->setEnabled(true);
        sender->setDirection(webrtc::TransceiverDirection::SendOnly);
        sender->replaceTrack(track);
    }

    webrtc::SessionDescription answer = co_await pc->createAnswer();
    _checkCurrent(generation);
    // Gathering starts with the local description, so the handlers above must be connected by now
    // or early candidates would be missed.
    co_await pc->setLocalDescription(answer);
    _checkCurrent(generation);

    // Until gathering is complete, or the cap; a stop takes the connection away meanwhile.
    QPointer<webrtc::PeerConnection> alive(pc);
    // The deadline is fixed once, so state changes do not extend it: with a cap of 3000 ms and a
    // change after 1000 ms, the next wait gets 2000 ms.
    const auto deadline = Clock::current().elapsed() + std::chrono::milliseconds(kGatheringCap);
    while (alive && alive->iceGatheringState() != webrtc::IceGatheringState::Complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::current().elapsed());
        if (left.count() <= 0)
            break;
        const auto state = co_await waitForSignal(pc, &webrtc::PeerConnection::iceGatheringStateChanged, left);
        if (!state)
            break;
    }
    // Tested before _checkCurrent, which reads a member and needs the service alive. Running out
    // of time is no failure: the answer then goes out with the candidates gathered so far.
    if (!self || !alive)
        throw ExchangeAbandoned();
    _checkCurrent(generation);
    // Read after gathering, since the connection's own description can hold candidates that the
    // text from createAnswer lacks; that text is the fallback.
    const std::optional<webrtc::SessionDescription> local = pc->localDescription();
    const QString result = webrtc::sdp::withCandidates(local ? local->sdp : answer.sdp, *candidates);
    log(QStringLiteral("answered with %1 candidates").arg(candidates->size()));
    co_return answerObject(result);
}

void MeetingHelperPeerService::_onDataChannel(std::shared_ptr<webrtc::DataChannel> channel)
{
    if (!channel)
        return;
    log(QStringLiteral("data channel ") + channel->label());
    if (channel->label() != QLatin1String("audioChannel"))
        return;
    // Only one audio channel is held; a newer one replaces it.
    if (_audioChannel)
        _audioChannel->close();
    _audioChannel = channel;
    connect(channel.get(), &webrtc::DataChannel::stateChanged, this, [this](webrtc::DataChannelState state) {
        if (state == webrtc::DataChannelState::Open)
            _sendCachedMetadata();
    });
    // The channel may arrive already open, and then no state change would come to trigger the
    // sending.
    if (channel->state() == webrtc::DataChannelState::Open)
        _sendCachedMetadata();
    _startAudioEventListener(channel.get());
}

void MeetingHelperPeerService::_startAudioEventListener(webrtc::DataChannel *)
{
    log(QStringLiteral("Desktop audio events not supported on this platform"));
}

void MeetingHelperPeerService::_sendCachedMetadata()
{
    if (!_audioFormat || !_audioChannel || _audioChannel->state() != webrtc::DataChannelState::Open)
        return;
    _audioChannel->sendText(metadataText(*_audioFormat));
    log(QStringLiteral("audio format sent"));
}

// The rate is printed with six decimals and trimmed to at least one: 48000 goes from
// "48000.000000" to "48000.0", and 44100.5 ends as "44100.5". Unset values become 48000.0, two
// channels and false.
QString MeetingHelperPeerService::metadataText(const AudioFormat &format)
{
    // Written by hand: the keys keep this order, and the rate keeps its decimal part.
    QString rate = QString::number(format.sampleRate.value_or(48000.0), 'f', 6);
    while (rate.endsWith(QLatin1Char('0')) && !rate.endsWith(QLatin1String(".0")))
        rate.chop(1);
    return QStringLiteral("{\"type\":\"metadata\",\"sampleRate\":%1,\"channels\":%2,\"isNonInterleaved\":%3}")
        .arg(rate)
        .arg(format.channels.value_or(2))
        .arg(format.isNonInterleaved.value_or(false) ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<> MeetingHelperPeerService::stopScreenShare()
{
    log(QStringLiteral("stopping the screen share"));
    // Raised before anything is released, so an exchange that is waiting gives up at its next
    // check instead of using what is taken away here.
    ++_generation;
    _stopAndroidService();
    // Moved into a local, so the member is empty at once and a channel that arrives during the
    // wait below is left alone. The local also keeps this one alive until its close is seen.
    const std::shared_ptr<webrtc::DataChannel> channel = std::move(_audioChannel);
    if (channel) {
        // Cut off first, so the state changes of closing no longer reach this service.
        disconnect(channel.get(), nullptr, this, nullptr);
        channel->close();
    }
    _audioFormat.reset();
    if (_stream) {
        try {
            for (const auto &t : _stream->tracks())
                t->stop();
            _stream.reset();
        } catch (const std::exception &) {
            log(QStringLiteral("the capture did not stop"));
        }
    }
    // Taken out first: an exchange started meanwhile holds a connection of its own.
    std::unique_ptr<webrtc::PeerConnection> pc = std::move(_pc);
    if (pc)
        disconnect(pc.get(), nullptr, this, nullptr);
    // The page hears of the closed channel only through the connection: closed at once, it would
    // take the message with it.
    const auto deadline = Clock::current().elapsed() + std::chrono::milliseconds(kChannelCloseCap);
    // Without a channel there is no close to deliver, and the connection is closed with no wait.
    while (pc && channel && channel->state() != webrtc::DataChannelState::Closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::current().elapsed());
        if (left.count() <= 0)
            break;
        const auto state = co_await waitForSignal(channel.get(), &webrtc::DataChannel::stateChanged, left);
        if (!state)
            break;
    }
    // After the wait only locals are used, so this still closes the right connection when a new
    // exchange has filled _pc or the service is gone.
    try {
        if (pc)
            pc->close();
    } catch (const std::exception &) {
        log(QStringLiteral("the connection did not close"));
    }
    co_return;
}

void MeetingHelperPeerService::_closeConnection()
{
    if (!_pc)
        return;
    disconnect(_pc.get(), nullptr, this, nullptr);
    // The member is emptied before close(), so code that runs during the close finds no connection
    // held.
    std::unique_ptr<webrtc::PeerConnection> pc = std::move(_pc);
    pc->close();
}
