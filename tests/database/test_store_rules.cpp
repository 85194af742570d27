/*
 * Table-driven checks of the stores' static functions. Each slot ending in _data declares typed
 * columns and adds rows, and Qt Test then runs the slot of the same base name once per row, where
 * QFETCH reads the columns by name. A column's name and type must therefore agree in both slots.
 * Expected values are written out in full, so a changed label or rule shows up as a failing row
 * with its own name.
 */
#include "core/database/contact_store.h"
#include "core/database/conversation_store.h"
#include "core/database/message_store.h"
#include "core/database/session_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("5");

// Parses a fixture and ends the process if it is malformed. Without that check two broken texts
// would both become empty objects and compare as equal.
QJsonObject obj(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", qPrintable(json));
    return doc.object();
}

} // namespace

// What the stores decide from values alone: previews, conversation ids, friend
// rows read from JSON and invitation cards merged. No store is opened.
class TestStoreRules final : public QObject {
    Q_OBJECT

private slots:
    // ---- conversations

    void preview_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("image") << "1" << "x" << "[图片]";
        QTest::newRow("file named") << "file" << R"({"name":"a.pdf"})" << "[文件] a.pdf";
        QTest::newRow("file name with a right-to-left override")
            << "file" << R"({"name":"invoice\u202efdp.exe"})" << "[文件] invoicefdp.exe";
        QTest::newRow("card name with isolates") << "5" << R"({"nickName":"\u2067ab\u2069c\u200f"})"
                                                 << "[个人名片] abc";
        // Content that is not JSON gives the bare label, whereas the next row, a valid object
        // without a name, gives the label plus its separating space.
        QTest::newRow("file not json") << "2" << "a.pdf" << "[文件]";
        QTest::newRow("file without name keeps the space") << "2" << "{}" << "[文件] ";
        QTest::newRow("voice") << "3" << "{}" << "[语音]";
        QTest::newRow("card") << "5" << R"({"nickName":"阿明"})" << "[个人名片] 阿明";
        QTest::newRow("record") << "23" << R"({"title":"聊天记录"})" << "[聊天记录] 聊天记录";
        QTest::newRow("call") << "act_rt_video" << "" << "[视频通话]";
        QTest::newRow("recall with text") << "10" << "对方撤回了一条消息" << "对方撤回了一条消息";
        // Recall content is not always shown as it is: the sentence in the row above passes
        // through, but a bare id is replaced by a fixed text.
        QTest::newRow("recall bare id") << "recall" << "m123" << "撤回了一条消息";
        QTest::newRow("text") << "0" << " hi " << " hi ";
        QTest::newRow("system object") << "50" << R"({"text":"封禁"})" << "封禁";
        // An object without a usable text field falls back to the label, so raw JSON does not
        // reach the list. Plain content, as in the next row, is kept.
        QTest::newRow("system empty object") << "system" << R"({"x":1})" << "[系统消息]";
        QTest::newRow("system plain") << "55" << "plain" << "plain";
        // Surrounding blanks do not prevent the content from being read as an object, and text
        // takes precedence over msg. Blanks around plain text survive, as the last row shows.
        QTest::newRow("other object") << "99" << R"( {"msg":"m","text":"t"} )" << "t";
        QTest::newRow("other list") << "99" << "[1]" << "[消息]";
        QTest::newRow("other plain keeps blanks") << "99" << " plain " << " plain ";
    }
    void preview()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QCOMPARE(SessionStore::formatMessagePreview(type, content), expected);
    }

    void previewBound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The bound is measured in UTF-16 units, as QString counts them. The rows are built
        // relative to it, so most of them follow when the constant changes.
        const qsizetype bound = SessionStore::kPreviewMaxLength;
        const QString a(bound, u'a');
        const QString grinning = QString::fromUtf8("\xF0\x9F\x98\x80");
        // Four-byte UTF-8 sequences become two UTF-16 units and three-byte ones a single unit.
        // That makes grinning 2 units long, family 8 and flag 4, which the offsets in the rows
        // below depend on.
        const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
        const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3");
        const QString acute = QString(QChar(0x0301));
        const QString vs17 = QString::fromUcs4(U"\U000E0100");
        QTest::newRow("short") << QStringLiteral("hi") << QStringLiteral("hi");
        QTest::newRow("exactly the bound") << a << a;
        QTest::newRow("one over") << a + u'b' << a;
        QTest::newRow("huge") << QString(4 * 1024 * 1024, u'x') << QString(bound, u'x');
        // The pair would take up units bound - 1 and bound, counted from zero, so the cut falls
        // inside it. It is dropped whole, and the result is one unit shorter than the bound.
        QTest::newRow("pair across the cut") << a.left(bound - 1) + grinning + u'b' << a.left(bound - 1);
        QTest::newRow("pair ending at the cut") << a.left(bound - 2) + grinning + u'b' << a.left(bound - 2) + grinning;
        // The text reaches bound + 3 before the final b, so the cut lands inside the joined
        // sequence. All 8 units go, not just the part past the bound, leaving bound - 5.
        QTest::newRow("joined emoji across the cut") << a.left(bound - 5) + family + u'b' << a.left(bound - 5);
        // The cut falls between the two halves of the flag, on a valid pair boundary. Keeping
        // surrogates intact is therefore not enough: the half that fits must go too.
        QTest::newRow("flag across the cut") << a.left(bound - 2) + flag << a.left(bound - 2);
        // The whole text is one visible character, so backing up to its start would leave nothing.
        // The cut goes through the marks instead. The row needs a bound of at most 301, the length
        // of its input.
        QTest::newRow("marks beyond the bound") << u'e' + acute.repeated(300) << u'e' + acute.repeated(bound - 1);
        // Each mark here is a surrogate pair, so even this fallback may not split one. With an
        // even bound the integer division leaves the result one unit short of it.
        QTest::newRow("wide marks beyond the bound") << u'e' + vs17.repeated(150) << u'e' + vs17.repeated((bound - 1) / 2);
    }
    void previewBound()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SessionStore::boundedPreview(text), expected);
        // Type "0" is plain text, so the formatter must give the same bounded result as the direct
        // call.
        QCOMPARE(SessionStore::formatMessagePreview(QStringLiteral("0"), text), expected);
    }

    void fillPeer_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("peer");
        // The target is used first, either as a bare id or as a p2p id from which the side that is
        // not kMe is taken. The session id serves when the target is empty, and there the peer may
        // stand on either side.
        QTest::newRow("plain target") << "9" << "p2p_5_9" << "9";
        QTest::newRow("p2p target") << "p2p_5_9" << "x" << "9";
        QTest::newRow("from session id") << "" << "p2p_9_5" << "9";
        QTest::newRow("zero") << "0" << "p2p_0" << "";
        // A p2p id with a single number does not say which side is the peer, so the result is
        // empty.
        QTest::newRow("bad p2p") << "p2p_9" << "" << "";
    }
    void fillPeer()
    {
        QFETCH(QString, target);
        QFETCH(QString, sessionId);
        QFETCH(QString, peer);
        QCOMPARE(SessionStore::fillPeerId(kMe, target, sessionId), peer);
    }

    void privateSessionId_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("expected");
        // Ids are ordered as numbers: 9 comes before 12, although "12" sorts before "9" as text.
        // Both participants thus arrive at the same id.
        QTest::newRow("smaller first") << "12" << "9" << "p2p_9_12";
        // Leading zeros vanish because the id is rebuilt from the parsed number.
        QTest::newRow("by value") << "5" << "007" << "p2p_5_7";
        // When either side is not a positive number there is nothing to order, and the peer is
        // appended unchanged.
        QTest::newRow("non-numeric peer") << "5" << "abc" << "p2p_abc";
        QTest::newRow("zero") << "5" << "0" << "p2p_0";
        QTest::newRow("no account") << "" << "9" << "p2p_9";
    }
    void privateSessionId()
    {
        QFETCH(QString, me);
        QFETCH(QString, peer);
        QFETCH(QString, expected);
        QCOMPARE(ConversationStore::privateSessionId(me, peer), expected);
    }

    // ---- friends from JSON

    void flagReading_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("boolean true") << QJsonValue(true) << true;
        QTest::newRow("integer 1") << QJsonValue(1) << true;
        QTest::newRow("text 1") << QJsonValue("1") << true;
        // Only true, 1 and "1" count as set in this table. The word "true" as text does not, nor
        // do other numbers, and 1.5 must not be truncated to 1.
        QTest::newRow("text true") << QJsonValue("true") << false;
        QTest::newRow("decimal 1.5") << QJsonValue(1.5) << false;
        QTest::newRow("integer 2") << QJsonValue(2) << false;
        QTest::newRow("null") << QJsonValue() << false;
    }
    void flagReading()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        const FriendEntity f = ContactStore::_parseFriendEntity(kMe, QJsonObject{{"isTop", value}}, std::nullopt);
        QCOMPARE(f.isTop, expected);
    }

    void mappingKeysAndDefaults()
    {
        // Both flags are set in the stored row, but the JSON below mentions only isBusy. This
        // separates a missing key, which keeps the stored value, from an explicit false, which
        // overrides it.
        FriendEntity stored;
        stored.online = true;
        stored.isBusy = true;
        const FriendEntity f = ContactStore::_parseFriendEntity(
            kMe,
            obj(R"({"friendId": 9, "id": null, "groupId": "x", "nickname": "Bo", "showNickname": "B",
                    "avatar": "b.png", "vipStatus": "2", "isBfType": "z", "isBusy": false})"),
            stored);
        QCOMPARE(f.userId, kMe);
        QCOMPARE(f.friendId, QStringLiteral("9"));
        // Unreadable numbers end differently by field: groupId "x" becomes no group, while
        // isBfType "z" becomes 0. The text "2" for vipStatus is still accepted as a number.
        QCOMPARE(f.groupId, std::nullopt);
        QCOMPARE(f.nickname, QStringLiteral("Bo"));
        QCOMPARE(f.showNickName, QStringLiteral("B"));
        QCOMPARE(f.headImage, QStringLiteral("b.png"));
        QCOMPARE(f.remarkNickName, std::nullopt);
        QCOMPARE(f.vipStatus, qint64(2));
        QCOMPARE(f.isBfType, qint64(0));
        QVERIFY(f.online); // absent: the stored row's
        QVERIFY(!f.isBusy); // present: the map's
        QVERIFY(f.updatedAt.isValid());

        // The group passed as an argument wins over the one in the JSON, 7 against 3, and the last
        // argument sets the special-care flag, which the JSON does not contain.
        const FriendEntity grouped =
            ContactStore::_parseFriendEntity(kMe, obj(R"({"id": "9", "groupId": 3})"), std::nullopt, 7, true);
        QCOMPARE(grouped.groupId, std::optional<qint64>(7));
        QVERIFY(grouped.isSpecialCare);
    }

    // ---- invitation cards

    void inviteMerge_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("expected"); // empty: the incoming card stays as it is
        QTest::newRow("withdrawn stays withdrawn")
            << R"({"id":1,"status":4,"inviteeStatus":1})" << R"({"id":1,"status":1,"inviteeStatus":1})"
            << R"({"id":1,"inviteeStatus":1,"status":4})";
        QTest::newRow("refused stays refused")
            << R"({"id":1,"status":3,"inviteeStatus":3})" << R"({"id":1,"status":1,"inviteeStatus":1})"
            << R"({"id":1,"inviteeStatus":3,"status":3})";
        // The stored acceptance (inviteeStatus 2) is carried into the incoming card, but status
        // stays 1 because that card needs approval and its adminStatus is still 1.
        QTest::newRow("accepted waits for the admin")
            << R"({"id":1,"status":1,"inviteeStatus":2})"
            << R"({"id":1,"status":1,"inviteeStatus":1,"adminStatus":1,"needAdminApprove":true})"
            << R"({"adminStatus":1,"id":1,"inviteeStatus":2,"needAdminApprove":true,"status":1})";
        // Neither card has status 2. It follows from the merge: the stored adminStatus 2 replaces
        // the incoming 1, and with inviteeStatus 2 both conditions are met.
        QTest::newRow("admin approval joins")
            << R"({"id":1,"status":1,"inviteeStatus":2,"adminStatus":2})"
            << R"({"id":1,"status":1,"inviteeStatus":2,"adminStatus":1,"needAdminApprove":true})"
            << R"({"adminStatus":2,"id":1,"inviteeStatus":2,"needAdminApprove":true,"status":2})";
        QTest::newRow("undecided store changes nothing")
            << R"({"id":1,"status":1})" << R"({"id":1,"status":0,"x":"y"})" << "";
    }
    void inviteMerge()
    {
        QFETCH(QString, stored);
        QFETCH(QString, incoming);
        QFETCH(QString, expected);
        const auto merged = MessageStore::mergeInviteCard(stored, incoming);
        // An empty expectation means the function must return no value at all, rather than a copy
        // of the incoming card.
        if (expected.isEmpty()) {
            QVERIFY(!merged);
            return;
        }
        QVERIFY(merged);
        // Comparing parsed objects makes key order and spacing irrelevant. The QVERIFY above
        // returns on failure, so an empty optional is not dereferenced here.
        QCOMPARE(obj(*merged), obj(expected));
    }
};

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestStoreRules)
#include "test_store_rules.moc"
