/*
 * Lays out and paints one column of figure, title, hint and button by hand, with no child widgets.
 * setContent loads the picture; figure() then decides what stands on top, and the height helpers
 * measure the rest. Painting, hit testing and size hints all go through those helpers, so a change
 * to one measurement has to hold for all of them. Look is fixed at construction, while Content may
 * change at any time.
 */
#include "shared/widgets/empty_state.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/list_row_painting.h"
#include "shared/widgets/network_image_loader.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {

QColor colourOf(const EmptyState::Colour &colour, const QWidget &w)
{
    // An empty std::function would throw when called, hence the test before the call.
    return colour ? colour(w) : themeExt(&w).subTextColor;
}

} // namespace

EmptyState::Look EmptyState::searchHint()
{
    Look look;
    look.placement = Placement::upperThird;
    look.glyphColour = [](const QWidget &w) { return list_row_painting::withAlpha(themeExt(&w).subTextColor, 0.6); };
    // Top alignment inside a fixed 60 px box keeps the first line in place however many lines the
    // text wraps to.
    look.hint = {.margin = 16, .height = 60, .flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap};
    return look;
}

EmptyState::EmptyState(Look look, QWidget *parent)
    : QWidget(parent)
    , _look(std::move(look))
{
}

void EmptyState::setContent(Content content)
{
    // Equal content returns early, so a picture that failed to load is not tried again for the
    // same content.
    if (content == _content)
        return;
    const bool pictureChanged = content.picture != _content.picture;
    _content = std::move(content);
    if (pictureChanged) {
        // Cleared first, so an empty path or a failed load leaves a null image and figure() moves
        // on to the next choice.
        _picture = QImage();
        const QString &path = _content.picture;
        if (path.isEmpty()) {
        } else if (_look.pictureDecode.isValid()) {
            if (const std::optional<QImage> image = NetworkImageLoader::loadBundled(path, _look.pictureDecode))
                _picture = *image;
        } else {
            // The leading colon marks a Qt resource path; it is added only when the caller left it
            // out.
            _picture.load(path.startsWith(QLatin1Char(':')) ? path : QLatin1Char(':') + path);
        }
    }
    // With top placement the hints depend on the content, so the layout has to ask again.
    updateGeometry();
    update();
}

// The order is the precedence: a loaded picture, then a glyph, then the look's own drawing. A
// glyph therefore also stands in for a picture that failed.
EmptyState::Figure EmptyState::figure() const
{
    if (!_picture.isNull())
        return Figure::picture;
    if (!_content.glyph.isEmpty())
        return Figure::glyph;
    if (_look.fallback)
        return Figure::fallback;
    return Figure::none;
}

int EmptyState::figureHeight() const
{
    switch (figure()) {
    case Figure::picture:
    case Figure::fallback:
        return _look.pictureSide;
    case Figure::glyph:
        // A ring encloses the glyph, so its side is the height that counts when there is one.
        return _look.ringSide > 0 ? _look.ringSide : _look.glyphSide;
    case Figure::none:
        break;
    }
    return 0;
}

QFont EmptyState::fontOf(const Line &line) const
{
    return list_row_painting::pixelFont(font(), line.px, line.weight);
}

int EmptyState::lineHeight(const Line &line, const QString &text, int width) const
{
    // A fixed height wins over measuring, whatever the text or width.
    if (line.height > 0)
        return line.height;
    const QFontMetrics fm(fontOf(line));
    if (!(line.flags & Qt::TextWordWrap))
        return fm.height();
    // The 2000 px only gives the text room to wrap. qMax covers widths below the two margins: 20
    // px with margins of 16 would give -12.
    return fm.boundingRect(QRect(0, 0, qMax(0, width - 2 * line.margin), 2000), line.flags, text).height();
}

// Empty parts add neither height nor gap. For DesktopEmptyPanel with both texts set this is 120 +
// 16 for the figure, 24 + 8 for the title and 20 for the hint, 188 in all.
int EmptyState::columnHeight(int width) const
{
    int h = 0;
    if (figure() != Figure::none)
        h += figureHeight() + _look.figureGap;
    if (!_content.title.isEmpty())
        h += lineHeight(_look.title, _content.title, width) + _look.title.gap;
    if (!_content.hint.isEmpty())
        h += lineHeight(_look.hint, _content.hint, width) + _look.hint.gap;
    if (!_content.action.isEmpty())
        h += _look.button.height();
    return h;
}

qreal EmptyState::figureTop() const
{
    switch (_look.placement) {
    case Placement::centred:
        // A 188 px column in a 600 px widget starts at 206.
        return (height() - columnHeight(width())) / 2;
    case Placement::upperThird:
        return height() / 3 - 40;
    case Placement::aboveMiddle:
        // In a 600 px widget the figure's centre is at 240, so a 56 px glyph starts at 212.
        return height() / 2.0 - 60 - figureHeight() / 2.0;
    case Placement::top:
        break;
    }
    return 0;
}

int EmptyState::textTop() const
{
    const bool figured = figure() != Figure::none;
    const int below = figured ? _look.figureGap : 0;
    // Measured from the figure's centre: at 600 px with a 56 px glyph and a 12 px gap, 240 + 28 +
    // 12 gives 280. With no figure the text starts at 240 itself.
    if (_look.placement == Placement::aboveMiddle)
        return int(height() / 2.0 - 60) + figureHeight() / 2 + below;
    return int(figureTop()) + (figured ? figureHeight() : 0) + below;
}

QRect EmptyState::buttonRect() const
{
    // An empty rect contains no point, so without an action no click can trigger one.
    if (_content.action.isEmpty())
        return {};
    // Repeats the steps drawLine takes in paintEvent; the two must stay in line or the button
    // drifts from the text.
    int y = textTop();
    if (!_content.title.isEmpty())
        y += lineHeight(_look.title, _content.title, width()) + _look.title.gap;
    if (!_content.hint.isEmpty())
        y += lineHeight(_look.hint, _content.hint, width()) + _look.hint.gap;
    // Here the button ignores the text above it and keeps its distance from the middle.
    if (_look.placement == Placement::aboveMiddle)
        y = height() / 2 + 50;
    const QSize b = _look.button;
    return {width() / 2 - b.width() / 2, y, b.width(), b.height()};
}

bool EmptyState::hasHeightForWidth() const
{
    return _look.placement == Placement::top;
}

int EmptyState::heightForWidth(int width) const
{
    // Returns -1, Qt's value for no preference, in the other placements, where the column floats
    // in whatever height it gets.
    return _look.placement == Placement::top ? columnHeight(width) : -1;
}

QSize EmptyState::sizeHint() const
{
    if (_look.placement != Placement::top)
        return QWidget::sizeHint();
    return {minimumSizeHint().width(), columnHeight(width())};
}

QSize EmptyState::minimumSizeHint() const
{
    if (_look.placement != Placement::top)
        return QWidget::minimumSizeHint();
    // What a word-wrapped label asks for: its longest word, and the text on one line.
    int w = figure() == Figure::none ? 0 : figureHeight();
    int h = figure() == Figure::none ? 0 : figureHeight() + _look.figureGap;
    const auto add = [&](const Line &line, const QString &text) {
        if (text.isEmpty())
            return;
        const QFontMetrics fm(fontOf(line));
        // A zero-width box makes wrapping text break wherever it can, so the result is as wide as
        // the longest word.
        w = qMax(w, fm.boundingRect(QRect(0, 0, 0, 2000), line.flags, text).width() + 2 * line.margin);
        h += (line.height > 0 ? line.height : fm.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, 2000), line.flags, text).height())
            + line.gap;
    };
    add(_look.title, _content.title);
    add(_look.hint, _content.hint);
    if (!_content.action.isEmpty()) {
        w = qMax(w, _look.button.width());
        h += _look.button.height();
    }
    return {w, h};
}

void EmptyState::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const qreal top = figureTop();
    const int figureH = figureHeight();
    switch (figure()) {
    case Figure::picture:
        p.drawImage(QRect((w - _look.pictureSide) / 2, int(top), _look.pictureSide, _look.pictureSide), _picture);
        break;
    case Figure::fallback:
        _look.fallback(p, QRect((w - _look.pictureSide) / 2, int(top), _look.pictureSide, _look.pictureSide), *this);
        break;
    case Figure::glyph: {
        if (_look.ringSide > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(colourOf(_look.ringColour, *this));
            p.drawEllipse(QRectF((w - _look.ringSide) / 2.0, top, _look.ringSide, _look.ringSide));
        }
        const int side = _look.glyphSide;
        const QColor colour = colourOf(_look.glyphColour, *this);
        // Whole pixels come from integer division: in a 361 px widget a 56 px glyph starts at 152,
        // otherwise at 152.5.
        const QRectF box = _look.glyphOnWholePixels
            ? QRectF((w - side) / 2, int(top) + (figureH - side) / 2, side, side)
            : QRectF((w - side) / 2.0, top + (figureH - side) / 2.0, side, side);
        AppIcon::paint(p, _content.glyph, box, colour);
        break;
    }
    case Figure::none:
        break;
    }

    int y = textTop();
    // Moves y down past each line it draws, so title must come before hint. An empty text leaves y
    // alone.
    const auto drawLine = [&](const Line &line, const QString &text) {
        if (text.isEmpty())
            return;
        const int h = lineHeight(line, text, w);
        p.setPen(colourOf(line.colour, *this));
        p.setFont(fontOf(line));
        p.drawText(QRect(line.margin, y, w - 2 * line.margin, h), line.flags, text);
        y += h + line.gap;
    };
    drawLine(_look.title, _content.title);
    drawLine(_look.hint, _content.hint);

    if (!_content.action.isEmpty()) {
        const QRectF button = buttonRect();
        QLinearGradient g(button.topLeft(), button.topRight());
        const QList<QColor> colours = AppThemes::accentGradient();
        // A lone colour is placed at 0, as the division would otherwise be by zero.
        for (int i = 0; i < colours.size(); ++i)
            g.setColorAt(colours.size() == 1 ? 0 : qreal(i) / (colours.size() - 1), colours.at(i));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // Half the height makes the ends full semicircles.
        const qreal radius = button.height() / 2;
        p.drawRoundedRect(button, radius, radius);
        p.setPen(Qt::white);
        p.setFont(list_row_painting::pixelFont(font(), _look.buttonPx, QFont::DemiBold));
        p.drawText(button, Qt::AlignCenter, _content.action);
    }
}

void EmptyState::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && buttonRect().contains(event->position().toPoint()))
        emit actionTriggered();
}
