#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

class QPainter;

// A drop shadow painted from a picture made once per size and pixel ratio. A
// graphics effect on a widget re-renders and blurs the whole widget for every
// update inside it, so a label ticking once a second would redraw the card.
class CachedShadow final {
public:
    CachedShadow(QColor color, qreal blurRadius, QPointF offset, qreal cornerRadius);

    // Paints the shadow of a rounded widget whose rectangle is `target` in the painter's coordinates.
    void paint(QPainter &painter, const QRect &target, qreal devicePixelRatio);

    // How often the picture was made; tests check it is not made again per paint.
    [[nodiscard]] int renders() const { return _renders; }

private:
    [[nodiscard]] int margin() const;
    void render(QSize size, qreal devicePixelRatio);

    QColor _color;
    qreal _blur;
    QPointF _offset;
    qreal _corner;
    QImage _picture;
    QSize _size;
    int _renders = 0;
};
