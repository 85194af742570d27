/*
 * Checks how a system notice is decoded, rendered and shown, first through the SystemNoticeContent
 * functions and then through the whole page. Rich text goes through decodeRichText(), render() and
 * fill(), while the content type and link decide through webPageOf() whether a web page is shown
 * instead. The page tests run against a fake service and wait for the loaded signal before they
 * look at the text or web view. The web engine is prepared by a constant initialised before
 * main(), because that has to happen ahead of the application object.
 */
#include "features/message/models/system_notice_content.h"
#include "features/message/pages/chat_system_content_page.h"

#include "shared/pages/link_view.h"
#include "shared/services/web_engine_setup.h"

#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QWebEngineView>

#include <memory>

using SystemNoticeContent::Block;
using SystemNoticeContent::Rendering;
using SystemNoticeContent::Span;
// Lets a Rendering be stored in a QVariant, which the test data columns and QFETCH rely on.
Q_DECLARE_METATYPE(Rendering)

namespace {

// Before QTEST_MAIN builds the application.
const bool kWebEnginePrepared = (prepareWebEngineProcess(), true);

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The leading false belongs to text that had p elements. Rows whose source has none expect true
// there and a single block.
Rendering paragraphs(QList<Block> blocks)
{
    return {false, std::move(blocks)};
}

Block line(QList<Span> spans)
{
    return {std::move(spans), false};
}

// A gap has no spans and its flag set, where line() leaves the flag false.
const Block kGap{{}, true};

} // namespace

class TestChatSystemContentPage : public QObject {
    Q_OBJECT
private slots:
    void decodeRichText_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("text");
        const QString html = QStringLiteral("<p>系统维护通知</p>");
        const QString padded = base64(html.toUtf8());
        // The next row strips the padding, so it would test nothing if there were none. The text
        // is 25 bytes, one more than a multiple of three, so it ends in two equals signs.
        QVERIFY(padded.endsWith(QLatin1Char('=')));
        QTest::newRow("padded") << padded << html;
        QTest::newRow("padding missing") << QString(padded).remove(QLatin1Char('=')) << html;
        // Line breaks and spaces inside the encoded text must be skipped, not taken as a sign that
        // it is plain text.
        QTest::newRow("split over lines") << padded.left(8) + QStringLiteral("\n  ") + padded.mid(8, 8) + QStringLiteral("\r\n")
                                                 + padded.mid(16)
                                          << html;
        // Characters outside the Base64 alphabet make the input count as the text itself, returned
        // unchanged.
        QTest::newRow("no Base64") << QStringLiteral("<p>就是正文</p>") << QStringLiteral("<p>就是正文</p>");
        // This decodes as Base64, but the bytes are not valid UTF-8, so the raw input is returned
        // and not a string of replacement characters.
        QTest::newRow("not UTF-8") << base64(QByteArray("\xff\xfe\xfd")) << base64(QByteArray("\xff\xfe\xfd"));
    }
    void decodeRichText()
    {
        QFETCH(QString, raw);
        QFETCH(QString, text);
        QCOMPARE(SystemNoticeContent::decodeRichText(raw), text);
    }

    void render_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<Rendering>("rendering");
        // Without a p element the bold mark is lost and the text forms one span, with br turned
        // into a newline.
        QTest::newRow("no paragraph: one block, its line break, no bold")
            << QStringLiteral("<b>粗</b>体<br>第二行") << Rendering{true, {line({{QStringLiteral("粗体\n第二行"), false}})}};
        QTest::newRow("upper-case tags, bold")
            << QStringLiteral("<P class=\"x\">前<STRONG>重点</STRONG>后</P>")
            << paragraphs({line({{QStringLiteral("前"), false}, {QStringLiteral("重点"), true}, {QStringLiteral("后"), false}})});
        QTest::newRow("text between paragraphs dropped")
            << QStringLiteral("<p>一</p>中间<p>二</p>")
            << paragraphs({line({{QStringLiteral("一"), false}}), line({{QStringLiteral("二"), false}})});
        // Case matters for line breaks, unlike for p and strong: BR vanishes and joins a and b,
        // while br/ becomes a newline, giving "ab\nc".
        QTest::newRow("upper-case line break removed")
            << QStringLiteral("<p>a<BR>b<br/>c</p>") << paragraphs({line({{QStringLiteral("ab\nc"), false}})});
        // A space, a lone line break and a non-breaking space each count as blank, and
        // neighbouring gaps are not merged.
        QTest::newRow("blank paragraphs are gaps")
            << QStringLiteral("<p> </p><p><br></p><p>&nbsp;</p><p>x</p>")
            << paragraphs({kGap, kGap, kGap, line({{QStringLiteral("x"), false}})});
        // Entities are decoded once: &amp;lt; ends as &lt; and not as a bare less-than sign. An
        // entity outside the handled ones, here &copy;, stays as written.
        QTest::newRow("entities shown as the author wrote")
            << QStringLiteral("<p>1 &lt; 2 and 3 &gt; 2 &amp; &amp;lt; &copy;</p>")
            << paragraphs({line({{QStringLiteral("1 < 2 and 3 > 2 & &lt; &copy;"), false}})});
        // Tags are looked for before entities are decoded. Otherwise this text would turn into a
        // paragraph holding x.
        QTest::newRow("an escaped tag stays text")
            << QStringLiteral("&lt;p&gt;x&lt;/p&gt;") << Rendering{true, {line({{QStringLiteral("<p>x</p>"), false}})}};
        QTest::newRow("emoji dropped") << QStringLiteral("<p>好🎉</p>") << paragraphs({line({{QStringLiteral("好"), false}})});
        // Neighbouring bold runs stay two spans; they are not joined into "ab".
        QTest::newRow("adjacent bold") << QStringLiteral("<p><strong>a</strong><strong>b</strong></p>")
                                       << paragraphs({line({{QStringLiteral("a"), true}, {QStringLiteral("b"), true}})});
    }
    void render()
    {
        QFETCH(QString, html);
        QFETCH(Rendering, rendering);
        QCOMPARE(SystemNoticeContent::render(html), rendering);
    }

    // The document holds the text, the bold and the gaps.
    void fillsTheDocument()
    {
        QTextDocument doc;
        SystemNoticeContent::fill(doc, SystemNoticeContent::render(QStringLiteral("<p>前<strong>重</strong></p><p></p><p>a<br>b</p>")),
                                  Qt::black);
        // One block each for the text, the gap and the last paragraph. The br must not add a
        // fourth.
        QCOMPARE(doc.blockCount(), 3);
        QCOMPARE(doc.firstBlock().text(), QStringLiteral("前重"));
        // The gap is a block of its own with a line height of 10.
        QCOMPARE(doc.firstBlock().next().blockFormat().lineHeight(), 10.0);
        // The newline is stored as a line separator, which breaks the line without starting a new
        // block.
        QCOMPARE(doc.lastBlock().text(), QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"));
        QTextCursor at(&doc);
        // A cursor reports the format of the character before it, so position 2 reads the bold
        // second character and position 1 the plain first one.
        at.setPosition(2);
        QCOMPARE(at.charFormat().fontWeight(), int(QFont::Bold));
        at.setPosition(1);
        QCOMPARE(at.charFormat().fontWeight(), int(QFont::Normal));
    }

    // A web page needs both content type 1, as number or text, and an http or https link. Failing
    // either, webPageOf() gives no value and the notice is drawn natively.
    void webPage_data()
    {
        QTest::addColumn<QJsonValue>("contentType");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << QJsonValue(1) << "https://news.example/a?b=1" << true;
        QTest::newRow("type as text") << QJsonValue(QStringLiteral("1")) << "http://news.example/" << true;
        QTest::newRow("empty link") << QJsonValue(1) << "" << false;
        QTest::newRow("a file") << QJsonValue(1) << "file:///etc/passwd" << false;
        QTest::newRow("a script") << QJsonValue(1) << "javascript:alert(1)" << false;
        QTest::newRow("data") << QJsonValue(1) << "data:text/html,<b>x</b>" << false;
        QTest::newRow("type 0") << QJsonValue(0) << "https://news.example/" << false;
        QTest::newRow("type null") << QJsonValue() << "https://news.example/" << false;
        QTest::newRow("type not a number") << QJsonValue(QStringLiteral("abc")) << "https://news.example/" << false;
    }
    void webPage()
    {
        QFETCH(QJsonValue, contentType);
        QFETCH(QString, link);
        QFETCH(bool, web);
        QCOMPARE(SystemNoticeContent::webPageOf(SystemNoticeContent::contentTypeOf(contentType), link).has_value(), web);
    }

    // Against the service: the detail asks for its notice and draws it natively, or shows an
    // empty body when the request fails.
    void fetchesAndDrawsNatively()
    {
        RestFixture rest;
        rest.service.on("GET", QStringLiteral("/message/system/content"), [](const FakeRequest &r) {
            // Any id but n1 is refused, which gives the second page below its failing request.
            if (r.queryValue(QStringLiteral("id")) != QLatin1String("n1"))
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("不存在"));
            // The type asks for a web page but the link is a file, so the page has to fall back to
            // the rich text. That text is sent without its padding, to cover the lenient decoding
            // on the way.
            return FakeResponse::envelope(
                200, QJsonObject{{QStringLiteral("richText"), base64("<p>维护 &amp; 升级</p>").remove(QLatin1Char('='))},
                                 {QStringLiteral("externLink"), QStringLiteral("file:///etc/passwd")},
                                 {QStringLiteral("contentType"), 1}});
        });
        ChatSystemContentPage page(QStringLiteral("n1"), QStringLiteral("通知"));
        page.resize(400, 600);
        page.show();
        // The page is still loading here, so the spy made next is in place before the load ends.
        QVERIFY(page.isLoading());
        QSignalSpy loaded(&page, &ChatSystemContentPage::loaded);
        QVERIFY(loaded.wait(5000));
        QVERIFY(!page.linkView());
        QCOMPARE(page.textView()->toPlainText(), QStringLiteral("维护 & 升级"));
        QCOMPARE(rest.service.requestsTo(QStringLiteral("/message/system/content")).first().rawPath,
                 QByteArray("/message/system/content?id=n1"));

        // This page is never shown and still reports loaded, so the request does not depend on
        // show().
        ChatSystemContentPage missing(QStringLiteral("n2"), QStringLiteral("通知"));
        QSignalSpy missed(&missing, &ChatSystemContentPage::loaded);
        QVERIFY(missed.wait(5000));
        QVERIFY(!missing.isLoading());
        // A failed request still ends the loading state and leaves an empty text, with no error
        // written into the body.
        QCOMPARE(missing.textView()->toPlainText(), QString());
    }

    // A notice that is a web page shows the service's page, which cannot lead to a file.
    void webPageStaysOnTheWeb()
    {
        RestFixture rest;
        const QString base = rest.service.httpUrl().toString();
        // The script tries to move to a file address 50 ms after it runs, so the attempt comes
        // from the page's content and not from the test.
        rest.service.on("GET", QStringLiteral("/news"), [](const FakeRequest &) {
            return FakeResponse::text("<html><body><p id=t>新闻</p>"
                                      "<script>setTimeout(function(){location.href='file:///etc/passwd';},50);</script>"
                                      "</body></html>",
                                      "text/html");
        });
        rest.service.on("GET", QStringLiteral("/message/system/content"), [base](const FakeRequest &) {
            // The type is sent as text and the link is plain http on the fake service, which
            // together must still choose the web view.
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("richText"), QString()},
                                                           {QStringLiteral("externLink"), base + QStringLiteral("/news")},
                                                           {QStringLiteral("contentType"), QStringLiteral("1")}});
        });
        ChatSystemContentPage page(QStringLiteral("n1"), QStringLiteral("通知"));
        page.resize(400, 600);
        page.show();
        QSignalSpy loaded(&page, &ChatSystemContentPage::loaded);
        QVERIFY(loaded.wait(5000));
        LinkView *web = page.linkView();
        QVERIFY(web);
        // Both spies are attached before the event loop runs again, so the load result and early
        // refusals are recorded.
        QSignalSpy finished(web, &LinkView::loadFinished);
        QSignalSpy refused(web, &LinkView::navigationRefused);
        // The long limit leaves room for the web engine to start up.
        QVERIFY(finished.wait(20000));
        QVERIFY(finished.first().first().toBool());
        QVERIFY(rest.service.requestCount(QStringLiteral("/news")) >= 1);
        // The page's own try at a file, then one asked of the engine itself: neither leaves the page.
        QTest::qWait(500);
        const auto engine = static_cast<QWebEngineView *>(web->findChild<QWebEngineView *>());
        QVERIFY(engine);
        QCOMPARE(engine->url().path(), QStringLiteral("/news"));
        // open() must turn the address down by itself. The load() after it goes past LinkView's
        // own method straight to the engine, so the refusal has to happen during navigation as
        // well.
        QVERIFY(!web->open(QUrl(QStringLiteral("file:///etc/passwd"))));
        engine->load(QUrl(QStringLiteral("file:///etc/passwd")));
        QVERIFY(refused.wait(10000));
        // Each attempt names the same file address, so the first recorded refusal fits whichever
        // of them caused it.
        QCOMPARE(refused.first().first().toUrl(), QUrl(QStringLiteral("file:///etc/passwd")));
        // Leaves time for a wrongly accepted navigation to change the address before it is
        // compared.
        QTest::qWait(200);
        QCOMPARE(engine->url().path(), QStringLiteral("/news"));
    }
};

QTEST_MAIN(TestChatSystemContentPage)
#include "test_chat_system_content_page.moc"
