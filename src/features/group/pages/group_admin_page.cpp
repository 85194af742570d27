/*
 * Drives a page of group switches from one table, kRows, whose rows give each switch its label,
 * flag, request, local write and toasts. The constructor seeds _flags with the defaults, builds a
 * tile per row and starts loadGroupSettings, which overwrites the flags from the server's record.
 * A toggle goes to _change, which sends the flag, mirrors some flags in the local database and
 * then updates _flags and the switch. _flags is keyed by the flag's name while _switches and _busy
 * go by row number, so tiles must be created in table order.
 */
#include "features/group/pages/group_admin_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/group/models/group_settings_rules.h"
#include "features/group/services/group_api_service.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/settings_form.h"
#include "shared/widgets/spinner.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <iterator>

namespace {

// Picks the service call in _change: the general settings update, or one of two calls dedicated to
// a single flag.
enum class Request { setting, allMuted, nickSwitch };
// Names the flags that _change also writes to the local database; a row with none lives on the
// server and in _flags.
enum class LocalWrite { none, allMuted, allowInvite, allowShareCard };

struct SwitchRow {
    const char16_t *label;
    // Serves both as the field name in the server's group record and as the key in _flags.
    const char *key;
    // The flag's value until a record is loaded, also passed to parseBool when reading the record.
    // It is the raw flag, before any inversion.
    bool fallback;
    bool inverted; // the switch shows the flag's negation
    Request request;
    LocalWrite local;
    // Chosen by the flag's value, not by the switch position. For an inverted row, turning the
    // switch on makes the flag false and shows toastWhenFalse.
    const char16_t *toastWhenTrue;
    const char16_t *toastWhenFalse;
    // The member that _change sets for Request::setting, so it must not be null there. The rows
    // with a dedicated call leave it null.
    std::optional<bool> GroupSettingFlags::*setting;
};

// Sections: rows 0-2 "群功能设置", 3-9 "成员管理", 10-11 "加群设置".
const SwitchRow kRows[] = {
    {u"禁止转发群内图片和视频", "isForbidForward", false, false, Request::setting, LocalWrite::none,
     u"已禁止转发群内图片视频", u"已允许转发群内图片视频", &GroupSettingFlags::isForbidForward},
    {u"禁止保存群内图片和视频", "isForbidSave", false, false, Request::setting, LocalWrite::none,
     u"已禁止保存群内图片视频", u"已允许保存群内图片视频", &GroupSettingFlags::isForbidSave},
    {u"禁止收藏群内图片和视频", "isForbidCollect", false, false, Request::setting, LocalWrite::none,
     u"已禁止收藏群内图片视频", u"已允许收藏群内图片视频", &GroupSettingFlags::isForbidCollect},
    {u"全员禁言", "isAllMuted", false, false, Request::allMuted, LocalWrite::allMuted, u"已开启全员禁言",
     u"已关闭全员禁言", nullptr},
    {u"禁止普通成员邀请好友", "isAllowInvite", true, true, Request::setting, LocalWrite::allowInvite,
     u"已允许普通成员邀请好友", u"已禁止普通成员邀请好友", &GroupSettingFlags::isAllowInvite},
    {u"禁止普通成员分享名片", "isAllowShareCard", true, true, Request::setting, LocalWrite::allowShareCard,
     u"已允许普通成员分享名片", u"已禁止普通成员分享名片", &GroupSettingFlags::isAllowShareCard},
    {u"禁止普通成员修改昵称", "isForbidModifyNick", false, false, Request::nickSwitch, LocalWrite::none,
     u"已禁止普通成员修改昵称", u"已允许普通成员修改昵称", nullptr},
    {u"禁止成员查看成员列表", "isForbidViewMembers", false, false, Request::setting, LocalWrite::none,
     u"已禁止成员查看成员列表", u"已允许成员查看成员列表", &GroupSettingFlags::isForbidViewMembers},
    {u"禁止成员互相添加好友", "isForbidAddFriend", false, false, Request::setting, LocalWrite::none,
     u"已禁止成员互相添加好友", u"已允许成员互相添加好友", &GroupSettingFlags::isForbidAddFriend},
    {u"关闭成员加入/退出通知", "isCloseMemberChangeNotice", false, false, Request::setting, LocalWrite::none,
     u"已关闭成员加入退出通知", u"已开启成员加入退出通知", &GroupSettingFlags::isCloseMemberChangeNotice},
    {u"开启申请审核", "isApply", false, false, Request::setting, LocalWrite::none, u"已开启申请审核",
     u"已关闭申请审核", &GroupSettingFlags::isApply},
    {u"禁止通过群号查找群聊", "isAllowSearchGroup", true, true, Request::setting, LocalWrite::none,
     u"已允许群号查找", u"已禁止群号查找", &GroupSettingFlags::isAllowSearchGroup},
};
// The section ranges in _build are written out by hand, so a row added to or moved within kRows
// needs those ranges adjusted too, or its tile lands in the wrong section or in none.
constexpr int kRowCount = int(std::size(kRows));

// The label is also the lookup key in shows and tap, so no two rows may share one.
QString labelOf(const SwitchRow &r)
{
    return QString::fromUtf16(r.label);
}

// A section's title above its card: a label, of the height the page has always had (the section's
// own title sits a few pixels shorter).
QLabel *sectionHeader(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setContentsMargins(20, 16, 20, 6);
    QFont f = l->font();
    f.setPixelSize(13);
    l->setFont(f);
    l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

} // namespace

// The id is kept twice: _argument as it was given, for the route to the admins page, and _groupId
// in bare form for requests and local writes.
GroupAdminPage::GroupAdminPage(ProviderContainer &ref, QString groupId, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _argument(groupId)
    , _groupId(GroupSettingsRules::bareGroupId(groupId))
    , _nav(std::move(navigation))
{
    // Must come before _build, which asks shows() for each tile's first position. For example,
    // isAllowInvite starts as true and is inverted, so its switch starts off.
    for (const SwitchRow &r : kRows)
        _flags.insert(QString::fromLatin1(r.key), r.fallback);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, QStringLiteral("群管理"), _nav));
    _stack = new QStackedWidget(body);
    _spinner = new Spinner(Spinner::stepping(), _stack);
    _scroll = new QScrollArea(_stack);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _stack->addWidget(_spinner);
    _stack->addWidget(_scroll);
    column->addWidget(_stack, 1);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    // _refresh needs the tiles made by _build. The load goes last because its coroutine starts at
    // once and, with an empty group id, calls _refresh before the constructor returns.
    _build();
    _refresh();
    runDetached(loadGroupSettings(), QStringLiteral("GroupAdminPage.load"));
}

GroupAdminPage::~GroupAdminPage() = default;

QStringList GroupAdminPage::switchLabels()
{
    QStringList out;
    for (const SwitchRow &r : kRows)
        out << labelOf(r);
    return out;
}

// Comparing the two booleans with != flips the flag just for inverted rows: inverted with flag
// true gives off, inverted with flag false gives on, and a plain row gives the flag itself. An
// unknown label gives false.
bool GroupAdminPage::shows(const QString &label) const
{
    for (const SwitchRow &r : kRows)
        if (labelOf(r) == label)
            return r.inverted != _flags.value(QString::fromLatin1(r.key));
    return false;
}

void GroupAdminPage::_build()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 0, 12, 24);
    column->setSpacing(0);
    QPointer<GroupAdminPage> self(this);
    // Every row's tile is made before any section, so that position i in _switches is row i of
    // kRows; _change and _refresh index it that way.
    for (int i = 0; i < kRowCount; ++i) {
        const QString label = labelOf(kRows[i]);
        auto *tile = new SettingsSwitchTile(label, shows(label), [self, i](bool shown) {
            if (self)
                runDetached(self->_change(i, shown), QStringLiteral("GroupAdminPage.change"));
        });
        tile->setObjectName(label);
        _switches.append(tile);
    }
    // Both ends of the range are included, so 3 to 9 places seven switches. Tiles passed in the
    // list come ahead of them, which puts the admins entry at the top of the first section.
    const auto section = [&](const QString &title, QList<QWidget *> tiles, int from, int to) {
        for (int i = from; i <= to; ++i)
            tiles << _switches.at(i);
        column->addWidget(sectionHeader(title, content));
        column->addWidget(new SettingsSection(tiles, content));
    };
    auto *admins = new SettingsNavigationTile(QStringLiteral("添加管理员"), [self] {
        if (self)
            self->openAdmins();
    });
    admins->setObjectName(QStringLiteral("添加管理员"));
    section(QStringLiteral("群功能设置"), {admins}, 0, 2);
    section(QStringLiteral("成员管理"), {}, 3, 9);
    section(QStringLiteral("加群设置"), {}, 10, 11);
    column->addStretch(1);
    _scroll->setWidget(content);
}

// Sets all switches from _flags, then picks the spinner or the switches by _loading.
void GroupAdminPage::_refresh()
{
    for (int i = 0; i < kRowCount; ++i)
        _switches.at(i)->setChecked(shows(labelOf(kRows[i])));
    _stack->setCurrentWidget(_loading ? _spinner : static_cast<QWidget *>(_scroll));
}

// On an error or an empty group id the flags keep their current values, and the page still leaves
// the loading state.
QCoro::Task<> GroupAdminPage::loadGroupSettings()
{
    QPointer<GroupAdminPage> self(this);
    // A copy in the coroutine's frame, which stays valid if the page is destroyed during the
    // request.
    const QString g = _groupId;
    if (!g.isEmpty()) {
        try {
            const std::optional<QJsonObject> group = co_await GroupApiService::getGroupInfo(g);
            if (self && group) {
                for (const SwitchRow &r : kRows) {
                    const QString key = QString::fromLatin1(r.key);
                    // A field absent from the record arrives as an undefined value, with the row's
                    // default beside it.
                    _flags.insert(key, json::parseBool(group->value(key), r.fallback));
                }
            }
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== [_loadGroupSettings ERROR] %1 ======").arg(errorMessage(e)));
        }
    }
    if (!self)
        co_return;
    _loading = false;
    ++_finishedLoads;
    _refresh();
}

// Does by label what a click on the tile does, asking for the opposite of the position now stored.
// A label that matches no row does nothing.
void GroupAdminPage::tap(const QString &label)
{
    for (int i = 0; i < kRowCount; ++i)
        if (labelOf(kRows[i]) == label)
            runDetached(_change(i, !shows(label)), QStringLiteral("GroupAdminPage.change"));
}

// Takes the wanted switch position, not the flag. Rows are guarded one by one: a second change to
// the same row is dropped while its request runs, but other rows can change meanwhile. No wait
// lies between the _busy check and the insert, so two calls can't both get through.
QCoro::Task<> GroupAdminPage::_change(int row, bool shown)
{
    // Without a group there is nothing to send, so nothing moves.
    if (_groupId.isEmpty() || _busy.contains(row))
        co_return;
    QPointer<GroupAdminPage> self(this);
    const SwitchRow &r = kRows[row];
    // Turns the position back into the flag: switching on row 4, isAllowInvite, gives false, while
    // switching on row 0, isForbidForward, gives true.
    const bool value = r.inverted ? !shown : shown;
    const QString g = _groupId;
    // Read before the first wait, while the page and its _ref are sure to be there; the work after
    // it uses these local copies.
    const QString me = [this] {
        const auto &user = signedInUserProvider(_ref).value();
        return user ? user->userId : QString();
    }();
    _busy.insert(row);
    try {
        switch (r.request) {
        case Request::allMuted:
            co_await GroupApiService::setAllMuted(g, value);
            break;
        case Request::nickSwitch:
            co_await GroupApiService::setNickModifySwitch(g, value);
            break;
        case Request::setting: {
            GroupSettingFlags flags;
            // Assigns just this row's flag through the member pointer and leaves the others as
            // constructed.
            flags.*(r.setting) = value;
            co_await GroupApiService::updateGroupSetting(g, flags);
            break;
        }
        }
        // Reached once the request has returned, so a request that throws leaves the local
        // database as it was. Without a signed-in user there is no id to write under, and the step
        // is skipped.
        if (!me.isEmpty()) {
            AppDatabase &db = AppDatabase::instance();
            switch (r.local) {
            case LocalWrite::none:
                break;
            case LocalWrite::allMuted:
                co_await db.updateGroupAllMuted(me, g, value);
                break;
            case LocalWrite::allowInvite:
                co_await db.updateGroupAllowInvite(me, g, value);
                break;
            case LocalWrite::allowShareCard:
                co_await db.updateGroupAllowShareCard(me, g, value);
                break;
            }
        }
    } catch (const std::exception &e) {
        // Frees the row for another try and leaves _flags alone. The toast needs nothing from the
        // page, so it appears even if the page has closed.
        if (self)
            self->_busy.remove(row);
        ToastUtil::show((r.request == Request::allMuted ? QStringLiteral("设置全员禁言失败: ")
                                                        : QStringLiteral("操作失败: "))
                        + errorMessage(e));
        co_return;
    }
    if (!self)
        co_return;
    _busy.remove(row);
    // The flag must be stored before the next line, because shows() reads it from _flags to work
    // out the switch position.
    _flags.insert(QString::fromLatin1(r.key), value);
    _switches.at(row)->setChecked(shows(labelOf(r)));
    ToastUtil::show(QString::fromUtf16(value ? r.toastWhenTrue : r.toastWhenFalse));
}

void GroupAdminPage::openAdmins()
{
    runDetached(ResponsiveUtil::push(this, RouteBuilder::build(QStringLiteral("/group_admins"),
                                                               {{QStringLiteral("groupId"), _argument}})),
                QStringLiteral("GroupAdminPage.admins"));
}
