/*
 * Shows and edits the settings of one private chat: the peer's card, three switches, his friend
 * group, and rows for searching, clearing and reporting. Store watches, the friend groups stream
 * and one fetched record fill _sources; their callbacks only schedule a refresh, and _refresh
 * writes the current values into widgets that _build made. A switch is shown at once, sent to the
 * service, then stored, and put back on failure. Coroutines and queued actions may outlast the
 * page, so they carry copies of what they need or check a QPointer after each wait before touching
 * members.
 */
#include "features/chat/pages/chat_settings_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/services/auth_api_service.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/message/services/message_api_service.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/dialogs/modal_util.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/settings_form.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/vip_name_text.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

using namespace ChatSettingsRules;

using dialog_style::plainLabel;

// The rows' own background: white, or a translucent slate in the dark theme.
class RowBackground final : public QWidget {
public:
    // The layout makes the row a child of this widget, so the background owns the tile it wraps.
    explicit RowBackground(QWidget *row)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // fromRgba reads the number as AARRGGBB: the alpha 0x66 is 102 of 255, or 40%, so the page
        // colour shows through in the dark theme.
        p.fillRect(rect(), isDarkMode(this) ? QColor::fromRgba(0x662E3045) : QColor(Qt::white));
    }
};

// The light theme's rows are white, so the page behind them is a shade darker to keep the gaps visible.
class PageBackground final : public QWidget {
public:
    PageBackground() = default;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), isDarkMode(this) ? themeOf(this).pageBackground : QColor(0xF5, 0xF6, 0xFA));
    }
};

// The user card: a tap anywhere but the number line opens the profile.
class TapArea final : public QWidget {
public:
    explicit TapArea(std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // After a press Qt delivers the release here even when the pointer has moved off, so the
        // rect test lets a user cancel a tap by dragging away. An empty callback is skipped
        // because calling one would throw.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
        event->accept();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), isDarkMode(this) ? QColor::fromRgba(0x662E3045) : QColor(Qt::white));
    }

private:
    std::function<void()> _onTap;
};

// The number line inside the user card. It takes the release itself, so a tap here copies the
// number, while a tap elsewhere on the card opens the profile.
class NumberLine final : public QWidget {
public:
    explicit NumberLine(std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        _label = plainLabel(QString(), 13);
        _label->setObjectName(QStringLiteral("chatSettingsNumber"));
        row->addWidget(_label);
        auto *copy = new QLabel;
        copy->setPixmap(AppIcon::pixmap(QStringLiteral("content_copy"), 12, QColor(0x99, 0x99, 0x99)));
        row->addWidget(copy);
        // The stretch keeps the icon beside the digits. The free space to the right still belongs
        // to this widget, so a tap there copies too.
        row->addStretch();
    }

    // Lent out so that the page can set the text on each refresh; the label stays owned by this
    // line.
    [[nodiscard]] QLabel *label() const { return _label; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
        // An accepted release does not travel on to the card around this line, which would open
        // the profile as well.
        event->accept();
    }

private:
    std::function<void()> _onTap;
    QLabel *_label = nullptr;
};

// For example, operation "_loadData" with error "timeout" gives "====== [ChatSettingsPage]
// _loadData: timeout ======".
QString errorLine(const QString &operation, const QString &error)
{
    return QStringLiteral("====== [ChatSettingsPage] ") + operation + QStringLiteral(": ") + error
        + QStringLiteral(" ======");
}

} // namespace

// The order matters: the sources are hooked up first, then the widgets are built and filled once
// directly, and the load starts last, when everything it may refresh exists.
ChatSettingsPage::ChatSettingsPage(ProviderContainer &ref, QString friendId, PageNavigation navigation,
                                   QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _friendId(std::move(friendId))
    , _nav(std::move(navigation))
{
    setObjectName(QStringLiteral("ChatSettingsPage"));
    auto *frame = new QWidget;
    _frameLayout = new QVBoxLayout(frame);
    _frameLayout->setContentsMargins(0, 0, 0, 0);
    _frameLayout->setSpacing(0);
    _scroll = new QScrollArea(frame);
    _scroll->setObjectName(QStringLiteral("chatSettingsScroll"));
    // The content follows the width of the viewport, so switching the horizontal bar off hides
    // nothing that could be scrolled to.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _frameLayout->addWidget(_scroll, 1);

    auto *scaffold = new AppScaffold(frame, nullptr, AppScaffold::Options{}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // Another account means other rows in the store, so the watches are bound again before the
    // refresh reads them.
    connect(&signedInUserProvider(_ref), &ProviderBase::changed, this, [this] {
        _watch();
        _scheduleRefresh();
    });
    friendGroupsStreamProvider(_ref).observe(this, [this](const FriendGroupsValue &groups) {
        // A value without data, such as one still loading, counts as an empty list of groups.
        _sources.groups = groups.data.value_or(QList<FriendGroupEntity>{});
        _scheduleRefresh();
    });
    // Callbacks that fire before _build are harmless: they only fill _sources and queue a zero
    // timer, which runs from the event loop after the constructor has made the tiles.
    _watch();
    _lastDesktop = ResponsiveUtil::isDesktop(this);
    _build();
    // Called directly and not scheduled, so the name, avatar and switches are in place before the
    // first paint.
    _refresh();
    _actions.onBusyChanged([this](Action, bool) { _scheduleRefresh(); });
    QPointer<ChatSettingsPage> self(this);
    // The page pointer is passed as a parameter, not captured. Parameters are copied into the
    // coroutine's frame, while captures live in the lambda object, which is destroyed at the end
    // of this statement although the load may still be waiting.
    runDetached(
        [](QPointer<ChatSettingsPage> self) -> QCoro::Task<> {
            co_await self->_loadData();
            // Counts failed loads too, since _loadData catches standard exceptions itself; a load
            // that ends after the page is gone is not counted.
            if (self)
                ++self->_finishedLoads;
        }(self),
        QStringLiteral("ChatSettingsPage.load"));
}

ChatSettingsPage::~ChatSettingsPage()
{
    // Both watches write into members of this page, so they are stopped before those members are
    // destroyed.
    _friendWatch.cancel();
    _sessionWatch.cancel();
}

// Empty when nobody is signed in; _watch then watches nothing and _loadData stores nothing.
QString ChatSettingsPage::_me() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

QString ChatSettingsPage::privateSessionId() const
{
    // Worked out from the current user at each call, so it changes with the account. _toggle and
    // _clear take a copy before their work starts, which keeps one operation on one session.
    return p2pSessionId(_me(), _friendId);
}

// Returns the slot itself, so _toggle can both write the new value and put the old one back. An
// empty optional means the switch has no value of its own yet.
std::optional<bool> &ChatSettingsPage::_shown(Switch which)
{
    switch (which) {
    case Switch::top:
        return _isTop;
    case Switch::dnd:
        return _isDnd;
    case Switch::specialCare:
        break;
    }
    return _isSpecialCare;
}

// The peer's own rows, not the lists' pages: a friend past the first page shows his real values.
void ChatSettingsPage::_watch()
{
    const QString me = _me();
    // A change signal that leaves the user id as it was keeps the running watch, so the rows on
    // screen are not blanked for nothing.
    if (me == _watchedUser && (_friendWatch.isActive() || me.isEmpty()))
        return;
    _watchedUser = me;
    _friendWatch.cancel();
    _sessionWatch.cancel();
    // The previous account's rows are dropped before anything new is watched; with nobody signed
    // in no later callback would replace them.
    _sources.friendRow.reset();
    _sources.session.reset();
    if (me.isEmpty() || _friendId.isEmpty())
        return;
    AppDatabase &db = AppDatabase::instance();
    _friendWatch = db.watchFriend(this, me, _friendId, [this](const std::optional<FriendEntity> &row) {
        _sources.friendRow = row;
        _scheduleRefresh();
    });
    _sessionWatch = db.watchPeerSessionWithDetail(this, me, _friendId,
                                                  [this](const std::optional<SessionWithDetail> &row) {
                                                      _sources.session = row;
                                                      _scheduleRefresh();
                                                  });
}

// ---------------------------------------------------------------- loading

QCoro::Task<> ChatSettingsPage::_loadData()
{
    // Taken before the first wait, because the page may be gone after any of them. The user id
    // read here also keeps the record under the account that asked for it, even if the account
    // changes meanwhile.
    QPointer<ChatSettingsPage> self(this);
    const QString id = _friendId;
    const QString me = _me();
    if (id.isEmpty())
        co_return;
    try {
        // An empty answer leads to the general user lookup, which also finds people who are not
        // friends. An exception here skips that lookup and goes to the outer catch.
        std::optional<QJsonObject> record = co_await ContactsApiService::findFriend(id);
        if (!record) {
            try {
                record = co_await AuthApiService::findUserById(id);
            } catch (const std::exception &) {
                // A failure of the second lookup counts as not found: the load ends quietly and
                // the page keeps its local rows.
                record.reset();
            }
        }
        if (!record || !self)
            co_return;
        // Only a real friend of a signed-in user is written to the friends' store; a stranger's
        // record is just shown.
        if (recordFlag(*record, "isFriend") && !me.isEmpty())
            co_await AppDatabase::instance().saveFriendFromJson(me, *record);
        // The save was another wait, so the page is checked again before its members are written.
        if (!self)
            co_return;
        self->_friendRecord = record;
        self->_sources.record = record;
        // These are the same slots _toggle writes, so from here on a failed tap has a definite
        // value to go back to.
        self->_isTop = recordFlag(*record, "isTop");
        self->_isDnd = recordFlag(*record, "isDnd");
        self->_isSpecialCare = recordFlag(*record, "isSpecialCare");
        self->_scheduleRefresh();
    } catch (const std::exception &e) {
        // The local rows stay on screen.
        debugPrint(errorLine(QStringLiteral("_loadData"), errorMessage(e)));
    }
}

// ---------------------------------------------------------------- switches

namespace {

// The arguments are taken by value so they live in the coroutine's frame and not in the caller's
// lambda. The keys are cleared one after another; an exception ends the loop with the earlier keys
// already cleared.
QCoro::Task<> clearPeerMessages(QString me, QStringList keys)
{
    for (const QString &key : keys)
        co_await AppDatabase::instance().clearSessionMessages(me, key);
}

} // namespace

// Touches no page member: everything comes in by value. The service is asked first, so when it
// refuses by throwing, the store keeps its old value. Top and do-not-disturb are stored on both
// the session row and the friend row; special care belongs to the friend alone and goes by his id.
QCoro::Task<> ChatSettingsPage::_sendSwitch(Switch which, bool value, QString me, QString peer, QString session)
{
    AppDatabase &db = AppDatabase::instance();
    switch (which) {
    case Switch::top:
        co_await MessageApiService::setSessionTop(value, session);
        co_await db.updateSessionTop(me, session, value);
        co_await db.updateFriendTop(me, peer, value);
        break;
    case Switch::dnd:
        co_await MessageApiService::setSessionDnd(value, session);
        co_await db.updateSessionDnd(me, session, value);
        co_await db.updateFriendDnd(me, peer, value);
        break;
    case Switch::specialCare:
        co_await ContactsApiService::setSpecialCare(peer, value);
        co_await db.updateFriendSpecialCare(me, peer, value);
        break;
    }
}

// The text for success, picked by the new value: switching top on gives "已置顶聊天", switching it off
// "已取消置顶".
QString ChatSettingsPage::_switchedText(Switch which, bool value)
{
    switch (which) {
    case Switch::top:
        return value ? QStringLiteral("已置顶聊天") : QStringLiteral("已取消置顶");
    case Switch::dnd:
        return value ? QStringLiteral("已开启免打扰") : QStringLiteral("已关闭免打扰");
    case Switch::specialCare:
        break;
    }
    return value ? QStringLiteral("已设为特别关心") : QStringLiteral("已取消特别关心");
}

void ChatSettingsPage::onTopChanged(bool value)
{
    _toggle(Switch::top, value);
}

void ChatSettingsPage::onDndChanged(bool value)
{
    _toggle(Switch::dnd, value);
}

void ChatSettingsPage::onSpecialCareChanged(bool value)
{
    _toggle(Switch::specialCare, value);
}

void ChatSettingsPage::_toggle(Switch which, bool value)
{
    // What a failure returns to, kept per tap. With the switch off, a tap on remembers off; a
    // second tap, to off, remembers on, so if that second one fails the switch shows on again. An
    // empty slot is restored as empty.
    const std::optional<bool> previous = _shown(which);
    _shown(which) = value;
    // Shown at once, before the service answers; only this tile repaints.
    _showSwitch(which);
    // Never refused: a second tap while the first is under way sends the new value too.
    _actions.start(
        [which, value, me = _me(), peer = _friendId, session = privateSessionId()] {
            return _sendSwitch(which, value, me, peer, session);
        },
        {_switchedText(which, value), QStringLiteral("操作失败: ")}, [] {},
        [this, which, previous] {
            _shown(which) = previous;
            _showSwitch(which);
        });
}

// ---------------------------------------------------------------- history

void ChatSettingsPage::showClearConfirm()
{
    // Asked before the dialog opens, so nobody is made to confirm a second clearing while one is
    // running.
    if (!isClearing())
        runDetached(_clear(), QStringLiteral("ChatSettingsPage.clear"));
}

QCoro::Task<> ChatSettingsPage::_clear()
{
    QPointer<ChatSettingsPage> self(this);
    const std::optional<bool> ok = co_await ModalUtil::showConfirmDialog(
        this, QStringLiteral("清空聊天记录"),
        QStringLiteral("确定清空与该好友的全部聊天记录吗？清空后历史消息将无法撤销恢复。"),
        QStringLiteral("确定清空"), QStringLiteral("取消"), true);
    // A dialog that ends without an answer counts as a no.
    if (!self || !ok.value_or(false))
        co_return;
    const QString peer = _friendId;
    // Messages may sit under the bare id, the id with the prefix, or the canonical session id.
    const QStringList keys{peer, SessionIdUtil::peerSessionId(peer), privateSessionId()};
    // The user id and the keys are copied into the action, which needs nothing from the page.
    // Unlike the switches it runs under a key, Action::clear, and its busy changes bring the
    // refresh that swaps rows and spinner.
    _actions.run(Action::clear, [me = _me(), keys] { return clearPeerMessages(me, keys); },
                 {QStringLiteral("聊天记录已清空"), QStringLiteral("清空失败: ")});
}

// ---------------------------------------------------------------- navigation

void ChatSettingsPage::openProfile()
{
    const QString where = RouteBuilder::build(QStringLiteral("/user_profile"), {{QStringLiteral("id"), _friendId}});
    if (ResponsiveUtil::isDesktop(this)) {
        // In the drawer the profile stacks over this page instead of floating above the chat.
        if (auto *pane = dynamic_cast<DesktopNestedNavigator *>(ResponsiveUtil::nearestNavigator(this))) {
            runDetached(pane->push(where), QStringLiteral("ChatSettingsPage.profile"));
            return;
        }
    }
    // Reached in narrow windows, and in wide ones when the page sits in no nested navigator.
    runDetached(ResponsiveUtil::push(this, where), QStringLiteral("ChatSettingsPage.profile"));
}

void ChatSettingsPage::openFriendGroup()
{
    // The picker's result is not read here; a new group shows up through the watched sources and
    // the refresh they schedule.
    runDetached(ResponsiveUtil::push(this, RouteBuilder::build(QStringLiteral("/friend_group_select"),
                                                               {{QStringLiteral("friendId"), _friendId}})),
                QStringLiteral("ChatSettingsPage.friendGroup"));
}

void ChatSettingsPage::openHistorySearch()
{
    // The search gets the canonical session id, not the bare friend id the page was opened with.
    runDetached(ResponsiveUtil::push(this, RouteBuilder::build(QStringLiteral("/search_chat_history"),
                                                               {{QStringLiteral("sessionId"), privateSessionId()}})),
                QStringLiteral("ChatSettingsPage.search"));
}

void ChatSettingsPage::openComplaint()
{
    runDetached(ResponsiveUtil::push(this, RouteBuilder::build(QStringLiteral("/complaint_initiate"),
                                                               {{QStringLiteral("name"), displayName()},
                                                                {QStringLiteral("id"), _friendId},
                                                                {QStringLiteral("type"), QStringLiteral("1")}})),
                QStringLiteral("ChatSettingsPage.complaint"));
}

void ChatSettingsPage::copyNumber()
{
    // The bare number, without the "ID: " that _refreshUserCard puts before it. With no number the
    // clipboard is left alone and no toast appears.
    const QString number = shownNumber();
    if (number.isEmpty())
        return;
    QApplication::clipboard()->setText(number);
    ToastUtil::show(QStringLiteral("ID已复制"));
}

// ---------------------------------------------------------------- layout

void ChatSettingsPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // _back is null until _build has run, and _applyTheme would dereference it. The refresh is
    // needed as well, because the name's colour comes from the palette.
    if (event->type() == QEvent::PaletteChange && _back) {
        _applyTheme();
        _scheduleRefresh();
    }
}

void ChatSettingsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Dragging a window edge brings many resizes; only crossing the desktop limit changes the
    // header. The two values differ here, so flipping the stored one makes it the current one.
    if (ResponsiveUtil::isDesktop(this) != _lastDesktop) {
        _lastDesktop = !_lastDesktop;
        _scheduleRefresh();
    }
}

void ChatSettingsPage::_scheduleRefresh()
{
    // Changes arriving in one turn are shown together.
    if (_refreshPending)
        return;
    _refreshPending = true;
    // With the page as its context, the timer does nothing once the page is deleted.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change that arrives during it can queue another one.
        _refreshPending = false;
        _refresh();
    });
}

void ChatSettingsPage::_build()
{
    // Index 0 puts the header above the scroll area the constructor already added, so it stays put
    // while the rows scroll.
    _frameLayout->insertWidget(0, _buildHeader());

    auto *content = new PageBackground;
    content->setObjectName(QStringLiteral("chatSettingsContent"));
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // While the history is cleared the spinner stands in for the rows.
    _clearing = new QWidget;
    auto *waiting = new QVBoxLayout(_clearing);
    waiting->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new Spinner(28);
    spinner->setObjectName(QStringLiteral("chatSettingsClearing"));
    waiting->addStretch();
    waiting->addWidget(spinner, 0, Qt::AlignCenter);
    waiting->addStretch();

    _rows = new QWidget;
    auto *column = new QVBoxLayout(_rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<ChatSettingsPage> self(this);
    // Makes a tile, stores it through out so _refresh can reach it, and returns the background to
    // put into the column. The action is a member function pointer, called only while the page
    // lives.
    const auto navRow = [self](SettingsNavigationTile *&out, const QString &title, void (ChatSettingsPage::*action)()) {
        out = new SettingsNavigationTile(title, [self, action] {
            if (self)
                (self.data()->*action)();
        });
        out->setObjectName(title);
        out->setMinimumHeight(52);
        return static_cast<QWidget *>(new RowBackground(out));
    };
    const auto switchRow = [self](SettingsSwitchTile *&out, const QString &title,
                                  void (ChatSettingsPage::*handler)(bool)) {
        // Starts as off; the first _refresh sets the real state.
        out = new SettingsSwitchTile(title, false, [self, handler](bool v) {
            if (self)
                (self.data()->*handler)(v);
        });
        out->setObjectName(title);
        return static_cast<QWidget *>(new RowBackground(out));
    };

    SettingsNavigationTile *notKept = nullptr; // rows whose value never changes
    column->addWidget(_buildUserCard());
    column->addSpacing(12);
    column->addWidget(switchRow(_topTile, QStringLiteral("置顶聊天"), &ChatSettingsPage::onTopChanged));
    column->addWidget(switchRow(_dndTile, QStringLiteral("消息免打扰"), &ChatSettingsPage::onDndChanged));
    column->addWidget(switchRow(_careTile, QStringLiteral("特别关心"), &ChatSettingsPage::onSpecialCareChanged));
    column->addSpacing(1);
    column->addWidget(navRow(_groupTile, QStringLiteral("设置好友分组"), &ChatSettingsPage::openFriendGroup));
    column->addSpacing(12);
    column->addWidget(navRow(notKept, QStringLiteral("查找聊天记录"), &ChatSettingsPage::openHistorySearch));
    column->addSpacing(12);
    column->addWidget(navRow(notKept, QStringLiteral("清空聊天记录"), &ChatSettingsPage::showClearConfirm));
    column->addSpacing(12);
    column->addWidget(navRow(notKept, QStringLiteral("投诉举报"), &ChatSettingsPage::openComplaint));
    column->addSpacing(40);
    column->addStretch();

    page->addWidget(_rows);
    // Rows and spinner share the column, and _refresh shows exactly one of them. The stretches
    // around the spinner centre it in the height the rows leave free.
    page->addWidget(_clearing);
    _scroll->setWidget(content);
    // Must come last: it needs both the back button from the header and the chevron from the user
    // card.
    _applyTheme();
}

// Sets every changing part from the current state, whatever caused the call, so no source needs to
// say what changed. It may run only after _build.
void ChatSettingsPage::_refresh()
{
    const bool back = !ResponsiveUtil::isDesktop(this);
    _back->setVisible(back);
    // Narrow: button 32 wide and gap 0. Wide: button hidden and gap 32. The left side takes up the
    // same width either way.
    _backGap->changeSize(back ? 0 : 32, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A spacer resized after it was added is not noticed by its layout until the layout is
    // invalidated.
    _headerRow->invalidate();
    _rows->setVisible(!isClearing());
    _clearing->setVisible(isClearing());
    _refreshUserCard();
    _topTile->setChecked(isTopOn());
    _dndTile->setChecked(isDndOn());
    _careTile->setChecked(isSpecialCareOn());
    _groupTile->setValue(friendGroupName());
}

// Reads the state back, so _toggle has to write the slot before calling this. It leaves the user
// card and the other tiles untouched.
void ChatSettingsPage::_showSwitch(Switch which)
{
    switch (which) {
    case Switch::top:
        _topTile->setChecked(isTopOn());
        return;
    case Switch::dnd:
        _dndTile->setChecked(isDndOn());
        return;
    case Switch::specialCare:
        break;
    }
    _careTile->setChecked(isSpecialCareOn());
}

void ChatSettingsPage::_applyTheme()
{
    // An icon keeps the colour it was drawn with, so both are drawn again on each palette change.
    _back->setIcon(AppIcon::icon(QStringLiteral("chevron_left"), 28, palette().color(QPalette::WindowText)));
    _cardChevron->setPixmap(AppIcon::pixmap(QStringLiteral("chevron_right"), 18, themeExt(this).subTextColor));
}

QWidget *ChatSettingsPage::_buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("chatSettingsHeader"));
    header->setFixedHeight(52);
    _headerRow = new QHBoxLayout(header);
    _headerRow->setContentsMargins(12, 0, 12, 0);
    // Stands in for the back button on wide windows, so the title stays centred.
    _backGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // The layout owns the spacer from here on; the page keeps the pointer only to resize it in
    // _refresh.
    _headerRow->addSpacerItem(_backGap);
    _back = new QToolButton(header);
    _back->setObjectName(QStringLiteral("chatSettingsBack"));
    _back->setAutoRaise(true);
    _back->setFixedSize(32, 32);
    _back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    _back->setIconSize(QSize(28, 28));
    QPointer<ChatSettingsPage> self(this);
    connect(_back, &QToolButton::clicked, this, [self] {
        if (!self)
            return;
        ResponsiveUtil::pop(self, self->_nav);
    });
    _headerRow->addWidget(_back);
    auto *title = plainLabel(QStringLiteral("聊天设置"), 18, true);
    title->setAlignment(Qt::AlignCenter);
    _headerRow->addWidget(title, 1);
    // Balances the 32 pixels on the left, taken by either the button or the gap.
    _headerRow->addSpacing(32);
    return header;
}

QWidget *ChatSettingsPage::_buildUserCard()
{
    QPointer<ChatSettingsPage> self(this);
    auto *card = new TapArea([self] {
        if (self)
            self->openProfile();
    });
    card->setObjectName(QStringLiteral("chatSettingsUserCard"));
    _cardRow = new QHBoxLayout(card);
    _cardRow->setContentsMargins(16, 16, 16, 16);
    _cardRow->setSpacing(12);
    // The avatar goes first, the name above the number line: both come with the first refresh.
    _cardTexts = new QVBoxLayout;
    _cardTexts->setSpacing(4);
    auto *number = new NumberLine([self] {
        if (self)
            self->copyNumber();
    });
    _number = number->label();
    _cardTexts->addWidget(number);
    _cardRow->addLayout(_cardTexts, 1);
    _cardChevron = new QLabel;
    // Clicks on the chevron fall through to the card and open the profile.
    _cardChevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cardRow->addWidget(_cardChevron);
    return card;
}

// The avatar and the name take their look at construction: each is replaced, alone, when what it shows changed.
void ChatSettingsPage::_refreshUserCard()
{
    const QString name = displayName();
    // The name is part of the key because the avatar widget is given it too: a renamed friend gets
    // a new avatar widget even when his picture stays the same.
    const QStringList avatarKey{ChatSettingsRules::avatar(_sources),
                                UserAvatarFrameHelper::getAccessory(_friendId).value_or(QString()), name};
    if (avatarKey != _cardAvatarKey) {
        _cardAvatarKey = avatarKey;
        auto *avatar = new OrvaneAvatar(avatarKey.at(0), avatarKey.at(1), 52, name, false);
        avatar->setFixedSize(52, 52);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        replaceFormPart(_cardRow, _cardAvatar, avatar);
    }
    VipNameText::Options options;
    options.vipLevel = vipLevel(_sources);
    options.isLiang = isLiang(_sources);
    options.isOfficial = isOfficial(_friendId);
    options.showBadges = true;
    QFont nf = font();
    nf.setPixelSize(16);
    nf.setBold(true);
    options.font = nf;
    options.baseColor = palette().color(QPalette::WindowText);
    // Holds all that the name's look depends on, font and colour included, so a theme change
    // rebuilds it as well. If only the VIP level goes from 1 to 2, the second entry differs and
    // the name is replaced while the avatar stays.
    const QStringList nameKey{name,
                              QString::number(options.vipLevel),
                              QString::number(options.isLiang),
                              QString::number(options.isOfficial),
                              nf.toString(),
                              options.baseColor.name(QColor::HexArgb)};
    if (nameKey != _cardNameKey) {
        _cardNameKey = nameKey;
        auto *text = new VipNameText(name, options);
        text->setObjectName(QStringLiteral("chatSettingsName"));
        text->setAccessibleName(name);
        replaceFormPart(_cardTexts, _cardName, text);
    }
    _number->setText(QStringLiteral("ID: ") + shownNumber());
}

// The factory keeps a pointer to the container, which therefore has to outlive the registry's use
// of it. A route without "friendId" gives an empty id, with which the page watches and loads
// nothing. The page is returned without a parent, so the caller has to take it over.
void registerChatSettingsRoute(PageRegistry &registry, ProviderContainer &ref)
{
    ProviderContainer *container = &ref;
    registry.setPageFactory(QStringLiteral("/chat_settings"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new ChatSettingsPage(*container, args.value(QStringLiteral("friendId")).toString(),
                                                            nav);
                            });
}
