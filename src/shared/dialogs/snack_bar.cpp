/*
 * Lays a plain-text notice over the bottom edge of a window as a child label. Showing one first
 * hides the bars already there, found by object name among the window's direct children, so the
 * widget tree is the only record of what is on screen. A timer then removes the new bar, and an
 * event filter on the window places it again at each resize.
 */
#include "shared/dialogs/snack_bar.h"

#include "core/common/clock.h"
#include "shared/dialogs/dialog_style.h"

#include <QEvent>

namespace {
const QString kName = QStringLiteral("snackBar");
}

SnackBar::SnackBar(const QString &text, QWidget *window)
    : QLabel(text, window)
{
    setObjectName(kName);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("QLabel#snackBar { color: white; background: #E6323442; border-radius: 6px;"
                                 " padding: 12px 16px; font-size: 14px; }"));
    window->installEventFilter(this);
    place();
}

void SnackBar::show(QWidget *context, const QString &text, int durationMs)
{
    if (!context)
        return;
    QWidget *window = context->window();
    for (SnackBar *old : window->findChildren<SnackBar *>(kName, Qt::FindDirectChildrenOnly)) {
        // deleteLater() leaves the old bar among the children until the event loop runs; hiding it
        // now makes currentText() skip it.
        old->hide();
        old->deleteLater();
    }
    auto *bar = new SnackBar(text, window);
    // Qualified, because the static show() of this class hides the inherited one.
    bar->QLabel::show();
    bar->raise();
    Clock::current().singleShot(std::chrono::milliseconds(durationMs), bar, [bar] {
        bar->hide();
        bar->deleteLater();
    });
}

QString SnackBar::currentText(const QWidget *context)
{
    if (!context)
        return {};
    for (const SnackBar *bar : context->window()->findChildren<SnackBar *>(kName, Qt::FindDirectChildrenOnly)) {
        if (bar->isVisible())
            return bar->text();
    }
    return {};
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}

void SnackBar::place()
{
    const QWidget *window = parentWidget();
    const int margin = 16;
    // A 400 wide window gives 368, one of 592 or more gives 560, and one under 32 gives 0 instead
    // of a negative width.
    const int w = std::max(0, std::min(window->width() - 2 * margin, 560));
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    setGeometry((window->width() - w) / 2, window->height() - h - margin, w, h);
}
