#include "core/webrtc/sdp_text.h"

#include <QRegularExpression>

namespace webrtc::sdp {

namespace {

// The lines of each m-section, the session part dropped.
QList<QStringList> sectionLines(const QString &sdp)
{
    QList<QStringList> out;
    const QStringList lines = sdp.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("m=")))
            out.append(QStringList{line});
        else if (!out.isEmpty())
            out.last().append(line);
    }
    return out;
}

} // namespace

QList<MediaSection> sections(const QString &sdp)
{
    QList<MediaSection> out;
    for (const QStringList &lines : sectionLines(sdp)) {
        MediaSection s;
        const QStringList m = lines.first().mid(2).split(QLatin1Char(' '));
        s.kind = m.value(0);
        bool bundleOnly = false;
        s.direction = QStringLiteral("sendrecv");
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("a=mid:")))
                s.mid = line.mid(6).trimmed();
            else if (line.startsWith(QLatin1String("a=msid:")))
                s.streamId = line.mid(7).section(QLatin1Char(' '), 0, 0).trimmed();
            else if (line.startsWith(QLatin1String("a=ssrc:")) && line.contains(QLatin1String(" msid:")) && s.streamId.isEmpty())
                s.streamId = line.section(QLatin1String(" msid:"), 1).section(QLatin1Char(' '), 0, 0).trimmed();
            else if (line == QLatin1String("a=bundle-only"))
                bundleOnly = true;
            else if (line == QLatin1String("a=sendrecv") || line == QLatin1String("a=sendonly")
                     || line == QLatin1String("a=recvonly") || line == QLatin1String("a=inactive"))
                s.direction = line.mid(2);
        }
        // A bundled section may carry port 0 without being refused.
        s.rejected = m.value(1) == QLatin1String("0") && !bundleOnly;
        out.append(s);
    }
    return out;
}

std::optional<int> payloadType(const QString &sdp, int section, const QString &encoding)
{
    const QList<QStringList> all = sectionLines(sdp);
    if (section < 0 || section >= all.size())
        return std::nullopt;
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) ([^/]+)/"));
    for (const QString &line : all[section]) {
        const QRegularExpressionMatch match = rtpmap.match(line);
        if (match.hasMatch() && match.captured(2).compare(encoding, Qt::CaseInsensitive) == 0)
            return match.captured(1).toInt();
    }
    return std::nullopt;
}

} // namespace webrtc::sdp
