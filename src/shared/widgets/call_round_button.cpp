/*
 * Paints a disc with a glyph and, when text is set, a label beneath it, in a widget that takes its
 * size from sizeHint(). setLook() changes icon, label and active state together; the active state
 * affects the colours only when no valid fill was given.
 */
#include "shared/widgets/call_round_button.h"

#include "core/theme/app_icon.h"

#include <QPainter>

#include <algorithm>

namespace {

// An active toggle's glyph takes the call screens' ground.
const QColor kActiveInk(0x1C, 0x1C, 0x1E);

} // namespace

CallRoundButton::CallRoundButton(int diameter, QColor fill, QString icon, QWidget *parent)
    : QAbstractButton(parent)
    , _diameter(diameter)
    , _fill(std::move(fill))
    , _icon(std::move(icon))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

void CallRoundButton::setLook(const QString &icon, const QString &label, bool active)
{
    _icon = icon;
    _active = active;
    setText(label);
    setAccessibleName(label);
    // Must follow setText(), since the label decides the size: diameter 56 gives 56 by 56 without
    // a label and 76 by 80 with one.
    resize(sizeHint());
    update();
}

void CallRoundButton::setIdleAlpha(int alpha)
{
    _idleAlpha = alpha;
    update();
}

void CallRoundButton::setGlyphSize(qreal size)
{
    _glyph = size;
    update();
}

QSize CallRoundButton::sizeHint() const
{
    // The extra 24 pixels are the 6 pixel gap and the 18 pixel text line used in paintEvent().
    return text().isEmpty() ? QSize(_diameter, _diameter) : QSize(std::max(_diameter, 76), _diameter + 24);
}

void CallRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A labelled button may be wider than its disc: 76 against 56 starts the disc at x = 10.
    const QRectF disc((width() - _diameter) / 2.0, 0, _diameter, _diameter);
    QColor fill = _fill.isValid() ? _fill : (_active ? QColor(Qt::white) : QColor(255, 255, 255, _idleAlpha));
    if (isDown())
        fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(disc);
    const qreal glyph = _glyph > 0 ? _glyph : _diameter * 0.45;
    // Only an active toggle has a white disc, on which a white glyph would vanish.
    const QColor ink = !_fill.isValid() && _active ? kActiveInk : QColor(Qt::white);
    AppIcon::paint(p, _icon, QRectF(disc.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), ink);
    if (text().isEmpty())
        return;
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 0xD9));
    p.drawText(QRectF(0, _diameter + 6, width(), 18), Qt::AlignHCenter | Qt::AlignTop, text());
}
