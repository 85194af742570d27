/*
 * Paints a card in layers, each over the last: the blurred backdrop, a veil of the card colour,
 * then a picture that fades out downwards. setBackdrop() does the blur once and keeps the result,
 * so a repaint only draws it into the card's rectangle.
 */
#include "features/contacts/widgets/frosted_card.h"

#include "core/theme/app_themes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Down to a tenth and back: an even blur of about 20 pixels for the cost of two scalings.
QPixmap blurred(const QPixmap &source)
{
    if (source.isNull())
        return {};
    // A 400 by 600 source shrinks to 40 by 60. A side under 5 pixels would round to 0 and leave
    // nothing to scale back up, hence the floor of 1.
    const QSize small = (source.size() / 10).expandedTo(QSize(1, 1));
    return source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

FrostedCard::FrostedCard(QWidget *parent)
    : QWidget(parent)
    , _topPicture(QStringLiteral(":/assets/images/default/top_bg_color.png"))
{
}

void FrostedCard::setBackdrop(const QPixmap &behind)
{
    _blurred = blurred(behind);
    update();
}

void FrostedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal k = kCornerRadius;
    QPainterPath shape;
    shape.moveTo(r.left(), r.bottom() + 1);
    shape.lineTo(r.left(), r.top() + k);
    // Angles grow counterclockwise, so -90 from 180 runs clockwise from the left edge to the top.
    shape.arcTo(QRectF(r.left(), r.top(), 2 * k, 2 * k), 180, -90);
    shape.lineTo(r.right() + 1 - k, r.top());
    shape.arcTo(QRectF(r.right() + 1 - 2 * k, r.top(), 2 * k, 2 * k), 90, -90);
    shape.lineTo(r.right() + 1, r.bottom() + 1);
    shape.closeSubpath();
    p.setClipPath(shape);

    const AppTheme &theme = themeOf(this);
    if (!_blurred.isNull())
        p.drawPixmap(rect(), _blurred);
    QColor veil = theme.cardColor;
    // Without a backdrop the veil must be opaque, as nothing else fills the card.
    veil.setAlphaF(_blurred.isNull() ? 1.0 : 0.82);
    p.fillRect(rect(), veil);

    if (!_topPicture.isNull()) {
        // The picture fades into the card colour over its height.
        QPixmap faded(QSize(width(), kPictureHeight) * devicePixelRatioF());
        faded.setDevicePixelRatio(devicePixelRatioF());
        faded.fill(Qt::transparent);
        {
            // The block ends this painter before the pixmap is drawn on the card.
            QPainter f(&faded);
            f.drawPixmap(QRect(0, 0, width(), kPictureHeight), _topPicture);
            // Keeps the picture in proportion to the gradient's alpha, about half at y = 80. On
            // the card itself this mode would fade the veil too.
            f.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient fade(0, 0, 0, kPictureHeight);
            fade.setColorAt(0, QColor(0, 0, 0, 255));
            fade.setColorAt(1, QColor(0, 0, 0, 0));
            f.fillRect(QRect(0, 0, width(), kPictureHeight), fade);
        }
        p.setOpacity(theme.isDark ? 0.35 : 0.6);
        p.drawPixmap(0, 0, faded);
    }
}
