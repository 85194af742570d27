// The call screens as the display shows them, for the end-to-end call runs: the desktop's
// call card, its ground, and the engine's test pictures found in a part of the screen.
#pragma once

#include "e2e_screen.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

namespace e2e {

// The call card on the desktop, centred on its window.
inline constexpr QSize kCallCard(380, 640);
// The call screen's own ground, and the floating card's.
inline constexpr QRgb kCallGround = 0x1c1c1e;

inline QRect callCardOf(const Window &w)
{
    return QRect(w.geometry.center() - QPoint(kCallCard.width() / 2, kCallCard.height() / 2), kCallCard);
}

// Pixels of the test picture's coloured bars: every channel full or empty, not grey. The video
// codec moves colours a little, so near is enough.
inline int barPixels(const QImage &shot, const QRect &area)
{
    int n = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QColor c(shot.pixel(x, y));
            const auto full = [](int v) { return v > 170; };
            const auto empty = [](int v) { return v < 70; };
            const bool clean = (full(c.red()) || empty(c.red())) && (full(c.green()) || empty(c.green()))
                               && (full(c.blue()) || empty(c.blue()));
            const int lit = int(full(c.red())) + int(full(c.green())) + int(full(c.blue()));
            if (clean && lit >= 1 && lit <= 2)
                ++n;
        }
    }
    return n;
}

} // namespace e2e
