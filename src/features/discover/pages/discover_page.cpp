/*
 * Builds the discover tab: a header and a column of entry cards, with a detail pane beside them on
 * desktop widths. Providers drive it: their changes rebuild the cards, refresh the unread badge,
 * mark the chosen card or record a visit to the tab. A tap either sets the selected route, which
 * the detail pane is built on, or pushes a page on the router. _desktop caches the width class and
 * is read by most of the update methods, so _updateLayout refreshes it before calling them.
 */
#include "features/discover/pages/discover_page.h"

#include "core/common/provider_container.h"
#include "core/theme/app_themes.h"
#include "features/discover/providers/zorvin_badge_notifier.h"
#include "features/discover/widgets/discover_entry_card.h"
#include "shared/navigation/desktop_detail_pane.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/widgets/desktop_empty_panel.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/bundled_picture.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

DiscoverPage::DiscoverPage(ProviderContainer &ref, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
{
    setAutoFillBackground(true);
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The column's content: the header and the entries, at most 640 wide on a narrow window.
    _columnContent = new QWidget;
    auto *content = new QVBoxLayout(_columnContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    auto *header = new QWidget(_columnContent);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 20);
    headerRow->setSpacing(0);
    _logo = new QLabel(header);
    _logo->setObjectName(QStringLiteral("discoverLogo"));
    _logo->setAccessibleName(QStringLiteral("Zorvin"));
    const QPixmap logo = bundledPicture(QStringLiteral(":/assets/images/zorvin/zovrin_text_logo.png"), 20);
    // If the picture can't be loaded, the name is drawn as bold text of the same 20 pixel size, so
    // the header keeps its title.
    if (!logo.isNull()) {
        _logo->setPixmap(logo);
    } else {
        _logo->setText(QStringLiteral("Zorvin"));
        QFont f = _logo->font();
        f.setPixelSize(20);
        f.setBold(true);
        _logo->setFont(f);
    }
    headerRow->addWidget(_logo, 0, Qt::AlignVCenter);
    headerRow->addSpacing(6);
    auto *signal = new QLabel(header);
    signal->setPixmap(bundledPicture(QStringLiteral(":/assets/images/default/signal_icon.png"), 13));
    headerRow->addWidget(signal, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    content->addWidget(header);

    auto *scroll = new QScrollArea(_columnContent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scaffold's top picture shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *entries = new QWidget;
    _list = new QVBoxLayout(entries);
    _list->setContentsMargins(16, 0, 16, 0);
    _list->setSpacing(12);
    // This stretch stays the last item of the list and pushes the cards to the top.
    // _rebuildEntries inserts in front of it.
    _list->addStretch(1);
    scroll->setWidget(entries);
    content->addWidget(scroll, 1);

    auto *body = new QWidget;
    auto *centre = new QHBoxLayout(body);
    centre->setContentsMargins(0, 0, 0, 0);
    // The two stretches take up the width left over once the column reaches its maximum, which
    // keeps it centred.
    centre->addStretch(0);
    centre->addWidget(_columnContent, 1);
    centre->addStretch(0);
    AppScaffold::Options options;
    options.showTopBackground = true;
    options.topBackgroundHeightFactor = 0.22;
    options.constrainOnDesktop = false;
    _scaffold = new AppScaffold(body, nullptr, options, this);
    root->addWidget(_scaffold);

    _divider = new QWidget(this);
    _divider->setFixedWidth(1);
    _divider->setAutoFillBackground(true);
    root->addWidget(_divider);
    _detail = new DesktopDetailPane(selectedDiscoverRouteProvider(ref), QStringLiteral("发现 - 精彩大千世界"),
                                    QStringLiteral("在左侧选择一项查看其内容"), {}, this);
    _detail->setEmptyPicture(QStringLiteral("assets/images/default/circle_empitey.png"));
    root->addWidget(_detail, 1);

    // Must come before _rebuildEntries, which picks the entries by _desktop. It also means that
    // the _updateLayout call at the end normally sees no crossing and doesn't build the cards
    // again.
    _desktop = ResponsiveUtil::isDesktop(this);
    _rebuildEntries();

    // The page is the context of these subscriptions. They come after the widgets are built,
    // because the handlers use the cards.
    ref.isLaunchProvider.observe(this, [this](int) { _rebuildEntries(); });
    connect(&zorvinUnreadCountProvider(ref), &ProviderBase::changed, this, &DiscoverPage::_updateBadge);
    connect(&showZorvinItemBadgeProvider(ref), &ProviderBase::changed, this, &DiscoverPage::_updateBadge);
    connect(&zorvinBadgeProvider(ref), &ProviderBase::changed, this, &DiscoverPage::_scheduleTabVisit);
    currentTabProvider(ref).observe(this, [this](int) {
        _scheduleTabVisit();
        _updateBackAction();
    });
    selectedDiscoverRouteProvider(ref).observe(this, [this](const OptionalText &) {
        _updateChosen();
        _updateBackAction();
    });
    _applyTheme();
    _updateLayout();
}

// Returns null when no card has that title. The card is deleted by the next rebuild, so look it up
// again rather than keep the pointer.
DiscoverEntryCard *DiscoverPage::card(const QString &title) const
{
    for (DiscoverEntryCard *c : _cards) {
        if (c->entry().title == title)
            return c;
    }
    return nullptr;
}

void DiscoverPage::_rebuildEntries()
{
    const QList<DiscoverEntry> wanted = discoverEntries(_ref.isLaunchProvider.value() != 0, _desktop);
    QList<DiscoverEntry> shown;
    // Compares the entries on screen with the wanted ones, so a change that leaves the list equal
    // keeps the existing cards.
    for (const DiscoverEntryCard *c : std::as_const(_cards))
        shown.append(c->entry());
    if (shown == wanted)
        return;
    // The list is emptied before the cards are deleted, so _cards never holds a pointer to a
    // deleted card.
    qDeleteAll(std::exchange(_cards, {}));
    for (const DiscoverEntry &entry : wanted) {
        auto *c = new DiscoverEntryCard(entry, _list->parentWidget());
        // The entry is captured by value, because the loop's reference ends with this function
        // while the connection lives as long as the card.
        connect(c, &DiscoverEntryCard::tapped, this, [this, entry]() { _onTapped(entry); });
        // The index just before the trailing stretch keeps the entries in order: the first card
        // goes in at 0, the second at 1.
        _list->insertWidget(_list->count() - 1, c);
        c->show();
        _cards.append(c);
    }
    // New cards start without badge or highlight, so both are applied again from the providers.
    _updateBadge();
    _updateChosen();
}

void DiscoverPage::_updateBadge()
{
    // The card is found by its title, so the text here has to match the entry's title; without a
    // match no badge is set.
    DiscoverEntryCard *feed = card(QStringLiteral("Zorvin"));
    if (!feed)
        return;
    const int count = zorvinUnreadCountProvider(_ref).value();
    const bool show = showZorvinItemBadgeProvider(_ref).value() && count > 0;
    // An empty text is passed when the badge is switched off or the count is 0, so a badge shown
    // earlier is replaced.
    feed->setBadgeText(show ? zorvinBadgeText(count) : QString());
}

void DiscoverPage::_updateChosen()
{
    const OptionalText &route = selectedDiscoverRouteProvider(_ref).value();
    // Without the detail pane no card is marked, though the selected route is kept and marks its
    // card again once the window is wide enough.
    for (DiscoverEntryCard *c : std::as_const(_cards))
        c->setChosen(_desktop && route && *route == c->entry().route);
}

void DiscoverPage::_scheduleTabVisit()
{
    // Several changes in one pass of the event loop lead to one visit, as _visitQueued stays set
    // until the timer fires.
    if (currentTabProvider(_ref).value() != kTabIndex || _visitQueued)
        return;
    // Right after the change that showed the tab, as a build's follow-up task would.
    _visitQueued = true;
    QTimer::singleShot(0, this, [this]() {
        _visitQueued = false;
        // The tab may have changed between queuing and firing, so it is checked again before the
        // visit is recorded.
        if (currentTabProvider(_ref).value() == kTabIndex)
            zorvinBadgeProvider(_ref).markDiscoverTabVisited();
    });
}

void DiscoverPage::_updateBackAction()
{
    // A back action is installed only on desktop, with this tab in front and a route open in the
    // detail pane.
    if (!_desktop || currentTabProvider(_ref).value() != kTabIndex || !selectedDiscoverRouteProvider(_ref).value())
        return;
    // The handler is stored outside the page, so it captures the container and not this; it
    // doesn't depend on the page still existing when it runs.
    ProviderContainer *ref = &_ref;
    ResponsiveUtil::desktopBackHandler() = [ref]() { selectedDiscoverRouteProvider(*ref).setValue(std::nullopt); };
}

void DiscoverPage::_onTapped(const DiscoverEntry &entry)
{
    // Opening the feed clears both marks before navigating, whether it opens in the pane or as a
    // page of its own.
    if (entry.route == QLatin1String(kZorvinRoute)) {
        ZorvinBadgeNotifier &badge = zorvinBadgeProvider(_ref);
        badge.markDiscoverTabVisited();
        badge.markZorvinPageVisited();
    }
    // Setting the route runs the observer from the constructor, which marks the card and installs
    // the back action. An entry without desktop support is pushed as a page even on a wide window.
    if (_desktop && entry.desktopSupported) {
        selectedDiscoverRouteProvider(_ref).setValue(entry.route);
        return;
    }
    PageRoute::pushOnRouter(entry.route);
}

void DiscoverPage::_updateLayout()
{
    const bool desktop = ResponsiveUtil::isDesktop(this);
    // Taken before _desktop is overwritten, since the old value is needed to notice that the
    // window crossed the desktop limit.
    const bool crossed = desktop != _desktop;
    _desktop = desktop;
    _divider->setVisible(desktop);
    _detail->setVisible(desktop);
    if (desktop) {
        _scaffold->setFixedWidth(kListColumnWidth);
        _columnContent->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        // setFixedWidth sets both minimum and maximum, so both have to be released here or the
        // column would keep its desktop width.
        _scaffold->setMinimumWidth(0);
        _scaffold->setMaximumWidth(QWIDGETSIZE_MAX);
        _columnContent->setMaximumWidth(kNarrowMaxWidth);
    }
    // The entries depend on the width class, so they are worked out again only on a crossing and
    // not on each resize step.
    if (crossed)
        _rebuildEntries();
    _updateChosen();
    _updateBackAction();
}

void DiscoverPage::_applyTheme()
{
    const bool dark = isDarkMode(this);
    QPalette line = _divider->palette();
    // The line is white or black at alpha 31 of 255, about 12%, so it tints the background beneath
    // it.
    line.setColor(QPalette::Window, dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 31));
    _divider->setPalette(line);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, themeOf(this).pageBackground);
    setPalette(pal);
}

void DiscoverPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateLayout();
}

void DiscoverPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A change event can arrive before the constructor has made the divider, which _applyTheme
    // uses without a check of its own.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && _divider)
        _applyTheme();
}
