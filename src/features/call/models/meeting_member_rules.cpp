/*
 * Turns the membership service's replies into what its page shows: plan cards, an expiry line and
 * the result of a purchase. plansOf fills each Plan completely, with the subtitle taken from
 * subtitleFor, so the page needs no JSON of its own to draw one. Nothing here keeps state.
 */
#include "features/call/models/meeting_member_rules.h"

#include "core/common/json_read.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace meeting_member {

QString subtitleFor(qint64 maxCount)
{
    switch (maxCount) {
    case 300:
        return QStringLiteral("轻量化参会入门权益，高效链接行业基础资源");
    case 500:
        return QStringLiteral("精准圈层深度赋能，解锁高阶交流与专属商机");
    case 1000:
        return QStringLiteral("顶流圈层全域赋能，尊享会议最高规格专属权益");
    default:
        return QStringLiteral("支持最多 %1 人会议").arg(maxCount);
    }
}

QList<Plan> plansOf(const QJsonValue &reply)
{
    QJsonArray list;
    if (reply.isArray())
        list = reply.toArray();
    else if (reply.isObject() && reply.toObject().value(QLatin1String("data")).isArray())
        list = reply.toObject().value(QLatin1String("data")).toArray();
    QList<Plan> plans;
    for (const QJsonValue &element : std::as_const(list)) {
        const QJsonObject o = element.toObject();
        Plan p;
        p.id = o.value(QLatin1String("id"));
        p.title = json::text(o.value(QLatin1String("title")));
        // Going through text lets a number and its written form be read alike. What cannot be
        // parsed counts as 0, and the subtitle then names 0 people.
        p.maxCount = json::parseInt(json::text(o.value(QLatin1String("maxCount")))).value_or(0);
        p.price = json::text(o.value(QLatin1String("price")), QStringLiteral("0"));
        p.desc = json::text(o.value(QLatin1String("productText")));
        p.subtitle = subtitleFor(p.maxCount);
        plans << p;
    }
    return plans;
}

QString expiryText(const QJsonValue &expireTime)
{
    const QString raw = json::text(expireTime).trimmed();
    if (raw.isEmpty() || raw == QLatin1String("null") || raw == QLatin1String("0"))
        return {};
    bool whole = false;
    const qint64 number = raw.toLongLong(&whole);
    QDateTime at;
    // The length is that of the trimmed text. "1700000000" has 10 characters, so it is multiplied
    // to 1700000000000 milliseconds and gives "2023-11"; the 13-digit form gives the same without
    // the factor.
    if (whole)
        at = QDateTime::fromMSecsSinceEpoch(raw.size() == 10 ? number * 1000 : number);
    else
        at = QDateTime::fromString(raw, Qt::ISODate);
    if (at.isValid())
        return at.toLocalTime().toString(QStringLiteral("yyyy-MM"));
    // Seven characters are the length of "yyyy-MM", so a text that merely starts like a date still
    // shows its year and month.
    return raw.left(7);
}

bool hasPayPassword(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() == 1;
    return json::text(value) == QLatin1String("true");
}

Outcome outcomeOf(const QJsonValue &reply)
{
    const QJsonObject o = reply.toObject();
    if (!reply.isObject() || !o.contains(QLatin1String("code")))
        return {QStringLiteral("购买成功"), true};
    const QString message = json::text(o.value(QLatin1String("message")));
    const QString shown = message.isEmpty() ? QStringLiteral("购买成功") : message;
    // A code that cannot be read as an integer leaves this empty, which counts as not ok: the
    // message is shown but nothing is reloaded.
    const std::optional<qint64> code = json::intOf(o.value(QLatin1String("code")));
    const bool ok = code && (*code == 200 || *code == 0);
    return {shown, ok};
}

} // namespace meeting_member
