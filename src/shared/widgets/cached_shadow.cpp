/*
 * Renders a rounded rectangle's drop shadow into an image through a short-lived graphics scene,
 * then draws that image on each paint. paint() calls render() only when the size or pixel ratio no
 * longer matches the stored picture. Both take the border width from margin(), so where the
 * picture is placed agrees with what it holds.
 */
#include "shared/widgets/cached_shadow.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

CachedShadow::CachedShadow(QColor color, qreal blurRadius, QPointF offset, qreal cornerRadius)
    : _color(color)
    , _blur(blurRadius)
    , _offset(offset)
    , _corner(cornerRadius)
{
}

int CachedShadow::margin() const
{
    // Blur 20 with offset (0, 6) gives 26 + 1 = 27 pixels, used on all four sides.
    return int(std::ceil(_blur + std::max(std::abs(_offset.x()), std::abs(_offset.y())))) + 1;
}

void CachedShadow::paint(QPainter &painter, const QRect &target, qreal devicePixelRatio)
{
    if (target.isEmpty())
        return;
    if (_picture.isNull() || _size != target.size() || !qFuzzyCompare(_picture.devicePixelRatio(), devicePixelRatio))
        render(target.size(), devicePixelRatio);
    const int m = margin();
    painter.drawImage(target.topLeft() - QPoint(m, m), _picture);
}

void CachedShadow::render(QSize size, qreal devicePixelRatio)
{
    ++_renders;
    _size = size;
    const int m = margin();
    const QRectF shape(0, 0, size.width(), size.height());
    QPainterPath path;
    path.addRoundedRect(shape, _corner, _corner);

    // Qt's own drop shadow, made once, so the look matches the effect it replaces.
    QGraphicsScene scene;
    auto *item = scene.addPath(path, Qt::NoPen, QBrush(Qt::black));
    // The item takes ownership of the effect and the scene owns the item, so both go when render()
    // returns.
    auto *effect = new QGraphicsDropShadowEffect;
    effect->setColor(_color);
    effect->setBlurRadius(_blur);
    effect->setOffset(_offset);
    item->setGraphicsEffect(effect);

    const QSizeF logical(size.width() + 2 * m, size.height() + 2 * m);
    QImage picture((logical * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The source starts at (-m, -m), so the shape's corner at the scene's origin lands at (m, m)
    // in the picture.
    scene.render(&p, QRectF(QPointF(0, 0), logical), QRectF(QPointF(-m, -m), logical));
    // The widget covers its own shape; only what falls outside it is shadow.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.translate(m, m);
    p.fillPath(path, Qt::black);
    // Painting has to end before the image is moved away from under the painter.
    p.end();
    _picture = std::move(picture);
}
