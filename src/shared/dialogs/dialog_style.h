#pragma once

#include "core/theme/app_themes.h"

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The colours every shell dialog shares: the theme's dialog colours and its accent.
struct DialogColors : AppDialogColors {
    QColor primary;

    [[nodiscard]] static DialogColors of(const QWidget *context);
};

namespace dialog_style {
// Plain text always: titles and hints may carry text from the service.
[[nodiscard]] QLabel *plainLabel(const QString &text, int pixelSize, bool bold = false, QWidget *parent = nullptr);
[[nodiscard]] QLabel *label(const QString &text, QWidget *parent, int pixelSize, bool bold, const QColor &color);
// Colours a label's or button's text; alsoFieldText for widgets that paint with QPalette::Text.
void setTextColor(QWidget *w, const QColor &color, bool alsoFieldText = false);
// The accent-gradient button of the confirm and input dialogs.
[[nodiscard]] QPushButton *gradientButton(const QString &text, QWidget *parent);
[[nodiscard]] QPushButton *filledButton(const QString &text, QWidget *parent, const QColor &fill);
[[nodiscard]] QPushButton *plainButton(const QString &text, QWidget *parent, const QColor &color,
                                       const QColor &fill = Qt::transparent);
// The "×" in a dialog's top-right corner.
[[nodiscard]] QPushButton *closeMark(QWidget *parent, const QColor &color);
// The height a content widget needs at that width, measured once polished
// (style sheets set fonts only then); fixes the widget to that width.
[[nodiscard]] int heightFor(QWidget *content, int width);
// Paints the card background of a content widget that fills its overlay card.
void fillCard(QWidget *content, const QColor &card);
} // namespace dialog_style
