/*
 * Feeds literal JSON to the functions of UserProfileRules and compares what comes back, with no
 * page, service or database involved. A slot whose name ends in _data fills a table, and the slot
 * of the same name then runs once per row, taking the columns by name through QFETCH. The
 * remaining slots hold their inputs inline. No state passes from one slot to the next, so their
 * order does not matter.
 */
#include "features/profile/models/user_profile_rules.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object instead of
// an error, so a typo in a literal behaves like a profile without keys.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// The pictures travel as a string that itself holds a JSON array, not as an array value; a null
// QString makes a post with an empty text there.
QJsonObject post(const QString &pictures)
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("invitationVp"), pictures}};
}

} // namespace

class TestUserProfileRules final : public QObject {
    Q_OBJECT

private slots:
    // Null is never written, an empty text only where the key is missing, the rest overwrites;
    // "data", "user" and "friend" fold in that order.
    void safeMerge_data()
    {
        // Column names and types must match the QFETCH calls in safeMerge(), as Qt Test looks them
        // up by name at run time.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("null kept out") << QByteArray(R"({"nickName":"a","data":{"nickName":null}})")
                                       << QByteArray(R"({"nickName":"a"})");
        // The two empty texts take different ways: nickName already holds "a" and keeps it, while
        // signature has no value yet and is written as "".
        QTest::newRow("empty only when missing") << QByteArray(R"({"nickName":"a","data":{"nickName":"","signature":""}})")
                                                 << QByteArray(R"({"nickName":"a","signature":""})");
        QTest::newRow("others overwrite") << QByteArray(R"({"nickName":"a","data":{"nickName":"b","sex":1}})")
                                          << QByteArray(R"({"nickName":"b","sex":1})");
        // All three maps carry the same key, so the result names the last one folded: "d", then
        // "u", then "f".
        QTest::newRow("in order") << QByteArray(R"({"data":{"nickName":"d"},"user":{"nickName":"u"},"friend":{"nickName":"f"}})")
                                  << QByteArray(R"({"nickName":"f"})");
        // A "user" that is plain text has no fields to fold, so nickName stays "a".
        QTest::newRow("not a map") << QByteArray(R"({"nickName":"a","user":"x"})") << QByteArray(R"({"nickName":"a"})");
    }
    void safeMerge()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, expected);
        QJsonObject merged = UserProfileRules::mergedProfile(json(reply));
        // The nested maps are taken out before comparing, so the expected column lists just the
        // folded fields and the test leaves open whether mergedProfile() keeps the maps.
        for (const char *nested : {"data", "user", "friend"})
            merged.remove(QLatin1String(nested));
        QCOMPARE(merged, json(expected));
    }

    void friendRowOverrides()
    {
        // Every starting value differs from what the row brings, so a field that was not
        // overridden would show up in the checks.
        QJsonObject profile = json(R"({"vipStatus":0,"memberLevel":0,"isBfType":0,"beautifulMark":"1"})");
        FriendEntity row;
        row.vipStatus = 2;
        row.isBfType = 1;
        row.beautifulMark = QStringLiteral("888888");
        UserProfileRules::applyFriendRow(profile, row);
        // The row's single vipStatus of 2 has to land in both memberLevel and vipStatus.
        QCOMPARE(profile.value(QLatin1String("memberLevel")).toInt(), 2);
        QCOMPARE(profile.value(QLatin1String("vipStatus")).toInt(), 2);
        QCOMPARE(profile.value(QLatin1String("isBfType")).toInt(), 1);
        QCOMPARE(profile.value(QLatin1String("beautifulMark")).toString(), QStringLiteral("888888"));
    }

    void shownValues()
    {
        // The id is a JSON number on purpose: targetId() must return it as the text "7".
        const QJsonObject p = json(R"({"remarkNickName":"老王","nickName":"王","id":7,"beautifulMark":"","signature":""})");
        // The flag chooses between the remark and the nickname when both are there; without either
        // name the loading text stands in.
        QCOMPARE(UserProfileRules::shownName(p, true), QStringLiteral("老王"));
        QCOMPARE(UserProfileRules::shownName(p, false), QStringLiteral("王"));
        QCOMPARE(UserProfileRules::shownName(QJsonObject(), false), QStringLiteral("加载中..."));
        // A signature that is present but empty stays empty; the placeholder sentence is for a
        // profile that lacks the key.
        QCOMPARE(UserProfileRules::signatureText(p), QString());
        QCOMPARE(UserProfileRules::signatureText(QJsonObject()), QStringLiteral("TA还没有个性签名"));
        // The profile's own id wins over the one handed in, which serves when the profile has
        // none, as in the next check.
        QCOMPARE(UserProfileRules::targetId(p, QStringLiteral("9")), QStringLiteral("7"));
        QCOMPARE(UserProfileRules::targetId(QJsonObject(), QStringLiteral("9")), QStringLiteral("9"));
        // An empty beautifulMark counts as no mark, so the given id is shown; "666" replaces it.
        QCOMPARE(UserProfileRules::shownId(p, QStringLiteral("7")), QStringLiteral("7"));
        QCOMPARE(UserProfileRules::shownId(json(R"({"beautifulMark":"666"})"), QStringLiteral("7")), QStringLiteral("666"));
    }

    void vipLevel_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<int>("level");
        // The name contains both level words and must give 3, so finding "SVIP" in it may not
        // settle the level at 2.
        QTest::newRow("both names") << QByteArray(R"({"memberLevelName":"至尊SVIP"})") << 3;
        QTest::newRow("SVIP") << QByteArray(R"({"memberLevelName":"SVIP会员"})") << 2;
        // A numeric memberLevel is decisive even when the name beside it speaks of another level.
        QTest::newRow("number wins") << QByteArray(R"({"memberLevel":2,"memberLevelName":"至尊"})") << 2;
        // The status may arrive as text; "1" has to read as level 1.
        QTest::newRow("vipStatus text") << QByteArray(R"({"vipStatus":"1"})") << 1;
        QTest::newRow("nothing") << QByteArray("{}") << 0;
    }
    void vipLevel()
    {
        QFETCH(QByteArray, profile);
        QFETCH(int, level);
        QCOMPARE(UserProfileRules::vipLevel(json(profile)), level);
    }

    void strip_data()
    {
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("self") << true << false << QByteArray("{}") << true;
        // A stranger needs a real JSON true: both 1 and the text "true" are refused.
        QTest::newRow("stranger 1") << false << false << QByteArray(R"({"allowStrangerViewRecentTen":1})") << false;
        QTest::newRow("stranger \"true\"") << false << false << QByteArray(R"({"allowStrangerViewRecentTen":"true"})") << false;
        QTest::newRow("stranger true") << false << false << QByteArray(R"({"allowStrangerViewRecentTen":true})") << true;
        // For a friend the key is a prohibition, so the default turns round: the text "1" and a
        // missing key both allow, and a JSON true refuses.
        QTest::newRow("friend \"1\"") << false << true << QByteArray(R"({"noAllowHimLook":"1"})") << true;
        QTest::newRow("friend true") << false << true << QByteArray(R"({"noAllowHimLook":true})") << false;
        QTest::newRow("friend absent") << false << true << QByteArray("{}") << true;
    }
    void strip()
    {
        QFETCH(bool, isSelf);
        QFETCH(bool, isFriend);
        QFETCH(QByteArray, profile);
        QFETCH(bool, allowed);
        QCOMPARE(UserProfileRules::stripAllowed(isSelf, isFriend, json(profile)), allowed);
    }

    // Four of ten posts, the first picture of each, a post without pictures skipped; a video's
    // still asked for by its case-sensitive suffix.
    void stripPictures()
    {
        QJsonArray ten;
        // The post without pictures must not use up one of the four places: the result still holds
        // four addresses, a, b, p0 and p1.
        ten.append(post(QString()));
        // Covers three things at once: the spaces around the address are trimmed, the second
        // picture is ignored, and the .mp4 suffix adds the snapshot query.
        ten.append(post(QStringLiteral("[\" https://cdn.test/a.mp4 \",\"https://cdn.test/a2.jpg\"]")));
        ten.append(post(QStringLiteral("[\"https://cdn.test/b.MP4\"]")));
        // Adds p0 to p7, so ten posts have pictures and the result has to stop at p1.
        for (int i = 0; i < 8; ++i)
            ten.append(post(QStringLiteral("[\"https://cdn.test/p%1.jpg\"]").arg(i)));
        QCOMPARE(UserProfileRules::stripPictures(ten),
                 (QStringList{QStringLiteral("https://cdn.test/a.mp4?x-oss-process=video/snapshot,t_10,f_jpg"),
                              QStringLiteral("https://cdn.test/b.MP4"), QStringLiteral("https://cdn.test/p0.jpg"),
                              QStringLiteral("https://cdn.test/p1.jpg")}));
    }

    void sessionAndCodes()
    {
        // The two ids are put in order whichever way they are passed: 100 and 1 give p2p_1_100.
        QCOMPARE(UserProfileRules::privateSessionId(QStringLiteral("100"), QStringLiteral("1")),
                 std::optional<QString>(QStringLiteral("p2p_1_100")));
        // An id must be a plain positive number. Text with a query tail, zero and an empty own id
        // each give no session id at all, not a malformed one.
        QCOMPARE(UserProfileRules::privateSessionId(QStringLiteral("100"), QStringLiteral("5&isSelf=true")), std::nullopt);
        QCOMPARE(UserProfileRules::privateSessionId(QStringLiteral("100"), QStringLiteral("0")), std::nullopt);
        QCOMPARE(UserProfileRules::privateSessionId(QString(), QStringLiteral("7")), std::nullopt);
        // The code "2" makes an account official; a text that merely reads like an official name
        // does not.
        QVERIFY(UserProfileRules::isOfficial(QStringLiteral("2")));
        QVERIFY(!UserProfileRules::isOfficial(QStringLiteral("官方客服")));
        // A known source such as 3 passes through, while 9 and 0 fall back to 1.
        QCOMPARE(UserProfileRules::addFriendSource(3), 3);
        QCOMPARE(UserProfileRules::addFriendSource(9), 1);
        QCOMPARE(UserProfileRules::addFriendSource(0), 1);
    }
};

// These rules need no window, so a QCoreApplication is enough. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestUserProfileRules)
#include "test_user_profile_rules.moc"
