#include "features/group/pages/group_info_page.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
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

namespace {

const QString kDefaultReason = QStringLiteral("你好，申请加入群聊");

using dialog_style::plainLabel;

QString textAt(const std::optional<QJsonObject> &group, const char *key)
{
    return group ? json::text(group->value(QLatin1String(key))) : QString();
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

    // Kept across rebuilds so the typed reason survives a membership change.
    _reason = new QPlainTextEdit(kDefaultReason);
    _reason->setObjectName(QStringLiteral("groupInfoReason"));
    _reason->setPlaceholderText(QStringLiteral("请输入验证信息"));
    _reason->setFixedHeight(QFontMetrics(_reason->font()).lineSpacing() * 3 + 16);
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

    groupSummariesStreamProvider(ref).observe(this, [this](const auto &) { _rebuild(); });
    _rebuild();
    runDetached(_loadGroupInfo(), QStringLiteral("GroupInfoPage.load"));
}

GroupInfoPage::~GroupInfoPage()
{
    // The kept widgets may stand outside the layout at this moment.
    if (!_reason->parent())
        delete _reason;
    if (!_button->parent())
        delete _button;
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
    _rebuild();
}

void GroupInfoPage::_rebuild()
{
    _reason->setParent(nullptr);
    // A fresh frame each time: the scroll area shows it at once, and drops the old one.
    _frame = new QWidget;
    _content = new QVBoxLayout(_frame);
    _content->setContentsMargins(20, 16, 20, 16);
    _content->setSpacing(12);
    const AppThemeExtension &ext = themeExt(this);
    const bool member = isMember();
    if (_isLoading) {
        auto *wait = new Spinner(Spinner::stepping(), _frame);
        wait->setMinimumHeight(120);
        _content->addWidget(wait, 1);
    } else {
        const QString image = _groupInfo ? json::text(json::firstPresent(*_groupInfo, {"headImage", "headImageThumb"}))
                                         : QString();
        auto *avatar = new OrvaneAvatar(image, QString(), 80, shownName(), true, _frame);
        _content->addWidget(avatar, 0, Qt::AlignHCenter);
        auto *name = plainLabel(shownName(), 20, true, _frame);
        name->setObjectName(QStringLiteral("groupInfoName"));
        name->setAlignment(Qt::AlignCenter);
        _content->addWidget(name);
        auto *number = plainLabel(numberLine(), 13, false, _frame);
        number->setObjectName(QStringLiteral("groupInfoNumber"));
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(QStringLiteral("color: %1;").arg(ext.subTextColor.name()));
        _content->addWidget(number);
        auto *card = new QWidget(_frame);
        card->setObjectName(QStringLiteral("groupInfoNotice"));
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(0, 8, 0, 8);
        cardColumn->addWidget(plainLabel(QStringLiteral("群公告"), 15, true, card));
        auto *notice = plainLabel(noticeText(), 14, false, card);
        notice->setWordWrap(true);
        cardColumn->addWidget(notice);
        _content->addWidget(card);
        if (!member) {
            _content->addWidget(plainLabel(QStringLiteral("申请加入验证消息"), 15, true, _frame));
            _reason->setEnabled(!_hasApplied && !_isSubmitting);
            _content->addWidget(_reason);
        }
        _content->addStretch(1);
    }
    _scroll->setWidget(_frame);
    const QString accent = ext.primaryColor.name();
    if (member) {
        _button->setText(QStringLiteral("发消息"));
        _button->setEnabled(true);
    } else if (_hasApplied) {
        _button->setText(QStringLiteral("已发送申请，等待验证"));
        _button->setEnabled(false);
        _button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 23px; color: white; "
                                              "background: #B0B3BA; font-weight: bold; }"));
        return;
    } else {
        _button->setText(_isSubmitting ? QStringLiteral("…") : QStringLiteral("发送申请"));
        _button->setEnabled(!_isSubmitting);
    }
    _button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 23px; color: white; "
                                          "background: %1; font-weight: bold; }")
                               .arg(accent));
}

void GroupInfoPage::submitApply()
{
    if (_isSubmitting || _hasApplied || isMember())
        return;
    const QString reason = _reason->toPlainText().trimmed();
    if (reason.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入申请备注消息"));
        return;
    }
    _isSubmitting = true;
    _rebuild();
    runDetached(_submit(reason), QStringLiteral("GroupInfoPage.apply"));
}

QCoro::Task<> GroupInfoPage::_submit(QString reason)
{
    QPointer<GroupInfoPage> self(this);
    const auto &user = signedInUserProvider(_ref).value();
    const QString me = user ? user->userId : QString();
    try {
        const std::optional<QJsonObject> reply = co_await GroupApiService::applyGroup(_groupId, reason);
        const QJsonValue status = reply ? reply->value(QLatin1String("status")) : QJsonValue();
        if (!me.isEmpty())
            co_await SyncService::instance().triggerSync(me);
        if (!self)
            co_return;
        _hasApplied = true;
        _isSubmitting = false;
        _rebuild();
        if (status.isDouble() && status.toDouble() == 2) {
            ToastUtil::show(QStringLiteral("成功加入群聊"));
            co_await Clock::current().sleep(std::chrono::seconds(1));
            if (self && self->isVisible())
                self->openChat(true);
        } else {
            ToastUtil::show(QStringLiteral("申请已提交，等待群主/管理员审核"));
        }
    } catch (const std::exception &e) {
        if (self) {
            self->_isSubmitting = false;
            self->_rebuild();
        }
        ToastUtil::show(QStringLiteral("发送失败: ") + errorMessage(e));
    }
}

void GroupInfoPage::openChat(bool replacing)
{
    const QString session = QStringLiteral("group_") + _groupId;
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
    // Queued: a theme change polishes every widget, and the rebuild deletes some of them.
    if (event->type() == QEvent::PaletteChange && _scroll && !_rebuildQueued) {
        _rebuildQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            _rebuildQueued = false;
            _rebuild();
        }, Qt::QueuedConnection);
    }
}
