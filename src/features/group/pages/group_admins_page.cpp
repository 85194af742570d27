/*
 * Lists a group's owner and managers, and lets the user remove a manager or add new ones.
 * _loadAdminsData reads the stored members first and asks the service when the store has none or a
 * fresh list is forced; either answer goes through _show, which fills the page's lists and the
 * model together. Every load takes a number from _loadGeneration, and its answer changes the lists
 * only while that number is still the latest. A removal runs through _actions, an addition through
 * the selection page, and both end in a forced reload when they succeed.
 */
#include "features/group/pages/group_admins_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/group/models/group_member_rows.h"
#include "features/group/models/group_member_select_rules.h"
#include "features/group/models/group_settings_rules.h"
#include "features/group/pages/group_member_select_page.h"
#include "features/group/services/group_api_service.h"
#include "features/group/services/group_member_sync.h"
#include "features/group/widgets/group_admins_list.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/page_header.h"

#include <QMouseEvent>
#include <QJsonArray>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Takes its arguments by value and uses no page member, so it can finish after the page is gone.
// An exception from the service leaves before the store is touched; with no signed-in user there
// is no store row to change.
QCoro::Task<> sendRemoveAdmin(QString g, QString me, QString id)
{
    QJsonArray ids;
    ids.append(id);
    co_await GroupApiService::removeManagers(g, ids);
    // The reload draws the stored rows first: they must not show the removed manager again.
    if (me.isEmpty())
        co_return;
    // The service has already accepted the removal here, so a failed store write is logged and
    // swallowed; rethrowing it would report the whole action as failed.
    try {
        co_await AppDatabase::instance().updateGroupMemberManager(me, g, id, false);
    } catch (const std::exception &e) {
        AppDatabase::logFailure(QStringLiteral("updateGroupMemberManager"), e);
    }
}

} // namespace

GroupAdminsPage::GroupAdminsPage(ProviderContainer &ref, QString groupId, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _argument(groupId)
    , _groupId(GroupSettingsRules::bareGroupId(groupId))
    , _nav(std::move(navigation))
    , _model(new GroupAdminsModel(this))
{
    _model->setAdmins(std::nullopt, {});

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, QStringLiteral("群管理员"), _nav));
    _body = group_page_parts::listBody(body, QString(), _model, new GroupAdminsDelegate);
    _list = _body.list;
    // Titles, members and the add entry differ in height.
    _list->setUniformItemSizes(false);
    _list->viewport()->unsetCursor();
    _list->viewport()->installEventFilter(this);
    column->addWidget(_body.stack, 1);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    // Shows the loading state before the first load starts. With an empty group id that load runs
    // to its end inside this constructor, so the model, list and stack must all exist by now.
    _updateBody();
    runDetached(_loadAdminsData(false), QStringLiteral("GroupAdminsPage.load"));
}

GroupAdminsPage::~GroupAdminsPage() = default;

// Watches left releases on the list's viewport and returns false for them, so the list still
// handles the event itself.
bool GroupAdminsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _list->viewport() || event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = _list->indexAt(at);
    if (mouse->button() != Qt::LeftButton || !index.isValid())
        return false;
    switch (_model->kindAt(index.row())) {
    case GroupAdminsModel::Kind::manager:
        // visualRect and the mouse position are both in viewport coordinates, so they compare
        // directly. A release elsewhere on a manager's row does nothing.
        if (GroupAdminsDelegate::removeRect(_list->visualRect(index)).contains(at)) {
            const QString id = _model->rowAt(index.row()).memberId;
            // The row yields only an id; removeAdmin wants the member's map, which the page keeps.
            // The loop stops right after the call and does not touch _admins again.
            for (const QJsonObject &m : std::as_const(_admins))
                if (GroupMemberRows::idOf(m) == id) {
                    removeAdmin(m);
                    break;
                }
        }
        break;
    case GroupAdminsModel::Kind::addManagers:
        openAddAdmins();
        break;
    default:
        break;
    }
    return false;
}

QString GroupAdminsPage::_me() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

void GroupAdminsPage::_updateBody()
{
    _body.show(_isLoading, true);
}

// Swaps in one answer as a whole. The model is filled from the members, since the parameters are
// moved from by then, and the flag is cleared before the body is redrawn.
void GroupAdminsPage::_show(std::optional<QJsonObject> owner, QList<QJsonObject> admins, QList<QJsonObject> members)
{
    _owner = std::move(owner);
    _admins = std::move(admins);
    _members = std::move(members);
    _isLoading = false;
    _model->setAdmins(_owner, _admins);
    _updateBody();
}

// Counts each load that ends while the page lives, also a superseded or failed one: two
// overlapping loads add 2.
void GroupAdminsPage::_endLoad()
{
    ++_finishedLoads;
    _updateBody();
}

QCoro::Task<> GroupAdminsPage::_loadAdminsData(bool forceRefresh)
{
    // The page may be destroyed during any co_await below, so members are touched afterwards only
    // once self is checked. The group and user ids are copied for the same reason.
    QPointer<GroupAdminsPage> self(this);
    const int generation = ++_loadGeneration;
    const QString g = _groupId;
    if (g.isEmpty()) {
        _isLoading = false;
        _endLoad();
        co_return;
    }
    const QString me = _me();
    AppDatabase &db = AppDatabase::instance();
    if (!me.isEmpty()) {
        QString ownerId;
        QList<GroupMemberEntity> rows;
        try {
            const std::optional<GroupSummaryEntity> summary = co_await db.getGroupSummary(me, g);
            ownerId = summary ? summary->ownerId : QString();
            rows = co_await db.getGroupMembers(me, g);
        } catch (const std::exception &e) {
            // The service's list stands in for a store that cannot be read.
            debugPrint(QStringLiteral("====== [_loadAdminsData local ERROR] ") + errorMessage(e)
                       + QStringLiteral(" ======"));
            // Drops whatever was read, so the branch for stored rows is skipped and the load goes
            // on to the service.
            rows.clear();
        }
        if (!self)
            co_return;
        if (generation != _loadGeneration) {
            _endLoad();
            co_return;
        }
        // Stored rows are enough for an unforced load: it then fetches only the group map, in the
        // background. An empty store falls through to the service even when nothing was forced.
        if (!rows.isEmpty()) {
            QList<QJsonObject> members = group_member_sync::memberMaps(rows);
            GroupAdminsModel::Split split = GroupAdminsModel::split(members, ownerId);
            _localOwnerId = ownerId;
            _show(std::move(split.owner), std::move(split.managers), std::move(members));
            if (!forceRefresh) {
                runDetached(_refreshGroupInfo(g), QStringLiteral("GroupAdminsPage.groupInfo"));
                _endLoad();
                co_return;
            }
        }
    }
    // The loading state returns only when there is nothing to show. A forced reload over two
    // visible managers leaves them on screen until the answer arrives.
    if (_admins.isEmpty() && !_owner) {
        _isLoading = true;
        _updateBody();
    }
    try {
        const std::optional<QJsonObject> groupMap = co_await GroupApiService::getGroupInfo(g);
        const QJsonArray list = co_await GroupApiService::fetchGroupMembers(g);
        const QString ownerId = groupMap ? GroupSettingsRules::ownerIdOf(*groupMap) : QString();
        QList<QJsonObject> members = json::objectsOf(list);
        GroupAdminsModel::Split split = GroupAdminsModel::split(members, ownerId);
        // Runs before the page check, so a fetched list is stored even when the page was closed
        // meanwhile. An empty answer does not wipe the stored members.
        if (!me.isEmpty() && !list.isEmpty())
            co_await db.replaceGroupMembers(me, g, group_member_sync::rowsFromServer(list, me, g));
        if (!self)
            co_return;
        // A later load is under way: its answer is the one to show.
        if (generation == _loadGeneration) {
            _groupInfo = groupMap;
            _show(std::move(split.owner), std::move(split.managers), std::move(members));
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [_loadAdminsData ERROR] ") + errorMessage(e) + QStringLiteral(" ======"));
        if (!self)
            co_return;
        // After a failure the lists stay as they were; only the latest load may end the loading
        // state, as a later one may still be waiting.
        if (generation == _loadGeneration)
            _isLoading = false;
    }
    _endLoad();
}

// Touches nothing but _groupInfo, and an answer without a group keeps the map already held.
QCoro::Task<> GroupAdminsPage::_refreshGroupInfo(QString groupId)
{
    QPointer<GroupAdminsPage> self(this);
    try {
        const std::optional<QJsonObject> group = co_await GroupApiService::getGroupInfo(groupId);
        if (self && group)
            self->_groupInfo = group;
    } catch (const std::exception &) {
        // The list is already shown; the map only helps the selection page.
    }
}

void GroupAdminsPage::removeAdmin(const QJsonObject &member)
{
    // Copied out first: member may be an element of _admins, which the reload after the removal
    // replaces.
    const QString id = GroupMemberRows::idOf(member);
    if (_actions.isBusy(Action::remove) || _groupId.isEmpty() || id.isEmpty())
        return;
    _actions.run(
        Action::remove, [g = _groupId, me = _me(), id] { return sendRemoveAdmin(g, me, id); },
        {QStringLiteral("已成功移除管理员"), QStringLiteral("移除管理员失败: ")},
        [this] { runDetached(_loadAdminsData(true), QStringLiteral("GroupAdminsPage.reload")); });
}

void GroupAdminsPage::openAddAdmins()
{
    // A hold that is not granted means an addition is already under way, so a second tap opens no
    // second selection page.
    if (Hold held = _actions.hold(Action::add))
        runDetached(_addAdmins(std::move(held)), QStringLiteral("GroupAdminsPage.add"));
}

QCoro::Task<> GroupAdminsPage::_addAdmins(Hold held)
{
    const QString location =
        RouteBuilder::build(QStringLiteral("/group_member_select"),
                            {{QStringLiteral("type"), GroupMemberSelectRules::nameOf(GroupSelectType::addAdmin)}});
    std::optional<QJsonObject> group = _groupInfo;
    // Without the owner's id the selection page would offer the owner as a new manager.
    if (!group && !_localOwnerId.isEmpty())
        group = QJsonObject{{QStringLiteral("ownerId"), _localOwnerId}};
    const QVariant result =
        co_await ResponsiveUtil::push(this, location, GroupMemberSelectPage::extraFor(_argument, group, _members));
    if (!held.pageAlive())
        co_return;
    // Released before the reload, so the add entry works again while the list is being fetched.
    held.reset();
    // Only a real boolean true counts as members added. toBool alone would also accept the string
    // "true" or the number 1, and a page closed without a result gives an invalid QVariant.
    if (result.typeId() == QMetaType::Bool && result.toBool())
        co_await _loadAdminsData(true);
}
