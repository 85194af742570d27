/*
 * Queues frames in a list that append fills and flush hands to the callback one at a time; clear
 * drops whatever is still queued.
 */
#include "features/auth/providers/realtime_frame_buffer.h"

#include "core/common/debug_print.h"
#include "core/common/json_read.h"

void RealtimeFrameBuffer::append(const QJsonObject &frame)
{
    debugPrint(QStringLiteral("====== WebSocket buffering message during sync: cmd = %1 ======")
                   .arg(json::text(frame.value(QStringLiteral("cmd")), QStringLiteral("null"))));
    _frames.append(frame);
}

void RealtimeFrameBuffer::clear()
{
    _frames.clear();
}

QCoro::Task<> RealtimeFrameBuffer::flush(Apply apply)
{
    if (_frames.isEmpty())
        co_return;
    // The member is emptied before the first await, so a frame appended while apply is suspended
    // goes into the new list and the loop runs over one that cannot change.
    const QList<QJsonObject> frames = std::exchange(_frames, {});
    debugPrint(QStringLiteral("====== WebSocket flushing buffered messages: %1 items ======").arg(frames.size()));
    for (const QJsonObject &frame : frames) {
        try {
            co_await apply(frame);
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== WebSocket replay of a buffered frame failed: %1 ======")
                           .arg(QString::fromUtf8(e.what())));
        } catch (...) {
            debugPrint(QStringLiteral("====== WebSocket replay of a buffered frame failed ======"));
        }
    }
}
