#pragma once

#include "support/fake_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the call tests say to the call states on the fake engine and the fake service.
namespace testing {

// A description the fake engine takes: one audio and one video line; tag tells two apart.
inline QString twoLineSdp(const QString &tag)
{
    return QStringLiteral("v=0\r\no=- %1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                          "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=sendrecv\r\n"
                          "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=sendrecv\r\n")
        .arg(tag);
}

inline QJsonObject sdpObject(const QString &type, const QString &tag)
{
    return {{QStringLiteral("type"), type}, {QStringLiteral("sdp"), twoLineSdp(tag)}};
}

inline QString compactJson(const QJsonValue &v)
{
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// A group event as the service pushes it; content, when given, travels as JSON text (a text
// given as content goes as it is).
inline QJsonObject groupCallFrame(int type, const QString &sender, const QString &groupId,
                                  const std::optional<QJsonValue> &content = std::nullopt)
{
    QJsonObject data{{QStringLiteral("type"), type}, {QStringLiteral("sendId"), sender},
                     {QStringLiteral("groupId"), groupId}};
    if (content)
        data.insert(QStringLiteral("content"), content->isString() ? content->toString() : compactJson(*content));
    return {{QStringLiteral("cmd"), 4}, {QStringLiteral("data"), data}};
}

// Every call request answered with success, and no ICE servers.
inline void answerCallRequests(FakeService &service)
{
    service.onPrefix("POST", QStringLiteral("/webrtc/"), [](const FakeRequest &) { return FakeResponse::envelope(200); });
    service.on("GET", QStringLiteral("/webrtc/config/iceServers"), [](const FakeRequest &) {
        return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("iceServers"), QJsonArray()}});
    });
}

} // namespace testing
