#pragma once

#include <QCoroTask>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class NetworkImageLoader;
class QAbstractItemView;
class QListView;
class QPainter;
class QRect;

// What the list delegates that paint rows without widgets share.
namespace list_row_painting {

// A list of painted rows that grow with their wrapped text: no selection or frame, scrolled by
// the pixel, never sideways, laid out again at each width, and told where the pointer is.
void setUpPaintedList(QListView *view);

[[nodiscard]] QColor withAlpha(QColor color, qreal alpha);
[[nodiscard]] QFont pixelFont(const QFont &base, int px, QFont::Weight weight = QFont::Normal);

// A picture filling the rect, cropped rather than stretched.
void paintCover(QPainter &p, const QRect &rect, const QImage &picture);
// The desktop layout's selected row: a tinted fill with the accent bar at its left.
void paintSelected(QPainter &p, const QRect &rect, bool dark, const QColor &accent);
[[nodiscard]] QColor selectedFill(bool dark);
// The placeholder picture of someone without one: a pattern seeded with the id,
// with the group mark for a group.
void paintSeeded(QPainter &p, const QRect &rect, const QString &seed, bool group);
// Someone's picture in rect (clipped by the caller): the loaded picture; else, for an address
// that gave nothing yet, the lettered fallback of name; else the pattern seeded with seed.
void paintAvatar(QPainter &p, const QRect &rect, const std::optional<QImage> &picture, bool hasAddress,
                 const QString &name, const QString &seed, bool group, const QColor &primary, const QFont &font);
// The presence dot's colour.
[[nodiscard]] QColor presenceColor(bool busy, bool online);

// Asks the view to repaint the rows in sight for which shows(row) holds.
void repaintRowsInView(QAbstractItemView *view, const std::function<bool(int row)> &shows);

} // namespace list_row_painting

// The pictures a delegate paints, from the shared decoded-image cache. A miss
// starts one load and gives nothing until it is in; then `loaded` gets its
// cache key, so the delegate repaints the rows showing it. A key that gave
// nothing is not asked again, so repaints never retry a dead address.
class RowPictures {
public:
    RowPictures(QObject *owner, std::function<void(const QString &key)> loaded);

    [[nodiscard]] std::optional<QImage> network(const QString &url, QSize decode);
    // An http(s) address loads; anything else names a bundled asset.
    [[nodiscard]] std::optional<QImage> networkOrBundled(const QString &source, QSize decode);
    // An http(s) address loads; anything else is a picture file of the account's own, read off the UI thread.
    [[nodiscard]] std::optional<QImage> networkOrFile(const QString &source, QSize decode);

private:
    // The cache's picture, or one load started through start (unless one is on its way) and nothing yet.
    [[nodiscard]] std::optional<QImage> cachedOrStarted(
        const QString &source, QSize decode,
        const std::function<QCoro::Task<std::optional<QImage>>(NetworkImageLoader &)> &start);

    QObject *_owner;
    std::function<void(const QString &)> _loaded;
    QSet<QString> _failed;
    QPointer<NetworkImageLoader> _loader; // the one whose finished() is connected
};
