#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;
class QStackedWidget;
class TabController;
class DesktopNavRail;
class OrvaneHydroGlassNavBar;
class MainTabItem;
class AppRouter;

// The page of "/": the four tabs kept alive, the rail on desktop widths and
// the glass bar on narrow ones, switched on every resize.
class MainPage final : public QWidget {
    Q_OBJECT
public:
    using TabPageFactory = std::function<QWidget *(ProviderContainer &ref, QWidget *parent)>;

    static constexpr qint64 kExitWindowMs = 2000;

    explicit MainPage(ProviderContainer &ref, QWidget *parent = nullptr);

    // What starts once after the first frame (the review-mode fetch and the
    // update check); tests replace it so nothing leaves the machine.
    using StartupTasks = std::function<void(MainPage &page, ProviderContainer &ref)>;
    static void setStartupTasks(StartupTasks tasks);

    // The tab pages of the feature areas; an empty panel until one is set.
    static void setTabPageFactory(int index, TabPageFactory factory);

    [[nodiscard]] bool isDesktopLayout() const { return _desktop; }
    [[nodiscard]] QWidget *tabPage(int index) const { return _pages.value(index); }
    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] TabController *controller() const { return _controller; }
    [[nodiscard]] DesktopNavRail *rail() const { return _rail; }
    [[nodiscard]] OrvaneHydroGlassNavBar *bar() const { return _bar; }
    [[nodiscard]] MainTabItem *barItem(int index) const { return _barItems.value(index); }

    // The narrow layout's back press; true when the program should close.
    bool handleBackPress();

    // Attaches this page to the router's "/".
    static void install(ProviderContainer &ref, AppRouter &router);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relayout();
    void onTab(int index);
    void signOut();

    ProviderContainer &_ref;
    TabController *_controller;
    QStackedWidget *_stack;
    QWidget *_divider;
    DesktopNavRail *_rail;
    OrvaneHydroGlassNavBar *_bar;
    QList<MainTabItem *> _barItems;
    QList<QWidget *> _pages;
    // Sign-out of the narrow layout, until the settings page has it.
    QWidget *_narrowSignOut = nullptr;
    QWidget *_narrowSignOutArea = nullptr;
    bool _desktop = false;
    bool _started = false;
    std::optional<qint64> _lastBack; // on Clock's monotonic time
};
