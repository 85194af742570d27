/*
 * Draws a picture as a stretchable frame: corners keep their size while the box has room, edges
 * stretch one way and the middle both ways. scanNinePatchMarkers finds the stretch area,
 * ninePatchStretchFor remembers it per picture, ninePatchCells pairs source with target rectangles
 * and NinePatchPainter draws the pairs. OrvaneNinePatchBubble gets its picture from the bundle,
 * the cache or the network and paints it behind its child widget.
 */
#include "features/chat/widgets/nine_patch_bubble.h"

#include "core/common/async.h"
#include "core/common/image_cache.h"
#include "shared/widgets/network_image_loader.h"

#include <QCache>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Premultiplied, as the decoration's author sees black on a transparent frame.
bool isMarker(const uchar *rgba)
{
    // A fully transparent premultiplied pixel is 0, 0, 0 as well, so the alpha is what tells a
    // black marker from it.
    return rgba[3] > 250 && rgba[0] < 10 && rgba[1] < 10 && rgba[2] < 10;
}

// Source and destination cut lines of one direction.
using Cuts = std::array<qreal, 4>;

Cuts boxCuts(qreal before, qreal after, qreal box)
{
    // Borders of 20 and 30 in a box of 100 give the cuts 0, 20, 70, 100. In a box of 40 they do
    // not fit, so they shrink in proportion and meet at 20 * 40 / 50 = 16, with no middle left.
    if (before + after <= box)
        return {0, before, box - after, box};
    const qreal meet = before * box / (before + after);
    return {0, meet, meet, box};
}

} // namespace

NinePatchStretch scanNinePatchMarkers(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    // Below 3 pixels a side there is no room for a marker between the corners. The result then has
    // no rect, and a painter holding it scales the whole picture.
    if (image.isNull() || w < 3 || h < 3)
        return {};
    // Only the two lines that can hold markers are converted, not the whole picture. The fixed
    // format guarantees the R, G, B, A byte order that isMarker reads.
    const QImage top = image.copy(0, 0, w, 1).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage left = image.copy(0, 0, 1, h).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (top.isNull() || left.isNull())
        return {};

    int firstX = -1;
    int lastX = -1;
    const uchar *row = top.constScanLine(0);
    // The corner pixels belong to both lines and are skipped. Only the first and last marker
    // count, so gaps between them stretch too.
    for (int x = 1; x <= w - 2; ++x) {
        if (isMarker(row + 4 * x)) {
            if (firstX < 0)
                firstX = x;
            lastX = x;
        }
    }
    int firstY = -1;
    int lastY = -1;
    for (int y = 1; y <= h - 2; ++y) {
        if (isMarker(left.constScanLine(y))) {
            if (firstY < 0)
                firstY = y;
            lastY = y;
        }
    }
    if (firstX >= 0 && firstY >= 0) {
        const QPointF topLeft(firstX, firstY);
        // The far edge is exclusive: markers at x 10 to 19 give a stretch from 10 to 20, which is
        // 10 wide.
        const QPointF bottomRight(std::clamp(lastX, firstX, w - 2) + 1, std::clamp(lastY, firstY, h - 2) + 1);
        return {QRectF(topLeft, bottomRight), true};
    }
    // Unless both lines have markers, the middle third stretches: a 90 by 60 picture gives x 30 to
    // 60 and y 20 to 40.
    return {QRectF(QPointF(w / 3.0, h / 3.0), QPointF(2.0 * w / 3.0, 2.0 * h / 3.0)), false};
}

NinePatchStretch ninePatchStretchFor(const QImage &image)
{
    if (image.isNull())
        return {};
    // Keyed by the picture's data: a serial Qt never hands out twice, so an
    // entry outliving its picture is merely unused.
    static QCache<qint64, NinePatchStretch> scans(ImageCache::kMaxImages);
    // Returned by copy, because the cache owns its entries and may drop them on a later insert.
    if (const NinePatchStretch *hit = scans.object(image.cacheKey()))
        return *hit;
    const NinePatchStretch scanned = scanNinePatchMarkers(image);
    scans.insert(image.cacheKey(), new NinePatchStretch(scanned));
    return scanned;
}

QList<NinePatchCell> ninePatchCells(QSize picture, const QRectF &stretch, bool hasMarkers, QSizeF box)
{
    // The marker frame is one pixel on every side and never drawn.
    const qreal inset = hasMarkers ? 1 : 0;
    const qreal sourceRight = hasMarkers ? picture.width() - 1 : picture.width();
    const qreal sourceBottom = hasMarkers ? picture.height() - 1 : picture.height();
    // A 32 pixel wide picture with markers and a stretch from 11 to 21 is cut at 1, 11, 21, 31.
    // Its borders are 10 each, so a box 100 wide is cut at 0, 10, 90, 100.
    const Cuts sx{inset, stretch.left(), stretch.right(), sourceRight};
    const Cuts sy{inset, stretch.top(), stretch.bottom(), sourceBottom};
    const Cuts dx = boxCuts(stretch.left() - inset, sourceRight - stretch.right(), box.width());
    const Cuts dy = boxCuts(stretch.top() - inset, sourceBottom - stretch.bottom(), box.height());

    QList<NinePatchCell> cells;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const QRectF source(QPointF(sx[c], sy[r]), QPointF(sx[c + 1], sy[r + 1]));
            const QRectF target(QPointF(dx[c], dy[r]), QPointF(dx[c + 1], dy[r + 1]));
            // Empty cells are left out: the middle when the borders had to shrink, or a border
            // when the stretch reaches the picture's edge.
            if (source.width() > 0 && source.height() > 0 && target.width() > 0 && target.height() > 0)
                cells.append({source, target});
        }
    }
    return cells;
}

void NinePatchPainter::paint(QPainter &p, const QRectF &box) const
{
    if (_image.isNull() || box.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_stretch.rect) {
        p.drawImage(box, _image);
    } else {
        for (const NinePatchCell &cell :
             ninePatchCells(_image.size(), *_stretch.rect, _stretch.hasMarkers, box.size()))
            p.drawImage(cell.target.translated(box.topLeft()), _image, cell.source);
    }
    p.restore();
}

void paintNinePatchBubble(QPainter &p, const QRectF &target, const QImage &decoration)
{
    NinePatchPainter::of(decoration).paint(p, target);
}

OrvaneNinePatchBubble::OrvaneNinePatchBubble(QString image, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _source(std::move(image))
    , _child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    _load();
}

void OrvaneNinePatchBubble::setImage(const QString &image)
{
    if (image == _source)
        return;
    _source = image;
    _load();
}

void OrvaneNinePatchBubble::_load()
{
    // Raised for bundled and cached pictures too, so a network reply still pending for an earlier
    // address no longer matches.
    const int generation = ++_generation;
    // At the picture's own size: a scaled decode would blur the 1-pixel markers away.
    const QSize original;
    if (!NetworkImageLoader::isNetworkUrl(_source)) {
        if (auto bundled = NetworkImageLoader::loadBundled(_source, original))
            _store(*bundled);
        return;
    }
    if (auto hit = NetworkImageLoader::instance().cached(_source, original)) {
        _store(*hit);
        return;
    }
    // The lambda captures nothing and takes its values as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would vanish with the temporary lambda at the
    // first wait.
    runDetached(
        [](QPointer<OrvaneNinePatchBubble> self, int generation, QString url) -> QCoro::Task<> {
            auto task = NetworkImageLoader::instance().load(url, QSize());
            const std::optional<QImage> image = co_await std::move(task);
            // Gone, or a newer address took over; a failed load keeps what is shown.
            if (self && self->_generation == generation && image)
                self->_store(*image);
        }(QPointer<OrvaneNinePatchBubble>(this), generation, _source),
        QStringLiteral("OrvaneNinePatchBubble.load"));
}

void OrvaneNinePatchBubble::_store(const QImage &image)
{
    NinePatchPainter painter = NinePatchPainter::of(image);
    // An equal painter would look the same, so neither a repaint nor the signal follows.
    if (painter == _painter)
        return;
    _painter = std::move(painter);
    update();
    emit backgroundChanged();
}

void OrvaneNinePatchBubble::paintEvent(QPaintEvent *)
{
    // Until a first picture has been stored, only the child is visible.
    if (_painter.isNull())
        return;
    QPainter p(this);
    _painter.paint(p, rect());
}
