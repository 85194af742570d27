#pragma once

#include "core/database/tables.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

class FriendPickDelegate;
class FriendPickModel;
class ProviderContainer;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

// The members of one friend group: the first tab lists them, each with a way
// back into the default group; the second lists the other friends with check
// boxes and adds the checked ones in one request. Both tabs follow the live
// friend list.
class FriendGroupManagePage final : public QWidget {
    Q_OBJECT
public:
    FriendGroupManagePage(ProviderContainer &ref, qint64 groupId, PageNavigation navigation = {},
                          QWidget *parent = nullptr);

    [[nodiscard]] qint64 groupId() const { return _groupId; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] int currentTab() const { return _tab; }
    void selectTab(int index);
    [[nodiscard]] const QStringList &selectedIds() const { return _selected; }
    [[nodiscard]] bool isRemoving() const { return _actions.isBusy(Action::remove); }
    [[nodiscard]] bool isSubmitting() const { return _actions.isBusy(Action::add); }
    [[nodiscard]] FriendPickModel *membersModel() const { return _members; }
    [[nodiscard]] FriendPickModel *candidatesModel() const { return _candidates; }
    [[nodiscard]] QListView *membersView() const { return _membersView; }
    [[nodiscard]] QListView *candidatesView() const { return _candidatesView; }
    [[nodiscard]] QPushButton *addButton() const { return _addButton; }
    // The centred hint of the shown tab, empty while its list shows.
    [[nodiscard]] QString hintText() const;

    void toggleCandidate(int row);
    void removeMember(const QString &friendId);
    // Moves the checked friends into the group.
    void submitBatchAdd();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Action { remove, add };

    [[nodiscard]] QString _me() const;
    // Puts the store's rows and the page's state into the widgets built once.
    void _refresh();
    void _applyStyle();
    void _onMemberClick(const QModelIndex &index);

    ProviderContainer &_ref;
    qint64 _groupId;
    PageNavigation _nav;
    int _tab = 0;
    QStringList _selected;
    QPoint _lastRelease;

    QLabel *_title = nullptr;
    QList<QPushButton *> _tabButtons;
    QStackedWidget *_tabs = nullptr;
    QStackedWidget *_membersStack = nullptr;
    QStackedWidget *_candidatesStack = nullptr;
    QLabel *_membersHint = nullptr;
    QLabel *_candidatesHint = nullptr;
    QLabel *_errorLabel = nullptr;
    QListView *_membersView = nullptr;
    QListView *_candidatesView = nullptr;
    FriendPickModel *_members = nullptr;
    FriendPickModel *_candidates = nullptr;
    FriendPickDelegate *_delegate = nullptr;
    QWidget *_addBar = nullptr;
    QPushButton *_addButton = nullptr;
    PageActions<Action> _actions{this};
};
