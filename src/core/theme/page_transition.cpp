/*
 * Moves two sibling pages in parallel to push a page in or take it away. run() places both at
 * their start positions, animates them under one curve, then removes the temporary shadow, settles
 * the positions and calls the caller's callback.
 */
#include "core/theme/page_transition.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

QEasingCurve FastSlidePageTransitionsBuilder::forwardCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts implicitly at (0, 0) and must end at (1, 1) for a complete easing.
    curve.addCubicBezierSegment(QPointF(0.05, 0.9), QPointF(0.1, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve FastSlidePageTransitionsBuilder::reverseCurve()
{
    return QEasingCurve(QEasingCurve::InCubic);
}

QAbstractAnimation *FastSlidePageTransitionsBuilder::run(QWidget *top, QWidget *beneath, bool forward,
                                                         std::function<void()> onFinished, int durationMs)
{
    // Owned by the parent widget, or by the page itself when it has none, so the animation dies
    // with its owner.
    auto *group = new QParallelAnimationGroup(top->parentWidget() ? static_cast<QObject *>(top->parentWidget()) : top);
    const int w = top->parentWidget() ? top->parentWidget()->width() : top->width();
    const QPoint home(0, 0);
    const QPoint right(w, 0);
    const QPoint quarterLeft(-w / 4, 0);
    const QEasingCurve curve = forward ? forwardCurve() : reverseCurve();

    auto *shadow = new QGraphicsDropShadowEffect(top);
    shadow->setColor(QColor(0, 0, 0, 31));
    shadow->setOffset(-2, 0);
    // Qt has no spread; a slightly wider blur stands in for it.
    shadow->setBlurRadius(11);
    top->setGraphicsEffect(shadow);

    auto *topAnim = new QPropertyAnimation(top, "pos", group);
    topAnim->setDuration(durationMs);
    topAnim->setEasingCurve(curve);
    topAnim->setStartValue(forward ? right : home);
    topAnim->setEndValue(forward ? home : right);
    // Placed before being shown, so the page does not flash at its old position.
    top->move(topAnim->startValue().toPoint());
    top->show();
    top->raise();

    if (beneath) {
        auto *beneathAnim = new QPropertyAnimation(beneath, "pos", group);
        beneathAnim->setDuration(durationMs);
        beneathAnim->setEasingCurve(curve);
        beneathAnim->setStartValue(forward ? home : quarterLeft);
        beneathAnim->setEndValue(forward ? quarterLeft : home);
        beneath->move(beneathAnim->startValue().toPoint());
        beneath->show();
    }

    // Either page may be deleted while the animation runs; the guarded pointers then read as null.
    QPointer<QWidget> topGuard(top);
    QPointer<QWidget> beneathGuard(beneath);
    QObject::connect(group, &QAbstractAnimation::finished, group, [topGuard, beneathGuard, forward, onFinished]() {
        if (topGuard) {
            // The shadow costs a render pass per frame; it is only for the movement.
            topGuard->setGraphicsEffect(nullptr);
            topGuard->move(forward ? QPoint(0, 0) : topGuard->pos());
        }
        // After a push the lower page is already covered, so it can return home unseen.
        if (beneathGuard)
            beneathGuard->move(0, 0);
        if (onFinished)
            onFinished();
    });
    // The group deletes itself once stopped, so the returned pointer must not be kept beyond that.
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return group;
}
