#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace webrtc {

struct IceServer {
    QStringList urls;
    QString username;
    QString credential;
};

// The peer configuration the call screens build: {"iceServers": [...], "sdpSemantics": "unified-plan"}.
struct PeerConfiguration {
    QList<IceServer> iceServers;
    QString sdpSemantics = QStringLiteral("unified-plan");

    // "urls" may be one text or a list; elements that are not objects, and URLs that are not
    // texts, are skipped.
    static PeerConfiguration fromJson(const QJsonObject &configuration);
};

// What the ICE agent is given: webrtcbin takes one STUN server and any number of TURN servers,
// each as a URI carrying its user and credential.
struct IceAgentSettings {
    QString stunServer;       // "stun://host:port", or empty
    QStringList turnServers;  // "turn://user:credential@host:port?transport=udp" and the like
};

// The first stun: URL becomes the STUN server; every turn: and turns: URL a TURN server with the
// user and credential percent-encoded into it; other schemes are ignored. The result carries
// credentials: it is never logged.
IceAgentSettings iceAgentSettings(const PeerConfiguration &configuration);

// A copy to log: every "credential" member, at any depth, reads "******".
QJsonValue maskedForLog(const QJsonValue &value);

} // namespace webrtc
