#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

// Short Chinese labels for the times pages show, relative to now.
class TimeUtil final {
public:
    using Clock = std::function<QDateTime()>;

    // Integers, numeric texts (10 digits: seconds, else milliseconds) and ISO
    // 8601 texts; "" for nothing, "null" and "0"; a text that is no time comes back cleaned.
    [[nodiscard]] static QString formatFriendlyTime(const QVariant &value);

    // Tests fix the clock; an empty one restores the system clock.
    static void setClock(Clock clock);
};
