/*
 * Draws a contact row: an avatar with a presence dot, the name, and beneath it a status word and a
 * detail text. Avatar and name are child widgets placed in resizeEvent(), while the selection tint
 * and the second line are painted by the tile. Both places compute the same left edge from the
 * avatar's width, so they have to change together.
 */
#include "shared/widgets/contact_tile.h"

#include "core/theme/app_themes.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/vip_name_text.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
const QColor kAmber(0xFF, 0xB0, 0x20);
const QColor kGreen(0x34, 0xC7, 0x59);
const QColor kGrey(0x9A, 0x9C, 0xA8);

// The order sets the precedence: blocked beats busy, and busy beats online, so a busy contact who
// is online is amber. statusWord() tests in the same order, which keeps word and colour in step.
QColor statusColor(bool blocked, bool busy, bool online)
{
    if (blocked)
        return kGrey;
    if (busy)
        return kAmber;
    return online ? kGreen : kGrey;
}
} // namespace

OnlineStatusBadge::OnlineStatusBadge(QWidget *child, bool hideDot, bool isOnline, bool isBusy, double dotSize,
                                     double borderWidth, QWidget *parent)
    : QWidget(parent)
    , _child(child)
    , _hideDot(hideDot)
    , _online(isOnline)
    , _busy(isBusy)
    , _dot(dotSize)
    , _border(borderWidth)
{
    // The badge becomes the child's parent and so deletes it.
    if (child)
        child->setParent(this);
    setFixedSize(sizeHint());
}

QColor OnlineStatusBadge::dotColor() const
{
    return _busy ? kAmber : (_online ? kGreen : kGrey);
}

QSize OnlineStatusBadge::sizeHint() const
{
    // Room for the dot to sit one pixel past the child's edges.
    const QSize c = _child ? _child->sizeHint() : QSize();
    // A 40 by 40 child gives a badge of 42 by 42, or 40 by 40 with the dot hidden.
    return _hideDot ? c : c + QSize(2, 2);
}

void OnlineStatusBadge::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_child)
        _child->setGeometry(QRect(QPoint(0, 0), _child->sizeHint()));
}

void OnlineStatusBadge::paintEvent(QPaintEvent *)
{
    if (_hideDot || !_child)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF c = _child->geometry();
    // For a 40 pixel child and a 10 pixel dot this starts at 40 + 1 - 10 + 1 = 32 and ends at 42,
    // the badge's own edge.
    const QRectF dot(c.right() + 1 - _dot + 1, c.bottom() + 1 - _dot + 1, _dot, _dot);
    QColor glow = dotColor();
    glow.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(dot.adjusted(-1.5, -1.5, 1.5, 1.5));
    p.setBrush(dotColor());
    // The ring in the window's colour separates the dot from the avatar.
    p.setPen(QPen(palette().color(QPalette::Window), _border));
    p.drawEllipse(dot);
}

QString ContactTile::statusWord(bool blocked, bool busy, bool online)
{
    if (blocked)
        return QStringLiteral("已拉黑");
    if (busy)
        return QStringLiteral("忙碌");
    return online ? QStringLiteral("在线") : QStringLiteral("离线");
}

ContactTile::ContactTile(Data data, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _data(std::move(data))
    , _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(64);
    // Created without a parent, as the badge adopts it on the next line.
    auto *avatar = new OrvaneAvatar(_data.avatarUrl, _data.frame, 40, _data.name, false);
    _avatar = new OnlineStatusBadge(avatar, false, _data.isOnline, _data.isBusy, 10, 1.5, this);
    VipNameText::Options o;
    o.vipLevel = _data.vipLevel;
    o.isLiang = _data.isLiang;
    o.isOfficial = _data.isOfficial;
    o.showBadges = true;
    QFont f = font();
    f.setPixelSize(15);
    o.font = f;
    _title = new VipNameText(_data.name, o, this);
    // Presses and releases on the name go to the tile, so tapping it counts as tapping the row.
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ContactTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _avatar->move(16, (height() - _avatar->height()) / 2);
    const int left = 16 + _avatar->width() + 12;
    const QSize t = _title->sizeHint();
    // The name ends a pixel above the middle and the painted line starts 4 below it: in a 64 pixel
    // row, at 31 and 36. Its width is cut so that 12 pixels stay free on the right.
    _title->setGeometry(left, height() / 2 - t.height() - 1, std::min(t.width(), width() - left - 12), t.height());
}

void ContactTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeExtension &ext = themeExt(this);
    if (_data.isSelected) {
        QColor tint = ext.primaryColor;
        tint.setAlphaF(0.12);
        p.fillRect(rect(), tint);
        p.fillRect(QRect(0, 0, 3, height()), ext.primaryColor);
    }
    const int left = 16 + _avatar->width() + 12;
    const int y = height() / 2 + 4;
    const QColor status = statusColor(_data.isBlocked, _data.isBusy, _data.isOnline);
    p.setPen(Qt::NoPen);
    p.setBrush(status);
    p.drawEllipse(QRectF(left, y + 4, 6, 6));
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const QFontMetrics fm(f);
    int x = left + 10;
    p.setPen(status);
    const QString word = statusText();
    // drawText() with a point takes the baseline, so the ascent is added to reach it from the
    // line's top.
    p.drawText(QPoint(x, y + fm.ascent()), word);
    // Each piece starts 6 pixels after the one before, so a longer status word leaves less room
    // for the detail, which is elided last.
    x += fm.horizontalAdvance(word) + 6;
    p.setPen(kGrey);
    p.drawText(QPoint(x, y + fm.ascent()), QStringLiteral("|"));
    x += fm.horizontalAdvance(QStringLiteral("|")) + 6;
    QColor sub = ext.subTextColor;
    p.setPen(sub);
    p.drawText(QPoint(x, y + fm.ascent()), fm.elidedText(_data.detail, Qt::ElideRight, std::max(0, width() - x - 12)));
}

void ContactTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the tile cancels the tap. An empty callback is skipped, since calling an
    // empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}
