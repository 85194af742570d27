/*
 * Builds SQL fragments and bound values for store queries. Numbers named in code go straight into
 * the SQL text, while lists and keywords become strings to bind. containsPattern normalises a
 * keyword, then has escapeLike disarm its wildcards.
 */
#include "core/database/store_support.h"

#include "core/common/json_read.h"
#include "core/common/message_status.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace storesql {

std::string integerList(std::initializer_list<qint64> values)
{
    std::string list = "(";
    for (const qint64 v : values) {
        // Past size 1 a value already follows the bracket, so 1 and 2 give "(1, 2)".
        if (list.size() > 1)
            list += ", ";
        list += std::to_string(v);
    }
    return list + ")";
}

const std::string &echoCandidateStatuses()
{
    static const std::string list = integerList(
        {MessageStatus::sending, MessageStatus::uploading, MessageStatus::sent, MessageStatus::failed});
    return list;
}

QString jsonArrayText(const QStringList &values)
{
    return QString::fromUtf8(json::encode(QJsonArray::fromStringList(values)));
}

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(json::encode(object));
}

std::optional<QJsonObject> decodeObject(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString escapeLike(QString text)
{
    // Backslash goes first; later, it would double the backslashes added for % and _.
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'%', QStringLiteral("\\%"));
    text.replace(u'_', QStringLiteral("\\_"));
    return text;
}

std::string searchableText(const std::string &table)
{
    const std::string t = table + '.';
    // The outer brackets keep the ORs together beside a caller's AND.
    return "(" + t + "\"message_type\" = 0 OR " + t + "\"type\" = 'text' OR " + t + "\"type\" = '0')";
}

std::optional<QString> containsPattern(const QString &keyword)
{
    const QString needle = keyword.trimmed().toLower();
    if (needle.isEmpty())
        return std::nullopt;
    // Added after escaping, the outer % signs stay wildcards: " 5%A " gives "%5\%a%".
    return u'%' + escapeLike(needle) + u'%';
}

} // namespace storesql
