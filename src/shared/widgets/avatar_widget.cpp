/*
 * Draws network pictures for avatars and general images, with a fallback or error look while there
 * is nothing to show. Subclass constructors hand an address to requestPicture, which answers from
 * the loader's cache or starts a detached load, then emits pictureChanged and repaints. A
 * generation counter ties each load to the request that started it, so late results are dropped.
 * The optional frame is a separate overlay widget parented beside the avatar, so each move,
 * resize, show and hide has to be passed on to it. Painting and loading meet only in the stored
 * picture: paint events draw it if present and fall back otherwise.
 */
#include "shared/widgets/avatar_widget.h"

#include "core/common/async.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/network_image_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {
// Draws the frame picture; takes no pointer events.
class FrameOverlay final : public QWidget {
public:
    explicit FrameOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Stays null until a picture is found, and paintEvent then draws nothing, so a missing frame
    // leaves the avatar plain.
    QImage image;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize s = image.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), image);
    }
};

// Cuts at a grapheme boundary because one visible character can take several UTF-16 units: "e"
// followed by a combining accent gives 2 units, where left(1) would drop the accent. If no
// boundary is found, one unit is taken.
QString firstGrapheme(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1);
}

} // namespace

// Sets no clip itself. With KeepAspectRatioByExpanding a 200x100 image in a 40x40 box becomes
// 80x40 and sticks out 20 on the left and right, which the caller's clip or the widget's edge must
// cut off.
void paintPicture(QPainter &p, const QRectF &box, const QImage &image, Qt::AspectRatioMode mode)
{
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), mode);
    const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.drawImage(target, image);
}

NetworkPictureWidget::~NetworkPictureWidget()
{
    // The frame belongs to the parent widget, not to this one, so it would outlive the avatar
    // without this. If the parent has already deleted it, the QPointer is null and the delete does
    // nothing.
    delete _frame;
}

void NetworkPictureWidget::requestPicture(const QString &url, QSize decode)
{
    // A repeated request is ignored once there is a picture or a failure, so a failed address is
    // not retried until the address or decode size changes.
    if (url == _url && decode == _decode && (hasPicture() || _failed))
        return;
    _url = url;
    _decode = decode;
    _failed = false;
    // Raised before the cache is consulted, so that a load still running for an earlier address is
    // also discarded when this request is answered at once.
    const int generation = ++_generation;
    NetworkImageLoader &loader = NetworkImageLoader::instance();
    if (auto hit = loader.cached(url, decode)) {
        _picture = *hit;
        emit pictureChanged();
        update();
        return;
    }
    if (!NetworkImageLoader::isNetworkUrl(url)) {
        _picture = QImage();
        _failed = true;
        emit pictureChanged();
        update();
        return;
    }
    QPointer<NetworkPictureWidget> self(this);
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's own frame, while captures would die with the temporary lambda at the first
    // suspension. The QPointer covers the widget being destroyed during the wait.
    runDetached(
        [](QPointer<NetworkPictureWidget> self, int generation, QString url, QSize decode) -> QCoro::Task<> {
            auto task = NetworkImageLoader::instance().load(url, decode);
            const std::optional<QImage> image = co_await std::move(task);
            // A newer address replaced this one meanwhile.
            if (!self || self->_generation != generation)
                co_return;
            if (image)
                self->_picture = *image;
            else {
                // A failed load drops the previous picture too, so the fallback shows rather than
                // the image of another address.
                self->_picture = QImage();
                self->_failed = true;
            }
            emit self->pictureChanged();
            self->update();
        }(self, generation, url, decode),
        QStringLiteral("NetworkPictureWidget.load"));
}

void NetworkPictureWidget::setFrameSource(const QString &frame, QSize decode, double overhang)
{
    _overhang = overhang;
    if (frame.isEmpty()) {
        delete _frame;
        return;
    }
    // The parent may still be null here; placeFrame then keeps the overlay hidden and adopts the
    // right parent later.
    auto *overlay = new FrameOverlay(parentWidget());
    _frame = overlay;
    if (!frame.startsWith(QLatin1String("http"))) {
        // Not an address: a bundled asset only.
        if (auto image = NetworkImageLoader::loadBundled(frame, decode))
            overlay->image = *image;
    } else if (auto hit = NetworkImageLoader::instance().cached(frame, decode)) {
        overlay->image = *hit;
    } else {
        QPointer<FrameOverlay> guard(overlay);
        runDetached(
            [](QPointer<FrameOverlay> guard, QString url, QSize decode) -> QCoro::Task<> {
                auto task = NetworkImageLoader::instance().load(url, decode);
                const std::optional<QImage> image = co_await std::move(task);
                if (guard && image) {
                    guard->image = *image;
                    guard->update();
                }
            }(guard, frame, decode),
            QStringLiteral("NetworkPictureWidget.frame"));
    }
    placeFrame();
}

bool NetworkPictureWidget::frameShown() const
{
    // Tells whether a frame picture has arrived, not whether it is on screen. The cast holds
    // because setFrameSource is the only place that fills _frame, always with a FrameOverlay.
    return _frame && !static_cast<FrameOverlay *>(_frame.data())->image.isNull();
}

void NetworkPictureWidget::placeFrame()
{
    if (!_frame)
        return;
    // The avatar may have been moved to another parent since the frame was made. Both must share a
    // parent, since geometry() below is in the parent's coordinates. setParent also hides the
    // overlay, so the setVisible call has to come after it.
    if (_frame->parentWidget() != parentWidget())
        _frame->setParent(parentWidget());
    const int o = int(std::round(_overhang));
    // An overhang of 4.8 rounds to 5, so a 40x40 avatar gets a 50x50 frame starting 5 to the left
    // and above.
    _frame->setGeometry(geometry().adjusted(-o, -o, o, o));
    _frame->setVisible(isVisible() && parentWidget());
    _frame->raise();
}

void NetworkPictureWidget::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeFrame();
}

void NetworkPictureWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFrame();
}

void NetworkPictureWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeFrame();
}

void NetworkPictureWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A sibling does not disappear with the avatar, so it is hidden by hand; showEvent brings it
    // back through placeFrame.
    if (_frame)
        _frame->hide();
}

AvatarWidget::AvatarWidget(QString url, QString frame, QString name, double size, QWidget *parent)
    : SquareAvatarBase(std::move(name), size, parent)
{
    setFixedSize(int(size), int(size));
    const int d = int(std::round(2 * size));
    // With an empty address nothing is requested, so the fallback is painted without hasFailed()
    // becoming true.
    if (!url.isEmpty())
        requestPicture(url, QSize(d, 0));
    setFrameSource(frame, QSize(d, d), 0.12 * size);
}

QString AvatarWidget::fallbackText(const QString &name)
{
    const QString first = firstGrapheme(name);
    // Upper-casing can lengthen the text: "ß" becomes "SS".
    return first.isEmpty() ? QStringLiteral("?") : first.toUpper();
}

void AvatarWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, _size, _size);
    QPainterPath clip;
    clip.addRoundedRect(box, 0.2 * _size, 0.2 * _size);
    p.setClipPath(clip);
    if (hasPicture()) {
        paintPicture(p, box, picture(), Qt::KeepAspectRatioByExpanding);
        return;
    }
    QColor tint = themeExt(this).primaryColor;
    tint.setAlphaF(0.25);
    p.fillRect(box, tint);
    QFont f = font();
    f.setBold(true);
    // At size 40 the text is 18 pixels high. The lower bound of 1 is there because QFont does not
    // accept a pixel size of zero.
    f.setPixelSize(std::max(1, int(0.45 * _size)));
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(box, Qt::AlignCenter, fallbackText(_name));
}

OrvaneAvatar::OrvaneAvatar(QString url, QString frame, double size, QString name, bool isGroup, QWidget *parent)
    : SquareAvatarBase(std::move(name), size, parent)
    , _isGroup(isGroup)
{
    setFixedSize(int(size), int(size));
    if (url.startsWith(QLatin1String("http")))
        requestPicture(url, decodeSizeFor(size));
    setFrameSource(frame, frameDecodeSize(), frameOverhang(size));
}

QSize OrvaneAvatar::decodeSizeFor(double size)
{
    // Size 40 decodes at 100x100. A different factor in any caller would ask the cache for another
    // size.
    const int d = int(std::round(2.5 * size));
    return {d, d};
}

int OrvaneAvatar::frameOverhang(double size)
{
    return int(std::round(0.12 * size));
}

// Draws past the box, so the painter must not be clipped to it when this is called. The painter's
// state is saved and restored for the caller's further drawing.
void OrvaneAvatar::paintFrame(QPainter &p, const QRect &box, const QImage &frame)
{
    if (frame.isNull())
        return;
    const int o = frameOverhang(box.width());
    const QRect area = box.adjusted(-o, -o, o, o);
    const QSize s = frame.size().scaled(area.size(), Qt::KeepAspectRatio);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(area.topLeft() + QPoint((area.width() - s.width()) / 2, (area.height() - s.height()) / 2), s),
                frame);
    p.restore();
}

QString OrvaneAvatar::fallbackText(const QString &name)
{
    return firstGrapheme(name);
}

void OrvaneAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, _size, _size);
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    p.setClipPath(clip);
    if (hasPicture()) {
        paintPicture(p, box, picture(), Qt::KeepAspectRatioByExpanding);
        return;
    }
    paintFallback(p, box, _name, _isGroup, themeExt(this).primaryColor, font());
}

// Fills the whole box with square corners; rounding comes from a clip set beforehand, as
// paintEvent does. A group gets its icon even when it has a name, and the person icon is left for
// a nameless non-group.
void OrvaneAvatar::paintFallback(QPainter &p, const QRectF &box, const QString &name, bool isGroup,
                                 const QColor &primary, const QFont &font)
{
    const double size = box.width();
    QColor tint = primary;
    tint.setAlphaF(0.2);
    p.fillRect(box, tint);
    p.setPen(QPen(primary, std::max(1.5, size / 20), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The glyph is 24 units wide on a 40 unit avatar, so size 60 gives u = 1.5 and a 36x36 glyph.
    const double u = size / 40.0;
    const QPointF c = box.center();
    const QRectF glyph(c.x() - 12 * u, c.y() - 12 * u, 24 * u, 24 * u);
    if (isGroup) {
        AppIcon::paint(p, QStringLiteral("people_outline"), glyph, primary);
    } else if (!name.isEmpty()) {
        QFont f = font;
        f.setBold(true);
        f.setPixelSize(std::max(1, int(0.4 * size)));
        p.setFont(f);
        p.drawText(box, Qt::AlignCenter, fallbackText(name));
    } else {
        AppIcon::paint(p, QStringLiteral("person_outline"), glyph, primary);
    }
}

OrvaneCachedImage::OrvaneCachedImage(QString url, double width, double height, Fit fit, double radius,
                                     QWidget *errorView, QWidget *parent)
    : NetworkPictureWidget(parent)
    , _box(std::max(0, int(std::isfinite(width) ? width : 0)), std::max(0, int(std::isfinite(height) ? height : 0)))
    , _fit(fit)
    , _radius(radius)
    , _errorView(errorView)
{
    if (_errorView) {
        _errorView->setParent(this);
        _errorView->hide();
    }
    resize(_box);
    // Connected before requestPicture, because a cached picture emits pictureChanged during that
    // very call.
    connect(this, &NetworkPictureWidget::pictureChanged, this, &OrvaneCachedImage::updateError);
    if (!url.startsWith(QLatin1String("http"))) {
        _noUrl = true;
        // No request is made on this path, so no signal will come and the error state is applied
        // directly.
        updateError();
        return;
    }
    requestPicture(url, decodeSizeFor(width, height));
}

QSize OrvaneCachedImage::decodeSizeFor(double width, double height)
{
    // A box of 120 by infinity decodes at 240x600.
    const auto side = [](double v) { return std::isfinite(v) && v > 0 ? int(std::round(2 * v)) : 600; };
    return {side(width), side(height)};
}

bool OrvaneCachedImage::showsError() const
{
    return _noUrl || hasFailed();
}

void OrvaneCachedImage::updateError()
{
    if (_errorView) {
        _errorView->setGeometry(rect());
        _errorView->setVisible(showsError());
    }
    update();
}

void OrvaneCachedImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, _radius, _radius);
        p.setClipPath(clip);
    }
    if (hasPicture()) {
        // Cover fills the box and loses the overflow, contain leaves empty bands, and fill
        // stretches without keeping the proportions.
        const Qt::AspectRatioMode mode = _fit == Fit::cover     ? Qt::KeepAspectRatioByExpanding
                                         : _fit == Fit::contain ? Qt::KeepAspectRatio
                                                                : Qt::IgnoreAspectRatio;
        paintPicture(p, box, picture(), mode);
        return;
    }
    // A supplied error view is a child widget that paints itself, so the default one is left out.
    if (!showsError() || _errorView)
        return; // loading: an empty box
    // The default error view: a tinted box with a broken-picture icon.
    QColor tint = themeExt(this).subTextColor;
    tint.setAlphaF(0.15);
    p.fillRect(box, tint);
    QColor ink = themeExt(this).subTextColor;
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // The icon keeps its 20x16 size whatever the box: an outline, a two-stroke hill and a diagonal
    // strike.
    const QRectF icon(box.center() - QPointF(10, 8), QSizeF(20, 16));
    p.drawRoundedRect(icon, 2, 2);
    p.drawLine(icon.topLeft() + QPointF(2, 14), icon.topLeft() + QPointF(8, 7));
    p.drawLine(icon.topLeft() + QPointF(8, 7), icon.topLeft() + QPointF(12, 11));
    p.drawLine(icon.topLeft(), icon.bottomRight());
}
