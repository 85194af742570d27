#pragma once

#include "shared/navigation/responsive_util.h"

#include <QColor>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <QCoroTask>

class OverlayEntry;
class QLabel;
class QPainter;
class QScrollArea;
class QVBoxLayout;

// The controls every sign-in, registration, password-reset and risk-check
// page and the account dialogs are built from, so they look and behave alike.
namespace signin {

inline constexpr int kNarrowMaxWidth = 420;

// The small symbols of the sign-in screens: ready-made icons in any colour.
enum class Symbol {
    phone, lock, shield, gift, eye, eyeClosed, sun, moon, refresh, checkCircle, computer, scanner, warning, call,
    pending, dot, help
};
[[nodiscard]] QString symbolIconName(Symbol symbol);
[[nodiscard]] QIcon symbolIcon(Symbol symbol, const QColor &color, int size = 20);
void paintSymbol(QPainter &p, Symbol symbol, const QRectF &box, const QColor &color);
// A fixed-size label that shows the symbol.
[[nodiscard]] QLabel *symbolLabel(Symbol symbol, const QColor &color, int size, QWidget *parent = nullptr);

// The product mark: a rounded tile in the accent gradient with the initial.
void paintLogo(QPainter &p, const QRectF &tile, qreal radius, int letterPixelSize);
class LogoMark final : public QWidget {
    Q_OBJECT
public:
    LogoMark(int size, int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _radius;
};

// A field for an input box; the box gives it its look.
[[nodiscard]] QLineEdit *field(const QString &hint, QWidget *parent = nullptr);

// One rounded input box: a leading symbol, the field and an optional trailing
// control. Its colours follow the theme of the window it is shown in.
class InputBox final : public QWidget {
    Q_OBJECT
public:
    InputBox(Symbol symbol, QLineEdit *field, int height, int radius, QWidget *trailing = nullptr,
             QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Symbol _symbol;
    int _radius;
};

// The primary action: white bold text on the accent gradient; a slight shrink
// while pressed, faded while disabled, a spinner in place of the text while busy.
class GradientButton final : public QPushButton {
    Q_OBJECT
public:
    GradientButton(const QString &text, int height, int radius, QWidget *parent = nullptr);
    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return _busy; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int _radius;
    bool _busy = false;
    int _spinTimer = 0;
    int _angle = 0;
};

// A borderless text button.
[[nodiscard]] QToolButton *textButton(const QString &text, QWidget *parent = nullptr);
// A text button in the primary colour; disabled (a countdown) it turns to the
// theme's placeholder grey, which reads on both themes' input boxes.
[[nodiscard]] QToolButton *linkButton(const QString &text, QWidget *parent = nullptr);

// The eye at the end of a password box: closed while the password is hidden.
class EyeButton final : public QToolButton {
    Q_OBJECT
public:
    explicit EyeButton(QWidget *parent = nullptr);
    void setPasswordHidden(bool hidden);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    bool _passwordHidden = true;
};

// The back arrow of a page's title bar, in the page's text colour.
class BackButton final : public QToolButton {
    Q_OBJECT
public:
    explicit BackButton(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
};

// The round agreement tick: a filled disc with a check when ticked, a ring otherwise.
class AgreementTick final : public QToolButton {
    Q_OBJECT
public:
    explicit AgreementTick(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The dimmed cover with a card holding the text; blocks taps until closed.
OverlayEntry *showLoadingCover(QWidget *context, const QString &text);

// The narrow page body: a transparent scroll area around a centred column at most
// kNarrowMaxWidth wide. The caller sets content into scroll once the column is filled.
struct NarrowColumn {
    QScrollArea *scroll;
    QWidget *content;
    QVBoxLayout *col;
};
[[nodiscard]] NarrowColumn narrowColumn();

// The logo and the "Orvane" title above the narrow forms.
void addBrandHeader(QVBoxLayout *col);

// The phone box and the SMS code box with its send button, added to col.
[[nodiscard]] QLineEdit *addPhoneBox(QVBoxLayout *col);
[[nodiscard]] QLineEdit *addCodeBox(QVBoxLayout *col, QToolButton *&codeButton);

// The page background with the accent band over its upper 38 %.
void paintTopBand(QWidget *page);

// Closes the overlay entry that holds w, with that result.
void closeEnclosingOverlay(QWidget *w, bool result);

// Whether the request went through; on failure the HTTP layer has shown the service's message.
template <typename MakeRequest>
QCoro::Task<bool> requestGoesThrough(MakeRequest makeRequest)
{
    try {
        auto request = makeRequest();
        co_await std::move(request);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// A desktop-wide page shows the desktop card, made on widening; a narrowing shows the
// narrow page again and drops the card with whatever it held.
template <typename Card, typename Stack, typename MakeCard>
void switchDesktopCard(QWidget *page, Stack *stack, QWidget *narrow, QPointer<Card> &card, MakeCard makeCard)
{
    const bool desktop = ResponsiveUtil::isDesktop(page);
    if (desktop && !card) {
        card = makeCard();
        stack->addWidget(card);
        stack->setCurrentWidget(card);
    } else if (!desktop && card) {
        stack->setCurrentWidget(narrow);
        stack->removeWidget(card);
        delete card.data();
    }
}

} // namespace signin
