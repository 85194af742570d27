#include "features/group/pages/group_members_page.h"

#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_member_rows.h"
#include "features/group/models/group_member_select_rules.h"
#include "features/group/models/group_settings_rules.h"
#include "features/group/pages/group_member_select_page.h"
#include "features/group/services/group_api_service.h"
#include "features/group/services/group_member_sync.h"
#include "features/group/widgets/group_members_list.h"
#include "features/group/widgets/group_page_parts.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/dialogs/modal_util.h"
#include "shared/navigation/responsive_push.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/page_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using group_member_sync::isHttp;

namespace {

constexpr int kSideWidth = 40;

struct SheetEntry {
    const char16_t *label;
    const char *icon;
    QRgb colour;
    GroupSelectType type;
};

constexpr SheetEntry kSheet[] = {
    {u"邀请新成员", "add", 0x34C759, GroupSelectType::inviteMember},
    {u"移除群成员", "remove", 0xFF3B30, GroupSelectType::removeMember},
    {u"禁言成员", "volume_off", 0xFF9500, GroupSelectType::muteMember},
    {u"解除成员禁言", "volume_up", 0x3B82F6, GroupSelectType::unmuteMember},
};

// Owner first, then managers, then everyone else; the stored order stands within a rank.
void sortByRank(QList<QJsonObject> &members, const QString &ownerId)
{
    GroupSettingsRules::sortMembers(members, ownerId);
}

} // namespace

GroupMembersPage::GroupMembersPage(ProviderContainer &ref, QString groupId, PageNavigation navigation,
                                   QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _groupId(GroupSettingsRules::bareGroupId(groupId))
    , _nav(std::move(navigation))
    , _model(new GroupMembersModel(this))
{
    // The "more" control and a space of its width take turns, so the title stays centred.
    auto *side = new QWidget;
    side->setFixedSize(kSideWidth, kSideWidth);
    _more = new QToolButton(side);
    _more->setObjectName(QStringLiteral("groupMembersMore"));
    _more->setAutoRaise(true);
    _more->setFixedSize(kSideWidth, kSideWidth);
    _more->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    _more->setIcon(AppIcon::icon(QStringLiteral("more_horiz"), 22, palette().color(QPalette::WindowText)));
    connect(_more, &QToolButton::clicked, this, &GroupMembersPage::showActionsSheet);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, QString(), _nav, side, kSideWidth, &_title));
    _search = group_page_parts::searchRow(column, QStringLiteral("搜索成员名字"), &_clear);
    _body = group_page_parts::listBody(body, QStringLiteral("未找到相关成员"), _model, new GroupMembersDelegate(_me()));
    _list = _body.list;
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        // The model keeps what a row shows; the member map to act on is the page's own.
        const QString id = _model->rowAt(index.row()).member.id;
        const auto found = std::find_if(_members.cbegin(), _members.cend(),
                                        [&id](const QJsonObject &m) { return GroupMemberRows::idOf(m) == id; });
        if (found == _members.cend())
            return;
        const QJsonObject member = *found;
        const QPoint at = _list->viewport()->mapFromGlobal(QCursor::pos());
        if (_model->canEdit() && GroupMembersDelegate::editRect(_list->visualRect(index)).contains(at))
            editNickname(member);
        else
            onMemberClick(member);
    });
    column->addWidget(_body.stack, 1);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _model->setSearch(text.trimmed().toLower());
        _updateChrome();
    });
    _updateChrome();
    runDetached(loadGroupData(false), QStringLiteral("GroupMembersPage.load"));
}

GroupMembersPage::~GroupMembersPage() = default;

QString GroupMembersPage::_me() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

QString GroupMembersPage::_ownerId() const
{
    return _group ? GroupSettingsRules::ownerIdOf(*_group) : QString();
}

bool GroupMembersPage::_isOwner() const
{
    const QString owner = _ownerId();
    return !owner.isEmpty() && owner == _me();
}

bool GroupMembersPage::_isManager() const
{
    const QString me = _me();
    for (const QJsonObject &m : _members)
        if (GroupMemberRows::idOf(m) == me)
            return m.value(QLatin1String("isManager")) == QJsonValue(true);
    return false;
}

bool GroupMembersPage::_mayInvite() const
{
    return _isOwner() || _isManager()
        || json::parseBool(_group ? _group->value(QLatin1String("isAllowInvite")) : QJsonValue(), true);
}

bool GroupMembersPage::_hasQuit() const
{
    if (_group && json::parseBool(_group->value(QLatin1String("quit"))))
        return true;
    const QString me = _me();
    for (const QJsonObject &m : _members)
        if (GroupMemberRows::idOf(m) == me)
            return false;
    return true;
}

QString GroupMembersPage::title() const
{
    if (!_search->text().trimmed().isEmpty())
        return QStringLiteral("搜索成员 (%1)").arg(_model->rowCount());
    return QStringLiteral("群聊成员 (%1)").arg(_members.size());
}

bool GroupMembersPage::showsMore() const
{
    return !_loading && ((!_hasQuit() && _mayInvite()) || _isOwner() || _isManager());
}

QStringList GroupMembersPage::sheetEntries() const
{
    QStringList out;
    const bool admin = _isOwner() || _isManager();
    for (const SheetEntry &e : kSheet) {
        const bool shown = e.type == GroupSelectType::inviteMember ? !_hasQuit() && _mayInvite() : admin;
        if (shown)
            out << QString::fromUtf16(e.label);
    }
    return out;
}

void GroupMembersPage::_updateChrome()
{
    _title->setText(title());
    _more->setVisible(showsMore());
    _body.show(_loading, _model->rowCount() > 0);
}

void GroupMembersPage::_show(QList<QJsonObject> members)
{
    _members = std::move(members);
    _model->setMembers(_members, _ownerId(), _isOwner() || _isManager());
    _updateChrome();
}

QCoro::Task<> GroupMembersPage::loadGroupData(bool forceRefresh)
{
    QPointer<GroupMembersPage> self(this);
    const QString g = _groupId;
    const QString me = _me();
    if (g.isEmpty() || me.isEmpty()) {
        // Nothing to load: the spinner set at opening would otherwise turn for ever.
        _loading = false;
        ++_finishedLoads;
        _updateChrome();
        co_return;
    }
    AppDatabase &db = AppDatabase::instance();
    try {
        const std::optional<GroupSummaryEntity> summary = co_await db.getGroupSummary(me, g);
        const QString localOwner = summary ? summary->ownerId : QString();
        const QList<GroupMemberEntity> local = co_await db.getGroupMembers(me, g);
        if (!self)
            co_return;
        if (local.isEmpty() || forceRefresh) {
            if (_members.isEmpty()) {
                _loading = true;
                _updateChrome();
            }
            co_await group_member_sync::refreshFromServer(g, me);
        }
        QList<QJsonObject> records = group_member_sync::memberMaps(co_await db.getGroupMembers(me, g));
        if (!self)
            co_return;
        if (!records.isEmpty()) {
            sortByRank(records, localOwner);
            _loading = false;
            _show(records);
        } else {
            _loading = true;
            _updateChrome();
        }
        try {
            const std::optional<QJsonObject> group = co_await GroupApiService::getGroupInfo(g);
            if (self && group) {
                sortByRank(records, GroupSettingsRules::ownerIdOf(*group));
                self->_group = group;
                self->_loading = false;
                self->_show(records);
            }
        } catch (const std::exception &e) {
            if (self && self->_members.isEmpty())
                ToastUtil::show(QStringLiteral("加载群成员失败: ") + errorMessage(e));
        }
    } catch (const std::exception &) {
        // A failed store read leaves whatever is on screen.
    }
    if (!self)
        co_return;
    _loading = false;
    ++_finishedLoads;
    _updateChrome();
}

void GroupMembersPage::showActionsSheet()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("groupMembersSheet"));
    sheet->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    auto *heading = dialog_style::plainLabel(QStringLiteral("群成员管理"), 16, true, sheet);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    const QStringList entries = sheetEntries();
    QPointer<GroupMembersPage> self(this);
    auto guard = std::make_shared<QPointer<OverlayEntry>>();
    for (const SheetEntry &e : kSheet) {
        const QString label = QString::fromUtf16(e.label);
        if (!entries.contains(label))
            continue;
        auto *button = new QPushButton(AppIcon::icon(QString::fromLatin1(e.icon), 22, QColor(e.colour)), label, sheet);
        button->setObjectName(label);
        button->setFixedHeight(48);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 8px; font-size: 15px; }"));
        connect(button, &QPushButton::clicked, sheet, [self, guard, label] {
            if (*guard)
                (*guard)->close();
            if (self)
                self->runSheetEntry(label);
        });
        column->addWidget(button);
    }
    column->addStretch(1);
    OverlayEntry::Options options;
    options.cornerRadius = 20;
    *guard = OverlayLayer::of(this)->showSheet(sheet, 72 + int(entries.size()) * 52, options);
}

void GroupMembersPage::runSheetEntry(const QString &entry)
{
    for (const SheetEntry &e : kSheet)
        if (entry == QString::fromUtf16(e.label))
            runDetached(_select(int(e.type)), QStringLiteral("GroupMembersPage.select"));
}

QCoro::Task<> GroupMembersPage::_select(int type)
{
    QPointer<GroupMembersPage> self(this);
    const QString location = RouteBuilder::build(
        QStringLiteral("/group_member_select"),
        {{QStringLiteral("type"), GroupMemberSelectRules::nameOf(GroupSelectType(type))}});
    const QVariant result =
        co_await ResponsiveUtil::push(this, location, GroupMemberSelectPage::extraFor(_groupId, _group, _members));
    if (self && result.typeId() == QMetaType::Bool && result.toBool())
        co_await self->loadGroupData(true);
}

void GroupMembersPage::onMemberClick(const QJsonObject &member)
{
    runDetached(_openMember(member), QStringLiteral("GroupMembersPage.member"));
}

QCoro::Task<> GroupMembersPage::_openMember(QJsonObject member)
{
    QPointer<GroupMembersPage> self(this);
    const QString id = GroupMemberRows::idOf(member);
    const QString me = _me();
    // Asked as if adding were forbidden: only an ordinary member tapping another needs the group's rule.
    const auto tap = GroupSettingsRules::memberTap(member, me, _isOwner() || _isManager(), _ownerId(), true);
    if (tap != GroupSettingsRules::MemberTap::avatarOnly) {
        co_await _openProfile(id, tap == GroupSettingsRules::MemberTap::selfProfile);
        co_return;
    }
    std::optional<bool> forbidden;
    if (!me.isEmpty()) {
        try {
            const std::optional<GroupSummaryEntity> summary =
                co_await AppDatabase::instance().getGroupSummary(me, _groupId);
            if (summary)
                forbidden = summary->isForbidAddFriend;
        } catch (const std::exception &) {
        }
    }
    if (!forbidden) {
        try {
            const std::optional<QJsonObject> group = co_await GroupApiService::getGroupInfo(_groupId);
            forbidden = group && json::parseBool(group->value(QLatin1String("isForbidAddFriend")));
        } catch (const std::exception &) {
            forbidden = false;
        }
    }
    if (!self)
        co_return;
    if (*forbidden)
        co_await _forbidden(member);
    else
        co_await _openProfile(id, false);
}

QCoro::Task<> GroupMembersPage::_openProfile(QString memberId, bool self)
{
    QPointer<GroupMembersPage> page(this);
    // The profile goes through the router even on the desktop.
    if (const ResponsiveNavigation::RouterPush &push = ResponsiveNavigation::routerPush())
        co_await push(group_member_sync::profileRoute(memberId, self), QVariant());
    if (page)
        co_await page->_avatarRefresh(memberId);
}

QCoro::Task<> GroupMembersPage::_forbidden(QJsonObject member)
{
    QPointer<GroupMembersPage> self(this);
    ToastUtil::show(QStringLiteral("群管理员已禁止普通成员互相添加好友"));
    const QString own = json::text(json::firstPresent(member, {"headImage", "avatar"}));
    // No bundled placeholder picture exists: a missing or local avatar leaves the viewer's address empty.
    QString image = isHttp(own) ? own : QString();
    const QString id = GroupMemberRows::idOf(member);
    const QString me = _me();
    const QString g = _groupId;
    try {
        const QString avatar = co_await group_member_sync::storeLookedUpAvatar(me, id);
        if (!avatar.isEmpty()) {
            image = isHttp(avatar) ? avatar : QString();
            runDetached([](QPointer<GroupMembersPage> page, QString g, QString me) -> QCoro::Task<> {
                co_await group_member_sync::refreshFromServer(g, me);
                if (page)
                    co_await page->loadGroupData(false);
            }(self, g, me),
                        QStringLiteral("GroupMembersPage.avatarSync"));
        }
    } catch (const std::exception &) {
        co_return;
    }
    if (self)
        co_await ResponsiveUtil::push(self, group_member_sync::viewerRoute(image));
}

QCoro::Task<> GroupMembersPage::_avatarRefresh(QString memberId)
{
    QPointer<GroupMembersPage> self(this);
    const QString me = _me();
    const QString g = _groupId;
    try {
        const QString avatar = co_await group_member_sync::storeLookedUpAvatar(me, memberId);
        if (avatar.isEmpty())
            co_return;
        co_await group_member_sync::refreshFromServer(g, me);
        if (self)
            co_await self->loadGroupData(false);
    } catch (const std::exception &) {
    }
}

void GroupMembersPage::editNickname(const QJsonObject &member)
{
    runDetached(_nickname(member), QStringLiteral("GroupMembersPage.nickname"));
}

QCoro::Task<> GroupMembersPage::_nickname(QJsonObject member)
{
    QPointer<GroupMembersPage> self(this);
    const QString g = _groupId;
    const QString id = GroupMemberRows::idOf(member);
    const QString current = GroupMembersModel::nameOf(member);
    const std::optional<QString> typed = co_await ModalUtil::showInputDialog(
        this, QStringLiteral("修改群内昵称"), QStringLiteral("请输入新的群内昵称"), 20, current);
    const QString text = typed ? typed->trimmed() : QString();
    if (!self || text.isEmpty())
        co_return;
    _actions.start([g, text, id] { return GroupApiService::updateMemberRemarkNickName(g, text, id); },
                   {QStringLiteral("修改成功"), QStringLiteral("修改失败: ")},
                   [this] { runDetached(loadGroupData(true), QStringLiteral("GroupMembersPage.reload")); });
}

void GroupMembersPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _list)
        _list->viewport()->update();
}
