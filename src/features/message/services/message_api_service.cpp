/*
 * Builds the requests for the message and conversation endpoints and hands them to the shared
 * ApiClient, then unwraps the answers whose shape can vary. Sending has the most preparation:
 * sendBody picks the receiver from the conversation id and passes the content through
 * withoutLocalPaths, which uses the recursive helper stripped to drop values that name files on
 * this machine. Ids arrive as text and mostly leave as JSON integers. The methods keep no state
 * between calls, and their arguments are taken by value so that they live in the coroutine across
 * each wait.
 */
#include "features/message/services/message_api_service.h"

#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "core/network/api_client.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>

namespace {

// Text that cannot be read as an integer becomes 0, so a required field is still present in the
// body.
qint64 integerOr0(const QString &text)
{
    return json::parseInt(text).value_or(0);
}

// An empty id and "0" both count as no id, and the callers then leave the minId parameter out.
bool hasMinId(const std::optional<QString> &minId)
{
    return minId && !minId->isEmpty() && *minId != QLatin1String("0");
}

bool namesLocalFile(const QString &value)
{
    if (value.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return true;
    // Only absolute and "~/" paths go further, so ordinary words, relative names and web addresses
    // are kept without touching the disk.
    if (!value.startsWith(u'/') && !value.startsWith(QLatin1String("~/")))
        return false;
    // With "/" as home folder the prefix would be "//", and a value such as "//host/a.png" would
    // be taken for a local path, so that home is left out of the test. Other absolute paths count
    // only if they exist here: "/files/a.png" stays when this machine has no such file.
    const QString home = QDir::homePath();
    return value.startsWith(QLatin1String("~/")) || (home != QLatin1String("/") && value.startsWith(home + u'/'))
        || QFileInfo::exists(value);
}

// Works on a copy and returns it, so the value passed in keeps its content. changed is only ever
// set to true, never reset, which lets one flag serve the whole recursion; the first caller must
// start it at false.
QJsonValue stripped(const QJsonValue &value, bool *changed)
{
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end();) {
            if (it.key() == QLatin1String("localPath") || (it->isString() && namesLocalFile(it->toString()))) {
                // erase returns the entry after the removed one, so the loop must go on without
                // the increment below or it would skip an entry.
                it = o.erase(it);
                *changed = true;
                continue;
            }
            // A nested container stays even when everything in it was removed:
            // {"a":{"localPath":"x"}} becomes {"a":{}}.
            if (it->isObject() || it->isArray())
                *it = stripped(*it, changed);
            ++it;
        }
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        // Runs from the end so that a removal shifts only items already visited. For
        // ["~/a","b","~/c"], index 2 is removed, then 1 kept, then 0 removed, which leaves ["b"].
        for (qsizetype i = a.size() - 1; i >= 0; --i) {
            if (a.at(i).isString() && namesLocalFile(a.at(i).toString())) {
                a.removeAt(i);
                *changed = true;
            } else if (a.at(i).isObject() || a.at(i).isArray()) {
                a.replace(i, stripped(a.at(i), changed));
            }
        }
        return a;
    }
    return value;
}

} // namespace

QString MessageApiService::withoutLocalPaths(const QString &content, int type)
{
    // The first character decides cheaply whether decoding is worth trying; content that does not
    // begin with a bracket is returned untouched.
    if (type == FrameType::text || (!content.startsWith(u'{') && !content.startsWith(u'[')))
        return content;
    const std::optional<QJsonValue> decoded = json::decode(content.toUtf8());
    if (!decoded || !(decoded->isObject() || decoded->isArray()))
        return content;
    bool changed = false;
    const QJsonValue out = stripped(*decoded, &changed);
    // Content from which nothing was removed goes out as the original string, since encoding it
    // again could change its spacing and key order.
    return changed ? QString::fromUtf8(json::encode(out)) : content;
}

QJsonObject MessageApiService::sendBody(const QString &content, const QString &sendId, const QString &sessionId,
                                        int sessionType, int type, const std::optional<QString> &quoteMessageId,
                                        const QString &atUserIds)
{
    QJsonObject body{{QStringLiteral("sessionId"), sessionId},
                     {QStringLiteral("sessionType"), sessionType},
                     {QStringLiteral("sendId"), integerOr0(sendId)},
                     {QStringLiteral("content"), withoutLocalPaths(content, type)},
                     {QStringLiteral("type"), type}};
    // A quote id that is unreadable or 0 is left out altogether, so the body never carries a quote
    // of message 0.
    if (quoteMessageId) {
        if (const auto quote = json::parseInt(*quoteMessageId); quote && *quote != 0)
            body.insert(QStringLiteral("quoteMessageId"), *quote);
    }
    // Either sign is enough: a session type of 2, or a session id from which a group id can be
    // read. The body then carries groupId, otherwise recvId, and never both.
    const bool isGroup = sessionType == 2 || SessionIdUtil::groupIdOf(sessionId).has_value();
    if (isGroup) {
        body.insert(QStringLiteral("groupId"), integerOr0(SessionIdUtil::withoutPrefixes(sessionId)));
    } else {
        // The canonical private id names both users; the receiver is the one who is not the sender.
        const auto peerText = SessionIdUtil::peerOf(sessionId, sendId);
        // When no peer can be read from the id, or the peer is no integer, the id without its
        // prefixes is used as receiver, and 0 if that is no integer either.
        const auto peer = peerText ? json::parseInt(*peerText) : std::nullopt;
        body.insert(QStringLiteral("recvId"),
                    peer.value_or(integerOr0(SessionIdUtil::withoutPrefixes(sessionId))));
    }
    if (!atUserIds.isEmpty())
        body.insert(QStringLiteral("atUserIds"), atUserIds);
    return body;
}

QCoro::Task<QJsonValue> MessageApiService::sendMessage(QString content, QString sendId, QString sessionId,
                                                       int sessionType, int type, std::optional<QString> quoteMessageId,
                                                       QString atUserIds)
{
    co_return co_await ApiClient::instance().post(
        QStringLiteral("/message/send"),
        sendBody(content, sendId, sessionId, sessionType, type, quoteMessageId, atUserIds));
}

QCoro::Task<std::optional<QJsonArray>> MessageApiService::fetchMessageHistory(QString sessionId,
                                                                               std::optional<qint64> afterSeqNo,
                                                                               int limit, std::optional<QString> minId,
                                                                               bool showToast)
{
    QueryParams query;
    query.append({QStringLiteral("sessionId"), sessionId});
    // The two ways of paging exclude each other: a request by sequence number carries neither
    // limit nor minId, so the size of such a page is up to the service.
    if (afterSeqNo) {
        query.append({QStringLiteral("afterSeqNo"), QString::number(*afterSeqNo)});
    } else {
        query.append({QStringLiteral("limit"), QString::number(limit)});
        if (hasMinId(minId))
            query.append({QStringLiteral("minId"), *minId});
    }
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/message/history"), query, showToast);
    if (data.isArray())
        co_return data.toArray();
    if (data.isObject()) {
        const QJsonObject o = data.toObject();
        // The list may be wrapped in an object, and the first of these keys that holds an array
        // wins. Only one level is searched: {"data":{"list":[]}} gives nothing. An empty array is
        // still a result, distinct from the nullopt for an unknown shape.
        for (const char *key : {"data", "records", "list", "rows"}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isArray())
                co_return v.toArray();
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> MessageApiService::fetchMessageHistoryWithSender(int limit, QString sessionId,
                                                                                          std::optional<QString> minId)
{
    QueryParams query;
    query.append({QStringLiteral("sessionId"), sessionId});
    query.append({QStringLiteral("limit"), QString::number(limit)});
    if (hasMinId(minId))
        query.append({QStringLiteral("minId"), *minId});
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/message/history-with-sender"), query);
    // An object under "data" is unwrapped; without one the whole answer is returned, so callers
    // see the same level either way.
    if (data.isObject()) {
        const QJsonValue inner = data.toObject().value(QStringLiteral("data"));
        if (inner.isObject())
            co_return inner.toObject();
        co_return data.toObject();
    }
    co_return std::nullopt;
}

QCoro::Task<> MessageApiService::markSessionRead(std::optional<QString> lastMessageId, QString sessionId,
                                                 QString userId)
{
    QJsonObject params;
    params.insert(QStringLiteral("sessionId"), sessionId);
    // Without a last message the id goes as 0, while a user id that is no integer is left out.
    params.insert(QStringLiteral("messageId"), lastMessageId ? integerOr0(*lastMessageId) : 0);
    if (const auto user = json::parseInt(userId))
        params.insert(QStringLiteral("userId"), *user);
    debugPrint(QStringLiteral("====== [MessageApiService.markSessionRead] sending read receipt: sessionId=%1, "
                              "messageId=%2, payload=%3 ======")
                   .arg(sessionId, json::text(params.value(QStringLiteral("messageId"))),
                        QString::fromUtf8(json::encode(params))));
    // The same fields travel twice, as body and as query. Building the query from params keeps the
    // two in step when a field is added.
    QueryParams query;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        query.append({it.key(), json::text(it.value())});
    // A failed request is rethrown at co_await, so it must be caught here for callers to go on
    // undisturbed; the failure is only logged.
    try {
        co_await ApiClient::instance().put(QStringLiteral("/session/read"), params, query);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [MessageApiService.markSessionRead] error sending read receipt: %1 ======")
                       .arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<> MessageApiService::recallMessage(QString messageId, QString sessionId)
{
    // The id is one path segment whatever it holds.
    QueryParams query;
    query.append({QString::fromLatin1("sessionId"), sessionId});
    // Encoding keeps a slash or question mark in the id from changing the path: "a/b" is sent as
    // "a%2Fb".
    co_await ApiClient::instance().del(
        QStringLiteral("/message/recall/") + QString::fromLatin1(QUrl::toPercentEncoding(messageId)), std::nullopt,
        query);
}

QCoro::Task<> MessageApiService::toggleCollect(bool collected, QJsonValue messageId, QString sessionId)
{
    QJsonObject body;
    // A number passes through as it is; anything else is read through its text, with 0 when that
    // is no integer.
    body.insert(QStringLiteral("messageId"),
                messageId.isDouble() ? messageId : QJsonValue(json::parseInt(json::text(messageId)).value_or(0)));
    body.insert(QStringLiteral("sessionId"), sessionId);
    body.insert(QStringLiteral("collected"), collected);
    co_await ApiClient::instance().put(QStringLiteral("/message/collect/toggle"), body);
}

QCoro::Task<QJsonObject> MessageApiService::fetchCollectPage()
{
    QueryParams query;
    query.append({QString::fromLatin1("pageNo"), QString::fromLatin1("1")});
    query.append({QString::fromLatin1("pageSize"), QString::fromLatin1("20")});
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/message/collect/page"), query);
    // toObject gives an empty object when the answer is of another kind, so the caller gets no
    // sign of that.
    co_return data.toObject();
}

QCoro::Task<> MessageApiService::setSessionDnd(bool isDnd, QString sessionId)
{
    QJsonObject body;
    body.insert(QStringLiteral("sessionId"), sessionId);
    body.insert(QStringLiteral("isDnd"), isDnd);
    co_await ApiClient::instance().put(QStringLiteral("/session/dnd"), body);
}

QCoro::Task<> MessageApiService::setSessionTop(bool isTop, QString sessionId)
{
    QJsonObject body;
    body.insert(QStringLiteral("sessionId"), sessionId);
    body.insert(QStringLiteral("isTop"), isTop);
    co_await ApiClient::instance().put(QStringLiteral("/session/top"), body);
}

// Only switches the setting on, as isDnd is fixed to true. An absent list leaves its key out,
// whereas an empty list is sent as an empty array.
QCoro::Task<> MessageApiService::batchSetDnd(std::optional<QJsonArray> friendIds, std::optional<QJsonArray> groupIds)
{
    QJsonObject body;
    if (friendIds)
        body.insert(QStringLiteral("friendIds"), *friendIds);
    if (groupIds)
        body.insert(QStringLiteral("groupIds"), *groupIds);
    body.insert(QStringLiteral("isDnd"), true);
    co_await ApiClient::instance().put(QStringLiteral("/session/dnd/batch"), body);
}

// The reply is handed back undecoded, so reading counts and results from it is left to the caller.
QCoro::Task<QJsonValue> MessageApiService::forwardMerge(QJsonArray messageIds, QJsonObject source, QJsonArray targets)
{
    QJsonObject body;
    body.insert(QStringLiteral("source"), source);
    body.insert(QStringLiteral("messageIds"), messageIds);
    body.insert(QStringLiteral("targets"), targets);
    co_return co_await ApiClient::instance().post(QStringLiteral("/message/forward/merge"), body);
}
