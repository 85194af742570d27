#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Reading what the engine needs from an SDP body: per m-line, in order.
namespace webrtc::sdp {

struct MediaSection {
    QString kind;     // "audio", "video", "application"
    QString mid;      // a=mid, or empty
    QString streamId; // a=msid's stream, else that of an a=ssrc msid, or empty
    QString direction; // "sendrecv", "sendonly", "recvonly", "inactive"
    bool rejected = false; // port 0, not bundled
};

QList<MediaSection> sections(const QString &sdp);

// The payload type that `section` maps to `encoding` (as "VP8", "OPUS"), case-insensitive.
std::optional<int> payloadType(const QString &sdp, int section, const QString &encoding);

// The body with each candidate ("candidate:..." for m-line `first`) as an "a=" line at the end
// of its m-section, unless the section has it already; unknown m-lines are skipped.
QString withCandidates(const QString &sdp, const QList<std::pair<int, QString>> &candidates);

} // namespace webrtc::sdp
