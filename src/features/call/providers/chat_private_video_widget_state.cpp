/*
 * Runs a one-to-one call from the moment its screen opens until it ends. start wires the
 * notifiers, signalling, timers and ring tone, then launches the capture and the peer connection.
 * Frames are filtered and deduplicated in _onFrame and carried out by _apply, which holds them
 * back while there is no connection or no consent yet. The host offers once the peer accepts, the
 * other side answers, and both finish in _startConnect, which releases the queued candidates.
 * Coroutines check after a wait that the object and the call still exist, because _closeCall,
 * _onLayerLost or the destructor can tear everything down in between.
 */
#include "features/call/providers/chat_private_video_widget_state.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/web_socket_manager.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/ringtone_player.h"
#include "features/call/services/webrtc_api_service.h"
#include "features/session/providers/signed_in_user.h"

#include <QTimer>

namespace {

using namespace std::chrono_literals;

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

ChatPrivateVideoWidgetState::ChatPrivateVideoWidgetState(Arguments arguments, QObject *parent)
    : QObject(parent)
    , _args(std::move(arguments))
{
}

ChatPrivateVideoWidgetState::~ChatPrivateVideoWidgetState()
{
    // Marked as ended before the teardown, so that _closeCall and _onLayerLost do nothing if they
    // are reached from it. No closed signal is sent on this path.
    _ended = true;
    _releaseAutoAccept();
    _cleanUpWebRTC();
}

void ChatPrivateVideoWidgetState::_releaseAutoAccept()
{
    // The flag is shared by the whole process, so only the call that raised it may lower it.
    // Clearing the ownership mark makes further calls harmless, which matters because several
    // ending paths lead here.
    if (!_ownsAutoAccept)
        return;
    _ownsAutoAccept = false;
    ChatPrivateVideoPage::autoAcceptNotifier().setValue(false);
}

std::optional<double> ChatPrivateVideoWidgetState::remoteAudioLevelDb() const
{
    // Empty until the peer's audio track has arrived, and again after the clean-up has dropped it.
    return _remoteAudio ? _remoteAudio->audioLevelDb() : std::nullopt;
}

PrivateCallRules::View ChatPrivateVideoWidgetState::view() const
{
    PrivateCallRules::View v;
    v.isVideo = isVideo();
    v.isHost = _args.isHost;
    v.connected = _connected;
    v.accepted = _accepted;
    v.muted = _muted;
    v.cameraOff = _cameraOff;
    v.speaker = _speaker;
    return v;
}

// ------------------------------------------------------------------ opening

void ChatPrivateVideoWidgetState::start(QWidget *screen)
{
    if (_started)
        return;
    _started = true;
    // The seat is taken before _initRenderers and the later steps send it their updates.
    _seat.take(screen);
    connect(&_seat, &CallLayerSeat::lost, this, &ChatPrivateVideoWidgetState::_onLayerLost);

    // An outgoing call drops session ids left by earlier calls. This comes before the connects
    // below, so the reset does not run this call's own handlers.
    if (_args.isHost) {
        ChatPrivateVideoPage::cancelledSessionNotifier().setValue(std::nullopt);
        ChatPrivateVideoPage::otherDeviceAcceptedNotifier().setValue(std::nullopt);
    }
    connect(&ChatPrivateVideoPage::cancelledSessionNotifier(), &ProviderBase::changed, this,
            &ChatPrivateVideoWidgetState::_handleGlobalCancel);
    connect(&ChatPrivateVideoPage::otherDeviceAcceptedNotifier(), &ProviderBase::changed, this,
            &ChatPrivateVideoWidgetState::_handleOtherDeviceAccept);
    // Only this call's own argument answers it: a flag left by an earlier call never does.
    if (_args.autoAccept) {
        ChatPrivateVideoPage::autoAcceptNotifier().setValue(true);
        _ownsAutoAccept = true;
    }
    // An end published before the screen existed closes it once it is drawn.
    QTimer::singleShot(0, this, &ChatPrivateVideoWidgetState::_checkEndsPublishedBefore);

    _initRenderers();
    runDetached(_loadTargetInfo(), QStringLiteral("ChatPrivateVideo._loadTargetInfo"));
    // Listening starts before the camera and the connection are ready. What the peer sends in the
    // meantime is collected in _early instead of being missed.
    _initWsListener();
    _startHeartbeat();
    if (!_args.autoAccept)
        _startRingtone();
    if (_args.isHost) {
        _noAnswerTimer = Clock::current().singleShot(kNoAnswer, [this]() {
            // The timer is dropped when the peer's accept arrives, and these conditions cover a
            // call that connected or ended by another way. The cancel request is sent without
            // waiting, so the screen closes at once.
            if (_connected || _accepted || !isShown())
                return;
            WebRtcApiService::sendUnawaited(WebRtcApiService::privateCancel(_args.targetId), QStringLiteral("privateCancel"));
            _closeCall(QStringLiteral("对方无人接听，通话已取消"));
        });
    }
    runDetached(_startWebRTC(), QStringLiteral("ChatPrivateVideo._startWebRTC"));
}

void ChatPrivateVideoWidgetState::_checkEndsPublishedBefore()
{
    _handleGlobalCancel();
    _handleOtherDeviceAccept();
}

void ChatPrivateVideoWidgetState::_initRenderers()
{
    _localRenderer = std::make_shared<webrtc::VideoRenderer>();
    _remoteRenderer = std::make_shared<webrtc::VideoRenderer>();
    _seat.update({.localRenderer = _localRenderer, .remoteRenderer = _remoteRenderer});
}

// Looks in the friend table first and in the user table when no friend row was found. A failed
// read counts as not found, so a database error leaves the name and avatar as they were and does
// not disturb the call.
QCoro::Task<> ChatPrivateVideoWidgetState::_loadTargetInfo()
{
    const std::optional<QString> me = SignedInUser::activeUserId();
    if (!me || me->isEmpty())
        co_return;
    QPointer<ChatPrivateVideoWidgetState> self(this);
    const QString target = _args.targetId;
    QString name;
    QString avatar;
    bool found = false;
    try {
        const std::optional<FriendEntity> row = co_await AppDatabase::instance().getFriend(*me, target);
        if (row) {
            found = true;
            // The first name that is not empty wins: the remark, then showNickName, then nickname.
            // With no remark, an empty showNickName and the nickname "abc", the screen shows
            // "abc".
            name = row->remarkNickName.value_or(QString());
            if (name.isEmpty())
                name = row->showNickName;
            if (name.isEmpty())
                name = row->nickname;
            avatar = row->headImage;
        }
    } catch (const std::exception &) {
    }
    if (!found) {
        try {
            const std::optional<UserEntity> user = co_await AppDatabase::instance().getUser(target);
            if (user) {
                found = true;
                name = user->nickname;
                avatar = user->avatar;
            }
        } catch (const std::exception &) {
        }
    }
    // The object may have been destroyed during the reads, which turns self null. It has to be
    // tested before any member is touched, isShown included.
    if (!self || !found || !isShown())
        co_return;
    _peerName = name;
    _peerAvatar = avatar;
    emit changed();
    _seat.update({.targetAvatar = avatar, .targetName = name});
}

// Works in a fixed order: server list, capture, connection, tracks, held events, then the step
// that depends on the role. Each wait is followed by a check, since the call can end during any of
// them.
QCoro::Task<> ChatPrivateVideoWidgetState::_startWebRTC()
{
    QPointer<ChatPrivateVideoWidgetState> self(this);
    webrtc::Engine &engine = CallEngine::instance();
    const std::optional<QJsonObject> iceServers = co_await WebRtcApiService::fetchIceServers();
    const QJsonObject configuration = WebRtcApiService::peerConfiguration(iceServers);
    if (!self || !isShown())
        co_return;

    std::shared_ptr<webrtc::MediaStream> stream;
    // The failure is only noted in the handler and acted on after self has been checked, because
    // _closeCall needs a living object.
    std::optional<QString> captureFailure;
    try {
        stream = co_await engine.getUserMedia(PrivateCallRules::mediaConstraints(isVideo(), _frontCamera));
    } catch (const std::exception &e) {
        captureFailure = errorText(e);
    }
    if (!self)
        co_return;
    if (captureFailure) {
        _closeCall(QStringLiteral("获取麦克风或摄像头失败: ") + *captureFailure);
        co_return;
    }
    // The call ended while the capture was opening. The stream is not in _localStream yet, so
    // _cleanUpWebRTC could not have reached it; its tracks are stopped here or the camera and
    // microphone would stay on.
    if (!isShown()) {
        for (const auto &track : stream->tracks())
            track->stop();
        co_return;
    }
    // Stored before the connection is created, so that if creation fails, _closeCall finds the
    // tracks and stops them.
    _localStream = stream;
    // A stream without a renderer leaves the one from _initRenderers in place, so the screen keeps
    // a valid object to draw.
    if (auto preview = stream->renderer())
        _localRenderer = preview;
    emit changed();
    _seat.update({.localRenderer = _localRenderer});

    try {
        _pc = engine.createPeerConnection(configuration);
    } catch (const std::exception &e) {
        _closeCall(QStringLiteral("创建 WebRTC 连接失败: ") + errorText(e));
        co_return;
    }
    webrtc::PeerConnection *pc = _pc.get();
    connect(pc, &webrtc::PeerConnection::iceCandidate, this, &ChatPrivateVideoWidgetState::_onLocalCandidate);
    connect(pc, &webrtc::PeerConnection::remoteTrack, this, [this](std::shared_ptr<webrtc::RemoteTrack> track) {
        // The audio track is kept for remoteAudioLevelDb. A video track replaces the placeholder
        // renderer, and both the screen and the seat are told, as each holds its own reference.
        if (track && track->kind() == webrtc::MediaKind::Audio)
            _remoteAudio = track;
        if (!track || track->kind() != webrtc::MediaKind::Video || !track->renderer())
            return;
        _remoteRenderer = track->renderer();
        emit changed();
        _seat.update({.remoteRenderer = _remoteRenderer});
    });
    connect(pc, &webrtc::PeerConnection::connectionStateChanged, this, [](webrtc::PeerConnectionState state) {
        // A lost media path does not end the call: the peer or the service does.
        debugPrint(QStringLiteral("====== [ChatPrivateVideo] connection state %1 ======").arg(int(state)));
    });
    // The tracks go in before the held events are applied. An accept among those events starts an
    // offer, and an offer describes only the media added by then.
    for (const auto &track : stream->tracks())
        pc->addTrack(track, stream->id());

    // What came before the connection, in its order.
    const QList<CallEvent> early = std::exchange(_early, {});
    // _pc is set now, so _apply carries these events out instead of appending them to _early
    // again.
    for (const CallEvent &e : early)
        _apply(e);

    if (_args.isHost) {
        const QString mode = isVideo() ? QStringLiteral("video") : QStringLiteral("voice");
        const QString refused = QStringLiteral("发起呼叫失败");
        const std::optional<QString> setupFailure =
            co_await WebRtcApiService::failureOf(WebRtcApiService::privateSetup(mode, _args.targetId), refused);
        if (!self || !isShown())
            co_return;
        if (setupFailure) {
            _closeCall(*setupFailure);
            co_return;
        }
        // The peer can accept, and the whole exchange can finish, while the setup request is still
        // under way. The waiting text must not appear over a connected call.
        if (!_connected) {
            _status = QStringLiteral("等待对方接受邀请...");
            emit changed();
        }
        co_return;
    }
    if (_args.autoAccept) {
        // An offer replayed above is still held at this point unless the user has already
        // accepted; _accept releases it once the service has agreed.
        _onAccept();
        co_return;
    }
    if (!_accepted) {
        _status = PrivateCallRules::invitationText(isVideo());
        emit changed();
    }
}

// ------------------------------------------------------------------ signalling

void ChatPrivateVideoWidgetState::_initWsListener()
{
    _frames = connect(&WebSocketManager::instance(), &WebSocketManager::messageStream, this,
                      &ChatPrivateVideoWidgetState::_onFrame);
}

void ChatPrivateVideoWidgetState::_onFrame(const QJsonObject &frame)
{
    if (!isShown())
        return;
    const std::optional<CallEvent> e = CallEvent::read(frame);
    // The comparison relies on the call types lying in one numeric range, from voiceCallInvite to
    // callCandidate. Types inside it without a case below fall through to default and are ignored.
    if (!e || e->type < FrameType::voiceCallInvite || e->type > FrameType::callCandidate)
        return;
    const bool ownCmd = e->cmd == FrameCmd::privateChat || e->cmd == FrameCmd::event || e->cmd == e->type;
    // Only the peer speaks for this call; the session is not compared.
    if (!ownCmd || e->senderId != _args.targetId)
        return;
    switch (e->type) {
    case FrameType::callRejected:
        _closeCall(QStringLiteral("对方拒绝了您的通话请求"));
        return;
    case FrameType::callHangUp:
        _closeCall(QStringLiteral("对方取消了呼叫"));
        return;
    case FrameType::callFailed:
        _closeCall(PrivateCallRules::failureReason(e->content()));
        return;
    case FrameType::callPeerHungUp:
        _closeCall(QStringLiteral("对方已挂断，通话结束"));
        return;
    case FrameType::callAccepted:
        // Once per call: a repeated accept does not offer again.
        if (!_args.isHost || _offerSent)
            return;
        // Set on arrival and not when the offer goes out. A second accept that comes while the
        // connection is still being built is therefore turned away before it can enter _early.
        // _offerTaken and _answerTaken work the same way.
        _offerSent = true;
        // The peer has answered, so the no-answer timeout must not cancel the call while the
        // descriptions are being exchanged.
        _noAnswerTimer.reset();
        _apply(*e);
        return;
    case FrameType::callOffer:
        if (_args.isHost || _offerTaken)
            return;
        _offerTaken = true;
        _apply(*e);
        return;
    case FrameType::callAnswer:
        // An answer counts only on the host's side, after an accept has started the offer, and
        // only the first one is taken.
        if (!_args.isHost || !_offerSent || _answerTaken)
            return;
        _answerTaken = true;
        _apply(*e);
        return;
    case FrameType::callCandidate:
        _apply(*e);
        return;
    default:
        return;
    }
}

// The same event can pass through here twice. An offer that arrives during the capture goes to
// _early; when the connection exists it is replayed, and with _accepted still false it moves to
// _heldOffer; after the user accepts, _accept hands it to _answer.
void ChatPrivateVideoWidgetState::_apply(const CallEvent &event)
{
    if (!_pc) {
        _early << event;
        return;
    }
    switch (event.type) {
    case FrameType::callAccepted:
        runDetached(_sendOffer(), QStringLiteral("ChatPrivateVideo offer"));
        return;
    case FrameType::callOffer:
        // Nothing leaves this machine before the user said yes.
        if (!_accepted) {
            _heldOffer = event;
            return;
        }
        runDetached(_answer(event), QStringLiteral("ChatPrivateVideo answer"));
        return;
    case FrameType::callAnswer:
        runDetached(_applyAnswer(event), QStringLiteral("ChatPrivateVideo remote answer"));
        return;
    case FrameType::callCandidate:
        // Before the remote description the connection holds it itself.
        runDetached(
            [](webrtc::PeerConnection *pc, webrtc::IceCandidate c) -> QCoro::Task<> {
                co_await pc->addIceCandidate(std::move(c));
            }(_pc.get(), CallEvent::candidateFrom(event.decodedContent(QJsonObject()).toObject())),
            QStringLiteral("ChatPrivateVideo remote candidate"));
        return;
    default:
        return;
    }
}

QCoro::Task<> ChatPrivateVideoWidgetState::_sendOffer()
{
    QPointer<ChatPrivateVideoWidgetState> self(this);
    webrtc::PeerConnection *pc = _pc.get();
    const webrtc::SessionDescription offer = co_await pc->createOffer();
    // Ending the call destroys the connection, so pc may dangle after any wait. This check has to
    // stand between each wait and the next use of pc.
    if (!self || !isShown())
        co_return;
    // Setting the local description starts the gathering of candidates. They can appear before the
    // offer is sent, and _onLocalCandidate queues them until the call is connected.
    co_await pc->setLocalDescription(offer);
    if (!self || !isShown())
        co_return;
    co_await WebRtcApiService::privateSendOffer(offer, _args.targetId);
}

// The offer is taken by value because the coroutine outlives the caller's event. The steps follow
// the WebRTC order: remote description, answer, local description, sending. Only after the answer
// was sent does _startConnect release the candidates.
QCoro::Task<> ChatPrivateVideoWidgetState::_answer(CallEvent offer)
{
    QPointer<ChatPrivateVideoWidgetState> self(this);
    webrtc::PeerConnection *pc = _pc.get();
    co_await pc->setRemoteDescription(CallEvent::descriptionFrom(offer.decodedContent(QJsonObject()).toObject()));
    if (!self || !isShown())
        co_return;
    const webrtc::SessionDescription answer = co_await pc->createAnswer();
    if (!self || !isShown())
        co_return;
    co_await pc->setLocalDescription(answer);
    if (!self || !isShown())
        co_return;
    co_await WebRtcApiService::privateSendAnswer(answer, _args.targetId);
    if (!self || !isShown())
        co_return;
    _startConnect();
}

QCoro::Task<> ChatPrivateVideoWidgetState::_applyAnswer(CallEvent answer)
{
    QPointer<ChatPrivateVideoWidgetState> self(this);
    co_await _pc->setRemoteDescription(CallEvent::descriptionFrom(answer.decodedContent(QJsonObject()).toObject()));
    if (!self || !isShown())
        co_return;
    _startConnect();
}

void ChatPrivateVideoWidgetState::_onLocalCandidate(const webrtc::IceCandidate &candidate)
{
    debugPrint(QStringLiteral("====== [ChatPrivateVideo] local candidate %1 ======")
                   .arg(PrivateCallRules::candidateType(candidate.candidate)));
    if (!isShown())
        return;
    // Candidates wait until _startConnect, when the descriptions have been exchanged, so they do
    // not overtake the offer or answer they belong to.
    if (_connected)
        WebRtcApiService::sendUnawaited(WebRtcApiService::privateSendCandidate(candidate, _args.targetId), QStringLiteral("privateSendCandidate"));
    else
        _queuedCandidates << candidate;
}

// Reached by the host after the remote answer is applied and by the other side after its answer is
// sent. The guard keeps a second call from restarting the duration timer.
void ChatPrivateVideoWidgetState::_startConnect()
{
    if (_connected)
        return;
    _connected = true;
    _status.clear();
    // A video call starts with the speaker shown as on, a voice call with it off; an earlier
    // toggle is overwritten.
    _speaker = isVideo();
    emit changed();
    _stopRingtone();
    _seat.update({.isConnected = true});
    // _connected is already true, so candidates found from here on are sent directly. The exchange
    // empties the queue, and the waiting ones go out in the order they were found.
    for (const webrtc::IceCandidate &c : std::exchange(_queuedCandidates, {}))
        WebRtcApiService::sendUnawaited(WebRtcApiService::privateSendCandidate(c, _args.targetId), QStringLiteral("privateSendCandidate"));
    _durationTimer = Clock::current().repeating(1s, [this]() {
        if (!isShown())
            return;
        ++_seconds;
        emit changed();
        _seat.update({.callSeconds = _seconds, .isConnected = true});
    });
}

// ------------------------------------------------------------------ the user's steps

void ChatPrivateVideoWidgetState::_onAccept()
{
    if (_args.isHost || _accepted || !isShown())
        return;
    runDetached(_accept(), QStringLiteral("ChatPrivateVideo._onAccept"));
}

QCoro::Task<> ChatPrivateVideoWidgetState::_accept()
{
    QPointer<ChatPrivateVideoWidgetState> self(this);
    // Set before the request is awaited. A second tap is then ignored by _onAccept, and an offer
    // that arrives during the wait is answered by _apply without being held.
    _accepted = true;
    _status = QStringLiteral("正在建立连接...");
    _stopRingtone();
    emit changed();
    const QString refused = QStringLiteral("接受呼叫失败");
    const std::optional<QString> failure =
        co_await WebRtcApiService::failureOf(WebRtcApiService::privateAccept(_args.targetId), refused);
    if (!self || !isShown())
        co_return;
    if (failure) {
        _closeCall(*failure);
        co_return;
    }
    // Only an offer that came before the user accepted is waiting here. Without one, _apply
    // answers the offer when it arrives.
    if (_heldOffer && _pc) {
        const CallEvent offer = *std::exchange(_heldOffer, std::nullopt);
        runDetached(_answer(offer), QStringLiteral("ChatPrivateVideo answer"));
    }
}

void ChatPrivateVideoWidgetState::_onHangup()
{
    if (_hangingUp || !isShown())
        return;
    // Stays set, so repeated taps while the request is pending do not send a second one.
    _hangingUp = true;
    runDetached(_hangup(), QStringLiteral("ChatPrivateVideo._onHangup"));
}

QCoro::Task<> ChatPrivateVideoWidgetState::_hangup()
{
    QPointer<ChatPrivateVideoWidgetState> self(this);
    const QString target = _args.targetId;
    try {
        // The request depends on how far the call got. A host whose call is still ringing has both
        // flags false and sends privateCancel; an invited user who has not accepted sends
        // privateReject; once accepted or connected, it is privateHandup.
        if (_connected || _accepted)
            co_await WebRtcApiService::privateHandup(target);
        else if (_args.isHost)
            co_await WebRtcApiService::privateCancel(target);
        else
            co_await WebRtcApiService::privateReject(target);
    } catch (const std::exception &) {
        // The call ends here whatever the service answered.
    }
    // The peer may have ended the call during the request, in which case its reason has been shown
    // already and stays.
    if (self && isShown())
        _closeCall(QStringLiteral("通话已结束"));
}

void ChatPrivateVideoWidgetState::toggleMute()
{
    _muted = !_muted;
    if (_localStream) {
        for (const auto &t : _localStream->tracksOf(webrtc::MediaKind::Audio))
            t->setEnabled(!_muted);
    }
    emit changed();
    _seat.update({.isMuted = _muted});
}

void ChatPrivateVideoWidgetState::toggleCamera()
{
    _cameraOff = !_cameraOff;
    if (_localStream) {
        for (const auto &t : _localStream->tracksOf(webrtc::MediaKind::Video))
            t->setEnabled(!_cameraOff);
    }
    emit changed();
    _seat.update({.isCameraOff = _cameraOff});
}

void ChatPrivateVideoWidgetState::_onSwitchCamera()
{
    if (_cameraOff || !_localStream)
        return;
    const auto video = _localStream->tracksOf(webrtc::MediaKind::Video);
    if (video.empty())
        return;
    // The object and the track are passed as parameters and not captured: a coroutine keeps copies
    // of its parameters, while captures would vanish with the temporary lambda at the first
    // suspension.
    runDetached(
        [](QPointer<ChatPrivateVideoWidgetState> self, std::shared_ptr<webrtc::MediaStreamTrack> track) -> QCoro::Task<> {
            bool switched = true;
            try {
                co_await CallEngine::instance().switchCamera(track);
            } catch (const std::exception &) {
                switched = false;
            }
            if (!self)
                co_return;
            if (!switched) {
                ToastUtil::show(QStringLiteral("翻转摄像头失败"));
                co_return;
            }
            // Flipped only after the switch succeeded, so the flag keeps matching the camera in
            // use.
            self->_frontCamera = !self->_frontCamera;
            emit self->changed();
        }(this, video.front()),
        QStringLiteral("ChatPrivateVideo._onSwitchCamera"));
}

void ChatPrivateVideoWidgetState::toggleSpeaker()
{
    // Only the label: the sound keeps its way out.
    _speaker = !_speaker;
    emit changed();
}

// ------------------------------------------------------------------ timers and ring tone

void ChatPrivateVideoWidgetState::_startHeartbeat()
{
    _heartbeatTimer = Clock::current().repeating(kHeartbeat, [this]() {
        // The host sends heartbeats from the start, while still ringing. The invited side begins
        // only once connected.
        if (isShown() && (_connected || _args.isHost))
            WebRtcApiService::sendUnawaited(WebRtcApiService::privateHeartbeat(_args.targetId), QStringLiteral("privateHeartbeat"));
    });
}

void ChatPrivateVideoWidgetState::_startRingtone()
{
    if (_ringtone)
        return;
    _ringtone = RingtonePlayer::create();
    RingtonePlayer *player = _ringtone.get();
    connect(player, &RingtonePlayer::pausedBySystem, this, [this, player]() {
        // Resumes only while the call is not connected and this player is still the current one.
        // After _stopRingtone the member is empty, so a late pause signal does not start the sound
        // again.
        if (!_connected && _ringtone.get() == player)
            player->resume();
    });
    connect(player, &RingtonePlayer::failed, this, [](const QString &reason) {
        debugPrint(QStringLiteral("====== [ChatPrivateVideo] ring tone failed: %1 ======").arg(reason));
    });
    player->play();
}

void ChatPrivateVideoWidgetState::_stopRingtone()
{
    if (!_ringtone)
        return;
    // Moved out of the member before stopping, so a signal raised by stop already finds _ringtone
    // empty. The player is destroyed when the function returns.
    std::unique_ptr<RingtonePlayer> player = std::move(_ringtone);
    player->stop();
}

// ------------------------------------------------------------------ ends

void ChatPrivateVideoWidgetState::_handleGlobalCancel()
{
    // Runs on every change of the notifier and once after opening, so the value may belong to
    // another call. A call without a session id never matches.
    if (isShown() && !_args.sessionId.isEmpty()
        && ChatPrivateVideoPage::cancelledSessionNotifier().value() == _args.sessionId)
        _closeCall(QStringLiteral("对方已取消呼叫"));
}

void ChatPrivateVideoWidgetState::_handleOtherDeviceAccept()
{
    if (isShown() && !_args.sessionId.isEmpty()
        && ChatPrivateVideoPage::otherDeviceAcceptedNotifier().value() == _args.sessionId)
        _closeCall(QStringLiteral("通话已在其他设备接听"));
}

void ChatPrivateVideoWidgetState::_closeCall(const QString &reason)
{
    if (_ended)
        return;
    // Set before anything else, because the toast, the clean-up and leaving the seat may lead back
    // here or to _onLayerLost. The first reason wins and closed is emitted once.
    _ended = true;
    _endReason = reason;
    _durationTimer.reset();
    _heartbeatTimer.reset();
    _stopRingtone();
    if (!reason.isEmpty())
        ToastUtil::show(reason);
    _cleanUpWebRTC();
    _releaseAutoAccept();
    _seat.leave();
    emit closed();
}

// Shared by _closeCall, _onLayerLost and the destructor. It can run more than once, as each step
// tolerates what is already released.
void ChatPrivateVideoWidgetState::_cleanUpWebRTC()
{
    _durationTimer.reset();
    _heartbeatTimer.reset();
    _noAnswerTimer.reset();
    disconnect(_frames);
    _stopRingtone();
    if (_localStream) {
        for (const auto &t : _localStream->tracks())
            t->stop();
        _localStream.reset();
    }
    _remoteAudio.reset();
    if (_pc) {
        // Detached before closing, so signals raised by close no longer reach this object.
        disconnect(_pc.get(), nullptr, this, nullptr);
        _pc->close();
        _pc.reset();
    }
    // Held events and candidates belong to the connection that just went, so none of them may be
    // replayed.
    _early.clear();
    _heldOffer.reset();
    _queuedCandidates.clear();
}

void ChatPrivateVideoWidgetState::_onLayerLost()
{
    if (_ended)
        return;
    // The layer has already dropped the screen, so unlike _closeCall this shows no message,
    // records no reason and does not leave the seat. Listeners still get closed.
    _ended = true;
    _releaseAutoAccept();
    _cleanUpWebRTC();
    emit closed();
}
