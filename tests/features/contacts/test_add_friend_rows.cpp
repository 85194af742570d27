/*
 * Pins the functions that turn JSON for a friend search, a target card and friend requests into
 * display values. Qt Test runs a slot once per row of its matching _data slot, where it has one,
 * and the column names tie the two together. Payloads stay JSON text until obj or arr parses them,
 * so number, text, boolean and null forms of one field remain distinct. No state passes between
 * the slots, so each can run alone.
 */
#include "features/contacts/widgets/add_friend_rows.h"

#include <QJsonDocument>
#include <QTest>

using namespace add_friend_rows;

// Lets requestSide_data use the enum as a column type, since table cells go through the Qt
// metatype system. The macro belongs at global scope, which is why the type name is written in
// full.
Q_DECLARE_METATYPE(add_friend_rows::RequestSide)

namespace {

// Text that does not parse, or whose root is not an object, gives an empty object and no error. A
// typo in a literal therefore surfaces as fallback values in a comparison.
QJsonObject obj(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Malformed text gives an empty array, so a broken literal looks as if all entries had been
// dropped.
QJsonArray arr(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).array();
}

// Ids are read through hitOf and not from the raw JSON, so the keptEntries rows also depend on how
// hitOf picks an id. Input order is kept, and comparing the lists checks that order too.
QStringList idsOf(const QJsonArray &entries)
{
    QStringList out;
    // toObject() turns a non-map into an empty object, so an entry that should have been skipped
    // still adds an element here and the lists differ in length.
    for (const QJsonValue &v : entries)
        out << hitOf(v.toObject()).id;
    return out;
}

} // namespace

// The slots are found through the meta-object. As the class is declared in a .cpp file, its moc
// output has to be included after it.
class TestAddFriendRows final : public QObject {
    Q_OBJECT

private slots:
    void keptEntries_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("own user id dropped") << QByteArray(R"([{"type":1,"user":{"id":5}},{"type":1,"user":{"id":6}}])")
                                             << QStringList{"6"};
        // The own id 5 is found although user.id is missing. The group stays because "group_5" is
        // not equal to "5", and its reported id comes from the nested group, not from the entry's
        // own 6.
        QTest::newRow("own entry id when the user has none")
            << QByteArray(R"([{"type":1,"id":"5","user":{"userId":"5"}},{"type":2,"id":6,"group":{"id":"group_5"}}])")
            << QStringList{"group_5"};
        // Number, text and null elements are passed over without ending the walk: the map behind
        // them is still kept.
        QTest::newRow("non-maps skipped") << QByteArray(R"([3,"x",null,{"type":1,"user":{"id":"7"}}])")
                                          << QStringList{"7"};
    }
    void keptEntries()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, ids);
        // Qualified because the unqualified name would find this slot, which hides the namespace
        // function.
        QCOMPARE(idsOf(add_friend_rows::keptEntries(arr(answer), QStringLiteral("5"))), ids);
    }

    // Level and badge are separate columns because a flag can give a badge while the level stays
    // 0.
    void userHit_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("deregistered");
        QTest::addColumn<bool>("banned");
        QTest::addColumn<bool>("official");
        // The name holds both words and memberLevel says 0, yet level 3 is expected: the name
        // counts beside a zero number, and 至尊 is preferred to SVIP.
        QTest::newRow("至尊 beats SVIP in the name")
            << QByteArray(R"({"id":8,"memberLevel":0,"memberLevelName":"SVIP至尊"})") << 3 << "zhizunvip" << false
            << false << false;
        // "SVIP" contains "VIP", so a check for the shorter word first would settle on the lower
        // level.
        QTest::newRow("SVIP beats VIP") << QByteArray(R"({"id":8,"memberLevelName":"SVIP"})") << 2 << "svip" << false
                                        << false << false;
        QTest::newRow("level as text") << QByteArray(R"({"id":8,"memberLevel":"1"})") << 1 << "vip" << false << false
                                       << false;
        QTest::newRow("flag without a level") << QByteArray(R"({"id":8,"isVIP":true})") << 0 << "vip" << false << false
                                              << false;
        // The boolean true is not converted to the number 1: the level stays 0 and only the badge
        // appears.
        QTest::newRow("vipStatus true is no level but a flag") << QByteArray(R"({"id":8,"vipStatus":true})") << 0
                                                               << "vip" << false << false << false;
        QTest::newRow("status text 1 is deregistered") << QByteArray(R"({"id":8,"status":"1"})") << 0 << "" << true
                                                       << false << false;
        // isBanned needs a real boolean, so the text "true" does not ban, whereas status in the
        // row above accepts its number as text.
        QTest::newRow("banned only when true") << QByteArray(R"({"id":8,"isBanned":"true"})") << 0 << "" << false
                                               << false << false;
        QTest::newRow("banned") << QByteArray(R"({"id":8,"isBanned":true})") << 0 << "" << false << true << false;
        // The mark follows the id: 2 has it even with the nickname "x", while 9 in the next row
        // lacks it despite an official-sounding name. Users can pick a nickname, so it must not
        // grant the mark.
        QTest::newRow("reserved id is official") << QByteArray(R"({"id":2,"nickName":"x"})") << 0 << "" << false
                                                 << false << true;
        QTest::newRow("a chosen name is not") << QByteArray(R"({"id":9,"nickName":"官方客服"})") << 0 << "" << false
                                              << false << false;
    }
    void userHit()
    {
        QFETCH(QByteArray, user);
        const SearchHit h = hitOf(QJsonObject{{"type", 1}, {"user", obj(user)}});
        QVERIFY(h.isUser);
        // QTEST fetches the expected value from the named column, so the field's type has to match
        // the one given to addColumn.
        QTEST(h.vipLevel, "level");
        QTEST(h.vipBadge, "badge");
        QTEST(h.deregistered, "deregistered");
        QTEST(h.banned, "banned");
        QTEST(h.official, "official");
    }

    void fallbacksAndGroups()
    {
        // An entry without a type counts as a user. Its id is taken from userId when id is
        // missing, and a missing name gives the placeholder.
        const SearchHit untyped = hitOf(obj(R"({"user":{"userId":"4"}})"));
        QVERIFY(untyped.isUser);
        QCOMPARE(untyped.name, QStringLiteral("未知用户"));
        QCOMPARE(untyped.id, QStringLiteral("4"));
        // exactType gives 0 for a missing type and also for the text "1", as it does not convert
        // text. hitOf still treats the untyped entry as a user, so one cannot stand in for the
        // other.
        QCOMPARE(exactType(obj(R"({"user":{}})")), 0);
        QCOMPARE(exactType(obj(R"({"type":"1","user":{}})")), 0);

        const SearchHit group = hitOf(obj(R"({"type":2,"group":{"id":"group_9","headImage":"h"}})"));
        QVERIFY(!group.isUser);
        QCOMPARE(group.name, QStringLiteral("未知群聊"));
        QCOMPARE(group.id, QStringLiteral("group_9"));
        // id keeps the stored form "group_9", while displayId drops the prefix and leaves "9".
        QCOMPARE(group.displayId, QStringLiteral("9"));
        QCOMPARE(group.avatar, QStringLiteral("h"));
        QCOMPARE(group.vipBadge, QString());
    }

    void subtitle_data()
    {
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("subtitle");
        // The payload carries both phone and email, so the rows using it differ only in the search
        // text.
        const QByteArray phone = R"({"type":1,"user":{"id":8,"phone":"13800000000","email":"a@b.c"}})";
        QTest::newRow("phone exact") << "13800000000" << phone << "手机: 13800000000";
        // The search text is compared untrimmed: the same digits between spaces match nothing and
        // the line falls back to the id.
        QTest::newRow("phone with spaces") << " 13800000000 " << phone << "ID: 8";
        QTest::newRow("email exact") << "a@b.c" << phone << "邮箱: a@b.c";
        // The mark 666 replaces id 8 even though the user was searched for by that id.
        QTest::newRow("premium number first") << "8" << QByteArray(R"({"type":1,"user":{"id":8,"beautifulMark":"666"}})")
                                              << "ID: 666";
        QTest::newRow("group id without prefix") << "9" << QByteArray(R"({"type":2,"group":{"id":"group_9"}})")
                                                 << "ID: 9";
    }
    void subtitle()
    {
        QFETCH(QString, searchText);
        QFETCH(QByteArray, entry);
        QTEST(subtitleOf(hitOf(obj(entry)), searchText), "subtitle");
    }

    void noDataTipText()
    {
        // The search text appears when both flags are true. With the second one false, "42" is
        // ignored and the general prompt comes back.
        QCOMPARE(noDataTip(true, true, QStringLiteral("42")), QStringLiteral("未搜索到与'42'相关的用户/群聊"));
        QCOMPARE(noDataTip(false, false, QString()), QStringLiteral("搜索用户ID或靓号添加Kesto友/群"));
        QCOMPARE(noDataTip(true, false, QStringLiteral("42")), QStringLiteral("搜索用户ID或靓号添加Kesto友/群"));
    }

    void levelIcons_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QStringList>("icons");
        // The counts are ordered crown, sun, moon, star. 1, 2, 0, 3 gives six icons in that order,
        // with none for the zero.
        QTest::newRow("crown 1 sun 2 moon 0 star 3")
            << QList<int>{1, 2, 0, 3} << QStringList{"crown", "sun", "sun", "satr", "satr", "satr"};
        // A result that would be empty becomes a single star, so there is something to draw at
        // level zero.
        QTest::newRow("all 0 is one star") << QList<int>{0, 0, 0, 0} << QStringList{"satr"};
        QTest::newRow("negatives are none") << QList<int>{-1, 0, -4, 0} << QStringList{"satr"};
        // The single star is a fallback, not an extra: two moons with a star count of 0 stay two
        // icons.
        QTest::newRow("moons only") << QList<int>{0, 0, 2, 0} << QStringList{"moon", "moon"};
    }
    void levelIcons()
    {
        QFETCH(QList<int>, counts);
        // The counts are read by position, so a data row has to supply four of them.
        QTEST(add_friend_rows::levelIcons(counts[0], counts[1], counts[2], counts[3]), "icons");
    }

    void card_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<bool>("male");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("seed");
        // An empty map pins all defaults at once: male, level "1", the placeholder name and the
        // default seed.
        QTest::newRow("bare") << QByteArray("{}") << true << "1" << "Orvane用户" << kDefaultAvatarSeed;
        QTest::newRow("gender female") << QByteArray(R"({"gender":"female","avatarSeed":"s"})") << false << "1"
                                       << "Orvane用户" << "s";
        // sex is preferred to gender, so 1 beside "female" is still male. The numeric level 7
        // comes out as text.
        QTest::newRow("sex beats gender") << QByteArray(R"({"sex":1,"gender":"female","level":7})") << true << "7"
                                          << "Orvane用户" << kDefaultAvatarSeed;
        // sex 0 means not male, and userLevel serves when level is missing.
        QTest::newRow("sex 0") << QByteArray(R"({"sex":0,"userLevel":"3","name":"n"})") << false << "3" << "n"
                               << kDefaultAvatarSeed;
    }
    void card()
    {
        QFETCH(QByteArray, user);
        const TargetCard c = cardOf(obj(user));
        QTEST(c.male, "male");
        QTEST(c.level, "level");
        QTEST(c.name, "name");
        QTEST(c.seed, "seed");
    }

    // handlerType uses other numbers than the result: 1 becomes 2, 2 and 3 become 3, anything else
    // becomes 1. A numeric status is taken as it is, and handlerType is then ignored.
    void requestStatus_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("neither key") << QByteArray("{}") << 1;
        QTest::newRow("handlerType 1") << QByteArray(R"({"handlerType":1})") << 2;
        QTest::newRow("handlerType 2") << QByteArray(R"({"handlerType":2})") << 3;
        QTest::newRow("handlerType 3 as text") << QByteArray(R"({"handlerType":"3"})") << 3;
        QTest::newRow("handlerType other") << QByteArray(R"({"handlerType":9})") << 1;
        QTest::newRow("status text 2") << QByteArray(R"({"status":"2","handlerType":2})") << 2;
        // An unknown status is passed on, not folded into 1, which leaves requestSideOf to decide
        // what it shows.
        QTest::newRow("status unknown 4 carried") << QByteArray(R"({"status":4})") << 4;
        // "x" counts as absent, not as 0. Reading it as 0 would keep handlerType 1 from giving 2.
        QTest::newRow("status not a number falls to handler") << QByteArray(R"({"status":"x","handlerType":1})") << 2;
        QTest::newRow("status null falls to handler") << QByteArray(R"({"status":null,"handlerType":2})") << 3;
    }
    void requestStatus()
    {
        QFETCH(QByteArray, request);
        QTEST(add_friend_rows::requestStatus(obj(request)), "status");
    }

    void requestSide_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("processing");
        QTest::addColumn<RequestSide>("side");
        QTest::newRow("received waiting") << 1 << false << false << RequestSide::approveReject;
        // Status 4 depends on the direction: a received request keeps its buttons, while a sent
        // one shows waiting and offers no recall.
        QTest::newRow("received unknown 4 keeps buttons") << 4 << false << false << RequestSide::approveReject;
        QTest::newRow("received processing") << 1 << false << true << RequestSide::spinner;
        // The processing flag matters only while the request is open; a settled status is shown
        // even if the flag is still set.
        QTest::newRow("agreed beats the spinner") << 2 << false << true << RequestSide::agreed;
        QTest::newRow("received rejected") << 3 << false << false << RequestSide::rejected;
        QTest::newRow("sent waiting") << 1 << true << false << RequestSide::recall;
        QTest::newRow("sent processing") << 1 << true << true << RequestSide::spinner;
        QTest::newRow("sent unknown 4 waits without recall") << 4 << true << false << RequestSide::waiting;
        QTest::newRow("sent agreed") << 2 << true << false << RequestSide::agreed;
    }
    void requestSide()
    {
        QFETCH(int, status);
        QFETCH(bool, sent);
        QFETCH(bool, processing);
        QTEST(requestSideOf(status, sent, processing), "side");
    }

    void requestRow()
    {
        // One request is read from both ends. The flag given to requestRowOf says whether the
        // account sent it, and so which half describes the other person. Ids come out as text,
        // whether they were 30 or "5".
        QJsonObject request = obj(R"({"id":7,"sendId":30,"recvId":"5","sendName":"甲","recvNickName":"乙"})");
        // Competes with recvNickName: the sent row has to show 乙, not "x".
        request.insert(QStringLiteral("recvName"), QStringLiteral("x"));
        request.insert(QStringLiteral("sendHeadImage"), QStringLiteral("http://a/p.png"));
        // An empty remark counts as missing, so each direction falls back to its own sentence.
        request.insert(QStringLiteral("remark"), QString());
        const RequestRow received = requestRowOf(request, false);
        QCOMPARE(received.requestId, QStringLiteral("7"));
        QCOMPARE(received.otherId, QStringLiteral("30"));
        QCOMPARE(received.name, QStringLiteral("甲"));
        QCOMPARE(received.avatar, QStringLiteral("http://a/p.png"));
        QCOMPARE(received.remark, QStringLiteral("对方请求添加您为好友"));
        const RequestRow sent = requestRowOf(request, true);
        QCOMPARE(sent.otherId, QStringLiteral("5"));
        QCOMPARE(sent.name, QStringLiteral("乙"));
        // Only the sender has a picture here. It must not be borrowed for the receiver, or the
        // account's own avatar would appear beside the other name.
        QCOMPARE(sent.avatar, QString());
        QCOMPARE(sent.remark, QStringLiteral("您请求添加对方为好友"));
        QCOMPARE(requestRowOf(QJsonObject(), true).name, QStringLiteral("未知用户"));
    }
};

QTEST_MAIN(TestAddFriendRows)
#include "test_add_friend_rows.moc"
