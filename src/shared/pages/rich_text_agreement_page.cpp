#include "shared/pages/rich_text_agreement_page.h"

#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/network/api_client.h"
#include "shared/navigation/responsive_util.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

RichTextAgreementPage::RichTextAgreementPage(QString title, QString key, QWidget *parent)
    : QWidget(parent)
    , _title(std::move(title))
    , _key(std::move(key))
{
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    auto *back = new QToolButton(header);
    back->setObjectName(QStringLiteral("agreementBack"));
    back->setArrowType(Qt::LeftArrow);
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this]() { ResponsiveUtil::pop(this); });
    auto *titleLabel = new QLabel(_title, header);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    headerLayout->addWidget(back);
    headerLayout->addWidget(titleLabel, 1);
    headerLayout->addSpacing(back->sizeHint().width());
    layout->addWidget(header);

    _notice = new QLabel(this);
    _notice->setTextFormat(Qt::PlainText);
    _notice->setAlignment(Qt::AlignCenter);
    layout->addWidget(_notice, 1);

    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _column = new QWidget(_scroll);
    _columnLayout = new QVBoxLayout(_column);
    _columnLayout->setContentsMargins(16, 12, 16, 16);
    _columnLayout->setSpacing(12);
    _scroll->setWidget(_column);
    layout->addWidget(_scroll, 1);

    _render();
    runDetached(_fetchContent(), QStringLiteral("RichTextAgreementPage._fetchContent"));
}

QString RichTextAgreementPage::contentFromReply(const QJsonValue &reply)
{
    if (ApiClient::hasNoData(reply))
        return {};
    if (reply.isObject()) {
        const QJsonObject o = reply.toObject();
        if (const auto data = json::textOf(o.value(QLatin1String("data"))))
            return *data;
        return json::text(o.value(QLatin1String("value")));
    }
    return json::text(reply);
}

QList<RichTextAgreementPage::Block> RichTextAgreementPage::buildHtmlContent(const QString &html)
{
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blockEnd(QStringLiteral("</(p|div|h[1-6])\\s*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression itemEnd(QStringLiteral("</li\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blockSplit(QStringLiteral("\\n\\s*\\n"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression headingStart(QStringLiteral("<h[1-6]|<strong>|<b>"),
                                                 QRegularExpression::CaseInsensitiveOption);

    QString text = html;
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(blockEnd, QStringLiteral("\n\n"));
    text.replace(itemEnd, QStringLiteral("\n"));

    QList<Block> blocks;
    for (const QString &markup : text.split(blockSplit)) {
        QString plain = markup;
        plain.remove(tag);
        // One after another, so "&amp;lt;" ends as "<".
        plain.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
        plain.replace(QLatin1String("&amp;"), QLatin1String("&"));
        plain.replace(QLatin1String("&lt;"), QLatin1String("<"));
        plain.replace(QLatin1String("&gt;"), QLatin1String(">"));
        plain.replace(QLatin1String("&quot;"), QLatin1String("\""));
        plain.replace(QLatin1String("&#39;"), QLatin1String("'"));
        plain = plain.trimmed();
        if (plain.isEmpty())
            continue;
        blocks.append(Block{plain, headingStart.match(markup).hasMatch()});
    }
    return blocks;
}

QString RichTextAgreementPage::bodyNotice() const
{
    if (_loading)
        return {};
    if (_content.isEmpty())
        return QStringLiteral("暂无内容");
    if (_blocks.isEmpty())
        return QStringLiteral("暂无协议内容");
    return {};
}

QCoro::Task<> RichTextAgreementPage::_fetchContent()
{
    QPointer<RichTextAgreementPage> guard(this);
    QueryParams query;
    query.append({QStringLiteral("key"), _key});
    QString content;
    bool failed = false;
    try {
        auto task = ApiClient::instance().get(QStringLiteral("/systemConfig/getValueByKey"), query);
        const QJsonValue reply = co_await std::move(task);
        content = contentFromReply(reply);
    } catch (...) {
        // The HTTP layer has toasted the reason already.
        failed = true;
    }
    if (!guard)
        co_return;
    if (!failed)
        _content = content;
    _loading = false;
    _render();
    emit loaded();
}

void RichTextAgreementPage::_render()
{
    // Without a web engine on this platform both layouts use the text rendering.
    _blocks = _content.isEmpty() ? QList<Block>{} : buildHtmlContent(_content);
    while (QLayoutItem *item = _columnLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString notice = _loading ? QStringLiteral("…") : bodyNotice();
    const bool showBlocks = !_loading && notice.isEmpty();
    _notice->setText(notice);
    _notice->setVisible(!showBlocks);
    _scroll->setVisible(showBlocks);
    if (!showBlocks)
        return;
    for (const Block &block : std::as_const(_blocks)) {
        auto *label = new QLabel(block.text, _column);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        if (block.heading) {
            QFont f = label->font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.2);
            label->setFont(f);
        }
        _columnLayout->addWidget(label);
    }
    _columnLayout->addStretch(1);
}
