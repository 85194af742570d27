#pragma once

#include "core/theme/app_themes.h"

#include <QObject>
#include <QPalette>
#include <QVariantAnimation>

class ProviderContainer;
class QApplication;

// Keeps the application's look in step with the theme mode and the font
// scale: a change of appearance fades the palette linearly over 200 ms; a new
// scale re-sizes every text at once.
class ThemeController final : public QObject {
    Q_OBJECT
public:
    static constexpr int kChangeMs = 200;

    ThemeController(ProviderContainer &ref, QApplication &app, QObject *parent = nullptr);

    [[nodiscard]] const AppTheme &currentTheme() const { return *_theme; }
    [[nodiscard]] bool isAnimating() const { return _fade.state() == QAbstractAnimation::Running; }

private:
    void _apply(bool animate);

    ProviderContainer &_ref;
    QApplication &_app;
    const AppTheme *_theme = nullptr;
    double _scale = 0;
    QPalette _from;
    QVariantAnimation _fade;
};
