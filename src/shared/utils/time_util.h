#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Short Chinese labels for the times pages show, relative to now (Clock's).
class TimeUtil final {
public:
    // Integers, numeric texts (10 digits: seconds, else milliseconds) and ISO
    // 8601 texts; "" for nothing, "null" and "0"; a text that is no time comes back cleaned.
    [[nodiscard]] static QString formatFriendlyTime(const QVariant &value);
    // A call's length: minutes padded to two digits without an upper limit, ":", seconds
    // padded to two digits (3725 reads "62:05").
    [[nodiscard]] static QString callDuration(int seconds);
};
