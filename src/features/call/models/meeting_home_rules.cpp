/*
 * Reads the values the meeting home page needs out of loosely shaped JSON, and words its
 * confirmation question. The functions are independent of each other and keep no state.
 */
#include "features/call/models/meeting_home_rules.h"

#include "core/common/json_read.h"

namespace meeting_home {

std::optional<qint64> maximumOf(const QJsonValue &userSelf)
{
    const QJsonObject self = userSelf.toObject();
    QJsonValue value = self.value(QLatin1String("maxMeetingCount"));
    // The nested place is tried only when the outer value is missing. An outer value that is
    // present but unusable still wins: 5.5 outside and 100 inside "data" gives nothing, not 100.
    if (!json::isPresent(value))
        value = self.value(QLatin1String("data")).toObject().value(QLatin1String("maxMeetingCount"));
    if (!json::isPresent(value))
        return std::nullopt;
    // A decimal such as 5.5 is no count.
    if (value.isDouble() && !json::isInteger(value))
        return std::nullopt;
    return json::intOf(value);
}

QString joinUrlOf(const QJsonObject &reply)
{
    const QJsonValue own = reply.value(QLatin1String("joinUrl"));
    if (json::isPresent(own))
        return json::text(own);
    const QJsonValue nested = reply.value(QLatin1String("meetingResult")).toObject().value(QLatin1String("joinUrl"));
    return json::isPresent(nested) ? json::text(nested) : QString();
}

QString roomIdOf(const QJsonObject &reply)
{
    return json::text(reply.value(QLatin1String("roomId")));
}

QString confirmText(qint64 maximum)
{
    return QStringLiteral("您当前最大会议人数为 %1 人。确认创建会议吗？").arg(maximum);
}

} // namespace meeting_home
