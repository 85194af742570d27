/*
 * Builds the local message row from the JSON of a live frame, a history page item or an offline
 * notice. map() first fills the common fields, choosing key names by source, and its switch then
 * sets read state, ownership, extra JSON and sequence number by separate rules. The helpers above
 * it settle what missing or oddly typed values become. No state is kept between calls.
 */
#include "features/message/services/message_row_mapper.h"

#include "core/common/json_read.h"
#include "core/common/service_time.h"
#include "features/message/utils/message_extra.h"

#include <QDateTime>

namespace {

// Milliseconds scaled by 1000: 1700000000123 gives "1700000000123000", so the last three digits
// are zeros.
QString nowMicrosText()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
}

// A present id as text; a blank one would make every such message the same row.
QString idOr(const QJsonValue &value, const QString &fallback)
{
    const QString t = json::text(value);
    return t.isEmpty() ? fallback : t;
}

// An integer unchanged, any other present value parsed from its text.
std::optional<qint64> seqNoOf(const QJsonValue &value)
{
    // No number stays distinct from a real 0.
    if (!json::isPresent(value))
        return std::nullopt;
    return json::intOf(value);
}

// Matches JSON numbers only; the text "1" does not count.
bool isNumber(const QJsonValue &value, double n)
{
    return value.isDouble() && value.toDouble() == n;
}

// Any one of the three fields is enough to make the row read.
bool historyIsRead(const QJsonObject &item)
{
    const QJsonValue isRead = item.value(QLatin1String("isRead"));
    return (isRead.isBool() && isRead.toBool()) || isNumber(isRead, 1)
        || isNumber(item.value(QLatin1String("readStatus")), 1) || isNumber(item.value(QLatin1String("status")), 3);
}

// A missing or unparsable status counts as 1 and so as unread; only 3 means read.
bool frameIsRead(const QJsonObject &data)
{
    const QJsonValue status = json::firstPresent(data, {"status", "messageStatus"});
    const qint64 frameStatus = json::isPresent(status) ? json::intOf(status).value_or(1) : 1;
    return frameStatus == 3;
}

} // namespace

// A notice hands on 0 where the other sources hand on the present moment, so the device clock
// never enters a notice's time.
qint64 MessageRowMapper::parseTime(MessageSource source, const QJsonValue &value)
{
    return serviceTimeMs(value, source == MessageSource::OfflineNotice ? 0 : QDateTime::currentMSecsSinceEpoch());
}

// Only a frame reads the facts; mapHistory() therefore leaves them out.
MessageEntity MessageRowMapper::map(MessageSource source, const QJsonObject &item, const QString &ownerId,
                                    const QString &sessionId, const FrameFacts &facts)
{
    const bool frame = source == MessageSource::Frame;
    const bool notice = source == MessageSource::OfflineNotice;
    MessageEntity row;
    row.userId = ownerId;
    row.sessionId = sessionId;
    row.messageId = idOr(frame ? json::firstPresent(item, {"messageId", "id"})
                               : json::firstPresent(item, {"messageId", "id", "tmpId"}),
                         nowMicrosText());
    // A frame's sender was settled by the caller, so the item's own sender keys are not consulted.
    row.sendId = frame ? facts.senderId : json::text(json::firstPresent(item, {"sendId", "fromId", "senderId"}));
    // Notices are addressed to the account; chat rows to their peer or group.
    row.recvId = notice ? ownerId : idOr(json::firstPresent(item, {"recvId", "toId"}), sessionId);
    if (frame) {
        row.type = QString::number(facts.type);
        row.messageType = facts.type;
    } else {
        const QJsonValue rawType = json::firstPresent(item, {"type", "messageType"});
        row.type = json::textOf(rawType).value_or(QStringLiteral("0"));
        row.messageType = json::toInt(rawType);
    }
    // History pages name the text "content" only.
    row.content = json::text(source == MessageSource::History ? item.value(QLatin1String("content"))
                                                              : json::firstPresent(item, {"content", "title"}));
    // The key order matters when an item carries several times: a frame prefers sendTime, the
    // others timestamp.
    row.timestamp = parseTime(source, frame ? json::firstPresent(item, {"sendTime", "timestamp", "createTime"})
                                            : json::firstPresent(item, {"timestamp", "sendTime", "createTime"}));
    row.sendTime = row.timestamp;
    row.status = 1;
    switch (source) {
    case MessageSource::Frame: {
        row.isRead = frameIsRead(item);
        row.isSelf = facts.isSelf;
        row.extraJson = messageExtraJson(item, true);
        // The frame's own number wins; the payload is asked only when the frame has none.
        QJsonValue seq = item.value(QLatin1String("seqNo"));
        if (!json::isPresent(seq))
            seq = facts.payload.value(QLatin1String("seqNo"));
        row.seqNo = seqNoOf(seq);
        break;
    }
    case MessageSource::History:
        row.isRead = historyIsRead(item);
        // Relies on sendId having been filled above.
        row.isSelf = row.sendId == ownerId;
        row.seqNo = seqNoOf(item.value(QLatin1String("seqNo")));
        break;
    case MessageSource::OfflineNotice:
        // A notice's number stays in its extra JSON, where the next offline fetch reads it.
        row.isRead = false;
        row.isSelf = false;
        row.extraJson = messageExtraJson(item, false);
        break;
    }
    return row;
}

QList<MessageEntity> MessageRowMapper::mapHistory(const QJsonArray &items, const QString &ownerId,
                                                  const QString &sessionId)
{
    QList<MessageEntity> rows;
    rows.reserve(items.size());
    for (const QJsonValue &item : items) {
        // Entries that are not objects are skipped, so the result can be shorter than the page;
        // the order is kept.
        if (item.isObject())
            rows.append(map(MessageSource::History, item.toObject(), ownerId, sessionId));
    }
    return rows;
}
