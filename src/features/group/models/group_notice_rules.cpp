/*
 * Reads the service's notice maps for the notice list: flags, publisher, time and order. The
 * functions keep no state and may be called in any order. A time goes from timeOf, which picks the
 * raw value, to formatTime, which makes the text, and pinnedFirst sorts by the same isPinned that
 * callers can ask.
 */
#include "features/group/models/group_notice_rules.h"

#include "core/common/json_read.h"
#include "core/database/tables.h"

#include <QDateTime>

namespace {
// The widest instant a date-time of the service can name.
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000;
} // namespace

namespace GroupNoticeRules {

bool isPinned(const QJsonObject &notice)
{
    return json::parseBool(notice.value(QLatin1String("isTop")));
}

bool isAtAll(const QJsonObject &notice)
{
    return json::parseBool(notice.value(QLatin1String("isAtAll")));
}

// An entry that is no object becomes an empty map and still takes a place, so the result is as
// long as the input.
QList<QJsonObject> pinnedFirst(const QJsonArray &notices)
{
    QList<QJsonObject> pinned;
    QList<QJsonObject> rest;
    for (const QJsonValue &v : notices) {
        const QJsonObject n = v.toObject();
        (isPinned(n) ? pinned : rest) << n;
    }
    return pinned + rest;
}

QString publisherName(const QJsonObject &notice)
{
    const QJsonValue name = notice.value(QLatin1String("publisherNickName"));
    return json::isPresent(name) ? json::text(name) : QStringLiteral("管理员");
}

QJsonValue timeOf(const QJsonObject &notice)
{
    return json::firstPresent(notice, {"createTime", "createdAt", "create_time"});
}

QString formatTime(const QJsonValue &value)
{
    const QString text = json::text(value);
    if (text.isEmpty())
        return {};
    QDateTime at;
    if (const std::optional<qint64> n = json::parseInt(text)) {
        // "1700000000" has ten characters and becomes 1700000000000 ms; a 13-digit text is taken
        // as it is.
        const qint64 ms = text.size() == 10 ? *n * 1000 : *n;
        // Checked before the conversion, so a number outside the range shows as its own text.
        if (ms < -kMaxEpochMs || ms > kMaxEpochMs)
            return text;
        at = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    } else {
        at = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(text, Qt::ISODate);
        if (at.isValid())
            at = at.toLocalTime();
    }
    if (!at.isValid())
        return text;
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

bool isManager(const QList<GroupMemberEntity> &localMembers, const QString &me, bool owner)
{
    // An empty id must not reach the loop, where it would match a row whose memberUserId is empty.
    if (owner || me.isEmpty())
        return false;
    for (const GroupMemberEntity &m : localMembers)
        if (m.memberUserId == me && m.isManager)
            return true;
    return false;
}

} // namespace GroupNoticeRules
