/*
 * Builds and takes apart conversation ids by their "p2p_" and "group_" prefixes. resolve gives the
 * canonical form, and storedForms combines it with peerOf and groupIdOf to list the ids to search
 * by.
 */
#include "core/common/session_id_util.h"

#include "core/common/json_read.h"

#include <QStringList>

#include <algorithm>

QString SessionIdUtil::resolve(const QString &id, const QString &currentUserId)
{
    if (id.isEmpty())
        return id;
    // Returned early, as the last step would otherwise put "p2p_" in front of them.
    if (id == QLatin1String("system_notification") || id == QLatin1String("dynamic_notice"))
        return id;
    if (id.startsWith(QLatin1String("group_")))
        return id;
    if (id.startsWith(QLatin1String("p2p_"))) {
        const QStringList parts = id.split(u'_');
        // An id such as "p2p_42" has two parts and no pair to order, so it stays as it is.
        if (parts.size() != 3)
            return id;
        const auto first = json::parseInt(parts[1]);
        const auto second = json::parseInt(parts[2]);
        if (!first || !second)
            return id;
        // Compared as numbers, not as text: "p2p_10_9" becomes "p2p_9_10", though "10" sorts
        // before "9" as text.
        if (*second < *first)
            return privateSessionIdInOrder(parts[2], parts[1]);
        return id;
    }
    // With current user "7", the bare id "3" becomes "p2p_3_7"; with no current user it ends up as
    // "p2p_3" below.
    if (const auto p2p = privateSessionId(currentUserId, id))
        return *p2p;
    return peerSessionId(id);
}

std::optional<QString> SessionIdUtil::peerOf(const QString &sessionId, const QString &userId)
{
    if (!sessionId.startsWith(QLatin1String("p2p_")))
        return std::nullopt;
    const QStringList parts = sessionId.split(u'_');
    if (parts.size() != 3)
        return std::nullopt;
    // When neither part is the user, the first one is returned.
    return parts[1] == userId ? parts[2] : parts[1];
}

// The list may hold duplicates: "7" for user "3" gives "7", "p2p_3_7", "7".
QStringList SessionIdUtil::storedForms(const QString &sessionId, const QString &userId)
{
    const QString resolved = resolve(sessionId, userId);
    QStringList forms{sessionId, resolved};
    if (const auto peer = peerOf(resolved, userId))
        forms << *peer;
    else if (const auto group = groupIdOf(resolved))
        forms << *group;
    return forms;
}

bool SessionIdUtil::isDecimalDigits(const QString &text)
{
    // An explicit range, because QChar::isDigit also accepts the digits of other scripts.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<qint64> SessionIdUtil::positiveId(const QString &text)
{
    const auto n = json::parseInt(text);
    if (!n || *n <= 0)
        return std::nullopt;
    return n;
}

std::optional<QString> SessionIdUtil::privateSessionId(const QString &a, const QString &b)
{
    const auto x = positiveId(a);
    const auto y = positiveId(b);
    if (!x || !y)
        return std::nullopt;
    return QStringLiteral("p2p_%1_%2").arg(std::min(*x, *y)).arg(std::max(*x, *y));
}

QString SessionIdUtil::privateSessionIdInOrder(const QString &first, const QString &second)
{
    return QStringLiteral("p2p_") + first + u'_' + second;
}

QString SessionIdUtil::peerSessionId(const QString &peerId)
{
    return QStringLiteral("p2p_") + peerId;
}

QString SessionIdUtil::groupSessionId(const QString &groupId)
{
    return QStringLiteral("group_") + groupId;
}

std::optional<QString> SessionIdUtil::groupIdOf(const QString &sessionId)
{
    if (!sessionId.startsWith(QLatin1String("group_")))
        return std::nullopt;
    // Skips the six characters of "group_"; the bare prefix gives an empty string, not nothing.
    return sessionId.mid(6);
}

bool SessionIdUtil::isPrivateOrGroupSessionId(const QString &id)
{
    return id.startsWith(QLatin1String("p2p_")) || id.startsWith(QLatin1String("group_"));
}

QString SessionIdUtil::withoutPrefixes(const QString &id)
{
    // Both ids of a full private form remain: "p2p_3_7" gives "3_7".
    return QString(id).remove(QStringLiteral("p2p_")).remove(QStringLiteral("group_"));
}
