/*
 * Keeps a stack of pages of which the top one is shown, each paired with the result its pusher
 * awaits. Pushing hides the page beneath, and popping answers the waiter, drops the page and shows
 * the one below. A new location throws the stack away and starts again from one page. Changes to
 * the stack end with stackChanged, except the teardown in the destructor.
 */
#include "shared/navigation/desktop_nested_navigator.h"

#include "shared/navigation/desktop_page_resolver.h"

#include <QApplication>
#include <QResizeEvent>

#include <algorithm>

DesktopNestedNavigator::DesktopNestedNavigator(const QString &location, QWidget *parent)
    : QWidget(parent)
    , _location(location)
{
    setObjectName(QStringLiteral("DesktopNestedNavigator"));
    rebuild();
}

DesktopNestedNavigator::~DesktopNestedNavigator()
{
    discardAll();
}

void DesktopNestedNavigator::setLocation(const QString &location)
{
    if (location == _location)
        return;
    _location = location;
    rebuild();
}

void DesktopNestedNavigator::discardAll()
{
    // Whoever still awaits a page gets an empty result, so no push() stays suspended when the
    // stack is dropped. Both pointers are checked because a page may have been deleted from
    // elsewhere.
    for (Entry &e : _pages) {
        if (e.result)
            e.result->complete({});
        if (e.page)
            e.page->deleteLater();
    }
    _pages.clear();
}

void DesktopNestedNavigator::rebuild()
{
    discardAll();
    QWidget *first = getPageForRoute(_location);
    first->setParent(this);
    // The first page gets a result too, though nobody awaits it, so replace() and pop() can treat
    // entries alike.
    _pages.append({first, new NavigationResult(first)});
    place(first);
    first->show();
    emit stackChanged();
}

QCoro::Task<QVariant> DesktopNestedNavigator::push(QString location, QVariant extra)
{
    return pushPage(getPageForRoute(location.isEmpty() ? _location : location, extra));
}

QCoro::Task<QVariant> DesktopNestedNavigator::pushPage(QWidget *page)
{
    // Hidden, not removed: the page keeps its state for when pop() shows it again.
    if (QWidget *top = currentPage())
        top->hide();
    page->setParent(this);
    auto *result = new NavigationResult(page);
    _pages.append({page, result});
    place(page);
    // setParent() hides a widget, so an explicit show is needed after it.
    page->show();
    page->raise();
    emit stackChanged();
    return NavigationResult::wait(result);
}

void DesktopNestedNavigator::replace(const QString &location, const QVariant &extra)
{
    if (_pages.isEmpty())
        return;
    QWidget *page = getPageForRoute(location, extra);
    page->setParent(this);
    const Entry old = _pages.takeLast();
    // The result moves to the new page; left under the old one it would be deleted with it, and
    // the waiter would lose its answer.
    if (old.result)
        old.result->setParent(page);
    _pages.append({page, old.result});
    if (old.page) {
        old.page->hide();
        old.page->deleteLater();
    }
    place(page);
    page->show();
    page->raise();
    emit stackChanged();
}

bool DesktopNestedNavigator::canPop() const
{
    return _pages.size() > 1;
}

void DesktopNestedNavigator::pop(const QVariant &result)
{
    // The first page is never popped: canPop() needs at least two entries.
    if (!canPop())
        return;
    Entry top = _pages.takeLast();
    if (top.result)
        top.result->complete(result);
    if (top.page) {
        top.page->hide();
        // Deferred, since the pop may come from a handler of this very page, such as its back
        // button.
        top.page->deleteLater();
    }
    if (QWidget *page = currentPage()) {
        place(page);
        page->show();
    }
    emit stackChanged();
}

QWidget *DesktopNestedNavigator::currentPage() const
{
    return _pages.isEmpty() ? nullptr : _pages.last().page.data();
}

void DesktopNestedNavigator::place(QWidget *page)
{
    if (!page)
        return;
    // Top centre, at most 420 wide.
    const int w = std::min(width(), kMaxPageWidth);
    // A 1000 wide pane gives a 420 wide page at x = 290; a 300 wide one is filled from x = 0.
    page->setGeometry((width() - w) / 2, 0, w, height());
}

bool DesktopNestedNavigator::focusNextPrevChild(bool next)
{
    QWidget *page = currentPage();
    if (!page)
        return false;
    QList<QWidget *> chain;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (w->isVisibleTo(page) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    }
    if (chain.isEmpty())
        return true; // nothing to move to, and nowhere outside either
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype n = chain.size();
    // With three widgets, Tab on the last goes (2 + 1) % 3 = 0 and Shift+Tab on the first goes (0
    // + 2) % 3 = 2; adding n - 1 avoids a negative remainder. Focus outside the chain enters at
    // the first or the last widget.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DesktopNestedNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const Entry &e : _pages)
        place(e.page);
}
