/*
 * Draws and drives the main tabs and the vertical rail that stacks them above a sign-out button. A
 * click travels from the item's release handler through its clicked signal to the rail's callback;
 * nothing is selected along the way, so the owner has to call setSelectedIndex to move the
 * highlight. State flows the other way through the setters, which store a value and ask for a
 * repaint. An item's index ties together its label, its icon file and its drawn fallback icon.
 */
#include "shared/widgets/desktop_nav_rail.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

QString tabBadgeText(qint64 count)
{
    // Negative counts also give an empty string, which paintEvent takes as no badge.
    if (count <= 0)
        return {};
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

const QStringList &mainTabLabels()
{
    // Built once on the first call, so the returned reference stays valid. The position in the
    // list is the tab index.
    static const QStringList labels{QStringLiteral("Kesto聊"), QStringLiteral("Kesto友"), QStringLiteral("Zorvin"),
                                    QStringLiteral("我的")};
    return labels;
}

MainTabItem::MainTabItem(int index, QString label, Style style, QWidget *parent)
    : QWidget(parent)
    , _index(index)
    , _label(std::move(label))
    , _style(style)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
    _highlight.setDuration(150);
    // The current value is kept in a member because both painting and the next fade start from it.
    connect(&_highlight, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _highlightValue = v.toReal();
        update();
    });
    // Only the rail style has a fixed size. A bar item can be given another width, so painting
    // works from width().
    if (style == Style::rail)
        setFixedSize(64, 64);
}

QSize MainTabItem::sizeHint() const
{
    return _style == Style::rail ? QSize(64, 64) : QSize(76, 64);
}

void MainTabItem::setSelected(bool selected)
{
    // Without this check, repeating the same state would restart the fade.
    if (selected == _selected)
        return;
    _selected = selected;
    _highlight.stop();
    // The fade starts from where the last one stood: an item deselected at 0.4 goes from 0.4 to 0
    // with no jump to 1. Only the highlight is animated; icon and label follow _selected at once.
    _highlight.setStartValue(_highlightValue);
    _highlight.setEndValue(selected ? 1.0 : 0.0);
    _highlight.start();
    update();
}

void MainTabItem::setBadgeCount(qint64 count)
{
    _badge = count;
    update();
}

void MainTabItem::setDot(bool dot)
{
    // The dot shows only while there is no badge text; paintEvent gives the badge precedence.
    _dot = dot;
    update();
}

void MainTabItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing after dragging off the item cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(_index);
}

void MainTabItem::paintIcon(QPainter &p, const QRectF &box, const QColor &color) const
{
    // Drawn icons: a bubble, two people, a compass and a person, filled when selected.
    p.save();
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(_selected ? QBrush(color) : Qt::NoBrush);
    // The inset keeps the 1.8 px stroke inside the box; a 24 px box leaves 20 by 20 to draw in.
    const QRectF b = box.adjusted(2, 2, -2, -2);
    switch (_index) {
    case 0: {
        QPainterPath path;
        path.addRoundedRect(b.adjusted(0, 1, 0, -4), 6, 6);
        path.moveTo(b.left() + 5, b.bottom() - 4);
        path.lineTo(b.left() + 3, b.bottom());
        path.lineTo(b.left() + 10, b.bottom() - 4);
        // Merges body and tail into one outline, so no stroke runs across the place where they
        // join.
        p.drawPath(path.simplified());
        break;
    }
    case 1:
        p.drawEllipse(QRectF(b.left() + 2, b.top() + 1, 9, 9));
        // Qt counts angles in sixteenths of a degree, so 180 * 16 is the upper half: the
        // shoulders.
        p.drawPie(QRectF(b.left(), b.top() + 11, 14, 14), 0, 180 * 16);
        // The second person stays an outline even when selected, which keeps the two figures
        // apart.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(b.left() + 11, b.top() + 3, 7, 7));
        p.drawArc(QRectF(b.left() + 10, b.top() + 12, 10, 10), 0, 180 * 16);
        break;
    case 2: {
        // The dial is never filled, since the needle has the same colour and would vanish in it.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(b);
        QPainterPath needle;
        const QPointF c = b.center();
        needle.moveTo(c + QPointF(5, -5));
        needle.lineTo(c + QPointF(1.5, 1.5));
        needle.lineTo(c + QPointF(-5, 5));
        needle.lineTo(c + QPointF(-1.5, -1.5));
        needle.closeSubpath();
        p.setBrush(color);
        p.drawPath(needle);
        break;
    }
    // Index 3 lands here, as does any index without a case of its own.
    default:
        p.drawEllipse(QRectF(b.center().x() - 5, b.top() + 1, 10, 10));
        p.drawPie(QRectF(b.left() + 1, b.top() + 12, b.width() - 2, 16), 0, 180 * 16);
        break;
    }
    p.restore();
}

void MainTabItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeExtension &ext = themeExt(this);
    const bool dark = ext.isDark;
    if (_style == Style::rail && _highlightValue > 0) {
        QColor h = ext.primaryColor;
        // The opacity follows the fade: 0.08 halfway, 0.16 when fully selected.
        h.setAlphaF(0.16 * _highlightValue);
        p.setPen(Qt::NoPen);
        p.setBrush(h);
        p.drawRoundedRect(QRectF(rect()).adjusted(6, 4, -6, -4), 12, 12);
    }
    const QRectF icon((width() - 24) / 2.0, 10, 24, 24);
    // "assets/icons/tab/" + name + "_Light.png" or ".png"; the selected name doubles the digit.
    const QString digit = QString::number(_index + 1);
    // The first tab in the light theme loads "1_Light.png", or "11_Light.png" when selected; the
    // dark theme drops the suffix.
    const QString name = _selected ? digit + digit : digit;
    const QPixmap asset(QStringLiteral(":/assets/icons/tab/%1%2.png").arg(name, dark ? QString() : QStringLiteral("_Light")));
    // A pixmap that could not be loaded is null, and the icon is then drawn by paintIcon.
    if (!asset.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(icon.toRect(), asset);
    } else {
        const QColor iconColor = _selected ? ext.primaryColor : ext.subTextColor;
        paintIcon(p, icon, iconColor);
    }

    // The label: bold in the accent gradient when selected, dimmed otherwise.
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(_selected);
    p.setFont(f);
    const QRectF labelBox(0, 38, width(), 18);
    if (_selected) {
        const QList<QColor> stops = AppThemes::accentGradient();
        QLinearGradient g(labelBox.topLeft(), labelBox.bottomLeft());
        // Spreads the stops evenly from 0 to 1; three stops land on 0, 0.5 and 1. A single stop
        // goes to 0, which avoids dividing by zero.
        for (int i = 0; i < stops.size(); ++i)
            g.setColorAt(stops.size() > 1 ? double(i) / (stops.size() - 1) : 0, stops[i]);
        p.setPen(QPen(QBrush(g), 1));
    } else {
        QColor c = ext.subTextColor;
        c.setAlphaF(0.8);
        p.setPen(c);
    }
    // One baseline for every item, taken from the regular weight: the bold selected label
    // (and a fallback font for its glyphs) would otherwise sit a pixel higher or lower.
    QFont regular = f;
    regular.setBold(false);
    const qreal baseline = labelBox.top() + QFontMetricsF(regular).ascent();
    const qreal labelWidth = QFontMetricsF(f).horizontalAdvance(_label);
    p.drawText(QPointF((width() - labelWidth) / 2, baseline), _label);

    // Badge over the icon's top-right corner.
    const QString text = badgeText();
    if (!text.isEmpty()) {
        QFont bf = font();
        bf.setPixelSize(10);
        bf.setBold(true);
        p.setFont(bf);
        // The 16 px minimum equals the pill's height, so a single narrow digit sits in a circle.
        const int w = std::max(16, QFontMetrics(bf).horizontalAdvance(text) + 8);
        // Over the icon's corner, but a wide count ("99+") moves left to stay inside the item.
        const qreal left = std::min<qreal>(icon.right() - 6, width() - w - 2);
        const QRectF pill(left, icon.top() - 6, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(themeOf(this).alertColor);
        p.drawRoundedRect(pill, 8, 8);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, text);
    } else if (_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(themeOf(this).alertColor);
        p.drawEllipse(QRectF(icon.right() - 3, icon.top() - 3, 8, 8));
    }
}

namespace {
// The power symbol at the rail's foot.
class SignOutButton final : public QWidget {
public:
    explicit SignOutButton(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(64, 56);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("退出登录"));
    }
    // A plain callback, because the class has no Q_OBJECT and so cannot declare a signal. While it
    // is empty, clicks do nothing.
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcon::paint(p, QStringLiteral("power_settings_new"), QRectF((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24),
                       themeExt(this).subTextColor);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};
} // namespace

DesktopNavRail::DesktopNavRail(int selectedIndex, std::function<void(int)> onTap, qint64 unreadCount, QWidget *parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("DesktopNavRail"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(4);
    // The loop index serves as label position and tab index at once, so the count must match
    // mainTabLabels().
    for (int i = 0; i < 4; ++i) {
        auto *item = new MainTabItem(i, mainTabLabels()[i], MainTabItem::Style::rail, this);
        connect(item, &MainTabItem::clicked, this, [this](int index) {
            if (_onTap)
                _onTap(index);
        });
        _items.append(item);
        column->addWidget(item);
    }
    // The stretch takes the spare height and pushes sign-out to the bottom.
    column->addStretch(1);
    auto *signOut = new SignOutButton(this);
    signOut->onClick = [this]() { emit signOutRequested(); };
    _signOut = signOut;
    column->addWidget(signOut);
    // These two calls come last because they need _items to be filled.
    setSelectedIndex(selectedIndex);
    setUnreadCount(unreadCount);
}

void DesktopNavRail::setSelectedIndex(int index)
{
    // An index that matches no item leaves every tab deselected.
    for (MainTabItem *item : _items)
        item->setSelected(item->index() == index);
}

void DesktopNavRail::setUnreadCount(qint64 count)
{
    // Relies on the constructor's order: the first item carries unread messages, the second the
    // contact badge.
    _items[0]->setBadgeCount(count);
}

void DesktopNavRail::setContactBadgeCount(qint64 count)
{
    _items[1]->setBadgeCount(count);
}
