#pragma once

#include "core/common/clock.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

// Canonical type names, previews and time labels shared by every chat screen.
class ChatPageUtils final {
public:
    static constexpr const char *kVideoSnapshotSuffix = "?x-oss-process=video/snapshot,t_10,f_jpg";

    // A video's still frame: the snapshot parameter on its address, joined with "&" when
    // the address has a query of its own.
    [[nodiscard]] static QString videoSnapshotAddress(const QString &videoUrl);

    // The canonical type name from a stored type text and a numeric type code.
    [[nodiscard]] static QString normalizeMessageType(const QString &type, qint64 code = 0);

    // One-line preview of a quoted message from its type text and content.
    [[nodiscard]] static QString getQuoteText(const QString &type, const QString &content);
    // Thumbnail of a quoted image, sticker or video; nothing for other kinds.
    [[nodiscard]] static std::optional<QString> getQuoteMediaUrl(const QString &type, const QString &content);

    // Label of a bubble's time: the clock today, "昨天 " and the clock
    // yesterday, else month/day and the clock.
    [[nodiscard]] static QString formatTime(qint64 epochMs, const QDateTime &now = Clock::current().now());

    // Any time value of the service as epoch milliseconds; whole seconds are scaled up.
    [[nodiscard]] static qint64 parseTimestamp(const QJsonValue &value,
                                               qint64 nowMs = Clock::current().nowMs());
};
