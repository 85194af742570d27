#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <optional>

// The window's decoded images, bounded both in bytes and in count; the least
// recently used go first. UI thread only.
class ImageCache final {
public:
    static constexpr qint64 kMaxBytes = 83886080; // 80 MiB
    static constexpr int kMaxImages = 100;

    [[nodiscard]] static ImageCache &instance();

    void setLimits(qint64 maxBytes, int maxImages);
    [[nodiscard]] qint64 maxBytes() const { return _maxBytes; }
    [[nodiscard]] int maxImages() const { return _maxImages; }

    void insert(const QString &key, const QImage &image);
    // A hit counts as a use.
    [[nodiscard]] std::optional<QImage> find(const QString &key);
    void clear();

    [[nodiscard]] qint64 bytes() const { return _bytes; }
    [[nodiscard]] int count() const { return int(_order.size()); }

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 cost = 0;
    };
    using Order = std::list<Entry>;

    void trim();

    qint64 _maxBytes = kMaxBytes;
    int _maxImages = kMaxImages;
    qint64 _bytes = 0;
    Order _order; // most recent first
    QHash<QString, Order::iterator> _index;
};
