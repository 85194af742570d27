#include "features/message/pages/chat_system_content_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/theme/app_themes.h"
#include "shared/navigation/page_registry.h"
#include "shared/pages/link_view.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"

#include <QJsonObject>
#include <QLabel>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>

ChatSystemContentPage::ChatSystemContentPage(QString id, QString title, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _id(std::move(id))
    , _nav(std::move(navigation))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *titleLabel = nullptr;
    column->addWidget(pageHeader(this, title, _nav, nullptr, 40, &titleLabel));
    if (titleLabel) {
        QFont f = titleLabel->font();
        f.setPixelSize(18);
        f.setBold(true);
        titleLabel->setFont(f);
    }
    _stack = new QStackedWidget(body);
    _spinner = new Spinner(Spinner::stepping(), _stack);
    _text = new QTextEdit(_stack);
    _text->setObjectName(QStringLiteral("noticeText"));
    _text->setReadOnly(true);
    _text->setFrameShape(QFrame::NoFrame);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The document is laid in through its cursor; nothing typed or pasted is read as markup.
    _text->setAcceptRichText(false);
    _stack->addWidget(_spinner);
    _stack->addWidget(_text);
    column->addWidget(_stack, 1);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);
    runDetached(_fetchContent(), QStringLiteral("ChatSystemContentPage._fetchContent"));
}

QCoro::Task<> ChatSystemContentPage::_fetchContent()
{
    QPointer<ChatSystemContentPage> self(this);
    QueryParams query;
    query.append({QStringLiteral("id"), _id});
    const QString path = QStringLiteral("/message/system/content");
    QString richText;
    QString link;
    int contentType = 0;
    try {
        const QJsonValue reply = co_await ApiClient::instance().get(path, query);
        if (reply.isObject()) {
            const QJsonObject o = reply.toObject();
            richText = json::text(o.value(QLatin1String("richText")));
            if (!richText.isEmpty())
                richText = SystemNoticeContent::decodeRichText(richText);
            debugPrint(richText);
            link = json::text(o.value(QLatin1String("externLink")));
            contentType = SystemNoticeContent::contentTypeOf(o.value(QLatin1String("contentType")));
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [_fetchContent] error: %1 ======").arg(errorMessage(e)));
    }
    if (!self)
        co_return;
    _show(richText, link, contentType);
}

void ChatSystemContentPage::_show(const QString &richText, const QString &link, int contentType)
{
    _loading = false;
    if (const std::optional<QUrl> page = SystemNoticeContent::webPageOf(contentType, link)) {
        _web = LinkView::create(_stack);
        if (_web && _web->open(*page)) {
            _stack->addWidget(_web);
            _stack->setCurrentWidget(_web);
            emit loaded();
            return;
        }
        delete _web;
    }
    _rendering = SystemNoticeContent::render(richText);
    QTextDocument *doc = _text->document();
    const QColor ink = isDarkMode(this) ? QColor(Qt::white) : QColor(0x334155);
    SystemNoticeContent::fill(*doc, _rendering, ink);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    doc->setDocumentMargin(0);
    frame.setLeftMargin(20);
    frame.setRightMargin(20);
    frame.setTopMargin(_rendering.plain ? 20 : 16);
    frame.setBottomMargin(_rendering.plain ? 20 : 16);
    doc->rootFrame()->setFrameFormat(frame);
    _stack->setCurrentWidget(_text);
    emit loaded();
}

void registerChatSystemContentRoute(PageRegistry &registry)
{
    registry.setPageFactory(QStringLiteral("/chat_system_content"),
                            [](const RouteArgs &args, const PageNavigation &navigation) -> QWidget * {
                                return new ChatSystemContentPage(args.value(QStringLiteral("id")).toString(),
                                                                 args.value(QStringLiteral("title")).toString(),
                                                                 navigation);
                            });
}
