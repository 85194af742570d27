/*
 * Runs the agreement page against a fake REST service, and the web view on its own, checking what
 * ends up on screen. A reply is first reduced to one string, which then takes one of two routes:
 * it is cut into plain text blocks for labels, or wrapped in a coloured document for the web
 * engine. The page width picks the route, and a document over the engine's limit falls back to the
 * labels. Results arrive through the event loop, so a signal spy has to be attached before the
 * loop gets to run. The web engine is prepared during static initialisation, ahead of the
 * application object.
 */
#include "core/theme/app_themes.h"
#include "shared/navigation/responsive_util.h"
#include "shared/pages/agreement_web_view.h"
#include "shared/pages/rich_text_agreement_page.h"
#include "shared/services/web_engine_setup.h"

#include "support/rest_fixture.h"

#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWebEngineSettings>

using Block = RichTextAgreementPage::Block;
// Lets a list of blocks travel through QVariant, which is how Qt Test stores its data columns. The
// macro specialises a template, so it has to stand at global scope and ahead of the first
// addColumn that uses the type.
Q_DECLARE_METATYPE(QList<Block>)

namespace {

// Before QTEST_MAIN builds the application.
const bool kWebEnginePrepared = (prepareWebEngineProcess(), true);

// Both widths derive from the breakpoint and stay well clear of it, 80 above and 160 below, so the
// tests keep their meaning if the breakpoint moves.
constexpr int kDesktopWidth = ResponsiveUtil::kDesktopMinWidth + 80;
constexpr int kNarrowWidth = ResponsiveUtil::kDesktopMinWidth - 160;

// The page at a width, once the configuration reply has been shown.
bool loadPage(RichTextAgreementPage &page, int width)
{
    // The width is set before the reply can be handled, so the page picks its rendering for this
    // width straight away. Callers must not run the event loop for long beforehand: a loaded
    // signal emitted before the spy exists is missed, and the wait then fails after five seconds.
    page.resize(width, 640);
    QSignalSpy loaded(&page, &RichTextAgreementPage::loaded);
    return loaded.wait(5000);
}

// Gives null for a null view and for any view that isn't an AgreementWebView. The helpers below
// use the result unchecked, so a test has to make sure of its web view first.
QWebEngineView *engineOf(DocumentView *view)
{
    auto *web = qobject_cast<AgreementWebView *>(view);
    return web ? web->engine() : nullptr;
}

// Once the web view has finished with what it was given.
bool documentLoaded(DocumentView *view)
{
    // Only a finish that comes after this call counts. Call it right after the load is started; if
    // the load has already ended, the wait runs its full 20 seconds and yields false. The signal's
    // own argument tells whether the load succeeded.
    QSignalSpy finished(engineOf(view), &QWebEngineView::loadFinished);
    return finished.wait(20000) && finished.first().first().toBool();
}

QString plainTextOf(DocumentView *view)
{
    QString text;
    bool done = false;
    // The engine hands the text over asynchronously, so the loop below is run until the callback
    // has set the flag. On a timeout the result is an empty string.
    engineOf(view)->page()->toPlainText([&](const QString &t) {
        text = t;
        done = true;
    });
    (void)QTest::qWaitFor([&done]() { return done; }, 10000);
    return text;
}

// Everything the page shows in its text rendering.
QStringList labelTexts(const RichTextAgreementPage &page)
{
    QStringList texts;
    // Visibility is asked relative to the page, so this also works for a page that was never shown
    // itself. The texts come in the order of the widget tree, with the page's title first.
    for (const QLabel *label : page.findChildren<QLabel *>())
        if (label->isVisibleTo(&page))
            texts << label->text();
    return texts;
}

} // namespace

class TestAgreementPage : public QObject {
    Q_OBJECT
private slots:
    // A string is taken as it stands, an object is searched for "data" and then "value", and a
    // number becomes its text. Null, or an object with neither key, gives an empty string and not
    // an error.
    void replyShapes_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("content");
        QJsonObject both{{QStringLiteral("data"), QStringLiteral("<p>d</p>")}, {QStringLiteral("value"), QStringLiteral("v")}};
        QTest::newRow("plain html text") << QJsonValue(QStringLiteral("<p>协议</p>")) << QStringLiteral("<p>协议</p>");
        QTest::newRow("value") << QJsonValue(QJsonObject{{QStringLiteral("value"), QStringLiteral("v")}})
                               << QStringLiteral("v");
        QTest::newRow("data wins over value") << QJsonValue(both) << QStringLiteral("<p>d</p>");
        QTest::newRow("object without either") << QJsonValue(QJsonObject{{QStringLiteral("x"), 1}}) << QString();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
        QTest::newRow("number") << QJsonValue(7) << QStringLiteral("7");
    }
    void replyShapes()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, content);
        QCOMPARE(RichTextAgreementPage::contentFromReply(reply), content);
    }

    // The flag in each expected block tells a heading from body text. Blocks are compared in
    // order, so the rows also fix where one block ends and the next begins.
    void textRendering_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QList<Block>>("blocks");
        QTest::newRow("two paragraphs") << QStringLiteral("<p>一</p><p>二</p>")
                                        << QList<Block>{{QStringLiteral("一"), false}, {QStringLiteral("二"), false}};
        // A line break written in capitals and self-closed must still count, and it becomes a
        // newline inside the block instead of starting a new one.
        QTest::newRow("br keeps one block") << QStringLiteral("<p>a<BR/>b</p>")
                                            << QList<Block>{{QStringLiteral("a\nb"), false}};
        // The items of a list share one block, one per line, without a trailing newline after the
        // last.
        QTest::newRow("list items") << QStringLiteral("<ul><li>x</li><li>y</li></ul>")
                                    << QList<Block>{{QStringLiteral("x\ny"), false}};
        QTest::newRow("heading") << QStringLiteral("<h2>标题</h2><p>正文</p>")
                                 << QList<Block>{{QStringLiteral("标题"), true}, {QStringLiteral("正文"), false}};
        // Bold text alone makes the block a heading. The space in the closing tag is deliberate
        // input: the block must end there all the same.
        QTest::newRow("bold is a heading") << QStringLiteral("<div><b>重要</b></div >")
                                           << QList<Block>{{QStringLiteral("重要"), true}};
        // Decoding happens in sequence, with the ampersand first: "&amp;lt;a" becomes "&lt;a" and
        // then "<a". The non-breaking space comes out as an ordinary one.
        QTest::newRow("entities one after another") << QStringLiteral("<p>&amp;lt;a&nbsp;&quot;b&#39;</p>")
                                                    << QList<Block>{{QStringLiteral("<a \"b'"), false}};
        // Blocks that hold no text are dropped, even when a line break was inside, so the result
        // is an empty list and not two empty blocks.
        QTest::newRow("only tags") << QStringLiteral("<p></p><div><br></div>") << QList<Block>{};
    }
    void textRendering()
    {
        QFETCH(QString, html);
        QFETCH(QList<Block>, blocks);
        QCOMPARE(RichTextAgreementPage::buildHtmlContent(html), blocks);
    }

    // Two different notices are told apart here: one for a reply without content, shared by the
    // failed request, and another for content that is there but leaves no blocks.
    void pageFetchesByKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("blockCount");
        QTest::newRow("content") << QStringLiteral("PRIVACY_POLICY") << QJsonValue(QStringLiteral("<p>a</p><p>b</p>"))
                                 << 200 << QString() << 2;
        QTest::newRow("empty key still sent") << QString() << QJsonValue(QJsonValue::Null) << 200
                                              << QStringLiteral("暂无内容") << 0;
        QTest::newRow("only tags") << QStringLiteral("K") << QJsonValue(QStringLiteral("<p></p>")) << 200
                                   << QStringLiteral("暂无协议内容") << 0;
        QTest::newRow("failure") << QStringLiteral("K") << QJsonValue(QJsonValue::Null) << 500
                                 << QStringLiteral("暂无内容") << 0;
    }
    void pageFetchesByKey()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, data);
        QFETCH(int, status);
        QFETCH(QString, notice);
        QFETCH(int, blockCount);
        RestFixture fx;
        // The handler reads the row's values by reference, which works because they are declared
        // before the fixture and so outlive it. A status other than 200 is sent without an
        // envelope.
        fx.service.on("GET", QStringLiteral("/systemConfig/getValueByKey"), [&](const FakeRequest &) {
            return status == 200 ? FakeResponse::envelope(200, data) : FakeResponse::empty(status);
        });
        RichTextAgreementPage page(QStringLiteral("隐私政策"), key);
        // Loading is already reported when the constructor returns, before the event loop has
        // delivered anything.
        QVERIFY(page.isLoading());
        // The text rendering is the desktop layout's.
        page.resize(kDesktopWidth, 640);
        QSignalSpy loaded(&page, &RichTextAgreementPage::loaded);
        QVERIFY(loaded.wait(3000));
        QVERIFY(!page.isLoading());
        QCOMPARE(page.bodyNotice(), notice);
        QCOMPARE(page.blocks().size(), blockCount);
        const auto requests = fx.service.requestsTo(QStringLiteral("/systemConfig/getValueByKey"));
        QCOMPARE(requests.size(), 1);
        // Presence is checked apart from the value, so that the row with the empty key proves the
        // parameter is really sent and not left out.
        QVERIFY(requests.first().query.hasQueryItem(QStringLiteral("key")));
        QCOMPARE(requests.first().queryValue(QStringLiteral("key")), key);
    }

    // The escaped tag decodes to text that looks like markup, while the real link tag is dropped
    // and leaves only its "x". The expected label is therefore "<img src=x> x", shown literally.
    void markupIsNeverRendered()
    {
        RestFixture fx;
        fx.service.on("GET", QStringLiteral("/systemConfig/getValueByKey"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QStringLiteral("<p>&lt;img src=x&gt; <a href='file:///etc'>x</a></p>"));
        });
        RichTextAgreementPage page(QStringLiteral("t"), QStringLiteral("k"));
        page.resize(kDesktopWidth, 640);
        QSignalSpy loaded(&page, &RichTextAgreementPage::loaded);
        QVERIFY(loaded.wait(3000));
        const auto labels = page.findChildren<QLabel *>();
        bool found = false;
        for (const QLabel *label : labels) {
            // QLabel guesses the format by default and could take the decoded text for rich text,
            // so each label on the page, the title included, must be set to plain text.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            found = found || label->text() == QStringLiteral("<img src=x> x");
        }
        QVERIFY(found);
    }

    // The narrow layout shows the document in the web view, the desktop layout as
    // paragraphs; crossing the desktop width switches between them.
    void layoutChoosesTheRendering_data()
    {
        QTest::addColumn<int>("width");
        // Zero means the page keeps its first width. Any other value is applied after loading,
        // which exercises the switch between renderings on content already fetched.
        QTest::addColumn<int>("resizedTo");
        QTest::addColumn<bool>("webView");
        QTest::newRow("narrow") << kNarrowWidth << 0 << true;
        QTest::newRow("desktop") << kDesktopWidth << 0 << false;
        QTest::newRow("widened after loading") << kNarrowWidth << kDesktopWidth << false;
        QTest::newRow("narrowed after loading") << kDesktopWidth << kNarrowWidth << true;
    }
    void layoutChoosesTheRendering()
    {
        QFETCH(int, width);
        QFETCH(int, resizedTo);
        QFETCH(bool, webView);
        RestFixture fx;
        fx.service.on("GET", QStringLiteral("/systemConfig/getValueByKey"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QStringLiteral("<h2>用户协议</h2><p>第一条</p>"));
        });
        RichTextAgreementPage page(QStringLiteral("用户协议"), QStringLiteral("TERMS_OF_SERVICE"));
        page.show();
        QVERIFY(loadPage(page, width));
        if (resizedTo) {
            page.resize(resizedTo, 640);
            QTRY_COMPARE(page.width(), resizedTo);
        }
        QCOMPARE(page.webView() != nullptr, webView);
        QCOMPARE(page.bodyNotice(), QString());
        // The title and the document's heading have the same text here. Dropping the first label
        // removes the title, so the heading still has to be found among the blocks.
        if (!webView) {
            // A layout shows the widgets added to a shown page a moment later.
            QTRY_COMPARE(labelTexts(page).mid(1), (QStringList{QStringLiteral("用户协议"), QStringLiteral("第一条")}));
            return;
        }
        QVERIFY(page.webView()->isVisibleTo(&page));
        // With the web view in place the title is the only visible label; a paragraph left over
        // from the desktop layout would show up in this list.
        QCOMPARE(labelTexts(page), QStringList{QStringLiteral("用户协议")});
        // After a resize the load may have ended while the width was being awaited, and its signal
        // would be missed. That case relies on the polling below alone.
        if (!resizedTo)
            QVERIFY(documentLoaded(page.webView()));
        // The text is fetched anew on each try, since the engine may still hold no document, or an
        // unfinished one, at the first.
        QTRY_VERIFY_WITH_TIMEOUT(plainTextOf(page.webView()).contains(QStringLiteral("第一条")), 20000);
    }

    // Light text on dark in the dark theme and the reverse in the light one, also after a switch.
    void documentFollowsTheTheme()
    {
        RestFixture fx;
        fx.service.on("GET", QStringLiteral("/systemConfig/getValueByKey"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QStringLiteral("<p>隐私</p>"));
        });
        const AppTheme &dark = AppThemes::darkTheme();
        const AppTheme &light = AppThemes::lightTheme();
        RichTextAgreementPage page(QStringLiteral("t"), QStringLiteral("k"));
        // The palette goes onto the page itself, before it is shown, and is what tells the
        // document which theme's colours to use.
        page.setPalette(dark.palette());
        page.show();
        QVERIFY(loadPage(page, kNarrowWidth));
        QVERIFY(page.webView());
        QVERIFY(documentLoaded(page.webView()));
        // Reads the document back from the engine instead of the string handed to it, so the
        // colours compared are those really loaded.
        const auto styleOf = [&page]() {
            QString html;
            bool done = false;
            engineOf(page.webView())->page()->toHtml([&](const QString &h) {
                html = h;
                done = true;
            });
            (void)QTest::qWaitFor([&done]() { return done; }, 10000);
            return html;
        };
        // Builds the same "color|background" form that the lambda below extracts, so one
        // comparison covers both values and a failure prints both.
        const auto colours = [](const AppTheme &theme) {
            return QStringLiteral("color: %1;").arg(theme.largeBodyColor.name()) + QLatin1Char('|')
                   + QStringLiteral("background: %1;").arg(theme.pageBackground.name());
        };
        const auto shown = [&styleOf]() {
            // The dot has to match line breaks, as the two declarations may stand on different
            // lines. Without a match both captures are empty and the result is a bare "|", which
            // equals no theme's colours.
            static const QRegularExpression style(QStringLiteral("(color: #[0-9a-f]{6};).*(background: #[0-9a-f]{6};)"),
                                                  QRegularExpression::DotMatchesEverythingOption);
            const QRegularExpressionMatch m = style.match(styleOf());
            return m.captured(1) + QLatin1Char('|') + m.captured(2);
        };
        QCOMPARE(shown(), colours(dark));

        page.setPalette(light.palette());
        // Changing the palette makes the page load its document again; waiting for that second
        // finish keeps the old colours from being read.
        QVERIFY(documentLoaded(page.webView()));
        QCOMPARE(shown(), colours(light));
    }

    // The content goes into the document unchanged, whatever it contains.
    void documentKeepsTheContent()
    {
        // The content carries words shaped like template marks, plus an entity. Filling in the
        // document by repeated replacement could alter them, so the whole string must be found
        // intact exactly once.
        const QString content = QStringLiteral("<p>@TEXT@ &amp; @CONTENT@</p>");
        const QString doc = DocumentView::document(content, QColor(0x112233), QColor(0x445566));
        QCOMPARE(doc.count(content), 1);
        QVERIFY(doc.contains(QStringLiteral("#112233")));
        QVERIFY(doc.contains(QStringLiteral("#445566")));
        QVERIFY(doc.contains(QStringLiteral("user-scalable=no")));
    }

    // The probe would run with scripts on (the control), so its absence means they are off.
    void scriptsNeverRun_data()
    {
        QTest::addColumn<bool>("scriptsForced");
        QTest::newRow("as shown") << false;
        QTest::newRow("control: scripts forced on") << true;
    }
    void scriptsNeverRun()
    {
        QFETCH(bool, scriptsForced);
        AgreementWebView view;
        view.resize(kNarrowWidth, 400);
        view.show();
        // Scripts are off as soon as the view is built, before any document is given to it. The
        // control row turns them on at this point, ahead of the load, so that the probe runs.
        QVERIFY(!view.engine()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
        if (scriptsForced)
            view.engine()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        QVERIFY(view.showDocument(DocumentView::document(
            QStringLiteral("<p>x</p><script>document.title = 'ran';</script>"), Qt::black, Qt::white)));
        QVERIFY(documentLoaded(&view));
        // A new title can reach the view after the load has finished, so the control polls for it.
        if (scriptsForced)
            QTRY_COMPARE_WITH_TIMEOUT(view.engine()->title(), QStringLiteral("ran"), 10000);
        else
            QVERIFY(view.engine()->title() != QStringLiteral("ran"));
    }

    // Covers three ways out of the document: a refresh that acts by itself, a frame that loads
    // inside it, and a link that needs a click. The "%1" is filled with the target address. The
    // link is made a tall block so that a click near the corner lands on it.
    void neverNavigatesAway_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("click");
        QTest::newRow("refresh") << QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=%1\"><p>x</p>")
                                 << false;
        QTest::newRow("frame") << QStringLiteral("<iframe src=\"%1\"></iframe>") << false;
        QTest::newRow("link") << QStringLiteral("<a href=\"%1\" style=\"display:block;height:300px\">去看看</a>")
                              << true;
    }
    void neverNavigatesAway()
    {
        QFETCH(QString, content);
        QFETCH(bool, click);
        FakeService service;
        service.on("GET", QStringLiteral("/away"), [](const FakeRequest &) {
            return FakeResponse::text("<p>away</p>", "text/html");
        });
        // The target really exists on the fake service, so a navigation that got through would be
        // answered and recorded.
        const QString away = service.httpUrl().toString() + QStringLiteral("/away");
        AgreementWebView view;
        view.resize(kNarrowWidth, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Attached before the document is shown, because the refresh and the frame may be refused
        // while it is still loading.
        QSignalSpy refused(&view, &DocumentView::navigationRefused);
        QVERIFY(view.showDocument(DocumentView::document(content.arg(away), Qt::black, Qt::white)));
        QVERIFY(documentLoaded(&view));
        if (click) {
            // The view passes input to an inner widget, its focus proxy, which may appear late.
            // Clicks sent to the view itself would not reach the document.
            QTRY_VERIFY(view.engine()->focusProxy() != nullptr);
            QTest::mouseClick(view.engine()->focusProxy(), Qt::LeftButton, {}, QPoint(40, 40));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!refused.isEmpty(), 10000);
        QCOMPARE(refused.first().first().toUrl(), QUrl(away));
        // The view still stands on the document it was given, which the engine holds as a data
        // address.
        QCOMPARE(view.engine()->url().scheme(), QStringLiteral("data"));
        QVERIFY(service.requestsTo(QStringLiteral("/away")).isEmpty());
    }

    // The engine takes a document as data only up to its limit; past it the text rendering stands in.
    void documentTooLargeForTheEngine()
    {
        RestFixture fx;
        QString huge = QStringLiteral("<p>开头</p>");
        // The character takes three bytes in UTF-8, so a third of the limit in characters nearly
        // fills it; the division loses two bytes at most, and the tags and first paragraph carry
        // the total past it.
        huge += QStringLiteral("<p>") + QString(DocumentView::kMaxDocumentBytes / 3, QChar(0x6587)) + QStringLiteral("</p>");
        fx.service.on("GET", QStringLiteral("/systemConfig/getValueByKey"), [&huge](const FakeRequest &) {
            return FakeResponse::envelope(200, huge);
        });
        RichTextAgreementPage page(QStringLiteral("t"), QStringLiteral("k"));
        // The narrow width would normally bring up the web view, so its absence can only come from
        // the size.
        QVERIFY(loadPage(page, kNarrowWidth));
        QVERIFY(!page.webView());
        QCOMPARE(page.blocks().size(), 2);
        QVERIFY(labelTexts(page).contains(QStringLiteral("开头")));
    }
};

QTEST_MAIN(TestAgreementPage)
#include "test_agreement_page.moc"
