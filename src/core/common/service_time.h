#pragma once

#include <QJsonValue>

// A time as the service writes it (an integer, numeric text, or ISO 8601 text
// with "T" or a space; local time when no zone is given) in milliseconds since
// the epoch. Values from 1 to 99,999,999,999 are seconds and are scaled.
// Anything unreadable gives the fallback, scaled the same way.
[[nodiscard]] qint64 serviceTimeMs(const QJsonValue &value, qint64 fallback);
