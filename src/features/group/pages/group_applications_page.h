#pragma once

#include "features/group/models/group_application_rows.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <array>
#include <optional>

class BallPulseIndicator;
class GroupApplicationEmptyView;
class GroupApplicationModel;
class ListGestureController;
class ProviderContainer;
class QAbstractButton;
class QListView;
class QStackedWidget;
class Spinner;
class TabPageHeader;

// The signed-in user's inbox of group join requests and invitations across
// all groups: received and sent requests, and the invitations received,
// waiting for the user's approval as an administrator, and sent. Each row is
// approved, rejected or recalled in place.
class GroupApplicationsPage final : public QWidget {
    Q_OBJECT
public:
    using Kind = GroupApplicationRows::Kind;
    using Action = GroupApplicationRows::Action;

    static constexpr int kMaxDesktopWidth = 420;
    static constexpr int kLoadMoreDistance = 200;

    explicit GroupApplicationsPage(ProviderContainer &ref, PageNavigation navigation = {}, QWidget *parent = nullptr);
    ~GroupApplicationsPage() override;

    // Main tab: 0 received requests, 1 sent requests, 2 invitations; sub-tab of the invitations: 0 received,
    // 1 pending approval, 2 sent.
    [[nodiscard]] int tab() const { return _tab; }
    [[nodiscard]] int subTab() const { return _subTab; }
    void selectTab(int tab);
    void selectSubTab(int subTab);
    [[nodiscard]] QString tabText(int tab) const;
    [[nodiscard]] QString chipText(int subTab) const;
    [[nodiscard]] bool chipsShown() const;

    // The list the tabs show now, and the five lists themselves.
    [[nodiscard]] Kind shownKind() const;
    [[nodiscard]] QListView *listView(Kind kind) const;
    [[nodiscard]] GroupApplicationModel *model(Kind kind) const;
    // The spinner, the empty state or the list, as shown now.
    [[nodiscard]] QWidget *shownContent() const;
    [[nodiscard]] QString emptyText() const;

    [[nodiscard]] bool isLoading(Kind kind) const;
    [[nodiscard]] qint64 total(Kind kind) const;
    [[nodiscard]] int pageNo(Kind kind) const;
    // Loads and actions finished since the page was built, for waits.
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }
    [[nodiscard]] int finishedActions() const { return _finishedActions; }

    // What a pull on the shown tab does; completes when every reload it started is done.
    QCoro::Task<> refresh();
    // Scrolling near the end of a paged list.
    void loadMore(Kind kind);
    // A button of the row; one request per row at a time.
    void act(Kind kind, int row, Action action);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PagedList {
        QList<QJsonObject> records;
        int pageNo = 1;
        qint64 total = 0;
        bool loading = false;
    };

    [[nodiscard]] PagedList *_paged(Kind kind);
    [[nodiscard]] const PagedList *_paged(Kind kind) const;
    [[nodiscard]] QString _me() const;
    QCoro::Task<> _loadPaged(Kind kind, bool reset);
    QCoro::Task<> _loadInvites();
    // Shows the new status on the first record with that id.
    void _markDone(Kind kind, const QJsonValue &id, int status);
    void _startRefresh();
    // Follows a drag on a list or the empty state past the top, up to the trigger distance.
    void _pullTo(int distance);
    void _updateView();
    void _applyTheme();

    ProviderContainer &_ref;
    PageNavigation _nav;
    int _tab = 0;
    int _subTab = 0;
    PagedList _received;
    PagedList _sent;
    PagedList _pending;
    QList<QJsonObject> _invites;
    PageActions<QString> _actions{this}; // keyed by kind and id of the row
    bool _refreshing = false;
    int _wheelPull = 0;
    std::optional<QPoint> _pressAt; // of the left button, on a list
    int _finishedLoads = 0;
    int _finishedActions = 0;

    QWidget *_column = nullptr;
    TabPageHeader *_tabHeader = nullptr;
    std::array<QAbstractButton *, 3> _chips{};
    QWidget *_chipRow = nullptr;
    BallPulseIndicator *_pullHeader = nullptr;
    QStackedWidget *_stack = nullptr;
    Spinner *_spinner = nullptr;
    GroupApplicationEmptyView *_empty = nullptr;
    std::array<QListView *, 5> _lists{};
    std::array<GroupApplicationModel *, 5> _models{};
    QList<ListGestureController *> _gestures;
};
