#include "core/theme/theme_controller.h"

#include "core/theme/app_settings_providers.h"

#include <QApplication>

ThemeController::ThemeController(ProviderContainer &ref, QApplication &app, QObject *parent)
    : QObject(parent)
    , _ref(ref)
    , _app(app)
{
    _fade.setDuration(kChangeMs);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    _fade.setEasingCurve(QEasingCurve::Linear);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) {
        QApplication::setPalette(AppThemes::lerpPalette(_from, _theme->palette(), t.toDouble()));
    });
    _apply(false);
    connect(&themeModeProvider(ref), &ProviderBase::changed, this, [this]() { _apply(true); });
    connect(&fontSizeScaleProvider(ref), &ProviderBase::changed, this, [this]() { _apply(false); });
}

void ThemeController::_apply(bool animate)
{
    const AppTheme &next = AppThemes::resolve(themeModeProvider(_ref).value());
    const double scale = fontSizeScaleProvider(_ref).value();
    const bool themeChanged = &next != _theme;
    if (!themeChanged && scale == _scale)
        return;
    _from = QApplication::palette();
    _theme = &next;
    _scale = scale;
    QApplication::setFont(next.font(scale));
    _app.setStyleSheet(next.styleSheet(scale));
    _fade.stop();
    if (animate && themeChanged) {
        _fade.start();
    } else {
        QApplication::setPalette(next.palette());
    }
}
