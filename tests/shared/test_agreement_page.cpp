#include "shared/pages/rich_text_agreement_page.h"

#include "support/rest_fixture.h"

#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using Block = RichTextAgreementPage::Block;
Q_DECLARE_METATYPE(QList<Block>)

class TestAgreementPage : public QObject {
    Q_OBJECT
private slots:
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

    void textRendering_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QList<Block>>("blocks");
        QTest::newRow("two paragraphs") << QStringLiteral("<p>一</p><p>二</p>")
                                        << QList<Block>{{QStringLiteral("一"), false}, {QStringLiteral("二"), false}};
        QTest::newRow("br keeps one block") << QStringLiteral("<p>a<BR/>b</p>")
                                            << QList<Block>{{QStringLiteral("a\nb"), false}};
        QTest::newRow("list items") << QStringLiteral("<ul><li>x</li><li>y</li></ul>")
                                    << QList<Block>{{QStringLiteral("x\ny"), false}};
        QTest::newRow("heading") << QStringLiteral("<h2>标题</h2><p>正文</p>")
                                 << QList<Block>{{QStringLiteral("标题"), true}, {QStringLiteral("正文"), false}};
        QTest::newRow("bold is a heading") << QStringLiteral("<div><b>重要</b></div >")
                                           << QList<Block>{{QStringLiteral("重要"), true}};
        QTest::newRow("entities one after another") << QStringLiteral("<p>&amp;lt;a&nbsp;&quot;b&#39;</p>")
                                                    << QList<Block>{{QStringLiteral("<a \"b'"), false}};
        QTest::newRow("only tags") << QStringLiteral("<p></p><div><br></div>") << QList<Block>{};
    }
    void textRendering()
    {
        QFETCH(QString, html);
        QFETCH(QList<Block>, blocks);
        QCOMPARE(RichTextAgreementPage::buildHtmlContent(html), blocks);
    }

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
        fx.service.on("GET", QStringLiteral("/systemConfig/getValueByKey"), [&](const FakeRequest &) {
            return status == 200 ? FakeResponse::envelope(200, data) : FakeResponse::empty(status);
        });
        RichTextAgreementPage page(QStringLiteral("隐私政策"), key);
        QVERIFY(page.isLoading());
        QSignalSpy loaded(&page, &RichTextAgreementPage::loaded);
        QVERIFY(loaded.wait(3000));
        QVERIFY(!page.isLoading());
        QCOMPARE(page.bodyNotice(), notice);
        QCOMPARE(page.blocks().size(), blockCount);
        const auto requests = fx.service.requestsTo(QStringLiteral("/systemConfig/getValueByKey"));
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().query.hasQueryItem(QStringLiteral("key")));
        QCOMPARE(requests.first().queryValue(QStringLiteral("key")), key);
    }

    void markupIsNeverRendered()
    {
        RestFixture fx;
        fx.service.on("GET", QStringLiteral("/systemConfig/getValueByKey"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QStringLiteral("<p>&lt;img src=x&gt; <a href='file:///etc'>x</a></p>"));
        });
        RichTextAgreementPage page(QStringLiteral("t"), QStringLiteral("k"));
        QSignalSpy loaded(&page, &RichTextAgreementPage::loaded);
        QVERIFY(loaded.wait(3000));
        const auto labels = page.findChildren<QLabel *>();
        bool found = false;
        for (const QLabel *label : labels) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            found = found || label->text() == QStringLiteral("<img src=x> x");
        }
        QVERIFY(found);
    }
};

QTEST_MAIN(TestAgreementPage)
#include "test_agreement_page.moc"
