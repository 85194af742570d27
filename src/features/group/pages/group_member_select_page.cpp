#include "features/group/pages/group_member_select_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_settings_rules.h"
#include "features/group/services/group_api_service.h"
#include "features/group/widgets/group_member_select_list.h"
#include "features/group/widgets/group_page_parts.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/page_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kSideWidth = 72;

QCoro::Task<> sendChoice(GroupSelectType type, QString groupId, QString me, QJsonArray ids, QJsonArray invite)
{
    switch (type) {
    case GroupSelectType::unmuteMember:
        co_await GroupApiService::setMembersMuted(groupId, false, ids);
        break;
    case GroupSelectType::muteMember:
        co_await GroupApiService::setMembersMuted(groupId, true, ids);
        break;
    case GroupSelectType::removeMember: {
        co_await GroupApiService::removeMembers(groupId, ids);
        if (!me.isEmpty()) {
            QStringList removed;
            for (const QJsonValue &id : ids)
                removed << id.toString();
            co_await AppDatabase::instance().deleteGroupMembers(me, groupId, removed);
        }
        break;
    }
    case GroupSelectType::inviteMember:
        co_await GroupApiService::inviteMembers(invite, groupId);
        break;
    case GroupSelectType::addAdmin:
        co_await GroupApiService::addManagers(groupId, ids);
        break;
    }
}

} // namespace

QVariantMap GroupMemberSelectPage::extraFor(const QString &groupId, const std::optional<QJsonObject> &group,
                                            const QList<QJsonObject> &members)
{
    QVariantMap extra{{QStringLiteral("groupId"), groupId},
                      {QStringLiteral("members"), QVariant::fromValue(members)}};
    if (group)
        extra.insert(QStringLiteral("group"), QVariant::fromValue(*group));
    return extra;
}

GroupMemberSelectPage::Inputs GroupMemberSelectPage::inputsFrom(const QVariantMap &args)
{
    Inputs in;
    in.type = GroupMemberSelectRules::typeNamed(args.value(QStringLiteral("type")).toString());
    in.groupId = args.value(QStringLiteral("groupId")).toString();
    if (const QVariant g = args.value(QStringLiteral("group")); g.canConvert<QJsonObject>() && g.isValid())
        in.group = g.value<QJsonObject>();
    in.members = args.value(QStringLiteral("members")).value<QList<QJsonObject>>();
    return in;
}

GroupMemberSelectPage::GroupMemberSelectPage(ProviderContainer &ref, Inputs inputs, PageNavigation navigation,
                                             QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _in(std::move(inputs))
    , _groupId(GroupSettingsRules::bareGroupId(_in.groupId))
    , _nav(std::move(navigation))
    , _model(new GroupMemberSelectModel(this))
{
    QToolButton *unmute = nullptr;
    if (_in.type == GroupSelectType::muteMember) {
        unmute = new QToolButton;
        unmute->setObjectName(QStringLiteral("解除禁言"));
        unmute->setText(QStringLiteral("解除禁言"));
        unmute->setAutoRaise(true);
        unmute->setFixedWidth(kSideWidth);
        unmute->setCursor(Qt::PointingHandCursor);
        connect(unmute, &QToolButton::clicked, this, &GroupMemberSelectPage::openUnmute);
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, GroupMemberSelectRules::titleOf(_in.type), _nav, unmute, kSideWidth));
    _search = group_page_parts::searchRow(column, QStringLiteral("搜索"));
    _body = group_page_parts::listBody(body, QStringLiteral("无符合条件的成员"), _model,
                                       new GroupMemberSelectDelegate(_me()));
    _list = _body.list;
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { toggleRow(index.row()); });
    column->addWidget(_body.stack, 1);

    auto *confirmButton = new QPushButton(QStringLiteral("确定"), body);
    confirmButton->setObjectName(QStringLiteral("groupMemberSelectConfirm"));
    confirmButton->setFixedHeight(44);
    confirmButton->setCursor(Qt::PointingHandCursor);
    confirmButton->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 22px; color: white;"
                                                " font-weight: bold; background: %1; }")
                                     .arg(themeExt(this).primaryColor.name()));
    connect(confirmButton, &QPushButton::clicked, this, &GroupMemberSelectPage::confirm);
    auto *bottom = new QWidget(body);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 8, 16, 16);
    bottomRow->addWidget(confirmButton);
    column->addWidget(bottom);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _model->setSearch(text.trimmed().toLower());
        _updateBody();
    });
    _updateBody();
    runDetached(_initCandidates(), QStringLiteral("GroupMemberSelectPage.init"));
}

GroupMemberSelectPage::~GroupMemberSelectPage() = default;

QString GroupMemberSelectPage::_me() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

void GroupMemberSelectPage::_updateBody()
{
    _body.show(_loading, _model->rowCount() > 0);
}

QCoro::Task<> GroupMemberSelectPage::_initCandidates()
{
    QPointer<GroupMemberSelectPage> self(this);
    const QString me = _me();
    const GroupSelectType type = _in.type;
    QList<QJsonObject> members = _in.members;
    QList<QJsonObject> candidates;
    if (type == GroupSelectType::inviteMember) {
        _loading = true;
        _updateBody();
        try {
            if (members.isEmpty() && !_groupId.isEmpty())
                members = json::objectsOf(co_await GroupApiService::fetchGroupMembers(_groupId));
            QList<FriendEntity> friends;
            if (!me.isEmpty())
                friends = co_await AppDatabase::instance().getSortedFriends(me);
            candidates = GroupMemberSelectRules::friendCandidates(friends, members);
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== [_initCandidates inviteMember error] ") + errorMessage(e)
                       + QStringLiteral(" ======"));
            candidates.clear();
        }
    } else {
        if (members.isEmpty() && !_groupId.isEmpty()) {
            _loading = true;
            _updateBody();
            try {
                members = json::objectsOf(co_await GroupApiService::fetchGroupMembers(_groupId));
            } catch (const std::exception &e) {
                debugPrint(QStringLiteral("====== [_initCandidates error] ") + errorMessage(e)
                           + QStringLiteral(" ======"));
            }
        }
        if (self) {
            const QString ownerId = _in.group ? json::text(_in.group->value(QLatin1String("ownerId"))) : QString();
            candidates = GroupMemberSelectRules::memberCandidates(type, members, ownerId, me);
        }
    }
    if (!self)
        co_return;
    _loading = false;
    _ready = true;
    _model->setCandidates(std::move(candidates));
    _updateBody();
}

void GroupMemberSelectPage::toggleRow(int row)
{
    _model->toggle(row);
}

void GroupMemberSelectPage::confirm()
{
    if (_actions.isBusy(Action::confirm))
        return;
    const QList<GroupSelectRow> chosen = _model->chosen();
    const GroupSelectType type = _in.type;
    const QJsonArray invite = GroupMemberSelectRules::inviteIds(chosen);
    // Existing members stand ticked on the invite page; only a new friend makes a choice there.
    if (chosen.isEmpty() || (type == GroupSelectType::inviteMember && invite.isEmpty())) {
        ToastUtil::show(QStringLiteral("请选择要操作的成员"));
        return;
    }
    if (_groupId.isEmpty()) {
        ToastUtil::show(QStringLiteral("缺少群组信息，无法操作"));
        return;
    }
    _actions.run(
        Action::confirm,
        [type, groupId = _groupId, me = _me(), ids = GroupMemberSelectRules::chosenIds(chosen), invite] {
            return sendChoice(type, groupId, me, ids, invite);
        },
        {GroupMemberSelectRules::doneText(type, int(chosen.size())), QStringLiteral("操作失败: ")},
        [this] { _close(true); });
}

void GroupMemberSelectPage::openUnmute()
{
    if (_in.type != GroupSelectType::muteMember)
        return;
    runDetached(_unmuteThenClose(), QStringLiteral("GroupMemberSelectPage.unmute"));
}

QCoro::Task<> GroupMemberSelectPage::_unmuteThenClose()
{
    QPointer<GroupMemberSelectPage> self(this);
    const QString location = RouteBuilder::build(QStringLiteral("/group_member_select"),
                                                 {{QStringLiteral("type"), QStringLiteral("unmuteMember")}});
    const QVariant result = co_await ResponsiveUtil::push(this, location, extraFor(_in.groupId, _in.group, _in.members));
    // The unmute page stands in for this one: its answer goes to the opener.
    if (self)
        self->_close(result);
}

void GroupMemberSelectPage::_close(const QVariant &result)
{
    ResponsiveUtil::pop(this, _nav, result);
}
