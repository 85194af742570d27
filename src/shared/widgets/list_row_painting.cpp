/*
 * Draws the parts that make up list rows painted without widgets, and finds the pictures they
 * show. The painting functions take all they need as arguments. RowPictures keeps state between
 * paints: the keys that gave nothing and the loader it listens to. A paint gets a cached picture
 * or nothing; once the loader reports a key finished, the callback can have the matching rows
 * repainted through repaintRowsInView, and the next paint asks again.
 */
#include "shared/widgets/list_row_painting.h"

#include "core/common/async.h"
#include "core/theme/app_icon.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/network_image_loader.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>

namespace list_row_painting {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont pixelFont(const QFont &base, int px, QFont::Weight weight)
{
    QFont f(base);
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// Scales until the rect is covered, then centres: a 200 × 100 picture in a 50 × 50 rect is drawn
// 100 × 50, 25 px over on either side. No clip is set here, so the caller's clip does the
// cropping.
void paintCover(QPainter &p, const QRect &rect, const QImage &picture)
{
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF s = QSizeF(picture.size()).scaled(QSizeF(rect.size()), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QRectF(rect).center() - QPointF(s.width() / 2, s.height() / 2), s), picture);
}

QColor selectedFill(bool dark)
{
    return dark ? QColor(0x2A, 0x2B, 0x3F) : QColor(0xEE, 0xF2, 0xFF);
}

void paintSelected(QPainter &p, const QRect &rect, bool dark, const QColor &accent)
{
    p.fillRect(rect, selectedFill(dark));
    p.fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), accent);
}

void paintSeeded(QPainter &p, const QRect &r, const QString &seed, bool group)
{
    // FNV-1a steps over the seed's UTF-16 units; the unsigned wrap-around is part of the hash. The
    // same seed gives the same colour and pattern at each paint.
    quint32 h = 2166136261u;
    for (const QChar c : seed)
        h = (h ^ c.unicode()) * 16777619u;
    const QColor base = QColor::fromHsv(int(h % 360), 120, 220);
    p.fillRect(r, base);
    p.setPen(Qt::NoPen);
    p.setBrush(base.darker(125));
    // Whole pixels per cell: a 48 px square gets 9 px cells, and the 3 px left at the right and
    // bottom keep the base colour.
    const int cell = r.width() / 5;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Bits 0 to 14 switch the cells of the left three columns, mirrored to column 4 - x.
            // Row 1, column 0 is bit 3 and also fills column 4; column 2 mirrors onto itself.
            if (!((h >> (y * 3 + x)) & 1u))
                continue;
            p.drawRect(r.left() + x * cell, r.top() + y * cell, cell, cell);
            p.drawRect(r.left() + (4 - x) * cell, r.top() + y * cell, cell, cell);
        }
    }
    if (group)
        AppIcon::paint(p, QStringLiteral("group"), QRectF(r).adjusted(10, 10, -10, -10), withAlpha(Qt::white, 0.9));
}

void paintAvatar(QPainter &p, const QRect &rect, const std::optional<QImage> &picture, bool hasAddress,
                 const QString &name, const QString &seed, bool group, const QColor &primary, const QFont &font)
{
    if (picture && !picture->isNull())
        paintCover(p, rect, *picture);
    else if (hasAddress)
        OrvaneAvatar::paintFallback(p, QRectF(rect), name, group, primary, font);
    else
        paintSeeded(p, rect, seed, group);
}

QColor presenceColor(bool busy, bool online)
{
    if (busy)
        return {0xFF, 0xB0, 0x20};
    return online ? QColor(0x34, 0xC7, 0x59) : QColor(0xA0, 0xA4, 0xAB);
}

void setUpPaintedList(QListView *view)
{
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setResizeMode(QListView::Adjust);
    view->setMouseTracking(true);
}

void repaintRowsInView(QAbstractItemView *view, const std::function<bool(int row)> &shows)
{
    if (!view || !view->model())
        return;
    const QAbstractItemModel *model = view->model();
    const QRect area = view->viewport()->rect();
    // Starting at the row under the top-left corner spares measuring the rows above it; if no row
    // lies there, the walk starts at row 0. It ends at the first row below the area, which relies
    // on rows lying top to bottom.
    const QModelIndex first = view->indexAt(area.topLeft());
    for (int i = first.isValid() ? first.row() : 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i, 0);
        const QRect r = view->visualRect(index);
        if (r.top() > area.bottom())
            break;
        if (r.intersects(area) && shows(i))
            view->update(index);
    }
}

} // namespace list_row_painting

// The connection made later captures this object with owner as its context, so this object must
// live as long as owner.
RowPictures::RowPictures(QObject *owner, std::function<void(const QString &key)> loaded)
    : _owner(owner)
    , _loaded(std::move(loaded))
{
}

std::optional<QImage> RowPictures::network(const QString &url, QSize decode)
{
    if (!NetworkImageLoader::isNetworkUrl(url)) {
        if (auto hit = NetworkImageLoader::instance().cached(url, decode))
            return hit;
        _failed.insert(NetworkImageLoader::cacheKey(url, decode));
        return std::nullopt;
    }
    return cachedOrStarted(url, decode, [url, decode](NetworkImageLoader &loader) { return loader.load(url, decode); });
}

std::optional<QImage> RowPictures::networkOrFile(const QString &source, QSize decode)
{
    if (NetworkImageLoader::isNetworkUrl(source))
        return network(source, decode);
    return cachedOrStarted(source, decode,
                           [source, decode](NetworkImageLoader &loader) { return loader.loadFile(source, decode); });
}

std::optional<QImage> RowPictures::cachedOrStarted(
    const QString &source, QSize decode,
    const std::function<QCoro::Task<std::optional<QImage>>(NetworkImageLoader &)> &start)
{
    NetworkImageLoader &loader = NetworkImageLoader::instance();
    // Looked up before _failed, so a key that failed here is still shown once something else has
    // cached its picture.
    if (auto hit = loader.cached(source, decode))
        return hit;
    const QString key = NetworkImageLoader::cacheKey(source, decode);
    if (_failed.contains(key))
        return std::nullopt;
    // installInstance can change the loader, so the connection follows the one in use. It is made
    // before the load starts, so a finish during that call is heard too.
    if (_loader != &loader) {
        if (_loader)
            QObject::disconnect(_loader, nullptr, _owner, nullptr);
        _loader = &loader;
        // Also brings in pictures other controls loaded under the same key.
        QObject::connect(&loader, &NetworkImageLoader::finished, _owner,
                         [this](const QString &finished) { _loaded(finished); });
    }
    if (loader.isLoading(source, decode))
        return std::nullopt;
    // Values go in as parameters because those are copied into the coroutine's frame, while
    // captures would die with the temporary lambda. The loader emits finished before this task
    // resumes, so the callback runs before a failure is in _failed: it should schedule a repaint,
    // not paint at once.
    runDetached(
        [](QPointer<QObject> owner, RowPictures *self, QString key,
           QCoro::Task<std::optional<QImage>> task) -> QCoro::Task<> {
            const std::optional<QImage> image = co_await std::move(task);
            // The owner holds this object: while it lives, so does self.
            if (owner && !image)
                self->_failed.insert(key);
        }(QPointer<QObject>(_owner), this, key, start(loader)),
        QStringLiteral("RowPictures.load"));
    return std::nullopt;
}

std::optional<QImage> RowPictures::networkOrBundled(const QString &source, QSize decode)
{
    if (NetworkImageLoader::isNetworkUrl(source))
        return network(source, decode);
    // A missing asset is not looked for on every paint.
    const QString key = NetworkImageLoader::cacheKey(source, decode);
    if (_failed.contains(key))
        return std::nullopt;
    auto image = NetworkImageLoader::loadBundled(source, decode);
    if (!image)
        _failed.insert(key);
    return image;
}
