#pragma once

#include <QEasingCurve>

#include <functional>

class QAbstractAnimation;
class QWidget;

// The desktop page transition: the entering page slides in from the right
// edge over the page beneath, which drifts a quarter width to the left.
class FastSlidePageTransitionsBuilder final {
public:
    static constexpr int kDurationMs = 300;

    [[nodiscard]] static QEasingCurve forwardCurve();
    [[nodiscard]] static QEasingCurve reverseCurve();

    // Both pages are children of the same parent and fill it. `forward` pushes
    // `top` over `beneath`; otherwise `top` leaves and uncovers `beneath`.
    // The animation deletes itself when done; `onFinished` runs after it.
    static QAbstractAnimation *run(QWidget *top, QWidget *beneath, bool forward, std::function<void()> onFinished = {},
                                   int durationMs = kDurationMs);
};
