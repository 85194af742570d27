#pragma once

#include "core/database/tables.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class ContactsListDelegate;
class ContactsListModel;
class ListGestureController;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class TabPageHeader;

// The main page's contacts tab: search hand-off, the add menu, the entry rows
// with their badges, and the friends and groups lists of the local store; in
// the desktop layout the list column sits beside the detail pane. Starts the
// contacts sync the first time the tab is shown and the groups sync whenever
// the groups list is chosen.
class ContactsPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListColumnWidth = 320;
    static constexpr int kSkeletonRows = 8;
    static constexpr int kPullThreshold = 60;

    enum class ListState { list, skeleton, error, empty };

    explicit ContactsPage(ProviderContainer &ref, QWidget *parent = nullptr);
    ~ContactsPage() override;

    // 0: the friends list ("分组"), 1: the groups list ("群聊").
    [[nodiscard]] int selectedTab() const { return _selectedTab; }
    // A tap on a tab item; choosing the groups list checks the groups sync every time.
    void selectTab(int index);

    [[nodiscard]] bool contactsSyncStarted() const { return _contactsSyncStarted; }
    [[nodiscard]] bool isFriendsLoading() const { return _isFriendsLoading; }
    [[nodiscard]] bool isGroupsLoading() const { return _isGroupsLoading; }
    [[nodiscard]] bool isRefreshing() const { return _refreshing; }

    [[nodiscard]] ContactsListModel *friendsModel() const { return _friendsModel; }
    [[nodiscard]] ContactsListModel *groupsModel() const { return _groupsModel; }
    [[nodiscard]] QListView *friendsView() const { return _friendsView; }
    [[nodiscard]] QListView *groupsView() const { return _groupsView; }
    [[nodiscard]] ListState friendsState() const { return _friendsState; }
    [[nodiscard]] ListState groupsState() const { return _groupsState; }
    // The error text of the list on screen, or empty.
    [[nodiscard]] QString stateText() const;

    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QWidget *searchButton() const { return _searchButton; }
    [[nodiscard]] QWidget *addButton() const { return _addButton; }
    [[nodiscard]] QWidget *refreshButton() const { return _refreshButton; }
    [[nodiscard]] QWidget *listColumn() const { return _column; }
    [[nodiscard]] QWidget *detailPane() const { return _detail; }
    [[nodiscard]] bool isSplit() const;
    // The three entry rows: new friends, group applications, system notices.
    [[nodiscard]] QWidget *entryRow(int index) const { return _entries.value(index); }
    [[nodiscard]] QString entryBadgeText(int index) const;
    [[nodiscard]] QMenu *openMenu() const { return _menu; }

    void search();
    void showAddMenu(const QPoint &globalPos);
    void openEntry(int index);
    // A tap on a row of the list on screen.
    void activateRow(int row);
    // The refresh control, F5 and the pull: the list's own sync, one at a time.
    void refresh();
    void showGroupOptions(const FriendGroupEntity &group, const QPoint &globalPos);
    // After the confirmation: the service first, then the local store. Its toast shows even once
    // the page is gone: the group is gone all the same.
    void _deleteFriendGroup(const QString &userId, const FriendGroupEntity &group);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    [[nodiscard]] std::optional<QString> _userId() const;
    [[nodiscard]] QString _ownId() const { return _userId().value_or(QString()); }
    void _maybeStartContactsSync();
    QCoro::Task<> _firstShowSync(QString userId);
    QCoro::Task<> _checkAndSyncGroups(QString userId);
    QCoro::Task<> _doRefresh(QString userId, int tab);
    void _setFriendsLoading(bool loading);
    void _setGroupsLoading(bool loading);
    void _rebuildFriends();
    void _rebuildGroups();
    void _showCurrentList();
    void _updateLayout();
    void _updateBackAction();
    void _clearSearch();
    void _applyTheme();
    void _onLongPress(ContactsListModel *model, const QModelIndex &index, const QPoint &globalPos);
    QListView *_makeList(ContactsListModel *model);

    ProviderContainer &_ref;
    int _selectedTab = 0;
    bool _specialCareExpanded = true;
    bool _myFriendsExpanded = true;
    bool _blacklistExpanded = true;
    bool _createdGroupsExpanded = true;
    bool _joinedGroupsExpanded = true;
    QSet<qint64> _expandedFriendGroupIds;
    bool _contactsSyncStarted = false;
    bool _isFriendsLoading = false;
    bool _isGroupsLoading = false;
    bool _refreshing = false;

    ContactsListModel *_friendsModel = nullptr;
    ContactsListModel *_groupsModel = nullptr;
    ContactsListDelegate *_delegate = nullptr;
    QWidget *_column = nullptr;
    QWidget *_divider = nullptr;
    QWidget *_detail = nullptr;
    QWidget *_addButton = nullptr;
    QWidget *_refreshButton = nullptr;
    QLineEdit *_search = nullptr;
    QWidget *_searchButton = nullptr;
    QList<QWidget *> _entries;
    TabPageHeader *_tabHeader = nullptr;
    QStackedWidget *_area = nullptr;
    QListView *_friendsView = nullptr;
    QListView *_groupsView = nullptr;
    QWidget *_skeleton = nullptr;
    QLabel *_stateLabel = nullptr;
    QWidget *_groupsEmpty = nullptr;
    QList<ListGestureController *> _gestures;
    ListState _friendsState = ListState::skeleton;
    ListState _groupsState = ListState::skeleton;
    QString _friendsError;
    QString _groupsError;
    QPointer<QMenu> _menu;
    PageActions<qint64> _actions{this}; // keyed by friend group id
};
