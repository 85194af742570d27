/*
 * Turns a JSON time into epoch milliseconds: integer first, then numeric text, then ISO text, with
 * the fallback kept when none fits.
 */
#include "core/common/service_time.h"

#include "core/common/json_read.h"

#include <QDateTime>

namespace {
constexpr qint64 kLargestSeconds = 99999999999LL;
}

qint64 serviceTimeMs(const QJsonValue &value, qint64 fallback)
{
    qint64 ms = fallback;
    if (json::isInteger(value)) {
        ms = value.toInteger();
    } else if (value.isString()) {
        const QString text = value.toString().trimmed();
        if (const auto n = json::parseInt(text)) {
            ms = *n;
        } else {
            QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!dt.isValid())
                dt = QDateTime::fromString(QString(text).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
            if (dt.isValid())
                ms = dt.toMSecsSinceEpoch();
        }
    }
    // 1700000000 becomes 1700000000000, while 100000000000 is already taken as milliseconds. Zero
    // and negative values pass unscaled.
    if (ms >= 1 && ms <= kLargestSeconds)
        return ms * 1000;
    return ms;
}
