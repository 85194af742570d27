#pragma once

#include "features/auth/providers/current_user_notifier.h"
#include "shared/navigation/page_navigation.h"
#include "shared/navigation/responsive_push.h"
#include "shared/navigation/responsive_util.h"
#include "support/rows.h"
#include "support/session_fixture.h"

#include <QApplication>
#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <memory>

// A window a page closes through as through a pane or a dialog; each pop lands in pops.
class PageHostNavigator final : public QWidget, public PageNavigator {
public:
    explicit PageHostNavigator(QList<QVariant> &pops)
        : _pops(pops)
    {
    }
    [[nodiscard]] bool canPop() const override { return true; }
    void pop(const QVariant &result) override { _pops << result; }

private:
    QList<QVariant> &_pops;
};

// What a page test puts a page into: a session, a container signed in as one user,
// a window of a given size and, when asked, the router pushes the page makes.
// Goes in the order the page needs: its window first, the router, then the session.
class PageHost final {
public:
    explicit PageHost(QSize windowSize = QSize(400, 700), QString userId = QStringLiteral("100"),
                      QString nickname = QStringLiteral("小明"))
        : windowSize(windowSize)
        , userId(std::move(userId))
        , nickname(std::move(nickname))
    {
    }

    ~PageHost()
    {
        closeWindow();
        ResponsiveNavigation::setRouterPush({});
    }

    PageHost(const PageHost &) = delete;
    PageHost &operator=(const PageHost &) = delete;

    // A container that starts signed in, as the host's user unless another id is given.
    ProviderContainer &signIn() { return signIn(userId); }
    ProviderContainer &signIn(const QString &id)
    {
        ProviderContainer &c = session.makeContainer(QStringLiteral("tok"), rows::user(id, nickname));
        currentUserProvider(c).setState(rows::user(id, nickname));
        return c;
    }

    // A fresh window, the previous one and its page gone; the page is made with it as parent.
    QWidget *newWindow() { return newWindow(windowSize); }
    QWidget *newWindow(QSize size)
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        return window.get();
    }

    // A fresh window that records the pops of a page that finds its navigator among its parents.
    QWidget *newNavigatorWindow() { return newNavigatorWindow(windowSize); }
    QWidget *newNavigatorWindow(QSize size)
    {
        window = std::make_unique<PageHostNavigator>(pops);
        window->resize(size);
        return window.get();
    }

    // Fills the window with the page and shows it.
    template<typename Page>
    Page &show(Page *page)
    {
        page->resize(window->size());
        window->show();
        return *page;
    }

    void closeWindow() { window.reset(); }

    // Makes the window the active one and waits until it is on screen, for pages that take the focus.
    void activate()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        (void)QTest::qWaitForWindowExposed(window.get());
    }

    // Stands in for the app's router: each push is recorded and answers pushAnswer at once.
    void recordPushes()
    {
        pushes.clear();
        pushExtras.clear();
        ResponsiveNavigation::setRouterPush([this](QString location, QVariant extra) -> QCoro::Task<QVariant> {
            pushes << location;
            pushExtras << extra.toMap();
            return [](QVariant answer) -> QCoro::Task<QVariant> { co_return answer; }(pushAnswer);
        });
    }

    // Stands in for the page's router or pane: each pop it asks for is recorded with its result.
    [[nodiscard]] PageNavigation navigation()
    {
        PageNavigation nav;
        nav.pop = [this](const QVariant &result) { pops << result; };
        return nav;
    }

    // The text of the toast on screen, or empty.
    [[nodiscard]] static QString toastText() { return RestFixture::toastText(); }

    SessionFixture session;
    QSize windowSize;
    QString userId;
    QString nickname;
    std::unique_ptr<QWidget> window;
    QStringList pushes;
    QList<QVariantMap> pushExtras;
    QVariant pushAnswer;
    QList<QVariant> pops;
};
