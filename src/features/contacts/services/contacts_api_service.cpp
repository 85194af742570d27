/*
 * Turns each contact operation into one request through the shared ApiClient and reduces the JSON
 * answer to what the caller needs. Single-object answers pass through one check that separates "no
 * data" from a malformed answer, while list answers are either checked by hand or unwrapped
 * leniently by json::listOf. Operations without a result await the request and ignore its answer,
 * so finishing without an exception is their only sign of success. Ids arrive as text and are sent
 * as a number, a number or text, a path segment or unchanged, depending on the endpoint.
 */
#include "features/contacts/services/contacts_api_service.h"

#include "core/common/json_read.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"

#include <QUrl>

namespace {

const QString kMalformed = QStringLiteral("同步数据格式错误");

// Anything but an object is a malformed answer, not "no data".
std::optional<QJsonObject> objectOrNothing(const QJsonValue &data)
{
    return ApiClient::objectOrNothing(data, kMalformed);
}

// Starts a query with one pair; callers that need more append to the returned list.
QueryParams query(const QString &key, const QString &value)
{
    QueryParams q;
    q.append({key, value});
    return q;
}

// Bodies are built outside the coroutines: g++ 12 rejects braced literal keys inside a coroutine frame.
QJsonValue body(std::initializer_list<std::pair<const char *, QJsonValue>> members)
{
    // Keys are read as Latin-1, so they should be plain ASCII literals. A repeated key keeps its
    // last value.
    QJsonObject o;
    for (const auto &[key, value] : members)
        o.insert(QLatin1String(key), value);
    return o;
}

} // namespace

// "42" becomes 42. Text that json::parseInt rejects becomes 0 and is sent as such, with nothing
// raised.
qint64 ContactsApiService::intOrZero(const QString &id)
{
    return json::parseInt(id).value_or(0);
}

// "42" becomes the JSON number 42, while text that does not parse stays a JSON string, so no id is
// lost in the conversion.
QJsonValue ContactsApiService::intOrText(const QString &id)
{
    if (const std::optional<qint64> n = json::parseInt(id))
        return QJsonValue(*n);
    return QJsonValue(id);
}

QString ContactsApiService::pathSegment(const QString &id)
{
    // Parsing and printing again gives a number one canonical form. Other text is encoded, so
    // "a/b" becomes "a%2Fb" and cannot add a path segment; the encoded form is pure ASCII, which
    // makes the Latin-1 conversion lossless.
    if (const std::optional<qint64> n = json::parseInt(id))
        return QString::number(*n);
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QCoro::Task<std::optional<QJsonObject>> ContactsApiService::fetchFriendBootstrap()
{
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/friend/bootstrap"));
    co_return objectOrNothing(data);
}

QCoro::Task<std::optional<QJsonObject>> ContactsApiService::fetchFriendChanges(qint64 sinceTime)
{
    const QJsonValue data = co_await ApiClient::instance().get(
        QStringLiteral("/friend/changes"), query(QStringLiteral("sinceTime"), QString::number(sinceTime)));
    co_return objectOrNothing(data);
}

// Text parameters are taken by value here and below: the coroutine frame then owns them, whereas a
// reference could dangle once the call is suspended.
QCoro::Task<std::optional<QJsonObject>> ContactsApiService::findFriend(QString friendId)
{
    const QJsonValue data =
        co_await ApiClient::instance().get(QStringLiteral("/friend/find/") + pathSegment(friendId));
    co_return objectOrNothing(data);
}

QCoro::Task<std::optional<QJsonObject>> ContactsApiService::createFriendGroup(QString groupName)
{
    // A new group is sent with sort number 0 whatever groups exist already.
    const QJsonValue payload = body({{"groupName", groupName}, {"sortNo", 0}});
    const QJsonValue data = co_await ApiClient::instance().post(
        QStringLiteral("/friend/group/create"), payload);
    co_return objectOrNothing(data);
}

QCoro::Task<> ContactsApiService::deleteFriendGroup(qint64 groupId)
{
    co_await ApiClient::instance().del(QStringLiteral("/friend/group/") + QString::number(groupId));
}

QCoro::Task<> ContactsApiService::moveFriendsToGroup(QStringList friendIds, std::optional<qint64> groupId)
{
    QJsonArray ids;
    // The array keeps the order and length of the input, including a 0 for an id that does not
    // parse.
    for (const QString &id : std::as_const(friendIds))
        ids.append(intOrZero(id));
    QJsonObject move;
    // The key is present even without a group: the default group is requested by an explicit null,
    // not by leaving "groupId" out.
    move.insert(QStringLiteral("groupId"), groupId ? QJsonValue(*groupId) : QJsonValue(QJsonValue::Null));
    move.insert(QStringLiteral("friendIds"), ids);
    // A single friend is sent in both forms. Moving "5" to no group gives "groupId" null,
    // "friendIds" [5] and "friendId" 5; with two friends "friendId" is absent.
    if (friendIds.size() == 1)
        move.insert(QStringLiteral("friendId"), intOrZero(friendIds.first()));
    co_await ApiClient::instance().put(QStringLiteral("/friend/group/move"), QJsonValue(move));
}

QCoro::Task<std::optional<QJsonObject>> ContactsApiService::fetchFriendStatusPage(QString category, int pageSize)
{
    QueryParams q = query(QStringLiteral("category"), category);
    q.append({QStringLiteral("pageNo"), QStringLiteral("1")});
    q.append({QStringLiteral("pageSize"), QString::number(pageSize)});
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/friend/status/page"), q);
    co_return objectOrNothing(data);
}

QCoro::Task<std::optional<QJsonArray>> ContactsApiService::fetchBlackedMeList()
{
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/blacklist/blackedMe"));
    // Null or undefined gives nothing, an empty array gives an empty list, and another type
    // throws, so the caller can tell the three apart.
    if (data.isNull() || data.isUndefined())
        co_return std::nullopt;
    if (!data.isArray())
        throw ApiException(kMalformed);
    co_return data.toArray();
}

QCoro::Task<QJsonArray> ContactsApiService::searchUsers(QString name, QString userId)
{
    QueryParams q;
    q.append({QStringLiteral("name"), name});
    q.append({QStringLiteral("userId"), userId});
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/user/searchList"), q);
    // Unlike fetchBlackedMeList, an answer of an unexpected shape does not throw here, so the
    // caller cannot tell it from a search without hits.
    co_return json::listOf(data);
}

QCoro::Task<QJsonArray> ContactsApiService::fetchFriendRequests()
{
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/friend/request/list"));
    co_return json::listOf(data);
}

// The id travels as the query value, so the transport percent-encodes it.
QCoro::Task<> ContactsApiService::approveFriendRequest(QString requestId)
{
    co_await ApiClient::instance().post(QStringLiteral("/friend/request/approve"), std::nullopt,
                                        query(QStringLiteral("id"), requestId));
}

QCoro::Task<> ContactsApiService::rejectFriendRequest(QString requestId)
{
    co_await ApiClient::instance().post(QStringLiteral("/friend/request/reject"), std::nullopt,
                                        query(QStringLiteral("id"), requestId));
}

QCoro::Task<> ContactsApiService::recallFriendRequest(QString requestId)
{
    co_await ApiClient::instance().post(QStringLiteral("/friend/request/recall"), std::nullopt,
                                        query(QStringLiteral("id"), requestId));
}

QCoro::Task<> ContactsApiService::addBlacklist(QString userId)
{
    co_await ApiClient::instance().post(QStringLiteral("/blacklist/add"), std::nullopt,
                                        query(QStringLiteral("userId"), userId));
}

QCoro::Task<> ContactsApiService::removeBlacklist(QString userId)
{
    // The id goes into the query unchanged, as in addBlacklist, and the DELETE carries no body.
    co_await ApiClient::instance().del(QStringLiteral("/blacklist/remove"), std::nullopt,
                                       query(QStringLiteral("userId"), userId));
}

QCoro::Task<> ContactsApiService::batchDeleteFriends(QStringList friendIds)
{
    // These ids go out as JSON strings, so "5" stays "5", whereas moveFriendsToGroup sends the
    // number 5. The "isSendTip" flag is fixed to false.
    const QJsonValue payload = body({{"friendIds", QJsonArray::fromStringList(friendIds)}, {"isSendTip", false}});
    co_await ApiClient::instance().del(
        QStringLiteral("/friend/batch/delete"),
        payload);
}

QCoro::Task<> ContactsApiService::batchSetDnd(std::optional<QStringList> friendIds, std::optional<QStringList> groupIds)
{
    // Converts each id on its own, so one array can mix numbers and strings.
    const auto converted = [](const QStringList &ids) {
        QJsonArray out;
        for (const QString &id : ids)
            out.append(intOrText(id));
        return out;
    };
    QJsonObject dnd;
    if (friendIds && !friendIds->isEmpty())
        dnd.insert(QStringLiteral("friendIds"), converted(*friendIds));
    if (groupIds && !groupIds->isEmpty())
        dnd.insert(QStringLiteral("groupIds"), converted(*groupIds));
    // The flag is fixed, so this call can switch do-not-disturb on but not off. With both lists
    // absent or empty the request is still sent, with this flag as its whole body.
    dnd.insert(QStringLiteral("isDnd"), true);
    co_await ApiClient::instance().put(QStringLiteral("/session/dnd/batch"), QJsonValue(dnd));
}

QCoro::Task<> ContactsApiService::setSpecialCare(QString friendId, bool specialCare)
{
    const QJsonValue payload = body({{"friendId", intOrZero(friendId)}, {"specialCare", specialCare}});
    co_await ApiClient::instance().put(
        QStringLiteral("/friend/special-care"),
        payload);
}

QCoro::Task<> ContactsApiService::setNoLookHim(QString friendId, bool value)
{
    const QJsonValue payload = body({{"friendId", intOrZero(friendId)}, {"noLookHim", value}});
    co_await ApiClient::instance().put(QStringLiteral("/friend/noLookHim"),
                                       payload);
}

QCoro::Task<> ContactsApiService::setNoAllowHimLook(QString friendId, bool value)
{
    // Same shape as setNoLookHim, but both the path and the key differ; the two must be changed
    // together, as the key repeats the last part of the path.
    const QJsonValue payload = body({{"friendId", intOrZero(friendId)}, {"noAllowHimLook", value}});
    co_await ApiClient::instance().put(
        QStringLiteral("/friend/noAllowHimLook"),
        payload);
}

QCoro::Task<> ContactsApiService::deleteFriend(QString friendId, bool isSaveSession)
{
    // The flag is sent twice, as a JSON boolean in the body and as "true" or "false" in the query,
    // so a change to one must be made to the other.
    const QJsonValue payload = body({{"isSaveSession", isSaveSession}});
    co_await ApiClient::instance().del(
        QStringLiteral("/friend/delete/") + pathSegment(friendId), payload,
        query(QStringLiteral("isSaveSession"), isSaveSession ? QStringLiteral("true") : QStringLiteral("false")));
}

QCoro::Task<> ContactsApiService::updateFriendRemark(QString friendId, QString remark)
{
    // An empty remark is sent as an empty string and not left out of the body.
    const QJsonValue payload = body({{"friendId", intOrZero(friendId)}, {"remarkNickName", remark}});
    co_await ApiClient::instance().put(
        QStringLiteral("/friend/update/remark"),
        payload);
}
