#pragma once

#include "core/database/database_worker.h"
#include "core/database/tables.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BallPulseIndicator;
class ConversationListModel;
class DesktopEmptyPanel;
class ListGestureController;
class NetworkStatusBanner;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class SessionListItemDelegate;
class SlidableItem;

// The first tab: the signed-in account's conversations from the local store,
// with search, paging, pull-to-refresh and the row actions; in the desktop
// layout it splits into the list column and the detail pane.
class MessageListPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListColumnWidth = 320;
    static constexpr int kPageStep = 50;
    static constexpr int kPullThreshold = 60;

    enum class ListState { list, empty, skeleton, blank, error };

    MessageListPage(ProviderContainer &ref, QWidget *parent = nullptr);
    ~MessageListPage() override;

    [[nodiscard]] ConversationListModel *model() const { return _model; }
    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] NetworkStatusBanner *banner() const { return _banner; }
    [[nodiscard]] QWidget *addButton() const { return _addButton; }
    [[nodiscard]] QWidget *detailPane() const { return _detail; }
    // What the detail pane shows for the selected conversation; null while it shows its placeholder.
    [[nodiscard]] QWidget *detailPage() const { return _detailPage; }
    [[nodiscard]] QWidget *listColumn() const { return _column; }
    [[nodiscard]] bool isSplit() const;
    [[nodiscard]] ListState listState() const { return _listState; }
    // The text of the empty or error state.
    [[nodiscard]] QString stateText() const;
    // The pop-up menu on screen (add or context menu), or null.
    [[nodiscard]] QMenu *openMenu() const { return _menu; }
    [[nodiscard]] bool isRefreshing() const { return _refreshing; }
    // The row being swiped or standing open, or null; it exists only meanwhile.
    [[nodiscard]] SlidableItem *swipeRow() const;
    [[nodiscard]] QModelIndex swipeRowIndex() const { return _swipeIndex; }

    // What releasing a pull does; ignored while one runs or nobody is signed in.
    void refresh();
    void showAddMenu(const QPoint &globalPos);
    void _showSessionContextMenu(const QPoint &globalPos, const SessionEntity &session);
    // The row actions; the same one on the same row runs once at a time.
    void _togglePin(const SessionEntity &session);
    void _toggleDnd(const SessionEntity &session);
    void _deleteSession(const QString &sessionId);
    // A primary tap on a row.
    void openRow(int row);

    // The share of the window's height the accent wash covers at the top of the list.
    static constexpr double kTopBackgroundHeightFactor = 0.22;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QString _ownId() const;
    void _onUserChanged();
    void _onSourceChanged();
    void _showList(ListState state, const QString &text = {});
    void _schedulePagingCheck();
    void _checkPaging();
    void _updateLayout();
    void _syncDetail();
    void _applyTheme();
    QCoro::Task<> _doRefresh(QString userId);
    SlidableItem *_showSwipeRow(const QModelIndex &index);
    void _scheduleSwipeRemoval();
    void _removeClosedSwipeRow();
    void _dropSwipeRow();
    void _onLongPress(const QModelIndex &index);

    ProviderContainer &_ref;
    ConversationListModel *_model = nullptr;
    SessionListItemDelegate *_delegate = nullptr;
    QWidget *_column = nullptr;
    QWidget *_divider = nullptr;
    QWidget *_detail = nullptr;
    DesktopEmptyPanel *_emptyPanel = nullptr;
    QPointer<QWidget> _detailPage;
    QString _detailKey;
    QWidget *_addButton = nullptr;
    NetworkStatusBanner *_banner = nullptr;
    QLineEdit *_search = nullptr;
    QStackedWidget *_area = nullptr;
    QListView *_list = nullptr;
    QLabel *_stateLabel = nullptr;
    QWidget *_skeleton = nullptr;
    BallPulseIndicator *_pullHeader = nullptr;
    QPointer<QMenu> _menu;
    ListState _listState = ListState::blank;
    WatchHandle _groupsWatch;
    std::optional<QString> _watchedUser;
    bool _pagingQueued = false;
    bool _refreshing = false;
    ListGestureController *_gestures = nullptr;
    // Only the row under a swipe gets a widget; every other row stays painted.
    QPointer<SlidableItem> _swipeRow;
    QPointer<QWidget> _swipeFace;
    QPersistentModelIndex _swipeIndex;
    PageActions<QString> _actions{this}; // keyed by action and conversation
};
