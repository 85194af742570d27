/*
 * Holds the two fixed looks as constant data and turns whichever is chosen into a palette, a font
 * and a style sheet. AppThemes::resolve maps a mode to one of two shared theme objects, and apply
 * installs what that object generates. Widgets find their way back without being told the mode:
 * isDarkMode reads the brightness of a widget's palette, and themeOf and themeExt build on that
 * answer. That loop works because palette() stores the page background as the Window colour, which
 * is dark in one look and white in the other.
 */
#include "core/theme/app_themes.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <cmath>

// Alpha is blended like the other channels. The value t is not clamped, and a t outside 0 to 1 can
// push a channel out of 0 to 255, which makes the QColor invalid. For 34 and 255 at t = 0.5 the
// sum is 144.5, which lround takes away from zero to 145.
QColor mixColors(const QColor &a, const QColor &b, double t)
{
    const auto ch = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

namespace {

// Colours both themes share, or share with another slot.
constexpr QRgb kInk = 0x1F2329;
// QColor built from a QRgb ignores the alpha bits, so six digits are enough for an opaque colour.
constexpr QRgb kDanger = 0xE5484D;
constexpr QRgb kAlert = 0xFF3B30;
constexpr QRgb kCapture = 0x3D8BFF;
constexpr QRgb kHint = 0x9E9E9E;

// Leaves fontFamilies empty; darkTheme() fills it in before the theme is shared.
AppTheme makeDark()
{
    AppTheme t;
    t.isDark = true;
    t.primaryColor = QColor(0x4F81FF);
    t.pageBackground = QColor(0x222438);
    t.cardColor = QColor(0x3A3C54);
    t.dividerColor = QColor(0x2D2E40);
    t.appBarBackground = QColor(0x222438);
    t.largeBodyColor = Qt::white;
    t.mediumBodyColor = QColor(0xADB3CC);
    // Filled by position, so the values must follow the member order of AppThemeExtension:
    // primary, other bubble, own text, other text, surface, sub text, isDark. Two swapped colours
    // would still compile.
    t.ext = {QColor(0x4F81FF), QColor(0x3A3C54), Qt::white, Qt::white, QColor(0x3A3C54), QColor(0xADB3CC), true};
    // Also positional, in the order card, title, body, subtle, field, divider. The field colour is
    // read from t.cardColor, so that must be assigned earlier.
    t.dialog = {QColor(0x2A2C3E), QColor(0xF2F3F7), QColor(0xC9CCD8), QColor(0x8A8EA3), t.cardColor, QColor(0x3F4258)};
    t.inkColor = Qt::white;
    t.formCardColor = QColor(0x1E1F2B);
    t.dangerColor = QColor(kDanger);
    t.alertColor = QColor(kAlert);
    t.captureColor = QColor(kCapture);
    t.hintColor = QColor(kHint);
    return t;
}

AppTheme makeLight()
{
    AppTheme t;
    t.isDark = false;
    t.primaryColor = QColor(0x4F81FF);
    t.pageBackground = Qt::white;
    t.cardColor = QColor(0xF5F7FA);
    t.dividerColor = QColor(0xF5F5F5);
    t.appBarBackground = Qt::white;
    t.largeBodyColor = QColor(0x222438);
    t.mediumBodyColor = QColor(0x9092AB);
    t.ext = {QColor(0x4F81FF), QColor(0xF5F7FA), Qt::white, QColor(0x222438), QColor(0xF5F7FA), QColor(0x9092AB), false};
    t.dialog = {Qt::white, QColor(kInk), QColor(0x4E5569), QColor(0x9AA0AE), QColor(0xF3F5F8), QColor(0xE7E9EE)};
    t.inkColor = QColor(kInk);
    t.formCardColor = Qt::white;
    t.dangerColor = QColor(kDanger);
    t.alertColor = QColor(kAlert);
    t.captureColor = QColor(kCapture);
    t.hintColor = QColor(kHint);
    return t;
}

QStringList fontFallbacks()
{
    // The order is the preference: Qt takes the first family that is installed and turns to later
    // ones for missing glyphs.
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"), QStringLiteral("SimSun"),
            QStringLiteral("Segoe UI"), QStringLiteral("sans-serif")};
}

// Rounds to whole pixels but never below 1, because Qt rejects a pixel size of zero or less. 14 at
// scale 1.25 is 17.5 and gives 18; 14 at 0.01 rounds to 0 and gives 1.
int scaled(int px, double scale)
{
    return std::max(1, static_cast<int>(std::lround(px * scale)));
}

} // namespace

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        return QStringLiteral("system");
    }
    // Reached by a value outside the enum, for example from a cast. It falls back to dark, as
    // resolve() does.
    return QStringLiteral("dark");
}

// The comparison is exact and case-sensitive, so "Light" or an empty text gives nothing and the
// caller has to choose the default.
std::optional<ThemeMode> themeModeFromName(const QString &name)
{
    if (name == QLatin1String("light"))
        return ThemeMode::light;
    if (name == QLatin1String("dark"))
        return ThemeMode::dark;
    if (name == QLatin1String("system"))
        return ThemeMode::system;
    return std::nullopt;
}

QString AppThemeExtension::getAssetPath(const QString &name, bool hasLightVariant) const
{
    // The plain name is the dark picture. With a light variant, "logo" becomes logo_Light.png in
    // the light theme and logo.png in the dark one; without the flag both themes share logo.png.
    if (hasLightVariant && !isDark)
        return QStringLiteral("assets/images/auth/") + name + QStringLiteral("_Light.png");
    return QStringLiteral("assets/images/auth/") + name + QStringLiteral(".png");
}

AppThemeExtension AppThemeExtension::lerp(const AppThemeExtension *other, double t) const
{
    if (!other)
        return *this;
    AppThemeExtension out;
    out.primaryColor = mixColors(primaryColor, other->primaryColor, t);
    out.otherBubbleColor = mixColors(otherBubbleColor, other->otherBubbleColor, t);
    out.selfTextColor = mixColors(selfTextColor, other->selfTextColor, t);
    out.otherTextColor = mixColors(otherTextColor, other->otherTextColor, t);
    out.surfaceColor = mixColors(surfaceColor, other->surfaceColor, t);
    out.subTextColor = mixColors(subTextColor, other->subTextColor, t);
    // A flag cannot be blended, so the target's value applies at every t, even at 0 where the
    // colours are still this extension's own.
    out.isDark = other->isDark;
    return out;
}

QPalette AppTheme::palette() const
{
    // setColor without a group writes the active, inactive and disabled groups alike. The three
    // disabled text colours therefore have to come last, or the general lines would overwrite
    // them.
    QPalette p;
    p.setColor(QPalette::Window, pageBackground);
    p.setColor(QPalette::Base, pageBackground);
    p.setColor(QPalette::AlternateBase, cardColor);
    p.setColor(QPalette::Button, cardColor);
    p.setColor(QPalette::WindowText, largeBodyColor);
    p.setColor(QPalette::Text, largeBodyColor);
    p.setColor(QPalette::ButtonText, largeBodyColor);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::PlaceholderText, mediumBodyColor);
    p.setColor(QPalette::ToolTipBase, cardColor);
    p.setColor(QPalette::ToolTipText, largeBodyColor);
    p.setColor(QPalette::Highlight, primaryColor);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, primaryColor);
    p.setColor(QPalette::LinkVisited, primaryColor);
    p.setColor(QPalette::Mid, dividerColor);
    p.setColor(QPalette::Midlight, dividerColor);
    p.setColor(QPalette::Dark, dividerColor);
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::WindowText, mediumBodyColor);
    p.setColor(QPalette::Disabled, QPalette::Text, mediumBodyColor);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, mediumBodyColor);
    return p;
}

QFont AppTheme::font(double fontScale) const
{
    QFont f;
    f.setFamilies(fontFamilies);
    // The application font takes the medium body size; large body text gets its size from the
    // style sheet.
    f.setPixelSize(scaled(mediumBodyPixelSize, fontScale));
    return f;
}

QString AppTheme::styleSheet(double fontScale) const
{
    // Object names give pages the theme's text styles without hard-coded colours.
    // Families come from the application font; a style-sheet family would override every widget's own.
    QString css;
    // textStyle is a dynamic property that Qt evaluates when it polishes a widget, so a label
    // whose property changes later needs polishing again. name() yields #RRGGBB without alpha, so
    // a translucent theme colour would turn opaque here.
    css += QStringLiteral("QLabel[textStyle=\"bodyLarge\"] { color: %1; font-size: %2px; }\n")
               .arg(largeBodyColor.name())
               .arg(scaled(largeBodyPixelSize, fontScale));
    css += QStringLiteral("QLabel[textStyle=\"bodyMedium\"] { color: %1; font-size: %2px; }\n")
               .arg(mediumBodyColor.name())
               .arg(scaled(mediumBodyPixelSize, fontScale));
    css += QStringLiteral("QWidget#appBar { background: %1; border: none; }\n").arg(appBarBackground.name());
    css += QStringLiteral("QFrame#card { background: %1; border-radius: 8px; }\n").arg(cardColor.name());
    css += QStringLiteral("QFrame#divider { background: %1; border: none; max-height: 1px; }\n").arg(dividerColor.name());
    // These stops repeat the values of accentGradient(); change both together.
    css += QStringLiteral("QPushButton#primaryButton { color: white; border: none; border-radius: 8px; padding: 8px 16px; "
                          "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #56E37E, stop:0.5 #3BC6D9, "
                          "stop:1 #3877FF); }\n");
    // A check box keeps a visible frame on both backgrounds; ticked it fills with the accent.
    css += QStringLiteral("QCheckBox::indicator { width: 16px; height: 16px; border-radius: 4px; border: 1px solid %1;"
                          " background: transparent; }\n")
               .arg(isDark ? QStringLiteral("#7A7F9A") : QStringLiteral("#B5BACB"));
    css += QStringLiteral("QCheckBox::indicator:hover { border-color: %1; }\n").arg(primaryColor.name());
    css += QStringLiteral("QCheckBox::indicator:checked { background: %1; border-color: %1; image: url(%2); }\n")
               .arg(primaryColor.name(), QStringLiteral(":/assets/icons/common/checkbox_tick.png"));
    css += QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; }\n");
    css += QStringLiteral("QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }\n")
               .arg(cardColor.name());
    css += QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }\n");
    return css;
}

const AppTheme &AppThemes::lightTheme()
{
    // Built on the first call and kept until exit, so references to it may be held. As the same
    // object is returned each time, ThemeController can detect a change of theme by comparing
    // addresses; returning a copy would break that.
    static const AppTheme theme = [] {
        AppTheme t = makeLight();
        t.fontFamilies = fontFallbacks();
        return t;
    }();
    return theme;
}

const AppTheme &AppThemes::darkTheme()
{
    static const AppTheme theme = [] {
        AppTheme t = makeDark();
        t.fontFamilies = fontFallbacks();
        return t;
    }();
    return theme;
}

QList<QColor> AppThemes::accentGradient()
{
    return {QColor(0x56E37E), QColor(0x3BC6D9), QColor(0x3877FF)};
}

bool AppThemes::systemPrefersDark()
{
    // Qt 6.4 has no colour-scheme hint; the platform's own palette tells it.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    // Asks the style for its standard palette, not QApplication::palette(), because apply()
    // replaces the latter and the answer would then describe this app's own look.
    const QPalette platform = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
    return platform.color(QPalette::Window).lightness() < 128;
}

// The system mode is evaluated afresh on each call and nothing is remembered, so a changed
// platform palette is noticed at the next call.
const AppTheme &AppThemes::resolve(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return lightTheme();
    case ThemeMode::dark:
        return darkTheme();
    case ThemeMode::system:
        return systemPrefersDark() ? darkTheme() : lightTheme();
    }
    return darkTheme();
}

void AppThemes::apply(QApplication &app, const AppTheme &theme, double fontScale)
{
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.font(fontScale));
    // Goes last because setting the sheet polishes the widgets again, by then with the new palette
    // and font in place.
    app.setStyleSheet(theme.styleSheet(fontScale));
}

QPalette AppThemes::lerpPalette(const QPalette &from, const QPalette &to, double t)
{
    QPalette out = to;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        // Groups are blended separately since disabled text has its own colour in both palettes.
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            // NoRole lies inside the range counted by NColorRoles but names no colour, so it is
            // stepped over.
            if (role == QPalette::NoRole)
                continue;
            out.setColor(group, role, mixColors(from.color(group, role), to.color(group, role), t));
        }
    }
    return out;
}

// Judges the palette and not the chosen mode, so the answer can flip during a fade. From the dark
// page (lightness about 45) to white (255), a widget that inherits the application palette turns
// light roughly 40 percent of the way. Null asks the application palette.
bool isDarkMode(const QWidget *context)
{
    const QPalette p = context ? context->palette() : QApplication::palette();
    return p.color(QPalette::Window).lightness() < 128;
}

// A widget given its own dark Window colour gets the dark theme even while the app is light.
const AppTheme &themeOf(const QWidget *context)
{
    return isDarkMode(context) ? AppThemes::darkTheme() : AppThemes::lightTheme();
}

const AppThemeExtension &themeExt(const QWidget *context)
{
    return themeOf(context).ext;
}
