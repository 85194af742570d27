/*
 * Shows one group's settings and carries out the changes made there. A load runs in two stages:
 * the local database fills the page first, then the service is asked, the stored members are read
 * again and the page is filled once more. State lives in _group, _members, _roles and a few flags;
 * code changes these and calls _scheduleRefresh, which leads to one _refresh that copies state
 * into widgets built once by _build. Edits go through _actions: the service is called first, then
 * the page, then the store. Coroutines copy the ids they need and hold a QPointer or Hold, since
 * the page may be destroyed while they wait.
 */
#include "features/group/pages/group_settings_page.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_member_rows.h"
#include "features/group/models/group_qr_rules.h"
#include "features/group/pages/group_member_select_page.h"
#include "features/group/services/group_api_service.h"
#include "features/group/services/group_member_sync.h"
#include "features/group/widgets/group_settings_widgets.h"
#include "features/group/widgets/group_upgrade_sheet.h"
#include "features/message/services/message_api_service.h"
#include "features/session/providers/signed_in_user.h"
#include "features/sync/services/sync_service.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/dialogs/modal_util.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/navigation/route_table.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/settings_form.h"
#include "shared/widgets/vip_name_text.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Stands for an empty notice list, and is also the last fallback when the notice request fails and
// the group's map carries no notice text.
const QString kNoNotice = QStringLiteral("暂无群公告");
const QString kBadGroupId = QStringLiteral("群号无效");

QString errorLine(const QString &operation, const QString &error)
{
    return QStringLiteral("====== [") + operation + QStringLiteral("] ERROR: ") + error + QStringLiteral(" ======");
}

// Starts from 0, so an empty list gives 0, which _doLoad reads as "no version known". Rows with
// versions 3, 9 and 5 give 9.
qint64 highestVersion(const QList<GroupMemberEntity> &rows)
{
    qint64 v = 0;
    for (const GroupMemberEntity &r : rows)
        v = std::max(v, r.version);
    return v;
}

// A missing group counts as false for any key, so callers can ask before the first load has
// brought a map.
bool flagOf(const std::optional<QJsonObject> &group, const char *key)
{
    return group && GroupMemberRows::flag(group->value(QLatin1String(key)));
}

// The service's map merged in first, so the new name is what the store keeps.
QJsonObject renamedMap(const std::optional<QJsonObject> &group, const QString &name)
{
    // Without a group the result starts empty and holds just the three name keys below.
    QJsonObject m = group.value_or(QJsonObject{});
    // The same name goes under three keys so that no reader of the map meets the old one; nameOf,
    // for example, looks at both name and groupName.
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("groupName"), name);
    m.insert(QStringLiteral("showGroupName"), name);
    return m;
}

// Counterpart of renamedMap for the remark: it works on a copy, so the page's own map is changed
// separately by the callback in _remark.
QJsonObject remarkedMap(const std::optional<QJsonObject> &group, const QString &remark)
{
    QJsonObject m = group.value_or(QJsonObject{});
    m.insert(QStringLiteral("remarkGroupName"), remark);
    return m;
}

// Fills a single field and leaves the others at their defaults. The group's current map travels to
// updateGroup as a separate argument.
GroupUpdate nameUpdate(const QString &name)
{
    GroupUpdate u;
    u.name = name;
    return u;
}

GroupUpdate remarkUpdate(const QString &remark)
{
    GroupUpdate u;
    u.remarkGroupName = remark;
    return u;
}

GroupUpdate nicknameUpdate(const QString &nickname)
{
    GroupUpdate u;
    u.remarkNickName = nickname;
    return u;
}

QString nameOf(const QJsonObject &group)
{
    return json::text(json::firstPresent(group, {"name", "groupName"}));
}

QString avatarOf(const QJsonObject &group)
{
    return json::text(json::firstPresent(group, {"headImageThumb", "headImage", "avatar"}));
}

QString groupRoute(const QString &path, const QString &key, const QString &groupId)
{
    return RouteBuilder::build(path, {{key, groupId}});
}

// True for the integer status 2 and nothing else. No reply, a reply without status and a status
// that is not an integer all give false, so sendJoin then treats the request as waiting;
// {"status": 1} also gives false.
bool admittedAtOnce(const std::optional<QJsonObject> &reply)
{
    const QJsonValue status = reply ? reply->value(QLatin1String("status")) : QJsonValue();
    return json::isInteger(status) && status.toInteger() == 2;
}

// The button has no parent yet; the layout it is added to hands it to a widget. Its object name
// equals its text, which _refreshBottom keeps true when it changes the text of _leave.
QPushButton *wideButton(const QString &text, const QString &style)
{
    auto *b = new QPushButton(text);
    b->setObjectName(text);
    b->setFixedHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style);
    return b;
}

// A label that answers a tap; the card's number line and the panel's count.
class TapLabel final : public QLabel {
public:
    TapLabel(const QString &text, std::function<void()> onTap)
        : QLabel(text)
        , _onTap(std::move(onTap))
    {
        // Plain text keeps characters such as < in the shown value from being read as markup.
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The position is in the label's own coordinates, as rect() is, so a press that is dragged
        // off the label before the release does not count as a tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
        // Accepting ends the event here. If it went on to the parent, a tap on the number line
        // would copy the number and also open the edit page through TapCard.
        event->accept();
    }

private:
    std::function<void()> _onTap;
};

// The card at the top: a tap anywhere but the number line opens the edit page.
class TapCard final : public QWidget {
public:
    explicit TapCard(std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Receives releases on the card itself and on children marked transparent for the mouse, such
    // as the avatar and the two icons. The number line is a TapLabel and keeps its releases to
    // itself.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is read at each paint, so after a theme change a repaint is enough and
        // nothing has to be stored.
        p.setBrush(themeOf(this).cardColor);
        p.drawRoundedRect(rect(), 12, 12);
    }

private:
    std::function<void()> _onTap;
};

using dialog_style::plainLabel;

// Empty text leaves both the clipboard and the screen alone, so the toast cannot claim a copy that
// did not happen.
void copyText(const QString &text, const QString &toast)
{
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    ToastUtil::show(toast);
}

} // namespace

using group_member_sync::isHttp;
using group_member_sync::memberMaps;
using group_member_sync::profileRoute;
using group_member_sync::viewerRoute;

// _groupId is computed from _argument, which the constructor has just moved into place. Members
// are initialised in the order of their declaration, so _argument has to stay declared ahead of
// _groupId in the class.
GroupSettingsPage::GroupSettingsPage(ProviderContainer &ref, QString groupId, PageNavigation navigation,
                                     QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _argument(std::move(groupId))
    , _groupId(GroupSettingsRules::bareGroupId(_argument))
    , _nav(std::move(navigation))
{
    setObjectName(QStringLiteral("GroupSettingsPage"));
    _frame = new QWidget;
    _frameLayout = new QVBoxLayout(_frame);
    _frameLayout->setContentsMargins(0, 0, 0, 0);
    _frameLayout->setSpacing(0);
    _scroll = new QScrollArea(_frame);
    _scroll->setObjectName(QStringLiteral("groupSettingsScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _frameLayout->addWidget(_scroll, 1);

    auto *scaffold = new AppScaffold(_frame, nullptr, AppScaffold::Options{}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // The upgrade button in the header depends on this provider as well as on the owner role, so a
    // change of its value calls for a refresh.
    connect(&_ref.isLaunchProvider, &ProviderBase::changed, this, &GroupSettingsPage::_scheduleRefresh);
    _lastDesktop = _isDesktop();
    // The order matters: _build creates the widgets that _refresh writes to without null checks.
    // The direct _refresh call, instead of a scheduled one, gives the page its first contents
    // before the constructor returns.
    _build();
    _refresh();
    // The pin and do-not-disturb tiles are the two that show a busy state. For the other kinds of
    // action _switchTile gives null and nothing is drawn.
    _actions.onBusyChanged([this](Busy what, bool busy) {
        if (SettingsSwitchTile *tile = _switchTile(what))
            tile->setBusy(busy);
    });
    // Runs detached because a constructor cannot wait; the page shows its empty state until the
    // first stage of the load calls _apply.
    runDetached(loadGroupDetails(), QStringLiteral("GroupSettingsPage.load"));
    _subscribeToGroupSummary();
}

GroupSettingsPage::~GroupSettingsPage()
{
    // The watch's callback uses the page through a plain this, so it has to end before the page's
    // members do.
    _summaryWatch.cancel();
}

// ---------------------------------------------------------------- state

QString GroupSettingsPage::_me() const
{
    // Signed out gives an empty id. Several callers test for that before writing to the store,
    // whose rows are kept per user.
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

QString GroupSettingsPage::_myNickname() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->nickname : QString();
}

bool GroupSettingsPage::_isDesktop() const
{
    return ResponsiveUtil::isDesktop(this);
}

QString GroupSettingsPage::_ownerId() const
{
    // Derived from the map at each call, so there is no second copy of the owner to keep in step
    // with _group. Before a map exists the owner is empty.
    return _group ? GroupSettingsRules::ownerIdOf(*_group) : QString();
}

bool GroupSettingsPage::_checkGroupId() const
{
    // Shows the toast itself when the id is unfit, so a caller has nothing left to do but return.
    if (GroupSettingsRules::isNumericGroupId(_groupId))
        return true;
    ToastUtil::show(kBadGroupId);
    return false;
}

SettingsSwitchTile *GroupSettingsPage::_switchTile(Busy what) const
{
    // Null for kinds without a tile. The busy callback in the constructor tests for it; _setSwitch
    // does not, because it is called with top and dnd alone.
    return what == Busy::top ? _topTile : what == Busy::dnd ? _dndTile : nullptr;
}

GroupPermissions GroupSettingsPage::permissions() const
{
    // Worked out afresh from three sources: the group's map, the user's role and the nickname ban
    // last seen by the store watch. That way a ban arriving between loads takes effect at the next
    // call.
    return GroupSettingsRules::permissions(_group, _ownerOrManager(), _watchedNickBan);
}

QList<GroupGridCell> GroupSettingsPage::gridCells() const
{
    // Works in two steps: first the members this user may see are picked, then cells are made from
    // them, with the role and the invite permission deciding about the action cells. Passing
    // _members straight to the second step would skip the rule that hides members.
    const GroupPermissions p = permissions();
    const QList<QJsonObject> visible =
        GroupSettingsRules::visibleMembers(_members, _ownerId(), _me(), _ownerOrManager(), p.forbidViewMembers);
    return GroupSettingsRules::gridCells(visible, _roles.visitor, _ownerOrManager(), p.allowInvite);
}

// Replaces map, members and roles together, so that a refresh cannot pair the roles of one load
// with the members of another. The pin, do-not-disturb and notice fields are not touched here:
// _doLoad sets them just before, and as the refresh is deferred they appear in the same pass.
void GroupSettingsPage::_apply(std::optional<QJsonObject> group, QList<QJsonObject> members, GroupRoles roles)
{
    _group = std::move(group);
    _members = std::move(members);
    _roles = std::move(roles);
    _scheduleRefresh();
}

// ---------------------------------------------------------------- loading

QCoro::Task<> GroupSettingsPage::loadGroupDetails(bool forceRefresh)
{
    // Taken before the wait because the page may be destroyed during it; afterwards the page is
    // reached through this pointer alone.
    QPointer<GroupSettingsPage> self(this);
    co_await _doLoad(forceRefresh);
    // Counts loads that ran to their end, including those that stopped early over an empty or
    // non-numeric id. A load whose page is gone is not counted.
    if (self)
        ++self->_finishedLoads;
}

// First fills the page from the store, then asks the service and fills it again. The first stage
// gives something to show while the network answers, and stays on screen when the second fails.
// After the first wait the page is touched through self alone, while database work goes on with
// the local copies.
QCoro::Task<> GroupSettingsPage::_doLoad(bool forceRefresh)
{
    QPointer<GroupSettingsPage> self(this);
    // Copies for the whole coroutine: the members they come from may no longer exist after a wait,
    // and a change of the signed-in user must not mix two accounts within one load.
    const QString g = _groupId;
    const QString me = _me();
    const QString myNick = _myNickname();
    // With no id there is nothing to query; the refresh still runs so the page shows its empty
    // state.
    if (g.isEmpty()) {
        _scheduleRefresh();
        co_return;
    }
    AppDatabase &db = AppDatabase::instance();

    std::optional<GroupSummaryEntity> summary;
    QList<GroupMemberEntity> rows;
    std::optional<SessionEntity> session;
    // The three reads share one try, so a failure keeps what was read before it. If the member
    // query throws, the summary is still used below, with no rows and no session.
    try {
        summary = co_await db.getGroupSummary(me, g);
        rows = co_await db.getGroupMembers(me, g);
        session = co_await db.getSession(me, SessionIdUtil::groupSessionId(g));
    } catch (const std::exception &e) {
        debugPrint(errorLine(QStringLiteral("_loadGroupDetails local"), errorMessage(e)));
    }
    // Either a summary or some members are enough for a first picture. With neither, the page
    // keeps its present state and is just refreshed.
    if (summary || !rows.isEmpty()) {
        const QString ownerId = summary ? summary->ownerId : QString();
        QList<QJsonObject> maps = memberMaps(rows);
        const GroupRoles roles = GroupSettingsRules::decideRoles(maps, ownerId, summary && summary->quit, me, myNick);
        GroupSettingsRules::sortMembers(maps, ownerId);
        if (self) {
            // With members but no summary both switches start off; the service's answer may
            // correct them in the second stage.
            self->_pinned = summary && summary->isTop;
            self->_dnd = summary && summary->isDnd;
            self->_apply(GroupSettingsRules::localGroupMap(summary, session, g), std::move(maps), roles);
        }
    } else if (self) {
        self->_scheduleRefresh();
    }
    // Checked after the local stage on purpose: what the store holds for such an id is still
    // shown, and just the service calls are skipped.
    if (!GroupSettingsRules::isNumericGroupId(g)) {
        // The service takes numeric ids only; nothing is asked for this one.
        debugPrint(errorLine(QStringLiteral("_loadGroupDetails"), kBadGroupId));
        if (self)
            ToastUtil::show(kBadGroupId);
        co_return;
    }
    // The stored rows decide which version goes with the request. Rows with versions 4 and 7 send
    // 7; a forced load, or a highest version of 0 or less, sends no version at all.
    const qint64 highest = highestVersion(rows);
    const std::optional<qint64> version =
        (forceRefresh || highest <= 0) ? std::nullopt : std::optional<qint64>(highest);

    try {
        // Comes before the member query further down because it returns no list: its results are
        // picked up by reading the store again.
        co_await group_member_sync::refreshFromServer(g, me, version);
        const std::optional<QJsonObject> group = co_await GroupApiService::getGroupInfo(g);
        QString notice = kNoNotice;
        // Has its own try so that a failing notice request does not discard the group and members.
        // An empty list gives the placeholder, while a failure falls back to the notice text in
        // the group's map, if there is one.
        try {
            const QJsonArray notices = co_await GroupApiService::getNoticeList(g);
            if (!notices.isEmpty())
                notice = GroupSettingsRules::noticeText(notices);
        } catch (const std::exception &) {
            notice = group ? json::textOf(group->value(QLatin1String("notice"))).value_or(kNoNotice) : kNoNotice;
        }
        const QString ownerId = group ? GroupSettingsRules::ownerIdOf(*group) : QString();
        QList<QJsonObject> maps = memberMaps(co_await db.getGroupMembers(me, g));
        // Roles are decided again here, since the owner and the quit flag now come from the
        // service's map instead of the stored summary.
        const GroupRoles roles = GroupSettingsRules::decideRoles(maps, ownerId, flagOf(group, "quit"), me, myNick);
        GroupSettingsRules::sortMembers(maps, ownerId);
        if (self) {
            self->_notice = notice;
            // Without a map from the service, pin and do-not-disturb keep the values of the local
            // stage instead of falling to false.
            if (group) {
                self->_pinned = flagOf(group, "isTop");
                self->_dnd = flagOf(group, "isDnd");
            }
            // The same rule for the larger parts: a missing map or an empty member list leaves
            // what the page already shows.
            self->_apply(group ? group : self->_group, maps.isEmpty() ? self->_members : std::move(maps), roles);
        }
        // Not tied to self, so the store is brought up to date even if the page was closed during
        // the load. It does need a signed-in user.
        if (group && !me.isEmpty())
            co_await _writeBack(me, g, *group);
    } catch (const std::exception &e) {
        // The failure is logged without a toast, and the page goes on showing what the local stage
        // found.
        debugPrint(errorLine(QStringLiteral("_loadGroupDetails"), errorMessage(e)));
        if (self)
            self->_scheduleRefresh();
    }
}


// Brings the stored summary, and the conversation row if there is one, in line with a group map.
// It runs without a page: _sendRename, itself called without one, uses it too. The arguments are
// taken by value because the coroutine keeps them across its waits.
QCoro::Task<> GroupSettingsPage::_writeBack(QString me, QString groupId, QJsonObject group)
{
    AppDatabase &db = AppDatabase::instance();
    co_await db.updateGroupSummaryFromMap(me, groupId, group);
    std::optional<SessionEntity> row = co_await db.getSessionByTargetId(me, groupId);
    if (!row)
        co_return;
    // Kept unchanged so that saveSessionLook receives the row as it was read along with the edited
    // one.
    const SessionEntity before = *row;
    const QString name = nameOf(group);
    const QString avatar = avatarOf(group);
    bool changed = false;
    // An empty name does not overwrite a stored one. Otherwise name and title are set together if
    // either differs: with name "A", title "B" and a new name "A", the title still has to be
    // corrected and the row counts as changed.
    if (!name.isEmpty() && (name != row->name || row->title != name)) {
        row->name = name;
        row->title = name;
        changed = true;
    }
    // The avatar follows the same rule with its own pair of fields. The map _sendRename passes has
    // no avatar, so a rename leaves the picture alone.
    if (!avatar.isEmpty() && (avatar != row->avatar || row->headImage != avatar)) {
        row->avatar = avatar;
        row->headImage = avatar;
        changed = true;
    }
    // Only the look is written: a message arriving meanwhile keeps its preview and unread count.
    if (changed)
        co_await db.saveSessionLook(before, *row);
}

// Needs both a group and a user, as the watched row is identified by the two. The last ban value
// is kept when the row is absent, and an unchanged value causes no refresh.
void GroupSettingsPage::_subscribeToGroupSummary()
{
    const QString me = _me();
    if (_groupId.isEmpty() || me.isEmpty())
        return;
    _summaryWatch = AppDatabase::instance().watchGroupSummary(
        this, me, _groupId, [this](const std::optional<GroupSummaryEntity> &row) {
            // Only the nickname ban is taken from the watch; other changes of the row leave the page as it is.
            if (!row || _watchedNickBan == row->isForbidModifyNick)
                return;
            _watchedNickBan = row->isForbidModifyNick;
            _scheduleRefresh();
        });
}

// ---------------------------------------------------------------- pin, do-not-disturb, names

namespace {

// Pin and do-not-disturb take the same road: the service, then the page, then the store.
struct SessionSwitch {
    // A function pointer for the service and a member pointer for the store let one coroutine,
    // sendSwitch, serve both settings. The texts are plain UTF-16 literals so that the tables
    // below can be constexpr; _setSwitch turns the chosen one into a QString.
    QCoro::Task<> (*send)(bool, QString);
    QCoro::Task<> (AppDatabase::*store)(QString, QString, bool);
    const char16_t *onText;
    const char16_t *offText;
};

// Lives as long as the program, so a running sendSwitch can hold its address after the page is
// gone.
constexpr SessionSwitch kTopSwitch{&MessageApiService::setSessionTop, &AppDatabase::updateSessionTop, u"已置顶聊天",
                                   u"已取消置顶"};
constexpr SessionSwitch kDndSwitch{&MessageApiService::setSessionDnd, &AppDatabase::updateSessionDnd,
                                   u"已开启免打扰", u"已关闭免打扰"};

QCoro::Task<> sendSwitch(const SessionSwitch *road, bool value, QString me, QString session,
                         std::function<void()> shown)
{
    // The service first: a refusal leaves the switch and the store as they were.
    co_await road->send(value, session);
    // Reached once the service has accepted, since an exception from the line above ends the
    // coroutine first. The page changes before the store is written, so the user does not wait for
    // the database.
    shown();
    if (!me.isEmpty())
        co_await (AppDatabase::instance().*road->store)(me, session, value);
}

// Same order as sendSwitch: service, page, store. The callback returns the page's map, which is
// then stored with the remark; if it returns none, remarkedMap starts from an empty map and the
// remark is the one key written.
QCoro::Task<> sendRemark(QString me, QString g, std::optional<QJsonObject> current, QString remark,
                         std::function<std::optional<QJsonObject>()> shown)
{
    co_await GroupApiService::updateGroup(current, g, remarkUpdate(remark));
    const std::optional<QJsonObject> group = shown();
    if (!me.isEmpty())
        co_await AppDatabase::instance().updateGroupSummaryFromMap(me, g, remarkedMap(group, remark));
}

} // namespace

void GroupSettingsPage::onTopChange(bool value)
{
    _setSwitch(Busy::top, value);
}

void GroupSettingsPage::onDndChange(bool value)
{
    _setSwitch(Busy::dnd, value);
}

// Chooses the table entry and the page's flag by kind, then shares the rest of the path between
// pin and do-not-disturb.
void GroupSettingsPage::_setSwitch(Busy which, bool value)
{
    const SessionSwitch *road = which == Busy::top ? &kTopSwitch : &kDndSwitch;
    // A pointer to a data member, so that a single callback can set either _pinned or _dnd.
    bool GroupSettingsPage::*shown = which == Busy::top ? &GroupSettingsPage::_pinned : &GroupSettingsPage::_dnd;
    // The one tile repaints; nothing else on the page changed.
    const std::function<void()> show = _actions.guard([this, which, shown, value] {
        // Flag and tile are set together. Were the flag left out, the next _refresh would put the
        // tile back to its old position.
        this->*shown = value;
        _switchTile(which)->setChecked(value);
    });
    _actions.run(
        which,
        [road, value, me = _me(), session = SessionIdUtil::groupSessionId(_groupId), show] {
            return sendSwitch(road, value, me, session, show);
        },
        {QString::fromUtf16(value ? road->onText : road->offText), QStringLiteral("操作失败: ")});
}

// Nothing comes back when the dialog was dismissed, or when the text is empty and allowEmpty is
// false. With allowEmpty an empty string is a real answer, which is how _remark lets a remark be
// cleared.
QCoro::Task<std::optional<QString>> GroupSettingsPage::_askText(QString title, QString hint, QString initial,
                                                               bool allowEmpty)
{
    std::optional<QString> typed = co_await ModalUtil::showInputDialog(this, title, hint, 20, initial);
    if (!typed || (!allowEmpty && typed->isEmpty()))
        co_return std::nullopt;
    co_return typed;
}

void GroupSettingsPage::renameGroup()
{
    // An empty id ends silently; for other unfit ids _checkGroupId shows the toast.
    if (_groupId.isEmpty() || !_checkGroupId())
        return;
    // The hold is taken before the dialog opens and moved along into the request, so one action
    // covers typing and sending. If no hold is given, the tap does nothing.
    if (Hold held = _actions.hold(Busy::rename))
        runDetached(_rename(std::move(held)), QStringLiteral("GroupSettingsPage.rename"));
}

// Asks for the name, then hands the hold to _actions.run, which sends it. The ids are copied first
// because the page may close while the dialog is open.
QCoro::Task<> GroupSettingsPage::_rename(Hold held)
{
    const QString g = _groupId;
    const QString me = _me();
    // Computed before the await: g++ 12 mishandles temporaries of a conditional inside one.
    const QString initial = _group ? nameOf(*_group) : QString();
    const std::optional<QString> typed =
        co_await _askText(QStringLiteral("修改群名称"), QStringLiteral("请输入新群名称"), initial, false);
    // The page has to be tested before _group or _actions is used again; the answer of the dialog
    // alone does not show that the page survived.
    if (!held.pageAlive() || !typed)
        co_return;
    const QString name = *typed;
    // Updates the page's map and returns it, so that _sendRename stores the page's current state
    // and not the copy taken before the request. With no map there is nothing to update and the
    // empty optional goes back.
    const std::function<std::optional<QJsonObject>()> shown = _actions.guard([this, name] {
        if (_group) {
            _group->insert(QStringLiteral("name"), name);
            _group->insert(QStringLiteral("groupName"), name);
            _scheduleRefresh();
        }
        return _group;
    });
    // current is copied as the request is set up, so the service receives the map as it was before
    // the new name went in.
    _actions.run(
        std::move(held), [me, g, current = _group, name, shown] { return _sendRename(me, g, current, name, shown); },
        {QStringLiteral("群名称修改成功"), QStringLiteral("修改群名称失败: ")});
}

QCoro::Task<> GroupSettingsPage::_sendRename(QString me, QString g, std::optional<QJsonObject> current, QString name,
                                             std::function<std::optional<QJsonObject>()> shown)
{
    // If the service refuses, the exception ends the coroutine here and neither the page nor the
    // store takes the new name.
    co_await GroupApiService::updateGroup(current, g, nameUpdate(name));
    // The page's map, with the new name, is what the store keeps.
    const std::optional<QJsonObject> group = shown();
    if (me.isEmpty())
        co_return;
    co_await AppDatabase::instance().updateGroupSummaryFromMap(me, g, renamedMap(group, name));
    // The chat title and the conversation row follow the new name.
    QJsonObject named;
    // Carrying the name alone makes _writeBack leave the avatar as it is, since a missing avatar
    // reads as empty and is skipped there.
    named.insert(QStringLiteral("name"), name);
    co_await _writeBack(me, g, named);
}

// Follows renameGroup step by step: silent return without an id, toast for an unfit one, and a
// hold that covers both dialog and request.
void GroupSettingsPage::editRemark()
{
    if (_groupId.isEmpty() || !_checkGroupId())
        return;
    if (Hold held = _actions.hold(Busy::remark))
        runDetached(_remark(std::move(held)), QStringLiteral("GroupSettingsPage.remark"));
}

QCoro::Task<> GroupSettingsPage::_remark(Hold held)
{
    const QString g = _groupId;
    const QString me = _me();
    const QString initial = _group ? json::text(_group->value(QLatin1String("remarkGroupName"))) : QString();
    // The last argument allows an empty answer, so confirming an emptied field removes the remark,
    // whereas dismissing the dialog changes nothing.
    const std::optional<QString> typed =
        co_await _askText(QStringLiteral("修改群名备注"), QStringLiteral("请输入群名备注"), initial, true);
    if (!held.pageAlive() || !typed)
        co_return;
    const QString remark = *typed;
    const std::function<std::optional<QJsonObject>()> shown = _actions.guard([this, remark] {
        if (_group) {
            _group->insert(QStringLiteral("remarkGroupName"), remark);
            _scheduleRefresh();
        }
        return _group;
    });
    // A remark goes to the service, the page's map and the stored summary. Unlike a rename it does
    // not pass through _writeBack, so the conversation row keeps its name.
    _actions.run(
        std::move(held), [me, g, current = _group, remark, shown] { return sendRemark(me, g, current, remark, shown); },
        {QStringLiteral("群名备注修改成功"), QStringLiteral("修改失败: ")});
}

void GroupSettingsPage::editMyNickname()
{
    // The ban binds ordinary members; the owner and managers pass whatever the group's setting is.
    // The test comes before the dialog so that nobody types a name that will be turned down.
    if (!_ownerOrManager() && permissions().forbidModifyNick) {
        ToastUtil::show(QStringLiteral("群主/管理员已禁止普通成员修改群昵称"));
        return;
    }
    if (!_checkGroupId())
        return;
    if (Hold held = _actions.hold(Busy::nickname))
        runDetached(_nickname(std::move(held)), QStringLiteral("GroupSettingsPage.nickname"));
}

QCoro::Task<> GroupSettingsPage::_nickname(Hold held)
{
    const QString g = _groupId;
    const QString me = _me();
    const std::optional<QString> typed = co_await _askText(
        QStringLiteral("修改我在本群的昵称"), QStringLiteral("请输入新的群内昵称"), _roles.myNickname, false);
    // Besides the page and the answer, a signed-in user is needed here, as the nickname belongs to
    // that user's membership.
    if (!held.pageAlive() || !typed || me.isEmpty())
        co_return;
    const QString nickname = *typed;
    _actions.run(
        std::move(held),
        [g, current = _group, nickname] { return GroupApiService::updateGroup(current, g, nicknameUpdate(nickname)); },
        {QStringLiteral("群内昵称修改成功"), QStringLiteral("修改失败: ")}, [this, nickname] {
            // Shows the accepted name at once. The forced load that follows asks for the members
            // without a version, after which the member rows and my nickname come from fresh data.
            _roles.myNickname = nickname;
            _scheduleRefresh();
            runDetached(loadGroupDetails(true), QStringLiteral("GroupSettingsPage.reload"));
        });
}

// ---------------------------------------------------------------- history, sharing, pages

namespace {

QCoro::Task<> clearGroupMessages(QString me, QString g)
{
    // Messages may be stored under either key of the group's conversation.
    co_await AppDatabase::instance().clearSessionMessages(me, g);
    co_await AppDatabase::instance().clearSessionMessages(me, SessionIdUtil::groupSessionId(g));
}

} // namespace

// Takes the hold before asking, so the confirmation and the deletion count as one action.
void GroupSettingsPage::showClearConfirm()
{
    if (Hold held = _actions.hold(Busy::clear))
        runDetached(_clear(std::move(held)), QStringLiteral("GroupSettingsPage.clear"));
}

QCoro::Task<> GroupSettingsPage::_clear(Hold held)
{
    const QString g = _groupId;
    const QString me = _me();
    const QString name = _group ? json::text(_group->value(QLatin1String("name"))) : QString();
    const std::optional<bool> ok = co_await ModalUtil::showConfirmDialog(
        this, QStringLiteral("提示"), QStringLiteral("确认删除群聊'") + name + QStringLiteral("'的聊天记录吗?"),
        QStringLiteral("确认"));
    // An unanswered dialog counts as a refusal. Group and user are both required because together
    // they select the messages to delete.
    if (!ok.value_or(false) || g.isEmpty() || me.isEmpty())
        co_return;
    // Confirmed: the records go even when the page went away meanwhile.
    if (!held.pageAlive()) {
        runDetached(clearGroupMessages(me, g), QStringLiteral("GroupSettingsPage.clear"));
        co_return;
    }
    // The usual path, with the page still there: _actions reports success or failure with the two
    // texts. The detached path above has no page to report on.
    _actions.run(std::move(held), [me, g] { return clearGroupMessages(me, g); },
                 {QStringLiteral("聊天记录已清空"), QStringLiteral("清空失败: ")});
}

// The message is built from the page's map and the present time before the dialog opens, so a load
// finishing while the user picks a recipient does not change what is forwarded.
void GroupSettingsPage::shareGroupCard()
{
    const QVariantMap message = GroupQrRules::cardMessage(_me(), _groupId, _group, Clock::current().nowMs());
    runDetached(ResponsiveUtil::pushInDialog(this, QStringLiteral("/forward_selector"),
                                     GroupQrRules::shareExtra(message, _groupId), GroupQrRules::kShareDialogSize),
                QStringLiteral("GroupSettingsPage.share"));
}

// Opens a page, waits for its result and then reloads. forceRefresh is handed on to
// loadGroupDetails; onlyOnTrue limits the reload to pages that report a change. Location and extra
// are taken by value because they must outlive the caller.
QCoro::Task<> GroupSettingsPage::_pushAndReload(QString location, bool forceRefresh, bool onlyOnTrue, QVariant extra)
{
    QPointer<GroupSettingsPage> self(this);
    const QVariant result = co_await ResponsiveUtil::push(this, location, extra);
    if (!self)
        co_return;
    // Demands a real bool. A QVariant holding 1 would also turn into true, but its type is int and
    // it is turned away here, as is the empty result of a page that was simply closed.
    if (onlyOnTrue && !(result.typeId() == QMetaType::Bool && result.toBool()))
        co_return;
    runDetached(self->loadGroupDetails(forceRefresh), QStringLiteral("GroupSettingsPage.reload"));
}

void GroupSettingsPage::openMembersPage()
{
    // Same pattern as the nickname ban: ordinary members are held back by the group's setting,
    // while the owner and managers go through.
    if (!_ownerOrManager() && permissions().forbidViewMembers) {
        ToastUtil::show(QStringLiteral("群管理员已禁止查看群成员列表"));
        return;
    }
    // Forced, and reloaded whatever the result, because the members may have changed there without
    // the page reporting it.
    runDetached(_pushAndReload(groupRoute(QStringLiteral("/group_members"), QStringLiteral("groupId"), _groupId),
                               true, false),
                QStringLiteral("GroupSettingsPage.members"));
}

// The member arrives as a reference into a grid cell and is copied by _openMember's parameter, so
// a refresh that replaces the cells does not affect the running coroutine.
void GroupSettingsPage::onMemberClick(const QJsonObject &member)
{
    runDetached(_openMember(member), QStringLiteral("GroupSettingsPage.member"));
}

QCoro::Task<> GroupSettingsPage::_openMember(QJsonObject member)
{
    QPointer<GroupSettingsPage> self(this);
    const QString id = GroupMemberRows::idOf(member);
    // Decided before the first wait, from the roles and permissions as they were at the tap.
    const auto tap = GroupSettingsRules::memberTap(member, _me(), _ownerOrManager(), _ownerId(),
                                                   permissions().forbidAddFriend);
    // When adding friends is forbidden, the profile stays closed: the user gets a toast and then
    // the member's picture, with the avatar looked up first so that a newer one is shown.
    if (tap == GroupSettingsRules::MemberTap::avatarOnly) {
        ToastUtil::show(QStringLiteral("群管理员已禁止普通成员互相添加好友"));
        const QString avatar = GroupSettingsRules::memberAvatar(member);
        // Just web addresses are handed to the viewer; any other avatar value becomes an empty
        // image.
        const QString image = isHttp(avatar) ? avatar : QString();
        co_await _avatarRefresh(id, true, image);
        co_return;
    }
    // Here the order is reversed: the profile opens without waiting for the lookup, and the avatar
    // is refreshed once the push has finished, if the page still exists.
    co_await ResponsiveUtil::push(this, profileRoute(id, tap == GroupSettingsRules::MemberTap::selfProfile));
    if (self)
        co_await self->_avatarRefresh(id, false, QString());
}

// Looks up the member's avatar and stores it, starts a reload of the group if one was found, and
// then opens the viewer if asked. An empty answer keeps the image passed in and starts no reload.
QCoro::Task<> GroupSettingsPage::_avatarRefresh(QString memberId, bool showViewer, QString image)
{
    QPointer<GroupSettingsPage> self(this);
    const QString me = _me();
    const QString g = _groupId;
    try {
        const QString avatar = co_await group_member_sync::storeLookedUpAvatar(me, memberId);
        if (!avatar.isEmpty()) {
            if (showViewer)
                image = isHttp(avatar) ? avatar : QString();
            if (!g.isEmpty() && self) {
                // The lambda is a coroutine, so it takes its data as parameters: those are copied
                // into the coroutine's frame, whereas captures would vanish with the temporary
                // lambda at its first wait. Running it detached lets the viewer open without
                // waiting for the group.
                runDetached([](QPointer<GroupSettingsPage> page, QString g, QString me) -> QCoro::Task<> {
                    co_await group_member_sync::refreshFromServer(g, me);
                    if (page)
                        co_await page->loadGroupDetails(false);
                }(self, g, me),
                            QStringLiteral("GroupSettingsPage.avatarSync"));
            }
        }
    } catch (const std::exception &) {
        // The lookup's own toast has spoken; the viewer does not open.
        co_return;
    }
    // The page is tested again because the lookup was a wait and the push needs a live parent.
    if (showViewer && self)
        co_await ResponsiveUtil::push(self, viewerRoute(image));
}

// ---------------------------------------------------------------- join, quit, upgrade

namespace {

// True when the user is in the group now, false while the request waits for an approval.
QCoro::Task<bool> sendJoin(QString g, QString me, bool approval, QString typed)
{
    // Joining without approval counts as admitted unless the service throws. With approval the
    // reply decides.
    bool admitted = true;
    if (approval) {
        // The service is given a reason even if the field was left blank. The caller trims the
        // text first, so one made of spaces ends up here as well.
        const QString reason = typed.isEmpty() ? QStringLiteral("申请加入群聊") : typed;
        const std::optional<QJsonObject> reply = co_await GroupApiService::applyGroup(g, reason);
        admitted = admittedAtOnce(reply);
    } else {
        co_await GroupApiService::joinGroup(g);
    }
    if (!me.isEmpty()) {
        // The quit mark is lifted for someone who is in the group now. A request still waiting
        // leaves it, because the user is not yet a member.
        if (admitted)
            runDetached(AppDatabase::instance().updateGroupQuit(me, g, false),
                        QStringLiteral("GroupSettingsPage.joined"));
        // Awaited, unlike the write above, so the sync trigger has finished before the caller's
        // callback starts its forced reload.
        co_await SyncService::instance().triggerSync(me);
    }
    co_return admitted;
}

// The owner dissolves the group, anyone else leaves it. Local records are touched after the
// service agreed, so a failed request leaves the conversation in place.
QCoro::Task<> sendQuit(bool owner, QString g, QString me)
{
    if (owner)
        co_await GroupApiService::deleteGroup(g);
    else
        co_await GroupApiService::quitGroup(g);
    if (me.isEmpty())
        co_return;
    AppDatabase &db = AppDatabase::instance();
    co_await db.updateGroupQuit(me, g, true);
    // The conversation may be stored under its session id or under the bare group id, so both keys
    // are deleted.
    co_await db.deleteSession(me, SessionIdUtil::groupSessionId(g));
    co_await db.deleteSession(me, g);
    // Detached so that leaving the page does not wait for the sync.
    runDetached(SyncService::instance().triggerSync(me), QStringLiteral("GroupSettingsPage.sync"));
}

} // namespace

void GroupSettingsPage::onJoinTapped()
{
    // A group that asks for approval opens the form with a suggested text, and a second tap on its
    // submit button sends it. Other groups are joined right away. The suggestion is written at
    // each opening and replaces what was typed earlier.
    if (flagOf(_group, "isApply")) {
        _applyFormOpen = true;
        _applyReason->setPlainText(QStringLiteral("我是 ") + _myNickname() + QStringLiteral("，申请加入群聊"));
        _scheduleRefresh();
        return;
    }
    submitGroupJoin();
}

void GroupSettingsPage::submitGroupJoin()
{
    if (!_checkGroupId())
        return;
    // Serves both the join button and the form's submit button. The approval flag and the trimmed
    // text are read now and passed as copies; for a group without approval sendJoin ignores the
    // text.
    _actions.run(
        Busy::join,
        [g = _groupId, me = _me(), approval = flagOf(_group, "isApply"),
         typed = _applyReason->toPlainText().trimmed()] { return sendJoin(g, me, approval, typed); },
        {QString(), QStringLiteral("操作失败: ")}, [this](bool admitted) {
            // The toast is chosen here because just the result tells whether the user is in or
            // waiting. Closing the form and forcing a load then let the roles decide which buttons
            // remain.
            ToastUtil::show(admitted ? QStringLiteral("成功加入群聊")
                                     : QStringLiteral("申请已提交，等待群主/管理员审核"));
            _applyFormOpen = false;
            _scheduleRefresh();
            runDetached(loadGroupDetails(true), QStringLiteral("GroupSettingsPage.reload"));
        });
}

void GroupSettingsPage::showQuitConfirm()
{
    if (Hold held = _actions.hold(Busy::quit))
        runDetached(_quit(std::move(held)), QStringLiteral("GroupSettingsPage.quit"));
}

QCoro::Task<> GroupSettingsPage::_quit(Hold held)
{
    const QString me = _me();
    const QString g = _groupId;
    // Read once, before the dialog, so that the question asked, the request sent and the message
    // shown agree even if a load changes the role meanwhile.
    const bool owner = _roles.owner;
    const QString name = _group ? json::text(_group->value(QLatin1String("name"))) : QString();
    std::optional<bool> ok;
    if (owner)
        ok = co_await ModalUtil::showConfirmDialog(this, QStringLiteral("确认解散"),
                                                   QStringLiteral("确认要解散群聊'") + name + QStringLiteral("'吗?"),
                                                   QStringLiteral("解散"));
    else
        ok = co_await ModalUtil::showConfirmDialog(this, QStringLiteral("确认退出"),
                                                   QStringLiteral("退出群聊后将不再接受群里的消息，确认退出吗?"),
                                                   QStringLiteral("退出"));
    // In contrast to _clear, nothing is sent if the page went away during the question, because
    // the steps that follow a successful quit work on the page.
    if (!held.pageAlive() || !ok.value_or(false) || g.isEmpty() || !_checkGroupId())
        co_return;
    _actions.run(std::move(held), [owner, g, me] { return sendQuit(owner, g, me); },
                 {owner ? QStringLiteral("您解散了群聊") : QStringLiteral("您退出了群聊"), QStringLiteral("操作失败: ")},
                 [this, g] { _leaveQuitGroup(g); });
}

// Runs after the service has accepted. It clears the selected contact and, if the closed group is
// the one shown, the selected chat, and then goes to the start page.
void GroupSettingsPage::_leaveQuitGroup(const QString &g)
{
    // The changes below may close this page: what it needs is taken first.
    ProviderContainer &ref = _ref;
    // A copy, because the page and its _nav may be destroyed by the provider changes that follow.
    const PageNavigation nav = _nav;
    selectedContactIdProvider(ref).setValue(std::nullopt);
    selectedContactRouteProvider(ref).setValue(std::nullopt);
    // The desktop pane no longer shows the chat of a group that is gone, nor its drawer.
    StateProvider<OptionalText> &shown = selectedSessionIdProvider(ref);
    // The selection may hold either form of the id. A different chat that happens to be open stays
    // selected.
    if (shown.value() == SessionIdUtil::groupSessionId(g) || shown.value() == g)
        shown.setValue(std::nullopt);
    // A page opened with its own navigation returns through that; otherwise the application's
    // navigator is used.
    if (nav.go)
        nav.go(QStringLiteral("/"));
    else
        ToastUtil::navigatorKey().go(QStringLiteral("/"));
}

void GroupSettingsPage::showUpgradeSheet()
{
    // The header hides the button from others, but the role is tested here too, since it may have
    // changed since the last refresh.
    if (!_roles.owner) {
        ToastUtil::show(QStringLiteral("仅群主可操作群升级"));
        return;
    }
    if (!_checkGroupId())
        return;
    QPointer<GroupSettingsPage> self(this);
    // The sheet may report an upgrade after the page has closed, so its callback tests the pointer
    // before it forces a load.
    auto *sheet = new GroupUpgradeSheet(_groupId, [self] {
        if (self)
            runDetached(self->loadGroupDetails(true), QStringLiteral("GroupSettingsPage.reload"));
    });
    sheet->setAutoFillBackground(true);
    OverlayEntry::Options options;
    options.cornerRadius = 20;
    OverlayEntry *entry = OverlayLayer::of(this)->showSheet(sheet, 360, options);
    // The entry can be gone by the time the sheet asks to close. Using it as the context of the
    // connection and testing the pointer both keep close() off a destroyed object.
    QPointer<OverlayEntry> guard(entry);
    connect(sheet, &GroupUpgradeSheet::closeRequested, entry, [guard] {
        if (guard)
            guard->close();
    });
}

// ---------------------------------------------------------------- layout

void GroupSettingsPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive before the widgets exist. _leave is the last one created among
    // those _applyTheme uses, so having it means the others are there too.
    if (event->type() == QEvent::PaletteChange && _leave) {
        _applyTheme();
        // The refresh is needed as well, because the name on the card takes its colour when it is
        // constructed and is replaced by _refreshGroupCard.
        _scheduleRefresh();
    }
}

void GroupSettingsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizes within the same layout do nothing. Crossing the boundary changes which of the back
    // and send buttons are shown, and this is what the refresh settles.
    if (_isDesktop() != _lastDesktop) {
        _lastDesktop = _isDesktop();
        _scheduleRefresh();
    }
}

void GroupSettingsPage::_scheduleRefresh()
{
    // Changes arriving in one turn are shown together.
    if (_refreshPending)
        return;
    _refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change made while it runs can schedule another pass.
        // With the page as the timer's context, a pending call is dropped when the page is
        // destroyed.
        _refreshPending = false;
        _refresh();
    });
}

// Creates the widgets once, in the order they appear, and leaves values and visibility to
// _refresh. Rows for roles the user lacks are built as well and hidden there, so a change of role
// needs no rebuilding.
void GroupSettingsPage::_build()
{
    QPointer<GroupSettingsPage> self(this);
    // Turns a member function without arguments into a callback that does nothing once the page is
    // gone.
    const auto tap = [self](void (GroupSettingsPage::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    // Gives a tile its title as object name and returns it with its own type, so the result can be
    // stored in a typed member or placed straight into a list.
    const auto named = [](auto *tile) {
        tile->setObjectName(tile->title());
        return tile;
    };

    // Goes in at index 0 because the constructor has already added the scroll area; the header
    // thus stays above it and does not scroll.
    _frameLayout->insertWidget(0, _buildHeader());

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("groupSettingsContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(12);

    column->addWidget(_buildGroupCard());
    _adminSection = new SettingsSection(
        {named(new SettingsNavigationTile(QStringLiteral("群管理"), tap(&GroupSettingsPage::_openAdmin)))});
    column->addWidget(_adminSection);
    column->addWidget(_buildMembersPanel());

    SettingsTile::Options notice;
    notice.subtitle = _notice;
    _nameTile = named(new SettingsNavigationTile(QStringLiteral("群名称"), tap(&GroupSettingsPage::renameGroup)));
    _noticeTile =
        named(new SettingsNavigationTile(QStringLiteral("群公告"), tap(&GroupSettingsPage::_openNotices), notice));
    column->addWidget(new SettingsSection({_nameTile, _noticeTile}));

    SettingsTile::Options qr;
    qr.trailingIcon = QStringLiteral("qr_code");
    SettingsTile::Options number;
    number.trailingIcon = QStringLiteral("content_copy");
    // Copies the value the tile shows at the moment of the tap, so it follows later refreshes. The
    // card copies its own number, which comes from a different rule.
    _numberTile = named(new SettingsValueTile(QStringLiteral("群号"), number, [self] {
        if (self)
            copyText(self->_numberTile->value(), QStringLiteral("群号已复制"));
    }));
    _remarkTile = named(new SettingsNavigationTile(QStringLiteral("群名备注"), tap(&GroupSettingsPage::editRemark)));
    _nicknameTile =
        named(new SettingsNavigationTile(QStringLiteral("我在本群的昵称"), tap(&GroupSettingsPage::editMyNickname)));
    _memberSection = new SettingsSection({
        named(new SettingsNavigationTile(QStringLiteral("群二维码"), tap(&GroupSettingsPage::_openQr), qr)),
        _numberTile,
        _remarkTile,
        _nicknameTile,
        named(new SettingsNavigationTile(QStringLiteral("修改群聊资料"), tap(&GroupSettingsPage::_openEdit))),
    });
    column->addWidget(_memberSection);

    _topTile = named(new SettingsSwitchTile(QStringLiteral("置顶聊天"), _pinned, [self](bool v) {
        if (self)
            self->onTopChange(v);
    }));
    _dndTile = named(new SettingsSwitchTile(QStringLiteral("消息免打扰"), _dnd, [self](bool v) {
        if (self)
            self->onDndChange(v);
    }));
    _switchSection = new SettingsSection({_topTile, _dndTile});
    column->addWidget(_switchSection);

    _shareTile = named(new SettingsNavigationTile(QStringLiteral("分享该群聊"), tap(&GroupSettingsPage::shareGroupCard)));
    _historySection = new SettingsSection({
        named(new SettingsNavigationTile(QStringLiteral("清空聊天记录"), tap(&GroupSettingsPage::showClearConfirm))),
        named(new SettingsNavigationTile(QStringLiteral("查找聊天记录"), tap(&GroupSettingsPage::_openHistorySearch))),
        _shareTile,
    });
    column->addWidget(_historySection);
    column->addWidget(new SettingsSection(
        {named(new SettingsNavigationTile(QStringLiteral("投诉举报"), tap(&GroupSettingsPage::_openComplaint)))}));

    column->addWidget(_buildBottom());
    column->addStretch();
    _scroll->setWidget(content);
    // Has to come last, as it sets icons and styles on widgets from the header, the card, the
    // member panel and the bottom.
    _applyTheme();
}

// Copies the present state into the widgets and may run any number of times. Other code changes
// state and calls _scheduleRefresh instead of setting these widgets, apart from the switch tiles
// in _setSwitch.
void GroupSettingsPage::_refresh()
{
    const bool member = !_roles.visitor;
    const GroupPermissions perms = permissions();
    _refreshHeader();
    _refreshGroupCard();
    _adminSection->setVisible(_ownerOrManager());
    _refreshMembersPanel();
    _nameTile->setValue(GroupSettingsRules::plainName(_group));
    _noticeTile->setSubtitle(_notice);
    _memberSection->setVisible(member);
    _numberTile->setValue(GroupSettingsRules::tileNumber(_group, _groupId));
    _remarkTile->setValue(_group ? json::text(_group->value(QLatin1String("remarkGroupName"))) : QString());
    _nicknameTile->setValue(_roles.myNickname);
    _switchSection->setVisible(member);
    _topTile->setChecked(_pinned);
    _dndTile->setChecked(_dnd);
    _historySection->setVisible(member);
    // The tile sits inside the history section, so it appears when the user is a member and
    // sharing is allowed as well.
    _shareTile->setVisible(perms.allowShareCard);
    _refreshBottom();
}

// Sets the pictures and styles that have a colour baked in and would not follow a palette change
// by themselves. It runs at the end of _build and again from changeEvent.
void GroupSettingsPage::_applyTheme()
{
    const QColor subtle = themeExt(this).subTextColor;
    _back->setIcon(AppIcon::icon(QStringLiteral("arrow_back_ios_new"), 20, palette().color(QPalette::WindowText)));
    const QString asset = isDarkMode(this) ? QStringLiteral(":/assets/icons/chat/update_grop.png")
                                           : QStringLiteral(":/assets/icons/chat/update_grop_Light.png");
    const QPixmap picture(asset);
    // If the picture for the current theme cannot be loaded, a drawn shield takes its place, so
    // the button is not left without an icon.
    _upgrade->setIcon(picture.isNull() ? AppIcon::icon(QStringLiteral("shield"), 14, QColor(0xFF, 0xB3, 0x00))
                                       : QIcon(picture));
    _cardCopy->setPixmap(AppIcon::pixmap(QStringLiteral("content_copy"), 12, subtle));
    _cardChevron->setPixmap(AppIcon::pixmap(QStringLiteral("chevron_right"), 18, subtle));
    _membersChevron->setPixmap(AppIcon::pixmap(QStringLiteral("chevron_right"), 16, subtle));
    _send->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 12px;"
                                        " font-size: 15px; }"));
    _leave->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 12px; color: white;"
                                         " font-size: 15px; font-weight: bold; background: %1; }")
                              .arg(themeOf(this).dangerColor.name()));
}

QWidget *GroupSettingsPage::_buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("groupSettingsHeader"));
    header->setFixedHeight(52);
    _headerRow = new QHBoxLayout(header);
    _headerRow->setContentsMargins(8, 0, 12, 0);
    // The gaps stand in for the buttons not shown, so the title stays centred.
    _backGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _headerRow->addSpacerItem(_backGap);
    _back = new QToolButton(header);
    _back->setObjectName(QStringLiteral("groupSettingsBack"));
    _back->setAutoRaise(true);
    _back->setFixedSize(40, 40);
    _back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    QPointer<GroupSettingsPage> self(this);
    connect(_back, &QToolButton::clicked, this, [self] {
        if (!self)
            return;
        ResponsiveUtil::pop(self, self->_nav);
    });
    _headerRow->addWidget(_back);
    auto *title = plainLabel(QStringLiteral("群聊设置"), 17, true);
    title->setAlignment(Qt::AlignCenter);
    _headerRow->addWidget(title, 1);
    _upgrade = new QToolButton(header);
    _upgrade->setObjectName(QStringLiteral("群升级"));
    _upgrade->setText(QStringLiteral("群升级"));
    _upgrade->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _upgrade->setAutoRaise(true);
    _upgrade->setIconSize(QSize(14, 14));
    connect(_upgrade, &QToolButton::clicked, this, &GroupSettingsPage::showUpgradeSheet);
    _headerRow->addWidget(_upgrade);
    _upgradeGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _headerRow->addSpacerItem(_upgradeGap);
    return header;
}

void GroupSettingsPage::_refreshHeader()
{
    // A hidden button is replaced by a gap of 40, the width fixed for the back button. A member on
    // a desktop gets 40 on both sides; an owner on a narrow screen with the upgrade offered gets 0
    // on both, as both buttons are there.
    const bool back = !_isDesktop();
    const bool upgrade = _roles.owner && _ref.isLaunchProvider.value() == 0;
    _back->setVisible(back);
    _backGap->changeSize(back ? 0 : 40, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _upgrade->setVisible(upgrade);
    _upgradeGap->changeSize(upgrade ? 0 : 40, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Changing a spacer's size does not tell the layout; without this call the old widths could
    // stay in its cache.
    _headerRow->invalidate();
}

// Builds the frame of the card without avatar and name. Their places, _cardRow and _cardTexts, are
// kept as members so that _refreshGroupCard can put them in.
QWidget *GroupSettingsPage::_buildGroupCard()
{
    QPointer<GroupSettingsPage> self(this);
    auto *card = new TapCard([self] {
        if (self)
            self->_openEdit();
    });
    card->setObjectName(QStringLiteral("groupCard"));
    _cardRow = new QHBoxLayout(card);
    _cardRow->setContentsMargins(16, 16, 16, 16);
    _cardRow->setSpacing(12);
    // The avatar goes first, the name above the number line: both come with the first refresh.
    _cardTexts = new QVBoxLayout;
    _cardTexts->setSpacing(4);
    _cardNumber = new TapLabel(QString(), [self] {
        // The number is worked out at the tap and not read from the label, whose text begins with
        // "ID: ".
        if (self)
            copyText(GroupSettingsRules::cardNumber(self->_group, self->_groupId), QStringLiteral("群号已复制"));
    });
    _cardNumber->setObjectName(QStringLiteral("groupCardNumber"));
    QFont lf = _cardNumber->font();
    lf.setPixelSize(13);
    _cardNumber->setFont(lf);
    auto *numberRow = new QHBoxLayout;
    numberRow->setSpacing(4);
    numberRow->addWidget(_cardNumber);
    _cardCopy = new QLabel;
    // Lets a tap on the icon pass through to the card, so it opens the edit page; the copy action
    // belongs to the number text beside it.
    _cardCopy->setAttribute(Qt::WA_TransparentForMouseEvents);
    numberRow->addWidget(_cardCopy);
    numberRow->addStretch();
    _cardTexts->addLayout(numberRow);
    _cardRow->addLayout(_cardTexts, 1);
    _cardChevron = new QLabel;
    _cardChevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cardRow->addWidget(_cardChevron);
    return card;
}

// The avatar and the name take their look at construction: each is replaced, alone, when what it shows changed.
void GroupSettingsPage::_refreshGroupCard()
{
    const QString name = GroupSettingsRules::cardName(_group);
    // Records what the avatar was built from. Two entries differ from an empty list even if both
    // are empty strings, so the first refresh creates the avatar in any case, and later ones leave
    // it until the picture or the name changes.
    const QStringList avatarKey{GroupSettingsRules::cardAvatar(_group), name};
    if (avatarKey != _cardAvatarKey) {
        _cardAvatarKey = avatarKey;
        auto *avatar = new OrvaneAvatar(avatarKey.at(0), QString(), 52, name, true);
        avatar->setObjectName(QStringLiteral("groupCardAvatar"));
        avatar->setFixedSize(52, 52);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        replaceFormPart(_cardRow, _cardAvatar, avatar);
    }
    VipNameText::Options options;
    options.vipLevel = int(json::toInt(_group ? _group->value(QLatin1String("groupLevel")) : QJsonValue()));
    options.isLiang =
        VipNameText::checkIsLiang(_group ? _group->value(QLatin1String("isBfType")).toVariant() : QVariant());
    QFont nf = font();
    nf.setPixelSize(16);
    nf.setBold(true);
    options.font = nf;
    options.baseColor = palette().color(QPalette::WindowText);
    // Contains each input that shapes the name widget, so a theme change shows up through the
    // colour. An option added above has to be added here too, or a change of it would not be
    // shown. The colour is written with its alpha so that transparency counts.
    const QStringList nameKey{name, QString::number(options.vipLevel), QString::number(options.isLiang),
                              nf.toString(), options.baseColor.name(QColor::HexArgb)};
    if (nameKey != _cardNameKey) {
        _cardNameKey = nameKey;
        auto *text = new VipNameText(name, options);
        text->setObjectName(QStringLiteral("groupCardName"));
        text->setAccessibleName(name);
        replaceFormPart(_cardTexts, _cardName, text);
    }
    _cardNumber->setText(QStringLiteral("ID: ") + GroupSettingsRules::cardNumber(_group, _groupId));
}


// Builds the panel once. The count, the chevron and the footer share one callback, so the
// permission test in openMembersPage holds for all three.
QWidget *GroupSettingsPage::_buildMembersPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("memberPanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    QPointer<GroupSettingsPage> self(this);
    const auto open = [self] {
        if (self)
            self->openMembersPage();
    };

    auto *header = new QHBoxLayout;
    header->addWidget(plainLabel(QStringLiteral("群聊成员"), 15, true));
    header->addStretch();
    _memberCount = new TapLabel(QString(), open);
    _memberCount->setObjectName(QStringLiteral("memberCount"));
    header->addWidget(_memberCount);
    _membersChevron = new TapLabel(QString(), open);
    header->addWidget(_membersChevron);
    column->addLayout(header);
    column->addSpacing(16);

    _grid = new GroupMemberGrid([self](const GroupGridCell &cell) {
        if (self)
            self->_onGridTap(cell);
    }, panel);
    _grid->setObjectName(QStringLiteral("memberGrid"));
    column->addWidget(_grid);
    column->addSpacing(12);

    auto *footer = new TapLabel(QStringLiteral("查看全部群成员 ›"), open);
    footer->setObjectName(QStringLiteral("查看全部群成员"));
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
    return new SettingsSection({panel});
}

void GroupSettingsPage::_refreshMembersPanel()
{
    // Counts the whole member list, not the cells, since the grid may hide some members from this
    // user.
    _memberCount->setText(GroupSettingsRules::countText(int(_members.size()), _group, _groupId));
    QList<GroupGridCell> cells;
    QStringList frames;
    // With no members the grid is emptied, and no action cells such as the invite cell are shown
    // either.
    if (!_members.isEmpty()) {
        cells = gridCells();
        for (const GroupGridCell &c : std::as_const(cells)) {
            QString frame;
            if (c.kind == GroupGridCell::Kind::member) {
                const QString id = GroupMemberRows::idOf(c.member);
                frame = UserAvatarFrameHelper::getAccessory(id).value_or(QString());
                // A frame found now shows from the panel's next refresh.
                if (frame.isEmpty() && !id.isEmpty())
                    runDetached(UserAvatarFrameHelper::fetchAndCacheAccessory(_me(), id),
                                QStringLiteral("GroupSettingsPage.frame"));
            }
            // One entry is added for each cell, empty for action cells, because the grid receives
            // cells and frames as two lists matched by position.
            frames.append(frame);
        }
    }
    _grid->setCells(cells, frames);
}

void GroupSettingsPage::_onGridTap(const GroupGridCell &cell)
{
    using K = GroupGridCell::Kind;
    if (cell.kind == K::member) {
        onMemberClick(cell.member);
        return;
    }
    // Maps the four action cells to the type the selection page expects; a tap on the mute cell
    // opens it with type=muteMember.
    static const QHash<int, QString> types{{int(K::invite), QStringLiteral("inviteMember")},
                                           {int(K::remove), QStringLiteral("removeMember")},
                                           {int(K::mute), QStringLiteral("muteMember")},
                                           {int(K::unmute), QStringLiteral("unmuteMember")}};
    // The first true forces a full load, the second limits it to a selection that was carried out,
    // so backing out of the page costs no request.
    runDetached(_pushAndReload(RouteBuilder::build(QStringLiteral("/group_member_select"),
                                                   {{QStringLiteral("type"), types.value(int(cell.kind))}}),
                               true, true, GroupMemberSelectPage::extraFor(_groupId, _group, _members)),
                QStringLiteral("GroupSettingsPage.select"));
}

// The form is created together with the page and stays hidden until _applyFormOpen is set.
// onJoinTapped and submitGroupJoin use _applyReason without a null check and rely on that.
QWidget *GroupSettingsPage::_buildApplyForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("applyForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(plainLabel(QStringLiteral("加群验证消息"), 15, true));
    _applyReason = new QPlainTextEdit(form);
    _applyReason->setObjectName(QStringLiteral("applyReason"));
    _applyReason->setPlaceholderText(QStringLiteral("请输入申请理由"));
    // Room for three lines of text plus 16 pixels: a line spacing of 17 gives 67.
    _applyReason->setFixedHeight(_applyReason->fontMetrics().lineSpacing() * 3 + 16);
    _applyReason->setFrameShape(QFrame::NoFrame);
    column->addWidget(_applyReason);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("applyCancel"));
    auto *submit = new QPushButton(QStringLiteral("提交申请"));
    submit->setObjectName(QStringLiteral("applySubmit"));
    submit->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2F80ED; color: white; border: none; border-radius: 20px; min-height: 40px; }"));
    QPointer<GroupSettingsPage> self(this);
    connect(cancel, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // Cancelling just hides the form. The text stays in the field until the next opening
        // replaces it with the suggestion.
        self->_applyFormOpen = false;
        self->_scheduleRefresh();
    });
    connect(submit, &QPushButton::clicked, this, &GroupSettingsPage::submitGroupJoin);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(submit, 2);
    column->addLayout(buttons);
    return new SettingsSection({form});
}

// Creates the buttons for visitors and members alike; _refreshBottom decides which are visible.
// The styles of _send and _leave are left to _applyTheme because they follow the theme.
QWidget *GroupSettingsPage::_buildBottom()
{
    auto *bottom = new QWidget;
    auto *column = new QVBoxLayout(bottom);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    _joinButton = wideButton(QStringLiteral("加入群聊"),
                       QStringLiteral("QPushButton { border: none; border-radius: 12px; color: white;"
                                      " font-size: 15px; font-weight: bold; background: qlineargradient("
                                      "x1:0, y1:0, x2:1, y2:0, stop:0 #27AE60, stop:0.5 #00BCD4,"
                                      " stop:1 #2F80ED); }"));
    connect(_joinButton, &QPushButton::clicked, this, &GroupSettingsPage::onJoinTapped);
    column->addWidget(_joinButton);
    _applyForm = _buildApplyForm();
    column->addWidget(_applyForm);

    _send = wideButton(QStringLiteral("发送消息"), QString());
    QPointer<GroupSettingsPage> self(this);
    connect(_send, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        ResponsiveUtil::pop(self, self->_nav);
    });
    column->addWidget(_send);
    _leave = wideButton(QStringLiteral("退出群聊"), QString());
    // A mark that stays the same, whereas the button's text and object name change between leaving
    // and dissolving.
    _leave->setProperty("role", QStringLiteral("leave"));
    connect(_leave, &QPushButton::clicked, this, &GroupSettingsPage::showQuitConfirm);
    column->addWidget(_leave);
    return bottom;
}

void GroupSettingsPage::_refreshBottom()
{
    const bool visitor = _roles.visitor;
    // A visitor sees either the join button or the form, not both. A member sees the leave button
    // and, outside the desktop layout, the send button, which merely closes this page.
    _joinButton->setVisible(visitor && !_applyFormOpen);
    _applyForm->setVisible(visitor && _applyFormOpen);
    _send->setVisible(!visitor && !_isDesktop());
    _leave->setVisible(!visitor);
    const QString leave = _roles.owner ? QStringLiteral("解散群聊") : QStringLiteral("退出群聊");
    // Text and object name change together, and just when the role did, so an ordinary refresh
    // leaves the button alone.
    if (_leave->text() != leave) {
        _leave->setText(leave);
        _leave->setObjectName(leave);
    }
}

// ---------------------------------------------------------------- rows that lead elsewhere

void GroupSettingsPage::_openAdmin()
{
    // Forced and without regard to the result, as roles and permissions may have been changed on
    // that page.
    runDetached(_pushAndReload(groupRoute(QStringLiteral("/group_admin"), QStringLiteral("groupId"), _groupId), true,
                               false),
                QStringLiteral("GroupSettingsPage.admin"));
}

void GroupSettingsPage::_openNotices()
{
    // An ordinary load is enough here: the notice list is asked for in any case, and the members
    // can be requested from their stored version on.
    runDetached(_pushAndReload(groupRoute(QStringLiteral("/group_notice_list"), QStringLiteral("groupId"), _groupId),
                               false, false),
                QStringLiteral("GroupSettingsPage.notices"));
}

void GroupSettingsPage::_openEdit()
{
    // Reloads if the edit page returns true, so closing it without saving leaves this page as it
    // is.
    runDetached(_pushAndReload(groupRoute(QStringLiteral("/edit_group_info"), QStringLiteral("groupId"), _groupId),
                               false, true),
                QStringLiteral("GroupSettingsPage.edit"));
}

void GroupSettingsPage::_openQr()
{
    // Route parameters are text, hence the words "true" and "false". The permission is fixed at
    // the tap, and no reload follows because the result is not used.
    const bool allowInvite = permissions().allowInvite;
    runDetached(ResponsiveUtil::push(this, RouteBuilder::build(QStringLiteral("/group_qr"),
                                                               {{QStringLiteral("id"), _groupId},
                                                                {QStringLiteral("isAllowInvite"),
                                                                 allowInvite ? QStringLiteral("true")
                                                                             : QStringLiteral("false")}})),
                QStringLiteral("GroupSettingsPage.qr"));
}

void GroupSettingsPage::_openHistorySearch()
{
    // The search takes the conversation's session id, not the bare group id the other routes use.
    runDetached(ResponsiveUtil::push(this, RouteBuilder::build(QStringLiteral("/search_chat_history"),
                                                               {{QStringLiteral("sessionId"), SessionIdUtil::groupSessionId(_groupId)}})),
                QStringLiteral("GroupSettingsPage.search"));
}

void GroupSettingsPage::_openComplaint()
{
    // Falls back to a general word for a group chat when no map is loaded, so the complaint page
    // has a name to show.
    const QString name = _group ? json::text(_group->value(QLatin1String("name")), QStringLiteral("群聊"))
                                : QStringLiteral("群聊");
    runDetached(ResponsiveUtil::push(this, RouteBuilder::build(QStringLiteral("/complaint_initiate"),
                                                               {{QStringLiteral("targetName"), name},
                                                                {QStringLiteral("targetId"), _groupId},
                                                                {QStringLiteral("targetType"), QStringLiteral("2")}})),
                QStringLiteral("GroupSettingsPage.complaint"));
}
