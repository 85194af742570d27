/*
 * Turns a group map into what the QR card displays, the link its code carries and the message used
 * to share it. The rules are stateless, and the clock is passed in as nowMs, so equal input gives
 * equal output. Sharing takes two steps: cardMessage builds the message, then shareExtra wraps it
 * with the same group's session id. Without a group map the texts fall back to the id, a default
 * name or nothing.
 */
#include "features/group/models/group_qr_rules.h"

#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "features/group/models/group_settings_rules.h"

#include <QUrl>

namespace {

const QString kFilePrefix = QStringLiteral("orvane_group_qrcode_");

// An empty text counts as missing, so the search goes on to the next key.
QString firstNonEmpty(const std::optional<QJsonObject> &group, std::initializer_list<const char *> keys)
{
    if (!group)
        return {};
    for (const char *key : keys) {
        const QString t = json::text(group->value(QLatin1String(key)));
        if (!t.isEmpty())
            return t;
    }
    return {};
}

} // namespace

// An id "a&b" ends up as "a%26b". The encoded bytes are plain ASCII, so fromLatin1 loses nothing.
QString GroupQrRules::joinLink(const QString &base, const QString &groupId)
{
    // The id is the one query value a scanner reads; an "&" or "#" in it must not start another.
    return base + QStringLiteral("/?scan=true&groupId=") + QString::fromLatin1(QUrl::toPercentEncoding(groupId));
}

QString GroupQrRules::name(const std::optional<QJsonObject> &group)
{
    const QString n = firstNonEmpty(group, {"name", "groupName"});
    return n.isEmpty() ? QStringLiteral("群聊") : n;
}

QString GroupQrRules::shownNumber(const std::optional<QJsonObject> &group, const QString &groupId)
{
    const QString mark = firstNonEmpty(group, {"beautifulMark"});
    return mark.isEmpty() ? groupId : mark;
}

bool GroupQrRules::isPremiumNumber(const std::optional<QJsonObject> &group)
{
    if (!group)
        return false;
    const QJsonValue v = group->value(QLatin1String("isBfType"));
    // An integer is decided here by its value, so 2 is not premium; anything else is compared as
    // text.
    if (json::isInteger(v))
        return v.toInteger() == 1;
    const QString t = json::text(v);
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString GroupQrRules::avatar(const std::optional<QJsonObject> &group)
{
    return firstNonEmpty(group, {"headImageThumb", "headImage", "avatar"});
}

QString GroupQrRules::proposedFileName(qint64 nowMs)
{
    return galleryName(nowMs) + QStringLiteral(".png");
}

QString GroupQrRules::galleryName(qint64 nowMs)
{
    return kFilePrefix + QString::number(nowMs);
}

QVariantMap GroupQrRules::cardMessage(const QString &me, const QString &groupId,
                                      const std::optional<QJsonObject> &group, qint64 nowMs)
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), 0);
    m.insert(QStringLiteral("userId"), me);
    // The local clock doubles as the message id, so two cards built with the same nowMs share one
    // id; timestamp and sendTime carry that instant too.
    m.insert(QStringLiteral("messageId"), QString::number(nowMs));
    m.insert(QStringLiteral("sessionId"), SessionIdUtil::groupSessionId(groupId));
    m.insert(QStringLiteral("sendId"), me);
    m.insert(QStringLiteral("recvId"), QString());
    m.insert(QStringLiteral("type"), QStringLiteral("GROUP_CARD"));
    // The content travels as JSON text inside the map, not as a nested map.
    m.insert(QStringLiteral("content"),
             QString::fromUtf8(json::encode(GroupSettingsRules::groupCardContent(group, groupId))));
    m.insert(QStringLiteral("timestamp"), nowMs);
    m.insert(QStringLiteral("isRead"), true);
    m.insert(QStringLiteral("isSelf"), true);
    m.insert(QStringLiteral("status"), 1);
    m.insert(QStringLiteral("messageType"), 6);
    m.insert(QStringLiteral("sendTime"), nowMs);
    return m;
}

QVariantMap GroupQrRules::shareExtra(const QVariantMap &message, const QString &groupId)
{
    QVariantMap extra;
    // The picker's extra takes a list, so the single message is wrapped in one.
    extra.insert(QStringLiteral("messages"), QVariantList{message});
    extra.insert(QStringLiteral("sourceSessionId"), SessionIdUtil::groupSessionId(groupId));
    extra.insert(QStringLiteral("isGroupSource"), true);
    extra.insert(QStringLiteral("forwardType"), QStringLiteral("single"));
    return extra;
}
