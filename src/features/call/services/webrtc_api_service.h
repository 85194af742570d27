#pragma once

#include "core/webrtc/webrtc_engine.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Every request a client makes about a call. One-to-one requests name the peer in the query and
// carry SDP and candidates as JSON objects; group requests carry everything in the body, SDP and
// candidates nested as JSON texts. The signalling calls give the unwrapped reply, which callers
// only await; a failure is the HTTP layer's exception after its toast.
class WebRtcApiService final {
public:
    WebRtcApiService() = delete;

    // mode is "video" or "voice".
    static QCoro::Task<QJsonValue> privateSetup(QString mode, QString uid);
    static QCoro::Task<QJsonValue> privateAccept(QString uid);
    static QCoro::Task<QJsonValue> privateReject(QString uid);
    static QCoro::Task<QJsonValue> privateCancel(QString uid);
    static QCoro::Task<QJsonValue> privateHandup(QString uid);
    static QCoro::Task<QJsonValue> privateHeartbeat(QString uid);
    static QCoro::Task<QJsonValue> privateSendOffer(webrtc::SessionDescription description, QString uid);
    static QCoro::Task<QJsonValue> privateSendAnswer(webrtc::SessionDescription description, QString uid);
    static QCoro::Task<QJsonValue> privateSendCandidate(webrtc::IceCandidate candidate, QString uid);

    // groupId with or without "group_".
    static QCoro::Task<QJsonValue> groupJoin(QString groupId);
    static QCoro::Task<QJsonValue> groupReject(QString groupId);
    static QCoro::Task<QJsonValue> groupCancel(QString groupId);
    static QCoro::Task<QJsonValue> groupQuit(QString groupId);
    static QCoro::Task<QJsonValue> groupHeartbeat(QString groupId);
    // userId is the member the offer, answer or candidate is for.
    static QCoro::Task<QJsonValue> groupSendOffer(QString groupId, webrtc::SessionDescription offer, QString userId);
    static QCoro::Task<QJsonValue> groupSendAnswer(webrtc::SessionDescription answer, QString groupId, QString userId);
    static QCoro::Task<QJsonValue> groupSendCandidate(webrtc::IceCandidate candidate, QString groupId,
                                                      QString userId);
    static QCoro::Task<QJsonValue> groupDeviceSync(QString groupId, bool isCamera, bool isMicroPhone);

    // What a failed step of a call tells the user: `refused` when the service refused the request,
    // an empty text when the transport failed (the network layer has told it); nothing when the
    // request succeeded.
    static QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<QJsonValue> request, QString refused);

    // Starts a request nobody waits for (heartbeats, candidates, device states); its failure,
    // already told by the HTTP layer, changes nothing.
    static void sendUnawaited(QCoro::Task<QJsonValue> request, const QString &what);

    // The ICE settings, normally a map holding "iceServers", or nothing; never fails. The reply carries TURN credentials
    // and is never logged.
    static QCoro::Task<std::optional<QJsonObject>> fetchIceServers();

    // {"iceServers": [...], "sdpSemantics": "unified-plan"} from what fetchIceServers gave: each
    // server map copied without null values, "urls" always a list of texts; anything else
    // gives an empty list.
    [[nodiscard]] static QJsonObject peerConfiguration(const std::optional<QJsonObject> &iceServers);
};
