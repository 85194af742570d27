/*
 * Follows a message from the compose field to its confirmed or failed row, with the service's
 * replies held back so that a test can act while the message is pending. Most tests open a chat,
 * script the reply, start the send, wait until request and row are there, then release the reply
 * and await the task. The results are read from the request bodies, the stored message and
 * conversation rows and the toast. Releasing before the request is out would leave its reply held,
 * so the wait in between is part of the sequence. The remaining tests call the smaller steps
 * directly: reading a reply, finding mentioned ids, choosing a send time and inserting an emoji.
 */
#include "chat_fixture.h"

#include "core/common/toast_util.h"
#include "features/chat/pages/chat_page_send_mixin.h"
#include "features/chat/widgets/chat_text_controller.h"

#include <QTest>
#include <QWidget>

using namespace std::chrono_literals;

namespace {

const QString kPrivate = QStringLiteral("p2p_7_42");
const QString kGroup = QStringLiteral("group_300");
// The service holds each reply this long on the test's clock, so the test acts in between.
constexpr int kReplyDelayMs = 1000;
// Where the clock stands when a test begins: before the server's times the replies carry.
// Each test starts an hour later, since send times stay taken for the whole process.
constexpr qint64 kFirstStart = 1708387200000;

} // namespace

class TestChatSending final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Toasts are attached to this window, so it has to be shown before a test sends and outlive
    // the fixture in cleanup().
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ChatPageSendMixin> send;
    // Borrowed from the fixture's open(), so it is not deleted here and is reset to null before
    // the fixture goes.
    ChatPageDataMixin *data = nullptr;
    // Lives as long as the test class and not per test, which is why init() clears it and handlers
    // connected to it must be disconnected.
    ChatTextController controller;

    // The conversation row goes in first, so the send has one to update. The sender is built last
    // because it works on the opened chat.
    void openChat(const QString &sessionId)
    {
        f->insert(f->sessionRow(sessionId));
        data = &f->open(sessionId);
        send = std::make_unique<ChatPageSendMixin>(f->ref(), *data);
    }
    // Every "/message/send" is answered with reply(body), kReplyDelayMs later.
    void replyWith(std::function<QJsonValue(const QJsonObject &body)> reply, int code = 200,
                   const QString &message = {})
    {
        // Everything is captured by value, since the handler runs when a request arrives, long
        // after replyWith() has returned.
        f->service().on("POST", QStringLiteral("/message/send"), [reply, code, message](const FakeRequest &r) {
            // The reply function is called for code 200 only. Failure tests can therefore pass an
            // empty one, which would throw if it were called.
            return FakeResponse::envelope(code, code == 200 ? reply(ChatFixture::bodyOf(r)) : QJsonValue(QJsonValue::Null), message)
                .withDelay(kReplyDelayMs);
        });
    }
    // Not a coroutine itself: the text is set and the send started before this returns. That lets
    // two calls follow each other, as the first has already taken its text from the field. The
    // caller must keep the task and await it.
    QCoro::Task<> type(const QString &text)
    {
        controller.setText(text);
        return send->sendMessage(controller);
    }
    // Turns the loop without waiting for the held replies, as draining would.
    template<typename Pred>
    [[nodiscard]] static bool soon(Pred pred)
    {
        // The limit is there so that a condition that never comes true ends in a failed QVERIFY
        // instead of a hang.
        return testing::turnUntil(pred, std::chrono::seconds(5));
    }
    // Compares for equality with the total since the test began, so a send that was repeated by
    // mistake is not accepted.
    [[nodiscard]] bool sent(int requests)
    {
        return soon([&]() { return f->service().requestCount(QStringLiteral("/message/send")) == requests; });
    }
    void releaseReplies()
    {
        // Moves the clock by exactly the delay, which frees replies to requests already received.
        // A request that goes out afterwards is held for another 1000 ms, so call sent() first.
        f->clock.advance(std::chrono::milliseconds(kReplyDelayMs));
    }
    // The own message as the socket delivers it back.
    [[nodiscard]] QJsonObject echoOf(const QString &id, const QString &content, qint64 time, qint64 seqNo) const
    {
        // The receiver is fixed to 42 and the type to 0, so this fits a text in the private chat
        // and not one in the group.
        return QJsonObject{{QStringLiteral("cmd"), 3},
                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("messageId"), id},
                                                                {QStringLiteral("sendId"), f->me},
                                                                {QStringLiteral("recvId"), QStringLiteral("42")},
                                                                {QStringLiteral("content"), content},
                                                                {QStringLiteral("type"), 0},
                                                                {QStringLiteral("sendTime"), time},
                                                                {QStringLiteral("seqNo"), seqNo}}}};
    }
    // Changes the row behind the sender's back, as an event from elsewhere would. The row must
    // already be stored, since an UPDATE that matches nothing changes nothing and reports no
    // error.
    void setStatus(const QString &id, qint64 status)
    {
        await(f->db().worker().run([id, status, me = f->me](SqlConnection &c) {
            c.execute("UPDATE messages SET status = ? WHERE user_id = ? AND message_id = ?", status, me, id);
        }));
    }

private slots:
    void init()
    {
        f = std::make_unique<ChatFixture>();
        static int round = 0;
        // Data rows count as rounds too. The server time 1709000000000 lies 612800000 ms after the
        // first start, a little over 170 hours, so from round 171 on the clock would begin past it
        // and the replies would no longer be later than the send.
        f->clock.setNow(QDateTime::fromMSecsSinceEpoch(kFirstStart + qint64(++round) * 3600000));
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        ToastUtil::navigatorKey().attach(window.get());
        controller.clear();
    }
    void cleanup()
    {
        // Replies still held and follow-up work have to finish while the chat and the sender
        // exist. After that the sender goes before the fixture that holds its chat.
        f->drain();
        send.reset();
        data = nullptr;
        f.reset();
        window.reset();
    }

    // Shown at once as pending, then the reply's id, number and time take over, on the row and on the conversation.
    void pendingThenConfirmed()
    {
        openChat(kPrivate);
        // The clock stands still until a test moves it, so the temporary id can be predicted from
        // this value.
        const qint64 sentAt = f->clock.nowMs();
        // The time is given in seconds: 1709000000 has to be stored as 1709000000000 ms.
        replyWith([](const QJsonObject &) { return ChatFixture::obj(R"({"id":9001,"seqNo":5,"sendTime":1709000000})"); });
        data->quoteChosen(f->messageRow(kPrivate, QStringLiteral("800"), sentAt - 10));
        // Picked although the chat is private, so that the body check below can show that the ids
        // are left out.
        data->mentionsPicked({QStringLiteral("42")});
        int scrolled = 0;
        int changes = 0;
        connect(data, &ChatPageDataMixin::changed, this, [&changes]() { ++changes; });
        // The spaces around the text test the trimming: row and request must both hold "hello".
        controller.setText(QStringLiteral("  hello  "));
        // The send runs up to its first suspension inside this call. The checks that follow
        // therefore need no turn of the event loop.
        QCoro::Task<> task = send->sendMessage(controller, [&scrolled]() { ++scrolled; });

        // Before the service has answered anything.
        QCOMPARE(controller.text(), QString());
        QCOMPARE(scrolled, 1);
        // Clearing the quote and the mentions has to be announced with a single signal.
        QCOMPARE(changes, 1);
        QVERIFY(!data->quotedMessage());
        QVERIFY(data->atUserIds().isEmpty());
        QVERIFY(sent(1));
        const QString tempId = QStringLiteral("temp_") + QString::number(sentAt);
        // The row is written through the database worker, so it appears some turns of the loop
        // after the request and has to be waited for.
        QVERIFY(soon([&]() { return f->row(tempId).has_value(); }));
        const MessageEntity pending = *f->row(tempId);
        QCOMPARE(pending.status, qint64(-1));
        QCOMPARE(pending.content, QStringLiteral("hello"));
        QCOMPARE(pending.type, QStringLiteral("text"));
        QCOMPARE(pending.messageType, qint64(0));
        QCOMPARE(pending.recvId, QStringLiteral("42"));
        QCOMPARE(pending.sendId, f->me);
        QVERIFY(pending.isSelf);
        QCOMPARE(pending.timestamp, sentAt);
        QVERIFY(!pending.seqNo);
        QVERIFY(soon([&]() {
            // The conversation is updated separately from the message row, hence a wait of its
            // own. value_or() turns a missing conversation into a plain mismatch instead of
            // reading an empty optional.
            return await(f->db().getSession(f->me, kPrivate)).value_or(SessionEntity()).lastMessageId == tempId;
        }));

        const QJsonObject body = f->sendBodies().first();
        QCOMPARE(body.value("content").toString(), QStringLiteral("hello"));
        QCOMPARE(body.value("sessionId").toString(), kPrivate);
        QCOMPARE(body.value("sessionType").toInteger(), 1);
        // The entities hold ids as text, whereas the service gets numbers: "7", "42" and "800"
        // become 7, 42 and 800.
        QCOMPARE(body.value("sendId").toInteger(), 7);
        QCOMPARE(body.value("recvId").toInteger(), 42);
        QCOMPARE(body.value("type").toInteger(), 0);
        QCOMPARE(body.value("quoteMessageId").toInteger(), 800);
        QVERIFY2(!body.contains("atUserIds"), "@ ids belong to group chats");

        releaseReplies();
        await(std::move(task));
        // The temporary id must be gone. Together with the row count at the end this shows that
        // the message was renamed and not stored a second time.
        QVERIFY(!f->row(tempId));
        const MessageEntity confirmed = *f->row(QStringLiteral("9001"));
        QCOMPARE(confirmed.status, qint64(1));
        QCOMPARE(confirmed.seqNo, OptInt(5));
        QCOMPARE(confirmed.timestamp, qint64(1709000000000));
        QCOMPARE(confirmed.sendTime, qint64(1709000000000));
        QCOMPARE(confirmed.content, QStringLiteral("hello"));
        const SessionEntity conversation = *await(f->db().getSession(f->me, kPrivate));
        // The conversation pointed at the temporary id, which no longer exists, so it has to
        // follow to the real one.
        QCOMPARE(conversation.lastMessageId, OptText(QStringLiteral("9001")));
        QCOMPARE(conversation.lastMessageTime, qint64(1709000000000));
        QCOMPARE(conversation.unreadCount, qint64(0));
        QCOMPARE(f->rows(kPrivate).size(), 1);
    }

    void nothingToSend_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("blank text") << "  \n\t " << true;
        QTest::newRow("no signed-in user") << "hello" << false;
    }
    void nothingToSend()
    {
        QFETCH(QString, text);
        QFETCH(bool, signedIn);
        openChat(kPrivate);
        if (!signedIn)
            currentUserProvider(f->ref()).setState(std::nullopt);
        // The selection from 1 to 2 makes a rewritten field visible: setting the same text again
        // would be likely to move it.
        controller.setValue(text, 1, 2);
        int scrolled = 0;
        // No reply is scripted or released, so the call has to finish by itself without asking the
        // service.
        await(send->sendMessage(controller, [&scrolled]() { ++scrolled; }));
        f->drain();
        QCOMPARE(controller.text(), text);
        QCOMPARE(controller.selectionStart(), 1);
        QCOMPARE(scrolled, 0);
        QCOMPARE(f->service().requestCount(QStringLiteral("/message/send")), 0);
        QVERIFY(f->rows(kPrivate).isEmpty());
    }

    // The socket's copy of the own message may come before or after the reply: one row either way.
    void echoRace_data()
    {
        QTest::addColumn<bool>("echoFirst");
        QTest::newRow("echo before the reply") << true;
        QTest::newRow("echo after the reply") << false;
    }
    void echoRace()
    {
        QFETCH(bool, echoFirst);
        openChat(kPrivate);
        // Here the id is text and the time is already in milliseconds, whereas
        // pendingThenConfirmed() sends a number and seconds. Both forms must give the same row.
        replyWith([](const QJsonObject &) { return ChatFixture::obj(R"({"id":"9001","seqNo":5,"sendTime":1709000000000})"); });
        QCoro::Task<> task = type(QStringLiteral("hi there"));
        QVERIFY(sent(1));
        // The pending row must be stored before the echo is handled. With the echo first, that row
        // still has its temporary id, so it cannot be found by the echo's message id.
        QVERIFY(soon([&]() { return f->rows(kPrivate).size() == 1; }));
        // Id, time and number equal those in the reply, so either order has to end in the same
        // values.
        const QJsonObject echo = echoOf(QStringLiteral("9001"), QStringLiteral("hi there"), 1709000000000, 5);
        if (echoFirst)
            await(CurrentUserNotifier::_processMessage(echo));
        releaseReplies();
        await(std::move(task));
        if (!echoFirst)
            await(CurrentUserNotifier::_processMessage(echo));
        f->drain();
        const QList<MessageEntity> rows = f->rows(kPrivate);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().messageId, QStringLiteral("9001"));
        QCOMPARE(rows.first().status, qint64(1));
        QCOMPARE(rows.first().seqNo, OptInt(5));
        QCOMPARE(await(f->db().getSession(f->me, kPrivate))->lastMessageId, OptText(QStringLiteral("9001")));
    }

    // A gap longer than the service's page is asked for page after page, up to the send's number.
    void gapRepairLongerThanAPage()
    {
        openChat(kPrivate);
        const qint64 now = f->clock.nowMs();
        // The highest stored number is 50 and the send gets 58, so 51 to 57 are missing.
        f->insert(f->messageRow(kPrivate, QStringLiteral("older"), now - 5000, OptInt(50)));
        replyWith([](const QJsonObject &) {
            return QJsonObject{{QStringLiteral("id"), QStringLiteral("9001")}, {QStringLiteral("seqNo"), 58}};
        });
        // Two a page, and the send's own message among them.
        f->service().on("GET", QStringLiteral("/message/history"), [](const FakeRequest &r) {
            QJsonArray items;
            const qint64 after = r.queryValue(QStringLiteral("afterSeqNo")).toLongLong();
            // Asked after 50 this gives 51 and 52; asked after 56 it gives 57 and 58. The last
            // page reaches the send's own number, so no fifth request is due.
            for (qint64 n = after + 1; n <= std::min<qint64>(after + 2, 58); ++n)
                items.append(QJsonObject{{QStringLiteral("messageId"), QStringLiteral("m%1").arg(n)},
                                         {QStringLiteral("sendId"), 42},
                                         {QStringLiteral("content"), QStringLiteral("missed")},
                                         {QStringLiteral("seqNo"), n},
                                         {QStringLiteral("timestamp"), qint64(1709000000) + n}});
            return FakeResponse::envelope(200, items);
        });
        QCoro::Task<> task = type(QStringLiteral("hi"));
        QVERIFY(sent(1));
        releaseReplies();
        await(std::move(task));
        // The repair runs on after the send's task has ended, so awaiting the task is not enough.
        // The last missing row shows that all pages have been stored.
        QVERIFY(soon([&]() { return f->row(QStringLiteral("m57")).has_value(); }));
        QStringList afters;
        for (const FakeRequest &r : f->service().requestsTo(QStringLiteral("/message/history")))
            afters << r.queryValue(QStringLiteral("afterSeqNo"));
        QCOMPARE(afters, (QStringList{"50", "52", "54", "56"}));
        for (int n = 51; n <= 57; ++n)
            QVERIFY2(f->row(QStringLiteral("m%1").arg(n)).has_value(), qPrintable(QString::number(n)));
    }

    // The reply's number against the highest one stored below it.
    void gapRepair_data()
    {
        QTest::addColumn<OptInt>("localMax");
        QTest::addColumn<qint64>("serverSeqNo");
        QTest::addColumn<QString>("afterSeqNo"); // empty: no request
        // Six numbers, 51 to 56, lie between 50 and 57. In the next row 51 follows 50 directly,
        // and in the last there is no stored number to count from, so neither asks.
        QTest::newRow("gap of six") << OptInt(50) << qint64(57) << "50";
        QTest::newRow("next number") << OptInt(50) << qint64(51) << "";
        QTest::newRow("nothing numbered stored") << OptInt() << qint64(57) << "";
    }
    void gapRepair()
    {
        QFETCH(OptInt, localMax);
        QFETCH(qint64, serverSeqNo);
        QFETCH(QString, afterSeqNo);
        openChat(kPrivate);
        const qint64 now = f->clock.nowMs();
        f->insert(f->messageRow(kPrivate, QStringLiteral("older"), now - 5000, localMax));
        // Marks the id as deleted by this user. The history reply below contains it again, and it
        // must not return.
        f->insert(DeletedMessageEntity{f->me, QStringLiteral("gone"), now});
        replyWith([serverSeqNo](const QJsonObject &) {
            return QJsonObject{{QStringLiteral("id"), QStringLiteral("9001")}, {QStringLiteral("seqNo"), serverSeqNo}};
        });
        // The same two messages come back whatever number is asked after. The repair therefore has
        // to stop when a page brings nothing newer than 54, or it would repeat the same request
        // without end.
        f->answer("GET", QStringLiteral("/message/history"),
                  ChatFixture::arr(R"([{"messageId":"m53","sendId":42,"content":"missed","seqNo":53,"timestamp":1709000000},
                                       {"messageId":"gone","sendId":42,"content":"deleted here","seqNo":54}])"));
        QCoro::Task<> task = type(QStringLiteral("hi"));
        QVERIFY(sent(1));
        releaseReplies();
        await(std::move(task));
        // The repair hops to the store before it asks the service.
        f->drain();
        // Draining also serves the rows that expect no request, as one sent by mistake would have
        // gone out by now.
        f->drain();
        const QList<FakeRequest> fetches = f->service().requestsTo(QStringLiteral("/message/history"));
        if (afterSeqNo.isEmpty()) {
            QCOMPARE(fetches.size(), 0);
            return;
        }
        // The answer stops short of 56, so the repair asks once more after 54 and gets nothing newer.
        QCOMPARE(fetches.size(), 2);
        QCOMPARE(fetches.first().queryValue(QStringLiteral("afterSeqNo")), afterSeqNo);
        QCOMPARE(fetches.first().queryValue(QStringLiteral("sessionId")), kPrivate);
        // The page size is left to the service, so the repair cannot assume how many messages one
        // answer holds.
        QVERIFY(!fetches.first().query.hasQueryItem(QStringLiteral("limit")));
        QVERIFY(soon([&]() { return f->row(QStringLiteral("m53")).has_value(); }));
        const MessageEntity missed = *f->row(QStringLiteral("m53"));
        QCOMPARE(missed.seqNo, OptInt(53));
        QCOMPARE(missed.status, qint64(1));
        QCOMPARE(missed.timestamp, qint64(1709000000000));
        // The sender id arrives as the number 42 and has to be compared properly with the user's
        // own text id.
        QVERIFY(!missed.isSelf);
        QVERIFY2(!f->row(QStringLiteral("gone")), "a message deleted here stays deleted");
    }

    // A failure keeps the row, marks it failed and says why, unless it was recalled meanwhile.
    void failure_data()
    {
        QTest::addColumn<qint64>("statusMeanwhile"); // 0: untouched
        QTest::addColumn<bool>("screenShown");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("toast");
        // Status 2 is the failed state of a text message. The prefix appears only in this row,
        // where the screen is open and the row was still pending.
        QTest::newRow("plain failure") << qint64(0) << true << qint64(2) << "发送失败: 服务繁忙";
        QTest::newRow("screen closed meanwhile") << qint64(0) << false << qint64(2) << "服务繁忙";
        // Status 3 was set while the reply was under way, and the failure must not overwrite it.
        QTest::newRow("recalled from another device") << qint64(3) << true << qint64(3) << "服务繁忙";
    }
    void failure()
    {
        QFETCH(qint64, statusMeanwhile);
        QFETCH(bool, screenShown);
        QFETCH(qint64, status);
        QFETCH(QString, toast);
        openChat(kPrivate);
        replyWith({}, 500, QStringLiteral("服务繁忙"));
        const QString tempId = QStringLiteral("temp_") + QString::number(f->clock.nowMs());
        QCoro::Task<> task = type(QStringLiteral("hello"));
        QVERIFY(sent(1));
        // The row has to be in the store before setStatus() or dispose(), so that both act on a
        // message that is already pending.
        QVERIFY(soon([&]() { return f->row(tempId).has_value(); }));
        if (statusMeanwhile != 0)
            setStatus(tempId, statusMeanwhile);
        if (!screenShown)
            data->dispose();
        releaseReplies();
        await(std::move(task));
        const MessageEntity failed = *f->row(tempId);
        QCOMPARE(failed.status, status);
        QCOMPARE(failed.content, QStringLiteral("hello"));
        // The REST client shows the service's own text; only the sender adds the prefix.
        QCOMPARE(ChatFixture::toast(), toast);
    }

    // Two sends in one millisecond: two rows, each confirmed with its own id.
    void twoSendsInOneMillisecond()
    {
        openChat(kPrivate);
        // The id is chosen by content and not by order of arrival, so a reply given to the wrong
        // row would show up as swapped texts.
        replyWith([](const QJsonObject &body) {
            return QJsonObject{{QStringLiteral("id"), body.value("content") == QJsonValue("first") ? 9001 : 9002}};
        });
        // The clock does not move between the two sends, so both start from the same millisecond
        // and their temporary ids would be equal if taken from it directly.
        QCoro::Task<> first = type(QStringLiteral("first"));
        QCoro::Task<> second = type(QStringLiteral("second"));
        QVERIFY(sent(2));
        QVERIFY(soon([&]() { return f->rows(kPrivate).size() == 2; }));
        const QList<MessageEntity> pending = f->rows(kPrivate);
        QVERIFY(pending[0].messageId != pending[1].messageId);
        releaseReplies();
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(f->row(QStringLiteral("9001"))->content, QStringLiteral("first"));
        QCOMPARE(f->row(QStringLiteral("9002"))->content, QStringLiteral("second"));
        QCOMPARE(f->row(QStringLiteral("9001"))->status, qint64(1));
        QCOMPARE(f->row(QStringLiteral("9002"))->status, qint64(1));
        QCOMPARE(f->rows(kPrivate).size(), 2);
        // The later one stays the newer one.
        QCOMPARE(f->rows(kPrivate).first().messageId, QStringLiteral("9002"));
    }

    // Without an id in the reply the row is confirmed under its temporary id; the echo
    // with the real id later takes that row over instead of adding a second.
    void replyWithoutId()
    {
        openChat(kPrivate);
        // Number and time are nested under "data", and the number is text. Both have to be found
        // there although there is no id at either level.
        replyWith([](const QJsonObject &) {
            return ChatFixture::obj(R"({"data":{"seqNo":"57","sendTime":1709000000}})");
        });
        const QString tempId = QStringLiteral("temp_") + QString::number(f->clock.nowMs());
        QCoro::Task<> task = type(QStringLiteral("hello"));
        QVERIFY(sent(1));
        releaseReplies();
        await(std::move(task));
        const MessageEntity confirmed = *f->row(tempId);
        QCOMPARE(confirmed.status, qint64(1));
        QCOMPARE(confirmed.seqNo, OptInt(57));
        QCOMPARE(confirmed.timestamp, qint64(1709000000000));
        QCOMPARE(f->rows(kPrivate).size(), 1);

        // The row is still under its temporary id, so the echo has to be matched in another way
        // than by message id.
        await(CurrentUserNotifier::_processMessage(
            echoOf(QStringLiteral("9001"), QStringLiteral("hello"), 1709000000000, 57)));
        f->drain();
        const QList<MessageEntity> rows = f->rows(kPrivate);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().messageId, QStringLiteral("9001"));
        // messageId changed while id did not, so the existing row was updated and not deleted and
        // written anew.
        QCOMPARE(rows.first().id, confirmed.id);
        QCOMPARE(rows.first().status, qint64(1));
    }

    // A group text carries the @ ids its text still mentions.
    void groupTextCarriesMentionedIds()
    {
        openChat(kGroup);
        replyWith([](const QJsonObject &) { return QJsonObject{{QStringLiteral("id"), 9001}}; });
        f->storeMembers(*data, QStringLiteral("300"), {f->memberRow(QStringLiteral("300"), QStringLiteral("1001"))});
        // Both ids were picked, but the text sent below mentions all members only, so 1001 has to
        // be dropped.
        data->mentionsPicked({QStringLiteral("-1"), QStringLiteral("1001")});
        QCoro::Task<> task = type(QStringLiteral("@全体成员 meeting at ten"));
        QVERIFY(sent(1));
        releaseReplies();
        await(std::move(task));
        const QJsonObject body = f->sendBodies().first();
        // The list travels as JSON text inside a string field, not as a JSON array.
        QCOMPARE(body.value("atUserIds").toString(), QStringLiteral("[-1]"));
        QCOMPARE(body.value("groupId").toInteger(), 300);
        QCOMPARE(body.value("sessionType").toInteger(), 2);
        QCOMPARE(f->row(QStringLiteral("9001"))->recvId, QStringLiteral("300"));
    }

    void mentionedAtUserIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("atUserIds");
        QTest::addColumn<QString>("sent");
        QTest::newRow("all members, one mention deleted")
            << "@全体成员 hi" << QStringList{"-1", "1001"} << "[-1]";
        // The three rows from here show how a mention is recognised: by the display name if the
        // member has one, by "@用户 77" if the member is unknown, and by the bare id if the member
        // is known without a name.
        QTest::newRow("member by display name") << "hi @member 1001" << QStringList{"1001"} << "[1001]";
        QTest::newRow("member not in the map") << "@用户 77 hi" << QStringList{"77"} << "[77]";
        QTest::newRow("member without a display name") << "@1002 hi" << QStringList{"1002"} << "[1002]";
        // A numeric id is written as a number, and any other stays quoted text in the same array.
        QTest::newRow("order kept, id that is no number") << "@用户 abc @全体成员" << QStringList{"abc", "-1"}
                                                            << R"(["abc",-1])";
        // With no mention left the result is an empty text and not "[]".
        QTest::newRow("nothing mentioned any more") << "hi" << QStringList{"-1", "1001"} << "";
    }
    void mentionedAtUserIds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, atUserIds);
        QFETCH(QString, sent);
        QHash<QString, GroupMemberEntity> members;
        members.insert(QStringLiteral("1001"), f->memberRow(QStringLiteral("300"), QStringLiteral("1001")));
        GroupMemberEntity unnamed = f->memberRow(QStringLiteral("300"), QStringLiteral("1002"));
        unnamed.showNickName.clear();
        members.insert(unnamed.memberUserId, unnamed);
        QCOMPARE(ChatPageSendMixin::mentionedAtUserIds(text, atUserIds, members), sent);
    }

    // The quote goes on the row; its id goes to the service only once the quoted message has a real one.
    void quote_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("quotedId");
        QTest::addColumn<QString>("quotedSender");
        QTest::addColumn<bool>("idSent");
        QTest::addColumn<QString>("senderName");
        // The quoted message still has a temporary id, which the service does not know, so that id
        // stays out of the request and is kept on the local row alone.
        QTest::newRow("own pending message") << kPrivate << "temp_1709000000000" << "7" << false << "我";
        QTest::newRow("peer's confirmed message") << kPrivate << "800" << "42" << true << "Bob";
        QTest::newRow("group member by display name") << kGroup << "800" << "1001" << true << "member 1001";
        // A known member without a display name and an unknown member both fall back to the name
        // in the chat header.
        QTest::newRow("group member without one") << kGroup << "800" << "1002" << true << "Bob";
        QTest::newRow("group member not known") << kGroup << "800" << "1003" << true << "Bob";
    }
    void quote()
    {
        QFETCH(QString, sessionId);
        QFETCH(QString, quotedId);
        QFETCH(QString, quotedSender);
        QFETCH(bool, idSent);
        QFETCH(QString, senderName);
        openChat(sessionId);
        // The chat opens with the name the last one showed.
        ChatCacheStore::of(f->ref()).updateSessionHeaderCache(sessionId, QStringLiteral("Bob"), QString());
        // Takes the name from the cache into the chat, so it has to follow the cache update.
        // Without it the rows that expect the header name would have none to fall back to.
        data->initSessionHeaderFromCache();
        GroupMemberEntity unnamed = f->memberRow(QStringLiteral("300"), QStringLiteral("1002"));
        unnamed.showNickName.clear();
        f->storeMembers(*data, QStringLiteral("300"), {f->memberRow(QStringLiteral("300"), QStringLiteral("1001")), unnamed});
        // "bubble" is present but null, so the search has to go on to the URL field, which the
        // extra data is checked for below.
        sessionProviders(f->ref()).rawUserProfileProvider.setValue(
            ChatFixture::obj("{\"bubble\":null,\"chatBubbleUrl\":\"https://cdn.test/b.png\"}"));
        replyWith([](const QJsonObject &) { return QJsonObject{{QStringLiteral("id"), 9001}}; });
        MessageEntity quoted = f->messageRow(sessionId, quotedId, f->clock.nowMs() - 10);
        quoted.sendId = quotedSender;
        quoted.isSelf = quotedSender == f->me;
        quoted.content = QStringLiteral("the original");
        // Kept in step with the id: a temporary one goes with the pending status -1. The quote on
        // the row has to carry this status along.
        quoted.status = quotedId.startsWith(QLatin1String("temp_")) ? -1 : 1;
        data->quoteChosen(quoted);
        QCoro::Task<> task = type(QStringLiteral("answer"));
        QVERIFY(sent(1));
        releaseReplies();
        await(std::move(task));
        QCOMPARE(f->sendBodies().first().contains("quoteMessageId"), idSent);
        const QJsonObject extra = QJsonDocument::fromJson(f->row(QStringLiteral("9001"))->extraJson->toUtf8()).object();
        // Checked for every row, also where the request had no quote id: the local row keeps the
        // quote in any case.
        QCOMPARE(extra.value("quoteMessageId").toString(), quotedId);
        QCOMPARE(extra.value("chatBubble").toString(), QStringLiteral("https://cdn.test/b.png"));
        const QJsonObject quote = extra.value("quoteMessage").toObject();
        QCOMPARE(quote.value("id").toString(), quotedId);
        QCOMPARE(quote.value("content").toString(), QStringLiteral("the original"));
        // The quote holds the type as text, whereas its status is a number.
        QCOMPARE(quote.value("type").toString(), QStringLiteral("0"));
        QCOMPARE(quote.value("senderName").toString(), senderName);
        QCOMPARE(quote.value("status").toInteger(), quoted.status);
    }

    void sticker_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("screenShown");
        QTest::newRow("confirmed") << false << true;
        QTest::newRow("failed") << true << true;
        // The store still gets the row and its confirmation; the gone screen is not scrolled.
        QTest::newRow("screen closed before the row was in") << false << false;
    }
    void sticker()
    {
        QFETCH(bool, fails);
        QFETCH(bool, screenShown);
        openChat(kPrivate);
        // A sticker neither quotes nor mentions: what is being composed stays.
        data->quoteChosen(f->messageRow(kPrivate, QStringLiteral("800"), f->clock.nowMs() - 10));
        if (fails)
            replyWith({}, 500, QStringLiteral("服务繁忙"));
        else
            replyWith([](const QJsonObject &) { return ChatFixture::obj(R"({"id":9001,"seqNo":3})"); });
        const QString tempId = QStringLiteral("temp_") + QString::number(f->clock.nowMs());
        std::optional<bool> panel;
        // Optional, so that "never scrolled" can be told from "scrolled before the row was
        // stored".
        std::optional<bool> storedWhenScrolled;
        QCoro::Task<> task = send->onSelectSticker(
            ChatFixture::obj("{\"imageUrl\":\"https://cdn.test/s.gif\",\"name\":\"cake\"}"),
            [&]() { storedWhenScrolled = f->row(tempId).has_value(); }, [&panel](bool visible) { panel = visible; });
        // The panel is closed during the call itself, before the event loop turns.
        QCOMPARE(panel, std::optional<bool>(false));
        // Nothing has turned the loop yet, so the screen closes before the row is stored. The send
        // must go on regardless.
        if (!screenShown)
            data->dispose();
        QVERIFY(sent(1));
        // A sticker scrolls after its row is in the store, unlike a text message, which scrolls
        // during the call.
        QCOMPARE(storedWhenScrolled, screenShown ? std::optional<bool>(true) : std::nullopt);
        // Read without waiting, unlike in the text tests: a sticker's row has to be stored before
        // its request goes out.
        const MessageEntity pending = *f->row(tempId);
        QCOMPARE(pending.status, qint64(-1));
        QCOMPARE(pending.type, QStringLiteral("sticker"));
        QCOMPARE(pending.messageType, qint64(7));
        // A quote is chosen at this point, yet the sticker's row must carry nothing of it.
        QVERIFY(!pending.extraJson);
        const QJsonObject content = QJsonDocument::fromJson(pending.content.toUtf8()).object();
        // The sticker came with a URL and a name only. The empty thumbnail and the size of 120 by
        // 120 are filled in by the send.
        QCOMPARE(content, ChatFixture::obj(
                              "{\"imageUrl\":\"https://cdn.test/s.gif\",\"thumbUrl\":\"\",\"name\":\"cake\",\"width\":120,\"height\":120}"));
        const QJsonObject body = f->sendBodies().first();
        QCOMPARE(body.value("type").toInteger(), 7);
        QCOMPARE(body.value("content").toString(), pending.content);
        QVERIFY(!body.contains("quoteMessageId"));
        releaseReplies();
        await(std::move(task));
        QVERIFY(data->quotedMessage());
        if (fails) {
            // A failed sticker ends with -2, not with the 2 of a failed text, so code that looks
            // for failed messages has to know both.
            QCOMPARE(f->row(tempId)->status, qint64(-2));
            QCOMPARE(ChatFixture::toast(), QStringLiteral("表情发送失败"));
        } else {
            QVERIFY(!f->row(tempId));
            QCOMPARE(f->row(QStringLiteral("9001"))->status, qint64(1));
            QCOMPARE(f->row(QStringLiteral("9001"))->seqNo, OptInt(3));
            QCOMPARE(await(f->db().getSession(f->me, kPrivate))->lastMessageId, OptText(QStringLiteral("9001")));
        }
    }

    void readingTheReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("id");
        QTest::addColumn<OptInt>("time");
        QTest::addColumn<OptInt>("seqNo");
        // "id" is preferred to "messageId", and a time already in milliseconds is kept as it is,
        // even when it comes as text.
        QTest::newRow("top level") << R"({"id":9001,"messageId":"x","timestamp":"1709000000123","seqNo":8})" << "9001"
                                   << OptInt(1709000000123) << OptInt(8);
        QTest::newRow("only in data, seconds and text")
            << R"({"data":{"seqNo":"57","sendTime":1709000000}})" << "temp" << OptInt(1709000000000) << OptInt(57);
        // Even the small time 5 is taken as seconds and becomes 5000.
        QTest::newRow("messageId, snake-case number") << R"({"messageId":"m1","createTime":5,"seq_no":9})" << "m1"
                                                      << OptInt(5000) << OptInt(9);
        // The choice is made for each field on its own: the time comes from the top level, 2000 s
        // as 2000000 ms, while the number missing there is taken from "data".
        QTest::newRow("top level wins over data") << R"({"sendTime":2000,"data":{"sendTime":3000,"seqNo":4}})" << "temp"
                                                  << OptInt(2000000) << OptInt(4);
        // A time of 0 and a text that is no number both count as absent, so the local values can
        // stay in use.
        QTest::newRow("not a number") << R"({"seqNo":"abc","sendTime":0})" << "temp" << OptInt() << OptInt();
        QTest::newRow("no map") << R"(["9001"])" << "temp" << OptInt() << OptInt();
    }
    void readingTheReply()
    {
        QFETCH(QString, reply);
        QFETCH(QString, id);
        QFETCH(OptInt, time);
        QFETCH(OptInt, seqNo);
        // The reply need not be an object. The last row passes an array, which has to yield the
        // fallback id and no values instead of failing.
        const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8());
        const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        QCOMPARE(ChatPageSendMixin::serverIdOf(value, QStringLiteral("temp")), id);
        QCOMPARE(ChatPageSendMixin::_extractServerTimestamp(value), time);
        QCOMPARE(ChatPageSendMixin::_extractServerSeqNo(value), seqNo);
    }

    void safeLocalTimestamp_data()
    {
        QTest::addColumn<OptInt>("newestAhead"); // newest loaded row against the clock
        QTest::addColumn<qint64>("after");       // the result against the clock
        QTest::newRow("nothing loaded") << OptInt() << qint64(0);
        // The result goes one past the newest row, 1000 to 1001, so that the new message sorts
        // after it.
        QTest::newRow("newest 1000 ms ahead") << OptInt(1000) << qint64(1001);
        QTest::newRow("newest 4999 ms ahead") << OptInt(4999) << qint64(5000);
        // A row this far ahead is ignored and the clock is used as it is. The limit lies above
        // 4999 and at or below 6000; the table does not fix it more closely.
        QTest::newRow("newest 6000 ms ahead") << OptInt(6000) << qint64(0);
        QTest::newRow("newest in the past") << OptInt(-50) << qint64(0);
    }
    void safeLocalTimestamp()
    {
        QFETCH(OptInt, newestAhead);
        QFETCH(qint64, after);
        openChat(kPrivate);
        const qint64 now = f->clock.nowMs();
        // The first entry is the one that counts as newest. The second lies 20000 ms ahead and
        // would change the result if the largest time were searched for.
        if (newestAhead)
            data->messagesShown({f->messageRow(kPrivate, QStringLiteral("n"), now + *newestAhead),
                                 f->messageRow(kPrivate, QStringLiteral("o"), now + 20000)});
        QCOMPARE(send->_generateSafeLocalTimestamp(), now + after);
    }

    void emojiAtTheCaret_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("extent");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        const QString grin = QStringLiteral("😀"); // two UTF-16 code units
        // The caret ends behind the emoji, counted in UTF-16 units: start 1 plus 2 gives 3.
        QTest::newRow("over a selection") << "abcd" << 1 << 3 << "a" + grin + "d" << 3;
        // Base and extent are swapped, so the insertion has to start at the smaller of the two and
        // not at the base.
        QTest::newRow("over a backwards selection") << "abcd" << 3 << 1 << "a" + grin + "d" << 3;
        QTest::newRow("at a bare caret") << "abcd" << 2 << 2 << "ab" + grin + "cd" << 4;
        QTest::newRow("into an empty field") << "" << 0 << 0 << grin << 2;
    }
    void emojiAtTheCaret()
    {
        QFETCH(QString, text);
        QFETCH(int, base);
        QFETCH(int, extent);
        QFETCH(QString, result);
        QFETCH(int, caret);
        controller.setValue(text, base, extent);
        int changes = 0;
        connect(&controller, &ChatTextController::changed, this, [&changes]() { ++changes; });
        ChatPageSendMixin::onSelectEmoji(QStringLiteral("😀"), controller);
        // The controller outlives this function, while the handler refers to its local counter. A
        // change in a later test would otherwise write to a variable that is gone.
        disconnect(&controller, nullptr, this, nullptr);
        QCOMPARE(controller.text(), result);
        QCOMPARE(controller.selectionBase(), caret);
        QCOMPARE(controller.selectionExtent(), caret);
        QCOMPARE(changes, 1); // text and caret in one value
    }
};

// The tests show a QWidget, which needs a QApplication. QTEST_MAIN creates one when the test is
// linked with Qt Widgets.
QTEST_MAIN(TestChatSending)
#include "test_chat_sending.moc"
