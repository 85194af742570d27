/*
 * Paints one entry of the discover tab as a single hand-drawn row, without child widgets. The
 * setters store their value and schedule a repaint, and paintEvent works out positions from the
 * current size each time. The two pictures depend on dark mode, so they are loaded in the
 * constructor and again when the palette or style changes. A left click released inside the row is
 * passed on as a signal, and the receiver decides what it opens.
 */
#include "features/discover/widgets/discover_entry_card.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSide = 16;
constexpr int kGap = 14;
constexpr qreal kRadius = 12;

} // namespace

DiscoverEntryCard::DiscoverEntryCard(DiscoverEntry entry, QWidget *parent)
    : QWidget(parent)
    , _entry(std::move(entry))
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // Read from the member, since the parameter has already been moved from.
    setAccessibleName(_entry.title);
    _loadPictures();
}

void DiscoverEntryCard::setBadgeText(const QString &text)
{
    if (_badge == text)
        return;
    _badge = text;
    update();
}

void DiscoverEntryCard::setChosen(bool chosen)
{
    if (_chosen == chosen)
        return;
    _chosen = chosen;
    update();
}

void DiscoverEntryCard::_loadPictures()
{
    const bool dark = isDarkMode(this);
    _icon = QPixmap(discoverIconAsset(_entry.iconKey, dark));
    _background = QPixmap(discoverCardBackgroundAsset(dark));
}

void DiscoverEntryCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        _loadPictures();
        update();
    }
}

void DiscoverEntryCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that got the press even when the pointer has left it, so
    // the position check lets a user drag off the card to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void DiscoverEntryCard::paintEvent(QPaintEvent *)
{
    const bool dark = isDarkMode(this);
    const AppTheme &theme = themeOf(this);
    const QColor primary = theme.primaryColor;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The chosen card's glow stays inside the widget: the card is drawn inset.
    const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    if (_chosen) {
        // Three strokes on the same path make a soft edge: i = 3 draws alpha 0.18 at width 2, i =
        // 1 draws alpha 0.06 at width 6, so the colour fades outwards.
        for (int i = 3; i >= 1; --i) {
            QColor glow = primary;
            glow.setAlphaF(0.06 * i);
            p.setPen(QPen(glow, 2.0 + 2 * (3 - i)));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
    }
    // The clip rounds the background's corners. It is dropped before the border, whose pen is
    // centred on the path and would lose its outer half.
    p.save();
    p.setClipPath(shape);
    if (!_background.isNull())
        p.drawPixmap(card.toRect(), _background);
    else
        p.fillRect(card, dark ? QColor(0x25, 0x27, 0x36) : QColor(0xF5, 0xF7, 0xFB));
    p.restore();
    QColor border = dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20);
    p.setPen(_chosen ? QPen(primary, 2) : QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    const QRectF icon(card.left() + kSide, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    if (!_icon.isNull()) {
        p.drawPixmap(icon.toRect(), _icon);
    } else {
        QColor tint = primary;
        tint.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(icon, 6, 6);
        AppIcon::paint(p, QStringLiteral("explore"), icon.adjusted(4, 4, -4, -4), primary);
    }

    const QColor text = _chosen ? primary : theme.largeBodyColor;
    QFont f = font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(text);
    const QFontMetrics metrics(f);
    const qreal titleLeft = icon.right() + kGap;
    // The chevron is 20 wide and ends kSide before the card's edge. In a widget 360 wide it starts
    // at 322, the title starts at 58, and the title is elided at 322 - 58 - 8 = 256.
    const qreal chevronLeft = card.right() - kSide - 20;
    const QString title = metrics.elidedText(_entry.title, Qt::ElideRight, int(chevronLeft - titleLeft - 8));
    const qreal titleWidth = metrics.horizontalAdvance(title);
    p.drawText(QRectF(titleLeft, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title);

    if (!_badge.isEmpty()) {
        QFont bf = font();
        bf.setPixelSize(10);
        bf.setBold(true);
        // Never narrower than it is high: a digit 6 wide would give 16, which is raised to 18, so
        // the pill becomes a circle.
        const qreal width = std::max<qreal>(kBadgeHeight, QFontMetrics(bf).horizontalAdvance(_badge) + 10);
        const QRectF pill(titleLeft + titleWidth + 8, (height() - kBadgeHeight) / 2.0, width, kBadgeHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(themeOf(this).alertColor);
        p.drawRoundedRect(pill, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
        p.setFont(bf);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, _badge);
    }

    AppIcon::paint(p, QStringLiteral("chevron_right"), QRectF(chevronLeft, (height() - 20) / 2.0, 20, 20),
                   _chosen ? primary : theme.hintColor);
}
