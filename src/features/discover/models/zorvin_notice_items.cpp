/*
 * Turns one reply of the notice service into items ready to draw. pageOf checks the reply and
 * passes each record to itemOf, which fills the texts, the action line and the thumbnail, using a
 * second key or a default where a field is absent. The notice type is settled first, since the
 * action text and the content depend on it.
 */
#include "features/discover/models/zorvin_notice_items.h"

#include "core/common/json_read.h"
#include "shared/utils/time_util.h"

#include <QJsonArray>

namespace ZorvinNoticeItems {

QString actionTextOf(int noticeType)
{
    // kLike has no case of its own: it shares the default with types not known here, which
    // therefore read as a like.
    switch (noticeType) {
    case kComment:
        return QStringLiteral("评论了你的动态");
    case kReply:
        return QStringLiteral("回复了你的评论");
    default:
        return QStringLiteral("赞了你的动态");
    }
}

QString extractThumbnail(const QJsonObject &poster)
{
    // A video goes before pictures: its URL gets the snapshot suffix, so the thumbnail is a still
    // frame and the picture list is not parsed.
    const QString video = json::text(poster.value(QLatin1String("invitationVideo")));
    if (!video.isEmpty())
        return video + QLatin1String(kSnapshotSuffix);
    const QString pictures = json::text(poster.value(QLatin1String("invitationVp")));
    if (pictures.isEmpty())
        return {};
    const std::optional<QJsonValue> decoded = json::decode(pictures.toUtf8());
    if (!decoded || !decoded->isArray() || decoded->toArray().isEmpty())
        return {};
    return json::text(decoded->toArray().first());
}

ZorvinNoticeItem itemOf(const QJsonObject &record)
{
    ZorvinNoticeItem item;
    // An absent id leaves item.id without a value, which stays distinct from an id that is an
    // empty text.
    const QJsonValue id = record.value(QLatin1String("id"));
    if (json::isPresent(id))
        item.id = json::text(id);
    item.username = json::text(json::firstPresent(record, {"operatorNickName", "senderNickname"}),
                               QStringLiteral("未知用户"));
    item.avatar = json::text(json::firstPresent(record, {"operatorHeadImage", "senderAvatar"}));
    const QString created = json::text(record.value(QLatin1String("createTime")));
    item.time = created.isEmpty() ? QStringLiteral("刚刚") : TimeUtil::formatFriendlyTime(created);
    // A record without either type key counts as a like. With "actionType" 3 and no "noticeType"
    // it is a reply, and the content comes from "replyCommentContent" or else "commentContent".
    // For a like the content stays empty.
    item.noticeType = int(json::intOf(json::firstPresent(record, {"noticeType", "actionType"})).value_or(kLike));
    item.actionText = actionTextOf(item.noticeType);
    if (item.noticeType == kComment)
        item.content = json::text(record.value(QLatin1String("commentContent")));
    else if (item.noticeType == kReply)
        item.content = json::text(json::firstPresent(record, {"replyCommentContent", "commentContent"}));
    const QJsonValue posterValue = record.value(QLatin1String("poster"));
    // A "poster" that is not an object becomes an empty one, so thumbnail and text end up empty
    // and the notice is still listed.
    const QJsonObject poster = posterValue.isObject() ? posterValue.toObject() : QJsonObject();
    item.thumbnail = extractThumbnail(poster);
    item.posterText = json::text(poster.value(QLatin1String("invitationText")));
    return item;
}

ZorvinNoticePage pageOf(const std::optional<QJsonObject> &reply)
{
    ZorvinNoticePage page;
    if (!reply)
        return page;
    const std::optional<QJsonArray> records = json::optionalArray(*reply, QStringLiteral("records"));
    if (!records)
        return page;
    // Set for an empty list too, so the caller can tell a page without notices from a reply
    // without "records".
    page.hasRecords = true;
    for (const QJsonObject &record : json::recordsOf(*records, QStringLiteral("records")))
        page.items.append(itemOf(record));
    page.total = json::toInt(reply->value(QLatin1String("total")));
    return page;
}

} // namespace ZorvinNoticeItems
