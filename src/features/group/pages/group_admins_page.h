#pragma once

#include "features/group/widgets/group_page_parts.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class GroupAdminsModel;
class ProviderContainer;
class QListView;

// "群管理员": who runs a group, its owner and its managers, with removing a
// manager and adding managers through the member selection page. The stored
// members show first, then the service's list, which also replaces them. The
// page checks no role: the service decides who may change the managers.
class GroupAdminsPage final : public QWidget {
    Q_OBJECT
public:
    // groupId may carry "group_"; it may be empty (the bare route).
    GroupAdminsPage(ProviderContainer &ref, QString groupId, PageNavigation navigation = {},
                    QWidget *parent = nullptr);
    ~GroupAdminsPage() override;

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }
    [[nodiscard]] const GroupAdminsModel *model() const { return _model; }
    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] const std::optional<QJsonObject> &groupInfo() const { return _groupInfo; }
    [[nodiscard]] const QList<QJsonObject> &members() const { return _members; }

    // What "移除" on a manager's row does; a tap while a removal runs is ignored.
    void removeAdmin(const QJsonObject &member);
    // What the "添加管理员" row does.
    void openAddAdmins();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Action { remove, add };
    using Hold = PageActions<Action>::Hold;

    [[nodiscard]] QString _me() const;
    QCoro::Task<> _loadAdminsData(bool forceRefresh = false);
    QCoro::Task<> _refreshGroupInfo(QString groupId);
    QCoro::Task<> _addAdmins(Hold held);
    void _show(std::optional<QJsonObject> owner, QList<QJsonObject> admins, QList<QJsonObject> members);
    void _endLoad();
    void _updateBody();

    ProviderContainer &_ref;
    QString _argument; // as received, for the selection page
    QString _groupId;  // without "group_"
    PageNavigation _nav;
    bool _isLoading = true;
    int _finishedLoads = 0;
    // Each load takes the next number; only the latest one started may change what is shown.
    int _loadGeneration = 0;
    PageActions<Action> _actions{this};
    std::optional<QJsonObject> _owner;
    QList<QJsonObject> _admins;
    QList<QJsonObject> _members;
    std::optional<QJsonObject> _groupInfo;
    // The stored summary's owner, for the selection page while the group map is missing.
    QString _localOwnerId;

    GroupAdminsModel *_model;
    QListView *_list = nullptr;
    group_page_parts::ListBody _body;
};
