#include "features/message/pages/chat_system_page.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "features/message/models/chat_system_rules.h"
#include "features/message/providers/message_providers.h"
#include "features/message/services/system_notice_service.h"
#include "features/message/widgets/system_notice_list.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/page_route.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

ChatSystemPage::ChatSystemPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _nav(std::move(navigation))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, QStringLiteral("系统通知"), _nav));
    _stack = new QStackedWidget(body);
    _spinner = new Spinner(Spinner::stepping(), _stack);
    _state = dialog_style::plainLabel(QString(), 14, false, _stack);
    _state->setObjectName(QStringLiteral("systemNoticeState"));
    _state->setAlignment(Qt::AlignCenter);
    _state->setWordWrap(true);
    _model = new SystemNoticeModel(this);
    _list = new SystemNoticeView(_stack);
    _list->setObjectName(QStringLiteral("systemNoticeList"));
    _list->setItemDelegate(new SystemNoticeDelegate(_list));
    _list->setModel(_model);
    connect(_list, &SystemNoticeView::cardTapped, this, &ChatSystemPage::_open);
    _stack->addWidget(_spinner);
    _stack->addWidget(_state);
    _stack->addWidget(_list);
    column->addWidget(_stack, 1);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    messagesStreamProvider(_ref, ChatSystemRules::kSessionId).observe(this, [this](const MessagesValue &) {
        _refresh();
    });
    _refresh();
    // Once per opening, and left to finish when the page closes first.
    const auto &user = signedInUserProvider(_ref).value();
    runDetached(SystemNoticeService::markReadAndReport(user ? std::optional<QString>(user->userId) : std::nullopt),
                QStringLiteral("ChatSystemPage.markReadAndReport"));
}

bool ChatSystemPage::isLoading() const
{
    return _stack->currentWidget() == _spinner;
}

QString ChatSystemPage::stateText() const
{
    return _stack->currentWidget() == _state ? _state->text() : QString();
}

void ChatSystemPage::_refresh()
{
    const MessagesValue &value = messagesStreamProvider(_ref, ChatSystemRules::kSessionId).value();
    if (value.hasError()) {
        _state->setText(QStringLiteral("加载失败: ") + value.error);
        _stack->setCurrentWidget(_state);
        return;
    }
    if (!value.data) {
        _stack->setCurrentWidget(_spinner);
        return;
    }
    _model->setMessages(*value.data, Clock::current().now());
    if (value.data->isEmpty()) {
        _state->setText(QStringLiteral("暂无系统通知"));
        _stack->setCurrentWidget(_state);
        return;
    }
    _stack->setCurrentWidget(_list);
}

void ChatSystemPage::_open(int row)
{
    if (row < 0 || row >= _model->rowCount())
        return;
    const ChatSystemRules::Card &card = _model->rowAt(row).card;
    PageRoute::pushOnRouter(QStringLiteral("/chat_system_content"), {{QStringLiteral("id"), card.messageId},
                                                                     {QStringLiteral("title"), card.title},
                                                                     {QStringLiteral("content"), card.body}});
}

void registerChatSystemRoute(PageRegistry &registry, ProviderContainer &ref)
{
    registry.setPageFactory(QStringLiteral("/chat_system"),
                            [&ref](const RouteArgs &, const PageNavigation &navigation) -> QWidget * {
                                return new ChatSystemPage(ref, navigation);
                            });
}
