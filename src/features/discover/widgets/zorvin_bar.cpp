/*
 * Draws a bar of fixed height whose look follows one opacity value: as the ground turns solid, the
 * dark discs behind the buttons fade out and the ink may change colour. The setters store a value
 * and ask for a repaint only if it changed. Painting and clicks both take their places from the
 * same rectangle methods, which are worked out from the current width, so nothing has to be laid
 * out again after a resize.
 */
#include "features/discover/widgets/zorvin_bar.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kEdge = 10;
constexpr int kGap = 8;

} // namespace

ZorvinBar::ZorvinBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    setToolTip(QString());
}

void ZorvinBar::setTitle(const QString &title)
{
    if (_title == title)
        return;
    _title = title;
    update();
}

void ZorvinBar::setAction(Action action)
{
    if (_action == action)
        return;
    _action = action;
    update();
}

void ZorvinBar::setDot(bool dot)
{
    if (_dot == dot)
        return;
    _dot = dot;
    update();
}

// Expects 0 to 1, as paintEvent uses it directly as the ground's alpha. The comparison spares
// repaints while the value stays at one end during scrolling.
void ZorvinBar::setOpacity(double opacity)
{
    if (_opacity == opacity)
        return;
    _opacity = opacity;
    update();
}

QRect ZorvinBar::backRect() const
{
    return QRect(kEdge, (kHeight - kButton) / 2, kButton, kButton);
}

QRect ZorvinBar::actionRect() const
{
    if (_action == Action::none)
        return {};
    // In a bar 400 wide this starts at 400 - 10 - 36 = 354, and refreshRect at 310, which leaves
    // the gap of 8 between them.
    return QRect(width() - kEdge - kButton, (kHeight - kButton) / 2, kButton, kButton);
}

QRect ZorvinBar::refreshRect() const
{
    // The action's place stays taken in one-user mode, so refresh stands in one spot.
    return QRect(width() - kEdge - 2 * kButton - kGap, (kHeight - kButton) / 2, kButton, kButton);
}

QColor ZorvinBar::inkColor() const
{
    if (!isDarkMode(this) && _opacity > 0.5)
        return themeOf(this).largeBodyColor;
    return Qt::white;
}

void ZorvinBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The theme's colours are read while painting and not stored, so a repaint is all a theme
    // change needs.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

void ZorvinBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkMode(this);
    QColor ground = themeOf(this).pageBackground;
    ground.setAlphaF(_opacity);
    p.fillRect(rect(), ground);

    const QColor ink = inkColor();
    // Fades against the ground: alpha 102 when the bar is clear, 51 at half, 0 when solid. Over a
    // picture the icons need the disc, on the page's colour they don't.
    const QColor disc(0, 0, 0, int(255 * (1 - _opacity) * 0.4));
    const auto button = [&](const QRect &box) {
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(QRectF(box));
    };
    button(backRect());
    AppIcon::paint(p, QStringLiteral("arrow_back_ios_new"), QRectF(backRect()).adjusted(9, 9, -9, -9), ink);
    button(refreshRect());
    AppIcon::paint(p, QStringLiteral("refresh"), QRectF(refreshRect()).adjusted(8, 8, -8, -8), ink);
    if (_action == Action::bell) {
        button(actionRect());
        AppIcon::paint(p, QStringLiteral("notifications_none"), QRectF(actionRect()).adjusted(8, 8, -8, -8), ink);
        if (_dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xff3b30));
            // Lies inside the button's top-right corner, 24 to 32 across and 5 to 13 down, over
            // the icon drawn before it.
            p.drawEllipse(QRectF(actionRect().right() - 11, actionRect().top() + 5, 8, 8));
        }
    } else if (_action == Action::camera) {
        button(actionRect());
        const QString name = dark ? QStringLiteral("camera_white.png") : QStringLiteral("camera_black.png");
        QPixmap camera(QStringLiteral(":/assets/images/zorvin/") + name);
        const QRect box = actionRect().adjusted(8, 8, -8, -8);
        if (!camera.isNull()) {
            // Tinted like the other icons of the bar.
            QPixmap tinted(camera.size());
            tinted.fill(Qt::transparent);
            QPainter t(&tinted);
            t.drawPixmap(0, 0, camera);
            // SourceIn keeps the picture's alpha and replaces its colour with the ink. It needs a
            // pixmap of its own: on the bar itself the ground would count as the shape to fill.
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            t.fillRect(tinted.rect(), ink);
            // The painter has to let go of the pixmap before it is drawn.
            t.end();
            p.drawPixmap(box, tinted);
        }
    }

    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    // The title takes what is left between back and refresh: in a bar 400 wide it starts at 57 and
    // is 310 - 8 - 57 = 245 wide.
    const int left = backRect().right() + kGap + 4;
    const QRect titleBox(left, 0, refreshRect().left() - kGap - left, kHeight);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(_title, Qt::ElideRight, titleBox.width()));
}

void ZorvinBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (backRect().contains(at))
        emit backTapped();
    else if (refreshRect().contains(at))
        emit refreshTapped();
    else if (actionRect().contains(at))
        emit actionTapped();
}
