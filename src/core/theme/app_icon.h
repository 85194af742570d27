#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// The ready-made icons: glyphs of the bundled Material Icons font, looked up by
// their Material name ("volume_up", "phone_in_talk"), drawn in any size and colour.
// The font is registered once, on first use.
class AppIcon final {
public:
    // Whether the font has a glyph of that name.
    [[nodiscard]] static bool has(const QString &name);
    // The glyph in a square of size logical pixels; null for an unknown name.
    [[nodiscard]] static QPixmap pixmap(const QString &name, int size, const QColor &color,
                                        qreal devicePixelRatio = 0);
    [[nodiscard]] static QIcon icon(const QString &name, int size, const QColor &color);
    // Draws the glyph filling box; nothing for an unknown name. Outlined draws only the
    // glyph's edge, for the outlined forms the font does not carry ("push_pin").
    static void paint(QPainter &p, const QString &name, const QRectF &box, const QColor &color,
                      bool outlined = false);
    [[nodiscard]] static QIcon outlinedIcon(const QString &name, int size, const QColor &color);
    // The family the glyphs come from, empty when the font could not be registered.
    [[nodiscard]] static QString family();
};
