// The round translucent button the full-screen camera pages float over the picture.
#pragma once

#include <QString>
#include <QToolButton>

inline QToolButton *cameraRoundButton(const QString &name, const QString &glyph, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setFixedSize(48, 48);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; background: rgba(255,255,255,40); border-radius: 24px; font-size: 18px; }"));
    return button;
}
