/*
 * Paints single tabs, each a title with a short bar under it while selected, and lines them up in
 * a header of equal columns. A tap travels up as a signal: the tab emits tapped, and the header
 * sends it on with the tab's index. Nothing is selected by the tap itself; the selection changes
 * when the owner calls setSelected on the header, which passes it to the tabs.
 */
#include "shared/widgets/tab_page_header.h"

#include "core/theme/app_themes.h"
#include "shared/widgets/list_row_painting.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

UnderlineTab::UnderlineTab(const Look &look, QWidget *parent)
    : QWidget(parent)
    , _look(look)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(_look.height);
    // Without a grow time _grow stays null and _barShown keeps its initial 1, so the bar is drawn
    // at full width.
    if (_look.growMs > 0) {
        _grow = new QVariantAnimation(this);
        _grow->setDuration(_look.growMs);
        _grow->setStartValue(0.0);
        _grow->setEndValue(1.0);
        connect(_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _barShown = v.toDouble();
            update();
        });
    }
}

void UnderlineTab::setTitle(const QString &title)
{
    _title = title;
    setAccessibleName(_title);
    update();
}

void UnderlineTab::setSelected(bool selected)
{
    // Setting the same state again must not restart the growth, as the header calls this on all
    // its tabs whenever one is chosen.
    if (_grow) {
        if (selected == _selected)
            return;
        // A tab selected before it is shown starts with its whole bar.
        _grow->stop();
        // A visible tab starts from 0 and lets the animation widen the bar. The 0 given to a
        // deselected tab doesn't show, since paintEvent leaves out the bar of an unselected one.
        _barShown = selected && !isVisible() ? 1 : 0;
        if (selected && isVisible())
            _grow->start();
    }
    _selected = selected;
    update();
}

void UnderlineTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = themeOf(this);
    QColor ink = theme.inkColor;
    if (_look.bodyInks)
        ink = _selected ? theme.largeBodyColor : theme.ext.subTextColor;
    else if (!_selected)
        ink.setAlphaF(_look.idleAlpha);
    p.setPen(ink);
    p.setFont(list_row_painting::pixelFont(font(), _look.fontPx, _selected ? _look.selectedWeight : QFont::Normal));
    p.drawText(QRect(0, 0, width(), _look.textHeight), Qt::AlignCenter, _title);
    if (!_selected || _barShown <= 0)
        return;
    // Half way through the growth a 32 px bar is 16 px wide and starts 8 px left of the middle, so
    // it widens to both sides.
    const qreal w = _look.barWidth * _barShown;
    const QRectF bar(width() / 2.0 - w / 2, _look.barTop, w, _look.barHeight);
    QLinearGradient accent(bar.topLeft(), bar.topRight());
    if (_look.primaryBar) {
        accent.setColorAt(0, theme.ext.primaryColor.lighter(130));
        accent.setColorAt(1, theme.ext.primaryColor);
    } else {
        const QList<QColor> colors = AppThemes::accentGradient();
        // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour is put at 0,
        // which avoids dividing by zero.
        for (int i = 0; i < colors.size(); ++i)
            accent.setColorAt(colors.size() == 1 ? 0 : qreal(i) / (colors.size() - 1), colors.at(i));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(bar, _look.barHeight / 2, _look.barHeight / 2);
}

void UnderlineTab::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the tab before its release is no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

TabPageHeader::TabPageHeader(const UnderlineTab::Look &look, const QStringList &titles, QWidget *parent)
    : QWidget(parent)
    , _row(new QHBoxLayout(this))
{
    _row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < titles.size(); ++i) {
        auto *tab = new UnderlineTab(look, this);
        tab->setTitle(titles.at(i));
        connect(tab, &UnderlineTab::tapped, this, [this, i]() { emit tapped(i); });
        _tabs << tab;
        _row->addWidget(tab, 1);
    }
}

void TabPageHeader::setTitle(int index, const QString &title)
{
    // tab() gives null for an index out of range, so such a call does nothing.
    if (UnderlineTab *t = tab(index))
        t->setTitle(title);
}

void TabPageHeader::setSelected(int index)
{
    // An index that matches no tab, such as -1, leaves them all unselected.
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs.at(i)->setSelected(i == index);
}

QString TabPageHeader::title(int index) const
{
    const UnderlineTab *t = tab(index);
    return t ? t->title() : QString();
}
