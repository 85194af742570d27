/*
 * Shows either a white glyph or a spinner on a fixed square button, with setBusy switching between
 * them.
 */
#include "shared/widgets/busy_icon_button.h"

#include "core/theme/app_icon.h"
#include "shared/widgets/spinner.h"

BusyIconButton::BusyIconButton(const QString &glyph, int side, int glyphSize, const QString &styleSheet, QWidget *parent)
    : QToolButton(parent)
    , _glyph(glyph)
    , _glyphSize(glyphSize)
{
    setIcon(AppIcon::icon(_glyph, _glyphSize, Qt::white));
    setIconSize(QSize(glyphSize, glyphSize));
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(styleSheet);
    // Side 40 gives an 18 pixel spinner; small buttons stop at 12.
    Spinner::Look look = Spinner::fitted(std::max(12, side / 2 - 2));
    look.color = Qt::white;
    look.lineWidth = 2;
    _spinner = new Spinner(look, this);
    const QSize s = _spinner->sizeHint();
    _spinner->move((side - s.width()) / 2, (side - s.height()) / 2);
    _spinner->hide();
}

void BusyIconButton::setBusy(bool busy)
{
    _busy = busy;
    // The glyph is cleared so it does not show behind the spinner. The button stays enabled, so
    // clicks still arrive while busy.
    setIcon(busy ? QIcon() : AppIcon::icon(_glyph, _glyphSize, Qt::white));
    _spinner->setVisible(busy);
}
