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

QString withCandidates(const QString &sdp, const QList<std::pair<int, QString>> &candidates)
{
    const bool crlf = sdp.contains(QLatin1String("\r\n"));
    QStringList lines = sdp.split(QRegularExpression(QStringLiteral("\r?\n")));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Where each m-section ends, as an index into lines (one past its last line).
    const auto sectionEnds = [&lines]() {
        QList<qsizetype> ends;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(QLatin1String("m="))) {
                if (!ends.isEmpty())
                    ends.last() = i;
                ends.append(lines.size());
            }
        }
        return ends;
    };
    for (const auto &[mline, candidate] : candidates) {
        const QList<qsizetype> ends = sectionEnds();
        if (mline < 0 || mline >= ends.size() || candidate.isEmpty())
            continue;
        const QString line = QStringLiteral("a=") + candidate;
        qsizetype start = ends.at(mline) - 1;
        while (start > 0 && !lines.at(start).startsWith(QLatin1String("m=")))
            --start;
        bool present = false;
        qsizetype at = ends.at(mline);
        for (qsizetype i = start; i < ends.at(mline) && !present; ++i) {
            present = lines.at(i) == line;
            if (lines.at(i) == QLatin1String("a=end-of-candidates"))
                at = i;
        }
        if (!present)
            lines.insert(at, line);
    }
    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    return lines.join(eol) + eol;
}

} // namespace webrtc::sdp
