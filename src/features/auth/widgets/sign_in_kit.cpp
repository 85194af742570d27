/*
 * Paints the shared form controls by hand and assembles them into page parts. A symbol becomes an
 * icon name in one place, and AppIcon turns that name into a painting, an icon or a pixmap; the
 * logo and the primary button take their gradient from one helper. Controls that paint themselves
 * read palette and theme on each paint, while the eye and back buttons hold a tinted icon and
 * rebuild it when the palette changes. narrowColumn makes the empty column that the add functions
 * can fill. The overlay helpers find their target through a widget: one opens a cover on its
 * layer, the other climbs the parents to close an entry.
 */
#include "features/auth/widgets/sign_in_kit.h"

#include "core/theme/app_icon.h"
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

#include <cmath>

namespace signin {

namespace {

QLinearGradient accentAcross(const QPointF &from, const QPointF &to)
{
    QLinearGradient g(from, to);
    const QList<QColor> stops = AppThemes::accentGradient();
    // Stops are spaced evenly, so three colours land at 0, 0.5 and 1. A single colour is pinned to
    // 0, because size - 1 would then divide by zero.
    for (int i = 0; i < stops.size(); ++i)
        g.setColorAt(stops.size() == 1 ? 0.0 : double(i) / double(stops.size() - 1), stops.at(i));
    return g;
}

} // namespace

QString symbolIconName(Symbol symbol)
{
    // There is no default case, so a compiler that checks enum switches can point out a new Symbol
    // without a name. Only a value outside the enum reaches the empty result below.
    switch (symbol) {
    case Symbol::phone:
        return QStringLiteral("smartphone");
    case Symbol::lock:
        return QStringLiteral("lock_outline");
    case Symbol::shield:
        return QStringLiteral("verified_user");
    case Symbol::gift:
        return QStringLiteral("card_giftcard");
    case Symbol::eye:
        return QStringLiteral("visibility");
    case Symbol::eyeClosed:
        return QStringLiteral("visibility_off");
    case Symbol::sun:
        return QStringLiteral("light_mode");
    case Symbol::moon:
        return QStringLiteral("dark_mode");
    case Symbol::refresh:
        return QStringLiteral("refresh");
    case Symbol::checkCircle:
        return QStringLiteral("check_circle");
    case Symbol::computer:
        return QStringLiteral("computer");
    case Symbol::scanner:
        return QStringLiteral("qr_code_scanner");
    case Symbol::warning:
        return QStringLiteral("warning_amber");
    case Symbol::call:
        return QStringLiteral("phone_in_talk");
    case Symbol::pending:
        return QStringLiteral("hourglass_empty");
    case Symbol::dot:
        return QStringLiteral("circle");
    case Symbol::help:
        return QStringLiteral("help_outline");
    }
    return {};
}

void paintSymbol(QPainter &p, Symbol symbol, const QRectF &box, const QColor &color)
{
    // The largest square that fits, centred, keeps the icon undistorted: a 40×20 box gives a 20×20
    // icon starting 10 in from the left.
    const qreal s = std::min(box.width(), box.height());
    AppIcon::paint(p, symbolIconName(symbol), QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), color);
}

QIcon symbolIcon(Symbol symbol, const QColor &color, int size)
{
    return AppIcon::icon(symbolIconName(symbol), size, color);
}

QLabel *symbolLabel(Symbol symbol, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The colour is baked into the pixmap here, so a label that must follow a theme change needs a
    // new pixmap from its owner.
    label->setPixmap(AppIcon::pixmap(symbolIconName(symbol), size, color));
    label->setFixedSize(size, size);
    return label;
}

// ---- LogoMark

void paintLogo(QPainter &p, const QRectF &tile, qreal radius, int letterPixelSize)
{
    // Font, pen and render hint change below; saving and restoring keeps them from leaking into
    // whatever the caller paints next.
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
    // The letter is five ninths of the height in whole pixels, so a mark of 80 gets 44; very small
    // marks stop at 8.
    paintLogo(p, QRectF(rect()), _radius, std::max(8, height() * 5 / 9));
}

// ---- InputBox

QLineEdit *field(const QString &hint, QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setPlaceholderText(hint);
    return f;
}

// Takes both the field and the trailing control as children, so they are destroyed with the box
// and the caller must not delete them separately afterwards.
InputBox::InputBox(Symbol symbol, QLineEdit *field, int height, int radius, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , _symbol(symbol)
    , _radius(radius)
{
    setFixedHeight(height);
    field->setParent(this);
    field->setFrame(false);
    // The field gives up its own background and border, so the fill and outline painted by the box
    // show through. 8226 is the code point of the bullet shown for hidden characters.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; lineedit-password-character: 8226; }"));
    auto *row = new QHBoxLayout(this);
    // The left margin of 44 keeps text clear of the symbol, which paintEvent draws from 14 to 34.
    // Change the two together.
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
    // Fill, border and icon are the text colour at low opacity, which gives contrast on a light
    // and a dark window alike.
    fill.setAlphaF(dark ? 0.06 : 0.04);
    QColor border = text;
    border.setAlphaF(0.1);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // A pen 1 wide is centred on its path, so the half-pixel inset puts the outline on whole
    // pixels and inside the widget.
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

// Changes only the look: the button stays enabled and still emits clicks, so callers that must not
// start twice need their own check.
void GradientButton::setBusy(bool busy)
{
    // Without this check a second setBusy(true) would start another timer and overwrite the id of
    // the first, which could then no longer be stopped.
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
        // A step of 30 degrees every 80 ms makes a full turn in 12 ticks, just under a second.
        _angle = (_angle + 30) % 360;
        update();
    }
}

void GradientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = rect();
    // 0.475 is half of 0.95, so the pressed box shrinks around its centre: 200×40 becomes 190×38.
    if (isDown())
        box = QRectF(box.center() - QPointF(box.width() * 0.475, box.height() * 0.475),
                     QSizeF(box.width() * 0.95, box.height() * 0.95));
    // Busy wins over disabled, so a button that is disabled during a request still shows its
    // spinner at full strength.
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
        // drawArc counts in sixteenths of a degree and anticlockwise, hence the factor 16 and the
        // minus sign that makes the spinner turn clockwise. The arc covers 270 degrees and leaves
        // a quarter open.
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
    // Both groups are set so that the colour stays when the window loses focus.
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

// Switches only the icon and tooltip; the echo mode of the password field is left to the caller.
void EyeButton::setPasswordHidden(bool hidden)
{
    _passwordHidden = hidden;
    refresh();
}

void EyeButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // The icon carries the colour it was made with, so a theme switch would leave it in the old
    // one without this rebuild.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void EyeButton::refresh()
{
    // The icon shows the present state while the tooltip names what a click does: a closed eye
    // goes with "显示密码".
    setIcon(symbolIcon(_passwordHidden ? Symbol::eyeClosed : Symbol::eye, themeExt(this).subTextColor));
    setToolTip(_passwordHidden ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
}

// ---- BackButton

BackButton::BackButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setIconSize(QSize(22, 22));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("返回"));
    refresh();
}

void BackButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void BackButton::refresh()
{
    // Tinted from the palette at this moment, which is why changeEvent calls this again.
    setIcon(AppIcon::icon(QStringLiteral("arrow_back_ios_new"), 22, palette().color(QPalette::WindowText)));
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
        // These points are fixed for the 18×18 size set in the constructor; another size needs new
        // ones.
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
    // Without an overlay layer for the context the result is null, so callers must check it before
    // closing the cover.
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        return nullptr;
    auto *holder = new QWidget;
    auto *outer = new QVBoxLayout(holder);
    outer->setAlignment(Qt::AlignCenter);
    auto *card = new QLabel(text);
    // Plain text keeps any markup in the message from being interpreted.
    card->setTextFormat(Qt::PlainText);
    card->setAlignment(Qt::AlignCenter);
    card->setMinimumSize(140, 80);
    card->setStyleSheet(QStringLiteral("QLabel { background: palette(base); border-radius: 12px; padding: 16px; }"));
    outer->addWidget(card);
    OverlayEntry::Options o;
    // A tap on the barrier does not dismiss the cover, so whoever opened it has to close the
    // returned entry.
    o.barrierDismissible = false;
    o.shadow = false;
    return layer->showCover(holder, o);
}

NarrowColumn narrowColumn()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The child selectors stop at the level of the content widget, so controls deeper down keep
    // their own backgrounds.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget;
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    // Past this width the layout centres the column: a 600 wide page leaves 90 on each side. With
    // the margins of 28, a field gets at most 364.
    column->setMaximumWidth(kNarrowMaxWidth);
    centre->addWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(28, 0, 28, 24);
    col->setSpacing(16);
    return {scroll, content, col};
}

void addBrandHeader(QVBoxLayout *col)
{
    // Widgets here are made without a parent; adding them to a layout installed on a widget makes
    // that widget their owner.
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
    // The hint steers on-screen keyboards only and does not filter what is typed on a hardware
    // keyboard or pasted.
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    col->addWidget(new InputBox(Symbol::phone, phone, 44, 22));
    return phone;
}

QLineEdit *addCodeBox(QVBoxLayout *col, QToolButton *&codeButton)
{
    QLineEdit *code = field(QStringLiteral("请输入验证码"));
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    // The button has no wording or click handler yet; the caller receives it through the reference
    // to supply both.
    codeButton = linkButton(QString());
    col->addWidget(new InputBox(Symbol::shield, code, 44, 22, codeButton));
    return code;
}

void paintTopBand(QWidget *page)
{
    // Painting on a widget is allowed only during its paint event, so call this from the page's
    // paintEvent, before other painting, since it fills the whole page.
    QPainter p(page);
    p.fillRect(page->rect(), page->palette().window());
    // Gradient and filled rectangle end at the same height, so the band fades out without an edge:
    // on a page 1000 high both stop at 380.
    QLinearGradient g(0, 0, 0, page->height() * 0.38);
    QColor top = AppThemes::accentGradient().first();
    top.setAlpha(isDarkMode(page) ? 70 : 45);
    g.setColorAt(0, top);
    g.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(0, 0, page->width(), page->height() * 0.38), g);
}

void closeEnclosingOverlay(QWidget *w, bool result)
{
    // The search starts at the parent and stops at the nearest entry, so an outer overlay stays
    // open. With no entry above w nothing happens.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *entry = qobject_cast<OverlayEntry *>(p)) {
            entry->close(result);
            return;
        }
    }
}

} // namespace signin
