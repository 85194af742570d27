#include "core/theme/theme_controller.h"

#include "core/theme/app_settings_providers.h"

#include <QApplication>
#include <QWidget>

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
    // Widgets polished under the style sheet keep the palette they were
    // polished with, so they are polished again once the fade is over. That
    // drops colours set on them since, so everyone hears of the change again.
    connect(&_fade, &QVariantAnimation::finished, this, [this]() {
        _app.setStyleSheet(_theme->styleSheet(_scale));
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *w : widgets) {
            QEvent change(QEvent::PaletteChange);
            QCoreApplication::sendEvent(w, &change);
        }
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
    _fade.stop();
    if (animate && themeChanged) {
        _fade.start();
    } else {
        QApplication::setPalette(next.palette());
        _app.setStyleSheet(next.styleSheet(scale));
    }
}
