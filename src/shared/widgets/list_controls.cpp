/*
 * Paints a group header, a settings row, a press-to-shrink button and a loading placeholder, and
 * turns left clicks into calls of the stored callbacks. A tap counts on release inside the widget;
 * the header also runs a timer from the press, and a long press that fired uses up the tap. Child
 * widgets are reparented and placed by hand on resize, without a layout. The button and the
 * placeholder are driven by animations whose valueChanged stores a number and then applies it to
 * the child or repaints.
 */
#include "shared/widgets/list_controls.h"

#include "core/theme/app_themes.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kLongPressMs = 500;

// Two strokes meet 2 units past c, making a mark 8 long and 4 deep; the caller's pen is restored.
void drawChevron(QPainter &p, const QPointF &c, const QColor &color, bool down)
{
    p.save();
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (down) {
        p.drawLine(c + QPointF(-4, -2), c + QPointF(0, 2));
        p.drawLine(c + QPointF(0, 2), c + QPointF(4, -2));
    } else {
        p.drawLine(c + QPointF(-2, -4), c + QPointF(2, 0));
        p.drawLine(c + QPointF(2, 0), c + QPointF(-2, 4));
    }
    p.restore();
}
} // namespace

FolderHeader::FolderHeader(QString title, int count, std::optional<int> total, bool expanded,
                           std::function<void()> onTap, std::function<void()> onLongPress, QWidget *parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _count(count)
    , _total(total)
    , _expanded(expanded)
    , _onTap(std::move(onTap))
    , _onLongPress(std::move(onLongPress))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
}

// A positive total shows even when nothing is counted: 0 of 10 gives "0/10", 3 with a total of 0
// gives "3", and 0 without a total gives "".
QString FolderHeader::counterText(int count, std::optional<int> total)
{
    if (total && *total > 0)
        return QStringLiteral("%1/%2").arg(count).arg(*total);
    return count > 0 ? QString::number(count) : QString();
}

void FolderHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppThemeExtension &ext = themeExt(this);
    drawChevron(p, QPointF(22, height() / 2.0), ext.subTextColor, _expanded);
    QFont f = font();
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    // The title stops 62 px before the right edge to leave room for the counter: at width 320 it
    // spans 38 to 258, and the counter ends at 304.
    p.drawText(QRect(38, 0, width() - 100, height()), Qt::AlignVCenter | Qt::AlignLeft, _title);
    p.setPen(ext.subTextColor);
    p.drawText(QRect(0, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignRight, counterText(_count, _total));
}

void FolderHeader::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared ahead of the early return, so a left press starts without the mark of an earlier
    // long press.
    _longPressed = false;
    if (!_onLongPress)
        return;
    _longPress = Clock::current().singleShot(std::chrono::milliseconds(kLongPressMs), [this]() {
        _longPress.reset();
        // Set before the callback, so that the release that follows is not taken for a tap as
        // well.
        _longPressed = true;
        if (_onLongPress)
            _onLongPress();
    });
}

void FolderHeader::mouseReleaseEvent(QMouseEvent *event)
{
    _longPress.reset();
    // Qt sends the release to the pressed widget even when the pointer has left it, so the rect
    // test lets the user slide off to cancel.
    if (event->button() == Qt::LeftButton && !_longPressed && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

SettingListTile::SettingListTile(QString title, std::function<void()> onTap, QWidget *leading, QString iconPath,
                                 QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _onTap(std::move(onTap))
    , _leading(leading)
    , _iconPath(std::move(iconPath))
    , _trailing(trailing)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(52);
    if (leading) {
        leading->setParent(this);
        // Clicks on the leading widget fall through to the tile; the trailing one keeps its mouse
        // events.
        leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (trailing)
        trailing->setParent(this);
}

QString SettingListTile::themedIconPath(const QString &path, bool dark)
{
    if (dark)
        return path;
    // "icons/bell.png" turns into "icons/bell_Light.png".
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return path;
    return path.left(dot) + QStringLiteral("_Light") + path.mid(dot);
}

QString SettingListTile::iconPathInUse() const
{
    return _iconPath.isEmpty() ? QString() : themedIconPath(_iconPath, isDarkMode(this));
}

void SettingListTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_leading) {
        // Width and height are capped separately: a 60x30 hint becomes 40x30, placed 11 px down in
        // a tile 52 high.
        const QSize s = _leading->sizeHint().boundedTo(QSize(40, 40));
        _leading->setGeometry(16, (height() - s.height()) / 2, s.width(), s.height());
    }
    if (_trailing) {
        const QSize s = _trailing->sizeHint();
        _trailing->setGeometry(width() - 16 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    }
}

void SettingListTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    int x = 16;
    if (_leading) {
        // QRect::right() is the last pixel inside, so a leading widget 40 wide ends at 55 and the
        // title starts at 67.
        x = _leading->geometry().right() + 12;
    } else if (!_iconPath.isEmpty()) {
        const QString path = iconPathInUse();
        QPixmap icon(path.startsWith(QLatin1Char(':')) ? path : QStringLiteral(":/") + path);
        if (!icon.isNull())
            p.drawPixmap(QRect(16, (height() - 22) / 2, 22, 22), icon);
        // The space is kept even when the icon does not load, so titles stay aligned.
        x = 16 + 22 + 12;
    }
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(x, 0, width() - x - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, _title);
    if (!_trailing)
        drawChevron(p, QPointF(width() - 22, height() / 2.0), themeExt(this).subTextColor, false);
}

void SettingListTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

BouncingButton::BouncingButton(QWidget *child, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , _child(child)
    , _onTap(std::move(onTap))
{
    if (child) {
        child->setParent(this);
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _controller.setDuration(kDurationMs);
    connect(&_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _scale = v.toReal();
        applyScale();
    });
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
}

QSize BouncingButton::sizeHint() const
{
    return _child ? _child->sizeHint() : QSize();
}

// Starts from the current scale, so a release during the shrinking turns back without a jump. The
// time follows the distance: from 0.97 to 1 takes about 100 * 0.03 / 0.05 = 60 ms.
void BouncingButton::animateTo(double target)
{
    _controller.stop();
    // At most 100 ms for the whole 0.95..1 span.
    _controller.setDuration(std::max(1, int(kDurationMs * std::abs(target - _scale) / (1 - kPressedScale))));
    _controller.setStartValue(_scale);
    _controller.setEndValue(target);
    _controller.start();
}

void BouncingButton::applyScale()
{
    if (!_child)
        return;
    // Worked out from the button's own size, so repeated calls do not add up: 200x40 at 0.95 puts
    // the child at (5, 1) with 190x38.
    const QSizeF s = QSizeF(size()) * _scale;
    _child->setGeometry(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s).toRect());
}

void BouncingButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyScale();
}

void BouncingButton::mousePressEvent(QMouseEvent *event)
{
    if (_onTap && event->button() == Qt::LeftButton)
        animateTo(kPressedScale);
}

void BouncingButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_onTap || event->button() != Qt::LeftButton)
        return;
    // Springs back wherever the pointer is released; only a release inside taps.
    animateTo(1.0);
    if (rect().contains(event->position().toPoint()))
        _onTap();
}

ShimmerWidget::ShimmerWidget(int width, int height, Shape shape, QWidget *parent)
    : QWidget(parent)
    , _shape(shape)
{
    setFixedSize(width, height);
    // The band reaches 0.3 widths to each side of the phase, so it lies wholly outside the widget
    // at both -1 and 2, and the loop's jump back to the start is not seen.
    _sweep.setStartValue(-1.0);
    _sweep.setEndValue(2.0);
    _sweep.setDuration(1500);
    _sweep.setLoopCount(-1);
    connect(&_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _phase = v.toReal();
        update();
    });
    _sweep.start();
}

void ShimmerWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkMode(this);
    const QColor base = dark ? AppThemes::darkTheme().cardColor : QColor(0xE6, 0xE8, 0xEE);
    const QColor light = dark ? QColor(0x4A, 0x4D, 0x68) : QColor(0xF6, 0xF7, 0xFA);
    // At width 100 and phase 0.5 the band runs from 20 to 80 with its peak at 50; beyond its ends
    // the gradient goes on in the base colour.
    QLinearGradient g(QPointF(width() * (_phase - 0.3), 0), QPointF(width() * (_phase + 0.3), 0));
    g.setColorAt(0, base);
    g.setColorAt(0.5, light);
    g.setColorAt(1, base);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    if (_shape == Shape::circle)
        p.drawEllipse(rect());
    else
        p.drawRoundedRect(rect(), 8, 8);
}
