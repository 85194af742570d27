#pragma once

#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class FriendRequestsDelegate;
class FriendRequestsModel;
class ProviderContainer;
class EmptyState;
class QLabel;
class QListView;
class QStackedWidget;
class TabPageHeader;

// "新的朋友": the friend requests received and sent, with approve, reject and
// recall. A successful load clears the friend-request badge; an approval
// brings the new friend into the local store through the contacts sync.
class NewFriendsPage final : public QWidget {
    Q_OBJECT
public:
    enum class Content { loading, error, list, empty };

    explicit NewFriendsPage(ProviderContainer &ref, QWidget *parent = nullptr);
    ~NewFriendsPage() override;

    [[nodiscard]] int selectedTab() const { return _selectedTab; }
    void selectTab(int index);
    [[nodiscard]] Content content() const;
    [[nodiscard]] QString tabLabel(int index) const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] const QList<QJsonObject> &requests() const { return _requests; }
    [[nodiscard]] const QSet<QString> &processingIds() const { return _processingIds; }
    [[nodiscard]] FriendRequestsModel *model() const { return _model; }
    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] QWidget *retryButton() const { return _retry; }
    [[nodiscard]] QWidget *refreshButton() const { return _refresh; }
    [[nodiscard]] QWidget *tabItem(int index) const;

    [[nodiscard]] QList<QJsonObject> _recvRequests() const;
    [[nodiscard]] QList<QJsonObject> _sendRequests() const;

    void _loadRequests();
    void _approve(const QJsonObject &request);
    void _reject(const QJsonObject &request);
    void _recall(const QJsonObject &request);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Action { approve, reject, recall };

    [[nodiscard]] QString _myUserId() const;
    QCoro::Task<> _doLoad(int generation);
    void _act(Action action, const QString &requestId);
    // The request, then the page's step while it is there (which gives the user id), then an
    // approval's sync: the row stays busy until the new friend is in the store.
    static QCoro::Task<> _doAction(Action action, QString requestId, std::function<std::optional<QString>()> settle);
    [[nodiscard]] QString _settle(Action action, const QString &requestId);
    void _rebuild();
    void _onRowTap(const QModelIndex &index, const QPoint &pos);

    ProviderContainer &_ref;
    int _selectedTab = 0;
    bool _isLoading = true;
    std::optional<QString> _loadError;
    QList<QJsonObject> _requests;
    // The busy keys of _actions, as the model reads them.
    QSet<QString> _processingIds;
    PageActions<QString> _actions{this}; // keyed by request id
    // A reload replaces what an earlier one would still deliver.
    int _generation = 0;

    TabPageHeader *_tabHeader = nullptr;
    QWidget *_refresh = nullptr;
    QStackedWidget *_content = nullptr;
    QLabel *_errorLabel = nullptr;
    QWidget *_retry = nullptr;
    EmptyState *_emptyState = nullptr;
    QListView *_list = nullptr;
    FriendRequestsModel *_model = nullptr;
    FriendRequestsDelegate *_delegate = nullptr;
    std::optional<QPoint> _pressPos;
};
