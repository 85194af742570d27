/*
 * Gathers the optional parts of a service message into one JSON object, and sets or finds the mark
 * for an id made here inside that same object. Text that does not decode to an object counts as
 * holding nothing, so bad input costs the extras and not the message.
 */
#include "core/database/message_extra.h"

#include "core/common/json_read.h"

std::optional<QString> messageExtraJson(const QJsonObject &data, bool withChatBubble)
{
    QJsonObject extra;
    for (const char *key : {"title", "intro", "coverUrl", "seqNo"}) {
        const QJsonValue v = data.value(QLatin1String(key));
        if (json::isPresent(v))
            extra.insert(QLatin1String(key), v);
    }
    // Text that fails to decode turns into null and is skipped below like an absent key.
    QJsonValue nested = data.value(QLatin1String("extraJson"));
    if (nested.isString())
        nested = json::decode(nested.toString().toUtf8()).value_or(QJsonValue());
    if (nested.isObject()) {
        const QJsonObject given = nested.toObject();
        for (auto it = given.begin(); it != given.end(); ++it)
            extra.insert(it.key(), it.value());
    }
    if (const QJsonValue v = data.value(QLatin1String("quoteMessage")); json::isPresent(v))
        extra.insert(QStringLiteral("quoteMessage"), v);
    if (const QJsonValue v = json::firstPresent(data, {"quoteMessageId", "quoteId"}); json::isPresent(v))
        extra.insert(QStringLiteral("quoteMessageId"), v);
    if (withChatBubble) {
        if (const QJsonValue v = json::firstPresent(data, {"chatBubble", "bubble"}); json::isPresent(v))
            extra.insert(QStringLiteral("chatBubble"), v);
    }
    if (extra.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(json::encode(extra));
}

namespace {
const QLatin1String kMadeHereId("idMadeHere");
} // namespace

std::optional<QString> withMadeHereIdMark(const std::optional<QString> &extraJson)
{
    QJsonObject extra;
    if (extraJson)
        if (const std::optional<QJsonValue> v = json::decode(extraJson->toUtf8()); v && v->isObject())
            extra = v->toObject();
    // Entries already there stay beside the mark; with no usable text the result holds the mark
    // alone.
    extra.insert(kMadeHereId, true);
    return QString::fromUtf8(json::encode(extra));
}

bool hasMadeHereIdMark(const std::optional<QString> &extraJson)
{
    // The substring test spares rows without the mark a JSON parse. A hit may still be ordinary
    // text inside a title, so the decoded key decides.
    if (!extraJson || !extraJson->contains(kMadeHereId))
        return false;
    const std::optional<QJsonValue> v = json::decode(extraJson->toUtf8());
    return v && v->isObject() && v->toObject().value(kMadeHereId) == QJsonValue(true);
}
