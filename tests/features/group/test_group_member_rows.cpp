/*
 * Checks how a group member's JSON from the service turns into a stored row, and how a stored row
 * turns back into the JSON map the pages hold. Most cases are table driven: a _data slot lists the
 * inputs and the slot of the same name runs once for each row of that table. The user id and group
 * id are passed to fromServer beside the JSON, because the row is kept per user and group. The
 * last test goes the other way, through memberMap and idOf.
 */
#include "features/group/models/group_member_rows.h"
#include "support/manual_clock.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Text that does not parse gives an empty object, not an error, so a typo in a literal shows up as
// absent keys.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestGroupMemberRows final : public QObject {
    Q_OBJECT

private slots:
    // The same rule for every member flag, so the stored manager flag does
    // not depend on which page wrote the row.
    void flags_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("0") << QJsonValue(0) << false;
        // Texts are trimmed and compared without regard to case, so " True " counts as true.
        QTest::newRow("text true") << QJsonValue(QStringLiteral(" True ")) << true;
        QTest::newRow("text 1") << QJsonValue(QStringLiteral("1")) << true;
        QTest::newRow("text false") << QJsonValue(QStringLiteral("false")) << false;
        // A text that merely sounds affirmative stays false; of the texts tried here, "true" and
        // "1" pass.
        QTest::newRow("text yes") << QJsonValue(QStringLiteral("yes")) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        // Undefined stands for a key that is not there; flags() leaves the key out for this row.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void flags()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        QCOMPARE(GroupMemberRows::flag(value), expected);
        for (const char *key : {"isManager", "isMuted", "quit", "online"}) {
            QJsonObject member{{QStringLiteral("userId"), 9}};
            if (!value.isUndefined())
                member.insert(QLatin1String(key), value);
            const GroupMemberEntity row = GroupMemberRows::fromServer(member, QStringLiteral("me"), QStringLiteral("5"));
            // Picks the field that belongs to the key. Anything not named here falls through to
            // online, so a key added to the loop needs its own branch.
            const bool stored = QLatin1String(key) == QLatin1String("isManager") ? row.isManager
                : QLatin1String(key) == QLatin1String("isMuted")                 ? row.isMuted
                : QLatin1String(key) == QLatin1String("quit")                    ? row.quit
                                                                                 : row.online;
            QCOMPARE(stored, expected);
        }
    }

    void fields_data()
    {
        QTest::addColumn<QJsonObject>("member");
        QTest::addColumn<QString>("memberUserId");
        QTest::addColumn<QString>("showNickName");
        QTest::addColumn<QString>("headImage");
        QTest::addColumn<qint64>("vipStatus");
        // With both spellings present, userId beats id, showNickName beats nickname, headImage
        // beats avatar and memberLevel beats vipStatus. Types are converted too: the number 7
        // becomes "7" and the text "2" becomes 2.
        QTest::newRow("primary keys") << obj(R"({"userId":7,"id":8,"showNickName":"甲","nickname":"乙",
            "headImage":"h","avatar":"a","memberLevel":"2","vipStatus":1})")
                                      << "7" << "甲" << "h" << qint64(2);
        QTest::newRow("fallbacks") << obj(R"({"id":"8","nickName":"丙","headImageThumb":"t","vipStatus":3})") << "8"
                                   << "丙" << "t" << qint64(3);
        QTest::newRow("user name, avatar") << obj(R"({"userId":1,"userName":"丁","avatar":"a"})") << "1" << "丁" << "a"
                                           << qint64(0);
        // A name that is present but empty is kept; the default 成员 is for a member with no name
        // key, as in the next row.
        QTest::newRow("empty name is kept") << obj(R"({"userId":1,"showNickName":""})") << "1" << "" << ""
                                            << qint64(0);
        // "gold" is no number, so the level ends as 0.
        QTest::newRow("nothing") << obj(R"({"memberLevel":"gold"})") << "" << "成员" << "" << qint64(0);
    }
    void fields()
    {
        QFETCH(QJsonObject, member);
        QFETCH(QString, memberUserId);
        QFETCH(QString, showNickName);
        QFETCH(QString, headImage);
        QFETCH(qint64, vipStatus);
        // The clock must exist before fromServer runs, since updatedAt is compared with it exactly
        // below.
        ManualClock clock;
        const GroupMemberEntity row = GroupMemberRows::fromServer(member, QStringLiteral("me"), QStringLiteral("5"));
        QCOMPARE(row.userId, QStringLiteral("me"));
        QCOMPARE(row.groupId, QStringLiteral("5"));
        QCOMPARE(row.memberUserId, memberUserId);
        QCOMPARE(row.showNickName, showNickName);
        QCOMPARE(row.headImage, headImage);
        QCOMPARE(row.vipStatus, vipStatus);
        QCOMPARE(row.updatedAt, clock.now());
    }

    void optionalTextsAndNumbers()
    {
        const GroupMemberEntity bare = GroupMemberRows::fromServer(obj(R"({"userId":1})"), {}, {});
        QCOMPARE(bare.remarkNickName, std::nullopt);
        QCOMPARE(bare.remarkGroupName, std::nullopt);
        QCOMPARE(bare.companyName, std::nullopt);
        QCOMPARE(bare.version, qint64(0));
        const GroupMemberEntity full = GroupMemberRows::fromServer(
            obj(R"({"userId":1,"remarkNickName":"","remarkGroupName":"r","showGroupName":"s","isBfType":"1","version":"12"})"),
            {}, {});
        // An empty remark is a set value, while an absent one is nullopt. Qt treats null and empty
        // strings as equal, so this proves only that a value is present and has no characters.
        QCOMPARE(full.remarkNickName, std::optional<QString>(QString()));
        QCOMPARE(full.remarkGroupName, std::optional<QString>(QStringLiteral("r")));
        QCOMPARE(full.showGroupName, QStringLiteral("s"));
        QCOMPARE(full.isBfType, qint64(1));
        QCOMPARE(full.version, qint64(12));
    }

    // A stored row gives the map the pages hold: booleans as booleans, both id and avatar keys.
    void memberMapOfRow()
    {
        // Fields not set here keep the entity's defaults, which is where the false quit and the
        // null remark below come from.
        GroupMemberEntity row;
        row.memberUserId = QStringLiteral("42");
        row.showNickName = QStringLiteral("甲");
        row.headImage = QStringLiteral("http://h/a.png");
        row.isManager = true;
        const QJsonObject m = GroupMemberRows::memberMap(row);
        QCOMPARE(m.value(QLatin1String("userId")), QJsonValue(QStringLiteral("42")));
        QCOMPARE(m.value(QLatin1String("id")), QJsonValue(QStringLiteral("42")));
        QCOMPARE(m.value(QLatin1String("avatar")), QJsonValue(QStringLiteral("http://h/a.png")));
        QCOMPARE(m.value(QLatin1String("isManager")), QJsonValue(true));
        QCOMPARE(m.value(QLatin1String("quit")), QJsonValue(false));
        // isNull is false for an absent key, so the map must hold the key with a JSON null.
        QVERIFY(m.value(QLatin1String("remarkNickName")).isNull());
        QCOMPARE(GroupMemberRows::idOf(m), QStringLiteral("42"));
        // Without userId the id key is used, and a number comes back as text.
        QCOMPARE(GroupMemberRows::idOf(obj(R"({"id":7})")), QStringLiteral("7"));
    }
};

QTEST_MAIN(TestGroupMemberRows)
#include "test_group_member_rows.moc"
