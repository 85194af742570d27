#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// Where a decoration picture stretches: from its 1-pixel black markers in the
// top row and left column, or its middle thirds when either has none.
struct NinePatchStretch {
    std::optional<QRectF> rect; // picture pixels; right and bottom exclusive; none: draw whole
    bool hasMarkers = false;

    friend bool operator==(const NinePatchStretch &, const NinePatchStretch &) = default;
};

// Reads only the top row and the left column.
[[nodiscard]] NinePatchStretch scanNinePatchMarkers(const QImage &image);
// The scan of a decoded picture, made once per picture (the last ones the
// image cache can hold are kept): rows showing the same decoration share one
// decoded picture and so one scan. UI thread only.
[[nodiscard]] NinePatchStretch ninePatchStretchFor(const QImage &image);

struct NinePatchCell {
    QRectF source; // picture pixels
    QRectF target; // box coordinates, origin at the box's top left
};

// The cells worth drawing, rows top to bottom, columns left to right. Corners
// keep their size; borders wider or taller than the box shrink in proportion
// and the middle column or row disappears.
[[nodiscard]] QList<NinePatchCell> ninePatchCells(QSize picture, const QRectF &stretch, bool hasMarkers, QSizeF box);

// Draws one decoded picture as a nine-patch; equal painters draw the same.
class NinePatchPainter final {
public:
    NinePatchPainter() = default;
    NinePatchPainter(QImage image, NinePatchStretch stretch)
        : _image(std::move(image))
        , _stretch(stretch)
    {
    }
    // With the cached scan of the picture.
    [[nodiscard]] static NinePatchPainter of(const QImage &image) { return {image, ninePatchStretchFor(image)}; }

    [[nodiscard]] bool isNull() const { return _image.isNull(); }
    [[nodiscard]] const QImage &image() const { return _image; }
    [[nodiscard]] const NinePatchStretch &stretch() const { return _stretch; }

    void paint(QPainter &p, const QRectF &box) const;

    friend bool operator==(const NinePatchPainter &a, const NinePatchPainter &b)
    {
        return a._image.cacheKey() == b._image.cacheKey() && a._stretch == b._stretch;
    }

private:
    QImage _image;
    NinePatchStretch _stretch;
};

// For rows that paint their bubble themselves: the decoded decoration (at its
// own size, never scaled at decode, or the markers are lost) behind target.
void paintNinePatchBubble(QPainter &p, const QRectF &target, const QImage &decoration);

// A purchased bubble: the padded content over its decoration picture. Without
// a decoded picture (still loading, failed, not a picture) it is the content
// alone. It adds no margin: its size is the content's.
class OrvaneNinePatchBubble final : public QWidget {
    Q_OBJECT
public:
    // image: an http(s) address or a bundled asset; anything else shows no
    // decoration. The bubble takes child.
    OrvaneNinePatchBubble(QString image, QWidget *child, QWidget *parent = nullptr);

    // A different address starts a new load; the old picture stays until it arrives.
    void setImage(const QString &image);
    [[nodiscard]] QString image() const { return _source; }
    [[nodiscard]] QWidget *child() const { return _child; }

    [[nodiscard]] bool hasBackground() const { return !_painter.isNull(); }
    [[nodiscard]] const NinePatchStretch &stretch() const { return _painter.stretch(); }

signals:
    void backgroundChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _load();
    void _store(const QImage &image);

    QString _source;
    int _generation = 0;
    QPointer<QWidget> _child;
    NinePatchPainter _painter;
};
