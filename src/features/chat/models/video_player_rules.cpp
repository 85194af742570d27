/*
 * Pure functions that turn a player's position, length and picture size into text, a frame and
 * slider values, keeping no state between calls.
 */
#include "features/chat/models/video_player_rules.h"

#include <algorithm>
#include <cmath>

namespace VideoPlayerRules {

QString formatDuration(qint64 ms)
{
    // Part seconds are dropped: 3723999 ms gives 3723 s, shown as 1:02:03. A negative time counts
    // as 0.
    const qint64 total = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 seconds = total % 60;
    const QString tail =
        QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + tail : tail;
}

QRect videoRect(QSize area, QSize video)
{
    const double aspect = video.width() >= 1 && video.height() >= 1 ? double(video.width()) / video.height() : 16.0 / 9.0;
    if (area.isEmpty())
        return {};
    int w = area.width();
    int h = int(std::lround(w / aspect));
    // Full width is tried first, then full height: a 400x800 video in an 800x600 area would be
    // 1600 high, so it becomes 300x600 at x 250.
    if (h > area.height()) {
        h = area.height();
        w = int(std::lround(h * aspect));
    }
    return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

double sliderValue(qint64 positionMs, qint64 lengthMs)
{
    // Keeps an unknown length from being divided by.
    if (lengthMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(lengthMs), 0.0, 1.0);
}

qint64 seekTarget(double value, qint64 lengthMs)
{
    return qint64(std::llround(std::clamp(value, 0.0, 1.0) * double(std::max<qint64>(lengthMs, 0))));
}

bool hasEnded(qint64 positionMs, qint64 lengthMs, bool eofReached)
{
    return eofReached || (lengthMs >= 1 && positionMs >= lengthMs);
}

} // namespace VideoPlayerRules
