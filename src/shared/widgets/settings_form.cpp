/*
 * Paints and lays out settings pages: cards of rows, with the rows drawing their own text, icons
 * and switches. A section stacks its tiles in a vertical layout whose top margin leaves room for
 * the title, then paints the card behind them and masks itself to the rounded outline. Tiles hold
 * their state in plain fields; setters skip equal values and otherwise ask for a repaint or a new
 * cursor. Taps are taken on mouse release and passed to the callback given by the owner. The two
 * free functions at the end draw the switch and exchange one widget of a page's layout.
 */
#include "shared/widgets/settings_form.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/list_row_painting.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The palette's text colour at 8% opacity, so borders and dividers suit light and dark themes
// alike.
QColor faint(const QWidget *w)
{
    QColor c = w->palette().color(QPalette::WindowText);
    c.setAlphaF(0.08);
    return c;
}

QColor subtle(const QWidget *w)
{
    return themeExt(w).subTextColor;
}

// Shared by titleHeight and the title's painting; a different font in one of them would make the
// reserved strip and the drawn text disagree.
QFont titleFont(const QWidget *w)
{
    QFont f = w->font();
    f.setPixelSize(13);
    return f;
}

} // namespace

// ---------------------------------------------------------------- section

SettingsSection::SettingsSection(QList<QWidget *> tiles, QWidget *parent)
    : SettingsSection(QString(), std::move(tiles), parent)
{
}

SettingsSection::SettingsSection(QString title, QList<QWidget *> tiles, QWidget *parent)
    : QWidget(parent)
    , _title(std::move(title))
{
    // A layout, so that a tile shown, hidden or grown moves the ones below it and resizes the card.
    _column = new QVBoxLayout(this);
    // The top margin keeps the tiles below the title strip and matches the top of cardRect.
    _column->setContentsMargins(0, titleHeight(), 0, 0);
    _column->setSpacing(0);
    for (QWidget *tile : tiles)
        addTile(tile);
}

void SettingsSection::addTile(QWidget *tile)
{
    // The list's order must match the layout's order, because the dividers are placed by walking
    // the list.
    _tiles.append(tile);
    _column->addWidget(tile);
}

int SettingsSection::titleHeight() const
{
    // 16 above the text and 6 below it: a font height of 17 gives 39. paintEvent subtracts the
    // same 22 to get the text's height back, so these numbers change together.
    return _title.isEmpty() ? 0 : 16 + QFontMetrics(titleFont(this)).height() + 6;
}

QRect SettingsSection::cardRect() const
{
    return rect().adjusted(0, titleHeight(), 0, 0);
}

void SettingsSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The tiles' corners are cut to the card's.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(cardRect()), kRadius, kRadius);
    QRegion mask(clip.toFillPolygon().toPolygon());
    // The title strip lies outside the card's outline, so without this the mask would cut the
    // title away.
    if (titleHeight() > 0)
        mask += QRect(0, 0, width(), titleHeight());
    setMask(mask);
}

void SettingsSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_title.isEmpty()) {
        p.setFont(titleFont(this));
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(QRect(20, 16, width() - 40, titleHeight() - 22), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(_title, Qt::ElideRight, width() - 40));
    }
    const AppTheme &theme = isDarkMode(this) ? AppThemes::darkTheme() : AppThemes::lightTheme();
    p.setPen(QPen(faint(this), 1));
    p.setBrush(theme.cardColor);
    // The half-pixel inset centres the 1-pixel border on whole pixels and keeps it inside the
    // mask.
    p.drawRoundedRect(QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.setPen(QPen(faint(this), 0.5));
    const QWidget *above = nullptr;
    for (const QWidget *tile : _tiles) {
        // isHidden tells whether the tile itself was hidden, whatever the state of its parents.
        // Skipping it without touching above joins its neighbours: with the middle one of three
        // tiles hidden, a single divider is drawn, right below the first.
        if (tile->isHidden())
            continue;
        if (above) {
            const int y = above->geometry().bottom() + 1;
            p.drawLine(QPointF(kDividerIndent, y), QPointF(width(), y));
        }
        above = tile;
    }
}

// ---------------------------------------------------------------- tiles

SettingsTile::SettingsTile(QString title, std::function<void()> onTap, Options options, bool chevron,
                           QWidget *parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _options(std::move(options))
    , _chevron(chevron)
{
    // Goes through the setter so that the cursor fits the callback from the start.
    setOnTap(std::move(onTap));
    setMinimumHeight(sizeHint().height());
    setAccessibleName(_title);
}

QSize SettingsTile::sizeHint() const
{
    // 72 leaves room for the two subtitle lines, which paintEvent draws down to 68.
    return {320, _options.subtitle.isEmpty() ? 52 : 72};
}

void SettingsTile::setValue(const QString &value)
{
    if (value == _options.value)
        return;
    _options.value = value;
    update();
}

void SettingsTile::setSubtitle(const QString &subtitle)
{
    if (subtitle == _options.subtitle)
        return;
    // True when a subtitle appears as well as when it goes. A change from one text to another
    // keeps the height, so a repaint is enough and the layout is left alone.
    const bool grows = subtitle.isEmpty() != _options.subtitle.isEmpty();
    _options.subtitle = subtitle;
    if (grows) {
        setMinimumHeight(sizeHint().height());
        updateGeometry();
    }
    update();
}

void SettingsTile::setOnTap(std::function<void()> onTap)
{
    // An empty function makes the tile inert: it shows the plain arrow and a release does nothing.
    _onTap = std::move(onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The row is filled from the right, and right is the edge still free. At width 320 it starts
    // at 304; a chevron moves it to 282 and a trailing icon to 258. The title and subtitle get
    // what remains from 16 on, here 242 if there is no value.
    int right = width() - 16;
    if (_chevron) {
        AppIcon::paint(p, QStringLiteral("chevron_right"), QRectF(right - 18, (height() - 18) / 2.0, 18, 18),
                       subtle(this));
        right -= 22;
    }
    if (!_options.trailingIcon.isEmpty()) {
        AppIcon::paint(p, _options.trailingIcon, QRectF(right - 18, (height() - 18) / 2.0, 18, 18), subtle(this));
        right -= 24;
    }
    if (!_options.value.isEmpty()) {
        p.setFont(list_row_painting::pixelFont(font(), 14));
        // Elided first and measured afterwards, so a short value takes just its own width and
        // leaves the rest to the title.
        const QString shown = p.fontMetrics().elidedText(_options.value, Qt::ElideRight, kValueWidth);
        const int valueWidth = p.fontMetrics().horizontalAdvance(shown);
        p.setPen(subtle(this));
        p.drawText(QRect(right - valueWidth, 0, valueWidth, height()), Qt::AlignVCenter | Qt::AlignRight, shown);
        right -= valueWidth + 8;
    }
    const int left = 16;
    // On a very narrow tile the parts on the right can pass the left margin; the text width then
    // becomes 0 instead of negative.
    const int textWidth = std::max(0, right - left);
    p.setPen(_options.titleColor.isValid() ? _options.titleColor : palette().color(QPalette::WindowText));
    p.setFont(list_row_painting::pixelFont(font(), 15));
    if (_options.subtitle.isEmpty()) {
        p.drawText(QRect(left, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(_title, Qt::ElideRight, textWidth));
        return;
    }
    p.drawText(QRect(left, 10, textWidth, 22), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(_title, Qt::ElideRight, textWidth));
    p.setFont(list_row_painting::pixelFont(font(), 13));
    p.setPen(subtle(this));
    // Two lines at most: the second one ends in an ellipsis when the text goes on.
    const QFontMetrics fm = p.fontMetrics();
    // The subtitle is split into its two lines by hand below, so its own line breaks become
    // spaces.
    const QString text = QString(_options.subtitle).replace(QLatin1Char('\n'), QLatin1Char(' '));
    int cut = int(text.size());
    // Drops one character at a time from the end until the head fits, so the break may fall inside
    // a word. What was dropped goes on the second line; if the whole text fits, that line is empty
    // and isn't drawn.
    while (cut > 0 && fm.horizontalAdvance(text.left(cut)) > textWidth)
        --cut;
    const QString first = text.left(cut);
    const QString second = fm.elidedText(text.mid(cut), Qt::ElideRight, textWidth);
    p.drawText(QRect(left, 34, textWidth, 17), Qt::AlignVCenter | Qt::AlignLeft, first);
    if (!second.isEmpty())
        p.drawText(QRect(left, 51, textWidth, 17), Qt::AlignVCenter | Qt::AlignLeft, second);
}

void SettingsTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the tile cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

SettingsNavigationTile::SettingsNavigationTile(QString title, std::function<void()> onTap, Options options,
                                               QWidget *parent)
    : SettingsTile(std::move(title), std::move(onTap), std::move(options), true, parent)
{
}

SettingsValueTile::SettingsValueTile(QString title, Options options, std::function<void()> onTap, QWidget *parent)
    : SettingsTile(std::move(title), std::move(onTap), std::move(options), false, parent)
{
}

// ---------------------------------------------------------------- switch

SettingsSwitchTile::SettingsSwitchTile(QString title, bool checked, std::function<void(bool)> onChanged,
                                       QColor titleColor, QColor dividerColor, bool showDivider, QWidget *parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _checked(checked)
    , _onChanged(std::move(onChanged))
    , _titleColor(titleColor)
    , _dividerColor(dividerColor)
    , _showDivider(showDivider)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(52);
    setAccessibleName(_title);
}

void SettingsSwitchTile::setChecked(bool checked)
{
    // Changing the value from here doesn't call _onChanged, so an owner may call it from within
    // that callback without starting a loop.
    if (checked == _checked)
        return;
    _checked = checked;
    update();
}

void SettingsSwitchTile::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    // No repaint is needed, since painting doesn't depend on _busy.
    setCursor(busy ? Qt::BusyCursor : Qt::PointingHandCursor);
}

void SettingsSwitchTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(_titleColor.isValid() ? _titleColor : palette().color(QPalette::WindowText));
    // The title ends at width - 74 and the switch begins at width - 62, which leaves a gap of 12.
    // The title isn't elided.
    p.drawText(QRect(16, 0, width() - 90, height()), Qt::AlignVCenter | Qt::AlignLeft, _title);
    paintSettingsSwitch(p, QRectF(width() - 16 - 46, (height() - 26) / 2.0, 46, 26), _checked, this);
    if (_showDivider) {
        p.setPen(QPen(_dividerColor.isValid() ? _dividerColor : faint(this), 0.5));
        p.drawLine(QPointF(16, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

void SettingsSwitchTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_busy && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onChanged)
        _onChanged(!_checked);
}

void replaceFormPart(QBoxLayout *layout, QWidget *&part, QWidget *replacement)
{
    if (part) {
        // replaceWidget hands back the old layout item, which the caller then owns; deleting it
        // leaves the widget itself alive.
        delete layout->replaceWidget(part, replacement);
        part->hide();
        // Deferred, so that a part whose own event handler led to this call isn't destroyed while
        // that handler still runs. Hiding it first takes it off the screen meanwhile.
        part->deleteLater();
    } else {
        layout->insertWidget(0, replacement);
    }
    // part is a reference to the caller's pointer; updating it lets the next call find the widget
    // that now stands in the layout.
    part = replacement;
    part->show();
}

void paintSettingsSwitch(QPainter &p, const QRectF &track, bool on, const QWidget *context)
{
    const AppThemeExtension &ext = themeExt(context);
    QColor off = ext.subTextColor;
    off.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? ext.primaryColor : off);
    p.drawRoundedRect(track, 13, 13);
    p.setBrush(Qt::white);
    // The thumb is 22 wide with a gap of 2 around it: on a track from 0 to 46 it covers 22 to 44
    // when on and 2 to 24 when off.
    const double x = on ? track.right() - 24 : track.left() + 2;
    p.drawEllipse(QRectF(x, track.top() + 2, 22, 22));
}
