/*
 * Turns a loosely typed time into a short label. The value becomes text first, then a local date,
 * either from an integer or from ISO text, and the age against Clock picks the wording. Text that
 * gives no date is only tidied.
 */
#include "shared/utils/time_util.h"

#include "core/common/clock.h"

#include <QTimeZone>

#include <algorithm>
#include <optional>

namespace {

// A whole double is written without fraction or exponent so that it parses as an integer later:
// 1700000000.0 becomes "1700000000", ten digits, hence seconds.
QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    default:
        return value.toString();
    }
}

std::optional<QDateTime> parseIso(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        // A date alone, or a date and time separated by a space.
        QString t = text;
        t.replace(QLatin1Char(' '), QLatin1Char('T'));
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    }
    if (!dt.isValid())
        return std::nullopt;
    // A text with "Z" or an offset is converted to local time here; one without is already taken
    // as local.
    return dt.toLocalTime();
}

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

QString TimeUtil::formatFriendlyTime(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QString raw = valueText(value);
    if (raw.isEmpty() || raw == QLatin1String("null") || raw == QLatin1String("0"))
        return {};
    const QString text = raw.trimmed();
    if (text == QStringLiteral("离线") || text == QStringLiteral("在线"))
        return text;

    std::optional<QDateTime> date;
    bool isInt = false;
    const qint64 number = text.toLongLong(&isInt);
    if (isInt)
        date = QDateTime::fromMSecsSinceEpoch(text.size() == 10 ? number * 1000 : number).toLocalTime();
    else
        date = parseIso(text);

    // For example "2024-13-01T10:20:30.123+08:00" has no valid month and comes back as "2024-13-01
    // 10:20:30".
    if (!date) {
        QString cleaned = text;
        cleaned.replace(QLatin1Char('T'), QLatin1Char(' '));
        if (const int dot = cleaned.indexOf(QLatin1Char('.')); dot >= 0)
            cleaned.truncate(dot);
        if (const int plus = cleaned.indexOf(QLatin1Char('+')); plus >= 0)
            cleaned.truncate(plus);
        return cleaned;
    }

    const QDateTime current = Clock::current().now().toLocalTime();
    const qint64 elapsedMs = date->msecsTo(current);
    const QDate d = date->date();
    const QTime t = date->time();
    const QString clock = two(t.hour()) + QLatin1Char(':') + two(t.minute());
    const QString day = two(d.month()) + QLatin1Char('-') + two(d.day());

    // A future time is never put in relative words; the year appears only when it differs from the
    // current one.
    if (elapsedMs < 0) {
        const QString prefix = d.year() != current.date().year() ? QString::number(d.year()) + QLatin1Char('-') : QString();
        return prefix + day + QLatin1Char(' ') + clock;
    }
    if (elapsedMs < 60'000LL)
        return QStringLiteral("刚刚");
    if (elapsedMs < 3'600'000LL)
        return QString::number(elapsedMs / 60'000) + QStringLiteral("分钟前");
    // The age alone is not enough. At 14:00, 09:30 today gives "09:30", but 23:00 last night is
    // only 15 hours old and must fall through to the "昨天" case.
    if (elapsedMs < 86'400'000LL && d.day() == current.date().day())
        return clock;
    if (d == current.addSecs(-86400).date())
        return QStringLiteral("昨天 ") + clock;
    if (d.year() == current.date().year())
        return day + QLatin1Char(' ') + clock;
    return QString::number(d.year()) + QLatin1Char('-') + day + QLatin1Char(' ') + clock;
}

QString TimeUtil::callDuration(int seconds)
{
    // A negative length counts as zero and reads "00:00".
    const int s = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}
