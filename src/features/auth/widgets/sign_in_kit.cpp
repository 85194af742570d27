#include "features/auth/widgets/sign_in_kit.h"

#include "core/theme/app_themes.h"
#include "shared/widgets/overlay_layer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace signin {

namespace {

QLinearGradient accentAcross(const QPointF &from, const QPointF &to)
{
    QLinearGradient g(from, to);
    const QList<QColor> stops = AppThemes::accentGradient();
    for (int i = 0; i < stops.size(); ++i)
        g.setColorAt(stops.size() == 1 ? 0.0 : double(i) / double(stops.size() - 1), stops.at(i));
    return g;
}

} // namespace

void paintSymbol(QPainter &p, Symbol symbol, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    QPen pen(color, std::max<qreal>(1.4, s / 12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto at = [&r](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    switch (symbol) {
    case Symbol::phone:
        p.drawRoundedRect(QRectF(at(0.3, 0.1), at(0.7, 0.9)), s * 0.06, s * 0.06);
        p.drawLine(at(0.45, 0.78), at(0.55, 0.78));
        break;
    case Symbol::lock:
        p.drawRoundedRect(QRectF(at(0.22, 0.45), at(0.78, 0.88)), s * 0.06, s * 0.06);
        p.drawArc(QRectF(at(0.33, 0.15), at(0.67, 0.65)), 0, 180 * 16);
        break;
    case Symbol::shield: {
        QPainterPath path(at(0.5, 0.1));
        path.lineTo(at(0.82, 0.22));
        path.quadTo(at(0.82, 0.7), at(0.5, 0.9));
        path.quadTo(at(0.18, 0.7), at(0.18, 0.22));
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QList<QPointF>{at(0.38, 0.5), at(0.47, 0.6), at(0.64, 0.4)});
        break;
    }
    case Symbol::gift:
        p.drawRect(QRectF(at(0.2, 0.45), at(0.8, 0.88)));
        p.drawRect(QRectF(at(0.14, 0.32), at(0.86, 0.45)));
        p.drawLine(at(0.5, 0.32), at(0.5, 0.88));
        p.drawArc(QRectF(at(0.3, 0.14), at(0.5, 0.34)), 0, 200 * 16);
        p.drawArc(QRectF(at(0.5, 0.14), at(0.7, 0.34)), -20 * 16, 200 * 16);
        break;
    case Symbol::eye:
    case Symbol::eyeClosed: {
        QPainterPath lid(at(0.1, 0.5));
        lid.quadTo(at(0.5, 0.1), at(0.9, 0.5));
        lid.quadTo(at(0.5, 0.9), at(0.1, 0.5));
        p.drawPath(lid);
        p.drawEllipse(r.center(), s * 0.12, s * 0.12);
        if (symbol == Symbol::eyeClosed)
            p.drawLine(at(0.18, 0.82), at(0.82, 0.18));
        break;
    }
    case Symbol::sun:
        p.drawEllipse(r.center(), s * 0.18, s * 0.18);
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(r.center() + QPointF(std::cos(a), std::sin(a)) * s * 0.3,
                       r.center() + QPointF(std::cos(a), std::sin(a)) * s * 0.42);
        }
        break;
    case Symbol::moon: {
        QPainterPath disc;
        disc.addEllipse(QRectF(at(0.15, 0.15), at(0.85, 0.85)));
        QPainterPath bite;
        bite.addEllipse(QRectF(at(0.38, 0.02), at(1.0, 0.64)));
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawPath(disc.subtracted(bite));
        break;
    }
    case Symbol::refresh:
        p.drawArc(QRectF(at(0.18, 0.18), at(0.82, 0.82)), 60 * 16, 300 * 16);
        p.drawPolyline(QList<QPointF>{at(0.62, 0.08), at(0.68, 0.24), at(0.52, 0.3)});
        break;
    case Symbol::checkCircle:
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        p.drawPolyline(QList<QPointF>{at(0.3, 0.52), at(0.44, 0.66), at(0.7, 0.38)});
        break;
    case Symbol::computer:
        p.drawRoundedRect(QRectF(at(0.1, 0.15), at(0.9, 0.7)), s * 0.05, s * 0.05);
        p.drawLine(at(0.5, 0.7), at(0.5, 0.85));
        p.drawLine(at(0.32, 0.87), at(0.68, 0.87));
        break;
    case Symbol::scanner:
        for (const auto &[x, y, dx, dy] : {std::tuple{0.12, 0.12, 1, 1}, std::tuple{0.88, 0.12, -1, 1},
                                            std::tuple{0.12, 0.88, 1, -1}, std::tuple{0.88, 0.88, -1, -1}})
            p.drawPolyline(QList<QPointF>{at(x, y + dy * 0.22), at(x, y), at(x + dx * 0.22, y)});
        p.drawLine(at(0.2, 0.5), at(0.8, 0.5));
        break;
    }
    p.restore();
}

QIcon symbolIcon(Symbol symbol, const QColor &color, int size)
{
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintSymbol(p, symbol, QRectF(0, 0, size, size), color);
    p.end();
    return QIcon(pm);
}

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

// ---- LogoMark

void paintLogo(QPainter &p, const QRectF &tile, qreal radius, int letterPixelSize)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);
    p.fillPath(shape, accentAcross(tile.topLeft(), tile.bottomRight()));
    QFont f = p.font();
    f.setPixelSize(letterPixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(tile, Qt::AlignCenter, QStringLiteral("O"));
    p.restore();
}

LogoMark::LogoMark(int size, int radius, QWidget *parent)
    : QWidget(parent)
    , _radius(radius)
{
    setFixedSize(size, size);
}

void LogoMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintLogo(p, QRectF(rect()), _radius, std::max(8, height() * 5 / 9));
}

// ---- InputBox

QLineEdit *field(const QString &hint, QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setPlaceholderText(hint);
    return f;
}

InputBox::InputBox(Symbol symbol, QLineEdit *field, int height, int radius, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , _symbol(symbol)
    , _radius(radius)
{
    setFixedHeight(height);
    field->setParent(this);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; lineedit-password-character: 8226; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(44, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(field, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0);
    }
}

void InputBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkMode(this);
    const QColor text = palette().color(QPalette::WindowText);
    QColor fill = text;
    fill.setAlphaF(dark ? 0.06 : 0.04);
    QColor border = text;
    border.setAlphaF(0.1);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    QColor icon = text;
    icon.setAlphaF(0.55);
    paintSymbol(p, _symbol, QRectF(14, (height() - 20) / 2.0, 20, 20), icon);
}

// ---- GradientButton

GradientButton::GradientButton(const QString &text, int height, int radius, QWidget *parent)
    : QPushButton(text, parent)
    , _radius(radius)
{
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
}

void GradientButton::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    if (busy)
        _spinTimer = startTimer(80);
    else if (_spinTimer) {
        killTimer(_spinTimer);
        _spinTimer = 0;
    }
    update();
}

void GradientButton::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == _spinTimer) {
        _angle = (_angle + 30) % 360;
        update();
    }
}

void GradientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = rect();
    if (isDown())
        box = QRectF(box.center() - QPointF(box.width() * 0.475, box.height() * 0.475),
                     QSizeF(box.width() * 0.95, box.height() * 0.95));
    p.setOpacity(isEnabled() || _busy ? 1.0 : 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(accentAcross(box.topLeft(), box.topRight()));
    const qreal r = std::min<qreal>(_radius, box.height() / 2);
    p.drawRoundedRect(box, r, r);
    if (_busy) {
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF spin(box.center() - QPointF(9, 9), QSizeF(18, 18));
        p.drawArc(spin, -_angle * 16, 270 * 16);
        return;
    }
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text());
}

// ---- text buttons

QToolButton *textButton(const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton *linkButton(const QString &text, QWidget *parent)
{
    QToolButton *b = textButton(text, parent);
    // The disabled group is left to the theme, so a countdown shows its placeholder grey.
    const QColor primary = AppThemes::darkTheme().primaryColor;
    QPalette pal = b->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::ButtonText, primary);
        pal.setColor(group, QPalette::WindowText, primary);
    }
    b->setPalette(pal);
    return b;
}

// ---- EyeButton

EyeButton::EyeButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setIconSize(QSize(20, 20));
    setCursor(Qt::PointingHandCursor);
    refresh();
}

void EyeButton::setPasswordHidden(bool hidden)
{
    _passwordHidden = hidden;
    refresh();
}

void EyeButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void EyeButton::refresh()
{
    setIcon(symbolIcon(_passwordHidden ? Symbol::eyeClosed : Symbol::eye, themeExt(this).subTextColor));
}

// ---- AgreementTick

AgreementTick::AgreementTick(QWidget *parent)
    : QToolButton(parent)
{
    setCheckable(true);
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
}

void AgreementTick::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(themeExt(this).primaryColor);
        p.drawEllipse(r);
        QPen pen(Qt::white, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawPolyline(QList<QPointF>{QPointF(4.5, 9), QPointF(7.5, 12), QPointF(13.5, 6)});
    } else {
        QColor ring = palette().color(QPalette::WindowText);
        ring.setAlphaF(0.4);
        p.setPen(QPen(ring, 1.2));
        p.drawEllipse(r);
    }
}

// ---- form helpers

OverlayEntry *showLoadingCover(QWidget *context, const QString &text)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        return nullptr;
    auto *holder = new QWidget;
    auto *outer = new QVBoxLayout(holder);
    outer->setAlignment(Qt::AlignCenter);
    auto *card = new QLabel(text);
    card->setTextFormat(Qt::PlainText);
    card->setAlignment(Qt::AlignCenter);
    card->setMinimumSize(140, 80);
    card->setStyleSheet(QStringLiteral("QLabel { background: palette(base); border-radius: 12px; padding: 16px; }"));
    outer->addWidget(card);
    OverlayEntry::Options o;
    o.barrierDismissible = false;
    o.shadow = false;
    return layer->showCover(holder, o);
}

NarrowColumn narrowColumn()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    column->setMaximumWidth(kNarrowMaxWidth);
    centre->addWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(28, 0, 28, 24);
    col->setSpacing(16);
    return {scroll, content, col};
}

void addBrandHeader(QVBoxLayout *col)
{
    col->addWidget(new LogoMark(80, 18), 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Orvane"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(18);
    title->setFont(tf);
    col->addWidget(title, 0, Qt::AlignHCenter);
    col->addSpacing(12);
}

QLineEdit *addPhoneBox(QVBoxLayout *col)
{
    QLineEdit *phone = field(QStringLiteral("请输入手机号"));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    col->addWidget(new InputBox(Symbol::phone, phone, 44, 22));
    return phone;
}

QLineEdit *addCodeBox(QVBoxLayout *col, QToolButton *&codeButton)
{
    QLineEdit *code = field(QStringLiteral("请输入验证码"));
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    codeButton = linkButton(QString());
    col->addWidget(new InputBox(Symbol::shield, code, 44, 22, codeButton));
    return code;
}

void paintTopBand(QWidget *page)
{
    QPainter p(page);
    p.fillRect(page->rect(), page->palette().window());
    QLinearGradient g(0, 0, 0, page->height() * 0.38);
    QColor top = AppThemes::accentGradient().first();
    top.setAlpha(isDarkMode(page) ? 70 : 45);
    g.setColorAt(0, top);
    g.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(0, 0, page->width(), page->height() * 0.38), g);
}

void closeEnclosingOverlay(QWidget *w, bool result)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *entry = qobject_cast<OverlayEntry *>(p)) {
            entry->close(result);
            return;
        }
    }
}

} // namespace signin
