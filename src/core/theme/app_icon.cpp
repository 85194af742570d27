#include "core/theme/app_icon.h"

#include "core/common/debug_print.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

struct Glyphs {
    QString family;
    QHash<QString, char32_t> codepoints;
};

// ":/fonts/MaterialIcons.codepoints" holds "name hex" lines, generated at configure time
// from the font package's own name table.
const Glyphs &glyphs()
{
    static const Glyphs loaded = [] {
        Glyphs g;
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            g.family = families.first();
        else
            debugPrint(QStringLiteral("⚠️ AppIcon: the icon font could not be registered"));
        QFile file(QStringLiteral(":/fonts/MaterialIcons.codepoints"));
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (const QByteArray &line : lines) {
                const QList<QByteArray> fields = line.trimmed().split(' ');
                bool ok = false;
                if (fields.size() == 2) {
                    const uint cp = fields.at(1).toUInt(&ok, 16);
                    if (ok)
                        g.codepoints.insert(QString::fromLatin1(fields.at(0)), char32_t(cp));
                }
            }
        }
        return g;
    }();
    return loaded;
}

QString glyphText(const QString &name)
{
    const auto it = glyphs().codepoints.constFind(name);
    if (it == glyphs().codepoints.constEnd())
        return {};
    const char32_t cp = *it;
    return QString::fromUcs4(&cp, 1);
}

} // namespace

bool AppIcon::has(const QString &name)
{
    return !glyphs().family.isEmpty() && glyphs().codepoints.contains(name);
}

QString AppIcon::family()
{
    return glyphs().family;
}

void AppIcon::paint(QPainter &p, const QString &name, const QRectF &box, const QColor &color, bool outlined)
{
    const QString text = glyphText(name);
    if (text.isEmpty() || glyphs().family.isEmpty())
        return;
    // The font's em square is the icon's box: 24 units of a 24-unit grid.
    QFont font(glyphs().family);
    font.setPixelSize(std::max(1, int(std::min(box.width(), box.height()))));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetricsF metrics(font);
    QPainterPath glyph;
    glyph.addText(QPointF(box.center().x() - metrics.horizontalAdvance(text) / 2,
                          box.center().y() - metrics.height() / 2 + metrics.ascent()),
                  font, text);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (outlined) {
        // Two of the grid's 24 units, inside the edge, so the outline keeps the glyph's size.
        p.setClipPath(glyph, Qt::IntersectClip);
        p.strokePath(glyph, QPen(color, font.pixelSize() / 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
        p.fillPath(glyph, color);
    }
    p.restore();
}

namespace {

QPixmap drawn(const QString &name, int size, const QColor &color, qreal dpr, bool outlined)
{
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    AppIcon::paint(p, name, QRectF(0, 0, size, size), color, outlined);
    return pm;
}

QIcon bothRatios(const QString &name, int size, const QColor &color, bool outlined)
{
    QIcon icon;
    if (!AppIcon::has(name) || size <= 0)
        return icon;
    icon.addPixmap(drawn(name, size, color, 1.0, outlined));
    icon.addPixmap(drawn(name, size, color, 2.0, outlined));
    return icon;
}

} // namespace

QPixmap AppIcon::pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    if (!has(name) || size <= 0)
        return {};
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio
                      : qGuiApp                   ? qGuiApp->devicePixelRatio()
                                                  : 1.0;
    return drawn(name, size, color, dpr, false);
}

QIcon AppIcon::icon(const QString &name, int size, const QColor &color)
{
    return bothRatios(name, size, color, false);
}

QIcon AppIcon::outlinedIcon(const QString &name, int size, const QColor &color)
{
    return bothRatios(name, size, color, true);
}
