/*
 * Dresses a shared EmptyState in one fixed look and lets it fill the panel. The constructor passes
 * the look, picture path and texts to that child, and the getters read them back from it, so the
 * panel holds no copies of its own.
 */
#include "shared/widgets/desktop_empty_panel.h"

#include "core/theme/app_themes.h"
#include "shared/widgets/empty_state.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A tinted disc with a chat-bubble outline, while the picture is missing.
void paintBubble(QPainter &p, const QRect &pic, const QWidget &w)
{
    const QColor primary = themeExt(&w).primaryColor;
    QColor tint = primary;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(pic);
    QPainterPath bubble;
    // For a 120 px box at the origin the body spans x 34 to 86 and y 38 to 76. The larger bottom
    // inset leaves room for the tail, which reaches down to 86.
    const QRectF b = QRectF(pic).adjusted(34, 38, -34, -44);
    bubble.addRoundedRect(b, 10, 10);
    bubble.moveTo(b.left() + 12, b.bottom());
    bubble.lineTo(b.left() + 6, b.bottom() + 10);
    bubble.lineTo(b.left() + 22, b.bottom());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(primary, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(bubble);
}

EmptyState::Look panelLook()
{
    EmptyState::Look look;
    look.figureGap = 16;
    // No glyph is ever set in the content, so this runs as soon as the picture is null.
    look.fallback = paintBubble;
    // The colour functions run at paint time, so a repaint picks up the current palette.
    look.title = {.px = 16, .weight = QFont::Bold,
                  .colour = [](const QWidget &w) { return w.palette().color(QPalette::WindowText); },
                  .height = 24, .gap = 8};
    look.hint = {.px = 13,
                 .colour = [](const QWidget &w) {
                     QColor sub = themeExt(&w).subTextColor;
                     sub.setAlphaF(0.8);
                     return sub;
                 },
                 .height = 20};
    return look;
}

} // namespace

DesktopEmptyPanel::DesktopEmptyPanel(QString imagePath, QString title, QString hint, QWidget *parent)
    : QWidget(parent)
    , _state(new EmptyState(panelLook(), this))
{
    setObjectName(QStringLiteral("DesktopEmptyPanel"));
    _state->setContent({.picture = std::move(imagePath), .title = std::move(title), .hint = std::move(hint)});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_state);
}

QString DesktopEmptyPanel::title() const
{
    return _state->content().title;
}

QString DesktopEmptyPanel::hint() const
{
    return _state->content().hint;
}

bool DesktopEmptyPanel::hasPicture() const
{
    return _state->hasPicture();
}
