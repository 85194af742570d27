#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

class QApplication;
class QWidget;

enum class ThemeMode { light, dark, system };

// From a at t = 0 to b at t = 1, each channel rounded to 8 bits.
[[nodiscard]] QColor mixColors(const QColor &a, const QColor &b, double t);

// "light", "dark", "system"; nothing for any other text.
[[nodiscard]] QString themeModeName(ThemeMode mode);
[[nodiscard]] std::optional<ThemeMode> themeModeFromName(const QString &name);

// The app's own colours beside the palette; one instance per theme.
struct AppThemeExtension {
    QColor primaryColor;
    QColor otherBubbleColor;
    QColor selfTextColor;
    QColor otherTextColor;
    QColor surfaceColor;
    QColor subTextColor;
    bool isDark = true;

    // Pictures with a light variant carry "_Light" before the extension.
    [[nodiscard]] QString getAssetPath(const QString &name, bool hasLightVariant = false) const;
    // Null stands for an extension of another kind, which leaves this one unchanged.
    [[nodiscard]] AppThemeExtension lerp(const AppThemeExtension *other, double t) const;

    bool operator==(const AppThemeExtension &) const = default;
};

// The surfaces and texts of the overlay dialogs.
struct AppDialogColors {
    QColor card;
    QColor title;
    QColor body;
    QColor subtle;
    QColor field;
    QColor divider;
};

// One complete look: colours, text styles and the style sheet generated from them.
struct AppTheme {
    bool isDark = true;
    QColor primaryColor;
    QColor pageBackground;
    QColor cardColor;
    QColor dividerColor;
    QColor appBarBackground;
    QColor largeBodyColor;
    int largeBodyPixelSize = 16;
    QColor mediumBodyColor;
    int mediumBodyPixelSize = 14;
    QStringList fontFamilies;
    AppThemeExtension ext;
    AppDialogColors dialog;
    // Line icons and text drawn straight on the page.
    QColor inkColor;
    // The cards of the registration and risk-check forms.
    QColor formCardColor;
    // Failures and actions that cannot be undone.
    QColor dangerColor;
    // Unread badges and the delete action of a list row.
    QColor alertColor;
    // The frames and progress of the camera, the QR reader and the screenshot selection.
    QColor captureColor;
    // Quiet notes under a list or a form (a failed load, a search tip, a time): one grey in both looks.
    QColor hintColor;

    [[nodiscard]] QPalette palette() const;
    // Scale multiplies every text size, so pages can use relative sizes.
    [[nodiscard]] QString styleSheet(double fontScale = 1.0) const;
    [[nodiscard]] QFont font(double fontScale = 1.0) const;
};

class AppThemes final {
public:
    [[nodiscard]] static const AppTheme &lightTheme();
    [[nodiscard]] static const AppTheme &darkTheme();
    // The accent gradient's stops, the same in both themes.
    [[nodiscard]] static QList<QColor> accentGradient();

    // "system" follows the platform's palette.
    [[nodiscard]] static const AppTheme &resolve(ThemeMode mode);
    [[nodiscard]] static bool systemPrefersDark();

    // Installs palette, font and style sheet application-wide.
    static void apply(QApplication &app, const AppTheme &theme, double fontScale = 1.0);
    // The palette between two themes at t in [0, 1], for the 200 ms change of appearance.
    [[nodiscard]] static QPalette lerpPalette(const QPalette &from, const QPalette &to, double t);
};

// Read on any widget: whether its palette is the dark one, and the matching theme and extension.
[[nodiscard]] bool isDarkMode(const QWidget *context);
[[nodiscard]] const AppTheme &themeOf(const QWidget *context);
[[nodiscard]] const AppThemeExtension &themeExt(const QWidget *context);
