#include "features/message/widgets/session_swipe_action.h"

#include "shared/widgets/slidable_item.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

void drawPin(QPainter &p, const QRectF &box, bool filled)
{
    // A push pin leaning right: round head, collar, needle.
    const double s = box.width();
    p.save();
    p.translate(box.center());
    p.rotate(45);
    p.translate(-s / 2, -s / 2);
    QPainterPath head;
    head.addRoundedRect(QRectF(s * 0.32, s * 0.06, s * 0.36, s * 0.38), s * 0.08, s * 0.08);
    QPainterPath collar;
    collar.moveTo(s * 0.22, s * 0.56);
    collar.lineTo(s * 0.78, s * 0.56);
    collar.lineTo(s * 0.68, s * 0.44);
    collar.lineTo(s * 0.32, s * 0.44);
    collar.closeSubpath();
    QPen pen(Qt::white, 1.6);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(filled ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    p.drawPath(head.united(collar));
    p.drawLine(QPointF(s * 0.5, s * 0.56), QPointF(s * 0.5, s * 0.94));
    p.restore();
}

// The outlined icons: round white strokes, nothing filled.
void strokeInWhite(QPainter &p)
{
    QPen pen(Qt::white, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

void drawBell(QPainter &p, const QRectF &box, bool struck, bool ringing)
{
    const double s = box.width();
    const double x = box.left();
    const double y = box.top();
    strokeInWhite(p);
    QPainterPath bell;
    bell.moveTo(x + s * 0.2, y + s * 0.72);
    bell.lineTo(x + s * 0.8, y + s * 0.72);
    bell.cubicTo(x + s * 0.72, y + s * 0.62, x + s * 0.74, y + s * 0.5, x + s * 0.74, y + s * 0.42);
    bell.cubicTo(x + s * 0.74, y + s * 0.18, x + s * 0.26, y + s * 0.18, x + s * 0.26, y + s * 0.42);
    bell.cubicTo(x + s * 0.26, y + s * 0.5, x + s * 0.28, y + s * 0.62, x + s * 0.2, y + s * 0.72);
    p.drawPath(bell);
    p.drawArc(QRectF(x + s * 0.42, y + s * 0.74, s * 0.16, s * 0.14), 180 * 16, 180 * 16);
    p.drawLine(QPointF(x + s * 0.5, y + s * 0.12), QPointF(x + s * 0.5, y + s * 0.2));
    if (struck)
        p.drawLine(QPointF(x + s * 0.12, y + s * 0.12), QPointF(x + s * 0.88, y + s * 0.88));
    if (ringing) {
        p.drawArc(QRectF(x + s * 0.02, y + s * 0.22, s * 0.2, s * 0.3), 100 * 16, 90 * 16);
        p.drawArc(QRectF(x + s * 0.78, y + s * 0.22, s * 0.2, s * 0.3), -10 * 16, 90 * 16);
    }
}

void drawBin(QPainter &p, const QRectF &box)
{
    const double s = box.width();
    const double x = box.left();
    const double y = box.top();
    strokeInWhite(p);
    p.drawLine(QPointF(x + s * 0.14, y + s * 0.24), QPointF(x + s * 0.86, y + s * 0.24));
    p.drawPolyline(QPolygonF({QPointF(x + s * 0.38, y + s * 0.24), QPointF(x + s * 0.4, y + s * 0.12),
                              QPointF(x + s * 0.6, y + s * 0.12), QPointF(x + s * 0.62, y + s * 0.24)}));
    QPainterPath can;
    can.moveTo(x + s * 0.22, y + s * 0.24);
    can.lineTo(x + s * 0.27, y + s * 0.88);
    can.lineTo(x + s * 0.73, y + s * 0.88);
    can.lineTo(x + s * 0.78, y + s * 0.24);
    p.drawPath(can);
    p.drawLine(QPointF(x + s * 0.42, y + s * 0.4), QPointF(x + s * 0.43, y + s * 0.74));
    p.drawLine(QPointF(x + s * 0.58, y + s * 0.4), QPointF(x + s * 0.57, y + s * 0.74));
}

} // namespace

SessionSwipeAction::SessionSwipeAction(const QString &label, Icon icon, QColor color, std::function<void()> onTap,
                                       QWidget *parent)
    : QAbstractButton(parent)
    , _icon(icon)
    , _color(color)
    , _onTap(std::move(onTap))
{
    setText(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(widthFor(SlidableItem::kDefaultActionWidth));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(this, &QAbstractButton::clicked, this, [this]() {
        if (_onTap)
            _onTap();
    });
}

int SessionSwipeAction::widthFor(double actionAreaWidth)
{
    return int(std::lround(actionAreaWidth / 3));
}

QSize SessionSwipeAction::sizeHint() const
{
    return {widthFor(SlidableItem::kDefaultActionWidth), 72};
}

void SessionSwipeAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), _color);

    QFont font = this->font();
    font.setPixelSize(kLabelPixelSize);
    font.setWeight(QFont::Medium);
    const QFontMetrics metrics(font);
    const int gap = 4;
    const int block = kIconSize + gap + metrics.height();
    const int top = (height() - block) / 2;
    const QRectF icon((width() - kIconSize) / 2.0, top, kIconSize, kIconSize);
    switch (_icon) {
    case Icon::pin:
    case Icon::pinOutlined:
        drawPin(p, icon, _icon == Icon::pin);
        break;
    case Icon::bellOff:
    case Icon::bellRinging:
        drawBell(p, icon, _icon == Icon::bellOff, _icon == Icon::bellRinging);
        break;
    case Icon::bin:
        drawBin(p, icon);
        break;
    }
    p.setFont(font);
    p.setPen(Qt::white);
    const QRect labelBox(2, top + kIconSize + gap, width() - 4, metrics.height());
    p.drawText(labelBox, Qt::AlignCenter | Qt::TextSingleLine,
               metrics.elidedText(text(), Qt::ElideRight, labelBox.width()));
}
