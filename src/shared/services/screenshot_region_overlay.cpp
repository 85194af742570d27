/*
 * Shows a picture of the desktop, dims it and lets the user drag out a region that stays bright.
 * The mouse handlers keep the selection in widget coordinates, and toPicture converts it to
 * picture pixels for both painting and the result. Mouse and key endings all go through _finish,
 * which reports a single time.
 */
#include "shared/services/screenshot_region_overlay.h"

#include "core/theme/app_themes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// The pixels a drag between two points covers, the end point not included.
QRect spanned(QPoint from, QPoint to)
{
    // A drag may run in either direction: from (50, 40) to (10, 20) gives the corner (10, 20) and
    // a size of 40 by 20.
    return QRect(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                 QSize(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())));
}

} // namespace

ScreenshotRegionOverlay::ScreenshotRegionOverlay(QImage desktop, const QRect &virtualArea, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , _desktop(std::move(desktop))
{
    // Closing the overlay does not delete it; its lifetime stays with its owner or parent.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::CrossCursor);
    setGeometry(virtualArea);
    setFocusPolicy(Qt::StrongFocus);
}

void ScreenshotRegionOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(rect(), _desktop);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
    if (!_selection.isEmpty()) {
        // Drawn after the dimming, so the selected part of the picture appears at full brightness.
        p.drawImage(_selection, _desktop, toPicture(_selection));
        p.setPen(QPen(themeOf(this).captureColor, 2));
        p.drawRect(_selection);
    }
}

void ScreenshotRegionOverlay::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        _finish({});
        return;
    }
    _dragging = true;
    _start = event->position().toPoint();
    _selection = {};
    update();
}

void ScreenshotRegionOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragging)
        return;
    // While a button is held the pointer can leave the widget and still send moves, so the
    // selection is clipped to it.
    _selection = spanned(_start, event->position().toPoint()).intersected(rect());
    update();
}

void ScreenshotRegionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_dragging || event->button() != Qt::LeftButton)
        return;
    _dragging = false;
    // Measured again at the release point, which may differ from the last move. A side under 4
    // logical pixels makes it a click, so a drag of 300 by 3 still keeps the whole screen.
    _selection = spanned(_start, event->position().toPoint()).intersected(rect());
    // A click without a drag keeps the whole screen.
    _finish(_selection.width() < 4 || _selection.height() < 4 ? _desktop.rect() : toPicture(_selection));
}

void ScreenshotRegionOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        _finish({});
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        _finish(_selection.isEmpty() ? _desktop.rect() : toPicture(_selection));
}

QRect ScreenshotRegionOverlay::toPicture(const QRect &onScreen) const
{
    // A portal's picture has the screen's device pixels, the overlay logical ones.
    if (width() <= 0 || height() <= 0 || _desktop.size() == size())
        return onScreen;
    // The early return has ruled out a zero size. With a picture 3840 wide on an overlay 1920 wide
    // the factor is 2, so x 100 and width 50 become 200 and 100.
    const qreal sx = qreal(_desktop.width()) / width();
    const qreal sy = qreal(_desktop.height()) / height();
    const QRectF scaled(onScreen.x() * sx, onScreen.y() * sy, onScreen.width() * sx, onScreen.height() * sy);
    // Fractional edges grow outward to whole pixels, so partly covered ones are kept; the clip
    // then holds the result inside the picture.
    return scaled.toAlignedRect().intersected(_desktop.rect());
}

void ScreenshotRegionOverlay::_finish(const QRect &region)
{
    // The first ending wins, so a further key or mouse event cannot emit a second result.
    if (_done)
        return;
    _done = true;
    // Hidden before the signal, so receivers run with the overlay already dismissed.
    hide();
    emit finished(region);
}
