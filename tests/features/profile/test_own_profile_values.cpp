/*
 * Checks how a raw JSON profile becomes OwnProfileValues and what OwnProfileRules derives from
 * those values: tier badge, acceleration text, level icons and days to the next level. Most tests
 * go the whole way from JSON text through OwnProfileValues::of() to the rule, so lenient parsing
 * and the rule are tested together. The icon cap and the days are tested on the rules directly
 * with plain integers.
 */
#include "features/profile/models/own_profile_values.h"

#include <QJsonDocument>
#include <QTest>

using Icon = OwnProfileRules::LevelIcon;

// Lets a list of icons be a test data column. It has to stand at global scope, outside the unnamed
// namespace, and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(QList<Icon>)

namespace {

// Text that does not parse yields an empty object, which then gives the defaults instead of an
// error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestOwnProfileValues final : public QObject {
    Q_OBJECT

private slots:
    void defaultsWithoutAProfile()
    {
        // No profile and an empty one must give the same values, so a caller need not tell them
        // apart.
        for (const std::optional<QJsonObject> &profile : {std::optional<QJsonObject>(), std::optional(QJsonObject())}) {
            const OwnProfileValues v = OwnProfileValues::of(profile);
            QCOMPARE(v.nickname, QStringLiteral("未设置昵称"));
            // The id has no placeholder text: it stays empty, while the nickname gets one.
            QCOMPARE(v.shownId, QString());
            QCOMPARE(v.userLevel, 1);
            QCOMPARE(v.memberLevel, 0);
            QVERIFY(!v.premiumNumber);
        }
    }

    // The keys in their order of preference, numbers taken as text where the card shows text.
    void keysInOrder()
    {
        // Both keys of a pair are present, so the result shows which one wins: nickName over
        // userName, headImage over avatar, headImageAccessory over accessory, userId over id. The
        // number 8 comes out as the text "8". The level has only its second key, "level", to read
        // from.
        const OwnProfileValues v = OwnProfileValues::of(json(R"({"userName":"u","nickName":"小明","avatar":"a.png",
            "headImage":"h.png","accessory":"f2","headImageAccessory":"f1","id":7,"userId":8,"level":4})"));
        QCOMPARE(v.nickname, QStringLiteral("小明"));
        QCOMPARE(v.avatar, QStringLiteral("h.png"));
        QCOMPARE(v.avatarFrame, QStringLiteral("f1"));
        QCOMPARE(v.shownId, QStringLiteral("8"));
        QCOMPARE(v.userLevel, 4);
        // Without nickName the userName is used, and beautifulMark goes before userId as the shown
        // id.
        const OwnProfileValues w = OwnProfileValues::of(json(R"({"userName":"u","beautifulMark":"888888","userId":8})"));
        QCOMPARE(w.nickname, QStringLiteral("u"));
        QCOMPARE(w.shownId, QStringLiteral("888888"));
    }

    void premiumNumberFlag_data()
    {
        // The column holds raw JSON text because the type matters here: 1, "1" and true are
        // different values that must all count as set.
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("premium");
        QTest::newRow("1") << QByteArray(R"({"isBfType":1})") << true;
        QTest::newRow("\"1\"") << QByteArray(R"({"isBfType":"1"})") << true;
        QTest::newRow("TRUE") << QByteArray(R"({"isBfType":"TRUE"})") << true;
        QTest::newRow("true") << QByteArray(R"({"isBfType":true})") << true;
        QTest::newRow("0") << QByteArray(R"({"isBfType":0})") << false;
        QTest::newRow("\"0\"") << QByteArray(R"({"isBfType":"0"})") << false;
        QTest::newRow("absent") << QByteArray("{}") << false;
    }
    void premiumNumberFlag()
    {
        QFETCH(QByteArray, profile);
        QFETCH(bool, premium);
        // A QByteArray ends in a null byte, so its data can be handed to json() as a C string.
        QCOMPARE(OwnProfileValues::of(json(profile.constData())).premiumNumber, premium);
    }

    void tierFromMemberLevel_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("acceleration");
        const QString vip = QStringLiteral("\u26A1\uFE0F VIP用户3倍加速中");
        const QString plain = QStringLiteral("\u26A1\uFE0F 升级加速中");
        QTest::newRow("\"3\"") << QByteArray(R"({"memberLevel":"3"})") << QStringLiteral("zhizunvip") << vip;
        QTest::newRow("2") << QByteArray(R"({"memberLevel":2})") << QStringLiteral("svip") << vip;
        QTest::newRow("1") << QByteArray(R"({"memberLevel":1})") << QStringLiteral("vip") << vip;
        // Text that is no number counts as level 0, so it gives the same empty badge and plain
        // text as the row below.
        QTest::newRow("abc") << QByteArray(R"({"memberLevel":"abc"})") << QString() << plain;
        QTest::newRow("0") << QByteArray(R"({"memberLevel":0})") << QString() << plain;
    }
    void tierFromMemberLevel()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, badge);
        QFETCH(QString, acceleration);
        const int level = OwnProfileValues::of(json(profile.constData())).memberLevel;
        QCOMPARE(OwnProfileRules::tierBadge(level), badge);
        QCOMPARE(OwnProfileRules::accelerationText(level), acceleration);
    }

    void levelIcons_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QList<Icon>>("icons");
        // The counts unfold in the order crown, sun, moon, star: 1, 2, 0 and 3 give six icons. The
        // "2" given as text counts like a number.
        QTest::newRow("1 2 0 3") << QByteArray(R"({"levelCrownCount":1,"levelSunCount":"2","levelMoonCount":0,"levelStarCount":3})")
                                 << QList<Icon>{Icon::crown, Icon::sun, Icon::sun, Icon::star, Icon::star, Icon::star};
        // Nothing to draw gives a single star in place of an empty list; a count that is not a
        // number is treated as 0 and ends the same way.
        QTest::newRow("all 0") << QByteArray(R"({"levelCrownCount":0})") << QList<Icon>{Icon::star};
        QTest::newRow("not numbers") << QByteArray(R"({"levelSunCount":"many"})") << QList<Icon>{Icon::star};
    }
    void levelIcons()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QList<Icon>, icons);
        const OwnProfileValues v = OwnProfileValues::of(json(profile.constData()));
        QCOMPARE(OwnProfileRules::levelIcons(v.crowns, v.suns, v.moons, v.stars), icons);
    }

    // A count of a million draws the cap, crowns first.
    void levelIconsAreCapped()
    {
        // Three crowns come first and the suns use up the rest of the cap, so the five stars are
        // never reached and the last icon is a sun. The cap also keeps a huge count in a profile
        // from building a huge list.
        const QList<Icon> icons = OwnProfileRules::levelIcons(3, 1'000'000, 0, 5);
        QCOMPARE(icons.size(), OwnProfileRules::kMaxLevelIcons);
        QCOMPARE(icons.mid(0, 4), (QList<Icon>{Icon::crown, Icon::crown, Icon::crown, Icon::sun}));
        QCOMPARE(icons.last(), Icon::sun);
    }

    void daysToNextLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("days");
        // The days do not simply equal the level or run a fixed step ahead of it: 1 gives 2, 4
        // gives 4, 5 gives 5 and 10 gives 9.
        QTest::newRow("1") << 1 << 2;
        QTest::newRow("4") << 4 << 4;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("10") << 10 << 9;
    }
    void daysToNextLevel()
    {
        QFETCH(int, level);
        QFETCH(int, days);
        QCOMPARE(OwnProfileRules::daysToNextLevel(level), days);
    }
};

// The values and rules need no widgets, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestOwnProfileValues)
#include "test_own_profile_values.moc"
