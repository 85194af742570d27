#pragma once

#include "core/database/database_worker.h"
#include "core/database/tables.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class FriendGroupChoiceModel;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;

// Puts one friend into one of the user's friend groups or back into the
// default group, and creates a group on the spot. The service first, then
// the store; the rows follow the store.
class FriendGroupSelectPage final : public QWidget {
    Q_OBJECT
public:
    FriendGroupSelectPage(ProviderContainer &ref, QString friendId, PageNavigation navigation = {},
                          QWidget *parent = nullptr);
    ~FriendGroupSelectPage() override;

    [[nodiscard]] QString friendId() const { return _friendId; }
    [[nodiscard]] bool isBusy() const { return _actions.isAnyBusy(); }
    [[nodiscard]] QLineEdit *nameField() const { return _nameField; }
    [[nodiscard]] const std::optional<FriendEntity> &friendRow() const { return _friend; }
    // The marked row's group; nothing for the default row.
    [[nodiscard]] std::optional<qint64> markedGroupId() const;
    // Snapshot refreshes that have run to their end.
    [[nodiscard]] int finishedFetches() const { return _finishedFetches; }
    [[nodiscard]] FriendGroupChoiceModel *choicesModel() const { return _choices; }
    [[nodiscard]] QListView *choicesView() const { return _choicesView; }

    QCoro::Task<> _fetchGroups();
    // Moves the friend into groupId (none: the default group), then closes the page.
    void selectGroup(std::optional<qint64> groupId);
    // Creates a group named as the field says.
    void createGroup();

protected:
    void changeEvent(QEvent *event) override;

private:
    enum class Action { select, create };

    [[nodiscard]] QString _me() const;
    void _watch();
    // The page is built once; a refresh puts the rows and the busy state into it.
    void _build();
    QWidget *_buildCreateCard();
    QWidget *_buildChoices();
    void _scheduleRefresh();
    void _refresh();
    void _applyTheme();
    void _fitChoices();
    void _onChoiceClick(const QModelIndex &index);
    void _close();

    ProviderContainer &_ref;
    QString _friendId;
    PageNavigation _nav;
    std::optional<FriendEntity> _friend;
    QString _watchedUser;
    WatchHandle _friendWatch;
    int _finishedFetches = 0;

    QLineEdit *_nameField = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_form = nullptr;
    QWidget *_busyPart = nullptr;
    QLabel *_caption = nullptr;
    FriendGroupChoiceModel *_choices = nullptr;
    QListView *_choicesView = nullptr;
    bool _refreshPending = false;
    PageActions<Action> _actions{this};
};
