#include "core/common/image_cache.h"

#include <algorithm>

ImageCache &ImageCache::instance()
{
    static ImageCache cache;
    return cache;
}

void ImageCache::setLimits(qint64 maxBytes, int maxImages)
{
    _maxBytes = std::max<qint64>(0, maxBytes);
    _maxImages = std::max(0, maxImages);
    trim();
}

void ImageCache::insert(const QString &key, const QImage &image)
{
    if (const auto it = _index.constFind(key); it != _index.cend()) {
        _bytes -= (*it)->cost;
        _order.erase(*it);
        _index.erase(it);
    }
    const qint64 cost = image.sizeInBytes();
    // An image larger than the whole budget would only evict everything else.
    if (cost > _maxBytes || _maxImages == 0)
        return;
    _order.push_front(Entry{key, image, cost});
    _index.insert(key, _order.begin());
    _bytes += cost;
    trim();
}

std::optional<QImage> ImageCache::find(const QString &key)
{
    const auto it = _index.constFind(key);
    if (it == _index.cend())
        return std::nullopt;
    _order.splice(_order.begin(), _order, *it);
    return _order.front().image;
}

void ImageCache::clear()
{
    _order.clear();
    _index.clear();
    _bytes = 0;
}

void ImageCache::trim()
{
    while (!_order.empty() && (_bytes > _maxBytes || int(_order.size()) > _maxImages)) {
        const Entry &last = _order.back();
        _bytes -= last.cost;
        _index.remove(last.key);
        _order.pop_back();
    }
}
