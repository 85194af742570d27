#include "core/database/message_row_mapper.h"

#include "core/common/json_read.h"
#include "core/common/message_status.h"
#include "core/common/service_time.h"
#include "core/database/message_extra.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QQueue>

#include <algorithm>
#include <limits>

namespace {

// Ids handed to items that came without one: the item's time (the time it was
// read when it names none) in microseconds, with sub-millisecond digits taken
// from what the item says. An item read again keeps the id it was given while it
// is remembered, and one whose digits are taken in that millisecond moves on to
// the next free number; an item with a time of its own gets the same id in every run.
class FallbackIds final {
public:
    static constexpr qsizetype kRemembered = 4096;

    static FallbackIds &instance()
    {
        static FallbackIds ids;
        return ids;
    }

    qint64 claim(qint64 timeMs, quint64 digest)
    {
        // Far beyond any real time, and room left above it for the search.
        constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000 - 10 * kRemembered;
        const qint64 ms = std::clamp(timeMs, -kLimit, kLimit);
        QMutexLocker lock(&_mutex);
        if (const auto known = _byDigest.constFind(digest); known != _byDigest.constEnd())
            return *known;
        qint64 candidate = ms * 1000 + qint64(digest % 1000);
        while (_taken.contains(candidate))
            ++candidate;
        _taken.insert(candidate, digest);
        _byDigest.insert(digest, candidate);
        _order.enqueue(digest);
        if (_order.size() > kRemembered)
            _taken.remove(_byDigest.take(_order.dequeue()));
        return candidate;
    }

private:
    QMutex _mutex;
    QHash<quint64, qint64> _byDigest;
    QHash<qint64, quint64> _taken;
    QQueue<quint64> _order;
};

// The same for the same message of the same conversation of the same account, in every run
// of the program and whichever path read it: a frame, a repair and a page of one message
// agree on sender, kind, text, time and number, while their other keys (statuses that
// change, keys one answer carries and another lacks) do not. An item without a time is
// hashed without one; two that say the same words keep apart by their numbers.
quint64 itemDigest(const MessageEntity &row, bool timed)
{
    const qint64 seqNo = row.seqNo.value_or(0);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString &part : {row.userId, row.sessionId, row.sendId, QString::number(row.messageType), row.content,
                                timed ? QString::number(row.timestamp) : QString(),
                                seqNo > 0 ? QString::number(seqNo) : QString()}) {
        hash.addData(part.toUtf8());
        hash.addData(QByteArrayView("\x1f", 1));
    }
    const QByteArray d = hash.result();
    quint64 out = 0;
    for (int i = 0; i < 8; ++i)
        out = (out << 8) | quint8(d.at(i));
    return out;
}

// A present id as text; a blank one would make every such message the same row.
std::optional<QString> presentId(const QJsonValue &value)
{
    const QString t = json::text(value);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

QString idOr(const QJsonValue &value, const QString &fallback)
{
    return presentId(value).value_or(fallback);
}

// An integer unchanged, any other present value parsed from its text.
std::optional<qint64> seqNoOf(const QJsonValue &value)
{
    if (!json::isPresent(value))
        return std::nullopt;
    return json::intOf(value);
}

bool isNumber(const QJsonValue &value, double n)
{
    return value.isDouble() && value.toDouble() == n;
}

bool historyIsRead(const QJsonObject &item)
{
    const QJsonValue isRead = item.value(QLatin1String("isRead"));
    return (isRead.isBool() && isRead.toBool()) || isNumber(isRead, 1)
        || isNumber(item.value(QLatin1String("readStatus")), 1)
        || isNumber(item.value(QLatin1String("status")), ServiceMessageStatus::read);
}

// The service's status of a paged item: an integer as it is, else the integer of its text.
std::optional<qint64> pageStatusOf(const QJsonObject &item)
{
    const QJsonValue v = json::firstPresent(item, {"status", "messageStatus"});
    if (!json::isPresent(v))
        return std::nullopt;
    return json::intOf(v);
}

// The item's own "extraJson" (an object or its JSON text) and its quote; nothing when neither.
std::optional<QString> pageExtraJson(const QJsonObject &item)
{
    QJsonObject extra;
    const QJsonValue raw = item.value(QLatin1String("extraJson"));
    QJsonValue decoded = raw;
    if (raw.isString())
        decoded = json::decode(raw.toString().toUtf8()).value_or(QJsonValue());
    if (decoded.isObject()) {
        const QJsonObject o = decoded.toObject();
        for (auto it = o.constBegin(); it != o.constEnd(); ++it)
            extra.insert(it.key(), it.value());
    }
    if (item.contains(QLatin1String("quoteMessage")))
        extra.insert(QStringLiteral("quoteMessage"), item.value(QLatin1String("quoteMessage")));
    if (extra.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(json::encode(extra));
}

bool frameIsRead(const QJsonObject &data)
{
    const QJsonValue status = json::firstPresent(data, {"status", "messageStatus"});
    return json::isPresent(status) && json::intOf(status) == ServiceMessageStatus::read;
}

} // namespace

qint64 MessageRowMapper::parseTime(MessageSource source, const QJsonValue &value)
{
    return serviceTimeMs(value, source == MessageSource::OfflineNotice ? 0 : QDateTime::currentMSecsSinceEpoch());
}

MessageEntity MessageRowMapper::map(MessageSource source, const QJsonObject &item, const QString &ownerId,
                                    const QString &sessionId, const FrameFacts &facts)
{
    const bool frame = source == MessageSource::Frame;
    const bool notice = source == MessageSource::OfflineNotice;
    MessageEntity row;
    row.userId = ownerId;
    row.sessionId = sessionId;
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
    // History answers name the text "content" only.
    const bool history = source == MessageSource::History || source == MessageSource::HistoryPage;
    row.content = json::text(history ? item.value(QLatin1String("content"))
                                     : json::firstPresent(item, {"content", "title"}));
    const QJsonValue time = frame ? json::firstPresent(item, {"sendTime", "timestamp", "createTime"})
                                  : json::firstPresent(item, {"timestamp", "sendTime", "createTime"});
    row.timestamp = parseTime(source, time);
    row.sendTime = row.timestamp;
    const std::optional<QString> id = presentId(frame ? json::firstPresent(item, {"messageId", "id"})
                                                      : json::firstPresent(item, {"messageId", "id", "tmpId"}));
    if (id)
        row.messageId = *id;
    row.status = MessageStatus::sent;
    switch (source) {
    case MessageSource::Frame: {
        row.isRead = frameIsRead(item);
        row.isSelf = facts.isSelf;
        row.extraJson = messageExtraJson(item, true);
        QJsonValue seq = item.value(QLatin1String("seqNo"));
        if (!json::isPresent(seq))
            seq = facts.payload.value(QLatin1String("seqNo"));
        row.seqNo = seqNoOf(seq);
        break;
    }
    case MessageSource::History:
        row.isRead = historyIsRead(item);
        row.isSelf = row.sendId == ownerId;
        row.seqNo = seqNoOf(item.value(QLatin1String("seqNo")));
        break;
    case MessageSource::OfflineNotice:
        // A notice's number stays in its extra JSON, where the next offline fetch reads it.
        row.isRead = false;
        row.isSelf = false;
        row.extraJson = messageExtraJson(item, false);
        break;
    case MessageSource::HistoryPage: {
        // Read or not, a delivered message is a sent row; any other status is kept as it came.
        const qint64 status = pageStatusOf(item).value_or(MessageStatus::sent);
        row.isRead = status == ServiceMessageStatus::read;
        const bool delivered = status == ServiceMessageStatus::unread || status == ServiceMessageStatus::read;
        row.status = delivered ? qint64(MessageStatus::sent) : status;
        row.isSelf = row.sendId == ownerId;
        row.extraJson = pageExtraJson(item);
        // Without its number a paged row would look like a gap to every later repair and page.
        if (const std::optional<qint64> seq = json::intOf(item.value(QLatin1String("seqNo"))); seq && *seq > 0)
            row.seqNo = seq;
        break;
    }
    }
    if (!id) {
        // A notice without a time keeps time 0, but its id still counts from now.
        const qint64 base = row.timestamp != 0 ? row.timestamp : QDateTime::currentMSecsSinceEpoch();
        row.messageId = QString::number(FallbackIds::instance().claim(base, itemDigest(row, json::isPresent(time))));
        row.extraJson = withMadeHereIdMark(row.extraJson);
    }
    return row;
}

QList<MessageEntity> MessageRowMapper::mapHistory(const QJsonArray &items, const QString &ownerId,
                                                  const QString &sessionId, MessageSource source)
{
    QList<MessageEntity> rows;
    rows.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (item.isObject())
            rows.append(map(source, item.toObject(), ownerId, sessionId));
    }
    return rows;
}
