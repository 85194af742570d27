#pragma once

#include "core/webrtc/webrtc_engine.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One call event as read from a frame of the real-time stream. The call entry and both call
// screens read frames through this one reader, so they never disagree on what a frame says.
struct CallEvent {
    qint64 cmd = 0;
    // One of the call event types (FrameType::isCallEvent).
    qint64 type = 0;
    // The event's own map: the frame's "data"; for an event frame with a "payload" map, the
    // payload with the sender and the conversation filled in from "data" where it lacks them.
    QJsonObject fields;
    // "sendId", else "fromId", as text.
    QString senderId;
    // "recvId", else "toId", as text.
    QString receiverId;
    // "groupId", else "sessionId", without any "group_".
    QString groupId;
    // Epoch milliseconds, 0 when the frame names none (a missing time is never stale).
    qint64 sendTime = 0;

    // "content" as the service sent it: a JSON text for offers, answers, candidates and member
    // lists, a reason for a failed call. Undefined when absent or null.
    [[nodiscard]] QJsonValue content() const;
    // The content decoded from its JSON text; the fallback when absent, not text or not JSON.
    [[nodiscard]] QJsonValue decodedContent(const QJsonValue &fallback) const;

    // An offer or answer ("sdp", "type") and a candidate ("candidate", "sdpMid", "sdpMLineIndex")
    // as a content carries them; missing values are empty.
    [[nodiscard]] static webrtc::SessionDescription descriptionFrom(const QJsonObject &content);
    [[nodiscard]] static webrtc::IceCandidate candidateFrom(const QJsonObject &content);

    // Frames of cmd 3 to 6 whose "data" is a map, and frames whose cmd is itself a call event
    // type; nothing for anything else, or when the type is not a call event type.
    [[nodiscard]] static std::optional<CallEvent> read(const QJsonObject &frame);
    // "sendTime", else "createTime" of "data", else the same keys of the frame; a number or
    // numeric text, 0 otherwise.
    [[nodiscard]] static qint64 sendTimeOf(const QJsonObject &frame, const QJsonObject &data);
};
