#pragma once

#include <QRect>
#include <QSize>
#include <QString>

// The video player's arithmetic, without widgets.
namespace VideoPlayerRules {

// "MM:SS" below an hour, "H:MM:SS" from one: a length of 1 h 2 min 3 s must not read 02:03.
[[nodiscard]] QString formatDuration(qint64 ms);
// The picture's frame in the area: the video's aspect when both sides are at least 1, else 16:9.
[[nodiscard]] QRect videoRect(QSize area, QSize video);
// The slider's place for a position, 0..1; 0 while the length is under 1 ms.
[[nodiscard]] double sliderValue(qint64 positionMs, qint64 lengthMs);
// Where a slider value seeks to, in whole milliseconds.
[[nodiscard]] qint64 seekTarget(double value, qint64 lengthMs);
// The end has been reached: the last frame may stand a little before the length.
[[nodiscard]] bool hasEnded(qint64 positionMs, qint64 lengthMs, bool eofReached);

} // namespace VideoPlayerRules
