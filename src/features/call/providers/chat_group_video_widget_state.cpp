/*
 * Runs one group call from opening to end: it captures local media, joins through the service and
 * keeps one peer connection per member. Socket frames are filtered by _onFrame and carried out by
 * _apply; those that need media before the capture is done wait in _early until _startGroupRTC
 * replays them. The call ends through _closeCall, through the layer reporting the seat lost, or
 * through destruction, and all three release the media in _cleanUpWebRTC. The coroutines can
 * outlive the call they serve, so they check the object and isShown again after their waits.
 */
#include "features/call/providers/chat_group_video_widget_state.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/network/web_socket_manager.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/models/private_call_rules.h"
#include "features/call/providers/chat_group_video_page.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/webrtc_api_service.h"
#include "features/session/providers/signed_in_user.h"

#include <QTimer>

namespace {

using namespace std::chrono_literals;

// The event's content decoded, the fallback when it has none; nothing when it is there but not
// JSON text, which ends the handling of that frame.
std::optional<QJsonValue> contentOf(const CallEvent &event, const QJsonValue &fallback)
{
    const QJsonValue v = event.content();
    if (v.isUndefined())
        return fallback;
    // A content sent as a bare object is refused too; text is the one form decoded here.
    if (!v.isString())
        return std::nullopt;
    return json::decode(v.toString().toUtf8());
}

} // namespace

ChatGroupVideoWidgetState::ChatGroupVideoWidgetState(Arguments arguments, QObject *parent)
    : QObject(parent)
    , _args(std::move(arguments))
    , _bareGroupId(GroupCallRules::bareGroupId(_args.groupId))
{
}

ChatGroupVideoWidgetState::~ChatGroupVideoWidgetState()
{
    // Destruction ends the call silently, with neither a toast nor closed. The flag goes up first,
    // so whatever the cleanup reaches already finds the call over.
    _ended = true;
    _releaseAutoAccept();
    _cleanUpWebRTC();
}

void ChatGroupVideoWidgetState::_releaseAutoAccept()
{
    // The flag is shared by the whole process, so it is lowered by the state that raised it and by
    // no other. Ownership is dropped before the write, which makes a repeated call do nothing.
    if (!_ownsAutoAccept)
        return;
    _ownsAutoAccept = false;
    ChatGroupVideoPage::autoAcceptNotifier().setValue(false);
}

std::shared_ptr<webrtc::VideoRenderer> ChatGroupVideoWidgetState::rendererOf(const QString &memberId) const
{
    // Null means no connection to that member. A connected member has the renderer made with its
    // connection until its video track brings one of its own.
    const auto it = _peers.find(memberId);
    return it == _peers.end() ? nullptr : it->second.renderer;
}

std::optional<double> ChatGroupVideoWidgetState::audioLevelDbOf(const QString &memberId) const
{
    const auto it = _peers.find(memberId);
    if (it == _peers.end() || !it->second.audio)
        return std::nullopt;
    return it->second.audio->audioLevelDb();
}

QList<GroupCallRules::Tile> ChatGroupVideoWidgetState::tiles() const
{
    return GroupCallRules::tiles(_order, _participants, _muted, _cameraOff);
}

// The pointer reaches into _peers and is good while the member stays there. Signal handlers
// therefore keep the member's id and look the peer up again each time.
ChatGroupVideoWidgetState::Peer *ChatGroupVideoWidgetState::_peer(const QString &memberId)
{
    const auto it = _peers.find(memberId);
    return it == _peers.end() ? nullptr : &it->second;
}

// ------------------------------------------------------------------ opening

void ChatGroupVideoWidgetState::start(QWidget *screen)
{
    if (_started)
        return;
    _started = true;
    _seat.take(screen);
    connect(&_seat, &CallLayerSeat::lost, this, &ChatGroupVideoWidgetState::_onLayerLost);

    // An answer left over from an earlier call of the same group would close this one at once. It
    // is cleared before the connection below, so the clearing itself does not reach the handler.
    if (_args.isHost)
        ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(std::nullopt);
    connect(&ChatGroupVideoPage::otherDeviceAcceptedNotifier(), &ProviderBase::changed, this,
            &ChatGroupVideoWidgetState::_handleOtherDeviceAccept);
    // Only this call's own argument joins it at once: a flag left by an earlier call never does.
    if (_args.autoAccept) {
        ChatGroupVideoPage::autoAcceptNotifier().setValue(true);
        _ownsAutoAccept = true;
    }
    // An answer elsewhere published before the screen existed closes it once it is drawn.
    QTimer::singleShot(0, this, &ChatGroupVideoWidgetState::_handleOtherDeviceAccept);

    _ownId = SignedInUser::activeUserId().value_or(QString());
    // The own id must be known before it is compared: with both ids empty, an unknown account
    // would otherwise count as the inviter and join without being asked.
    _consented = _args.isHost || _args.autoAccept || (!_ownId.isEmpty() && _args.inviterId == _ownId);
    _participants = GroupCallRules::parseInitialParticipants(_args.userInfos);
    _localRenderer = std::make_shared<webrtc::VideoRenderer>();
    _seat.update({.localRenderer = _localRenderer,
                    .targetName = QStringLiteral("群通话 (") + _args.groupId + QStringLiteral(")")});

    // Capture and the frame listener run side by side. Frames may come in while the user is still
    // being asked for the microphone, which is why _apply can hold events back.
    runDetached(_startGroupRTC(), QStringLiteral("ChatGroupVideo._startGroupRTC"));
    _initWsListener();
    _startHeartbeat();
}

QCoro::Task<> ChatGroupVideoWidgetState::_startGroupRTC()
{
    // The state can be destroyed during any wait below. self turns null then, so it has to be
    // tested before a member is touched again.
    QPointer<ChatGroupVideoWidgetState> self(this);
    webrtc::Engine &engine = CallEngine::instance();
    const std::optional<QJsonObject> iceServers = co_await WebRtcApiService::fetchIceServers();
    if (!self || !isShown())
        co_return;
    // Set before _mediaReady, because each connection is created with this configuration and none
    // is created until the media is there.
    _configuration = WebRtcApiService::peerConfiguration(iceServers);

    std::shared_ptr<webrtc::MediaStream> stream;
    std::optional<QString> captureFailure;
    try {
        stream = co_await engine.getUserMedia(GroupCallRules::mediaConstraints());
    } catch (const std::exception &e) {
        // Only the text is taken in the handler. The state may have died while the capture was
        // pending, and _closeCall must wait for the check of self.
        captureFailure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (captureFailure) {
        _closeCall(QStringLiteral("麦克风或摄像头权限获取失败: ") + *captureFailure);
        co_return;
    }
    if (!isShown()) {
        // The call ended while the capture was pending. This stream never reached _localStream, so
        // _cleanUpWebRTC could not stop it, and the microphone and camera would stay on.
        for (const auto &track : stream->tracks())
            track->stop();
        co_return;
    }
    _localStream = stream;
    // The user may have switched mute or camera while there was no stream to act on; the fresh
    // tracks take over those choices here.
    for (const auto &t : stream->tracksOf(webrtc::MediaKind::Audio))
        t->setEnabled(!_muted);
    for (const auto &t : stream->tracksOf(webrtc::MediaKind::Video))
        t->setEnabled(!_cameraOff);
    if (auto preview = stream->renderer())
        _localRenderer = preview;
    _localRenderer->setMirror(true);
    // Raised after _localStream is set, so a connection made from now on finds the tracks it has
    // to send.
    _mediaReady = true;
    emit changed();
    _seat.update({.localRenderer = _localRenderer});

    // The host counts as joined without a request. An invited member who has consented joins now;
    // one who has not passes through, and _onAccept joins later with the media already waiting.
    if (_args.isHost)
        _startTimer();
    else if (_consented)
        co_await _join();
    if (!self || !isShown())
        co_return;
    // What asked for a connection before there was media to send, in its order.
    for (const CallEvent &e : std::exchange(_early, {}))
        _apply(e);
}

QCoro::Task<> ChatGroupVideoWidgetState::_join()
{
    if (_joinRequested)
        co_return;
    // Set before the wait, so a second caller returns while the first request is still on its way.
    _joinRequested = true;
    QPointer<ChatGroupVideoWidgetState> self(this);
    const QString refused = QStringLiteral("加入通话失败");
    const std::optional<QString> failure =
        co_await WebRtcApiService::failureOf(WebRtcApiService::groupJoin(_args.groupId), refused);
    if (!self || !isShown())
        co_return;
    if (failure) {
        _closeCall(*failure);
        co_return;
    }
    _startConnect();
    // What was set while waiting reaches the others now.
    if (_muted || _cameraOff)
        _sendDeviceState();
}

void ChatGroupVideoWidgetState::_onAccept()
{
    if (_consented || !isShown())
        return;
    _consented = true;
    emit changed();
    if (_mediaReady)
        runDetached(_join(), QStringLiteral("ChatGroupVideo.join"));
    // Otherwise the capture's end joins.
}

// ------------------------------------------------------------------ joined and timers

void ChatGroupVideoWidgetState::_startConnect()
{
    // Reached after a successful join and again whenever a member's connection comes up. The first
    // to arrive starts the clock; a fourth member connecting at second 90 must not start it again.
    if (!_joined)
        _startTimer();
}

void ChatGroupVideoWidgetState::_startTimer()
{
    _joined = true;
    emit changed();
    _seat.update({.isConnected = true});
    _durationTimer = Clock::current().repeating(1s, [this]() {
        if (!isShown())
            return;
        // The duration counts ticks rather than reading a clock, so ticks skipped by the check
        // above are not made up later.
        ++_seconds;
        emit changed();
        _seat.update({.callSeconds = _seconds, .isConnected = _joined});
    });
}

void ChatGroupVideoWidgetState::_startHeartbeat()
{
    _heartbeatTimer = Clock::current().repeating(kHeartbeat, [this]() {
        // The timer runs from the start of the call, but an invited member who has not joined
        // sends no heartbeat. The test is made at each tick, so joining needs no restart of the
        // timer.
        if (isShown() && (_joined || _args.isHost))
            WebRtcApiService::sendUnawaited(WebRtcApiService::groupHeartbeat(_args.groupId), QStringLiteral("groupHeartbeat"));
    });
}

// ------------------------------------------------------------------ events

void ChatGroupVideoWidgetState::_initWsListener()
{
    // The handle is kept so that _cleanUpWebRTC can cut this one connection.
    _frames = connect(&WebSocketManager::instance(), &WebSocketManager::messageStream, this,
                      &ChatGroupVideoWidgetState::_onFrame);
}

void ChatGroupVideoWidgetState::_onFrame(const QJsonObject &frame)
{
    if (!isShown())
        return;
    const std::optional<CallEvent> e = CallEvent::read(frame);
    // The test is by range and relies on the numeric order of the constants: a call frame type
    // numbered below the invite or above the media state would be dropped here.
    if (!e || e->type < FrameType::groupCallInvite || e->type > FrameType::groupCallMediaState)
        return;
    // A call frame may come under the group chat command, under the event command, or with its own
    // type repeated as the command.
    const bool ownCmd = e->cmd == FrameCmd::groupChat || e->cmd == FrameCmd::event || e->cmd == e->type;
    if (!ownCmd || e->groupId != _bareGroupId)
        return;
    // A member speaks for itself only; nothing of this account's own is a member to connect to.
    if (e->senderId.isEmpty() || e->senderId == _ownId)
        return;
    switch (e->type) {
    case FrameType::groupCallInvitationList:
    case FrameType::groupCallOffer:
        // Before the user joins nobody is offered or answered.
        if (_consented)
            _apply(*e);
        return;
    case FrameType::groupCallRejected:
        _removeParticipant(e->senderId, QStringLiteral("拒绝了通话邀请"));
        return;
    case FrameType::groupCallMemberLeft:
        _removeParticipant(e->senderId, QStringLiteral("退出了通话"));
        return;
    case FrameType::groupCallMemberJoined: {
        const std::optional<QJsonValue> content = contentOf(*e, QJsonObject());
        if (!content || !content->isObject())
            return;
        // The member is listed even while the user is still deciding, so the invitation shows who
        // is in; the connection waits for consent.
        _addOrUpdateParticipant(e->senderId, content->toObject());
        if (_consented)
            _apply(*e);
        return;
    }
    case FrameType::groupCallAnswer:
    case FrameType::groupCallCandidate:
        // Both belong to a connection that exists already; from a sender without one they are
        // ignored.
        if (_peer(e->senderId))
            _apply(*e);
        return;
    case FrameType::groupCallMediaState: {
        const std::optional<QJsonValue> content = contentOf(*e, QJsonObject());
        const qsizetype at = GroupCallRules::indexOf(_participants, e->senderId);
        if (!content || !content->isObject() || at < 0)
            return;
        const QJsonObject state = content->toObject();
        QJsonObject &p = _participants[at];
        // A missing flag is stored as null and replaces the earlier value: a frame that carries
        // just isCamera leaves isMicroPhone null, not at its last state.
        p.insert(QStringLiteral("isCamera"), state.value(QLatin1String("isCamera")).isUndefined()
                                                 ? QJsonValue(QJsonValue::Null)
                                                 : state.value(QLatin1String("isCamera")));
        p.insert(QStringLiteral("isMicroPhone"), state.value(QLatin1String("isMicroPhone")).isUndefined()
                                                     ? QJsonValue(QJsonValue::Null)
                                                     : state.value(QLatin1String("isMicroPhone")));
        emit changed();
        return;
    }
    default:
        return;
    }
}

void ChatGroupVideoWidgetState::_apply(const CallEvent &event)
{
    // A connection made now would have no local tracks to add, so the event waits for the end of
    // the capture.
    if (!_mediaReady) {
        _early << event;
        return;
    }
    const QString member = event.senderId;
    switch (event.type) {
    case FrameType::groupCallInvitationList: {
        const std::optional<QJsonValue> list = contentOf(event, QJsonArray());
        if (!_args.isHost || !list || !list->isArray())
            return;
        // The host connects to the sender only if the list names the host's own id: for own id 7,
        // the list 5, 7 leads to an offer and the list 5 alone does nothing.
        bool namesMe = false;
        for (const QJsonValue &v : list->toArray())
            namesMe = namesMe || json::text(v) == _ownId;
        if (namesMe)
            _createPeerConnectionFor(member, true);
        return;
    }
    case FrameType::groupCallMemberJoined:
        // This side offers to the member who joined; at the other end that offer arrives as
        // groupCallOffer and is answered.
        _createPeerConnectionFor(member, true);
        return;
    case FrameType::groupCallOffer: {
        const std::optional<QJsonValue> content = contentOf(event, QJsonObject());
        if (!content || !content->isObject())
            return;
        // No answer is started when the engine could not make a connection. If the member has one
        // already, the offer is applied to that one.
        if (_createPeerConnectionFor(member, false))
            runDetached(_answer(member, CallEvent::descriptionFrom(content->toObject())), QStringLiteral("ChatGroupVideo answer"));
        return;
    }
    case FrameType::groupCallAnswer: {
        const Peer *peer = _peer(member);
        const std::optional<QJsonValue> content = contentOf(event, QJsonObject());
        // Only a connection that offered takes an answer.
        if (peer && peer->offered && content && content->isObject())
            runDetached(_applyAnswer(member, CallEvent::descriptionFrom(content->toObject())),
                        QStringLiteral("ChatGroupVideo remote answer"));
        return;
    }
    case FrameType::groupCallCandidate: {
        const std::optional<QJsonValue> content = contentOf(event, QJsonObject());
        Peer *peer = _peer(member);
        if (peer && content && content->isObject()) {
            // Before the remote description the connection holds it itself.
            runDetached(
                [](webrtc::PeerConnection *pc, webrtc::IceCandidate c) -> QCoro::Task<> {
                    // Pointer and candidate are parameters because a coroutine copies those into
                    // its frame; captures would be gone with the lambda at the end of this
                    // statement.
                    co_await pc->addIceCandidate(std::move(c));
                }(peer->pc.get(), CallEvent::candidateFrom(content->toObject())),
                QStringLiteral("ChatGroupVideo remote candidate"));
        }
        return;
    }
    default:
        return;
    }
}

// ------------------------------------------------------------------ connections

ChatGroupVideoWidgetState::Peer *ChatGroupVideoWidgetState::_createPeerConnectionFor(const QString &memberId,
                                                                                       bool offer)
{
    // One connection per member: a second join event, or an offer after it, reuses it.
    if (Peer *existing = _peer(memberId))
        return existing;
    std::unique_ptr<webrtc::PeerConnection> pc;
    // The engine is asked before _peers is touched, so a failure leaves no half-made entry and a
    // later event from the member can try again.
    try {
        pc = CallEngine::instance().createPeerConnection(_configuration);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatGroupVideo] no connection to %1: %2 ======")
                       .arg(memberId, QString::fromUtf8(e.what())));
        return nullptr;
    }
    Peer &peer = _peers[memberId];
    peer.pc = std::move(pc);
    peer.renderer = std::make_shared<webrtc::VideoRenderer>();
    // _order must change together with _peers: it carries the sequence in which members were
    // connected, which tiles receives.
    _order << memberId;
    webrtc::PeerConnection *raw = peer.pc.get();
    connect(raw, &webrtc::PeerConnection::iceCandidate, this,
            [this, memberId](const webrtc::IceCandidate &c) { _onLocalCandidate(memberId, c); });
    connect(raw, &webrtc::PeerConnection::iceConnectionStateChanged, this, [memberId](webrtc::IceConnectionState s) {
        debugPrint(QStringLiteral("====== [ChatGroupVideo] %1 ice %2 ======").arg(memberId).arg(int(s)));
    });
    connect(raw, &webrtc::PeerConnection::signalingStateChanged, this, [memberId](webrtc::SignalingState s) {
        debugPrint(QStringLiteral("====== [ChatGroupVideo] %1 signalling %2 ======").arg(memberId).arg(int(s)));
    });
    connect(raw, &webrtc::PeerConnection::remoteTrack, this,
            [this, memberId](std::shared_ptr<webrtc::RemoteTrack> track) {
                // Looked up by id when the track arrives, since the member may have been removed
                // in the meantime.
                Peer *p = _peer(memberId);
                if (!p || !track || !isShown())
                    return;
                if (track->kind() == webrtc::MediaKind::Audio) {
                    p->audio = track;
                    return;
                }
                if (!track->renderer())
                    return;
                p->renderer = track->renderer();
                emit changed();
                // The card has room for one remote picture, so the member whose video arrives last
                // takes it over from the one before.
                _seat.update({.remoteRenderer = p->renderer});
            });
    connect(raw, &webrtc::PeerConnection::connectionStateChanged, this, [this](webrtc::PeerConnectionState s) {
        if (s == webrtc::PeerConnectionState::Connected && isShown())
            _startConnect();
    });
    // The tracks go in before any offer or answer is created, because a description covers just
    // what has been added by then.
    if (_localStream) {
        for (const auto &track : _localStream->tracks())
            raw->addTrack(track, _localStream->id());
    }
    emit changed();
    if (offer) {
        // Marked before the offer is sent, as _apply turns away an answer for a connection that is
        // not marked.
        peer.offered = true;
        runDetached(_sendOffer(memberId), QStringLiteral("ChatGroupVideo offer"));
    }
    return &peer;
}

QCoro::Task<> ChatGroupVideoWidgetState::_sendOffer(QString memberId)
{
    QPointer<ChatGroupVideoWidgetState> self(this);
    // The entry must exist at this point. QCoro runs a task at once up to its first wait, and the
    // caller has just made the peer.
    webrtc::PeerConnection *pc = _peer(memberId)->pc.get();
    // Two lifetimes are watched: the member can leave, taking its connection along, while the
    // state itself lives on.
    QPointer<webrtc::PeerConnection> alive(pc);
    const webrtc::SessionDescription offer = co_await pc->createOffer();
    if (!self || !isShown() || !alive)
        co_return;
    // Setting the local description starts the search for candidates, so some may turn up before
    // the offer has been sent; _onLocalCandidate queues them until _descriptionSent.
    co_await pc->setLocalDescription(offer);
    if (!self || !isShown() || !alive)
        co_return;
    try {
        co_await WebRtcApiService::groupSendOffer(_args.groupId, offer, memberId);
    } catch (const std::exception &) {
        // Told by the network layer; the member's tile stays dark and its candidates unsent.
        co_return;
    }
    if (self && isShown())
        _descriptionSent(memberId);
}

QCoro::Task<> ChatGroupVideoWidgetState::_answer(QString memberId, webrtc::SessionDescription offer)
{
    QPointer<ChatGroupVideoWidgetState> self(this);
    webrtc::PeerConnection *pc = _peer(memberId)->pc.get();
    QPointer<webrtc::PeerConnection> alive(pc);
    // WebRTC creates an answer only against a remote offer, so the offer has to be in place before
    // createAnswer.
    co_await pc->setRemoteDescription(std::move(offer));
    if (!self || !isShown() || !alive)
        co_return;
    const webrtc::SessionDescription answer = co_await pc->createAnswer();
    if (!self || !isShown() || !alive)
        co_return;
    co_await pc->setLocalDescription(answer);
    if (!self || !isShown() || !alive)
        co_return;
    try {
        co_await WebRtcApiService::groupSendAnswer(answer, _args.groupId, memberId);
    } catch (const std::exception &) {
        // Told by the network layer; without its answer the member gets no candidates either.
        co_return;
    }
    if (self && isShown())
        _descriptionSent(memberId);
}

QCoro::Task<> ChatGroupVideoWidgetState::_applyAnswer(QString memberId, webrtc::SessionDescription answer)
{
    co_await _peer(memberId)->pc->setRemoteDescription(std::move(answer));
}

void ChatGroupVideoWidgetState::_onLocalCandidate(const QString &memberId, const webrtc::IceCandidate &candidate)
{
    debugPrint(QStringLiteral("====== [ChatGroupVideo] local candidate %1 for %2 ======")
                   .arg(PrivateCallRules::candidateType(candidate.candidate), memberId));
    Peer *peer = _peer(memberId);
    if (!peer || !isShown())
        return;
    // A candidate overtaking the description would reach a member who has no connection for it
    // yet; this class ignores such candidates itself in _onFrame.
    if (!peer->descriptionSent) {
        peer->queued << candidate;
        return;
    }
    WebRtcApiService::sendUnawaited(WebRtcApiService::groupSendCandidate(candidate, _args.groupId, memberId),
                  QStringLiteral("groupSendCandidate"));
}

void ChatGroupVideoWidgetState::_descriptionSent(const QString &memberId)
{
    Peer *peer = _peer(memberId);
    if (!peer || peer->descriptionSent)
        return;
    // From here new candidates go straight out. If three were found while the offer was on its
    // way, those three are sent below and a fourth takes the direct path.
    peer->descriptionSent = true;
    for (const webrtc::IceCandidate &c : std::exchange(peer->queued, {}))
        WebRtcApiService::sendUnawaited(WebRtcApiService::groupSendCandidate(c, _args.groupId, memberId),
                      QStringLiteral("groupSendCandidate"));
}

// ------------------------------------------------------------------ participants

void ChatGroupVideoWidgetState::_addOrUpdateParticipant(const QString &id, const QJsonObject &data)
{
    const QJsonObject p = GroupCallRules::joinedParticipant(id, data);
    const qsizetype at = GroupCallRules::indexOf(_participants, id);
    // The entry is replaced as a whole, not merged, so a member who joins again starts from the
    // new data and keeps its place in the list.
    if (at >= 0)
        _participants[at] = p;
    else
        _participants << p;
    emit changed();
}

void ChatGroupVideoWidgetState::_removeParticipant(const QString &id, const QString &reason)
{
    const auto it = _peers.find(id);
    if (it != _peers.end()) {
        // The peer is taken out of the map and its signals are cut before it is closed, so nothing
        // fired by the closing finds the member or calls back here. The local copy keeps the
        // connection alive until then.
        Peer peer = std::move(it->second);
        _peers.erase(it);
        _order.removeAll(id);
        disconnect(peer.pc.get(), nullptr, this, nullptr);
        peer.pc->close();
    }
    // Done whether or not there was a connection: a member who rejects the call was listed but may
    // never have been connected.
    _participants.removeIf(
        [&id](const QJsonObject &p) { return json::text(p.value(QLatin1String("id"))) == id; });
    emit changed();
    ToastUtil::show(QStringLiteral("用户 ") + id + QStringLiteral(" ") + reason);
    // Counted after the removal: with three entries, the first to leave brings the list to two and
    // the call goes on; the next brings it to one and this side quits.
    if (_participants.size() < 2)
        _onQuit();
}

// ------------------------------------------------------------------ own devices

void ChatGroupVideoWidgetState::_onSwitchMute()
{
    _muted = !_muted;
    // Muting disables the tracks instead of removing them, so no connection has to be negotiated
    // again. Before the capture is done only the choice is kept.
    if (_localStream) {
        for (const auto &t : _localStream->tracksOf(webrtc::MediaKind::Audio))
            t->setEnabled(!_muted);
    }
    _sendDeviceState();
    emit changed();
    _seat.update({.isMuted = _muted});
}

void ChatGroupVideoWidgetState::_onSwitchCamera()
{
    _cameraOff = !_cameraOff;
    if (_localStream) {
        for (const auto &t : _localStream->tracksOf(webrtc::MediaKind::Video))
            t->setEnabled(!_cameraOff);
    }
    _sendDeviceState();
    emit changed();
    _seat.update({.isCameraOff = _cameraOff});
}

void ChatGroupVideoWidgetState::_sendDeviceState()
{
    // A member still only invited tells nobody anything; joining sends what it set.
    if (!_consented || !isShown())
        return;
    // The service is told what is on, so both flags are turned round: camera running and
    // microphone muted goes out as true, false.
    WebRtcApiService::sendUnawaited(WebRtcApiService::groupDeviceSync(_args.groupId, !_cameraOff, !_muted),
                  QStringLiteral("groupDeviceSync"));
}

// ------------------------------------------------------------------ ends

void ChatGroupVideoWidgetState::_onQuit()
{
    if (_leaving || !isShown())
        return;
    // Set before the request, so a second tap, or another member leaving during the wait, does not
    // send it again.
    _leaving = true;
    runDetached(_leave(), QStringLiteral("ChatGroupVideo._onQuit"));
}

QCoro::Task<> ChatGroupVideoWidgetState::_leave()
{
    QPointer<ChatGroupVideoWidgetState> self(this);
    try {
        // The order of the tests matters: a host counts as joined once its capture is done and
        // then quits like the others, and cancels only before that.
        if (_joined)
            co_await WebRtcApiService::groupQuit(_args.groupId);
        else if (_args.isHost)
            co_await WebRtcApiService::groupCancel(_args.groupId);
        else
            co_await WebRtcApiService::groupReject(_args.groupId);
    } catch (const std::exception &) {
        // The call ends here whatever the service answered.
    }
    // The call may have closed by another way during the wait; its first end reason then stands.
    if (self && isShown())
        _closeCall(QStringLiteral("通话结束"));
}

void ChatGroupVideoWidgetState::_handleOtherDeviceAccept()
{
    const std::optional<QString> accepted = ChatGroupVideoPage::otherDeviceAcceptedNotifier().value();
    // The notifier may carry either form of the group id, so both are compared. An empty group id
    // matches nothing.
    if (isShown() && accepted && !_args.groupId.isEmpty() && (*accepted == _args.groupId || *accepted == _bareGroupId))
        _closeCall(QStringLiteral("通话已在其他设备接听"));
}

void ChatGroupVideoWidgetState::_closeCall(const QString &message)
{
    if (_ended)
        return;
    // Raised before the cleanup because leaving the seat closes the layer and sends its signals
    // round; a call that comes back in must find the end already taken.
    _ended = true;
    _endReason = message;
    _durationTimer.reset();
    _heartbeatTimer.reset();
    if (!message.isEmpty())
        ToastUtil::show(message);
    _cleanUpWebRTC();
    _releaseAutoAccept();
    _seat.leave();
    // Emitted last, when media, flag and seat are released, and nothing of this object is used
    // after it, so a receiver finds the call finished.
    emit closed();
}

void ChatGroupVideoWidgetState::_cleanUpWebRTC()
{
    // Can run twice, first at the end of the call and then from the destructor: the timers, stream
    // and peers are emptied by the first run, so the second finds nothing to stop.
    _durationTimer.reset();
    _heartbeatTimer.reset();
    disconnect(_frames);
    if (_localStream) {
        for (const auto &t : _localStream->tracks())
            t->stop();
        _localStream.reset();
    }
    for (auto &[id, peer] : _peers) {
        // Cut off before closing, so that the state changes a closing connection reports do not
        // reach the handlers.
        disconnect(peer.pc.get(), nullptr, this, nullptr);
        peer.pc->close();
    }
    _peers.clear();
    _order.clear();
    _early.clear();
}

void ChatGroupVideoWidgetState::_onLayerLost()
{
    // After a regular end there is nothing left to do. Otherwise the layer is already gone, so the
    // seat is not left again, no toast is shown and no request is sent from here.
    if (_ended)
        return;
    _ended = true;
    _releaseAutoAccept();
    _cleanUpWebRTC();
    emit closed();
}
