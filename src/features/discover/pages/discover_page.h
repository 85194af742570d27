#pragma once

#include "features/discover/models/discover_entries.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AppScaffold;
class DesktopDetailPane;
class DiscoverEntryCard;
class ProviderContainer;
class QLabel;
class QVBoxLayout;

// The third tab: the entries that lead to the moments feed, meetings, invitations,
// scanning and the academy. On the desktop the chosen entry opens in the pane beside it.
class DiscoverPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabIndex = 2;
    static constexpr int kListColumnWidth = 320;
    static constexpr int kNarrowMaxWidth = 640;

    explicit DiscoverPage(ProviderContainer &ref, QWidget *parent = nullptr);

    [[nodiscard]] QList<DiscoverEntryCard *> cards() const { return _cards; }
    // Null when no entry has that title.
    [[nodiscard]] DiscoverEntryCard *card(const QString &title) const;
    [[nodiscard]] DesktopDetailPane *detailPane() const { return _detail; }
    // The header's logo: the picture, or its bold text when the picture is missing.
    [[nodiscard]] QLabel *logo() const { return _logo; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _rebuildEntries();
    void _updateBadge();
    void _updateChosen();
    void _updateLayout();
    void _updateBackAction();
    void _scheduleTabVisit();
    void _applyTheme();
    void _onTapped(const DiscoverEntry &entry);

    ProviderContainer &_ref;
    bool _desktop = false;
    bool _visitQueued = false;
    AppScaffold *_scaffold = nullptr;
    QWidget *_columnContent = nullptr;
    QLabel *_logo = nullptr;
    QVBoxLayout *_list = nullptr;
    QWidget *_divider = nullptr;
    DesktopDetailPane *_detail = nullptr;
    QList<DiscoverEntryCard *> _cards;
};
