/*
 * Turns loose group-call data into the tiles on screen. Participants stay JSON objects, made from
 * the opening list or a join event and looked up by id. tiles joins them with the member ids into
 * labels and device flags, and tileRects computes the matching rectangles by position, so it must
 * be given the number of tiles that tiles returned. The namespace holds no state; the caller keeps
 * the participant list.
 */
#include "features/call/models/group_call_rules.h"

#include "core/common/json_read.h"
#include "features/call/models/private_call_rules.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace GroupCallRules {

QString bareGroupId(const QString &groupId)
{
    // remove edits in place, hence the copy. With it "group_7" and "7" compare equal.
    return QString(groupId).remove(QStringLiteral("group_"));
}

QList<QJsonObject> parseInitialParticipants(const QString &userInfos)
{
    const std::optional<QJsonValue> decoded = json::decode(userInfos.toUtf8());
    if (!decoded || !decoded->isArray())
        return {};
    QList<QJsonObject> out;
    for (const QJsonValue &v : decoded->toArray()) {
        if (!v.isObject())
            return {};
        out << v.toObject();
    }
    return out;
}

QJsonObject joinedParticipant(const QString &id, const QJsonObject &data)
{
    const auto or_ = [&data](const char *key, QJsonValue fallback) {
        const QJsonValue v = data.value(QLatin1String(key));
        return json::isPresent(v) ? v : fallback;
    };
    // Other keys in data are dropped, and the id comes from the argument even when data carries
    // its own.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("nickName"), or_("nickName", QStringLiteral("群成员"))},
            {QStringLiteral("headImage"), or_("headImage", QString())},
            {QStringLiteral("isCamera"), or_("isCamera", false)},
            {QStringLiteral("isMicroPhone"), or_("isMicroPhone", true)}};
}

bool cameraOff(const QJsonObject &participant)
{
    const QJsonValue v = participant.value(QLatin1String("isCamera"));
    // The type check matters: a 0 or the text "false" is no bool and so counts as on.
    return v.isBool() && !v.toBool();
}

bool microphoneOff(const QJsonObject &participant)
{
    const QJsonValue v = participant.value(QLatin1String("isMicroPhone"));
    return v.isBool() && !v.toBool();
}

qsizetype indexOf(const QList<QJsonObject> &participants, const QString &id)
{
    for (qsizetype i = 0; i < participants.size(); ++i) {
        if (json::text(participants.at(i).value(QLatin1String("id"))) == id)
            return i;
    }
    return -1;
}

QVariantMap mediaConstraints()
{
    QVariantMap constraints = PrivateCallRules::mediaConstraints(true, true);
    // toMap returns a copy, so the edited map must be inserted again below or the limits would be
    // lost.
    QVariantMap video = constraints.value(QStringLiteral("video")).toMap();
    video.insert(QStringLiteral("mandatory"), QVariantMap{{QStringLiteral("minWidth"), QStringLiteral("480")},
                                                          {QStringLiteral("minHeight"), QStringLiteral("480")},
                                                          {QStringLiteral("minFrameRate"), QStringLiteral("25")}});
    constraints.insert(QStringLiteral("video"), video);
    return constraints;
}

QList<Tile> tiles(const QStringList &memberIds, const QList<QJsonObject> &participants, bool muted, bool ownCameraOff)
{
    QList<Tile> out;
    // The own tile takes its state from the arguments, not from the participant list.
    out << Tile{QString(), QStringLiteral("我"), true, muted, ownCameraOff};
    for (const QString &id : memberIds) {
        const qsizetype at = indexOf(participants, id);
        Tile t{id, QStringLiteral("成员"), false, false, false};
        if (at >= 0) {
            const QJsonObject &p = participants.at(at);
            const QJsonValue name = p.value(QLatin1String("nickName"));
            if (json::isPresent(name))
                t.label = json::text(name);
            t.microphoneOff = microphoneOff(p);
            t.cameraOff = cameraOff(p);
        }
        out << t;
    }
    return out;
}

int columns(int tileCount)
{
    if (tileCount <= 1)
        return 1;
    return tileCount <= 4 ? 2 : 3;
}

QList<QRectF> tileRects(const QSizeF &size, int tileCount, qreal safeTop)
{
    if (tileCount <= 0)
        return {};
    const int cols = columns(tileCount);
    // Rounds up, so 5 tiles in 3 columns need 2 rows.
    const int rows = (tileCount + cols - 1) / cols;
    const qreal top = safeTop + kTopInset;
    const qreal availableWidth = size.width() - 2 * kSideInset - kSpacing * (cols - 1);
    const qreal availableHeight = size.height() - top - kBottomInset - kSpacing * (rows - 1);
    // Width is the first limit, height the second. Four tiles in 800×500 could be 382 wide, but
    // the 288 left for two rows allow only 115.2, with a height of 144. With no height left the
    // tiles shrink to nothing, yet the list keeps its length.
    qreal w = std::max<qreal>(0, availableWidth / cols);
    if (availableHeight > 0)
        w = std::min(w, kWidthToHeight * availableHeight / rows);
    else
        w = 0;
    const qreal h = w / kWidthToHeight;
    const qreal used = cols * w + kSpacing * (cols - 1);
    // Centres the whole grid; a part-filled last row still starts at this left edge.
    const qreal left = kSideInset + std::max<qreal>(0, (size.width() - 2 * kSideInset - used) / 2);
    QList<QRectF> out;
    for (int i = 0; i < tileCount; ++i) {
        const int r = i / cols;
        const int c = i % cols;
        out << QRectF(left + c * (w + kSpacing), top + r * (h + kSpacing), w, h);
    }
    return out;
}

} // namespace GroupCallRules
