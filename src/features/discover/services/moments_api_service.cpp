/*
 * Maps each moments operation to one HTTP call through the shared ApiClient. Reads send their
 * paging in the query, new posts and comments send a JSON body, and the like and the single
 * deletes send an id in the query. Replies meant to be an object pass through objectResult, and a
 * comment is then parsed into its record. The unread check goes its own way: it catches failures
 * itself and lets readsAsUnread interpret the reply. Nothing is kept between calls, so they can
 * come in any order.
 */
#include "features/discover/services/moments_api_service.h"

#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/envelope_interceptor.h"

namespace {

// Shared by the feed page, the new comment and the notice page, so a reply of the wrong shape
// fails with the same message in all three.
std::optional<QJsonObject> objectResult(const QJsonValue &data)
{
    return ApiClient::objectOrNothing(data, QString::fromUtf8(EnvelopeInterceptor::kRequestFailed));
}

// The unwrapped data: a truth value, or a whole envelope the client handed back.
bool readsAsUnread(const QJsonValue &data)
{
    if (data.isBool())
        return data.toBool();
    // A bare number, string, list or null is not an envelope and counts as no unread notices.
    if (!data.isObject())
        return false;
    const QJsonObject o = data.toObject();
    const QJsonValue inner = o.value(QStringLiteral("data"));
    // A truth value inside the envelope decides before the code is looked at: {"code": 500,
    // "data": true} reads as unread.
    if (inner.isBool())
        return inner.toBool();
    const QJsonValue code = o.value(QStringLiteral("code"));
    // Other data counts only beside a numeric 200; a code sent as the string "200" is not a double
    // and gives false.
    if (!code.isDouble() || code.toDouble() != 200 || !json::isPresent(inner))
        return false;
    const QString text = json::text(inner);
    // The comparison is exact, so "TRUE" or "2" does not count as unread.
    return text == QLatin1String("true") || text == QLatin1String("1");
}

} // namespace

QCoro::Task<std::optional<QJsonObject>> MomentsApiService::fetchFriendMoments(std::optional<QString> friendUserId,
                                                                             int pageNo, int pageSize)
{
    QueryParams query;
    query.append({QStringLiteral("pageNo"), QString::number(pageNo)});
    query.append({QStringLiteral("pageSize"), QString::number(pageSize)});
    // A null id and an empty one both leave the parameter out, which selects the friends' feed.
    if (friendUserId && !friendUserId->isEmpty())
        query.append({QStringLiteral("friendUserId"), *friendUserId});
    const QString path = QStringLiteral("/poster/friend/page");
    const QJsonValue data = co_await ApiClient::instance().get(path, query);
    co_return objectResult(data);
}

QCoro::Task<> MomentsApiService::publishMoment(QString invitationText, QString invitationVideo, QString invitationVp,
                                               QString posterId)
{
    // issueCity is sent as an empty string, so the key is present in every post.
    const QJsonValue body(QJsonObject{{QStringLiteral("posterId"), posterId},
                                      {QStringLiteral("invitationText"), invitationText},
                                      {QStringLiteral("invitationVp"), invitationVp},
                                      {QStringLiteral("invitationVideo"), invitationVideo},
                                      {QStringLiteral("issueCity"), QString()}});
    const QString path = QStringLiteral("/poster/add");
    co_await ApiClient::instance().post(path, body);
}

QCoro::Task<bool> MomentsApiService::toggleLikeMoment(QString posterId)
{
    QueryParams query;
    query.append({QStringLiteral("posterId"), posterId});
    const QString path = QStringLiteral("/poster/like");
    const QJsonValue data = co_await ApiClient::instance().post(path, std::nullopt, query);
    // Anything but a JSON true gives false, so the caller cannot tell an odd reply from a removed
    // like.
    co_return data.isBool() && data.toBool();
}

QCoro::Task<std::optional<PosterComment>> MomentsApiService::addMomentComment(QString discussText,
                                                                             QString discussantId, QString posterId,
                                                                             QString superiorId)
{
    const QJsonValue body(QJsonObject{{QStringLiteral("posterId"), posterId},
                                      {QStringLiteral("discussantId"), discussantId},
                                      {QStringLiteral("superiorId"), superiorId},
                                      {QStringLiteral("discussText"), discussText},
                                      {QStringLiteral("discussImages"), QString()}});
    const QString path = QStringLiteral("/poster/comment/add");
    const QJsonValue data = co_await ApiClient::instance().post(path, body);
    const std::optional<QJsonObject> comment = objectResult(data);
    // No data is not an error here: the caller gets nothing and no parsing is tried.
    if (!comment)
        co_return std::nullopt;
    // A malformed reply fails like a failed call, so the caller has one failure to catch.
    try {
        co_return PosterComment::fromJson(*comment);
    } catch (const json::TypeError &e) {
        // The parser's detail goes to the debug log only; the exception carries the general
        // message.
        debugLog(QStringLiteral("Moments"),
                 QStringLiteral("malformed comment reply: %1").arg(QString::fromUtf8(e.what())));
        throw ApiException(QString::fromUtf8(EnvelopeInterceptor::kRequestFailed));
    }
}

QCoro::Task<> MomentsApiService::deleteMomentComment(QString commentId)
{
    QueryParams query;
    query.append({QStringLiteral("commentId"), commentId});
    const QString path = QStringLiteral("/poster/comment/delete");
    co_await ApiClient::instance().post(path, std::nullopt, query);
}

QCoro::Task<> MomentsApiService::deleteMoment(QString id)
{
    QueryParams query;
    query.append({QStringLiteral("id"), id});
    const QString path = QStringLiteral("/poster/delete");
    co_await ApiClient::instance().post(path, std::nullopt, query);
}

QCoro::Task<bool> MomentsApiService::hasNoReadNotice()
{
    const QString path = QStringLiteral("/dynamic/notice/hasNoRead");
    // Declared outside the try block so the reply can still be read after it.
    QJsonValue data;
    try {
        data = co_await ApiClient::instance().get(path);
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("Moments"), QStringLiteral("unread check failed: %1").arg(errorMessage(e)));
        co_return false;
    } catch (...) {
        // Reached by exceptions not derived from std::exception, which offer no message to log.
        co_return false;
    }
    co_return readsAsUnread(data);
}

QCoro::Task<std::optional<QJsonObject>> MomentsApiService::fetchMomentsNoticePage(int pageNo)
{
    QueryParams query;
    query.append({QStringLiteral("pageNo"), QString::number(pageNo)});
    // The page size is fixed, so page 2 starts at the 21st notice.
    query.append({QStringLiteral("pageSize"), QString::number(kNoticePageSize)});
    const QString path = QStringLiteral("/dynamic/notice/page");
    const QJsonValue data = co_await ApiClient::instance().get(path, query);
    co_return objectResult(data);
}

QCoro::Task<> MomentsApiService::clearMomentsNotice()
{
    const QString path = QStringLiteral("/dynamic/notice/clear");
    co_await ApiClient::instance().del(path);
}
