#include "features/chat/pages/chat_settings_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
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
#include "shared/widgets/list_controls.h"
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
#include <QScrollBar>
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

class NumberLine final : public QWidget {
public:
    NumberLine(const QString &text, std::function<void()> onTap)
        : _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto *label = plainLabel(text, 13);
        label->setObjectName(QStringLiteral("chatSettingsNumber"));
        row->addWidget(label);
        auto *copy = new QLabel;
        copy->setPixmap(AppIcon::pixmap(QStringLiteral("content_copy"), 12, QColor(0x99, 0x99, 0x99)));
        row->addWidget(copy);
        row->addStretch();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
        event->accept();
    }

private:
    std::function<void()> _onTap;
};

QString errorLine(const QString &operation, const QString &error)
{
    return QStringLiteral("====== [ChatSettingsPage] ") + operation + QStringLiteral(": ") + error
        + QStringLiteral(" ======");
}

} // namespace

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
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _frameLayout->addWidget(_scroll, 1);

    auto *scaffold = new AppScaffold(frame, nullptr, AppScaffold::Options{}, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    connect(&signedInUserProvider(_ref), &ProviderBase::changed, this, [this] {
        _watch();
        _scheduleRebuild();
    });
    friendGroupsStreamProvider(_ref).observe(this, [this](const FriendGroupsValue &groups) {
        _sources.groups = groups.data.value_or(QList<FriendGroupEntity>{});
        _scheduleRebuild();
    });
    _watch();
    _lastDesktop = ResponsiveUtil::isDesktop(this);
    _rebuild();
    QPointer<ChatSettingsPage> self(this);
    runDetached(
        [](QPointer<ChatSettingsPage> self) -> QCoro::Task<> {
            co_await self->_loadData();
            if (self)
                ++self->_finishedLoads;
        }(self),
        QStringLiteral("ChatSettingsPage.load"));
}

ChatSettingsPage::~ChatSettingsPage()
{
    _friendWatch.cancel();
    _sessionWatch.cancel();
}

QString ChatSettingsPage::_me() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

QString ChatSettingsPage::privateSessionId() const
{
    return p2pSessionId(_me(), _friendId);
}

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
    if (me == _watchedUser && (_friendWatch.isActive() || me.isEmpty()))
        return;
    _watchedUser = me;
    _friendWatch.cancel();
    _sessionWatch.cancel();
    _sources.friendRow.reset();
    _sources.session.reset();
    if (me.isEmpty() || _friendId.isEmpty())
        return;
    AppDatabase &db = AppDatabase::instance();
    _friendWatch = db.watchFriend(this, me, _friendId, [this](const std::optional<FriendEntity> &row) {
        _sources.friendRow = row;
        _scheduleRebuild();
    });
    _sessionWatch = db.watchPeerSessionWithDetail(this, me, _friendId,
                                                  [this](const std::optional<SessionWithDetail> &row) {
                                                      _sources.session = row;
                                                      _scheduleRebuild();
                                                  });
}

// ---------------------------------------------------------------- loading

QCoro::Task<> ChatSettingsPage::_loadData()
{
    QPointer<ChatSettingsPage> self(this);
    const QString id = _friendId;
    const QString me = _me();
    if (id.isEmpty())
        co_return;
    try {
        std::optional<QJsonObject> record = co_await ContactsApiService::findFriend(id);
        if (!record) {
            try {
                record = co_await AuthApiService::findUserById(id);
            } catch (const std::exception &) {
                record.reset();
            }
        }
        if (!record || !self)
            co_return;
        if (recordFlag(*record, "isFriend") && !me.isEmpty())
            co_await AppDatabase::instance().saveFriendFromJson(me, *record);
        if (!self)
            co_return;
        self->_friendRecord = record;
        self->_sources.record = record;
        self->_isTop = recordFlag(*record, "isTop");
        self->_isDnd = recordFlag(*record, "isDnd");
        self->_isSpecialCare = recordFlag(*record, "isSpecialCare");
        self->_scheduleRebuild();
    } catch (const std::exception &e) {
        // The local rows stay on screen.
        debugPrint(errorLine(QStringLiteral("_loadData"), errorMessage(e)));
    }
}

// ---------------------------------------------------------------- switches

void ChatSettingsPage::onTopChanged(bool value)
{
    runDetached(_toggle(Switch::top, value), QStringLiteral("ChatSettingsPage.top"));
}

void ChatSettingsPage::onDndChanged(bool value)
{
    runDetached(_toggle(Switch::dnd, value), QStringLiteral("ChatSettingsPage.dnd"));
}

void ChatSettingsPage::onSpecialCareChanged(bool value)
{
    runDetached(_toggle(Switch::specialCare, value), QStringLiteral("ChatSettingsPage.specialCare"));
}

QCoro::Task<> ChatSettingsPage::_toggle(Switch which, bool value)
{
    QPointer<ChatSettingsPage> self(this);
    const std::optional<bool> previous = _shown(which);
    _shown(which) = value;
    _scheduleRebuild();
    const QString me = _me();
    const QString peer = _friendId;
    const QString session = privateSessionId();
    AppDatabase &db = AppDatabase::instance();
    try {
        switch (which) {
        case Switch::top:
            co_await MessageApiService::setSessionTop(value, session);
            co_await db.updateSessionTop(me, session, value);
            co_await db.updateFriendTop(me, peer, value);
            ToastUtil::show(value ? QStringLiteral("已置顶聊天") : QStringLiteral("已取消置顶"));
            break;
        case Switch::dnd:
            co_await MessageApiService::setSessionDnd(value, session);
            co_await db.updateSessionDnd(me, session, value);
            co_await db.updateFriendDnd(me, peer, value);
            ToastUtil::show(value ? QStringLiteral("已开启免打扰") : QStringLiteral("已关闭免打扰"));
            break;
        case Switch::specialCare:
            co_await ContactsApiService::setSpecialCare(peer, value);
            co_await db.updateFriendSpecialCare(me, peer, value);
            ToastUtil::show(value ? QStringLiteral("已设为特别关心") : QStringLiteral("已取消特别关心"));
            break;
        }
    } catch (const std::exception &e) {
        const QString text = errorMessage(e);
        if (self) {
            self->_shown(which) = previous;
            self->_scheduleRebuild();
        }
        ToastUtil::show(QStringLiteral("操作失败: ") + text);
    }
}

// ---------------------------------------------------------------- history

void ChatSettingsPage::showClearConfirm()
{
    if (!_isClearing)
        runDetached(_clear(), QStringLiteral("ChatSettingsPage.clear"));
}

QCoro::Task<> ChatSettingsPage::_clear()
{
    QPointer<ChatSettingsPage> self(this);
    const std::optional<bool> ok = co_await ModalUtil::showConfirmDialog(
        this, QStringLiteral("清空聊天记录"),
        QStringLiteral("确定清空与该好友的全部聊天记录吗？清空后历史消息将无法撤销恢复。"),
        QStringLiteral("确定清空"), QStringLiteral("取消"), true);
    if (!self || !ok.value_or(false) || self->_isClearing)
        co_return;
    self->_isClearing = true;
    self->_scheduleRebuild();
    const QString me = _me();
    const QString peer = _friendId;
    // Messages may sit under the bare id, the id with the prefix, or the canonical session id.
    const QStringList keys{peer, QStringLiteral("p2p_") + peer, privateSessionId()};
    try {
        for (const QString &key : keys)
            co_await AppDatabase::instance().clearSessionMessages(me, key);
        ToastUtil::show(QStringLiteral("聊天记录已清空"));
    } catch (const std::exception &e) {
        ToastUtil::show(QStringLiteral("清空失败: ") + errorMessage(e));
    }
    if (self) {
        self->_isClearing = false;
        self->_scheduleRebuild();
    }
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
    runDetached(ResponsiveUtil::push(this, where), QStringLiteral("ChatSettingsPage.profile"));
}

void ChatSettingsPage::openFriendGroup()
{
    runDetached(ResponsiveUtil::push(this, RouteBuilder::build(QStringLiteral("/friend_group_select"),
                                                               {{QStringLiteral("friendId"), _friendId}})),
                QStringLiteral("ChatSettingsPage.friendGroup"));
}

void ChatSettingsPage::openHistorySearch()
{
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
    if (event->type() == QEvent::PaletteChange)
        _scheduleRebuild();
}

void ChatSettingsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (ResponsiveUtil::isDesktop(this) != _lastDesktop) {
        _lastDesktop = !_lastDesktop;
        _scheduleRebuild();
    }
}

void ChatSettingsPage::_scheduleRebuild()
{
    // The tapped row may still be handling its event.
    if (_rebuildPending)
        return;
    _rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildPending = false;
        _rebuild();
    });
}

void ChatSettingsPage::_rebuild()
{
    const int scrolled = _scroll->verticalScrollBar()->value();
    if (_header) {
        _header->hide();
        _header->deleteLater();
    }
    _header = _buildHeader();
    _frameLayout->insertWidget(0, _header);
    _header->show();

    if (QWidget *old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto *content = new PageBackground;
    content->setObjectName(QStringLiteral("chatSettingsContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_isClearing) {
        auto *spinner = new Spinner(28);
        spinner->setObjectName(QStringLiteral("chatSettingsClearing"));
        column->addStretch();
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch();
        _scroll->setWidget(content);
        return;
    }

    QPointer<ChatSettingsPage> self(this);
    const auto navRow = [self](const QString &title, std::function<void()> onTap, const QString &trailing = {}) {
        GroupSettingsTile::Options options;
        options.value = trailing;
        auto *tile = new GroupSettingsTile(title, [self, onTap] {
            if (self)
                onTap();
        }, options);
        tile->setObjectName(title);
        tile->setMinimumHeight(52);
        return static_cast<QWidget *>(new RowBackground(tile));
    };
    const auto switchRow = [self](const QString &title, bool value, void (ChatSettingsPage::*handler)(bool)) {
        auto *tile = new AppSwitchTile(title, value, [self, handler](bool v) {
            if (self)
                (self.data()->*handler)(v);
        });
        tile->setObjectName(title);
        return static_cast<QWidget *>(new RowBackground(tile));
    };

    column->addWidget(_buildUserCard());
    column->addSpacing(12);
    column->addWidget(switchRow(QStringLiteral("置顶聊天"), isTopOn(), &ChatSettingsPage::onTopChanged));
    column->addWidget(switchRow(QStringLiteral("消息免打扰"), isDndOn(), &ChatSettingsPage::onDndChanged));
    column->addWidget(
        switchRow(QStringLiteral("特别关心"), isSpecialCareOn(), &ChatSettingsPage::onSpecialCareChanged));
    column->addSpacing(1);
    column->addWidget(navRow(QStringLiteral("设置好友分组"), [this] { openFriendGroup(); }, friendGroupName()));
    column->addSpacing(12);
    column->addWidget(navRow(QStringLiteral("查找聊天记录"), [this] { openHistorySearch(); }));
    column->addSpacing(12);
    column->addWidget(navRow(QStringLiteral("清空聊天记录"), [this] { showClearConfirm(); }));
    column->addSpacing(12);
    column->addWidget(navRow(QStringLiteral("投诉举报"), [this] { openComplaint(); }));
    column->addSpacing(40);
    column->addStretch();
    _scroll->setWidget(content);
    _scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget *ChatSettingsPage::_buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("chatSettingsHeader"));
    header->setFixedHeight(52);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    if (ResponsiveUtil::isDesktop(this)) {
        row->addSpacing(32);
    } else {
        auto *back = new QToolButton(header);
        back->setObjectName(QStringLiteral("chatSettingsBack"));
        back->setAutoRaise(true);
        back->setFixedSize(32, 32);
        back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        back->setIcon(AppIcon::icon(QStringLiteral("chevron_left"), 28, palette().color(QPalette::WindowText)));
        back->setIconSize(QSize(28, 28));
        QPointer<ChatSettingsPage> self(this);
        connect(back, &QToolButton::clicked, this, [self] {
            if (!self)
                return;
            if (self->_nav.pop)
                self->_nav.pop(QVariant());
            else
                ResponsiveUtil::pop(self);
        });
        row->addWidget(back);
    }
    auto *title = plainLabel(QStringLiteral("聊天设置"), 18, true);
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(title, 1);
    row->addSpacing(32);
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
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    const QString name = displayName();
    auto *avatar = new OrvaneAvatar(ChatSettingsRules::avatar(_sources),
                                    UserAvatarFrameHelper::getAccessory(_friendId).value_or(QString()), 52, name,
                                    false, card);
    avatar->setFixedSize(52, 52);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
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
    auto *nameText = new VipNameText(name, options);
    nameText->setObjectName(QStringLiteral("chatSettingsName"));
    nameText->setAccessibleName(name);
    texts->addWidget(nameText);
    auto *number = new NumberLine(QStringLiteral("ID: ") + shownNumber(), [self] {
        if (self)
            self->copyNumber();
    });
    texts->addWidget(number);
    row->addLayout(texts, 1);
    auto *chevron = new QLabel;
    chevron->setPixmap(AppIcon::pixmap(QStringLiteral("chevron_right"), 18, themeExt(this).subTextColor));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    return card;
}

void registerChatSettingsRoute(PageRegistry &registry, ProviderContainer &ref)
{
    ProviderContainer *container = &ref;
    registry.setPageFactory(QStringLiteral("/chat_settings"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new ChatSettingsPage(*container, args.value(QStringLiteral("friendId")).toString(),
                                                            nav);
                            });
}
