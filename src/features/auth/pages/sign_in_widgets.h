#pragma once

#include "shared/navigation/page_navigation.h"

#include <QColor>
#include <QIcon>
#include <QLineEdit>
#include <QString>
#include <QWidget>

class QToolButton;
class QVariantAnimation;

// The small line symbols of the sign-in screens; drawn, so they follow any colour.
enum class SignInSymbol { phone, lock, shield, eye, eyeClosed, sun, moon, refresh, checkCircle, computer, scanner };
[[nodiscard]] QIcon signInIcon(SignInSymbol symbol, const QColor &color, int size = 20);
void paintSignInSymbol(QPainter &p, SignInSymbol symbol, const QRectF &box, const QColor &color);

// One turn a second, endlessly: writes the angle into angle and repaints w.
void setUpSpinTurn(QVariantAnimation &turn, QWidget *w, int &angle);

// A borderless text button of the sign-in screens.
[[nodiscard]] QToolButton *signInTextButton(const QString &text, QWidget *parent);

// The product mark: a rounded tile in the accent gradient with the initial.
class AppLogoMark final : public QWidget {
    Q_OBJECT
public:
    AppLogoMark(int size, int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _radius;
};

// The filled face of the primary sign-in buttons: white bold text on the three-colour gradient.
class GradientButtonFace final : public QWidget {
    Q_OBJECT
public:
    GradientButtonFace(QString text, int height, int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    int _radius;
};

// One rounded input box: a leading symbol, the field and an optional trailing control.
class SignInInputBox final : public QWidget {
    Q_OBJECT
public:
    SignInInputBox(SignInSymbol symbol, QLineEdit *field, int height, int radius, QWidget *trailing = nullptr,
                   QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SignInSymbol _symbol;
    int _radius;
};
