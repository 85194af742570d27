/*
 * Builds the labels, buttons and card background that dialogs share, and measures how tall their
 * content must be. Labels get their size from the font and their colour from the palette, while
 * the buttons are drawn from style sheets filled in with the colours passed or the theme's accent.
 * Each maker returns a new widget that belongs to the given parent; with a null parent the caller
 * owns it.
 */
#include "shared/dialogs/dialog_style.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QPushButton>

DialogColors DialogColors::of(const QWidget *context)
{
    const AppTheme &theme = themeOf(context);
    // The theme's dialog colours fill the base part of the aggregate and the accent fills primary,
    // so the order matters.
    return {theme.dialog, theme.primaryColor};
}

namespace dialog_style {

QLabel *plainLabel(const QString &text, int pixelSize, bool bold, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered as
    // rich text.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

void setTextColor(QWidget *w, const QColor &color, bool alsoFieldText)
{
    QPalette p = w->palette();
    // Labels paint with WindowText and buttons with ButtonText, so setting both lets one call
    // serve either kind.
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    if (alsoFieldText)
        p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

QLabel *label(const QString &text, QWidget *parent, int pixelSize, bool bold, const QColor &color)
{
    QLabel *l = plainLabel(text, pixelSize, bold, parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QPushButton *gradientButton(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    const QList<QColor> stops = AppThemes::accentGradient();
    QString gradient = QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0");
    // Spreads the stops evenly from 0 to 1: three colours land at 0, 0.5 and 1. A single colour
    // goes to 0, which avoids dividing zero by zero.
    for (qsizetype i = 0; i < stops.size(); ++i)
        gradient += QStringLiteral(", stop:%1 %2").arg(stops.size() > 1 ? double(i) / double(stops.size() - 1) : 0.0)
                        .arg(stops.at(i).name());
    gradient += QLatin1Char(')');
    // The 20px radius in the sheet is half this height, which gives the button fully round ends;
    // the 38px buttons use 19px for the same reason.
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-radius: 20px; font-size: 15px;"
                                    " font-weight: bold; background: %1; }")
                         .arg(gradient));
    return b;
}

QPushButton *filledButton(const QString &text, QWidget *parent, const QColor &fill)
{
    auto *b = new QPushButton(text, parent);
    b->setMinimumHeight(38);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-radius: 19px; font-size: 15px;"
                                    " padding: 0 18px; background: %1; }")
                         .arg(fill.name()));
    return b;
}

QPushButton *plainButton(const QString &text, QWidget *parent, const QColor &color, const QColor &fill)
{
    auto *b = new QPushButton(text, parent);
    b->setMinimumHeight(38);
    b->setCursor(Qt::PointingHandCursor);
    // name() writes a colour as #rrggbb without its alpha, so Qt::transparent would come out as
    // black; hence the keyword for alpha 0. A partly transparent fill is painted opaque.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; border-radius: 19px; font-size: 15px;"
                                    " padding: 0 18px; background: %2; }")
                         .arg(color.name(), fill.alpha() == 0 ? QStringLiteral("transparent") : fill.name()));
    return b;
}

QPushButton *closeMark(QWidget *parent, const QColor &color)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("dialogClose"));
    b->setIcon(AppIcon::icon(QStringLiteral("close"), 20, color));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(28, 28);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(QStringLiteral("关闭"));
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return b;
}

int heightFor(QWidget *content, int width)
{
    content->ensurePolished();
    content->setFixedWidth(width);
    QLayout *layout = content->layout();
    // Wrapped text grows taller as the width shrinks, which only the layout's height-for-width
    // answer takes into account. The size hint serves content with no layout or with one whose
    // height does not depend on width.
    return layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : content->sizeHint().height();
}

void fillCard(QWidget *content, const QColor &card)
{
    // A plain child widget does not paint its Window colour by itself, so the palette change below
    // would not show without this.
    content->setAutoFillBackground(true);
    QPalette p = content->palette();
    p.setColor(QPalette::Window, card);
    content->setPalette(p);
}

} // namespace dialog_style
