#include "features/group/pages/group_info_page.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/group/models/group_settings_rules.h"
#include "features/group/services/group_api_service.h"
#include "features/session/providers/signed_in_user.h"
#include "features/sync/services/sync_service.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/settings_form.h"
#include "shared/widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <functional>

namespace {

const QString kDefaultReason = QStringLiteral("你好，申请加入群聊");

using dialog_style::plainLabel;

QString textAt(const std::optional<QJsonObject> &group, const char *key)
{
    return group ? json::text(group->value(QLatin1String(key))) : QString();
}

// Whether the group took the user in at once rather than awaiting a review.
QCoro::Task<bool> sendApply(QString groupId, QString reason, QString me)
{
    const std::optional<QJsonObject> reply = co_await GroupApiService::applyGroup(groupId, reason);
    const QJsonValue status = reply ? reply->value(QLatin1String("status")) : QJsonValue();
    if (!me.isEmpty())
        co_await SyncService::instance().triggerSync(me);
    co_return status.isDouble() && status.toDouble() == 2;
}

// The joined toast shows a moment before the chat replaces the page.
QCoro::Task<> openLater(std::function<void()> open)
{
    co_await Clock::current().sleep(std::chrono::seconds(1));
    open();
}

} // namespace

GroupInfoPage::GroupInfoPage(ProviderContainer &ref, QString groupId, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _groupId(GroupSettingsRules::bareGroupId(groupId))
    , _nav(std::move(navigation))
{
    QWidget *header = pageHeader(this, QStringLiteral("群聊信息"), _nav);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    _scroll = new QScrollArea(body);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    column->addWidget(_scroll, 1);

    _button = new QPushButton;
    _button->setObjectName(QStringLiteral("groupInfoAction"));
    _button->setFixedHeight(46);
    _button->setCursor(Qt::PointingHandCursor);
    connect(_button, &QPushButton::clicked, this, [this] {
        if (isMember())
            openChat(false);
        else
            submitApply();
    });
    auto *bottom = new QWidget(body);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(20, 8, 20, 20);
    bottomRow->addWidget(_button);
    column->addWidget(bottom);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    _build(body);
    groupSummariesStreamProvider(ref).observe(this, [this](const auto &) { _refresh(); });
    _refresh();
    _actions.onBusyChanged([this](Action, bool) { _refresh(); });
    runDetached(_loadGroupInfo(), QStringLiteral("GroupInfoPage.load"));
}

GroupInfoPage::~GroupInfoPage() = default;

void GroupInfoPage::_build(QWidget *body)
{
    auto *frame = new QWidget(body);
    _content = new QVBoxLayout(frame);
    _content->setContentsMargins(20, 16, 20, 16);
    _content->setSpacing(12);
    _spinner = new Spinner(Spinner::stepping(), frame);
    _spinner->setMinimumHeight(120);
    _content->addWidget(_spinner, 1);
    _avatar = new OrvaneAvatar(QString(), QString(), 80, shownName(), true, frame);
    _content->addWidget(_avatar, 0, Qt::AlignHCenter);
    _name = plainLabel(QString(), 20, true, frame);
    _name->setObjectName(QStringLiteral("groupInfoName"));
    _name->setAlignment(Qt::AlignCenter);
    _content->addWidget(_name);
    _number = plainLabel(QString(), 13, false, frame);
    _number->setObjectName(QStringLiteral("groupInfoNumber"));
    _number->setAlignment(Qt::AlignCenter);
    _content->addWidget(_number);
    _noticeCard = new QWidget(frame);
    _noticeCard->setObjectName(QStringLiteral("groupInfoNotice"));
    auto *cardColumn = new QVBoxLayout(_noticeCard);
    cardColumn->setContentsMargins(0, 8, 0, 8);
    cardColumn->addWidget(plainLabel(QStringLiteral("群公告"), 15, true, _noticeCard));
    _notice = plainLabel(QString(), 14, false, _noticeCard);
    _notice->setWordWrap(true);
    cardColumn->addWidget(_notice);
    _content->addWidget(_noticeCard);
    _reasonTitle = plainLabel(QStringLiteral("申请加入验证消息"), 15, true, frame);
    _content->addWidget(_reasonTitle);
    // Kept through membership changes, so the typed reason survives them. Made without a parent and then
    // laid out: made inside the still hidden frame, it keeps a horizontal scroll bar.
    _reason = new QPlainTextEdit(kDefaultReason);
    _reason->setObjectName(QStringLiteral("groupInfoReason"));
    _reason->setPlaceholderText(QStringLiteral("请输入验证信息"));
    _reason->setFixedHeight(QFontMetrics(_reason->font()).lineSpacing() * 3 + 16);
    _content->addWidget(_reason);
    _content->addStretch(1);
    _scroll->setWidget(frame);
    _applyTheme();
}

void GroupInfoPage::_refresh()
{
    const bool member = isMember();
    const bool loaded = !_isLoading;
    // While loading the spinner alone takes the height; the stretch below the parts holds them up after.
    _spinner->setVisible(!loaded);
    _content->setStretch(_content->count() - 1, loaded ? 1 : 0);
    if (loaded) {
        const QString image = _groupInfo ? json::text(json::firstPresent(*_groupInfo, {"headImage", "headImageThumb"}))
                                         : QString();
        const QStringList key{image, shownName()};
        if (key != _avatarKey) {
            _avatarKey = key;
            replaceFormPart(_content, _avatar, new OrvaneAvatar(image, QString(), 80, shownName(), true));
        }
        _name->setText(shownName());
        _number->setText(numberLine());
        _notice->setText(noticeText());
    }
    _avatar->setVisible(loaded);
    _name->setVisible(loaded);
    _number->setVisible(loaded);
    _noticeCard->setVisible(loaded);
    _reasonTitle->setVisible(loaded && !member);
    _reason->setVisible(loaded && !member);
    _reason->setEnabled(!_hasApplied && !isSubmitting());
    if (member) {
        _button->setText(QStringLiteral("发消息"));
        _button->setEnabled(true);
    } else if (_hasApplied) {
        _button->setText(QStringLiteral("已发送申请，等待验证"));
        _button->setEnabled(false);
    } else {
        _button->setText(isSubmitting() ? QStringLiteral("…") : QStringLiteral("发送申请"));
        _button->setEnabled(!isSubmitting());
    }
    _applyTheme();
}

void GroupInfoPage::_applyTheme()
{
    const AppThemeExtension &ext = themeExt(this);
    // Setting an equal sheet again would still re-polish the widget.
    const auto restyle = [](QWidget *w, const QString &sheet) {
        if (w->styleSheet() != sheet)
            w->setStyleSheet(sheet);
    };
    restyle(_number, QStringLiteral("color: %1;").arg(ext.subTextColor.name()));
    // A sent application greys the button out, whatever the accent.
    const QString fill = !isMember() && _hasApplied ? QStringLiteral("#B0B3BA") : ext.primaryColor.name();
    restyle(_button, QStringLiteral("QPushButton { border: none; border-radius: 23px; color: white; "
                                    "background: %1; font-weight: bold; }")
                         .arg(fill));
}

bool GroupInfoPage::isMember() const
{
    const GroupSummariesValue &groups = groupSummariesStreamProvider(_ref).value();
    if (!groups.data)
        return false;
    for (const GroupSummaryEntity &g : *groups.data)
        if (g.groupId == _groupId && !g.quit)
            return true;
    return false;
}

QString GroupInfoPage::shownName() const
{
    for (const char *key : {"remarkGroupName", "name", "groupName"}) {
        const QString v = textAt(_groupInfo, key);
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("群聊");
}

QString GroupInfoPage::numberLine() const
{
    const QString premium = textAt(_groupInfo, "beautifulMark");
    QString line = QStringLiteral("ID: ") + (premium.isEmpty() ? _groupId : premium) + QStringLiteral("  ·  ");
    const qint64 count = _groupInfo ? json::toInt(_groupInfo->value(QLatin1String("memberCount"))) : 0;
    if (count > 0)
        line += QString::number(count) + QStringLiteral("人");
    return line;
}

QString GroupInfoPage::noticeText() const
{
    const QString notice = textAt(_groupInfo, "notice");
    return notice.isEmpty() ? QStringLiteral("暂无群公告") : notice;
}

QCoro::Task<> GroupInfoPage::_loadGroupInfo()
{
    QPointer<GroupInfoPage> self(this);
    std::optional<QJsonObject> group;
    try {
        group = co_await GroupApiService::getGroupInfo(_groupId);
    } catch (const std::exception &) {
        // The defaults stay; a visitor may still apply.
    }
    if (!self)
        co_return;
    _groupInfo = std::move(group);
    _isLoading = false;
    _refresh();
}

void GroupInfoPage::submitApply()
{
    if (isSubmitting() || _hasApplied || isMember())
        return;
    const QString reason = _reason->toPlainText().trimmed();
    if (reason.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入申请备注消息"));
        return;
    }
    const auto &user = signedInUserProvider(_ref).value();
    const QString me = user ? user->userId : QString();
    // A failure is said even once the page is gone; the answer's own toast only on the page.
    _actions.run(
        Action::apply, [groupId = _groupId, reason, me] { return sendApply(groupId, reason, me); },
        {QString(), QStringLiteral("发送失败: "), true}, [this](bool joined) {
            _hasApplied = true;
            _refresh();
            if (!joined) {
                ToastUtil::show(QStringLiteral("申请已提交，等待群主/管理员审核"));
                return;
            }
            ToastUtil::show(QStringLiteral("成功加入群聊"));
            runDetached(openLater(_actions.guard([this] {
                            if (isVisible())
                                openChat(true);
                        })),
                        QStringLiteral("GroupInfoPage.joined"));
        });
}

void GroupInfoPage::openChat(bool replacing)
{
    const QString session = SessionIdUtil::groupSessionId(_groupId);
    if (!ResponsiveUtil::isDesktop(this)) {
        const QString location = RouteBuilder::build(QStringLiteral("/chat"), {{QStringLiteral("id"), session}});
        if (replacing && _nav.replace)
            _nav.replace(location, QVariant());
        else if (_nav.push)
            _nav.push(location);
        else
            runDetached(ResponsiveUtil::push(this, location), QStringLiteral("GroupInfoPage.chat"));
        return;
    }
    // Clearing the contact pane closes this page: everything it needs is taken first, and
    // nothing of the page is touched once the providers have changed.
    ProviderContainer &ref = _ref;
    if (PageNavigator *navigator = ResponsiveUtil::nearestNavigator(this))
        while (navigator->canPop())
            navigator->pop(QVariant());
    currentTabProvider(ref).setValue(0);
    selectedSessionIdProvider(ref).setValue(session);
    selectedContactIdProvider(ref).setValue(std::nullopt);
    selectedContactRouteProvider(ref).setValue(std::nullopt);
}

void GroupInfoPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && _number)
        _applyTheme();
}
