/*
 * Draws the shared parts of the sign-in screens in code, without image files. One painting routine
 * holds the line symbols; the icon helper runs it into a pixmap and the input box runs it straight
 * onto itself. The logo tile and the button face fill a rounded path with a gradient and centre
 * white text on it. Colours of the input box come from the palette on each paint, so a theme
 * change needs only a repaint.
 */
#include "features/auth/pages/sign_in_widgets.h"

#include "core/theme/app_themes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>

// Shapes are given as fractions of a centred square, so one set of numbers serves every size. A
// box that is not square is not stretched: 30 by 20 gives a 20 by 20 symbol with 5 free on the
// left and right.
void paintSignInSymbol(QPainter &p, SignInSymbol symbol, const QRectF &box, const QColor &color)
{
    // Pen, brush and render hint are changed below; the matching restore hands the caller's
    // painter back as it was, so no case may return early.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // Stroke width grows with the symbol but stops shrinking at 1.4: size 24 gives 2.0, while size
    // 12 would give 1.0 and is drawn with 1.4.
    QPen pen(color, std::max<qreal>(1.4, s / 12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto at = [&r](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    switch (symbol) {
    case SignInSymbol::phone:
        p.drawRoundedRect(QRectF(at(0.3, 0.1), at(0.7, 0.9)), s * 0.06, s * 0.06);
        p.drawLine(at(0.45, 0.78), at(0.55, 0.78));
        break;
    case SignInSymbol::lock:
        p.drawRoundedRect(QRectF(at(0.22, 0.45), at(0.78, 0.88)), s * 0.06, s * 0.06);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this is the upper half of the ellipse.
        p.drawArc(QRectF(at(0.33, 0.15), at(0.67, 0.65)), 0, 180 * 16);
        break;
    case SignInSymbol::shield: {
        QPainterPath path(at(0.5, 0.1));
        path.lineTo(at(0.82, 0.22));
        path.quadTo(at(0.82, 0.7), at(0.5, 0.9));
        path.quadTo(at(0.18, 0.7), at(0.18, 0.22));
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QList<QPointF>{at(0.38, 0.5), at(0.47, 0.6), at(0.64, 0.4)});
        break;
    }
    case SignInSymbol::eye:
    // Both eyes share the lid and pupil; the closed one only adds the slash. A quadratic curve
    // goes halfway to its control point, so the lid peaks at 0.3, not 0.1.
    case SignInSymbol::eyeClosed: {
        QPainterPath lid(at(0.1, 0.5));
        lid.quadTo(at(0.5, 0.1), at(0.9, 0.5));
        lid.quadTo(at(0.5, 0.9), at(0.1, 0.5));
        p.drawPath(lid);
        p.drawEllipse(r.center(), s * 0.12, s * 0.12);
        if (symbol == SignInSymbol::eyeClosed)
            p.drawLine(at(0.18, 0.82), at(0.82, 0.18));
        break;
    }
    case SignInSymbol::sun:
        p.drawEllipse(r.center(), s * 0.18, s * 0.18);
        // Eight rays, 45 degrees apart, start at 0.3 of the size and so leave a gap around the
        // disc of radius 0.18.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(r.center() + QPointF(std::cos(a), std::sin(a)) * s * 0.3,
                       r.center() + QPointF(std::cos(a), std::sin(a)) * s * 0.42);
        }
        break;
    case SignInSymbol::moon: {
        QPainterPath disc;
        disc.addEllipse(QRectF(at(0.15, 0.15), at(0.85, 0.85)));
        QPainterPath bite;
        bite.addEllipse(QRectF(at(0.38, 0.02), at(1.0, 0.64)));
        // The crescent is the one filled symbol: a disc minus a second disc shifted up and right.
        // The pen is switched off so that no outline thickens it.
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawPath(disc.subtracted(bite));
        break;
    }
    case SignInSymbol::refresh:
        // Starts at 60 degrees and sweeps 300, leaving the upper right open; the arrowhead sits at
        // the starting end.
        p.drawArc(QRectF(at(0.18, 0.18), at(0.82, 0.82)), 60 * 16, 300 * 16);
        p.drawPolyline(QList<QPointF>{at(0.62, 0.08), at(0.68, 0.24), at(0.52, 0.3)});
        break;
    case SignInSymbol::checkCircle:
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        p.drawPolyline(QList<QPointF>{at(0.3, 0.52), at(0.44, 0.66), at(0.7, 0.38)});
        break;
    case SignInSymbol::computer:
        p.drawRoundedRect(QRectF(at(0.1, 0.15), at(0.9, 0.7)), s * 0.05, s * 0.05);
        p.drawLine(at(0.5, 0.7), at(0.5, 0.85));
        p.drawLine(at(0.32, 0.87), at(0.68, 0.87));
        break;
    case SignInSymbol::scanner:
        // Each tuple is a corner and the signs that point inward from it. For (0.88, 0.12, -1, 1)
        // the bracket runs from (0.88, 0.34) through the corner to (0.66, 0.12).
        for (const auto &[x, y, dx, dy] : {std::tuple{0.12, 0.12, 1, 1}, std::tuple{0.88, 0.12, -1, 1},
                                            std::tuple{0.12, 0.88, 1, -1}, std::tuple{0.88, 0.88, -1, -1}})
            p.drawPolyline(QList<QPointF>{at(x, y + dy * 0.22), at(x, y), at(x + dx * 0.22, y)});
        p.drawLine(at(0.2, 0.5), at(0.8, 0.5));
        break;
    }
    p.restore();
}

QIcon signInIcon(SignInSymbol symbol, const QColor &color, int size)
{
    // Twice the pixels with a ratio of 2 keeps the icon sharp on dense screens: size 20 makes a 40
    // pixel map, still painted in 20 logical units.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintSignInSymbol(p, symbol, QRectF(0, 0, size, size), color);
    // Painting must be finished before the pixmap is handed to the icon.
    p.end();
    return QIcon(pm);
}

// Only configures the animation; the caller starts it. The lambda keeps a reference to angle, so
// that variable must live as long as the connection, which ends when w or turn is destroyed. 0 and
// 360 are the same position, so the loop restarts without a visible jump.
void setUpSpinTurn(QVariantAnimation &turn, QWidget *w, int &angle)
{
    turn.setStartValue(0);
    turn.setEndValue(360);
    turn.setDuration(1000);
    turn.setLoopCount(-1);
    QObject::connect(&turn, &QVariantAnimation::valueChanged, w, [w, &angle](const QVariant &v) {
        angle = v.toInt();
        w->update();
    });
}

QToolButton *signInTextButton(const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// ---- AppLogoMark

AppLogoMark::AppLogoMark(int size, int radius, QWidget *parent)
    : QWidget(parent)
    , _radius(radius)
{
    setFixedSize(size, size);
}

void AppLogoMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), _radius, _radius);
    QLinearGradient fill(0, 0, width(), height());
    const QList<QColor> accent = AppThemes::accentGradient();
    // value() yields an invalid colour when the list is shorter than three, where indexing would
    // be out of range.
    fill.setColorAt(0.0, accent.value(0));
    fill.setColorAt(0.5, accent.value(1));
    fill.setColorAt(1.0, accent.value(2));
    p.fillPath(tile, fill);
    QFont f = font();
    // The letter takes five ninths of the height, with a floor of 8: a tile of 72 gets 40 pixels.
    f.setPixelSize(std::max(8, height() * 5 / 9));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("O"));
}

// ---- GradientButtonFace

GradientButtonFace::GradientButtonFace(QString text, int height, int radius, QWidget *parent)
    : QWidget(parent)
    , _text(std::move(text))
    , _radius(radius)
{
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    // Mouse events pass through the face to the widget beneath it, so clicks have to be handled
    // there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GradientButtonFace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), _radius, _radius);
    QLinearGradient fill(0, 0, width(), 0);
    fill.setColorAt(0.0, QColor(0xFF56E37E));
    fill.setColorAt(0.5, QColor(0xFF3BC6D9));
    fill.setColorAt(1.0, QColor(0xFF3877FF));
    p.fillPath(shape, fill);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, _text);
}

// ---- SignInInputBox

SignInInputBox::SignInInputBox(SignInSymbol symbol, QLineEdit *field, int height, int radius, QWidget *trailing,
                               QWidget *parent)
    : QWidget(parent)
    , _symbol(symbol)
    , _radius(radius)
{
    setFixedHeight(height);
    // The box takes over the field, and below the trailing control if there is one, so both are
    // deleted with it. The field is used without a check and must not be null.
    field->setParent(this);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; lineedit-password-character: 8226; }"));
    auto *row = new QHBoxLayout(this);
    // The left margin clears the symbol, which is painted from 14 to 34, and leaves 10 before the
    // text.
    row->setContentsMargins(44, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(field, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0);
    }
}

void SignInInputBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkMode(this);
    const QColor text = palette().color(QPalette::WindowText);
    QColor fill = text;
    // A faint tint of the text colour works on light and dark backgrounds alike; dark mode gets
    // slightly more of it.
    fill.setAlphaF(dark ? 0.06 : 0.04);
    QColor border = text;
    border.setAlphaF(0.1);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // Insetting by half a pixel puts the 1 pixel border on whole pixels and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    QColor icon = text;
    icon.setAlphaF(0.55);
    paintSignInSymbol(p, _symbol, QRectF(14, (height() - 20) / 2.0, 20, 20), icon);
}
