/*
 * Turns group, membership, notice, invitation and wallet operations into requests on the shared
 * ApiClient, and its replies into JSON maps, lists or nothing. Most methods build path, query and
 * body with the helpers of the anonymous namespace, then pass the request task to an adapter
 * (asMap, asTypedMap, asMapList, asNone) that awaits it and shapes the answer. A failed request
 * surfaces when the caller awaits the returned task, except in the three reads that catch it and
 * answer with nothing or an empty result. The one piece of state kept here is the table of member
 * counts, which getGroupInfo fills and cachedMemberCount reads.
 */
#include "features/group/services/group_api_service.h"

#include "core/common/json_read.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"

#include <QHash>
#include <QUrl>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Message of the exception mapList throws for a list element that is not a map; asTypedMap hands
// the same text to its own shape check.
const QString kMalformed = QStringLiteral("群组数据格式错误");

// ---- id forms

// The integer when the text parses, else the text.
QJsonValue numeric(const QString &id)
{
    // Parsing comes first so that an id made of digits leaves as a JSON number; "42" becomes 42,
    // while "ab42" falls through and stays a string.
    if (const std::optional<qint64> n = json::parseInt(id))
        return QJsonValue(*n);
    return QJsonValue(id);
}

// For fields and parameters that must hold a number. Text that does not parse is sent as 0, where
// numeric() would send the text itself, so the two are not interchangeable.
qint64 intOrZero(const QString &id)
{
    return json::parseInt(id).value_or(0);
}

// A path segment: the integer in decimal (leading zeros dropped), else the text percent-encoded.
QString segment(const QString &id)
{
    if (const std::optional<qint64> n = json::parseInt(id))
        return QString::number(*n);
    // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb" instead of adding a
    // level to the path.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Brings one id of unknown JSON type to the form the request bodies use: an integer where it can
// be read as one, otherwise the value unchanged, null included.
QJsonValue listElement(const QJsonValue &v)
{
    if (json::isInteger(v))
        return v;
    if (const std::optional<qint64> n = json::intOf(v))
        return QJsonValue(*n);
    return v;
}

// Order and length are kept, and duplicates are not removed; only the type of an element may
// change.
QJsonArray listForm(const QJsonArray &ids)
{
    QJsonArray out;
    for (const QJsonValue &v : ids)
        out.append(listElement(v));
    return out;
}

// The counterpart for ids that arrive as JSON values, such as notice ids. It normalises through
// listElement first, so path and body agree on the form of the same id.
QString segment(const QJsonValue &id)
{
    const QJsonValue v = listElement(id);
    // toInteger keeps all 64 bits. Formatting the value as a double would use six significant
    // digits by default and turn 12345678 into 1.23457e+07.
    if (json::isInteger(v))
        return QString::number(v.toInteger());
    return QString::fromLatin1(QUrl::toPercentEncoding(json::text(v)));
}

// Every access to the member counts must go through this key, so that different spellings of one
// id meet in one entry: "007" and "7" both give "7". Text that is not an integer is its own key.
QString cacheKey(const QString &groupId)
{
    const QJsonValue n = numeric(groupId);
    return n.isString() ? n.toString() : QString::number(n.toInteger());
}

// Built on first use and kept until the program ends. There is no lock, so reads and writes have
// to stay on one thread.
QHash<QString, qint64> &memberCounts()
{
    static QHash<QString, qint64> counts;
    return counts;
}

// ---- requests (bodies are built outside coroutine frames: g++ 12 rejects braced keys there)

QJsonObject body(std::initializer_list<std::pair<const char *, QJsonValue>> members)
{
    // QJsonObject keeps its keys sorted and unique: the order of the braced list does not matter,
    // and a key given twice keeps the later value.
    QJsonObject o;
    for (const auto &[key, value] : members)
        o.insert(QLatin1String(key), value);
    return o;
}

// Unlike body(), this appends, so the pairs stay in the order written and a repeated key would be
// sent twice.
QueryParams query(std::initializer_list<std::pair<const char *, QString>> members)
{
    QueryParams q;
    for (const auto &[key, value] : members)
        q.append({QLatin1String(key), value});
    return q;
}

// Fixes the page size at 20 for the paged reads that use it. The page number is passed on
// unchecked.
QueryParams pageQuery(int pageNo)
{
    return query({{"pageNo", QString::number(pageNo)}, {"pageSize", QStringLiteral("20")}});
}

// The tab goes ahead of the paging pair: page 2 gives tab, then pageNo=2, then pageSize=20.
QueryParams requestsQuery(const QString &tab, int pageNo)
{
    QueryParams q = query({{"tab", tab}});
    q.append(pageQuery(pageNo));
    return q;
}

// Carries the records and total keys, so a caller can read it like a page that happens to have no
// rows.
QJsonObject emptyPage()
{
    return body({{"records", QJsonArray{}}, {"total", 0}});
}

// The id is sent as its text without passing through listElement, since a query parameter has no
// number type to preserve.
QueryParams idQuery(const QJsonValue &id)
{
    return query({{"id", json::text(id)}});
}

ApiClient &api()
{
    return ApiClient::instance();
}

// ---- reply shapes

// A map, or the map it wraps under "data"; nothing for any other shape.
std::optional<QJsonObject> mapReply(const QJsonValue &reply)
{
    if (ApiClient::hasNoData(reply) || !reply.isObject())
        return std::nullopt;
    const QJsonObject o = reply.toObject();
    const QJsonValue inner = o.value(QLatin1String("data"));
    // Only a map under "data" is unwrapped: {"data":{"id":5}} yields {"id":5}, while {"id":5} or a
    // map whose "data" is a list comes back whole. A payload with a map field of its own named
    // "data" would therefore be reduced to that field.
    if (inner.isObject())
        return inner.toObject();
    return o;
}

// A list bare or under "data"; an element that is not a map is a malformed answer.
QList<QJsonObject> mapList(const QJsonValue &reply)
{
    const QJsonArray list = json::listOf(reply);
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const QJsonValue &v : list) {
        // One bad element fails the whole list; the entries already collected are dropped with the
        // exception.
        if (!v.isObject())
            throw ApiException(kMalformed);
        out.append(v.toObject());
    }
    return out;
}

// Takes the task by value so that the coroutine frame owns it while suspended, and moves it into
// the await because a QCoro task cannot be copied. The other adapters do the same.
QCoro::Task<std::optional<QJsonObject>> asMap(QCoro::Task<QJsonValue> request)
{
    co_return mapReply(co_await std::move(request));
}

QCoro::Task<std::optional<QJsonObject>> asTypedMap(QCoro::Task<QJsonValue> request)
{
    const QJsonValue reply = co_await std::move(request);
    // The shape is judged by objectOrNothing, not mapReply, so the rules for unwrapping "data"
    // above do not apply to these replies.
    co_return ApiClient::objectOrNothing(reply, kMalformed);
}

// The list check runs after the await, so a malformed element reaches the caller as an exception
// from the same task as a network failure.
QCoro::Task<QList<QJsonObject>> asMapList(QCoro::Task<QJsonValue> request)
{
    co_return mapList(co_await std::move(request));
}

// Drops the reply but still awaits the request, which is what lets its failure reach the caller.
QCoro::Task<> asNone(QCoro::Task<QJsonValue> request)
{
    co_await std::move(request);
}

// A package without a status counts as on sale. With one, only 0 passes, as a number or as the
// text "0"; 1 or "1" hides the package.
bool onSale(const QJsonObject &package)
{
    const QJsonValue status = package.value(QLatin1String("status"));
    if (!json::isPresent(status))
        return true;
    if (status.isDouble())
        return status.toDouble() == 0.0;
    return json::text(status) == QLatin1String("0");
}

QList<QJsonObject> rechargePackages(const QJsonValue &reply)
{
    QList<QJsonObject> kept;
    // mapList runs before the filter, so an element that is not a map fails the call and is not
    // skipped as off sale.
    for (const QJsonObject &p : mapList(reply)) {
        if (onSale(p))
            kept.append(p);
    }
    // The stable sort keeps the service's order among equal sort values: packages A, B, C with 2,
    // 1, 2 come out as B, A, C.
    std::stable_sort(kept.begin(), kept.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return json::toInt(a.value(QLatin1String("sort"))) < json::toInt(b.value(QLatin1String("sort")));
    });
    return kept;
}

QJsonObject updateBody(const std::optional<QJsonObject> &current, const QString &groupId, const GroupUpdate &v)
{
    // Starts from the whole current map, so fields the caller did not change are sent back as they
    // were. Without a current map the body holds just the id and the given values.
    QJsonObject o = current.value_or(QJsonObject{});
    o.insert(QLatin1String("id"), intOrZero(groupId));
    // The table points into v instead of copying it; in the loop *value is the optional and
    // **value the text inside.
    const std::pair<const char *, const std::optional<QString> *> named[] = {
        {"name", &v.name},
        {"remarkGroupName", &v.remarkGroupName},
        {"remarkNickName", &v.remarkNickName},
        {"headImage", &v.headImage},
        {"headImageThumb", &v.headImageThumb},
    };
    for (const auto &[key, value] : named) {
        // Presence decides, not content: an absent value keeps what the current map had, and a
        // present but empty string replaces it.
        if (*value)
            o.insert(QLatin1String(key), **value);
    }
    return o;
}

// Sends only the flags that were set, on top of the group id. It does not start from a current map
// as updateBody does, and its id key is "groupId", not "id".
QJsonObject settingBody(const QString &groupId, const GroupSettingFlags &f)
{
    QJsonObject o{{QStringLiteral("groupId"), intOrZero(groupId)}};
    const std::pair<const char *, const std::optional<bool> *> flags[] = {
        {"isAllowInvite", &f.isAllowInvite},
        {"isAllowShareCard", &f.isAllowShareCard},
        {"isApply", &f.isApply},
        {"isForbidForward", &f.isForbidForward},
        {"isForbidSave", &f.isForbidSave},
        {"isForbidCollect", &f.isForbidCollect},
        {"isForbidViewMembers", &f.isForbidViewMembers},
        {"isForbidAddFriend", &f.isForbidAddFriend},
        {"isCloseMemberChangeNotice", &f.isCloseMemberChangeNotice},
        {"isAllowSearchGroup", &f.isAllowSearchGroup},
    };
    for (const auto &[key, value] : flags) {
        // Tests whether the flag was given, not whether it is true. A flag given as false is sent
        // as false; one not given is left out.
        if (*value)
            o.insert(QLatin1String(key), **value);
    }
    return o;
}

// Shared body of the calls that act on several members at once: muting, removal, and adding or
// removing managers.
QJsonObject groupAndUsers(const QString &groupId, const QJsonArray &userIds)
{
    return body({{"groupId", numeric(groupId)}, {"userIds", listForm(userIds)}});
}

} // namespace

// ---------------------------------------------------------------- profile and life cycle

QCoro::Task<std::optional<QJsonObject>> GroupApiService::getGroupInfo(QString groupId)
{
    const QJsonValue reply = co_await api().get(QStringLiteral("/group/find/") + segment(groupId));
    const std::optional<QJsonObject> group = mapReply(reply);
    if (!group)
        co_return std::nullopt;
    const QJsonValue count = group->value(QLatin1String("memberCount"));
    // A reply without a count leaves the earlier cached value in place. groupId is still needed
    // here after the await, which the by-value parameter guarantees.
    if (json::isPresent(count))
        memberCounts().insert(cacheKey(groupId), json::toInt(count));
    co_return group;
}

QCoro::Task<std::optional<QJsonObject>> GroupApiService::createGroup(QString headImage, QString headImageThumb,
                                                                     QJsonArray memberIds, QString name)
{
    // The name goes out under two keys, and memberIds are sent as passed in, without the number
    // conversion of listForm.
    QJsonObject o = body({{"name", name}, {"groupName", name}, {"memberIds", memberIds}});
    // An empty image means none was chosen, so the key is omitted and not sent as an empty string.
    if (!headImage.isEmpty())
        o.insert(QStringLiteral("headImage"), headImage);
    if (!headImageThumb.isEmpty())
        o.insert(QStringLiteral("headImageThumb"), headImageThumb);
    return asMap(api().post(QStringLiteral("/group/create"), o));
}

QCoro::Task<> GroupApiService::updateGroup(std::optional<QJsonObject> current, QString groupId, GroupUpdate values)
{
    return asNone(api().put(QStringLiteral("/group/modify"), updateBody(current, groupId, values)));
}

QCoro::Task<> GroupApiService::updateGroupSetting(QString groupId, GroupSettingFlags flags)
{
    return asNone(api().put(QStringLiteral("/group/updateGroupSetting"), settingBody(groupId, flags)));
}

QCoro::Task<> GroupApiService::setNickModifySwitch(QString groupId, bool value)
{
    return asNone(api().put(QStringLiteral("/group/nickModifySwitch"),
                            body({{"groupId", numeric(groupId)}, {"isForbidModifyNick", value}})));
}

QCoro::Task<> GroupApiService::setAllMuted(QString groupId, bool isMuted)
{
    // The group's id travels as "id" here, not as "groupId" like in most other bodies of this
    // service.
    return asNone(api().put(QStringLiteral("/group/muted"), body({{"id", numeric(groupId)}, {"isMuted", isMuted}})));
}

QCoro::Task<> GroupApiService::joinGroup(QString groupId)
{
    return asNone(api().post(QStringLiteral("/group/join/") + segment(groupId)));
}

QCoro::Task<std::optional<QJsonObject>> GroupApiService::applyGroup(QString groupId, QString remark)
{
    // The body needs a numeric id, so one that does not parse is sent as 0, while joinGroup puts
    // the text into its path.
    return asMap(api().post(QStringLiteral("/group/request/apply"),
                            body({{"groupId", intOrZero(groupId)}, {"remark", remark}})));
}

QCoro::Task<> GroupApiService::quitGroup(QString groupId)
{
    return asNone(api().del(QStringLiteral("/group/quit/") + segment(groupId)));
}

QCoro::Task<> GroupApiService::deleteGroup(QString groupId)
{
    return asNone(api().del(QStringLiteral("/group/delete/") + segment(groupId)));
}

QCoro::Task<> GroupApiService::batchQuitGroups(QStringList groupIds)
{
    // The ids stay strings in the array, so "12" is sent as text. batchQuitGroup calls the same
    // endpoint but passes its ids through listForm.
    return asNone(api().del(QStringLiteral("/group/quit/batch"),
                            body({{"groupIds", QJsonArray::fromStringList(groupIds)}})));
}

QCoro::Task<> GroupApiService::batchQuitGroup(QJsonArray groupIds)
{
    return asNone(api().del(QStringLiteral("/group/quit/batch"), body({{"groupIds", listForm(groupIds)}})));
}

QCoro::Task<QList<QJsonObject>> GroupApiService::activeMembers()
{
    // The elements are maps from the commodity endpoint, not members of a group.
    return asMapList(api().get(QStringLiteral("/vip/commodity/active")));
}

QCoro::Task<std::optional<QJsonObject>> GroupApiService::upgradeLevel(QString groupId, qint64 memberLevel)
{
    // This endpoint takes its values in the query string; std::nullopt stands for the absent body.
    return asMap(api().post(QStringLiteral("/group/upgradeLevel"), std::nullopt,
                            query({{"groupId", QString::number(intOrZero(groupId))},
                                   {"memberLevel", QString::number(memberLevel)}})));
}

// ---------------------------------------------------------------- members and managers

QCoro::Task<QJsonArray> GroupApiService::fetchGroupMembers(QString groupId, std::optional<qint64> version)
{
    QString path = QStringLiteral("/group/members/") + segment(groupId);
    // Only an absent version is left out; 0 is sent. Group "007" with version 12 asks for
    // /group/members/7?version=12.
    if (version)
        path += QStringLiteral("?version=") + QString::number(*version);
    const QJsonValue reply = co_await api().get(path, {}, false);
    // The elements are returned unchecked, in contrast to asMapList, so a caller has to test each
    // one before reading it as a map.
    co_return json::listOf(reply);
}

QCoro::Task<> GroupApiService::setMembersMuted(QString groupId, bool isMuted, QJsonArray userIds)
{
    QJsonObject o = groupAndUsers(groupId, userIds);
    o.insert(QStringLiteral("isMuted"), isMuted);
    return asNone(api().put(QStringLiteral("/group/members/muted"), o));
}

QCoro::Task<> GroupApiService::removeMembers(QString groupId, QJsonArray userIds)
{
    // The member ids travel in the body of the DELETE request, as for removing managers and
    // quitting in bulk.
    return asNone(api().del(QStringLiteral("/group/members/remove"), groupAndUsers(groupId, userIds)));
}

QCoro::Task<> GroupApiService::inviteMembers(QJsonArray friendIds, QString groupId)
{
    return asNone(api().post(QStringLiteral("/group/invite"),
                             body({{"groupId", numeric(groupId)}, {"friendIds", listForm(friendIds)}})));
}

QCoro::Task<> GroupApiService::addManagers(QString groupId, QJsonArray userIds)
{
    return asNone(api().post(QStringLiteral("/group/manager/add"), groupAndUsers(groupId, userIds)));
}

QCoro::Task<> GroupApiService::removeManagers(QString groupId, QJsonArray userIds)
{
    return asNone(api().del(QStringLiteral("/group/manager/remove"), groupAndUsers(groupId, userIds)));
}

QCoro::Task<> GroupApiService::updateMemberRemarkNickName(QString groupId, QString remarkNickName, QString userId)
{
    // An empty remarkNickName is sent like any other text, not left out.
    return asNone(api().put(QStringLiteral("/group/members/remarkNickName"),
                            body({{"groupId", numeric(groupId)},
                                  {"userId", numeric(userId)},
                                  {"remarkNickName", remarkNickName}})));
}

// ---------------------------------------------------------------- notices and the pinned message

QCoro::Task<QJsonArray> GroupApiService::getNoticeList(QString groupId)
{
    const QJsonValue reply = co_await api().get(QStringLiteral("/group/notice/list/") + segment(groupId));
    // As with the member list, the elements are passed on without a check that they are maps.
    co_return json::listOf(reply);
}

QCoro::Task<std::optional<QJsonObject>> GroupApiService::publishNotice(QString content, QString groupId, bool isAtAll,
                                                                       bool isTop)
{
    return asMap(api().post(
        QStringLiteral("/group/notice/publish"),
        body({{"groupId", numeric(groupId)}, {"content", content}, {"isTop", isTop}, {"isAtAll", isAtAll}})));
}

QCoro::Task<> GroupApiService::setTopNotice(QString groupId, bool isTop, QJsonValue noticeId)
{
    return asNone(api().put(
        QStringLiteral("/group/notice/top"),
        body({{"groupId", numeric(groupId)}, {"noticeId", listElement(noticeId)}, {"isTop", isTop}})));
}

QCoro::Task<> GroupApiService::deleteNotice(QString groupId, QJsonValue noticeId)
{
    // Both ids are encoded separately, and the slash between them is added by hand: group "12" and
    // notice 5 end in /12/5.
    return asNone(api().del(QStringLiteral("/group/notice/delete/") + segment(groupId) + QLatin1Char('/')
                            + segment(noticeId)));
}

// Does not use segment(), so leading zeros survive: "007" stays 007 in the path where the other
// calls would send 7.
QCoro::Task<> GroupApiService::setTopMessage(QString groupId, QString messageId)
{
    // The service takes this id as text; it is still only ever one path segment.
    const QString path =
        QStringLiteral("/group/setTopMessage/") + QString::fromLatin1(QUrl::toPercentEncoding(groupId));
    return asNone(api().post(path, std::nullopt, query({{"messageId", messageId}})));
}

// ---------------------------------------------------------------- join requests and invitations

QCoro::Task<std::optional<QJsonObject>> GroupApiService::fetchGroupRequestsPage(int pageNo, QString tab)
{
    try {
        const QJsonValue reply =
            co_await api().get(QStringLiteral("/group/request/page"), requestsQuery(tab, pageNo));
        // The reply map is returned whole, with nothing unwrapped. A reply of another shape ends
        // in the same empty result as a failed request, so the caller cannot tell the two apart.
        if (reply.isObject())
            co_return reply.toObject();
    } catch (const std::exception &) {
        // The client has toasted; the page shows what it had.
    }
    co_return std::nullopt;
}

// All approve, reject and recall calls, for requests and invitations alike, follow this pattern:
// no body, the id as a query parameter, and failures passed on to the caller.
QCoro::Task<> GroupApiService::approveGroupRequest(QJsonValue id)
{
    return asNone(api().post(QStringLiteral("/group/request/approve"), std::nullopt, idQuery(id)));
}

QCoro::Task<> GroupApiService::rejectGroupRequest(QJsonValue id)
{
    return asNone(api().post(QStringLiteral("/group/request/reject"), std::nullopt, idQuery(id)));
}

QCoro::Task<> GroupApiService::recallGroupRequest(QJsonValue id)
{
    return asNone(api().post(QStringLiteral("/group/request/recall"), std::nullopt, idQuery(id)));
}

QCoro::Task<QJsonArray> GroupApiService::fetchGroupInviteRequests()
{
    try {
        const QJsonValue data = co_await api().get(QStringLiteral("/group/invite/request/list"));
        if (data.isArray())
            co_return data.toArray();
        // The list may be bare or sit under "data"; every other shape falls through to the empty
        // array below.
        if (data.isObject()) {
            const QJsonValue inner = data.toObject().value(QStringLiteral("data"));
            if (inner.isArray())
                co_return inner.toArray();
        }
    } catch (const std::exception &) {
        // The invitation cards are a best effort: no list is an empty list.
    }
    co_return QJsonArray{};
}

QCoro::Task<QJsonObject> GroupApiService::fetchAdminPendingInvitesPage(int pageNo)
{
    try {
        const QJsonValue reply =
            co_await api().get(QStringLiteral("/group/invite/request/admin/pending/page"), pageQuery(pageNo));
        if (reply.isObject())
            co_return reply.toObject();
    } catch (const std::exception &) {
        // The client has toasted; an empty page stands in.
    }
    // Reached after a failure and also when the reply is not a map, so this method hands back an
    // object in either case.
    co_return emptyPage();
}

// The invitee and the administrator decide through separate endpoints, so the caller must pick the
// method that matches the role in which the user acts.
QCoro::Task<> GroupApiService::approveGroupInviteAsInvitee(QJsonValue id)
{
    return asNone(api().post(QStringLiteral("/group/invite/request/invitee/approve"), std::nullopt, idQuery(id)));
}

QCoro::Task<> GroupApiService::rejectGroupInviteAsInvitee(QJsonValue id)
{
    return asNone(api().post(QStringLiteral("/group/invite/request/invitee/reject"), std::nullopt, idQuery(id)));
}

QCoro::Task<> GroupApiService::approveGroupInviteAsAdmin(QJsonValue id)
{
    return asNone(api().post(QStringLiteral("/group/invite/request/admin/approve"), std::nullopt, idQuery(id)));
}

QCoro::Task<> GroupApiService::rejectGroupInviteAsAdmin(QJsonValue id)
{
    return asNone(api().post(QStringLiteral("/group/invite/request/admin/reject"), std::nullopt, idQuery(id)));
}

QCoro::Task<> GroupApiService::recallGroupInvite(QJsonValue id)
{
    return asNone(api().post(QStringLiteral("/group/invite/request/recall"), std::nullopt, idQuery(id)));
}

// ---------------------------------------------------------------- sync

QCoro::Task<std::optional<QJsonObject>> GroupApiService::fetchGroupBootstrap()
{
    return asTypedMap(api().get(QStringLiteral("/group/bootstrap")));
}

// sinceVersion is sent as given, with no check against zero or negative values.
QCoro::Task<std::optional<QJsonObject>> GroupApiService::fetchGroupChanges(qint64 sinceVersion)
{
    return asTypedMap(
        api().get(QStringLiteral("/group/changes"), query({{"sinceVersion", QString::number(sinceVersion)}})));
}

// ---------------------------------------------------------------- mall, wallet and settings

QCoro::Task<QList<QJsonObject>> GroupApiService::findAllCommodities()
{
    return asMapList(api().get(QStringLiteral("/vip/commodity/list")));
}

QCoro::Task<std::optional<QJsonObject>> GroupApiService::purchase(qint64 commodityId, QString payPassword)
{
    QueryParams q = query({{"commodityId", QString::number(commodityId)}});
    // Without a password the parameter is omitted altogether, not sent empty.
    if (!payPassword.isEmpty())
        q.append({QStringLiteral("payPassword"), payPassword});
    return asMap(api().post(QStringLiteral("/vip/commodity/purchase"), std::nullopt, q));
}

QCoro::Task<QList<QJsonObject>> GroupApiService::userOrders()
{
    return asMapList(api().get(QStringLiteral("/memberOrder/userOrders")));
}

QCoro::Task<std::optional<QJsonObject>> GroupApiService::pageBills(int pageNo)
{
    return asMap(api().get(QStringLiteral("/wallet/bill/page"),
                           pageQuery(pageNo)));
}

QCoro::Task<QList<QJsonObject>> GroupApiService::listRechargePackages()
{
    const QJsonValue reply = co_await api().get(QStringLiteral("/wallet/recharge/package/list"));
    // Filtering and sorting need the finished reply, hence a coroutine of its own instead of one
    // of the adapters.
    co_return rechargePackages(reply);
}

// Asks for the first 100 banned groups in one go. Its paging does not line up with
// fetchBannedGroupsPage, where the same rows spread over pages 1 to 5 at 20 each.
QCoro::Task<std::optional<QJsonObject>> GroupApiService::pageBannedGroups()
{
    return asMap(api().get(QStringLiteral("/group/banned/page"),
                           query({{"pageNo", QStringLiteral("1")}, {"pageSize", QStringLiteral("100")}})));
}

QCoro::Task<std::optional<QJsonObject>> GroupApiService::fetchBannedGroupsPage(int pageNo)
{
    return asTypedMap(api().get(QStringLiteral("/group/banned/page"),
                                pageQuery(pageNo)));
}

// Sends no request. Nothing is returned until getGroupInfo has seen a count for this group, which
// keeps "unknown" apart from a stored 0.
std::optional<qint64> GroupApiService::cachedMemberCount(const QString &groupId)
{
    // constFind looks the key up without inserting it, so asking about an unknown group does not
    // leave a zero entry behind.
    const auto it = memberCounts().constFind(cacheKey(groupId));
    if (it == memberCounts().constEnd())
        return std::nullopt;
    return *it;
}
