/*
 * Shows pictures as pages of a horizontal strip that is dragged or slid sideways, with zooming and
 * panning of the current one. _stripDx is where the current page stands and returns to 0 when a
 * slide ends; _zoom is empty while the picture fits. _syncWindow() follows a change of page or
 * sources, loading the pages close by and freeing the others. Results of asynchronous loads are
 * matched by generation and ticket, and code that runs on after a signal first checks that no slot
 * deleted the pager or replaced the sources.
 */
#include "shared/widgets/zoom_pager.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/spinner.h"

#include <QApplication>
#include <QDir>
#include <QEasingCurve>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPinchGesture>
#include <QPointer>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;
namespace rules = ZoomPagerRules;

// A release's speed is read from the moves just before it: an older pause means no fling.
constexpr std::chrono::milliseconds kVelocityWindow = 100ms;

QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

std::chrono::milliseconds now()
{
    return Clock::current().elapsed();
}

// Pixels per second over the samples, 0 when they span no time.
double velocityOf(const QList<std::pair<std::chrono::milliseconds, double>> &samples)
{
    if (samples.size() < 2)
        return 0;
    const auto span = samples.last().first - samples.first().first;
    if (span <= 0ms)
        return 0;
    // From x 100 to x 160 in 50 ms is 60 * 1000 / 50 = 1200 pixels per second; a move to the left
    // comes out negative.
    return (samples.last().second - samples.first().second) * 1000.0 / double(span.count());
}

// Where a picture scaled by s stands on a page, moved from the page's centre by offset.
QRectF placedPicture(QSizeF image, const QRectF &page, double s, QPointF offset)
{
    // A 200 by 100 picture at scale 0.5 on a 400 by 300 page with no offset measures 100 by 50 and
    // starts at (150, 125).
    const QSizeF scaled = image * s;
    return QRectF(page.center() + offset - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

// A picture frame with a crack across it; the ground shows through the crack.
void paintBrokenPicture(QPainter &p, QPointF centre)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(0x8a, 0x8a, 0x8a);
    const QRectF frame(centre - QPointF(32, 26), QSizeF(64, 52));
    p.setPen(QPen(grey, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 5, 5);
    QPainterPath hills;
    hills.moveTo(frame.left() + 8, frame.bottom() - 9);
    hills.lineTo(frame.left() + 24, frame.top() + 24);
    hills.lineTo(frame.left() + 36, frame.bottom() - 17);
    hills.lineTo(frame.left() + 44, frame.top() + 30);
    hills.lineTo(frame.right() - 8, frame.bottom() - 9);
    p.drawPath(hills);
    p.drawEllipse(QPointF(frame.right() - 15, frame.top() + 13), 4.5, 4.5);
    const QPointF crack[] = {
        {frame.left() + 40, frame.top() - 3},  {frame.left() + 31, frame.top() + 17},
        {frame.left() + 38, frame.top() + 27}, {frame.left() + 27, frame.bottom() + 3},
    };
    // Black is the fill paintEvent() lays down; on another ground the crack would look like a
    // drawn line.
    p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPolyline(crack, 4);
    p.restore();
}

} // namespace

ZoomPager::ZoomPager(QWidget *parent)
    : QWidget(parent)
{
    // Keys belong to the page that owns the pager.
    setFocusPolicy(Qt::NoFocus);
    // Qt does not clear the background then, so paintEvent() has to fill the whole dirty area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Pinches come from touch points; one finger left unhandled arrives as a mouse drag.
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);

    _slide.setDuration(kSlideMs);
    _slide.setEasingCurve(easeInOut());
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _stripDx = value.toDouble();
        _placeSpinner();
        update();
    });
    // Emitted when a slide runs to its end, not when stop() cuts it short, so callers of stop()
    // put the strip and the leaving page in order themselves.
    connect(&_slide, &QVariantAnimation::finished, this, &ZoomPager::_onSlideFinished);

    Spinner::Look look = Spinner::fitted(40);
    look.color = Qt::white;
    _spinner = new Spinner(look, this);
    _spinner->hide();
}

ZoomPager::~ZoomPager()
{
    // Stopping the slide here must not run the page bookkeeping of a half-destroyed pager.
    disconnect(&_slide, nullptr, this, nullptr);
    _slide.stop();
}

void ZoomPager::setSources(QList<Source> sources, int index)
{
    QPointer<ZoomPager> self(this);
    _slide.stop();
    _stripDx = 0;
    _leaving = -1;
    _leavingZoom.reset();
    _press.reset();
    _resetZoom();
    // Loads still running carry the old number and drop their result when they return.
    const quint64 generation = ++_generation;
    _pages.clear();
    _pages.reserve(sources.size());
    for (Source &source : sources) {
        // Invalid sources start out failed, and _syncWindow() loads only idle pages, so they are
        // never attempted.
        const bool invalid = source.kind == Source::Kind::invalid;
        _pages.append(Page{std::move(source), invalid ? PageState::failed : PageState::idle, {}, 0});
    }
    const int previous = _current;
    _current = _pages.isEmpty() ? 0 : std::clamp(index, 0, count() - 1);
    _syncWindow();
    // _syncWindow() emits signals, and a slot may have deleted the pager or set other sources.
    // Only a changed index number is reported, even though the pages are new.
    if (self && _generation == generation && _current != previous)
        emit currentIndexChanged(_current);
}

void ZoomPager::setCoverFactor(double factor)
{
    // Has no effect on the range once setScaleLimits() was called, as scaleRange() prefers those
    // limits.
    _coverFactor = factor;
    _reclampZoom();
    update();
}

void ZoomPager::setScaleLimits(double minOfFit, double maxOfFit)
{
    _scaleLimits = std::pair(minOfFit, maxOfFit);
    _reclampZoom();
    update();
}

void ZoomPager::animateToPage(int index)
{
    if (index < 0 || index >= count())
        return;
    // A slide already bound for this page runs on as it is.
    if (index == _current && isAnimating())
        return;
    // Ends a drag in progress; its later moves would pull the strip against the animation.
    _press.reset();
    _slideTo(index);
}

bool ZoomPager::isAnimating() const
{
    return _slide.state() == QAbstractAnimation::Running;
}

ZoomPager::PageState ZoomPager::pageState(int i) const
{
    return i >= 0 && i < count() ? _pages[i].state : PageState::idle;
}

int ZoomPager::decodedPageCount() const
{
    return int(std::count_if(_pages.cbegin(), _pages.cend(), [](const Page &page) { return !page.image.isNull(); }));
}

double ZoomPager::scale() const
{
    // Without a stored zoom the fit is computed anew, so a fitted picture follows the widget's
    // size.
    return _zoom.value_or(_fitOf(_current));
}

ZoomPagerRules::ScaleRange ZoomPager::scaleRange() const
{
    const QImage image = _pictureOf(_current);
    if (image.isNull())
        return {};
    if (_scaleLimits)
        return rules::fitRelativeRange(QSizeF(image.size()), QSizeF(size()), _scaleLimits->first, _scaleLimits->second);
    return rules::scaleRange(QSizeF(image.size()), QSizeF(size()), _coverFactor);
}

QRectF ZoomPager::pictureRect() const
{
    const QImage image = _pictureOf(_current);
    if (image.isNull())
        return {};
    return placedPicture(QSizeF(image.size()), QRectF(_stripDx, 0, width(), height()), scale(), _offset);
}

std::optional<QImage> ZoomPager::currentImage() const
{
    const QImage image = _pictureOf(_current);
    if (image.isNull())
        return std::nullopt;
    return image;
}

void ZoomPager::zoomAt(double factor, QPointF widgetPos)
{
    // While the strip moves the page under the pointer is not the one that would zoom.
    if (isAnimating() || (_press && _press->sliding))
        return;
    const QImage image = _pictureOf(_current);
    // Written as !(factor > 0) so that NaN is turned away along with zero and negative factors.
    if (image.isNull() || !(factor > 0) || !std::isfinite(factor))
        return;
    const rules::ScaleRange range = scaleRange();
    const double old = scale();
    const double next = rules::clampScale(old * factor, range);
    if (next == old)
        return;
    // Fit is kept as no zoom at all, so the picture stays fitted when the widget is resized and a
    // later drag slides pages again.
    if (_isAtFit(next)) {
        _resetZoom();
        update();
        return;
    }
    // _offset counts from the widget's centre, so the pointer position is brought to the same
    // origin.
    const QPointF anchor = widgetPos - QPointF(width() / 2.0, height() / 2.0);
    _offset = rules::clampOffset(rules::offsetAfterZoom(_offset, old, next, anchor), QSizeF(image.size()) * next,
                                 QSizeF(size()));
    _zoom = next;
    update();
}

bool ZoomPager::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Gesture:
        _handleGesture(static_cast<QGestureEvent *>(event));
        return true;
    case QEvent::NativeGesture:
        _handleNativeGesture(static_cast<QNativeGestureEvent *>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void ZoomPager::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::black);
    if (_pages.isEmpty())
        return;
    _paintPage(p, event->rect(), _current, _stripDx);
    if (_stripDx == 0)
        return;
    // During a slide the other page is the one being left, which after a jump need not be a
    // neighbour; during a drag the direction picks it. With width 400 and _stripDx -100 the next
    // page is painted at 300. Beyond the first or last page the ground stays black.
    const int beside = _leaving >= 0 ? _leaving : (_stripDx > 0 ? _current - 1 : _current + 1);
    if (beside >= 0 && beside < count())
        _paintPage(p, event->rect(), beside, _stripDx > 0 ? _stripDx - width() : _stripDx + width());
}

void ZoomPager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _reclampZoom();
    _placeSpinner();
}

void ZoomPager::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    zoomAt(rules::wheelFactor(delta), event->position());
    event->accept();
}

void ZoomPager::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || _pages.isEmpty() || isAnimating()) {
        event->ignore();
        return;
    }
    Press press;
    press.origin = event->position();
    press.last = press.origin;
    // Fixed for the whole press: a drag that began zoomed in pans and never turns into a slide.
    press.panning = _isZoomed();
    press.samples.append({now(), press.origin.x()});
    _press = std::move(press);
    event->accept();
}

void ZoomPager::mouseMoveEvent(QMouseEvent *event)
{
    if (!_press || !(event->buttons() & Qt::LeftButton))
        return;
    Press &press = *_press;
    const QPointF pos = event->position();
    const QPointF step = pos - press.last;
    press.last = pos;
    const QPointF moved = pos - press.origin;
    // Decided once, when the drag distance is reached: at fit, a move mostly sideways slides, and
    // one mostly up or down does nothing for the rest of the press. A release before that counts
    // as a tap.
    if (!press.decided && moved.manhattanLength() >= QApplication::startDragDistance()) {
        press.decided = true;
        press.sliding = !press.panning && std::abs(moved.x()) >= std::abs(moved.y());
    }
    if (press.panning) {
        const QImage image = _pictureOf(_current);
        // The wheel may have brought the picture back to fit during the press, and then there is
        // no _zoom to read.
        if (_isZoomed() && !image.isNull()) {
            _offset = rules::clampOffset(_offset + step, QSizeF(image.size()) * *_zoom, QSizeF(size()));
            update();
        }
        return;
    }
    if (!press.sliding)
        return;
    const auto t = now();
    press.samples.append({t, pos.x()});
    while (press.samples.size() > 1 && t - press.samples.first().first > kVelocityWindow)
        press.samples.removeFirst();
    // Takes the whole distance from the press, not the last step, so the strip's place does not
    // depend on how the moves were split.
    _dragStrip(moved.x());
}

void ZoomPager::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_press || event->button() != Qt::LeftButton)
        return;
    // Taken out before anything is emitted, so a slot of tapped finds no press in progress.
    Press press = std::move(*_press);
    _press.reset();
    if (!press.decided) {
        emit tapped(event->position());
        return;
    }
    if (!press.sliding)
        return;
    const auto t = now();
    // The release counts as a sample, so after a pause longer than the window it is the only one
    // left and the speed is 0.
    press.samples.append({t, event->position().x()});
    while (press.samples.size() > 1 && t - press.samples.first().first > kVelocityWindow)
        press.samples.removeFirst();
    const double dx = event->position().x() - press.origin.x();
    _slideTo(rules::settlePage(_current, count(), dx, velocityOf(press.samples), width()));
}

QImage ZoomPager::_pictureOf(int index) const
{
    return index >= 0 && index < count() ? _pages[index].image : QImage();
}

double ZoomPager::_fitOf(int index) const
{
    const QImage image = _pictureOf(index);
    return image.isNull() ? 1.0 : rules::fitScale(QSizeF(image.size()), QSizeF(size()));
}

bool ZoomPager::_isAtFit(double scale) const
{
    // Zooming out step by step lands on fit only up to rounding.
    const double fit = _fitOf(_current);
    return std::abs(scale - fit) <= fit * 1e-9;
}

// A zoom below fit, where the limits allow one, does not count, so a drag slides pages there.
bool ZoomPager::_isZoomed() const
{
    return _zoom && *_zoom > _fitOf(_current);
}

void ZoomPager::_resetZoom()
{
    _zoom.reset();
    _offset = {};
}

void ZoomPager::_reclampZoom()
{
    if (!_zoom)
        return;
    const QImage image = _pictureOf(_current);
    const rules::ScaleRange range = scaleRange();
    const double zoom = rules::clampScale(*_zoom, range);
    // A zoom that ends at fit after clamping is dropped, and so is one whose picture is gone.
    if (image.isNull() || _isAtFit(zoom)) {
        _resetZoom();
        return;
    }
    _zoom = zoom;
    _offset = rules::clampOffset(_offset, QSizeF(image.size()) * zoom, QSizeF(size()));
}

// The page being left stays in the window until the slide ends, or its picture would vanish while
// still in view. A _leaving of -1 matches no page.
bool ZoomPager::_inWindow(int index) const
{
    return std::abs(index - _current) <= 1 || index == _leaving;
}

void ZoomPager::_syncWindow()
{
    // Changes are collected and reported after the loop, because a slot may replace _pages while
    // it is being walked.
    QList<int> changed;
    for (int i = 0; i < count(); ++i) {
        Page &page = _pages[i];
        if (_inWindow(i)) {
            if (page.state == PageState::idle)
                _startLoad(i, changed);
            continue;
        }
        // A failed address is tried again when the user comes back to it; an invalid one never is.
        if (page.state == PageState::idle || page.source.kind == Source::Kind::invalid)
            continue;
        page.image = QImage();
        page.state = PageState::idle;
        // A load still running for this page no longer matches and its picture is dropped.
        page.ticket = 0;
        changed.append(i);
    }
    _placeSpinner();
    update();
    QPointer<ZoomPager> self(this);
    const quint64 generation = _generation;
    for (int i : changed) {
        emit pageStateChanged(i);
        if (!self || _generation != generation)
            return;
    }
}

// Either settles the page at once, for a bundled, cached or unusable source, or marks it loading
// and starts a coroutine. The index goes into changed, which _syncWindow() reports afterwards.
void ZoomPager::_startLoad(int index, QList<int> &changed)
{
    Page &page = _pages[index];
    const Source source = page.source;
    changed.append(index);
    // Holds a reference into _pages, so it may only be used before this function returns.
    auto settle = [&page](const std::optional<QImage> &image) {
        const bool ok = image && !image->isNull();
        page.image = ok ? *image : QImage();
        page.state = ok ? PageState::loaded : PageState::failed;
    };
    switch (source.kind) {
    case Source::Kind::invalid:
        page.state = PageState::failed;
        return;
    case Source::Kind::asset:
        settle(NetworkImageLoader::loadBundled(source.path, kDecodeBox));
        return;
    case Source::Kind::network:
        if (!NetworkImageLoader::isNetworkUrl(source.path)) {
            page.state = PageState::failed;
            return;
        }
        break;
    case Source::Kind::file:
        if (!QDir::isAbsolutePath(source.path)) {
            page.state = PageState::failed;
            return;
        }
        break;
    }
    if (auto hit = NetworkImageLoader::instance().cached(source.path, kDecodeBox)) {
        settle(hit);
        return;
    }
    // State and ticket are set before the coroutine starts: it runs right away up to its first
    // suspension, and its result is accepted only if the ticket matches.
    page.state = PageState::loading;
    page.ticket = ++_tickets;
    runDetached(_loadPage(_generation, index, page.ticket, source), QStringLiteral("ZoomPager.load"));
}

QCoro::Task<> ZoomPager::_loadPage(quint64 generation, int index, quint64 ticket, Source source)
{
    QPointer<ZoomPager> self(this);
    NetworkImageLoader &loader = NetworkImageLoader::instance();
    auto task = source.kind == Source::Kind::network ? loader.load(source.path, kDecodeBox)
                                                     : loader.loadFile(source.path, kDecodeBox);
    const std::optional<QImage> image = co_await std::move(task);
    // The pager may be gone after the wait, so no member is read before this check.
    if (!self)
        co_return;
    // Other sources came meanwhile, or the page left the window and may be loading again.
    if (_generation != generation || index >= count() || _pages[index].ticket != ticket)
        co_return;
    _finishLoad(index, image);
}

void ZoomPager::_finishLoad(int index, const std::optional<QImage> &image)
{
    Page &page = _pages[index];
    const bool ok = image && !image->isNull();
    page.ticket = 0;
    page.image = ok ? *image : QImage();
    page.state = ok ? PageState::loaded : PageState::failed;
    _placeSpinner();
    update();
    emit pageStateChanged(index);
}

void ZoomPager::_slideTo(int target)
{
    if (target == _current) {
        _settleStrip();
        return;
    }
    _slide.stop();
    // The incoming page stands one width beyond wherever the leaving one is now.
    const double from = _stripDx + (target > _current ? width() : -width());
    // With width 400 and the strip dragged to -100, going forward gives from = 300: the new page
    // enters at 300 and the old one is painted at 300 - 400 = -100, where it already was. Its zoom
    // and offset are saved so that it leaves looking the same.
    _leaving = _current;
    _leavingZoom = _zoom;
    _leavingOffset = _offset;
    _resetZoom();
    _current = target;
    _stripDx = from;
    _slide.setStartValue(from);
    _slide.setEndValue(0.0);
    _slide.start();
    const quint64 generation = _generation;
    QPointer<ZoomPager> self(this);
    _syncWindow();
    if (self && _generation == generation)
        emit currentIndexChanged(_current);
}

// Brings the strip back with the same page current; with _leaving cleared, paintEvent() picks the
// page beside it from the strip's sign.
void ZoomPager::_settleStrip()
{
    _slide.stop();
    _leaving = -1;
    _leavingZoom.reset();
    // No animation will run, so _onSlideFinished() will not come to update the window.
    if (_stripDx == 0) {
        _syncWindow();
        return;
    }
    _slide.setStartValue(_stripDx);
    _slide.setEndValue(0.0);
    _slide.start();
}

void ZoomPager::_onSlideFinished()
{
    // After a slide from page 2 to page 7, clearing _leaving takes page 2 out of the window and
    // the call below frees its picture.
    _stripDx = 0;
    _leaving = -1;
    _leavingZoom.reset();
    // The page slid out of view may now hold its picture no longer.
    _syncWindow();
}

void ZoomPager::_dragStrip(double dx)
{
    const double w = width();
    const bool pastEnd = (dx > 0 && _current == 0) || (dx < 0 && _current == count() - 1);
    // The clamp limits the strip to one page width, so no more than one other page is in view. A
    // single page is first and last at once, so it gets the rubber band both ways.
    _stripDx = pastEnd ? rules::rubberBand(dx, w) : std::clamp(dx, -w, w);
    _placeSpinner();
    update();
}

void ZoomPager::_handleGesture(QGestureEvent *event)
{
    auto *pinch = static_cast<QPinchGesture *>(event->gesture(Qt::PinchGesture));
    if (!pinch)
        return;
    event->accept(pinch);
    // A second finger turns the drag the first one began into a pinch.
    if (_press) {
        // zoomAt() refuses while a press is sliding, so the press has to go before the pinch can
        // zoom.
        _press.reset();
        if (!isAnimating())
            _stripDx = 0;
    }
    // scaleFactor() is the change since the previous event, so the calls multiply up to the whole
    // pinch.
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
        zoomAt(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
}

void ZoomPager::_handleNativeGesture(QNativeGestureEvent *event)
{
    event->accept();
    // The value is an increment: 0.05 becomes the factor 1.05, -0.05 becomes 0.95. Other native
    // gestures are accepted without effect.
    if (event->gestureType() == Qt::ZoomNativeGesture)
        zoomAt(1.0 + event->value(), event->position());
}

void ZoomPager::_placeSpinner()
{
    const bool loading = pageState(_current) == PageState::loading;
    if (loading) {
        // Follows the current page along the strip; a page sliding out shows no spinner.
        const QPointF centre(width() / 2.0 + _stripDx, height() / 2.0);
        _spinner->move((centre - QPointF(_spinner->width() / 2.0, _spinner->height() / 2.0)).toPoint());
    }
    _spinner->setVisible(loading);
}

void ZoomPager::_paintPage(QPainter &p, const QRect &dirty, int index, double dx) const
{
    const QRectF page(dx, 0, width(), height());
    const QRectF visible = page & QRectF(dirty);
    if (visible.isEmpty())
        return;
    const Page &entry = _pages[index];
    if (entry.state == PageState::failed) {
        paintBrokenPicture(p, page.center());
        return;
    }
    if (entry.image.isNull())
        return;
    // A neighbour is shown fitted; the current page uses its live zoom, and the page being left
    // the zoom saved by _slideTo().
    double s = _fitOf(index);
    QPointF offset;
    if (index == _current) {
        s = scale();
        offset = _offset;
    } else if (index == _leaving && _leavingZoom) {
        s = *_leavingZoom;
        offset = _leavingOffset;
    }
    const QRectF target = placedPicture(QSizeF(entry.image.size()), page, s, offset);
    // A 500 pixel wide picture at scale 2, centred on a 400 pixel page, spans -300 to 700. Visible
    // are 0 to 400, so source starts at (0 + 300) / 2 = 150 and is 200 wide.
    const QRectF shown = target & visible;
    if (shown.isEmpty())
        return;
    // Only the part on screen is sampled: a picture zoomed far in lies mostly outside it.
    const QRectF source((shown.left() - target.left()) / s, (shown.top() - target.top()) / s, shown.width() / s,
                        shown.height() / s);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(shown, entry.image, source);
}
