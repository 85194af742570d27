#pragma once

#include "core/database/database_worker.h"
#include "core/database/tables.h"
#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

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
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] QLineEdit *nameField() const { return _nameField; }
    [[nodiscard]] const std::optional<FriendEntity> &friendRow() const { return _friend; }
    // The marked row's group; nothing for the default row.
    [[nodiscard]] std::optional<qint64> markedGroupId() const;
    // Snapshot refreshes that have run to their end.
    [[nodiscard]] int finishedFetches() const { return _finishedFetches; }

    QCoro::Task<> _fetchGroups();
    QCoro::Task<> _selectGroup(QString userId, std::optional<qint64> groupId);
    QCoro::Task<> _createGroup(QString userId);

protected:
    void changeEvent(QEvent *event) override;

private:
    [[nodiscard]] QString _me() const;
    void _watch();
    void _scheduleRebuild();
    void _rebuild();
    QWidget *_buildGroupItem(bool isLast, bool marked, std::function<void()> onTap, const QString &name);
    void _setBusy(bool busy);
    void _close();

    ProviderContainer &_ref;
    QString _friendId;
    PageNavigation _nav;
    bool _busy = false;
    std::optional<FriendEntity> _friend;
    QString _watchedUser;
    WatchHandle _friendWatch;
    int _finishedFetches = 0;

    QLineEdit *_nameField = nullptr;
    QScrollArea *_scroll = nullptr;
    bool _rebuildPending = false;
};
