/*
 * Turns a raw frame into a call event, or into nothing. Reading first settles the event type and
 * which map holds the event's fields, then takes the ids and the time. The content, description
 * and candidate readers serve later, when a caller opens what the stored fields carry.
 */
#include "features/call/services/call_event.h"

#include "core/common/frame_type.h"
#include "core/common/json_read.h"

#include <cmath>

namespace {

QString withoutGroupPrefix(QString id)
{
    return id.remove(QStringLiteral("group_"));
}

// A time as whole milliseconds: 1700000000123.7 gives 1700000000123, and text that parses to no
// integer gives 0.
qint64 wholeNumber(const QJsonValue &v)
{
    if (v.isDouble()) {
        if (json::isInteger(v))
            return v.toInteger();
        const double d = v.toDouble();
        // A fraction of a millisecond is still a time; what is not a finite number is none.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e15)
            return 0;
        // The range check above keeps this cast defined: converting a double that does not fit
        // qint64 is undefined behaviour.
        return static_cast<qint64>(std::trunc(d));
    }
    if (v.isString())
        return json::parseInt(v.toString()).value_or(0);
    return 0;
}

} // namespace

QJsonValue CallEvent::content() const
{
    const QJsonValue v = fields.value(QLatin1String("content"));
    return json::isPresent(v) ? v : QJsonValue(QJsonValue::Undefined);
}

QJsonValue CallEvent::decodedContent(const QJsonValue &fallback) const
{
    const QJsonValue v = content();
    if (!v.isString())
        return fallback;
    return json::decode(v.toString().toUtf8()).value_or(fallback);
}

webrtc::SessionDescription CallEvent::descriptionFrom(const QJsonObject &o)
{
    return {json::text(o.value(QLatin1String("type"))), json::text(o.value(QLatin1String("sdp")))};
}

webrtc::IceCandidate CallEvent::candidateFrom(const QJsonObject &o)
{
    webrtc::IceCandidate c;
    c.candidate = json::text(o.value(QLatin1String("candidate")));
    c.sdpMid = json::text(o.value(QLatin1String("sdpMid")));
    // -1 stands for a missing index, because 0 is a real one: the first media line.
    c.sdpMLineIndex = int(json::toInt(o.value(QLatin1String("sdpMLineIndex")), -1));
    return c;
}

qint64 CallEvent::sendTimeOf(const QJsonObject &frame, const QJsonObject &data)
{
    // The frame is asked only when data has neither key. A time that is present in data but
    // unreadable gives 0 and does not fall back to the frame's.
    QJsonValue v = json::firstPresent(data, {"sendTime", "createTime"});
    if (!json::isPresent(v))
        v = json::firstPresent(frame, {"sendTime", "createTime"});
    return wholeNumber(v);
}

std::optional<CallEvent> CallEvent::read(const QJsonObject &frame)
{
    CallEvent e;
    e.cmd = json::toInt(frame.value(QLatin1String("cmd")));
    const QJsonValue dataValue = frame.value(QLatin1String("data"));
    const QJsonObject data = dataValue.toObject();

    if (FrameType::isCallEvent(e.cmd)) {
        // Some links send the event type as the frame's cmd.
        e.type = e.cmd;
        // Without a data map the event's values are looked up beside cmd, in the frame itself.
        e.fields = dataValue.isObject() ? data : frame;
    } else if (FrameCmd::carriesMessage(e.cmd) && dataValue.isObject()) {
        const QJsonObject payload = data.value(QLatin1String("payload")).toObject();
        // The first present value wins: type, then eventType, then the payload's type, then
        // messageType.
        QJsonValue type = json::firstPresent(data, {"type", "eventType"});
        if (!json::isPresent(type))
            type = payload.value(QLatin1String("type"));
        if (!json::isPresent(type))
            type = data.value(QLatin1String("messageType"));
        e.type = json::toInt(type);
        e.fields = data;
        if (e.cmd == FrameCmd::event && data.value(QLatin1String("payload")).isObject()
            && FrameType::isCallEvent(e.type)) {
            e.fields = payload;
            for (const char *key : {"sendId", "fromId", "groupId", "sessionId"}) {
                const QString k = QLatin1String(key);
                // The payload's own value wins; data only fills a gap.
                if (!e.fields.contains(k) && data.contains(k))
                    e.fields.insert(k, data.value(k));
            }
        }
    } else {
        return std::nullopt;
    }
    if (!FrameType::isCallEvent(e.type))
        return std::nullopt;

    e.senderId = json::text(json::firstPresent(e.fields, {"sendId", "fromId"}));
    e.receiverId = json::text(json::firstPresent(e.fields, {"recvId", "toId"}));
    // "group_12" becomes "12", while a private id such as "p2p_3_7" stays as it is.
    e.groupId = withoutGroupPrefix(json::text(json::firstPresent(e.fields, {"groupId", "sessionId"})));
    e.sendTime = sendTimeOf(frame, data);
    return e;
}
