#include "core/common/json_read.h"
#include "features/discover/models/poster_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

namespace {

// JSON written with single quotes, so no escaped quote reaches moc; parsed from
// text as the wire delivers it (integers stay 64-bit).
QJsonObject obj(const char *text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QString::fromUtf8(text).replace(u'\'', u'"').toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", text);
    return doc.object();
}

PosterDTO post(const char *text)
{
    return PosterDTO::fromJson(obj(text));
}

QStringList idsOf(const QList<PosterComment> &comments)
{
    QStringList out;
    for (const PosterComment &c : comments)
        out << c.id;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestPosterRecords final : public QObject {
    Q_OBJECT

private slots:
    // A count is an integer as sent or decimal text; a real or other text is 0.
    void countRule_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "{'likesNumber':12}" << qint64(12);
        QTest::newRow("text") << "{'likesNumber':'12'}" << qint64(12);
        QTest::newRow("word") << "{'likesNumber':'abc'}" << qint64(0);
        QTest::newRow("real") << "{'likesNumber':3.5}" << qint64(0);
        QTest::newRow("real as text") << "{'likesNumber':'3.5'}" << qint64(0);
        QTest::newRow("null") << "{'likesNumber':null}" << qint64(0);
        QTest::newRow("absent") << "{}" << qint64(0);
    }
    void countRule()
    {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        QCOMPARE(post(json.toUtf8().constData()).likesNumber, expected);
    }

    // Ids and texts keep every digit, and an integer never gains a ".0".
    void textRule_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "{'id':'p1'}" << "p1";
        QTest::newRow("id beyond 2^53") << "{'id':9007199254740993}" << "9007199254740993";
        QTest::newRow("largest 64-bit id") << "{'id':9223372036854775807}" << "9223372036854775807";
        QTest::newRow("whole number written as real") << "{'id':1024.0}" << "1024";
        QTest::newRow("real") << "{'id':2.5}" << "2.5";
        QTest::newRow("null") << "{'id':null}" << "";
        QTest::newRow("absent") << "{}" << "";
    }
    void textRule()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const QByteArray text = json.toUtf8();
        QCOMPARE(post(text.constData()).id, expected);
        QCOMPARE(PosterComment::fromJson(obj(text.constData())).id, expected);
        QCOMPARE(PosterInteractUserVO::fromJson(obj(text.constData())).id, expected);
    }

    void isLiked_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << "{'isLiked':true}" << true;
        QTest::newRow("number 1") << "{'isLiked':1}" << true;
        QTest::newRow("text 1") << "{'isLiked':'1'}" << true;
        QTest::newRow("text true") << "{'isLiked':'true'}" << false;
        QTest::newRow("number 0") << "{'isLiked':0}" << false;
        QTest::newRow("number 2") << "{'isLiked':2}" << false;
        QTest::newRow("absent") << "{}" << false;
    }
    void isLiked()
    {
        QFETCH(QString, json);
        QFETCH(bool, expected);
        QCOMPARE(post(json.toUtf8().constData()).isLiked, expected);
    }

    // The first present key decides, even when its text is empty.
    void avatarFrame_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("pendant alone") << "{'pendant':'p.png'}" << std::optional<QString>(QStringLiteral("p.png"));
        QTest::newRow("empty first key hides pendant") << "{'avatarAccessory':'','pendant':'p.png'}" << none;
        QTest::newRow("null first key is skipped")
            << "{'avatarAccessory':null,'pendant':'p.png'}" << std::optional<QString>(QStringLiteral("p.png"));
        QTest::newRow("key order, not object order")
            << "{'pendantUrl':'u.png','headImageAccessory':'h.png','accessory':'a.png'}"
            << std::optional<QString>(QStringLiteral("h.png"));
        QTest::newRow("only the top level") << "{'user':{'avatarAccessory':'x.png'}}" << none;
        QTest::newRow("none") << "{}" << none;
    }
    void avatarFrame()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(post(json.toUtf8().constData()).avatarFrameUrl, expected);
    }

    void vipLevel_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("level as text") << "{'memberLevel':'2'}" << qint64(2);
        QTest::newRow("0 falls back to the name") << "{'memberLevel':0,'memberLevelName':'SVIP会员'}" << qint64(2);
        QTest::newRow("nested name") << "{'user':{'memberLevelName':'至尊会员'}}" << qint64(3);
        QTest::newRow("word, no name") << "{'memberLevel':'svip'}" << qint64(0);
        QTest::newRow("vipStatus") << "{'vipStatus':1}" << qint64(1);
        QTest::newRow("null level skipped") << "{'memberLevel':null,'vipStatus':3}" << qint64(3);
        QTest::newRow("nested level") << "{'user':{'vipStatus':'2'}}" << qint64(2);
        QTest::newRow("top-level 0 hides nested level") << "{'memberLevel':0,'user':{'memberLevel':2}}" << qint64(0);
        QTest::newRow("level beats name") << "{'memberLevel':1,'memberLevelName':'至尊会员'}" << qint64(1);
        QTest::newRow("至尊 before SVIP") << "{'memberLevelName':'SVIP至尊'}" << qint64(3);
        QTest::newRow("VIP name") << "{'memberLevelName':'VIP会员'}" << qint64(1);
        QTest::newRow("other name") << "{'memberLevelName':'会员'}" << qint64(0);
        QTest::newRow("top name before nested")
            << "{'memberLevelName':'VIP','user':{'memberLevelName':'至尊'}}" << qint64(1);
        QTest::newRow("user not an object") << "{'user':'至尊'}" << qint64(0);
    }
    void vipLevel()
    {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        QCOMPARE(post(json.toUtf8().constData()).vipStatus, expected);
    }

    void premiumNumber_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("isBfType");
        QTest::addColumn<std::optional<QString>>("mark");
        const std::optional<QString> none;
        QTest::newRow("text 1") << "{'isBfType':'1','beautifulMark':'8888'}" << qint64(1)
                                << std::optional<QString>(QStringLiteral("8888"));
        QTest::newRow("truth value is not 1") << "{'isBfType':true}" << qint64(0) << none;
        QTest::newRow("nested") << "{'user':{'isBfType':1,'beautifulMark':6666}}" << qint64(1)
                                << std::optional<QString>(QStringLiteral("6666"));
        QTest::newRow("null top defers to nested") << "{'beautifulMark':null,'user':{'beautifulMark':'777'}}"
                                                   << qint64(0) << std::optional<QString>(QStringLiteral("777"));
        QTest::newRow("empty mark is kept") << "{'beautifulMark':''}" << qint64(0)
                                            << std::optional<QString>(QString());
        QTest::newRow("absent") << "{}" << qint64(0) << none;
    }
    void premiumNumber()
    {
        QFETCH(QString, json);
        QFETCH(qint64, isBfType);
        QFETCH(std::optional<QString>, mark);
        const PosterDTO p = post(json.toUtf8().constData());
        QCOMPARE(p.isBfType, isBfType);
        QCOMPARE(p.beautifulMark, mark);
    }

    void images_data()
    {
        QTest::addColumn<QString>("vp");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("JSON list") << R"(["a.jpg","b.jpg"])" << QStringList{"a.jpg", "b.jpg"};
        QTest::newRow("JSON list keeps every element") << R"(["a.jpg",7,null])" << QStringList{"a.jpg", "7", ""};
        QTest::newRow("empty JSON list") << "[]" << QStringList{};
        QTest::newRow("comma list") << "a.jpg,,b.jpg" << QStringList{"a.jpg", "b.jpg"};
        QTest::newRow("blank kept before an address") << "a.jpg, b.jpg" << QStringList{"a.jpg", " b.jpg"};
        QTest::newRow("blank entries dropped") << " , ,a.jpg" << QStringList{"a.jpg"};
        QTest::newRow("one address") << "a.jpg" << QStringList{"a.jpg"};
        QTest::newRow("broken JSON is one element") << "[a.jpg,b.jpg]" << QStringList{"[a.jpg,b.jpg]"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void images()
    {
        QFETCH(QString, vp);
        QFETCH(QStringList, expected);
        PosterDTO p;
        p.invitationVp = vp;
        QCOMPARE(p.images(), expected);
    }

    // Read again after an edit, not kept from the parse.
    void imagesFollowEdits()
    {
        PosterDTO p = post("{'invitationVp':'a.jpg'}");
        QCOMPARE(p.images(), QStringList{"a.jpg"});
        p.invitationVp = QStringLiteral("b.jpg,c.jpg");
        QCOMPARE(p.images(), (QStringList{"b.jpg", "c.jpg"}));
    }

    void page_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<bool>("more");
        QTest::newRow("texts, more to come") << "{'current':'1','pages':'3'}" << qint64(1) << qint64(3) << true;
        QTest::newRow("last page") << "{'current':3,'pages':3}" << qint64(3) << qint64(3) << false;
        QTest::newRow("empty reply") << "{}" << qint64(0) << qint64(0) << false;
    }
    void page()
    {
        QFETCH(QString, json);
        QFETCH(qint64, current);
        QFETCH(qint64, pages);
        QFETCH(bool, more);
        const PosterPageResult r = PosterPageResult::fromJson(obj(json.toUtf8().constData()));
        QCOMPARE(r.current, current);
        QCOMPARE(r.pages, pages);
        QCOMPARE(r.hasMore(), more);
    }

    void listsInOrder()
    {
        const PosterPageResult r = PosterPageResult::fromJson(
            obj("{'records':[{'id':'p1','likeUsers':[{'id':5,'nickName':'A'},{'id':'6'}],"
                "'posterComments':[{'id':'c1','superiorId':0,'children':[{'id':'c2','children':"
                "[{'id':'c3','discussText':'深'}]}]},{'id':'c4'}]},{'id':'p2','likeUsers':{'id':1},"
                "'posterComments':'none'}],'total':9}"));
        QCOMPARE(r.records.size(), 2);
        const PosterDTO &first = r.records[0];
        QCOMPARE(first.likeUsers.size(), 2);
        QCOMPARE(first.likeUsers[0].id, QStringLiteral("5"));
        QCOMPARE(first.likeUsers[0].nickName, QStringLiteral("A"));
        QCOMPARE(first.likeUsers[1].id, QStringLiteral("6"));
        QCOMPARE(idsOf(first.posterComments), (QStringList{"c1", "c4"}));
        QCOMPARE(first.posterComments[0].superiorId, QStringLiteral("0"));
        // two levels of replies below the comment
        QCOMPARE(idsOf(first.posterComments[0].children), QStringList{"c2"});
        QCOMPARE(idsOf(first.posterComments[0].children[0].children), QStringList{"c3"});
        QCOMPARE(first.posterComments[0].children[0].children[0].discussText, QStringLiteral("深"));
        // lists of another kind read as empty lists
        QCOMPARE(r.records[1].id, QStringLiteral("p2"));
        QVERIFY(r.records[1].likeUsers.isEmpty());
        QVERIFY(r.records[1].posterComments.isEmpty());
    }

    // One element that is not an object fails the whole read, however deep it sits.
    void nonObjectElementFails_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("record") << "{'records':[{'id':'p1'},2]}";
        QTest::newRow("liker") << "{'records':[{'likeUsers':['u1']}]}";
        QTest::newRow("comment") << "{'records':[{'posterComments':[null]}]}";
        QTest::newRow("reply two levels down")
            << "{'records':[{'posterComments':[{'children':[{'children':[{},[]]}]}]}]}";
    }
    void nonObjectElementFails()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(json::TypeError, (void)PosterPageResult::fromJson(obj(json.toUtf8().constData())));
    }

    // What toJson writes reads back the same, with ids as texts and counts as integers.
    void roundTrip()
    {
        const PosterDTO original = post(
            "{'id':9007199254740993,'posterId':'7','invitationText':'你好','invitationVp':'[\\'a.jpg\\']',"
            "'invitationVideo':'v.mp4','createTime':'2026-01-02 03:04','updateTime':'u','likesNumber':'2',"
            "'commentsNumber':1,'quantityNumber':4,'issueCity':'','isLiked':'1','nickName':'N','avatar':'a.png',"
            "'avatarAccessory':'f.png','likeUsers':[{'id':1,'nickName':'L','avatar':'l.png'}],"
            "'posterComments':[{'id':'c1','discussantId':1,'superiorId':'0','createTime':'t','discussText':'d',"
            "'discussImages':'','posterId':'9007199254740993','nickName':'L','avatar':'l.png',"
            "'children':[{'id':'c2','superiorId':'c1'}]}],"
            "'user':{'memberLevelName':'SVIP','isBfType':'1','beautifulMark':'888'}}");
        const QJsonObject written = original.toJson();
        QCOMPARE(written.value(QLatin1String("id")), QJsonValue(QStringLiteral("9007199254740993")));
        QCOMPARE(written.value(QLatin1String("likesNumber")), QJsonValue(2));
        QCOMPARE(written.value(QLatin1String("isLiked")), QJsonValue(true));
        QCOMPARE(written.value(QLatin1String("vipStatus")), QJsonValue(2));
        QCOMPARE(written.value(QLatin1String("beautifulMark")), QJsonValue(QStringLiteral("888")));
        QVERIFY(!written.contains(QLatin1String("avatarAccessory")));

        // through JSON text, as a cache on disk would hold it
        const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(written).toJson()).object();
        const PosterDTO copy = PosterDTO::fromJson(reread);
        QCOMPARE(copy.toJson(), written);
        QCOMPARE(copy.images(), QStringList{"a.jpg"});
        QCOMPARE(copy.isBfType, qint64(1));
        QCOMPARE(copy.posterComments[0].children[0].superiorId, QStringLiteral("c1"));
        QCOMPARE(copy.likeUsers[0].avatar, QStringLiteral("l.png"));
        QVERIFY(!copy.avatarFrameUrl);

        PosterDTO plain;
        QCOMPARE(PosterDTO::fromJson(plain.toJson()).beautifulMark, std::optional<QString>());
        const PosterPageResult page{{original}, 1, 3};
        QCOMPARE(PosterPageResult::fromJson(page.toJson()).toJson(), page.toJson());
    }
};

QTEST_GUILESS_MAIN(TestPosterRecords)
#include "test_poster_records.moc"
