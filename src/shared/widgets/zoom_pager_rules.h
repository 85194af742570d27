#pragma once

#include <QPointF>
#include <QSizeF>

// The geometry of a zoomable pager of pictures, in logical pixels. The offset
// is the translation of the picture's centre from the view's centre.
namespace ZoomPagerRules {

inline constexpr double kDefaultCoverFactor = 3.0;
// One wheel notch (120 units of angle) zooms by this much.
inline constexpr double kWheelNotchFactor = 1.2;
// A release faster than this in the drag's direction turns the page however short the drag.
inline constexpr double kFlingPxPerSecond = 800.0;
// How far past the first or last page the strip can be pulled, as a share of its width.
inline constexpr double kRubberBandLimit = 0.35;

struct ScaleRange {
    double min = 1;
    double max = 1;
};

// The whole picture inside the view; 1 for an empty size.
[[nodiscard]] double fitScale(QSizeF image, QSizeF view);
// The view filled by the picture; 1 for an empty size.
[[nodiscard]] double coverScale(QSizeF image, QSizeF view);
// From fit up to coverFactor × cover, never below fit; a page opens at min.
[[nodiscard]] ScaleRange scaleRange(QSizeF image, QSizeF view, double coverFactor = kDefaultCoverFactor);
// From minOfFit × fit to maxOfFit × fit. A page opens at fit, so the range always holds it:
// a minimum above 1 or a maximum below 1 (or no number) counts as 1.
[[nodiscard]] ScaleRange fitRelativeRange(QSizeF image, QSizeF view, double minOfFit, double maxOfFit);
[[nodiscard]] double clampScale(double s, ScaleRange r);
// Centred on an axis where the picture fits; elsewhere no ground shows past its edge.
[[nodiscard]] QPointF clampOffset(QPointF offset, QSizeF scaledImage, QSizeF view);
// Keeps the picture point under the anchor where it is; the caller clamps the result.
[[nodiscard]] QPointF offsetAfterZoom(QPointF offset, double oldScale, double newScale,
                                      QPointF anchorFromViewCentre);
// Up zooms in; a partial delta (a touchpad) zooms by its share of a notch.
[[nodiscard]] double wheelFactor(int angleDeltaY);
// The damped displacement shown for a pull of `overshoot` past an end, keeping its sign.
[[nodiscard]] double rubberBand(double overshoot, double extent);
// The page a released swipe rests on: at most one page from current, never past the ends.
// dragDx < 0 moves the strip left, towards the next page.
[[nodiscard]] int settlePage(int current, int count, double dragDx, double velocityPxPerSecond, double pageWidth);

} // namespace ZoomPagerRules
