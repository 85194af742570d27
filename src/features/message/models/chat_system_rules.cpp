/*
 * Turns a stored system message into the texts of its card: the extra JSON supplies title, body
 * and cover where it has them, and title and body are cleaned at the end. cardOf and seqNoOf each
 * parse that JSON anew through extraOf, so nothing is cached between calls. formatTime stands
 * apart and takes the current time from its caller.
 */
#include "features/message/models/chat_system_rules.h"

#include "core/common/json_read.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace ChatSystemRules {

namespace {

std::optional<QJsonObject> extraOf(const MessageEntity &message)
{
    if (!message.extraJson)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(message.extraJson->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QString> textAt(const QJsonObject &o, const char *key)
{
    return json::textOf(o.value(QLatin1String(key)));
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

Card cardOf(const MessageEntity &message)
{
    Card card;
    card.messageId = message.messageId;
    card.timestamp = message.timestamp;
    QString title = QStringLiteral("系统消息");
    QString body = message.content;
    if (const std::optional<QJsonObject> extra = extraOf(message)) {
        title = textAt(*extra, "title").value_or(title);
        body = textAt(*extra, "intro").value_or(body);
        card.cover = textAt(*extra, "coverUrl").value_or(QString());
    }
    // Cleaned after the choice, so the default title and the message's own content pass the same
    // filter as the extra's texts.
    card.title = sanitizeText(title);
    card.body = sanitizeText(body);
    return card;
}

QString sanitizeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // A character beyond the basic plane is two surrogate units and both are skipped, so no
        // half of it is left behind.
        if (c.isSurrogate())
            continue;
        if (c == QChar(0x00B7))
            out += QLatin1Char('-');
        else if (c == QChar(0x3010))
            out += QLatin1Char('[');
        else if (c == QChar(0x3011))
            out += QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

QString formatTime(qint64 timestampMs, const QDateTime &now)
{
    if (timestampMs == 0)
        return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(timestampMs).toLocalTime();
    const QDateTime local = now.toLocalTime();
    const QString clock = twoDigits(at.time().hour()) + QLatin1Char(':') + twoDigits(at.time().minute());
    if (at.date() == local.date())
        return clock;
    // Going back in the date-time, not in the day number, crosses month ends: noon on 1 March
    // gives the last day of February.
    if (at.date() == local.addSecs(-24 * 3600).date())
        return QStringLiteral("昨天 ") + clock;
    return QStringLiteral("%1/%2 ").arg(at.date().month()).arg(at.date().day()) + clock;
}

qint64 seqNoOf(const MessageEntity &message)
{
    const std::optional<QJsonObject> extra = extraOf(message);
    return extra ? json::toInt(extra->value(QLatin1String("seqNo"))) : 0;
}

} // namespace ChatSystemRules
