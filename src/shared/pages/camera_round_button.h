// The round translucent button the full-screen camera pages float over the picture.
#pragma once

#include "core/theme/app_icon.h"

#include <QString>
#include <QToolButton>

// icon is a ready-made icon's name; tip is what the pointer shows.
inline QToolButton *cameraRoundButton(const QString &name, const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(AppIcon::icon(icon, 24, Qt::white));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(48, 48);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(255,255,255,40); border-radius: 24px; }"));
    return button;
}
