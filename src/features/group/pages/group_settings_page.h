#pragma once

#include "core/database/database_worker.h"
#include "core/database/tables.h"
#include "features/group/models/group_settings_rules.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class GroupMemberGrid;
class ProviderContainer;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;
class SettingsNavigationTile;
class SettingsSection;
class SettingsSwitchTile;
class SettingsValueTile;

// The hub of a group: its card, the member panel, the tiles that lead to the
// other group pages, pin and do-not-disturb, and at the bottom joining (for a
// visitor) or quitting and dissolving (for a member). Drawn from the local
// store first, then from the service, whose answer is written back to the
// group summary, the member rows and the group's conversation.
class GroupSettingsPage final : public QWidget {
    Q_OBJECT
public:
    // groupId may carry "group_"; every use strips it.
    GroupSettingsPage(ProviderContainer &ref, QString groupId, PageNavigation navigation = {},
                      QWidget *parent = nullptr);
    ~GroupSettingsPage() override;

    [[nodiscard]] QString groupId() const { return _groupId; }
    [[nodiscard]] bool isPinned() const { return _pinned; }
    [[nodiscard]] bool isDnd() const { return _dnd; }
    [[nodiscard]] const GroupRoles &roles() const { return _roles; }
    [[nodiscard]] bool isApplyFormOpen() const { return _applyFormOpen; }
    [[nodiscard]] const std::optional<QJsonObject> &groupMap() const { return _group; }
    [[nodiscard]] const QList<QJsonObject> &members() const { return _members; }
    [[nodiscard]] QString noticeText() const { return _notice; }
    [[nodiscard]] GroupPermissions permissions() const;
    [[nodiscard]] QList<GroupGridCell> gridCells() const;
    // Loads that have run to their end, the service's part included or not.
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }
    [[nodiscard]] QPlainTextEdit *applyReasonEditor() const { return _applyReason; }

    // The loading sequence; never fails outward. forceRefresh asks for every member again.
    QCoro::Task<> loadGroupDetails(bool forceRefresh = false);

    // The actions of the rows, reachable without a tap.
    void onTopChange(bool value);
    void onDndChange(bool value);
    void renameGroup();
    void editRemark();
    void editMyNickname();
    void showClearConfirm();
    void shareGroupCard();
    void openMembersPage();
    void onMemberClick(const QJsonObject &member);
    void onJoinTapped();
    void submitGroupJoin();
    void showQuitConfirm();
    void showUpgradeSheet();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Busy { top, dnd, rename, remark, nickname, clear, join, quit };
    using Hold = PageActions<Busy>::Hold;

    [[nodiscard]] QString _me() const;
    [[nodiscard]] QString _myNickname() const;
    [[nodiscard]] bool _ownerOrManager() const { return _roles.owner || _roles.manager; }
    [[nodiscard]] bool _isDesktop() const;
    [[nodiscard]] QString _ownerId() const;
    // False (with a toast) for an id the service could not take.
    [[nodiscard]] bool _checkGroupId() const;
    [[nodiscard]] SettingsSwitchTile *_switchTile(Busy what) const;

    QCoro::Task<> _doLoad(bool forceRefresh);
    static QCoro::Task<> _writeBack(QString me, QString groupId, QJsonObject group);
    void _subscribeToGroupSummary();
    void _apply(std::optional<QJsonObject> group, QList<QJsonObject> members, GroupRoles roles);

    void _setSwitch(Busy which, bool value);
    // The typed text, or nothing when the dialog was dismissed.
    QCoro::Task<std::optional<QString>> _askText(QString title, QString hint, QString initial, bool allowEmpty);
    QCoro::Task<> _rename(Hold held);
    static QCoro::Task<> _sendRename(QString me, QString g, std::optional<QJsonObject> current, QString name,
                                     std::function<std::optional<QJsonObject>()> shown);
    QCoro::Task<> _remark(Hold held);
    QCoro::Task<> _nickname(Hold held);
    QCoro::Task<> _clear(Hold held);
    QCoro::Task<> _quit(Hold held);
    // After quitting or dissolving: the panes forget the group and the app goes home.
    void _leaveQuitGroup(const QString &g);
    QCoro::Task<> _pushAndReload(QString location, bool forceRefresh, bool onlyOnTrue, QVariant extra = {});
    QCoro::Task<> _openMember(QJsonObject member);
    QCoro::Task<> _avatarRefresh(QString memberId, bool showViewer, QString image);

    // The page is built once; a refresh puts the state into it, and each setter repaints only what changed.
    void _build();
    void _scheduleRefresh();
    void _refresh();
    void _applyTheme();
    QWidget *_buildHeader();
    void _refreshHeader();
    QWidget *_buildGroupCard();
    void _refreshGroupCard();
    QWidget *_buildMembersPanel();
    void _refreshMembersPanel();
    void _onGridTap(const GroupGridCell &cell);
    QWidget *_buildApplyForm();
    QWidget *_buildBottom();
    void _refreshBottom();
    void _openAdmin();
    void _openNotices();
    void _openEdit();
    void _openQr();
    void _openHistorySearch();
    void _openComplaint();

    ProviderContainer &_ref;
    QString _argument;
    QString _groupId;
    PageNavigation _nav;

    bool _pinned = false;
    bool _dnd = false;
    GroupRoles _roles;
    bool _applyFormOpen = false;
    std::optional<QJsonObject> _group;
    QList<QJsonObject> _members;
    QString _notice = QStringLiteral("暂无群公告");
    std::optional<bool> _watchedNickBan;
    WatchHandle _summaryWatch;
    PageActions<Busy> _actions{this};
    int _finishedLoads = 0;

    QPlainTextEdit *_applyReason = nullptr;
    QWidget *_frame = nullptr;
    QVBoxLayout *_frameLayout = nullptr;
    QScrollArea *_scroll = nullptr;
    bool _refreshPending = false;
    bool _lastDesktop = false;

    QHBoxLayout *_headerRow = nullptr;
    QSpacerItem *_backGap = nullptr;
    QToolButton *_back = nullptr;
    QToolButton *_upgrade = nullptr;
    QSpacerItem *_upgradeGap = nullptr;
    QHBoxLayout *_cardRow = nullptr;
    QVBoxLayout *_cardTexts = nullptr;
    QWidget *_cardAvatar = nullptr;
    QStringList _cardAvatarKey;
    QWidget *_cardName = nullptr;
    QStringList _cardNameKey;
    QLabel *_cardNumber = nullptr;
    QLabel *_cardCopy = nullptr;
    QLabel *_cardChevron = nullptr;
    SettingsSection *_adminSection = nullptr;
    QLabel *_memberCount = nullptr;
    QLabel *_membersChevron = nullptr;
    GroupMemberGrid *_grid = nullptr;
    SettingsNavigationTile *_nameTile = nullptr;
    SettingsNavigationTile *_noticeTile = nullptr;
    SettingsSection *_memberSection = nullptr;
    SettingsValueTile *_numberTile = nullptr;
    SettingsNavigationTile *_remarkTile = nullptr;
    SettingsNavigationTile *_nicknameTile = nullptr;
    SettingsSection *_switchSection = nullptr;
    SettingsSwitchTile *_topTile = nullptr;
    SettingsSwitchTile *_dndTile = nullptr;
    SettingsSection *_historySection = nullptr;
    SettingsNavigationTile *_shareTile = nullptr;
    QPushButton *_joinButton = nullptr;
    QWidget *_applyForm = nullptr;
    QPushButton *_send = nullptr;
    QPushButton *_leave = nullptr;
};
