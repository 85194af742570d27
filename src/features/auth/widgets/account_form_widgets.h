#pragma once

#include "shared/navigation/page_navigation.h"
#include "shared/navigation/responsive_util.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class OverlayEntry;
class QScrollArea;
class QVBoxLayout;

namespace accountform {

inline constexpr int kNarrowMaxWidth = 420;

// A field without frame; the box around it paints the pill.
[[nodiscard]] QLineEdit *field(const QString &hint, QWidget *parent = nullptr);

// One rounded input box: a leading symbol, the field and an optional trailing control.
// The box colour follows the theme of the window it is shown in.
class InputBox final : public QWidget {
    Q_OBJECT
public:
    InputBox(QString symbol, QLineEdit *field, int height, int radius, QWidget *trailing = nullptr,
             QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _radius;
};

// The primary action: white bold text on the three-colour accent gradient; a
// slight shrink while pressed. Disabled shows faded.
class GradientButton final : public QPushButton {
    Q_OBJECT
public:
    GradientButton(const QString &text, int height, int radius, QWidget *parent = nullptr);
    // A busy button shows a spinner in place of its label.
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

// The product mark: a rounded tile with the initial in the accent gradient.
class LogoTile final : public QWidget {
    Q_OBJECT
public:
    LogoTile(int size, int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _radius;
};

// A flat text button in the primary colour.
[[nodiscard]] QPushButton *linkButton(const QString &text, QWidget *parent = nullptr);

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

// The logo tile and the "Orvane" title above the narrow forms.
void addBrandHeader(QVBoxLayout *col);

// The phone box and the SMS code box with its send button, added to col.
[[nodiscard]] QLineEdit *addPhoneBox(QVBoxLayout *col);
[[nodiscard]] QLineEdit *addCodeBox(QVBoxLayout *col, QPushButton *&codeButton);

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

// The page background with the accent band over its upper 38 %.
void paintTopBand(QWidget *page);

} // namespace accountform
