/*
 * Shows a title bar above a body that is a waiting mark, a notice, a web view or plain text
 * labels. The constructor builds the widgets and starts _fetchContent, which stores the service's
 * HTML in _content and calls _render. _render is the one place that picks the body: the web view
 * below the desktop width, the labels from buildHtmlContent at that width or when the web view
 * cannot be used. A resize across that width, a theme change under the web view and a web view
 * failure all lead back to _render, which rebuilds the body from _content.
 */
#include "shared/pages/rich_text_agreement_page.h"

#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/network/api_client.h"
#include "core/theme/app_themes.h"
#include "shared/navigation/responsive_util.h"
#include "shared/pages/document_view.h"

#include <QEvent>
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
    // As wide as the back button, so the title is centred on the page and not on the space beside
    // the button.
    headerLayout->addSpacing(back->sizeHint().width());
    layout->addWidget(header);

    // The notice, the scroll area and the later web view each have stretch 1. _render shows one of
    // them at a time, and that one fills the space under the header.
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

    // Needs the widgets above. It puts up the waiting mark while _loading is still true; the fetch
    // calls _render again when it ends.
    _render();
    runDetached(_fetchContent(), QStringLiteral("RichTextAgreementPage._fetchContent"));
}

// A bare reply is read as the text itself. In an object "data" wins and "value" is the fallback,
// so {"value": "<p>A</p>"} gives "<p>A</p>". A reply without data gives an empty string, which the
// page shows as 暂无内容.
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

    // Closing tags become line breaks before the tags are stripped, because afterwards nothing
    // would mark the paragraphs. "<p>A<br>B</p><p>C</p>" splits into "A\nB" and "C". A list item
    // ends with a single break, so the items of a list stay in one block, one per line.
    QString text = html;
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(blockEnd, QStringLiteral("\n\n"));
    text.replace(itemEnd, QStringLiteral("\n"));

    QList<Block> blocks;
    for (const QString &markup : text.split(blockSplit)) {
        QString plain = markup;
        // Tags go before the entities are decoded; the other way round an escaped "&lt;b&gt;"
        // would turn into a tag and vanish from the text.
        plain.remove(tag);
        // One after another, so "&amp;lt;" ends as "<".
        plain.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
        plain.replace(QLatin1String("&amp;"), QLatin1String("&"));
        plain.replace(QLatin1String("&lt;"), QLatin1String("<"));
        plain.replace(QLatin1String("&gt;"), QLatin1String(">"));
        plain.replace(QLatin1String("&quot;"), QLatin1String("\""));
        plain.replace(QLatin1String("&#39;"), QLatin1String("'"));
        plain = plain.trimmed();
        // The split leaves empty pieces, for example after the last closing tag; they would show
        // as blank labels.
        if (plain.isEmpty())
            continue;
        // The heading test reads the markup, since the plain text has lost its tags. A match
        // anywhere in the piece marks the whole block as a heading.
        blocks.append(Block{plain, headingStart.match(markup).hasMatch()});
    }
    return blocks;
}

// Empty while loading, when _render writes the waiting mark itself. 暂无内容 means there is no
// content; 暂无协议内容 means there is content but no text was left once the tags were removed. The
// second does not apply under the web view, which shows the HTML itself.
QString RichTextAgreementPage::bodyNotice() const
{
    if (_loading)
        return {};
    if (_content.isEmpty())
        return QStringLiteral("暂无内容");
    if (!_webViewShown && _blocks.isEmpty())
        return QStringLiteral("暂无协议内容");
    return {};
}

DocumentView *RichTextAgreementPage::webView() const
{
    return _webViewShown ? _webView : nullptr;
}

// During loading and without content the body is the same at both widths, so a resize then needs
// no new rendering.
void RichTextAgreementPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Crossing the desktop width switches between the two renderings.
    if (!_loading && !_content.isEmpty() && _renderedForDesktop != ResponsiveUtil::isDesktop(this))
        _render();
}

void RichTextAgreementPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The document carries the theme's colours; the other theme needs it again
    // (once: the change of appearance passes through many palettes).
    if (event->type() == QEvent::PaletteChange && _webViewShown && isDarkMode(this) != _documentDark)
        _render();
}

// Creates the web view on first use and keeps it for later renderings. After a failure it returns
// false at once, so the failed handler can call _render without ending up here again.
bool RichTextAgreementPage::_showInWebView()
{
    if (_webViewFailed)
        return false;
    if (!_webView) {
        _webView = DocumentView::create(this);
        // Without the engine's module the text rendering stands in.
        if (!_webView) {
            _webViewFailed = true;
            return false;
        }
        _webView->hide();
        // Relies on the page's layout being the QVBoxLayout made in the constructor.
        qobject_cast<QVBoxLayout *>(layout())->addWidget(_webView, 1);
        connect(_webView, &DocumentView::failed, this, [this]() {
            _webViewFailed = true;
            _render();
        });
    }
    const AppTheme &theme = themeOf(this);
    // Recorded together with the colours, so that changeEvent can tell whether the document still
    // fits the theme.
    _documentDark = isDarkMode(this);
    return _webView->showDocument(DocumentView::document(_content, theme.largeBodyColor, theme.pageBackground));
}

QCoro::Task<> RichTextAgreementPage::_fetchContent()
{
    // The page can be closed while the request runs. The reply therefore goes into a local, and
    // members are touched only after the guard has been checked.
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
    // After a failure _content stays empty and the page ends on the 暂无内容 notice; loaded() is
    // emitted in that case too.
    if (!failed)
        _content = content;
    _loading = false;
    _render();
    emit loaded();
}

void RichTextAgreementPage::_render()
{
    _blocks = _content.isEmpty() ? QList<Block>{} : buildHtmlContent(_content);
    // The stretch at the end of the column has no widget; deleting the null pointer does nothing.
    while (QLayoutItem *item = _columnLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _renderedForDesktop = ResponsiveUtil::isDesktop(this);
    // The order of the conditions matters: _showInWebView comes last, so no web view is created at
    // desktop width or before there is content. The result must be set before bodyNotice and
    // showBlocks, which both read it.
    _webViewShown = !_loading && !_content.isEmpty() && !_renderedForDesktop && _showInWebView();
    if (_webView)
        _webView->setVisible(_webViewShown);
    const QString notice = _loading ? QStringLiteral("…") : bodyNotice();
    const bool showBlocks = !_loading && notice.isEmpty() && !_webViewShown;
    _notice->setText(notice);
    _notice->setVisible(!showBlocks && !_webViewShown);
    _scroll->setVisible(showBlocks);
    if (!showBlocks)
        return;
    for (const Block &block : std::as_const(_blocks)) {
        auto *label = new QLabel(block.text, _column);
        // Decoded text may contain "<"; with automatic format detection the label could take it
        // for markup.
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
    // Takes up the spare height, so a short text stays at the top.
    _columnLayout->addStretch(1);
}
