/*
 * Feeds hand-built {cmd, data} frames to the message intake of account kMe and compares the
 * outcome with the local store, the requests a fake service received, toasts, navigation and call
 * state. Most tests hand one frame to the inherited process() and then read rows back through
 * stored(), session() and page(). Tests about arrival order use openLink() instead, push several
 * frames through a real socket and wait in settleIntake(). History answers are held back on a
 * manual clock until answerHistory() advances it, so a test can look at the state while a repair
 * is still pending. init() and cleanup() install and remove the process-wide hooks around each
 * test.
 */
#include "intake_test_base.h"

#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/database/message_row_mapper.h"
#include "core/network/web_socket_manager.h"
#include "database/db_test_support.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_group_video_page.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/group/services/group_api_service.h"
#include "features/message/providers/group_top_message_notifier.h"
#include "features/message/services/message_intake.h"
#include "features/sync/services/sync_service.h"
#include "support/call_fixture.h"
#include "support/manual_clock.h"
#include "support/rest_fixture.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebSocket>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

using intaketest::kMe;

// Where the test's clock stands: the rules that ask the time read it there.
const qint64 kNow = 1710000000000;

// Text that is not JSON, or whose top level is not an object, comes back as an empty object
// without any error. A mistyped literal in a data row therefore turns into an empty frame, which
// can make a row that expects no change pass for the wrong reason.
QJsonObject obj(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Writes cmd as a JSON number. Rows that need cmd as text, as a word or with a fraction have to
// spell out the whole frame with obj().
QJsonObject frameOf(int cmd, const QJsonObject &data)
{
    QJsonObject f;
    f.insert(QStringLiteral("cmd"), cmd);
    f.insert(QStringLiteral("data"), data);
    return f;
}

// The system's time, which ids and stamps of new rows are taken from.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A stored message of the account, addressed to its conversation.
MessageEntity message(const QString &id, const QString &session, const QString &sender, const QString &content,
                      OptInt seq = std::nullopt)
{
    // isSelf follows from the sender, so a row stored with kMe as sender counts as an own message.
    // All rows built here share one timestamp, and without a seq the stored number stays null,
    // which the gap check has to treat differently from a known number.
    return rows::message(kMe, id, session,
                         {.sendId = sender, .recvId = session, .content = content, .timestamp = 1700000000000,
                          .isSelf = sender == kMe, .seqNo = seq});
}

// A private chat message of p2p_5_<peer>; sender kMe makes it an own message sent to peer.
QJsonObject chat(const QString &id, qint64 seqNo, const QString &sender = QStringLiteral("12"),
                 const QString &peer = QStringLiteral("12"))
{
    QJsonObject d;
    d.insert(QStringLiteral("messageId"), id);
    d.insert(QStringLiteral("sendId"), sender);
    // The receiver is the other end of the chat. An incoming message goes to kMe and ignores peer:
    // chat("b1", 1, "13") is sent by 13 to 5 and lands in p2p_5_13. Only with kMe as sender does
    // peer matter, and then the conversation comes from the receiver.
    d.insert(QStringLiteral("recvId"), sender == kMe ? peer : kMe);
    // The text is derived from the id, so a preview can be traced to its message: id m300 has the
    // text cm300.
    d.insert(QStringLiteral("content"), QStringLiteral("c") + id);
    // The time grows with the sequence number, 101 giving 1700000000101, so the highest number is
    // also the latest message and the conversation preview has one clear winner.
    d.insert(QStringLiteral("sendTime"), qint64(1700000000000) + seqNo);
    // Zero or a negative number leaves the key out altogether, which is a frame without a sequence
    // number rather than one numbered 0.
    if (seqNo > 0)
        d.insert(QStringLiteral("seqNo"), seqNo);
    return frameOf(3, d);
}

// An event of p2p_5_12: a recall (10) names its message in the content, a read mark (11) nothing.
QJsonObject eventFrame(int type, const QString &sender, const QString &content = {})
{
    // The frame carries neither an id nor a sequence number of its own. It can take part in
    // ordering only by its place among the frames that arrive, which is what the tests with
    // several frames in one push rely on.
    QJsonObject d;
    d.insert(QStringLiteral("type"), type);
    d.insert(QStringLiteral("sendId"), sender);
    d.insert(QStringLiteral("recvId"), sender == kMe ? QStringLiteral("12") : kMe);
    d.insert(QStringLiteral("content"), content);
    return frameOf(3, d);
}

// Filled by brace initialisation in the start-call hook, so the order of the fields must stay
// isHost, mode, sessionId, targetId. Swapping two of the strings would still compile and would mix
// up the values the call tests compare.
struct CallRecord {
    bool isHost = true;
    QString mode, sessionId, targetId;
};

} // namespace

// Qt Test runs each private slot as a test, calling it once for every row of the slot with the
// same name plus _data, and runs init() and cleanup() around each of those runs. The members above
// the slots live as long as the object, so init() has to reset them or one row's counts would leak
// into the next.
class TestMessageProcessing final : public IntakeTestBase {
    Q_OBJECT

    QList<CallRecord> calls;
    // How often the code under test asked the navigator to go back, counted by the pop handler
    // from init().
    int pops = 0;
    // Owned here, while WebSocketManager::installInstance() gets the bare pointer. The instance
    // must be taken back before this is reset, as cleanup() does, or the installed pointer would
    // dangle. It stays null in tests that do not call openLink().
    std::unique_ptr<WebSocketManager> link;
    // Counts frames the link delivered, not frames that were applied: it goes up before the intake
    // of the frame is even started. Waiting on it proves arrival alone.
    int framesIn = 0;
    // Run around the intake of each frame the link delivers.
    std::function<void()> beforeIntake;
    // Runs as soon as the detached intake call returns, at which point the frame may still be
    // waiting for the store or for a repair.
    std::function<void()> afterIntake;

    // A link to the fake service whose frames reach the intake as the session's subscription hands them over.
    void openLink()
    {
        rest->storeTokens(QStringLiteral("tok"), QStringLiteral("ref"));
        // Answers a text whose cmd is the number 0 with a cmd 0, code 200 reply and leaves every
        // other text unanswered. A text without cmd yields an undefined value, which does not
        // equal QJsonValue(0), so it gets no reply either.
        rest->service.setFrameHandler([](QWebSocket *client, const QString &text) {
            if (QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("cmd")) == QJsonValue(0))
                client->sendTextMessage(QStringLiteral(R"({"cmd":0,"code":200})"));
        });
        link = std::make_unique<WebSocketManager>(rest->service.wsUrl());
        WebSocketManager::installInstance(link.get());
        // Counts first, then runs the optional hooks around the intake. The count must come first
        // because tests wait on it to know that all frames are in while some are still being
        // worked on.
        connect(link.get(), &WebSocketManager::messageStream, this, [this](const QJsonObject &frame) {
            ++framesIn;
            if (beforeIntake)
                beforeIntake();
            // Started and not awaited, so the next frame can enter while this one is suspended.
            // Nothing in this lambda keeps frames in order; the order the tests check has to come
            // from the intake itself.
            runDetached(CurrentUserNotifier::_processMessage(frame), QStringLiteral("frame"));
            if (afterIntake)
                afterIntake();
        });
        runDetached(link->connect(), QStringLiteral("link"));
        QTRY_VERIFY(link->isConnected());
    }
    // Until the link delivered `frames` and every conversation applied what it got.
    void settleIntake(int frames)
    {
        // Arrival has to be waited for before the chains are looked at: before the first frame
        // comes in the number of chains is also zero, and the second wait would succeed at once
        // with nothing processed. The longer timeout is for pushes of up to 1,000 frames.
        QTRY_COMPARE_WITH_TIMEOUT(framesIn, frames, 10000);
        QVERIFY(testing::turnUntil([]() { return MessageIntake::activeChainCount() == 0; }));
        drain();
    }
    // Once the history of a gap has been asked for, lets its slow answer in.
    void answerHistory(int requests = 1)
    {
        // Waits until the request has reached the service, then moves the clock. The answer's
        // delay starts with the request, so advancing earlier would use up the time before there
        // was an answer to release. The argument is the total number of requests so far, not the
        // number of new ones.
        QTRY_COMPARE(rest->service.requestCount(QStringLiteral("/message/history")), requests);
        clock->advance(std::chrono::milliseconds(kHistoryDelayMs));
    }
    // Used both as the delay of the history answer and as the step answerHistory() advances the
    // clock by. If the two differed, the answer could stay locked behind the clock and the tests
    // that wait for it would time out.
    static constexpr int kHistoryDelayMs = 300;
    // The history of p2p_5_12 after the asked number up to upTo, answered once answerHistory() lets it.
    void serveHistory(qint64 upTo)
    {
        // Builds the list from the request itself. With afterSeqNo=100 and upTo=104 it returns
        // h101 to h104, stamped 1700000000101 and so on; with upTo=100 the loop does not run and
        // the list is empty. upTo is captured by value because the handler outlives this call.
        rest->service.on("GET", QStringLiteral("/message/history"), [upTo](const FakeRequest &r) {
            QJsonArray items;
            for (qint64 n = r.queryValue(QStringLiteral("afterSeqNo")).toLongLong() + 1; n <= upTo; ++n) {
                QJsonObject item;
                item.insert(QStringLiteral("messageId"), QStringLiteral("h%1").arg(n));
                item.insert(QStringLiteral("sendId"), 12);
                item.insert(QStringLiteral("content"), QStringLiteral("h"));
                item.insert(QStringLiteral("timestamp"), qint64(1700000000000) + n);
                item.insert(QStringLiteral("seqNo"), n);
                items.append(item);
            }
            return FakeResponse::envelope(200, items).withDelay(kHistoryDelayMs);
        });
    }

    [[nodiscard]] bool syncRequested() const
    {
        // Either endpoint counts as a sync, so tests need not know which of the two the sync
        // service picks. It looks at every request recorded so far; a test that checks twice has
        // to clear the log in between.
        return rest->service.requestCount(QStringLiteral("/home/sync")) + rest->service.requestCount(QStringLiteral("/home/bootstrap")) > 0;
    }
    [[nodiscard]] int groupFinds() const
    {
        // Matches the path by prefix, so a lookup with an unexpected group id is counted too and
        // cannot slip past a test that expects none.
        int n = 0;
        for (const FakeRequest &r : rest->service.requests())
            n += r.path.startsWith(QLatin1String("/group/find")) ? 1 : 0;
        return n;
    }
    // Looks under kMe whoever is signed in at the moment, so it can still tell what was written
    // for this account after a sign-out or a switch.
    std::optional<MessageEntity> stored(const QString &id) { return await(db->getMessageByMessageId(kMe, id)); }
    std::optional<SessionEntity> session(const QString &id) { return await(db->getSession(kMe, id)); }

private slots:
    void init()
    {
        // The store opens with the clock at kNow, the same value the call rows subtract their ages
        // from. A different start time would shift every invitation across the age limit.
        openStore(kNow);
        calls.clear();
        pops = 0;
        framesIn = 0;
        beforeIntake = {};
        afterIntake = {};
        // Records what a started call would have been given, so tests can check the arguments. The
        // lambda holds this object's pointer, which is why cleanup() clears the hook again.
        ChatPrivateVideoPage::setStartCallHook(
            [this](QWidget *, bool isHost, const QString &mode, const QString &sessionId, const QString &targetId) {
                calls.append({isHost, mode, sessionId, targetId});
            });
        ToastUtil::navigatorKey().setPopHandler([this]() {
            ++pops;
            return true;
        });
    }

    void cleanup()
    {
        // The intake is finished first, while the link, the hooks and the store it may still use
        // are all in place, and the store is closed last. Closing the store earlier would leave
        // running work without a database.
        finishIntake();
        if (link) {
            // The installed instance is replaced by null before the object behind it is destroyed,
            // so no code can reach the link through a stale pointer in between.
            link->close();
            WebSocketManager::installInstance(nullptr);
            link.reset();
        }
        CallPipManager::instance().close();
        // These hooks belong to process-wide objects and not to the test object. Left in place,
        // they would go on counting pops or reporting the page of an earlier row.
        ToastUtil::navigatorKey().setPopHandler({});
        ToastUtil::navigatorKey().setLocationReader({});
        ChatPrivateVideoPage::setStartCallHook({});
        closeStore();
    }

    // ---- chat messages

    void chatFrameBecomesMessageAndConversation_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<qint64>("unread");

        // The time comes in seconds and the ids as numbers. 1700000000 has to be stored as
        // 1700000000000, the same value the next row sends directly in milliseconds, so both units
        // lead to one stored form.
        QTest::newRow("from peer") << obj("{\"cmd\":3,\"data\":{\"sendId\":12,\"recvId\":5,\"content\":\"hi\",\"messageId\":\"m1\",\"sendTime\":1700000000}}")
                                   << "p2p_5_12" << false << qint64(1);
        // The sender is the account itself, so the peer is taken from recvId: 5 to 12 still gives
        // p2p_5_12. An own message must not raise the unread count.
        QTest::newRow("own echo") << obj("{\"cmd\":3,\"data\":{\"sendId\":\"5\",\"recvId\":\"12\",\"content\":\"hi\",\"messageId\":\"m1\",\"sendTime\":1700000000000}}")
                                  << "p2p_5_12" << true << qint64(0);
        // The same message under other key names, fromId, toId and id, with cmd and the time as
        // text. It must give the same row as the first case.
        QTest::newRow("cmd as text") << obj("{\"cmd\":\"3\",\"data\":{\"fromId\":\"12\",\"toId\":\"5\",\"content\":\"hi\",\"id\":\"m1\",\"sendTime\":\"1700000000\"}}")
                                     << "p2p_5_12" << false << qint64(1);
        QTest::newRow("group by groupId") << obj("{\"cmd\":4,\"data\":{\"sendId\":12,\"groupId\":300,\"content\":\"hi\",\"messageId\":\"m1\",\"sendTime\":1700000000}}")
                                          << "group_300" << false << qint64(1);
        QTest::newRow("group by sessionId") << obj("{\"cmd\":4,\"data\":{\"sendId\":12,\"sessionId\":\"group_300\",\"content\":\"hi\",\"messageId\":\"m1\",\"sendTime\":1700000000}}")
                                            << "group_300" << false << qint64(1);
        // The conversation is fixed by cmd 5 and not by the sender: sender 1 lands in
        // system_notification, not in a private chat with 1.
        QTest::newRow("system") << obj("{\"cmd\":5,\"data\":{\"sendId\":1,\"content\":\"hi\",\"messageId\":\"m1\",\"sendTime\":1700000000}}")
                                << "system_notification" << false << qint64(1);
        // Sender and conversation are found only inside payload, with the conversation under
        // chatId, while the text and the id stay at the outer level.
        QTest::newRow("event from payload") << obj("{\"cmd\":6,\"data\":{\"content\":\"hi\",\"messageId\":\"m1\",\"sendTime\":1700000000,\"payload\":{\"sendId\":12,\"chatId\":\"p2p_5_12\"}}}")
                                            << "p2p_5_12" << false << qint64(1);
    }
    void chatFrameBecomesMessageAndConversation()
    {
        QFETCH(QJsonObject, frame);
        QFETCH(QString, sessionId);
        QFETCH(bool, isSelf);
        QFETCH(qint64, unread);
        // None of the frames names a type or a status, so the type "0" and the status 1 checked
        // below are the defaults the intake fills in. Message and conversation are both read back
        // because one frame has to update the two together.
        process(frame);
        const auto m = stored(QStringLiteral("m1"));
        QVERIFY(m);
        QCOMPARE(m->sessionId, sessionId);
        QCOMPARE(m->content, QStringLiteral("hi"));
        QCOMPARE(m->isSelf, isSelf);
        QCOMPARE(m->status, qint64(1));
        QCOMPARE(m->timestamp, qint64(1700000000000));
        QCOMPARE(m->type, QStringLiteral("0"));
        const auto s = session(sessionId);
        QVERIFY(s);
        QCOMPARE(s->lastMessageContent, std::optional<QString>(QStringLiteral("hi")));
        QCOMPARE(s->lastMessageTime, qint64(1700000000000));
        QCOMPARE(s->unreadCount, unread);
    }

    // Another process holds the write lock while messages arrive: they wait, and are stored
    // once each and in order when it ends.
    void pushedMessagesWaitOutALockedStore()
    {
        // A short lock wait makes a blocked save give up and be parked quickly, instead of sitting
        // in SQLite until the other connection commits.
        reopenWithBusyWait(100);
        // The path is read from the open connection, so the second connection is certain to open
        // the very same file and to compete for its lock.
        const QString path = await(db->worker().run([](SqlConnection &c) { return c.path(); }));
        auto other = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
        // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would take it only at the
        // first write, and the saves below would go straight through.
        other->exec("BEGIN IMMEDIATE");
        process(obj(R"({"cmd":3,"data":{"sendId":12,"recvId":5,"content":"one","messageId":"L1","sendTime":1700000001000}})"));
        process(obj(R"({"cmd":3,"data":{"sendId":12,"recvId":5,"content":"two","messageId":"L2","sendTime":1700000002000}})"));
        // Shows that the lock really held the save back. Reading still works here, because SQLite
        // lets others read while one connection has reserved the right to write.
        QVERIFY(!stored(QStringLiteral("L1")));
        // The lock must be gone before the clock moves. The parked saves try again when their
        // pause ends, and a retry against a held lock would only park them once more.
        other->exec("COMMIT");
        other.reset();
        clock->advance(500ms); // the parked saves' pause
        // Waits for the second message and then expects the first without waiting. If L2 could
        // overtake L1, the next check would be able to fail; the preview "two" and an unread count
        // of 2 confirm the order and that neither was counted twice.
        QTRY_VERIFY(stored(QStringLiteral("L2")).has_value());
        QVERIFY(stored(QStringLiteral("L1")));
        drain();
        QCOMPARE(page(QStringLiteral("p2p_5_12")).size(), 2);
        const auto s = session(QStringLiteral("p2p_5_12"));
        QVERIFY(s);
        QCOMPARE(s->lastMessageContent, std::optional<QString>(QStringLiteral("two")));
        QCOMPARE(s->unreadCount, qint64(2));
    }

    void rowFields_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("isRead");
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<QString>>("extraJson");
        QTest::addColumn<std::optional<qint64>>("seqNo");
        const std::optional<QString> none;
        // Status 3 on the wire sets the read flag and is not copied into the status column, which
        // rowFields() expects to be 1 for every row.
        QTest::newRow("status 3 is read") << obj("{\"status\":3}") << true << "0" << none << std::optional<qint64>();
        QTest::newRow("no status is unread") << obj("{}") << false << "0" << none << std::optional<qint64>();
        QTest::newRow("unparsable status") << obj("{\"messageStatus\":\"x\"}") << false << "0" << none << std::optional<qint64>();
        QTest::newRow("text type") << obj("{\"type\":\"text\"}") << false << "0" << none << std::optional<qint64>();
        // The type arrives as text but is a number, and the content is itself JSON text with a
        // url. Type 3 is kept as "3" in type and as 3 in messageType, unlike the word "text",
        // which becomes 0.
        QTest::newRow("numeric text type") << obj("{\"type\":\"3\",\"content\":\"{\\\"url\\\":\\\"u\\\"}\"}") << false << "3" << none << std::optional<qint64>();
        // A number sent as text is parsed to 7 for the column, and the received value is kept in
        // extraJson in its original text form. In the next row "x" cannot be parsed: the column
        // stays null, but the message is stored all the same.
        QTest::newRow("seq as text") << obj("{\"seqNo\":\"7\"}") << false << "0"
                                     << std::optional<QString>(QStringLiteral("{\"seqNo\":\"7\"}")) << std::optional<qint64>(7);
        QTest::newRow("seq unparsable") << obj("{\"seqNo\":\"x\"}") << false << "0"
                                        << std::optional<QString>(QStringLiteral("{\"seqNo\":\"x\"}")) << std::optional<qint64>();
        // Shows how the extra data is merged. The inner extraJson wins over the outer key, so
        // title is "over" and not "t"; quoteId is stored as quoteMessageId and bubble as
        // chatBubble. The expected text lists the keys alphabetically because QJsonObject keeps
        // them sorted, which makes a plain string comparison possible.
        QTest::newRow("extra text and quoteId")
            << obj("{\"extraJson\":\"{\\\"a\\\":1,\\\"title\\\":\\\"over\\\"}\",\"title\":\"t\",\"quoteId\":\"q9\",\"bubble\":2}") << false << "0"
            << std::optional<QString>(QStringLiteral("{\"a\":1,\"chatBubble\":2,\"quoteMessageId\":\"q9\",\"title\":\"over\"}"))
            << std::optional<qint64>();
        QTest::newRow("extra not an object") << obj("{\"extraJson\":\"[1]\"}") << false << "0" << none << std::optional<qint64>();
    }
    void rowFields()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, isRead);
        QFETCH(QString, type);
        QFETCH(std::optional<QString>, extraJson);
        QFETCH(std::optional<qint64>, seqNo);
        data.insert(QStringLiteral("sendId"), 12);
        data.insert(QStringLiteral("messageId"), QStringLiteral("m1"));
        // A message without any text would be dropped, so a filler is added. A row with a title is
        // left alone: it must be stored without content, which shows that the title is enough for
        // the message to count.
        if (!data.contains(QStringLiteral("content")) && !data.contains(QStringLiteral("title")))
            data.insert(QStringLiteral("content"), QStringLiteral("c"));
        process(frameOf(3, data));
        const auto m = stored(QStringLiteral("m1"));
        QVERIFY(m);
        QCOMPARE(m->isRead, isRead);
        QCOMPARE(m->status, qint64(1));
        QCOMPARE(m->type, type);
        QCOMPARE(m->messageType, type.toLongLong());
        QCOMPARE(m->extraJson, extraJson);
        QCOMPARE(m->seqNo, seqNo);
    }

    void missingIdGetsTimeId()
    {
        // Taken before the frame is processed, as a lower bound. The generated id is on a scale a
        // thousand times finer than milliseconds: at 1710000000000 ms it has to be at least
        // 1710000000000000. The bound comes from the system's time and not from the manual clock,
        // since new ids are stamped from there.
        const qint64 before = nowMs() * 1000;
        process(obj("{\"cmd\":3,\"data\":{\"sendId\":12,\"content\":\"no id\"}}"));
        const QList<MessageEntity> rows = page(QStringLiteral("p2p_5_12"));
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().messageId.toLongLong() >= before);
        QVERIFY(rows.first().timestamp >= before / 1000);
    }

    void sequenceGap_data()
    {
        QTest::addColumn<qint64>("localMax");
        QTest::addColumn<bool>("fetches");
        // The incoming number is 104 in every row. With 100 stored, 101 to 103 are absent and
        // history is asked once, after 100. With 103 stored, 104 is simply the next one. With
        // nothing stored there is no number to measure a gap from, so the jump to 104 is accepted.
        QTest::newRow("gap of three") << qint64(100) << true;
        QTest::newRow("next number") << qint64(103) << false;
        QTest::newRow("empty conversation") << qint64(0) << false;
    }
    void sequenceGap()
    {
        QFETCH(qint64, localMax);
        QFETCH(bool, fetches);
        const QString sid = QStringLiteral("p2p_5_12");
        // A localMax of 0 stands for a conversation with no rows at all, not for a message
        // numbered 0.
        if (localMax > 0)
            await(db->saveMessage(message(QStringLiteral("old"), sid, QStringLiteral("12"), QStringLiteral("o"), localMax)));
        rest->service.on("GET", QStringLiteral("/message/history"), [](const FakeRequest &) {
            QJsonArray items;
            for (int n = 101; n <= 103; ++n) {
                QJsonObject item;
                item.insert(QStringLiteral("messageId"), QStringLiteral("h%1").arg(n));
                item.insert(QStringLiteral("sendId"), 12);
                item.insert(QStringLiteral("content"), QStringLiteral("h"));
                item.insert(QStringLiteral("timestamp"), qint64(1600000000000) + n);
                item.insert(QStringLiteral("seqNo"), n);
                items.append(item);
            }
            return FakeResponse::envelope(200, items);
        });
        process(obj("{\"cmd\":3,\"data\":{\"sendId\":12,\"content\":\"new\",\"messageId\":\"m104\",\"seqNo\":104,\"sendTime\":1700000000}}"));
        QTRY_VERIFY(stored(QStringLiteral("m104")));
        // Read after m104 is stored, when the decision about the gap has been made. The request
        // has to start after the highest stored number and leave the limit out, so the size of the
        // answer is left to the service.
        const QList<FakeRequest> requests = rest->service.requestsTo(QStringLiteral("/message/history"));
        QCOMPARE(requests.size(), fetches ? 1 : 0);
        if (!fetches)
            return;
        QCOMPARE(requests.first().queryValue(QStringLiteral("sessionId")), sid);
        QCOMPARE(requests.first().queryValue(QStringLiteral("afterSeqNo")), QStringLiteral("100"));
        QVERIFY(!requests.first().query.hasQueryItem(QStringLiteral("limit")));
        // The history items name no conversation. Each must be filed under the one the gap was
        // found in, and with sender 12 it must not be taken for an own message.
        for (const char *id : {"h101", "h102", "h103"}) {
            const auto h = stored(QString::fromLatin1(id));
            QVERIFY(h);
            QCOMPARE(h->sessionId, sid);
            QVERIFY(!h->isSelf);
        }
    }

    void gapRepairFailureStillStores()
    {
        const QString sid = QStringLiteral("p2p_5_12");
        await(db->saveMessage(message(QStringLiteral("old"), sid, QStringLiteral("12"), QStringLiteral("o"), 100)));
        // The service answers 500 with no body, so 101 to 109 stay absent. The repair is an extra:
        // its failure must not cost the message that revealed the gap.
        rest->service.on("GET", QStringLiteral("/message/history"),
                         [](const FakeRequest &) { return FakeResponse::empty(500); });
        process(obj("{\"cmd\":3,\"data\":{\"sendId\":12,\"content\":\"new\",\"messageId\":\"m110\",\"seqNo\":110}}"));
        QTRY_VERIFY(stored(QStringLiteral("m110")));
    }

    // ---- one conversation's frames in arrival order, however they arrive

    void recallInTheSameRead_data()
    {
        QTest::addColumn<qint64>("seqNo");
        // With 100 stored, 101 follows directly. 105 leaves 101 to 104 open, so the message has to
        // wait for the history while its recall is already in. A recall that overtook it would
        // find no message to recall, and the text would appear afterwards.
        QTest::newRow("next number") << qint64(101);
        QTest::newRow("behind a slow gap repair") << qint64(105);
    }
    void recallInTheSameRead()
    {
        QFETCH(qint64, seqNo);
        const QString sid = QStringLiteral("p2p_5_12");
        await(db->saveMessage(message(QStringLiteral("old"), sid, QStringLiteral("12"), QStringLiteral("o"), 100)));
        serveHistory(104);
        openLink();
        // Both frames go out in one push, so the recall can enter the intake before the message it
        // names has been stored.
        rest->service.pushFrames({chat(QStringLiteral("m1"), seqNo), eventFrame(10, QStringLiteral("12"), QStringLiteral("m1"))});
        // Both frames must be in before the history is answered. Otherwise the repair might end
        // before the recall arrives, and the case of a recall waiting behind a slow message would
        // not be tested.
        QTRY_COMPARE(framesIn, 2);
        if (seqNo != 101)
            answerHistory();
        settleIntake(2);
        const auto m = stored(QStringLiteral("m1"));
        QVERIFY(m);
        // The row stays and is marked with status 3. The conversation shows the notice in place of
        // the text, and the unread count the message had added is taken back, so it ends at 0 and
        // not at 1.
        QCOMPARE(m->status, qint64(3));
        const auto s = session(sid);
        QVERIFY(s);
        QCOMPARE(s->lastMessageContent, std::optional<QString>(QStringLiteral("对方撤回了一条消息")));
        QCOMPARE(s->unreadCount, qint64(0));
        QCOMPARE(rest->service.requestCount(QStringLiteral("/message/history")), seqNo == 101 ? 0 : 1);
    }

    void readMarkInTheSameRead_data()
    {
        QTest::addColumn<qint64>("seqNo");
        // The own message gets seqNo and the reply seqNo + 1, so 101 and 102 here and 105 and 106
        // in the second row. Only the first of the two can see a gap; the reply follows on from
        // it.
        QTest::newRow("next number") << qint64(101);
        QTest::newRow("behind a slow gap repair") << qint64(105);
    }
    void readMarkInTheSameRead()
    {
        QFETCH(qint64, seqNo);
        const QString sid = QStringLiteral("p2p_5_12");
        await(db->saveMessage(message(QStringLiteral("old"), sid, QStringLiteral("12"), QStringLiteral("o"), 100)));
        serveHistory(104);
        openLink();
        // Sent from my other device and read by the peer; then the peer writes and I read it on the other device.
        rest->service.pushFrames({chat(QStringLiteral("mine"), seqNo, kMe), eventFrame(11, QStringLiteral("12")),
                                  chat(QStringLiteral("theirs"), seqNo + 1), eventFrame(11, kMe)});
        // Four frames have to be waiting before the repair ends. The peer's read mark applies to
        // the own message and the last mark to the peer's reply; if either ran ahead of its
        // message, the own row would stay unread or the count would stay at 1.
        QTRY_COMPARE(framesIn, 4);
        if (seqNo != 101)
            answerHistory();
        settleIntake(4);
        const auto mine = stored(QStringLiteral("mine"));
        QVERIFY(mine);
        QVERIFY(mine->isRead);
        QVERIFY(stored(QStringLiteral("theirs")));
        QCOMPARE(session(sid)->unreadCount, qint64(0));
    }

    // The send's reply completes the optimistic row while the echo of the same message is read.
    void echoAndSendReplyTogether_data()
    {
        QTest::addColumn<bool>("replyFirst");
        QTest::newRow("reply first") << true;
        QTest::newRow("echo first") << false;
    }
    void echoAndSendReplyTogether()
    {
        QFETCH(bool, replyFirst);
        const QString sid = QStringLiteral("p2p_5_12");
        // Stands for a message the user has just sent: a temporary id, status 0 and no number yet.
        // Both the reply and the echo know it as srv1 with number 7, and either may come first.
        MessageEntity pending = message(QStringLiteral("temp_1"), sid, kMe, QStringLiteral("hello"));
        pending.status = 0;
        await(db->saveMessage(pending));
        openLink();
        // Imitates the reply to the send by giving temp_1 the final id, status 1, number 7 and the
        // server's time. It is hung on the hook before or after the frame's intake, so both orders
        // of starting are covered, and it is detached so that the two really overlap.
        const auto reply = [this]() {
            runDetached(db->updateMessageStatusAndId(QStringLiteral("hello"), QStringLiteral("srv1"),
                                                     QStringLiteral("temp_1"), 1, kMe, 7, 1700000000001),
                        QStringLiteral("send reply"));
        };
        (replyFirst ? beforeIntake : afterIntake) = reply;
        rest->service.pushFrames({obj(R"({"cmd":3,"data":{"sendId":5,"recvId":12,"content":"hello","messageId":"srv1","seqNo":7,"sendTime":1700000000001}})")});
        settleIntake(1);
        const QList<MessageEntity> rows = page(sid);
        // One row in either order. A second row would mean that the echo was stored beside the
        // optimistic copy and the user saw the message twice.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().messageId, QStringLiteral("srv1"));
        QCOMPARE(rows.first().status, qint64(1));
        QCOMPARE(rows.first().seqNo, std::optional<qint64>(7));
        QCOMPARE(session(sid)->unreadCount, qint64(0));
    }

    void historyAskedOnlyForRealGaps_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<int>("requests");
        // The first and last number pushed on top of a stored 100. 101 to 300 and 101 to 1100 have
        // no hole and must not cause a request, even though later frames arrive before earlier
        // ones are saved. 105 to 200 has a single hole, and the 95 frames behind it must not ask
        // again.
        QTest::newRow("200 in order") << qint64(101) << qint64(300) << 0;
        QTest::newRow("one gap, many after it") << qint64(105) << qint64(200) << 1;
        QTest::newRow("1,000 in one read") << qint64(101) << qint64(1100) << 0;
    }
    void historyAskedOnlyForRealGaps()
    {
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(int, requests);
        const QString sid = QStringLiteral("p2p_5_12");
        await(db->saveMessage(message(QStringLiteral("old"), sid, QStringLiteral("12"), QStringLiteral("o"), 100)));
        // The history ends just before the first pushed number: 104 when the push starts at 105.
        // When it starts at 101 the bound is 100, which would give an empty answer if a request
        // were made by mistake.
        serveHistory(first - 1);
        openLink();
        QList<QJsonObject> frames;
        for (qint64 n = first; n <= last; ++n)
            frames << chat(QStringLiteral("m%1").arg(n), n);
        rest->service.pushFrames(frames);
        QTRY_COMPARE_WITH_TIMEOUT(framesIn, int(frames.size()), 10000);
        if (requests > 0)
            answerHistory(requests);
        settleIntake(int(frames.size()));
        const QList<FakeRequest> asked = rest->service.requestsTo(QStringLiteral("/message/history"));
        QCOMPARE(asked.size(), requests);
        if (requests > 0)
            QCOMPARE(asked.first().queryValue(QStringLiteral("afterSeqNo")), QStringLiteral("100"));
        QCOMPARE(await(db->getMaxSeqNoOfSession(kMe, sid)), std::optional<qint64>(last));
        // Covers the numbers the repair had to bring, h101 to h104 for a push from 105. For a push
        // from 101 the loop has nothing to do.
        for (qint64 n = 101; n < first; ++n)
            QVERIFY(stored(QStringLiteral("h%1").arg(n)));
        for (qint64 n = first; n <= last; ++n)
            QVERIFY(stored(QStringLiteral("m%1").arg(n)));
        const auto s = session(sid);
        QCOMPARE(s->lastMessageContent, std::optional<QString>(QStringLiteral("cm%1").arg(last)));
        // Each stored and counted once; what the repair brought was not pushed as new.
        QCOMPARE(page(sid, 2000).size(), qsizetype(1 + last - 100));
        // Unread counts the pushed frames only. For 105 to 200 that is 96, while the page holds
        // 101 rows: the old one, four from the repair and the 96 pushed. The page size of 2000
        // leaves room for the largest row, which has 1,001.
        QCOMPARE(s->unreadCount, qint64(last - first + 1));
    }

    void slowRepairHoldsOnlyItsConversation()
    {
        await(db->saveMessage(
            message(QStringLiteral("old"), QStringLiteral("p2p_5_12"), QStringLiteral("12"), QStringLiteral("o"), 100)));
        serveHistory(104);
        openLink();
        // Two conversations in one push: a105 finds a gap behind 100 in p2p_5_12, while b1 opens
        // p2p_5_13 and has nothing to wait for.
        rest->service.pushFrames({chat(QStringLiteral("a105"), 105), chat(QStringLiteral("b1"), 1, QStringLiteral("13"))});
        QTRY_VERIFY(stored(QStringLiteral("b1")));
        // This can be checked reliably because the history answer cannot arrive until the clock is
        // moved. a105 is held back while b1 is already stored, so the wait belongs to one
        // conversation and not to the whole intake.
        QVERIFY(!stored(QStringLiteral("a105")));
        answerHistory();
        settleIntake(2);
        QVERIFY(stored(QStringLiteral("h104")));
        QVERIFY(stored(QStringLiteral("a105")));
    }

    void signOutDropsWaitingFrames()
    {
        await(db->saveMessage(
            message(QStringLiteral("old"), QStringLiteral("p2p_5_12"), QStringLiteral("12"), QStringLiteral("o"), 100)));
        serveHistory(104);
        // The first frame starts and stops at its slow repair; the second belongs to the same
        // conversation and queues up behind it. Both tasks are kept so that each can be awaited
        // separately after the chains are dropped.
        auto repairing = CurrentUserNotifier::_processMessage(chat(QStringLiteral("a105"), 105));
        auto waiting = CurrentUserNotifier::_processMessage(chat(QStringLiteral("a106"), 106));
        MessageIntake::dropChains();
        // The count is zero at once although the first frame is still at work. After dropChains()
        // it no longer says that all work is done, which is why the test awaits both tasks itself.
        QCOMPARE(MessageIntake::activeChainCount(), 0);
        // Awaited before the history is released: the task of a dropped frame has to complete by
        // itself and not hang on the repair in front of it.
        await(std::move(waiting));
        answerHistory();
        await(std::move(repairing));
        drain();
        // The frame under way ends for the account still signed in; the one behind it never runs.
        QVERIFY(stored(QStringLiteral("a105")));
        QVERIFY(!stored(QStringLiteral("a106")));
    }

    void ownOptimisticCopyIsReplaced()
    {
        const QString sid = QStringLiteral("p2p_5_12");
        // The same text from the same sender, but under a temporary id. The echo brings srv1, and
        // the pending row must give way to it, so the conversation ends with one row and nothing
        // unread.
        MessageEntity pending = message(QStringLiteral("temp_1"), sid, kMe, QStringLiteral("hello"));
        pending.status = 0;
        await(db->saveMessage(pending));
        process(obj("{\"cmd\":3,\"data\":{\"sendId\":5,\"recvId\":12,\"content\":\"hello\",\"messageId\":\"srv1\",\"sendTime\":1700000000001}}"));
        const QList<MessageEntity> rows = page(sid);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().messageId, QStringLiteral("srv1"));
        QCOMPARE(session(sid)->unreadCount, qint64(0));
    }

    void mentionPrefixesOnlyThePreview_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<QString>("preview");
        // The list is JSON inside a string here and a real array in the next row. Both forms have
        // to be understood, and ids may be numbers or text.
        QTest::newRow("me as JSON text") << obj("{\"cmd\":4,\"data\":{\"groupId\":300,\"sendId\":12,\"atUserIds\":\"[5]\"}}")
                                         << QStringLiteral("[有人@我] hi");
        // The list names both the user and everyone. The personal mention takes precedence, so the
        // preview says someone mentioned me and not all.
        QTest::newRow("me as text item") << obj("{\"cmd\":4,\"data\":{\"groupId\":300,\"sendId\":12,\"atUserIds\":[\"5\",-1]}}")
                                         << QStringLiteral("[有人@我] hi");
        QTest::newRow("all as -1") << obj("{\"cmd\":4,\"data\":{\"groupId\":300,\"sendId\":12,\"atUserIds\":[-1]}}")
                                   << QStringLiteral("[@所有人] hi");
        QTest::newRow("all as text") << obj("{\"cmd\":4,\"data\":{\"groupId\":300,\"sendId\":12,\"atUserIds\":\"[\\\"-1\\\"]\"}}")
                                     << QStringLiteral("[@所有人] hi");
        QTest::newRow("isAtAll") << obj("{\"cmd\":4,\"data\":{\"groupId\":300,\"sendId\":12,\"isAtAll\":\"true\"}}")
                                 << QStringLiteral("[@所有人] hi");
        // 55 contains the digit 5 but is another user. Ids must be compared whole, not searched
        // for in the text of the list.
        QTest::newRow("other user") << obj("{\"cmd\":4,\"data\":{\"groupId\":300,\"sendId\":12,\"atUserIds\":[55]}}")
                                    << QStringLiteral("hi");
        QTest::newRow("not JSON") << obj("{\"cmd\":4,\"data\":{\"groupId\":300,\"sendId\":12,\"atUserIds\":\"[5\"}}")
                                  << QStringLiteral("hi");
        // The account mentions itself. An own message gets no prefix, whoever it names.
        QTest::newRow("own message") << obj("{\"cmd\":4,\"data\":{\"groupId\":300,\"sendId\":5,\"atUserIds\":[5]}}")
                                     << QStringLiteral("hi");
    }
    void mentionPrefixesOnlyThePreview()
    {
        QFETCH(QJsonObject, frame);
        QFETCH(QString, preview);
        // The rows give only the fields that matter for the mention; text and id are the same for
        // all of them and are added here, replacing any the row might bring.
        QJsonObject data = frame.value(QStringLiteral("data")).toObject();
        data.insert(QStringLiteral("content"), QStringLiteral("hi"));
        data.insert(QStringLiteral("messageId"), QStringLiteral("m1"));
        process(frameOf(4, data));
        // The prefix belongs to the conversation preview alone. The message keeps its text, so
        // opening the chat does not show the marker.
        QCOMPARE(stored(QStringLiteral("m1"))->content, QStringLiteral("hi"));
        QCOMPARE(session(QStringLiteral("group_300"))->lastMessageContent, std::optional<QString>(preview));
    }

    void privateMentionHasNoPrefix()
    {
        // The list names the account, but the frame is a private one with cmd 3, where mentions
        // have no meaning.
        process(obj("{\"cmd\":3,\"data\":{\"sendId\":12,\"content\":\"hi\",\"messageId\":\"m1\",\"atUserIds\":[5]}}"));
        QCOMPARE(session(QStringLiteral("p2p_5_12"))->lastMessageContent, std::optional<QString>(QStringLiteral("hi")));
    }

    // ---- events

    void recallNames_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<QString>("storedSender");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("notice");
        // The wording depends on who recalls. The account itself reads as "you"; a private peer is
        // shown by name, or as "the other side" when the frame has no name.
        QTest::newRow("by me") << obj("{\"cmd\":3,\"data\":{\"type\":10,\"sendId\":5,\"recvId\":12,\"content\":\"t1\"}}") << "5"
                               << "p2p_5_12" << QStringLiteral("你撤回了一条消息");
        QTest::newRow("peer, no name") << obj("{\"cmd\":3,\"data\":{\"type\":10,\"sendId\":12,\"content\":\"t1\"}}") << "12"
                                       << "p2p_5_12" << QStringLiteral("对方撤回了一条消息");
        QTest::newRow("peer named") << obj("{\"cmd\":3,\"data\":{\"type\":10,\"sendId\":12,\"content\":\"t1\",\"sendNickName\":\"Bob\"}}")
                                    << "12" << "p2p_5_12" << QStringLiteral("Bob撤回了一条消息");
        QTest::newRow("group sender") << obj("{\"cmd\":4,\"data\":{\"type\":10,\"groupId\":300,\"sendId\":12,\"content\":\"t1\",\"sendNickName\":\"Bob\"}}")
                                      << "12" << "group_300" << QStringLiteral("Bob撤回了一条消息");
        // 77 recalls a message that 12 wrote. In a group, a recall by someone other than the
        // stored sender is shown as an administrator's, and the name Ann from the frame is not
        // used.
        QTest::newRow("group admin") << obj("{\"cmd\":4,\"data\":{\"type\":10,\"groupId\":300,\"sendId\":77,\"content\":\"t1\",\"sendNickName\":\"Ann\"}}")
                                     << "12" << "group_300" << QStringLiteral("管理员撤回了一条消息");
    }
    void recallNames()
    {
        QFETCH(QJsonObject, frame);
        QFETCH(QString, storedSender);
        QFETCH(QString, sessionId);
        QFETCH(QString, notice);
        await(db->saveMessage(message(QStringLiteral("t1"), sessionId, storedSender, QStringLiteral("secret"))));
        process(frame);
        QCOMPARE(stored(QStringLiteral("t1"))->content, notice);
        // The notice replaces the text of the recalled row. No extra row is added for the event.
        QCOMPARE(page(sessionId).size(), 1);
    }

    // A failed send waiting for its resend and one still in flight are the user's own words, not the recall's.
    void recallLeavesTheUnsentMessages()
    {
        const QString sid = QStringLiteral("p2p_5_12");
        await(db->saveMessage(message(QStringLiteral("t1"), sid, QStringLiteral("12"), QStringLiteral("secret"))));
        MessageEntity failed = message(QStringLiteral("temp_1"), sid, kMe, QStringLiteral("not yet"));
        // The two unsent states differ: 2 is a failed send and -1 one still in flight, with
        // differently shaped temporary ids. Neither is known to the service under its local id, so
        // a recall of t1 must leave both as they are.
        failed.status = 2;
        MessageEntity pending = message(QStringLiteral("tmp_2"), sid, kMe, QStringLiteral("on its way"));
        pending.status = -1;
        await(db->saveMessage(failed));
        await(db->saveMessage(pending));
        process(eventFrame(10, QStringLiteral("12"), QStringLiteral("t1")));
        QCOMPARE(stored(QStringLiteral("t1"))->content, QStringLiteral("对方撤回了一条消息"));
        QCOMPARE(stored(QStringLiteral("temp_1"))->status, qint64(2));
        QCOMPARE(stored(QStringLiteral("tmp_2"))->content, QStringLiteral("on its way"));
        QCOMPARE(page(sid).size(), 3);
    }

    void recallOfAnotherConversationChangesNothing()
    {
        const MessageEntity other = message(QStringLiteral("t1"), QStringLiteral("group_400"), QStringLiteral("12"),
                                            QStringLiteral("keep"));
        await(db->saveMessage(other));
        const MessageEntity before = *stored(QStringLiteral("t1"));
        // The id matches a stored message, but the frame speaks for group_300 and the row lies in
        // group_400. The conversation has to match as well as the id. The whole row is compared,
        // so a change to any field would show.
        process(obj("{\"cmd\":4,\"data\":{\"type\":10,\"groupId\":300,\"sendId\":77,\"content\":\"t1\"}}"));
        QCOMPARE(*stored(QStringLiteral("t1")), before);
    }

    void readMarks_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("read") << 11;
        QTest::newRow("receipt") << 12;
    }
    void readMarks()
    {
        QFETCH(int, type);
        const QString sid = QStringLiteral("p2p_5_12");
        await(db->saveMessage(message(QStringLiteral("mine"), sid, kMe, QStringLiteral("a"))));
        // This message goes through the intake, not straight into the store, because that is what
        // raises the unread count to 1. Without it the later check for 0 would prove nothing.
        process(obj("{\"cmd\":3,\"data\":{\"sendId\":12,\"content\":\"b\",\"messageId\":\"theirs\"}}"));
        QCOMPARE(session(sid)->unreadCount, qint64(1));
        QJsonObject data;
        data.insert(QStringLiteral("type"), type);
        // The conversation is given as the bare peer id and must be resolved to p2p_5_12. One
        // event does two things here: it marks the own message as read and clears the unread
        // count.
        data.insert(QStringLiteral("sessionId"), QStringLiteral("12"));
        data.insert(QStringLiteral("sendId"), 12);
        process(frameOf(6, data));
        QVERIFY(stored(QStringLiteral("mine"))->isRead);
        QCOMPARE(session(sid)->unreadCount, qint64(0));
    }

    void securityEvents_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("toast");
        QTest::newRow("50") << 50 << QStringLiteral("您的账号已被封禁");
        QTest::newRow("54") << 54 << QStringLiteral("您的账号已注销");
        QTest::newRow("56") << 56 << QStringLiteral("手机号已变更，请重新登录");
        QTest::newRow("57") << 57 << QStringLiteral("密码已变更，请重新登录");
        QTest::newRow("58") << 58 << QStringLiteral("您的账号已在其他地方退出登录");
    }
    void securityEvents()
    {
        QFETCH(int, type);
        QFETCH(QString, toast);
        // The event is first addressed to user 12. It must not sign this account out, so no toast
        // appears, and it is stored like any other message with its number as type. This half has
        // to come first, while the toast text is still empty.
        QJsonObject other;
        other.insert(QStringLiteral("type"), type);
        other.insert(QStringLiteral("userId"), QStringLiteral("12"));
        other.insert(QStringLiteral("sessionId"), QStringLiteral("p2p_5_12"));
        other.insert(QStringLiteral("messageId"), QStringLiteral("sec"));
        process(frameOf(6, other));
        QCOMPARE(RestFixture::toastText(), QString());
        QCOMPARE(stored(QStringLiteral("sec"))->type, QString::number(type));

        // The same event, now for the account itself, shows the toast and leaves no row. It has an
        // id of its own, since the row stored under the first id would otherwise answer the check.
        QJsonObject mine = other;
        mine.insert(QStringLiteral("userId"), kMe);
        mine.insert(QStringLiteral("messageId"), QStringLiteral("sec2"));
        process(frameOf(6, mine));
        QCOMPARE(RestFixture::toastText(), toast);
        QVERIFY(!stored(QStringLiteral("sec2")));
    }

    void memberChange_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<bool>("sessionKept");
        QTest::addColumn<QStringList>("membersLeft");
        // Whether the group's row says the user is out: an open chat of it reads that.
        QTest::addColumn<bool>("quit");
        const QStringList all{QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("13")};
        // The account's own id is among those removed. The conversation goes and the group is
        // marked as left, but the member list stays whole, including 12, who was removed in the
        // same event.
        QTest::newRow("kick me, lower case")
            << obj("{\"cmd\":4,\"data\":{\"type\":99,\"groupId\":300,\"sendId\":1,\"content\":\"{\\\"changeType\\\":\\\"kick\\\",\\\"userIds\\\":[5,12]}\"}}")
            << false << all << true;
        // Only others are removed, so 12 and 13 go and 5 remains. Ids may be text or numbers
        // within one list, and the row above shows that the change type is read without regard to
        // case.
        QTest::newRow("kick others") << obj("{\"cmd\":4,\"data\":{\"type\":99,\"groupId\":300,\"sendId\":1,\"content\":\"{\\\"changeType\\\":\\\"KICK\\\",\\\"userIds\\\":[\\\"12\\\",13]}\"}}")
                                     << true << QStringList{QStringLiteral("5")} << false;
        // A single id may stand without a list around it.
        QTest::newRow("one id as text") << obj("{\"cmd\":4,\"data\":{\"type\":99,\"groupId\":300,\"sendId\":1,\"content\":\"{\\\"changeType\\\":\\\"REMOVE\\\",\\\"userIds\\\":12}\"}}")
                                        << true << QStringList{QStringLiteral("13"), QStringLiteral("5")} << false;
        // A leave without any userIds is judged by its sender: 5 is the account itself, so the
        // result is the same as being removed.
        QTest::newRow("own leave") << obj("{\"cmd\":4,\"data\":{\"type\":99,\"groupId\":300,\"sendId\":5,\"content\":\"{\\\"changeType\\\":\\\"LEAVE\\\"}\"}}")
                                   << false << all << true;
        QTest::newRow("join") << obj("{\"cmd\":4,\"data\":{\"type\":99,\"groupId\":300,\"sendId\":1,\"content\":\"{\\\"changeType\\\":\\\"JOIN\\\",\\\"userIds\\\":[5]}\"}}")
                              << true << all << false;
        // Unreadable content changes nothing locally, yet the sync checked at the end is still
        // expected. The same goes for a join: the service is asked for the true state instead of
        // the client guessing it.
        QTest::newRow("not JSON") << obj("{\"cmd\":4,\"data\":{\"type\":99,\"groupId\":300,\"sendId\":1,\"content\":\"{oops\"}}")
                                  << true << all << false;
    }
    void memberChange()
    {
        QFETCH(QJsonObject, frame);
        QFETCH(bool, sessionKept);
        QFETCH(QStringList, membersLeft);
        QFETCH(bool, quit);
        await(db->upsertGroupSession(kMe, QStringLiteral("300"), QStringLiteral("G"), QString()));
        await(db->updateGroupSummaryFromMap(kMe, QStringLiteral("300"), obj("{\"id\":300,\"name\":\"G\"}")));
        await(db->saveMessage(message(QStringLiteral("g1"), QStringLiteral("group_300"), QStringLiteral("12"), QStringLiteral("x"))));
        QList<GroupMemberEntity> members;
        for (const char *id : {"5", "12", "13"}) {
            GroupMemberEntity m;
            m.userId = kMe;
            m.groupId = QStringLiteral("300");
            m.memberUserId = QString::fromLatin1(id);
            members << m;
        }
        await(db->saveGroupMembers(members));
        process(frame);
        // Whether the conversation is listed, whether the group is marked as left and whether its
        // messages remain are three separate facts. g1 has to survive in every row, also when the
        // conversation itself is gone.
        QCOMPARE(session(QStringLiteral("group_300")).has_value(), sessionKept);
        QCOMPARE(await(db->getGroupSummary(kMe, QStringLiteral("300")))->quit, quit);
        QVERIFY(stored(QStringLiteral("g1")));
        QStringList left;
        for (const GroupMemberEntity &m : await(db->getGroupMembers(kMe, QStringLiteral("300"))))
            left << m.memberUserId;
        // Both lists are sorted because the store's order is not part of the test. As text, "13"
        // comes before "5", so a list written in numeric order would not compare equal.
        left.sort();
        membersLeft.sort();
        QCOMPARE(left, membersLeft);
        QVERIFY(!stored(QStringLiteral("m1")));
        QTRY_VERIFY(syncRequested());
    }

    void allMuteTip_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("muted");
        QTest::newRow("on") << QStringLiteral("群主开启了全员禁言") << true;
        QTest::newRow("off") << QStringLiteral("群主解除了全员禁言") << false;
    }
    void allMuteTip()
    {
        QFETCH(QString, content);
        QFETCH(bool, muted);
        await(db->updateGroupSummaryFromMap(kMe, QStringLiteral("300"), obj("{\"id\":300,\"name\":\"G\"}")));
        // Starts from the opposite of the expected state. Without this, the "off" row would pass
        // even if the tip had no effect, since a fresh group may well be unmuted.
        await(db->updateGroupAllMuted(kMe, QStringLiteral("300"), !muted));
        QJsonObject data;
        data.insert(QStringLiteral("type"), 21);
        data.insert(QStringLiteral("groupId"), 300);
        data.insert(QStringLiteral("sendId"), 1);
        data.insert(QStringLiteral("messageId"), QStringLiteral("tip"));
        data.insert(QStringLiteral("content"), content);
        // The tip has no flag; its wording alone tells whether the mute was turned on or off.
        // Unlike the settings events it is also kept as a visible message.
        process(frameOf(4, data));
        QCOMPARE(await(db->getGroupSummary(kMe, QStringLiteral("300")))->isAllMuted, muted);
        QCOMPARE(stored(QStringLiteral("tip"))->content, content);
    }

    // Each event changes the stored group and is itself never stored as a message.
    void groupEvents_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allMuted");
        QTest::addColumn<bool>("nickLocked");
        QTest::addColumn<bool>("selfMuted");
        QTest::addColumn<int>("finds");
        // For 95, 98 and 96 the content is the text "true", and each sets a different flag: the
        // whole group, nickname changes and the account's own member row. Each row expects the
        // other two flags to stay off, so a mix-up would be noticed.
        QTest::newRow("all muted") << 95 << "true" << "G" << true << false << false << 0;
        QTest::newRow("nickname changes forbidden") << 98 << "true" << "G" << false << true << false << 0;
        QTest::newRow("own mute") << 96 << "true" << "G" << false << false << true << 0;
        QTest::newRow("settings") << 88 << R"({"groupId":300,"name":"Set"})" << "Set" << false << false << false << 0;
        QTest::newRow("created") << 90 << R"({"name":"New"})" << "New" << false << false << false << 0;
        // The event brings no data, so the group has to be fetched. The new name can only come
        // from the service's answer, and exactly one lookup is expected.
        QTest::newRow("changed, fetched again") << 87 << "" << "Fetched" << false << false << false << 1;
    }
    void groupEvents()
    {
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(QString, name);
        QFETCH(bool, allMuted);
        QFETCH(bool, nickLocked);
        QFETCH(bool, selfMuted);
        QFETCH(int, finds);
        rest->service.onPrefix("GET", QStringLiteral("/group/find/"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, obj(R"({"id":300,"name":"Fetched","memberCount":3})"));
        });
        await(db->updateGroupSummaryFromMap(kMe, QStringLiteral("300"), obj(R"({"id":300,"name":"G"})")));
        // The own member row has to exist beforehand, since the own-mute event is checked on that
        // row.
        GroupMemberEntity self;
        self.userId = kMe;
        self.groupId = QStringLiteral("300");
        self.memberUserId = kMe;
        await(db->saveGroupMembers({self}));
        // The notifier is shared by the whole process and may still hold a group from an earlier
        // test. Emptying it first lets the check below show that none of these events announces a
        // pinned message.
        GroupTopMessageNotifier::instance().notifyTopMessageChanged(QString(), std::nullopt);
        QJsonObject data;
        data.insert(QStringLiteral("type"), type);
        data.insert(QStringLiteral("groupId"), 300);
        data.insert(QStringLiteral("sendId"), 1);
        data.insert(QStringLiteral("messageId"), QStringLiteral("ev"));
        data.insert(QStringLiteral("content"), content);
        process(frameOf(4, data));
        // Waits because the fetched name arrives after the frame itself is done. Once the name is
        // right, the flags and the number of lookups can be read without further waiting.
        QTRY_COMPARE(await(db->getGroupSummary(kMe, QStringLiteral("300")))->name, name);
        const GroupSummaryEntity group = *await(db->getGroupSummary(kMe, QStringLiteral("300")));
        QCOMPARE(group.isAllMuted, allMuted);
        QCOMPARE(group.isForbidModifyNick, nickLocked);
        QCOMPARE(await(db->getGroupMember(kMe, QStringLiteral("300"), kMe))->isMuted, selfMuted);
        QCOMPARE(groupFinds(), finds);
        QVERIFY(GroupTopMessageNotifier::instance().groupId().isEmpty());
        QVERIFY(!stored(QStringLiteral("ev")));
        QVERIFY(!session(QStringLiteral("group_300")));
    }

    // The answers to friend requests and group invitations: what each asks of the service.
    void requestEvents_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<bool>("invitations");
        QTest::addColumn<bool>("kept");
        QTest::newRow("friend request accepted") << 71 << true << true << false << false;
        QTest::newRow("friend request closed") << 72 << false << true << false << false;
        QTest::newRow("group invitation") << 77 << false << false << true << true;
    }
    void requestEvents()
    {
        QFETCH(int, type);
        QFETCH(bool, contacts);
        QFETCH(bool, synced);
        QFETCH(bool, invitations);
        QFETCH(bool, kept);
        QJsonObject data;
        data.insert(QStringLiteral("type"), type);
        data.insert(QStringLiteral("sendId"), 12);
        data.insert(QStringLiteral("recvId"), 5);
        data.insert(QStringLiteral("messageId"), QStringLiteral("ev"));
        data.insert(QStringLiteral("content"), QStringLiteral(R"({"id":7,"status":1})"));
        process(frameOf(3, data));
        const auto asked = [this](const char *path) { return rest->service.requestCount(QLatin1String(path)) > 0; };
        // A wait for something expected not to happen succeeds at once and proves little. That is
        // why the same three questions are asked again after drain(), when late requests would
        // have shown up.
        QTRY_COMPARE(asked("/friend/bootstrap"), contacts);
        QTRY_COMPARE(syncRequested(), synced);
        QTRY_COMPARE(asked("/group/invite/request/list"), invitations);
        drain();
        QCOMPARE(asked("/friend/bootstrap"), contacts);
        QCOMPARE(syncRequested(), synced);
        QCOMPARE(asked("/group/invite/request/list"), invitations);
        QCOMPARE(stored(QStringLiteral("ev")).has_value(), kept);
    }

    void invitationCardUpdate_data()
    {
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<QString>("storedType");
        QTest::addColumn<QString>("content");
        // The event names 77. A card may be stored as invite_77 or under the plain id, but in the
        // latter case only if its type says it is a card. An ordinary text that happens to have
        // the id 77 keeps its content.
        QTest::newRow("card by invite_ id") << "invite_77" << "77" << "new";
        QTest::newRow("card by id") << "77" << "group_invite_card" << "new";
        QTest::newRow("not a card") << "77" << "0" << "old";
    }
    void invitationCardUpdate()
    {
        QFETCH(QString, storedId);
        QFETCH(QString, storedType);
        QFETCH(QString, content);
        MessageEntity card = message(storedId, QStringLiteral("group_300"), QStringLiteral("1"), QStringLiteral("old"));
        card.type = storedType;
        await(db->saveMessage(card));
        const MessageEntity before = *stored(storedId);
        process(obj("{\"cmd\":6,\"data\":{\"type\":79,\"id\":77,\"sessionId\":\"group_300\",\"content\":\"new\"}}"));
        // The expected row is the stored one with the content exchanged, so the comparison fails
        // if the update touches any other column.
        MessageEntity expected = before;
        expected.content = content;
        QCOMPARE(*stored(storedId), expected);
        QCOMPARE(rest->service.requestCount(), 0);
    }

    void friends()
    {
        // The friend is described in JSON inside the content and is stored from it directly; the
        // sync comes on top.
        process(obj("{\"cmd\":6,\"data\":{\"type\":80,\"sendId\":12,\"content\":\"{\\\"friendId\\\":\\\"12\\\",\\\"nickname\\\":\\\"Bob\\\"}\"}}"));
        QVERIFY(await(db->getFriend(kMe, QStringLiteral("12"))));
        QTRY_VERIFY(syncRequested());
        // The log has to be emptied here. Otherwise the sync asked for by the first event would
        // satisfy the wait for the second one.
        rest->service.clearRequests();

        // Content that cannot be read gives no friend to store, so the sync is the one way left to
        // learn about it and must still be asked for.
        process(obj("{\"cmd\":6,\"data\":{\"type\":80,\"sendId\":13,\"content\":\"not json\"}}"));
        QTRY_VERIFY(syncRequested());

        await(db->saveMessage(message(QStringLiteral("p1"), QStringLiteral("p2p_5_12"), QStringLiteral("12"), QStringLiteral("x"))));
        // Sent by the account itself, so the friend to remove is the receiver, 12. The friend row
        // goes while the messages of that chat stay.
        process(obj("{\"cmd\":6,\"data\":{\"type\":81,\"sendId\":5,\"recvId\":12}}"));
        QVERIFY(!await(db->getFriend(kMe, QStringLiteral("12"))));
        QVERIFY(stored(QStringLiteral("p1")));
    }

    void presence_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("busy");
        QTest::newRow("online") << obj("{\"type\":84,\"userId\":12,\"online\":true,\"isBusy\":false}") << true << false;
        // The user is found under sendId when userId is absent, and "1" counts as true. isBusy is
        // absent here: the row starts out busy, so ending at false shows that an absent flag
        // clears the old value.
        QTest::newRow("online as text 1") << obj("{\"type\":85,\"sendId\":\"12\",\"online\":\"1\"}") << true << false;
        QTest::newRow("busy") << obj("{\"type\":86,\"userId\":12,\"online\":1,\"isBusy\":\"true\"}") << true << true;
        QTest::newRow("offline") << obj("{\"type\":82,\"userId\":12,\"online\":false}") << false << false;
    }
    void presence()
    {
        QFETCH(QJsonObject, data);
        QFETCH(bool, online);
        QFETCH(bool, busy);
        await(db->saveFriendFromJson(kMe, obj("{\"friendId\":\"12\",\"nickname\":\"Bob\"}")));
        // Both flags begin as the opposite of what is expected, so a row passes only if the event
        // has written the two of them.
        await(db->updateUserOnlineStatus(kMe, QStringLiteral("12"), !online, !busy));
        process(frameOf(6, data));
        const auto f = await(db->getFriend(kMe, QStringLiteral("12")));
        QCOMPARE(f->online, online);
        QCOMPARE(f->isBusy, busy);
    }

    void pinnedMessage_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<int>("requests"); // -1: not a group, neither stored nor asked for
        QTest::newRow("type 28") << obj("{\"cmd\":4,\"data\":{\"type\":28,\"groupId\":300,\"sendId\":1,\"messageId\":\"m1\",\"content\":\"x\"}}") << 1;
        // A plain group message whose text speaks of pinning works like type 28 and triggers the
        // lookup. The row after it has such a text in a private chat, where there is no group to
        // ask about.
        QTest::newRow("content") << obj("{\"cmd\":4,\"data\":{\"type\":0,\"groupId\":300,\"sendId\":1,\"messageId\":\"m1\",\"content\":\"张三置顶了一条消息\"}}") << 1;
        QTest::newRow("content, private") << obj("{\"cmd\":3,\"data\":{\"sendId\":12,\"messageId\":\"m1\",\"content\":\"置顶\"}}") << 0;
        // The id would become part of the request path, where ../user would lead to a different
        // address. It is refused as a group id, so nothing is stored and nothing is requested.
        QTest::newRow("id not a number") << obj("{\"cmd\":4,\"data\":{\"type\":28,\"groupId\":\"../user\",\"sendId\":1,\"messageId\":\"m1\",\"content\":\"x\"}}") << -1;
    }
    void pinnedMessage()
    {
        QFETCH(QJsonObject, frame);
        QFETCH(int, requests);
        rest->service.onPrefix("GET", QStringLiteral("/group/find/"), [](const FakeRequest &) {
            return FakeResponse::envelope(
                200, obj("{\"id\":300,\"name\":\"G\",\"memberCount\":3,\"topMessage\":{\"messageId\":\"top1\"}}"));
        });
        GroupTopMessageNotifier::instance().notifyTopMessageChanged(QString(), std::nullopt);
        process(frame);
        QCOMPARE(stored(QStringLiteral("m1")).has_value(), requests >= 0);
        // Covers both 0 and -1. drain() comes first, so a lookup started in the background would
        // have been recorded before the count is taken.
        if (requests <= 0) {
            drain();
            QCOMPARE(groupFinds(), 0);
            return;
        }
        QTRY_COMPARE(GroupTopMessageNotifier::instance().groupId(), QStringLiteral("300"));
        QCOMPARE(rest->service.requestsTo(QStringLiteral("/group/find/300")).size(), 1);
        QCOMPARE(GroupTopMessageNotifier::instance().topMessage()->value(QStringLiteral("messageId")).toString(),
                 QStringLiteral("top1"));
        // A single answer feeds several places: the pinned message, the cached member count and
        // the stored group summary. The summary is waited for because it is written separately
        // from the notification.
        QCOMPARE(GroupApiService::cachedMemberCount(QStringLiteral("300")), std::optional<qint64>(3));
        QTRY_COMPARE(await(db->getGroupSummary(kMe, QStringLiteral("300")))->name, QStringLiteral("G"));
    }

    void ignoredEvents_data()
    {
        QTest::addColumn<int>("type");
        // Each of these numbers must leave no trace: no message and, just as important, no
        // conversation, which an ordinary message from 12 would have created.
        for (int t : {20, 59, 70, 73, 74, 75, 76, 78})
            QTest::newRow(qPrintable(QString::number(t))) << t;
    }
    void ignoredEvents()
    {
        QFETCH(int, type);
        QJsonObject data;
        data.insert(QStringLiteral("type"), type);
        data.insert(QStringLiteral("sendId"), 12);
        data.insert(QStringLiteral("messageId"), QStringLiteral("m1"));
        process(frameOf(3, data));
        QVERIFY(!stored(QStringLiteral("m1")));
        QVERIFY(!session(QStringLiteral("p2p_5_12")));
    }

    // ---- calls

    void callRouting_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<QString>("activeSession"); // empty: no call
        QTest::addColumn<QString>("top");           // the router's top page
        QTest::addColumn<int>("startedCalls");
        QTest::addColumn<QString>("pushed");
        QTest::addColumn<QString>("cancelled");
        QTest::addColumn<bool>("overlayLeft");
        QTest::addColumn<int>("expectedPops");
        const QString none;
        const QString main = QStringLiteral("/");
        const QString privateCall = QStringLiteral("/chat_private_video?mode=video&targetId=9");
        const QString groupCall = QStringLiteral("/chat_group_video?groupId=300");
        const qint64 now = kNow;
        // Builds the frames of the table. A sendTime of 0 leaves the key out, and cmd 6 frames get
        // p2p_5_9 as their conversation unless the row names another. type and sendId are written
        // over anything in extra, while a messageId given there is kept.
        auto frame = [](int cmd, int type, QString sender, qint64 sendTime, QJsonObject extra = {}) {
            extra.insert(QStringLiteral("type"), type);
            extra.insert(QStringLiteral("sendId"), sender);
            // Every frame names a message: only a call record may be stored under it.
            if (!extra.contains(QStringLiteral("messageId")))
                extra.insert(QStringLiteral("messageId"), QStringLiteral("rec"));
            if (sendTime)
                extra.insert(QStringLiteral("sendTime"), sendTime);
            if (cmd == 6 && !extra.contains(QStringLiteral("sessionId")))
                extra.insert(QStringLiteral("sessionId"), QStringLiteral("p2p_5_9"));
            return frameOf(cmd, extra);
        };
        QTest::newRow("video invitation") << frame(3, 101, "9", now - 10000) << none << main << 1 << none << none << false << 0;
        // The age limit is inclusive: at exactly 35000 ms the call still rings, and at 35001 ms,
        // two rows below, it does not. An invitation without a time cannot be judged too old and
        // rings.
        QTest::newRow("35 s old still rings") << frame(3, 101, "9", now - 35000) << none << main << 1 << none << none << false << 0;
        QTest::newRow("invitation without time rings") << frame(3, 100, "9", 0) << none << main << 1 << none << none << false << 0;
        QTest::newRow("expired invitation") << frame(3, 101, "9", now - 35001) << none << main << 0 << none << none << false << 0;
        QTest::newRow("36 s old invitation") << frame(3, 100, "9", now - 36000) << none << main << 0 << none << none << false << 0;
        // The time may also come under createTime and as text. "1000" lies decades before kNow,
        // whether read as seconds or as milliseconds.
        QTest::newRow("expired, text time") << frame(3, 100, "9", 0, obj("{\"createTime\":\"1000\"}")) << none << main << 0 << none
                                            << none << false << 0;
        // The account invited someone from another device. Its own invitation must not ring here.
        QTest::newRow("own invitation") << frame(6, 100, "5", now) << none << main << 0 << none << none << false << 0;
        QTest::newRow("own video invitation") << frame(3, 101, "5", now) << none << main << 0 << none << none << false << 0;
        QTest::newRow("while a call is on") << frame(3, 101, "9", now) << "p2p_5_9" << main << 0 << none << none << true << 0;
        QTest::newRow("group invitation while a call is on")
            << frame(4, 200, "9", now, obj("{\"groupId\":\"300\",\"content\":\"[]\"}")) << "p2p_5_9" << main << 0 << none << none
            << true << 0;
        // 40 s is beyond the limit for invitations, but that limit does not hold for a hang-up: it
        // ends the call however late it comes. No page is popped here because the top page is not
        // the call's.
        QTest::newRow("old hang-up ends the call") << frame(3, 104, "9", now - 40000) << "p2p_5_9" << main << 0 << none
                                                   << "p2p_5_9" << false << 0;
        QTest::newRow("old hang-up 106 pops its page") << frame(3, 106, "9", now - 600000) << "p2p_5_9" << privateCall << 0
                                                       << none << "p2p_5_9" << false << 1;
        QTest::newRow("own hang-up ends the call") << frame(6, 106, "5", now) << "p2p_5_9" << main << 0 << none << "p2p_5_9"
                                                   << false << 0;
        QTest::newRow("own hang-up pops its page") << frame(6, 106, "5", now) << "p2p_5_9" << privateCall << 0 << none
                                                   << "p2p_5_9" << false << 1;
        // The hang-up comes from 8 while the call is with 9. The cancelled session is announced as
        // p2p_5_8, but the running call keeps its overlay and its page.
        QTest::newRow("hang-up of another session") << frame(3, 104, "8", now) << "p2p_5_9" << privateCall << 0 << none
                                                    << "p2p_5_8" << true << 0;
        // The list is encoded before it goes into the query and once more as a query value, so "["
        // becomes %5B and then %255B, and the space in "a b" becomes %2520. With a single
        // encoding, the & and % in the name would break up the route when it is parsed.
        QTest::newRow("group invitation")
            << frame(4, 200, "9", now, obj("{\"groupId\":\"300\",\"content\":\"[{\\\"id\\\":1,\\\"n\\\":\\\"a b&c%\\\"}]\"}"))
            << none << main << 0
            << "/chat_group_video?groupId=300&inviterId=9&isHost=false&userInfos=%255B%257B%2522id%2522%253A1%252C%2522n%2522%253A%2522a%2520b%2526c%2525%2522%257D%255D"
            << none << false << 0;
        QTest::newRow("group invitation without content")
            << frame(4, 200, "9", now, obj("{\"groupId\":\"300\"}")) << none << main << 0
            << "/chat_group_video?groupId=300&inviterId=9&isHost=false&userInfos=" << none << false << 0;
        // The id contains characters that separate query keys. Encoded as %26 and %3D they remain
        // part of groupId and cannot switch on an option of the call page.
        QTest::newRow("group id cannot add a key")
            << frame(4, 200, "9", now, obj("{\"groupId\":\"12&autoAccept=true\",\"content\":\"[]\"}")) << none << main << 0
            << "/chat_group_video?groupId=12%26autoAccept%3Dtrue&inviterId=9&isHost=false&userInfos=%255B%255D" << none
            << false << 0;
        // The list must come as text. A real array is not converted: no page is opened, in
        // contrast to absent content, which opens the page with an empty list.
        QTest::newRow("group invitation, list not text")
            << frame(4, 200, "9", now, obj("{\"groupId\":\"300\",\"content\":[1]}")) << none << main << 0 << none << none
            << false << 0;
        // One member leaving or refusing does not end the call of the others: the session is
        // announced as cancelled, but the overlay and the page stay. Only the record in the last
        // row closes a group call.
        QTest::newRow("member left the group call") << frame(4, 205, "9", now, obj("{\"groupId\":\"300\"}")) << "group_300"
                                                    << groupCall << 0 << none << "group_300" << true << 0;
        QTest::newRow("member refused the group call") << frame(4, 202, "9", now, obj("{\"groupId\":\"300\"}")) << "group_300"
                                                       << groupCall << 0 << none << "group_300" << true << 0;
        QTest::newRow("offer") << frame(3, 108, "9", now) << "p2p_5_9" << main << 0 << none << none << true << 0;
        // The record written at the end of a call doubles as a hang-up: it closes the overlay,
        // pops the page and is stored as a message. The row below it shows that a record from
        // another session leaves the running call alone.
        QTest::newRow("call record") << frame(3, 41, "9", 0, obj("{\"content\":\"通话时长 00:10\"}")) << "p2p_5_9"
                                     << privateCall << 0 << none << "p2p_5_9" << false << 1;
        QTest::newRow("record of another session") << frame(3, 41, "8", 0, obj("{\"content\":\"通话时长 00:10\"}"))
                                                   << "p2p_5_9" << privateCall << 0 << none << "p2p_5_8" << true << 0;
        QTest::newRow("record of the group call")
            << frame(4, 41, "9", 0, obj("{\"groupId\":\"300\",\"content\":\"通话时长 00:10\"}")) << "group_300" << groupCall
            << 0 << none << "group_300" << false << 1;
    }
    void callRouting()
    {
        QFETCH(QJsonObject, frame);
        QFETCH(QString, activeSession);
        QFETCH(QString, top);
        QFETCH(int, startedCalls);
        QFETCH(QString, pushed);
        QFETCH(QString, cancelled);
        QFETCH(bool, overlayLeft);
        QFETCH(int, expectedPops);
        // The notifier outlives each row. Without the reset, a row that expects no cancellation
        // would still see the session cancelled by the row before it.
        ChatPrivateVideoPage::cancelledSessionNotifier().setValue(std::nullopt);
        ToastUtil::navigatorKey().setLocationReader([top]() { return top; });
        if (!activeSession.isEmpty()) {
            // The six characters of "group_" are cut off, so group_300 starts a call for group
            // 300. Any other value means the private call with 9, which is why every private row
            // uses p2p_5_9.
            const bool group = activeSession.startsWith(QLatin1String("group_"));
            if (group)
                testing::startGroupCall(activeSession.mid(6));
            else
                testing::startCall(QStringLiteral("9"), QStringLiteral("video"));
        }
        process(frame);
        QCOMPARE(calls.size(), startedCalls);
        if (startedCalls) {
            QCOMPARE(calls.first().isHost, false);
            QCOMPARE(calls.first().mode, json::toInt(frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("type"))) == 101
                                             ? QStringLiteral("video")
                                             : QStringLiteral("voice"));
            QCOMPARE(calls.first().sessionId, QStringLiteral("p2p_5_9"));
            QCOMPARE(calls.first().targetId, QStringLiteral("9"));
        }
        // The whole list is compared, so a second push or one to another address fails, and an
        // empty value means that nothing may be pushed.
        QCOMPARE(rest->pushes, pushed.isEmpty() ? QStringList() : QStringList{pushed});
        QCOMPARE(rest->locations, QStringList());
        QCOMPARE(ChatPrivateVideoPage::cancelledSessionNotifier().value().value_or(QString()), cancelled);
        if (!activeSession.isEmpty())
            QCOMPARE(CallPipManager::instance().hasOverlay(), overlayLeft);
        QCOMPARE(pops, expectedPops);
        const int type = json::toInt(frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("type")));
        // Every frame has a message id, so a signalling frame stored by mistake would be found
        // under it. Type 41 is the one kind here that belongs in the chat history.
        QCOMPARE(stored(QStringLiteral("rec")).has_value(), type == 41);
    }

    void acceptedElsewhereIsNormalised()
    {
        QStringList privateValues;
        QStringList groupValues;
        // The connections are tied to this local object. They end with the function, before the
        // two lists the lambdas refer to are gone; on the test object they would outlive them.
        QObject context;
        connect(&ChatPrivateVideoPage::otherDeviceAcceptedNotifier(), &ProviderBase::changed, &context, [&] {
            privateValues << ChatPrivateVideoPage::otherDeviceAcceptedNotifier().value().value_or(QStringLiteral("-"));
        });
        connect(&ChatGroupVideoPage::otherDeviceAcceptedNotifier(), &ProviderBase::changed, &context, [&] {
            groupValues << ChatGroupVideoPage::otherDeviceAcceptedNotifier().value().value_or(QStringLiteral("-"));
        });
        process(obj("{\"cmd\":6,\"data\":{\"type\":111,\"sendId\":5,\"sessionId\":\"9\"}}"));
        // The bare id 9 is announced first and then its full form p2p_5_9, so listeners that know
        // the call by either name are reached. Group calls get the id as it came, without a
        // private form.
        QCOMPARE(privateValues, (QStringList{QStringLiteral("9"), QStringLiteral("p2p_5_9")}));
        QCOMPARE(groupValues, (QStringList{QStringLiteral("9")}));
        // The values tell only of changes: the same session again is news to nobody, until an
        // invitation clears them and the next answer elsewhere is heard again.
        process(obj("{\"cmd\":6,\"data\":{\"type\":111,\"sendId\":5,\"sessionId\":\"p2p_5_9\"}}"));
        QCOMPARE(privateValues.size(), 2);
        // The invitation empties the value, which appears in the list as "-". Only then is the
        // same session a change again, and the last frame is reported.
        process(obj("{\"cmd\":3,\"data\":{\"type\":100,\"sendId\":9}}"));
        process(obj("{\"cmd\":6,\"data\":{\"type\":111,\"sendId\":5,\"sessionId\":\"p2p_5_9\"}}"));
        QCOMPARE(privateValues, (QStringList{QStringLiteral("9"), QStringLiteral("p2p_5_9"), QStringLiteral("-"),
                                             QStringLiteral("p2p_5_9")}));
    }

    void withoutWindowCallsChangeNothing()
    {
        // Without a navigator there is no window to act on. The hang-up, which would otherwise
        // announce p2p_5_9 as cancelled, must leave the notifier empty.
        ToastUtil::navigatorKey().detach();
        ChatPrivateVideoPage::cancelledSessionNotifier().setValue(std::nullopt);
        process(obj("{\"cmd\":3,\"data\":{\"type\":104,\"sendId\":9}}"));
        QCOMPARE(ChatPrivateVideoPage::cancelledSessionNotifier().value(), std::optional<QString>());
    }

    // ---- parsing

    // ---- malformed input

    void malformedFramesChangeNothingStored_data()
    {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<int>("added"); // rows a valid message adds, however odd
        QTest::newRow("data is a list") << obj("{\"cmd\":3,\"data\":[1,2]}") << 0;
        QTest::newRow("data is text") << obj("{\"cmd\":4,\"data\":\"{\\\"type\\\":10}\"}") << 0;
        // This frame and the two after it describe a valid recall of keep1 in all but cmd. If a
        // word or a fraction were turned into 3, the seeded message would be recalled, and the
        // comparison below would show it.
        QTest::newRow("cmd as word") << obj("{\"cmd\":\"three\",\"data\":{\"type\":10,\"sendId\":12,\"content\":\"keep1\"}}") << 0;
        QTest::newRow("cmd with fraction") << obj("{\"cmd\":3.5,\"data\":{\"type\":10,\"sendId\":12,\"content\":\"keep1\"}}") << 0;
        QTest::newRow("no cmd") << obj("{\"data\":{\"type\":10,\"content\":\"keep1\"}}") << 0;
        QTest::newRow("ids are objects") << obj("{\"cmd\":3,\"data\":{\"sendId\":{\"a\":1},\"recvId\":[1],\"content\":{\"x\":1},\"type\":{}}}") << 0;
        QTest::newRow("group without id") << obj("{\"cmd\":4,\"data\":{\"sendId\":12,\"content\":\"x\"}}") << 0;
        QTest::newRow("event without session") << obj("{\"cmd\":6,\"data\":{\"sendId\":12,\"content\":\"x\"}}") << 0;
        QTest::newRow("recall with object id") << obj("{\"cmd\":3,\"data\":{\"type\":10,\"sendId\":12,\"content\":{\"id\":\"keep1\"}}}") << 0;
        // Here the frame is well formed, but sender 13 speaks for p2p_5_13, and keep1 lies in
        // p2p_5_12.
        QTest::newRow("recall of other conversation") << obj("{\"cmd\":3,\"data\":{\"type\":10,\"sendId\":13,\"content\":\"keep1\"}}") << 0;
        QTest::newRow("member change not JSON") << obj("{\"cmd\":4,\"data\":{\"type\":99,\"groupId\":300,\"content\":\"{\"}}") << 0;
        QTest::newRow("member change ids object")
            << obj("{\"cmd\":4,\"data\":{\"type\":99,\"groupId\":300,\"content\":\"{\\\"changeType\\\":\\\"KICK\\\",\\\"userIds\\\":{\\\"a\\\":1}}\"}}") << 0;
        QTest::newRow("settings not an object") << obj("{\"cmd\":4,\"data\":{\"type\":88,\"groupId\":300,\"content\":123}}") << 0;
        QTest::newRow("new group list") << obj("{\"cmd\":4,\"data\":{\"type\":90,\"groupId\":300,\"content\":\"[1]\"}}") << 0;
        QTest::newRow("friend bad JSON") << obj("{\"cmd\":6,\"data\":{\"type\":80,\"content\":\"{bad\"}}") << 0;
        QTest::newRow("card id object") << obj("{\"cmd\":6,\"data\":{\"type\":79,\"id\":{\"x\":1},\"content\":\"new\"}}") << 0;
        // The id does exist, but it belongs to an ordinary text, so the card update must not
        // rewrite it.
        QTest::newRow("card of a message") << obj("{\"cmd\":6,\"data\":{\"type\":79,\"id\":\"keep1\",\"content\":\"new\"}}") << 0;
        QTest::newRow("presence without id") << obj("{\"cmd\":6,\"data\":{\"type\":84,\"online\":true}}") << 0;
        QTest::newRow("mute wrong type") << obj("{\"cmd\":4,\"data\":{\"type\":95,\"groupId\":300,\"content\":[true]}}") << 0;
        QTest::newRow("seq and time wrong") << obj("{\"cmd\":3,\"data\":{\"sendId\":13,\"seqNo\":{\"n\":1},\"sendTime\":[1],\"status\":{}}}") << 0;
        // A text, however large, and one whose kind does not parse, read as a text.
        QTest::newRow("huge type") << obj("{\"cmd\":3,\"data\":{\"sendId\":13,\"type\":\"99999999999999999999999\",\"content\":\"x\"}}") << 1;
        QTest::newRow("call with bad time") << obj("{\"cmd\":3,\"data\":{\"type\":101,\"sendId\":12,\"sendTime\":\"soon\"}}") << 0;
        // Rows that would have become a conversation of their own, or a message of nothing.
        QTest::newRow("peer not a number") << obj(R"({"cmd":3,"data":{"sendId":"bob","sessionId":"s9","content":"hi","messageId":"j1"}})") << 0;
        QTest::newRow("bare peer") << obj(R"({"cmd":3,"data":{"sendId":"bob","content":"hi","messageId":"j1"}})") << 0;
        QTest::newRow("numeric session id") << obj(R"({"cmd":6,"data":{"sessionId":123,"sendId":12,"content":"hi","messageId":"j1"}})") << 0;
        QTest::newRow("group id not a number") << obj(R"({"cmd":4,"data":{"groupId":"abc","sendId":12,"content":"hi","messageId":"j1"}})") << 0;
        // The id has the right shape, but neither 7 nor 8 is the signed-in account, so the chat
        // cannot be one of its own.
        QTest::newRow("another account's private chat") << obj(R"({"cmd":6,"data":{"sessionId":"p2p_7_8","sendId":7,"content":"hi","messageId":"j1"}})") << 0;
        QTest::newRow("empty text") << obj(R"({"cmd":3,"data":{"sendId":12,"content":"","messageId":"j1"}})") << 0;
        QTest::newRow("blank text") << obj(R"({"cmd":4,"data":{"groupId":300,"sendId":12,"content":"  ","messageId":"j1"}})") << 0;
        QTest::newRow("no content") << obj(R"({"cmd":3,"data":{"sendId":12,"messageId":"j1"}})") << 0;
        QTest::newRow("text is a number") << obj(R"({"cmd":3,"data":{"sendId":12,"content":5,"messageId":"j1"}})") << 0;
        QTest::newRow("picture not an object") << obj(R"({"cmd":3,"data":{"type":1,"sendId":12,"content":"pic","messageId":"j1"}})") << 0;
        QTest::newRow("event content a number") << obj(R"({"cmd":3,"data":{"type":45,"sendId":12,"content":7,"messageId":"j1"}})") << 0;
        QTest::newRow("tip without text") << obj(R"({"cmd":4,"data":{"type":21,"groupId":300,"content":"","messageId":"j1"}})") << 0;
        QTest::newRow("negative sequence number") << obj(R"({"cmd":3,"data":{"sendId":12,"content":"hi","seqNo":-3,"messageId":"j1"}})") << 0;
        QTest::newRow("message id an object") << obj(R"({"cmd":3,"data":{"sendId":12,"content":"hi","messageId":{"a":1}}})") << 0;
        // Two mebibytes of text, 2097152 characters, are odd but valid and must be stored. The
        // sender is 13 so that the message opens a conversation of its own; from 12 it would
        // change the seeded conversation, which has to stay equal in every row.
        QJsonObject huge;
        huge.insert(QStringLiteral("sendId"), 13);
        huge.insert(QStringLiteral("content"), QString(2 * 1024 * 1024, QLatin1Char('x')));
        QTest::newRow("huge content") << frameOf(3, huge) << 1;
    }
    void malformedFramesChangeNothingStored()
    {
        QFETCH(QJsonObject, frame);
        QFETCH(int, added);
        const QString sid = QStringLiteral("p2p_5_12");
        // Gives each kind of row something to damage: a message, its conversation and a group.
        // They are read back from the store before the frame is processed, so the comparison is
        // between two stored states and not with values the store may have filled in.
        await(db->saveMessage(message(QStringLiteral("keep1"), sid, QStringLiteral("12"), QStringLiteral("kept"), 3)));
        await(db->updateSessionOnMessage(kMe, sid, *stored(QStringLiteral("keep1")), true));
        await(db->updateGroupSummaryFromMap(kMe, QStringLiteral("300"), obj("{\"id\":300,\"name\":\"G\"}")));
        const MessageEntity message = *stored(QStringLiteral("keep1"));
        const SessionEntity conversation = *session(sid);
        const GroupSummaryEntity group = *await(db->getGroupSummary(kMe, QStringLiteral("300")));
        try {
            process(frame);
        } catch (const std::exception &) {
            // A failure may reach the intake; it must not have written anything.
        }
        drain();
        QCOMPARE(*stored(QStringLiteral("keep1")), message);
        QCOMPARE(*session(sid), conversation);
        QCOMPARE(*await(db->getGroupSummary(kMe, QStringLiteral("300"))), group);
        // Nothing else was stored.
        const auto count = [this](const char *table) {
            // Counts over the whole table, without regard to account or conversation, so a row
            // filed in an unexpected place is found too. If the query gives no value the result is
            // -1, which cannot match an expected count.
            return await(db->worker().run([table](SqlConnection &c) {
                return c.queryInteger(std::string("SELECT COUNT(*) FROM ") + table).value_or(-1);
            }));
        };
        // One seeded row plus what the frame may add. The sessions use the same number, because
        // the valid rows come from a new peer and so create exactly one conversation along with
        // the message.
        QCOMPARE(count("messages"), qint64(1 + added));
        QCOMPARE(count("sessions"), qint64(1 + added));
    }

    void signedOutFramesChangeNothing()
    {
        CurrentUserNotifier::setActiveUserId(std::nullopt);
        process(obj("{\"cmd\":3,\"data\":{\"sendId\":12,\"content\":\"hi\",\"messageId\":\"m1\"}}"));
        // The account is put back before the check, so that the lookup and cleanup() run in the
        // usual state. The frame has been processed by then and must not be picked up later.
        CurrentUserNotifier::setActiveUserId(kMe);
        QVERIFY(!stored(QStringLiteral("m1")));
    }

    void accountSwitchBeforeSaveDropsMessage()
    {
        // The save runs detached; by the time it reaches the store another account is signed in.
        auto task = CurrentUserNotifier::_processMessage(
            obj("{\"cmd\":3,\"data\":{\"sendId\":12,\"content\":\"hi\",\"messageId\":\"m1\",\"seqNo\":2}}"));
        // Switched after the intake has begun and before its result is awaited. The message was
        // meant for the first account; it must not be saved for the second one and is dropped for
        // the first as well, so the store is searched under both.
        CurrentUserNotifier::setActiveUserId(QStringLiteral("6"));
        await(std::move(task));
        drain();
        CurrentUserNotifier::setActiveUserId(kMe);
        QVERIFY(!stored(QStringLiteral("m1")));
        QVERIFY(!await(db->getMessageByMessageId(QStringLiteral("6"), QStringLiteral("m1"))));
    }
};

// Supplies main(), which creates the application object and runs the slots of the class. Since the
// class with Q_OBJECT is defined in a .cpp, the generated .moc has to be included after it, or its
// meta-object code would not be compiled in.
QTEST_MAIN(TestMessageProcessing)
#include "test_message_processing.moc"
