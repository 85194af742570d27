#pragma once

#include "features/group/widgets/group_page_parts.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class GroupMembersModel;
class ProviderContainer;
class QLabel;
class QListView;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// Every current member of a group, owner first, then managers: a name search,
// role badges, the nickname editor for owners and managers, and the actions
// sheet that opens the member selection page. Read from the store; the
// service is asked when the store has nothing or after an action.
class GroupMembersPage final : public QWidget {
    Q_OBJECT
public:
    // groupId may carry "group_".
    GroupMembersPage(ProviderContainer &ref, QString groupId, PageNavigation navigation = {},
                     QWidget *parent = nullptr);
    ~GroupMembersPage() override;

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] const GroupMembersModel *model() const { return _model; }
    [[nodiscard]] const QList<QJsonObject> &members() const { return _members; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] const std::optional<QJsonObject> &groupMap() const { return _group; }
    [[nodiscard]] bool showsMore() const;
    // The sheet's entries for the user as things stand, in order.
    [[nodiscard]] QStringList sheetEntries() const;

    QCoro::Task<> loadGroupData(bool forceRefresh = false);
    void showActionsSheet();
    // What a tap on an entry of the sheet does.
    void runSheetEntry(const QString &entry);
    void onMemberClick(const QJsonObject &member);
    void editNickname(const QJsonObject &member);

protected:
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] QString _me() const;
    [[nodiscard]] QString _ownerId() const;
    [[nodiscard]] bool _isOwner() const;
    [[nodiscard]] bool _isManager() const;
    [[nodiscard]] bool _mayInvite() const;
    [[nodiscard]] bool _hasQuit() const;
    void _show(QList<QJsonObject> members);
    void _updateChrome();
    QCoro::Task<> _select(int type);
    QCoro::Task<> _openMember(QJsonObject member);
    QCoro::Task<> _openProfile(QString memberId, bool self);
    QCoro::Task<> _forbidden(QJsonObject member);
    QCoro::Task<> _avatarRefresh(QString memberId);
    QCoro::Task<> _nickname(QJsonObject member);

    ProviderContainer &_ref;
    QString _groupId; // without "group_"
    PageNavigation _nav;
    bool _loading = true;
    int _finishedLoads = 0;
    std::optional<QJsonObject> _group;
    QList<QJsonObject> _members;
    // No keyed actions: nicknames of several members may be edited side by side.
    PageActions<int> _actions{this};

    GroupMembersModel *_model;
    QLabel *_title = nullptr;
    QToolButton *_more = nullptr;
    QLineEdit *_search = nullptr;
    QToolButton *_clear = nullptr;
    QListView *_list = nullptr;
    group_page_parts::ListBody _body;
};
