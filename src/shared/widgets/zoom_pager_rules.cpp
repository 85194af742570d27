/*
 * Pure arithmetic for fitting, zooming, panning and turning pages; no function here keeps state.
 * The fit and cover scales feed the two range builders, and clampScale applies the range they
 * return. A zoom step moves the offset with offsetAfterZoom, whose result still needs clampOffset,
 * because the anchor formula knows nothing of the view's edges.
 */
#include "shared/widgets/zoom_pager_rules.h"

#include <algorithm>
#include <cmath>

namespace ZoomPagerRules {

namespace {
bool degenerate(QSizeF image, QSizeF view)
{
    return image.isEmpty() || view.isEmpty();
}

double clampAxis(double offset, double scaled, double view)
{
    // The offset runs between centres, so half the overhang is free on either side: 1000 scaled in
    // a view of 800 may shift from -100 to 100.
    const double room = (scaled - view) / 2;
    if (room <= 0)
        return 0;
    return std::clamp(offset, -room, room);
}
} // namespace

double fitScale(QSizeF image, QSizeF view)
{
    if (degenerate(image, view))
        return 1;
    return std::min(view.width() / image.width(), view.height() / image.height());
}

double coverScale(QSizeF image, QSizeF view)
{
    if (degenerate(image, view))
        return 1;
    return std::max(view.width() / image.width(), view.height() / image.height());
}

ScaleRange scaleRange(QSizeF image, QSizeF view, double coverFactor)
{
    const double fit = fitScale(image, view);
    const double ceiling = coverFactor * coverScale(image, view);
    // A factor that is no number or below fit leaves the picture unzoomable rather than broken.
    return {fit, std::isfinite(ceiling) ? std::max(fit, ceiling) : fit};
}

ScaleRange fitRelativeRange(QSizeF image, QSizeF view, double minOfFit, double maxOfFit)
{
    const double fit = fitScale(image, view);
    // Zero, negative and non-finite minimums become 1. With a fit of 0.4, a minimum of 0.5 gives a
    // lower bound of 0.2.
    const double low = std::isfinite(minOfFit) && minOfFit > 0 ? std::min(minOfFit, 1.0) : 1.0;
    const double high = std::isfinite(maxOfFit) ? std::max(maxOfFit, 1.0) : 1.0;
    return {low * fit, high * fit};
}

double clampScale(double s, ScaleRange r)
{
    if (!std::isfinite(s))
        return r.min;
    // The inner max keeps the bounds in order when max lies below min; std::clamp is undefined
    // otherwise.
    return std::clamp(s, r.min, std::max(r.min, r.max));
}

QPointF clampOffset(QPointF offset, QSizeF scaledImage, QSizeF view)
{
    return {clampAxis(offset.x(), scaledImage.width(), view.width()),
            clampAxis(offset.y(), scaledImage.height(), view.height())};
}

QPointF offsetAfterZoom(QPointF offset, double oldScale, double newScale, QPointF anchorFromViewCentre)
{
    if (oldScale <= 0 || !std::isfinite(newScale / oldScale))
        return offset;
    const double k = newScale / oldScale;
    // With offset 0, an anchor at 100 and a doubled scale, the result is 100 - 2 * 100 = -100, and
    // the anchored point is drawn at 100 again.
    return anchorFromViewCentre - k * (anchorFromViewCentre - offset);
}

double wheelFactor(int angleDeltaY)
{
    return std::pow(kWheelNotchFactor, angleDeltaY / 120.0);
}

double rubberBand(double overshoot, double extent)
{
    const double limit = extent * kRubberBandLimit;
    if (limit <= 0 || overshoot == 0 || !std::isfinite(overshoot))
        return 0;
    // Follows the finger at about half its speed at first, then ever less, never reaching the limit.
    constexpr double stiffness = 0.55;
    const double pulled = std::abs(overshoot);
    // An extent of 1000 has a limit of 350; a pull of 350 then shows 350 * (1 - 1 / 1.55), about
    // 124.
    const double shown = limit * (1 - 1 / (stiffness * pulled / limit + 1));
    return std::copysign(shown, overshoot);
}

int settlePage(int current, int count, double dragDx, double velocityPxPerSecond, double pageWidth)
{
    if (count <= 0)
        return 0;
    current = std::clamp(current, 0, count - 1);
    if (dragDx == 0)
        return current;
    const bool towardsNext = dragDx < 0;
    // Without a page width no distance is far enough, so just a fling can turn the page.
    const bool farEnough = pageWidth > 0 && std::abs(dragDx) >= pageWidth / 2;
    const bool flingWith = towardsNext ? velocityPxPerSecond < -kFlingPxPerSecond
                                       : velocityPxPerSecond > kFlingPxPerSecond;
    const bool flingAgainst = towardsNext ? velocityPxPerSecond > kFlingPxPerSecond
                                          : velocityPxPerSecond < -kFlingPxPerSecond;
    // A finger thrown back against its own drag means the user changed their mind.
    if (flingAgainst || !(farEnough || flingWith))
        return current;
    return std::clamp(current + (towardsNext ? 1 : -1), 0, count - 1);
}

} // namespace ZoomPagerRules
