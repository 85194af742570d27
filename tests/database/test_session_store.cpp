#include "core/database/message_store.h"
#include "core/database/session_store.h"
#include "db_test_support.h"
#include "support/rows.h"

#include <QTest>

namespace {

const QString kMe = QStringLiteral("5");

} // namespace

class TestSessionStore final : public QObject, private StoreFixture {
    Q_OBJECT

    std::optional<SessionFillRequest> update(const MessageEntity &m, bool unread = true)
    {
        return run(
            [=](SqlConnection &c) { return SessionStore::updateSessionOnMessage(c, kMe, m.sessionId, m, unread); });
    }

    std::optional<SessionEntity> session(const QString &key)
    {
        return run([key](SqlConnection &c) { return SessionStore::getSession(c, kMe, key); });
    }

    qint64 sessionCount()
    {
        return run([](SqlConnection &c) { return countRows<SessionsTable>(c); });
    }

private slots:
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    void preview_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("image") << "1" << "x" << "[图片]";
        QTest::newRow("file named") << "file" << R"({"name":"a.pdf"})" << "[文件] a.pdf";
        QTest::newRow("file not json") << "2" << "a.pdf" << "[文件]";
        QTest::newRow("file without name keeps the space") << "2" << "{}" << "[文件] ";
        QTest::newRow("voice") << "3" << "{}" << "[语音]";
        QTest::newRow("card") << "5" << R"({"nickName":"阿明"})" << "[个人名片] 阿明";
        QTest::newRow("record") << "23" << R"({"title":"聊天记录"})" << "[聊天记录] 聊天记录";
        QTest::newRow("call") << "act_rt_video" << "" << "[视频通话]";
        QTest::newRow("recall with text") << "10" << "对方撤回了一条消息" << "对方撤回了一条消息";
        QTest::newRow("recall bare id") << "recall" << "m123" << "撤回了一条消息";
        QTest::newRow("text") << "0" << " hi " << " hi ";
        QTest::newRow("system object") << "50" << R"({"text":"封禁"})" << "封禁";
        QTest::newRow("system empty object") << "system" << R"({"x":1})" << "[系统消息]";
        QTest::newRow("system plain") << "55" << "plain" << "plain";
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

    void existingRowUpdates()
    {
        update(rows::message(kMe, "m1", "p2p_5_9", {.content = "first", .timestamp = 1000, .seqNo = 10}));
        update(rows::message(kMe, "m0", "p2p_5_9", {.content = "older", .timestamp = 500, .seqNo = 12}));
        auto s = session("p2p_5_9");
        QCOMPARE(*s->lastMessage, QStringLiteral("first"));
        QCOMPARE(s->unreadCount, qint64(2));
        QCOMPARE(s->lastSeqNo, OptInt(12));

        update(rows::message(kMe, "m2", "p2p_5_9", {.content = "same time", .timestamp = 1000, .seqNo = 9}), false);
        s = session("p2p_5_9");
        QCOMPARE(*s->lastMessage, QStringLiteral("same time"));
        QCOMPARE(*s->lastMessageId, QStringLiteral("m2"));
        QCOMPARE(s->lastSeqNo, OptInt(12));
        QCOMPARE(s->unreadCount, qint64(2));
        update(rows::message(kMe, "m3", "p2p_5_9", {.content = "no seq", .timestamp = 2000, .seqNo = 0}), false);
        QCOMPARE(session("p2p_5_9")->lastSeqNo, OptInt(12));
    }

    void newRows_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("fill");
        QTest::newRow("stranger") << "p2p_5_9" << "9" << "hi" << true << "用户 9" << "9" << true;
        QTest::newRow("sender 0 takes the id's peer") << "p2p_5_9" << "0" << "hi" << true << "用户 9" << "9" << true;
        QTest::newRow("invalid target") << "p2p_0" << "0" << "hi" << false << "" << "" << false;
        QTest::newRow("group without row") << "group_3" << "9" << "hi" << true << "群聊" << "3" << false;
        QTest::newRow("friendship ended") << "p2p_5_9" << "9" << "你们的好友关系已解除" << false << "" << "" << false;
        QTest::newRow("system notices") << "system_notification" << "0" << "n" << true << "系统通知" << "0" << false;
    }
    void newRows()
    {
        QFETCH(QString, sessionId);
        QFETCH(QString, sender);
        QFETCH(QString, content);
        QFETCH(bool, created);
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(bool, fill);
        const auto request
            = update(rows::message(kMe, "m1", sessionId, {.sendId = sender, .content = content, .seqNo = 3}));
        QCOMPARE(sessionCount(), qint64(created ? 1 : 0));
        QCOMPARE(request.has_value(), fill);
        if (!created)
            return;
        const auto s = session(sessionId);
        QCOMPARE(s->name, name);
        QCOMPARE(*s->targetId, target);
        QCOMPARE(s->unreadCount, qint64(1));
        if (fill)
            QCOMPARE(*request, (SessionFillRequest{kMe, target, sessionId}));
    }

    void newRowNamedFromFriendOrCache()
    {
        run([](SqlConnection &c) {
            rows::insert(c, rows::friendRow(kMe, "9", {.showNickName = "备注名"}));
            insertRow<UsersTable>(c, UsersCompanion::insert(QStringLiteral("7"), QStringLiteral("缓存"), QStringLiteral("a.png")));
        });
        QVERIFY(!update(rows::message(kMe, "m1", "p2p_5_9")));
        QCOMPARE(session("p2p_5_9")->name, QStringLiteral("备注名"));
        QVERIFY(!update(rows::message(kMe, "m2", "p2p_5_7", {.sendId = "7"})));
        QCOMPARE(session("p2p_5_7")->avatar, QStringLiteral("a.png"));
    }

    void repair()
    {
        run([](SqlConnection &c) {
            for (const auto &[sid, name, target, preview] :
                 std::vector<std::tuple<QString, QString, QString, QString>>{
                     {"p2p_5_9", "甲", "9", " [消息] "}, {"p2p_5_8", "用户", "8", "x"},
                     {"p2p_5_7", "乙", "0", "x"}, {"p2p_5_6", "丙", "6", "[消息]"}}) {
                SessionsCompanion s = SessionsCompanion::insert(sid, name, "a.png", 1, 100);
                s.userId = kMe;
                s.targetId = target;
                s.lastMessageContent = preview;
                insertRow<SessionsTable>(c, s);
            }
            MessageStore::saveMessage(
                c,
                rows::message(kMe, "m1", "p2p_5_9", {.type = "2", .content = R"({"name":"f.txt"})", .timestamp = 100}));
        });
        LogCapture log;
        const auto fills = run([](SqlConnection &c) { return SessionStore::repairSessionPreviews(c, kMe); });
        QCOMPARE(log.count("Error"), 0);
        QVERIFY(fills.empty());
        QCOMPARE(sessionCount(), qint64(2));
        QCOMPARE(*session("p2p_5_9")->lastMessageContent, QStringLiteral("[文件] f.txt"));
        QCOMPARE(*session("p2p_5_6")->lastMessageContent, QStringLiteral("[消息]"));
    }

    void fillPeer_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("peer");
        QTest::newRow("plain target") << "9" << "p2p_5_9" << "9";
        QTest::newRow("p2p target") << "p2p_5_9" << "x" << "9";
        QTest::newRow("from session id") << "" << "p2p_9_5" << "9";
        QTest::newRow("zero") << "0" << "p2p_0" << "";
        QTest::newRow("bad p2p") << "p2p_9" << "" << "";
    }
    void fillPeer()
    {
        QFETCH(QString, target);
        QFETCH(QString, sessionId);
        QFETCH(QString, peer);
        QCOMPARE(SessionStore::fillPeerId(kMe, target, sessionId), peer);
    }
};

QTEST_GUILESS_MAIN(TestSessionStore)
#include "test_session_store.moc"
