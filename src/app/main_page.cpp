/*
 * Builds the four-tab main page and keeps its rail, bar, page stack and badges in step with shared
 * providers. The tab controller and the current-tab provider mirror each other: a change on either
 * side reaches the other, and comparisons on both sides stop the echo. The controller's index
 * change is what finally switches the visible page. Layout is recomputed on show and resize,
 * choosing the rail or the bar. Tab factories and startup tasks live in static storage; factories
 * must be set before a page is constructed, startup tasks before its first show has been
 * processed.
 */
#include "app/main_page.h"

#include "app/app_router.h"
#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/feedback_util.h"
#include "core/common/launch_config.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/discover/providers/zorvin_badge_notifier.h"
#include "features/message/providers/message_providers.h"
#include "features/update/providers/update_providers.h"
#include "features/update/widgets/update_service.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/desktop_nav_rail.h"
#include "shared/widgets/list_controls.h"
#include "shared/widgets/orvane_hydro_glass_nav_bar.h"
#include "shared/widgets/tab_controller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// A function-local static is created on first use, so a factory can be registered from any place
// without depending on the order in which source files are initialised.
QHash<int, MainPage::TabPageFactory> &tabFactories()
{
    static QHash<int, MainPage::TabPageFactory> f;
    return f;
}

// The rail's power symbol, in the theme of the moment.
class PowerIcon final : public QWidget {
public:
    using QWidget::QWidget;
    [[nodiscard]] QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcon::paint(p, QStringLiteral("power_settings_new"), QRectF(rect()), themeExt(this).subTextColor);
    }
};

MainPage::StartupTasks &startupTasks()
{
    static MainPage::StartupTasks tasks = [](MainPage &page, ProviderContainer &ref) {
        runDetached(fetchIsLaunchConfig(&ref), QStringLiteral("MainPage.fetchIsLaunchConfig"));
        runDetached(UpdateService::checkUpdate(&page, false), QStringLiteral("MainPage.checkUpdate"));
    };
    return tasks;
}
} // namespace

void MainPage::setStartupTasks(StartupTasks tasks)
{
    startupTasks() = std::move(tasks);
}

void MainPage::setTabPageFactory(int index, TabPageFactory factory)
{
    // A later factory for the same index replaces the earlier one, but pages already built keep
    // their widgets.
    tabFactories().insert(index, std::move(factory));
}

MainPage::MainPage(ProviderContainer &ref, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _controller(new TabController(4, 0, this))
    , _stack(new QStackedWidget(this))
    , _divider(new QWidget(this))
{
    setObjectName(QStringLiteral("MainPage"));
    FeedbackUtil::init(&ref);
    FeedbackUtil::syncFlags(&ref);

    // The loop index is also the stack index, and onTab() relies on that. A tab without a factory,
    // or whose factory returns null, gets an empty panel so that no index is skipped.
    for (int i = 0; i < 4; ++i) {
        const auto it = tabFactories().constFind(i);
        QWidget *page = it != tabFactories().constEnd() ? (*it)(ref, _stack) : nullptr;
        if (!page) {
            page = new QWidget(_stack);
            page->setObjectName(QStringLiteral("emptyTab%1").arg(i));
        }
        // The narrow layout has no rail: until the settings page exists, sign-out stands on the
        // "我的" tab, under its page when it has one.
        if (i == 3) {
            QWidget *tab = page;
            // With a registered factory the page goes into a holder above the sign-out row.
            // Without one the empty panel itself carries the row, and the stretch added below
            // keeps it at the top.
            if (it != tabFactories().constEnd()) {
                tab = new QWidget(_stack);
                tab->setObjectName(QStringLiteral("meTabHolder"));
            }
            auto *column = new QVBoxLayout(tab);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            if (tab != page)
                column->addWidget(page, 1);
            auto *row = new SettingListTile(QStringLiteral("退出登录"), [this]() { signOut(); }, new PowerIcon);
            row->setAccessibleName(QStringLiteral("退出登录"));
            auto *margins = new QWidget(tab);
            auto *inset = new QVBoxLayout(margins);
            inset->setContentsMargins(16, 8, 16, 16);
            _narrowSignOut = new SettingsSection({row}, margins);
            inset->addWidget(_narrowSignOut);
            column->addWidget(margins);
            if (tab == page)
                column->addStretch(1);
            _narrowSignOutArea = margins;
            page = tab;
        }
        // For the fourth tab with a factory this is the holder, so tabPage(3) returns the holder
        // and not the factory's own widget.
        _pages.append(page);
        _stack->addWidget(page);
    }
    _divider->setFixedWidth(1);
    _divider->setAutoFillBackground(true);
    _divider->setBackgroundRole(QPalette::Mid);

    // The rail writes to the provider, not to the controller. With tab 0 open, a click on 2 sets
    // the provider to 2, the observer below queues the move, and once the controller reports index
    // 2 the stack follows.
    _rail = new DesktopNavRail(0, [this](int index) { currentTabProvider(_ref).setValue(index); }, 0, this);
    connect(_rail, &DesktopNavRail::signOutRequested, this, &MainPage::signOut);

    QList<QWidget *> items;
    for (int i = 0; i < 4; ++i) {
        auto *item = new MainTabItem(i, mainTabLabels()[i], MainTabItem::Style::bar);
        _barItems.append(item);
        items.append(item);
    }
    _bar = new OrvaneHydroGlassNavBar(_controller, 4, items, this);

    connect(_controller, &TabController::indexChanged, this, [this](int index) {
        onTab(index);
        // When the change began at the provider, the value already matches and nothing is written
        // back.
        if (currentTabProvider(_ref).value() != index)
            currentTabProvider(_ref).setValue(index);
    });
    currentTabProvider(ref).observe(this, [this](int tab) {
        if (tab == _controller->index())
            return;
        QPointer<MainPage> self(this);
        // The move is queued so that the controller does not change while the provider is still
        // notifying its observers. The page may be gone by the time the call runs, hence the
        // guarded pointer.
        QMetaObject::invokeMethod(this, [self, tab]() {
            if (self)
                self->_controller->animateTo(tab);
        }, Qt::QueuedConnection);
    });
    totalUnreadCountProvider(ref).observe(this, [this](qint64 total) {
        _rail->setUnreadCount(total);
        _barItems[0]->setBadgeCount(total);
    });
    // The narrow bar's fourth tab shows a dot for a downloaded patch; the rail shows none.
    ref.get<UpdateProviders>().patchReadyProvider.observe(this, [this](bool ready) { _barItems[3]->setDot(ready); });
    contactBadgeProvider(ref).observe(this, [this](const ContactBadgeState &state) {
        _rail->setContactBadgeCount(state.total());
        _barItems[1]->setBadgeCount(state.total());
    });
    // The moments badge is on the narrow bar's Discover tab only; the rail shows none.
    const auto showMomentsBadge = [this]() {
        _barItems[2]->setBadgeCount(showDiscoverTabBadgeProvider(_ref).value() ? zorvinUnreadCountProvider(_ref).value()
                                                                              : 0);
    };
    showDiscoverTabBadgeProvider(ref).observe(this, [showMomentsBadge](bool) { showMomentsBadge(); });
    zorvinUnreadCountProvider(ref).observe(this, [showMomentsBadge](int) { showMomentsBadge(); });
    // Marking the visit hangs on the bar's own signal, not on the controller's index, so a tab
    // change that starts at the provider does not take this path by itself.
    connect(_bar, &OrvaneHydroGlassNavBar::tabChosen, this, [this](int index) {
        if (index == 2)
            zorvinBadgeProvider(_ref).markDiscoverTabVisited();
    });
    // The controller starts at index 0, so its change signal cannot be relied on for the first
    // selection; it is applied by hand.
    onTab(0);
    relayout();
}

int MainPage::currentIndex() const
{
    return _controller->index();
}

// Updates only what is displayed. Calling it directly moves neither the controller nor the
// provider, so tab changes should go through one of those.
void MainPage::onTab(int index)
{
    _stack->setCurrentIndex(index);
    _rail->setSelectedIndex(index);
    for (MainTabItem *item : _barItems)
        item->setSelected(item->index() == index);
}

void MainPage::relayout()
{
    _desktop = ResponsiveUtil::isDesktop(this);
    _rail->setVisible(_desktop);
    _divider->setVisible(_desktop);
    _bar->setVisible(!_desktop);
    if (_narrowSignOutArea)
        _narrowSignOutArea->setVisible(!_desktop);
    if (_desktop) {
        _rail->setGeometry(0, 0, DesktopNavRail::kWidth, height());
        _divider->setGeometry(DesktopNavRail::kWidth, 0, 1, height());
        // The page area starts one pixel after the rail, leaving room for the divider, and takes
        // the remaining width.
        _stack->setGeometry(DesktopNavRail::kWidth + 1, 0, width() - DesktopNavRail::kWidth - 1, height());
    } else {
        // The extra 8 pixels stay free below the bar, which is also inset by 8 on both sides: in a
        // page 400 wide it starts at 8 and is 384 wide.
        const int barH = OrvaneHydroGlassNavBar::kRowHeight + 8;
        _stack->setGeometry(0, 0, width(), height() - barH);
        _bar->setGeometry(8, height() - barH, width() - 16, OrvaneHydroGlassNavBar::kRowHeight);
    }
}

void MainPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MainPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayout();
    // The router's view hides a covered page and shows it again after a pop, so show events
    // repeat; the flag keeps the startup tasks to a single run.
    if (_started)
        return;
    _started = true;
    // After the first frame; the page never waits for it.
    QPointer<MainPage> self(this);
    QMetaObject::invokeMethod(this, [self]() {
        if (self && startupTasks())
            startupTasks()(*self, self->_ref);
    }, Qt::QueuedConnection);
}

bool MainPage::handleBackPress()
{
    const qint64 now = Clock::current().elapsed().count();
    // With a first press at 5000 ms, a second at 6500 closes the program, while one at 7100 is
    // 2100 ms later and counts as a new first press. A gap of exactly 2000 still closes.
    if (!_lastBack || now - *_lastBack > kExitWindowMs) {
        _lastBack = now;
        ToastUtil::show(QStringLiteral("再按一次退出应用"));
        return false;
    }
    return true;
}

void MainPage::keyPressEvent(QKeyEvent *event)
{
    // In the narrow layout the key is consumed even when the press only shows the hint; on desktop
    // widths it goes to the default handling.
    if (event->key() == Qt::Key_Back && !_desktop) {
        if (handleBackPress())
            QApplication::quit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainPage::signOut()
{
    runDetached(
        [](ProviderContainer *ref) -> QCoro::Task<> {
            auto task = currentUserProvider(*ref).logout();
            co_await std::move(task);
            ToastUtil::show(QStringLiteral("已安全退出登录"));
        }(&_ref),
        QStringLiteral("MainPage.signOut"));
}

void MainPage::install(ProviderContainer &ref, AppRouter &router)
{
    // The factory keeps this pointer and makes a new page on each navigation to "/", so the
    // container must live as long as the registry can call it.
    ProviderContainer *container = &ref;
    router.registry().setPageFactory(QStringLiteral("/"), [container](const RouteArgs &, const PageNavigation &) {
        return new MainPage(*container);
    });
    // A restored session may already stand on "/" with the error page.
    if (router.currentLocation() == QLatin1String("/"))
        router.replace(QStringLiteral("/"));
}
