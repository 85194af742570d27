#pragma once

#include "core/theme/app_themes.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QRectF>

// Small painting helpers of the add-friend and friend-request rows.
namespace contacts_paint {

[[nodiscard]] inline QFont pixelFont(const QFont &base, int px, QFont::Weight weight = QFont::Normal)
{
    QFont f(base);
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

[[nodiscard]] inline QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(a);
    return c;
}

// The accent gradient from left to right over r.
[[nodiscard]] inline QLinearGradient accent(const QRectF &r)
{
    QLinearGradient g(r.topLeft(), r.topRight());
    const QList<QColor> colors = AppThemes::accentGradient();
    for (int i = 0; i < colors.size(); ++i)
        g.setColorAt(colors.size() == 1 ? 0 : qreal(i) / (colors.size() - 1), colors.at(i));
    return g;
}

} // namespace contacts_paint
