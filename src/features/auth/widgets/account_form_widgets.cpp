/*
 * Builds the shared pieces of the account forms: free functions assemble stock Qt widgets, while
 * three small classes paint themselves. narrowColumn() supplies a layout that addBrandHeader(),
 * addPhoneBox() and addCodeBox() can fill, and the two box helpers hand back the bare field so the
 * caller can read its text directly. Widgets made without a parent get one when a layout or an
 * InputBox takes them in. The painted classes store no colours but look them up in paintEvent(),
 * so a repaint uses the values current at that moment.
 */
#include "features/auth/widgets/account_form_widgets.h"

#include "core/theme/app_themes.h"
#include "shared/widgets/overlay_layer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace accountform {

QLineEdit *field(const QString &hint, QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setPlaceholderText(hint);
    f->setFrame(false);
    // The background has to be transparent, or the field's own base colour would cover what
    // InputBox paints behind it.
    f->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    return f;
}

// Takes over field and trailing by reparenting them, so both are deleted together with the box.
// trailing may be null; field may not, since it is used without a check.
InputBox::InputBox(QString symbol, QLineEdit *field, int height, int radius, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , _radius(radius)
{
    setFixedHeight(height);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(10);
    auto *icon = new QLabel(symbol, this);
    icon->setTextFormat(Qt::PlainText);
    icon->setObjectName(QStringLiteral("inputSymbol"));
    row->addWidget(icon);
    field->setParent(this);
    // Stretch 1 gives the field all the spare width; the symbol and the trailing control have no
    // stretch.
    row->addWidget(field, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing);
    }
}

void InputBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDarkMode(this) ? QColor(0xFF2D2E40) : QColor(0xFFF5F7FA));
    p.drawRoundedRect(rect(), _radius, _radius);
}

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
    // Repeated calls with the same state must stop here: a second startTimer() would overwrite the
    // first id, and that timer could then no longer be killed.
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
        // 30 degrees every 80 ms is 12 steps, so a full turn takes about a second. The modulo
        // keeps the angle within 0 to 330.
        _angle = (_angle + 30) % 360;
        update();
    }
}

void GradientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = rect();
    // Pressed, the box shrinks to 95 % around its centre: 200 by 40 becomes 190 by 38, starting at
    // (5, 1). Only the painting changes, not the widget's geometry or click area.
    if (isDown())
        box = QRectF(box.center() - QPointF(box.width() * 0.475, box.height() * 0.475),
                     QSizeF(box.width() * 0.95, box.height() * 0.95));
    QLinearGradient g(box.topLeft(), box.topRight());
    const QList<QColor> stops = AppThemes::accentGradient();
    // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour is placed at 0
    // separately, because the division would otherwise be 0 by 0.
    for (int i = 0; i < stops.size(); ++i)
        g.setColorAt(stops.size() == 1 ? 0.0 : double(i) / double(stops.size() - 1), stops.at(i));
    // A busy button keeps full opacity even when disabled, so the spinner does not look faded.
    p.setOpacity(isEnabled() || _busy ? 1.0 : 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Caps the radius at half the current height. With a radius of 22, a 40 px button is drawn
    // with 20, and with 19 while pressed.
    const qreal r = std::min<qreal>(_radius, box.height() / 2);
    p.drawRoundedRect(box, r, r);
    if (_busy) {
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF spin(box.center() - QPointF(9, 9), QSizeF(18, 18));
        // drawArc() counts in sixteenths of a degree, counter-clockwise. Negating the growing
        // angle therefore turns the 270 degree arc clockwise.
        p.drawArc(spin, -_angle * 16, 270 * 16);
        return;
    }
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text());
}

LogoTile::LogoTile(int size, int radius, QWidget *parent)
    : QWidget(parent)
    , _radius(radius)
{
    setFixedSize(size, size);
}

void LogoTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs corner to corner here, unlike the left-to-right one of the button.
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    const QList<QColor> stops = AppThemes::accentGradient();
    for (int i = 0; i < stops.size(); ++i)
        g.setColorAt(stops.size() == 1 ? 0.0 : double(i) / double(stops.size() - 1), stops.at(i));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(rect(), _radius, _radius);
    QFont f = font();
    f.setBold(true);
    // The letter scales with the tile: an 80 px tile gets a 40 px letter.
    f.setPixelSize(height() / 2);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("O"));
}

QPushButton *linkButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The colour is taken from the dark theme whichever theme is active, and is written into the
    // style sheet once, so a later theme change does not alter it.
    const QColor primary = AppThemes::darkTheme().primaryColor;
    // Disabled, it shows a countdown: the theme's placeholder grey reads on both themes' boxes,
    // where the divider colour ("mid") vanishes into them.
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 0 4px; }"
                                    "QPushButton:disabled { color: palette(placeholder-text); }")
                         .arg(primary.name()));
    return b;
}

// Returns null when context has no overlay layer, so a caller must check before closing the entry.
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
    // The limit includes the 28 px side margins below, leaving at most 364 px for the form. In a
    // 600 px wide area the column takes 420 and leaves 90 on either side.
    column->setMaximumWidth(kNarrowMaxWidth);
    centre->addWidget(column);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(28, 0, 28, 24);
    col->setSpacing(16);
    return {scroll, content, col};
}

void addBrandHeader(QVBoxLayout *col)
{
    col->addWidget(new LogoTile(80, 20), 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("Orvane"));
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(18);
    title->setFont(tf);
    col->addWidget(title, 0, Qt::AlignHCenter);
    // This gap comes on top of the layout's own spacing.
    col->addSpacing(12);
}

QLineEdit *addPhoneBox(QVBoxLayout *col)
{
    QLineEdit *phone = field(QStringLiteral("请输入手机号"));
    // The hint only steers on-screen keyboards; it does not restrict what the field's text can
    // contain.
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    col->addWidget(new InputBox(QStringLiteral("☎"), phone, 44, 22));
    return phone;
}

// codeButton is an output: it is overwritten with a new button that the code box owns. Its label
// starts empty, for the caller to set.
QLineEdit *addCodeBox(QVBoxLayout *col, QPushButton *&codeButton)
{
    QLineEdit *code = field(QStringLiteral("请输入验证码"));
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    codeButton = linkButton(QString());
    col->addWidget(new InputBox(QStringLiteral("✔"), code, 44, 22, codeButton));
    return code;
}

void closeEnclosingOverlay(QWidget *w, bool result)
{
    // The search starts at the parent and stops at the first entry found, so with nested overlays
    // only the innermost closes. Without an enclosing entry nothing happens.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *entry = qobject_cast<OverlayEntry *>(p)) {
            entry->close(result);
            return;
        }
    }
}

// Paints directly on page, so it has to be called from that page's paintEvent(), before anything
// that should appear above the background.
void paintTopBand(QWidget *page)
{
    QPainter p(page);
    p.fillRect(page->rect(), page->palette().window());
    QLinearGradient g(0, 0, 0, page->height() * 0.38);
    // value() falls back to the fixed colour when the gradient list is empty, where at(0) would be
    // out of range.
    QColor top = AppThemes::accentGradient().value(0, QColor(0x6C63FF));
    top.setAlpha(isDarkMode(page) ? 70 : 45);
    g.setColorAt(0, top);
    g.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(0, 0, page->width(), page->height() * 0.38), g);
}

} // namespace accountform
