#include "core/common/app_env.h"
#include "features/profile/models/favorites_rules.h"
#include "support/manual_clock.h"

#include <QJsonDocument>
#include <QTest>

using namespace FavoritesRules;
using Kind = Card::Kind;
using Placeholder = Card::Placeholder;

namespace {

// JSON written with single quotes, so no raw string reaches moc.
QString j(const char *text)
{
    return QString::fromUtf8(text).replace(u'\'', u'"');
}

QJsonObject obj(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

Record record(int type, const QString &content, const QString &id = QStringLiteral("1"))
{
    QJsonObject o{{QStringLiteral("messageType"), type}, {QStringLiteral("messageContent"), content}};
    if (!id.isEmpty())
        o.insert(QStringLiteral("id"), id);
    return readRecord(o);
}

QString base()
{
    const QString url = AppEnv::apiUrl();
    return url.endsWith(u'/') ? url.chopped(1) : url;
}

QStringList idsOf(const QList<Record> &records)
{
    QStringList out;
    for (const Record &r : records)
        out << r.id.value_or(QStringLiteral("-"));
    return out;
}

QList<Record> list(const QStringList &ids)
{
    QList<Record> out;
    for (const QString &id : ids)
        out << record(0, QStringLiteral("text ") + id, id == QLatin1String("-") ? QString() : id);
    return out;
}

} // namespace

class TestFavoritesRules final : public QObject {
    Q_OBJECT

private slots:
    void readsRecords_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("source");
        QTest::newRow("first keys") << j("{'id':5,'messageId':90,'sessionId':'p2p_1_2','messageType':3,'messageContent':'x','sendNickName':'A','type':1,'content':'y','source':'B'}")
                                    << "5" << "90" << "p2p_1_2" << 3 << "x" << "A";
        QTest::newRow("second keys") << j("{'id':'6','type':'7','content':'y','source':'B'}") << "6" << "6" << "" << 7
                                     << "y" << "B";
        QTest::newRow("null falls through") << j("{'id':7,'messageId':null,'messageType':null,'type':4,'messageContent':null,'content':'z','sendNickName':null}")
                                            << "7" << "7" << "" << 4 << "z" << "未知来源";
        QTest::newRow("type not a number") << j("{'id':8,'messageType':'abc'}") << "8" << "8" << "" << 0 << ""
                                           << "未知来源";
        QTest::newRow("empty source is shown as it is") << j("{'id':9,'sendNickName':''}") << "9" << "9" << "" << 0
                                                        << "" << "";
        QTest::newRow("no id") << j("{'messageId':10}") << "-" << "10" << "" << 0 << "" << "未知来源";
    }
    void readsRecords()
    {
        QFETCH(QString, json);
        QFETCH(QString, id);
        QFETCH(QString, messageId);
        QFETCH(QString, sessionId);
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(QString, source);
        const Record r = readRecord(obj(json));
        QCOMPARE(r.id.value_or(QStringLiteral("-")), id);
        QCOMPARE(r.messageId.toVariant().toString(), messageId);
        QCOMPARE(r.sessionId, sessionId);
        QCOMPARE(r.type, type);
        QCOMPARE(r.content, content);
        QCOMPARE(sourceLabel(r), source);
    }

    void replyLists_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("records") << j("{'records':[{'id':1},{'id':2}],'data':[{'id':3}]}") << QStringList{"1", "2"};
        QTest::newRow("data") << j("{'data':[{'id':3}]}") << QStringList{"3"};
        QTest::newRow("null records") << j("{'records':null,'data':[{'id':3}]}") << QStringList{"3"};
        QTest::newRow("records not a list") << j("{'records':{'id':1}}") << QStringList{};
        QTest::newRow("nothing") << j("{'total':0}") << QStringList{};
    }
    void replyLists()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, ids);
        QCOMPARE(idsOf(recordsOf(obj(reply))), ids);
    }

    // Seconds and milliseconds name the same moment; "date" stands in for "createTime".
    void friendlyTime()
    {
        ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
        const QDateTime earlier(QDate(2023, 12, 25), QTime(8, 5));
        const QString expected = QStringLiteral("2023-12-25 08:05");
        QCOMPARE(timeLabel(readRecord(QJsonObject{{QStringLiteral("createTime"), earlier.toMSecsSinceEpoch()}})), expected);
        QCOMPARE(timeLabel(readRecord(QJsonObject{{QStringLiteral("date"), earlier.toSecsSinceEpoch()}})), expected);
        QCOMPARE(timeLabel(readRecord(QJsonObject{})), QString());
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("spaces only") << "   " << true;
        QTest::newRow("upper case finds a JSON key") << "URL" << true;
        QTest::newRow("source") << "alice" << true;
        QTest::newRow("not trimmed") << " alice" << false;
        QTest::newRow("absent") << "zzz" << false;
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        Record r = record(1, j("{'url':'https://pics.example/a.png'}"));
        r.source = QStringLiteral("Alice");
        QCOMPARE(matches(r, text), shown);
    }

    void cards_data()
    {
        const QString b = base();
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Placeholder>("placeholder");
        QTest::newRow("image url first") << 1 << j("{'url':'https://p.example/a.png','originUrl':'https://p.example/o.png'}")
                                         << Kind::image << "https://p.example/a.png" << "" << "" << "" << Placeholder::picture;
        QTest::newRow("image thumb only, a service path") << 1 << j("{'thumbUrl':'/up/t.png'}") << Kind::image << b + "/up/t.png"
                                                          << "" << "" << "" << Placeholder::picture;
        QTest::newRow("image bare address") << 1 << "https://p.example/bare.png" << Kind::image
                                            << "https://p.example/bare.png" << "" << "" << "" << Placeholder::picture;
        QTest::newRow("image local path goes to the service") << 1 << "/home/me/a.png" << Kind::image << b + "/home/me/a.png"
                                                              << "" << "" << "" << Placeholder::picture;
        QTest::newRow("image localPath is not read") << 1 << j("{'localPath':'/home/me/a.png'}") << Kind::image
                                                     << b + "/" + j("{'localPath':'/home/me/a.png'}") << "" << "" << ""
                                                     << Placeholder::picture;
        QTest::newRow("image empty") << 1 << "" << Kind::image << "" << "" << "" << "" << Placeholder::picture;
        QTest::newRow("video cover") << 4 << j("{'videoUrl':'https://v.example/a.mp4','url':'https://v.example/b.mp4'}")
                                     << Kind::video << "https://v.example/a.mp4?x-oss-process=video/snapshot,t_10,f_jpg" << ""
                                     << "" << "" << Placeholder::camera;
        QTest::newRow("video local path: the service's") << 4 << j("{'videoUrl':'/storage/emulated/0/a.mp4'}") << Kind::video
                                                         << b + "/storage/emulated/0/a.mp4?x-oss-process=video/snapshot,t_10,f_jpg"
                                                         << "" << "" << "" << Placeholder::camera;
        QTest::newRow("video nothing") << 4 << "" << Kind::video << "" << "" << "" << "" << Placeholder::camera;
        QTest::newRow("sticker") << 7 << j("{'imageUrl':'https://s.example/e.gif','url':'https://s.example/x.gif'}")
                                 << Kind::sticker << "https://s.example/e.gif" << "" << "" << "" << Placeholder::emoji;
        QTest::newRow("sticker thumb") << 7 << j("{'thumbUrl':'https://s.example/t.gif'}") << Kind::sticker
                                       << "https://s.example/t.gif" << "" << "" << "" << Placeholder::emoji;
        QTest::newRow("invitation") << 0 << j("{'groupName':'周末群','inviterNickName':'老王','inviteeNickName':'小李','groupHeadImage':'https://g.example/1.png'}")
                                    << Kind::groupInvite << "https://g.example/1.png" << "[群邀请] 周末群"
                                    << "老王 邀请 小李 加入群聊" << "" << Placeholder::group;
        QTest::newRow("invitation, inviter only") << 9 << j("{'groupName':'周末群','inviterName':'老王','adminStatus':0}")
                                                  << Kind::groupInvite << "" << "[群邀请] 周末群" << "老王 邀请加入群聊" << ""
                                                  << Placeholder::group;
        QTest::newRow("invitation, invitee only") << 0 << j("{'groupName':'周末群','inviteeNickName':'小李','groupId':3}")
                                                  << Kind::groupInvite << "" << "[群邀请] 周末群" << "邀请 小李 加入群聊" << ""
                                                  << Placeholder::group;
        QTest::newRow("invitation, nobody named") << 0 << j("{'groupName':'周末群','adminStatus':1}") << Kind::groupInvite
                                                  << "" << "[群邀请] 周末群" << "邀请加入群聊" << "" << Placeholder::group;
        QTest::newRow("group card by type") << 6 << j("{'name':'x','groupHeadImage':'https://g.example/2.png'}")
                                            << Kind::groupCard << "https://g.example/2.png" << "[群名片] 群聊"
                                            << "点击查看群聊资料" << "" << Placeholder::group;
        QTest::newRow("group card by keys") << 0 << j("{'groupId':300,'groupName':'家人群','headImage':'https://g.example/3.png'}")
                                            << Kind::groupCard << "https://g.example/3.png" << "[群名片] 家人群"
                                            << "点击查看群聊资料" << "" << Placeholder::group;
        QTest::newRow("contact card by type") << 5 << j("{'nickname':'阿明'}") << Kind::contactCard << "" << "[推荐名片] 阿明"
                                              << "" << "" << Placeholder::person;
        QTest::newRow("contact card by userName") << 0 << j("{'userName':'lucy','avatar':'/up/u.png'}") << Kind::contactCard
                                                  << b + "/up/u.png" << "[推荐名片] lucy" << "" << "" << Placeholder::person;
        QTest::newRow("contact card, no name") << 5 << j("{'id':1}") << Kind::contactCard << "" << "[推荐名片] 用户" << ""
                                               << "" << Placeholder::person;
        QTest::newRow("wrapped text") << 0 << j("{'text':'里面的字','msg':'m'}") << Kind::text << "" << "" << "" << "里面的字"
                                      << Placeholder::picture;
        QTest::newRow("wrapped empty text") << 0 << j("{'content':''}") << Kind::text << "" << "" << "" << j("{'content':''}")
                                            << Placeholder::picture;
        QTest::newRow("another shape") << 2 << j("{'fileName':'a.pdf','url':'https://f.example/a.pdf'}") << Kind::text << ""
                                       << "" << "" << j("{'fileName':'a.pdf','url':'https://f.example/a.pdf'}")
                                       << Placeholder::picture;
        QTest::newRow("a card type, no JSON") << 6 << "家人群" << Kind::text << "" << "" << "" << "家人群" << Placeholder::picture;
        QTest::newRow("broken JSON") << 0 << "{not json}" << Kind::text << "" << "" << "" << "{not json}" << Placeholder::picture;
        QTest::newRow("JSON list") << 0 << "[1,2]" << Kind::text << "" << "" << "" << "[1,2]" << Placeholder::picture;
        QTest::newRow("plain text") << 0 << "你好" << Kind::text << "" << "" << "" << "你好" << Placeholder::picture;
    }
    void cards()
    {
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(Kind, kind);
        QFETCH(QString, picture);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, text);
        QFETCH(Placeholder, placeholder);
        const Card c = buildItemContent(record(type, content));
        QCOMPARE(c.kind, kind);
        QCOMPARE(c.picture, picture);
        QCOMPARE(c.title, title);
        QCOMPARE(c.subtitle, subtitle);
        QCOMPARE(c.text, text);
        QCOMPARE(c.placeholder(), placeholder);
    }

    void voiceLength_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("duration");
        QTest::newRow("number") << j("{'url':'https://v.example/a.m4a','duration':12}") << "12\"";
        QTest::newRow("text") << j("{'duration':'7'}") << "7\"";
        QTest::newRow("none") << j("{'url':'https://v.example/a.m4a'}") << "";
        QTest::newRow("bare address") << "https://v.example/a.m4a" << "";
    }
    void voiceLength()
    {
        QFETCH(QString, content);
        QFETCH(QString, duration);
        const Card c = buildItemContent(record(3, content));
        QCOMPARE(c.kind, Kind::voice);
        QCOMPARE(c.duration, duration);
    }

    // The chat bubble's preview line is the same rule; the card takes "preview" before "list" and "items".
    void forwardedRecords_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("count");
        QTest::newRow("preview first, three lines")
            << j("{'title':'群聊的聊天记录','count':5,'items':[{'content':'条目'}],'preview':[{'sendNickName':'A','content':'早'},{'sender':'B','type':1,'content':'x'},{'senderName':'C','summary':'{\\'a\\':1}','content':'{\\'duration\\':3}'},{'content':'第四'}]}")
            << "群聊的聊天记录" << QStringList{"A: 早", "B: [图片]", "C: [语音]"} << "共 5 条";
        QTest::newRow("list, count as text") << j("{'count':'2','list':['纯文字',{'senderNickName':'D','content':'{\\'text\\':\\'包着\\'}'}]}")
                                             << "聊天记录" << QStringList{"纯文字", "D: 包着"} << "共 2 条";
        QTest::newRow("items last") << j("{'items':[{'type':'6','content':'g'}]}") << "聊天记录" << QStringList{"[群名片]"} << "";
        QTest::newRow("no entries") << j("{'title':'空的'}") << "空的" << QStringList{"[聊天记录详情]"} << "";
        QTest::newRow("not JSON") << "聊天记录" << "聊天记录" << QStringList{"[聊天记录详情]"} << "";
    }
    void forwardedRecords()
    {
        QFETCH(QString, content);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        QFETCH(QString, count);
        const Card c = buildItemContent(record(23, content));
        QCOMPARE(c.kind, Kind::forwardRecord);
        QCOMPARE(c.title, title);
        QCOMPARE(c.previewLines, lines);
        QCOMPARE(c.count, count);
    }

    void openings_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("text");
        const int push = int(Opening::Action::push);
        const int voice = int(Opening::Action::playVoice);
        const int toast = int(Opening::Action::toast);
        QTest::newRow("image") << 1 << j("{'originUrl':'https://p.example/a b.png?x=1&y=2'}") << push
                               << "/photo_viewer?url=https%3A%2F%2Fp.example%2Fa%20b.png%3Fx%3D1%26y%3D2" << "";
        QTest::newRow("video") << 4 << j("{'url':'https://v.example/v.mp4'}") << push
                               << "/video_player?url=https%3A%2F%2Fv.example%2Fv.mp4" << "";
        QTest::newRow("record") << 23 << j("{'title':'t'}") << push << "/chat_history_detail" << "";
        QTest::newRow("voice") << 3 << "https://v.example/a.m4a" << voice << "" << "https://v.example/a.m4a";
        QTest::newRow("text") << 0 << "你好" << toast << "" << "点击了收藏内容: 类型0";
        QTest::newRow("card") << 5 << j("{'nickName':'x'}") << toast << "" << "点击了收藏内容: 类型5";
    }
    void openings()
    {
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(int, action);
        QFETCH(QString, location);
        QFETCH(QString, text);
        const Opening o = openingOf(record(type, content));
        QCOMPARE(int(o.action), action);
        QCOMPARE(o.location(), location);
        QCOMPARE(o.text, text);
    }

    // The viewer opens "items" first: the opposite of the card's preview.
    void recordOpensItems_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("contents");
        QTest::newRow("items before preview") << j("{'title':'t','preview':[{'content':'p'}],'items':[{'content':'i1'},{'content':'i2'}]}")
                                              << "t" << QStringList{"i1", "i2"};
        QTest::newRow("list before preview") << j("{'preview':[{'content':'p'}],'list':[{'content':'l'}]}") << "聊天记录"
                                             << QStringList{"l"};
        QTest::newRow("preview last") << j("{'preview':[{'content':'p'}]}") << "聊天记录" << QStringList{"p"};
        QTest::newRow("nothing") << "x" << "聊天记录" << QStringList{};
    }
    void recordOpensItems()
    {
        QFETCH(QString, content);
        QFETCH(QString, title);
        QFETCH(QStringList, contents);
        const QVariantMap extra = openingOf(record(23, content)).extra.toMap();
        QCOMPARE(extra.value(QStringLiteral("title")).toString(), title);
        QStringList got;
        for (const QVariant &item : extra.value(QStringLiteral("list")).toList())
            got << item.toMap().value(QStringLiteral("content")).toString();
        QCOMPARE(got, contents);
    }

    void voiceAddress_data()
    {
        const QString b = base();
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("url");
        QTest::newRow("bare address") << " https://v.example/a.m4a " << "https://v.example/a.m4a";
        QTest::newRow("url") << j("{'url':'https://v.example/1.m4a','audioUrl':'https://v.example/2.m4a'}")
                             << "https://v.example/1.m4a";
        QTest::newRow("audioUrl") << j("{'audioUrl':'https://v.example/2.m4a','voiceUrl':'x'}") << "https://v.example/2.m4a";
        QTest::newRow("voiceUrl") << j("{'voiceUrl':'https://v.example/3.m4a','src':'x'}") << "https://v.example/3.m4a";
        QTest::newRow("src") << j("{'src':'https://v.example/4.m4a','path':'x'}") << "https://v.example/4.m4a";
        QTest::newRow("path, on the service") << j("{'path':'voice/5.m4a'}") << b + "/voice/5.m4a";
        QTest::newRow("file address goes to the service") << j("{'url':'file:///home/me/a.m4a'}")
                                                          << b + "/file:///home/me/a.m4a";
        QTest::newRow("localPath is not read") << j("{'localPath':'/home/me/a.m4a','duration':3}") << "";
        QTest::newRow("none of the keys") << j("{'duration':4}") << "";
        QTest::newRow("empty") << "" << "";
    }
    void voiceAddress()
    {
        QFETCH(QString, content);
        QFETCH(QString, url);
        QCOMPARE(voiceUrlOf(content), url);
    }

    void selection_data()
    {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("afterToggle");
        QTest::newRow("none shown") << QStringList{} << QStringList{"1"} << false << QStringList{"1"};
        QTest::newRow("some selected: adds the shown") << QStringList{"1", "2"} << QStringList{"2", "9"} << false
                                                       << QStringList{"1", "2", "9"};
        QTest::newRow("all selected: removes only the shown") << QStringList{"1", "2"} << QStringList{"1", "2", "9"} << true
                                                              << QStringList{"9"};
        QTest::newRow("a record without id is never selected") << QStringList{"1", "-"} << QStringList{"1"} << false
                                                                << QStringList{"1"};
    }
    void selection()
    {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, selected);
        QFETCH(bool, all);
        QFETCH(QStringList, afterToggle);
        const QSet<QString> selection(selected.begin(), selected.end());
        QCOMPARE(isAllSelected(list(shown), selection), all);
        QStringList after = toggleSelectAll(list(shown), selection).values();
        after.sort();
        QCOMPARE(after, afterToggle);
    }

    void selectedRecordsKeepListOrder()
    {
        const QList<Record> all = list({"5", "-", "3", "4", "1"});
        QCOMPARE(idsOf(selectedRecords(all, {"1", "3", "7"})), (QStringList{"3", "1"}));
        QVERIFY(selectedRecords(all, {"-"}).isEmpty());
    }

    void sending_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("sent");
        QTest::newRow("localPath dropped") << 1 << j("{'url':'https://p.example/a.png','localPath':'/home/me/a.png'}")
                                           << j("{'url':'https://p.example/a.png'}");
        QTest::newRow("nested, in a text") << 0 << j("{'content':'x','items':[{'localPath':'/a','id':1}]}")
                                           << j("{'content':'x','items':[{'id':1}]}");
        QTest::newRow("untouched as written") << 1 << j("{ 'url' : 'https://p.example/a.png' }")
                                              << j("{ 'url' : 'https://p.example/a.png' }");
        QTest::newRow("text") << 0 << "localPath 是一个词" << "localPath 是一个词";
    }
    void sending()
    {
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(QString, sent);
        QCOMPARE(sendContentOf(record(type, content)), sent);
    }

    void sessionTypes()
    {
        QCOMPARE(sessionTypeOf(QStringLiteral("group_300")), 2);
        QCOMPARE(sessionTypeOf(QStringLiteral("p2p_1_2")), 1);
        QCOMPARE(sessionTypeOf(QString()), 1);
    }
};

QTEST_GUILESS_MAIN(TestFavoritesRules)
#include "test_favorites_rules.moc"
