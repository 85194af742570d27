/*
 * Exercises the system notice page on two levels: data tables feed the pure helpers in
 * ChatSystemRules, while page tests show a ChatSystemPage over a PageHost's session and watch what
 * it lists, opens and reports. Any rows a test needs are saved before the page is constructed, and
 * the container comes from signing in or from a signed-out session. Results arrive through the
 * event loop, so the tests poll with turnUntil instead of reading once. The time zone is fixed
 * before the first test because the expected labels are wall-clock texts.
 */
#include "features/message/models/chat_system_rules.h"
#include "features/message/pages/chat_system_page.h"
#include "features/message/widgets/system_notice_list.h"

#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

const QString kMe = QStringLiteral("5");
const QString kSystem = QStringLiteral("system_notification");

// Leaving extra as nullopt means a row with no JSON at all, which is a different case from an
// empty object. The default content is the body that cardFields expects whenever extra supplies no
// intro.
MessageEntity notice(const QString &id, qint64 timestamp, const std::optional<QString> &extra = std::nullopt,
                     const QString &content = QStringLiteral("正文"))
{
    MessageEntity m = rows::message(kMe, id, kSystem, {.type = QStringLiteral("0"), .content = content, .timestamp = timestamp});
    m.sendId = QStringLiteral("0");
    m.extraJson = extra;
    return m;
}

// Takes a QJsonValue so that both spellings can be stored: 57 gives {"seqNo":57}, while the text
// "57" gives {"seqNo":"57"}.
QString extraWithSeqNo(const QJsonValue &seqNo)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("seqNo"), seqNo}}).toJson(QJsonDocument::Compact));
}

} // namespace

class TestChatSystemPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // tzset makes the C library read TZ again; without it a zone loaded earlier in the process
        // could stay in force.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void sanitizeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("brackets, dot and emoji") << QStringLiteral("【活动】早鸟·报名🎉") << QStringLiteral("[活动]早鸟-报名");
        // 0xD800 is a high surrogate with no low half after it. Only that unit is dropped; its
        // neighbours a and b are kept.
        QTest::newRow("unpaired half") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << QStringLiteral("ab");
        QTest::newRow("plain") << QStringLiteral("系统维护 & 升级 #3") << QStringLiteral("系统维护 & 升级 #3");
    }
    void sanitizeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ChatSystemRules::sanitizeText(text), shown);
    }

    // Each field falls back on its own: a null title gives the default title while the intro
    // beside it is still used. Extra that is absent, malformed or not an object makes all three
    // fields fall back.
    void cardFields_data()
    {
        QTest::addColumn<QString>("extra"); // "-" for none
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("cover");
        QTest::newRow("none") << "-" << "系统消息" << "正文" << "";
        QTest::newRow("all three") << R"({"title":"T","intro":"I","coverUrl":"http://x/c.png"})" << "T" << "I" << "http://x/c.png";
        QTest::newRow("null title, intro") << R"({"title":null,"intro":"介绍"})" << "系统消息" << "介绍" << "";
        QTest::newRow("an array") << R"(["title"])" << "系统消息" << "正文" << "";
        QTest::newRow("malformed") << R"({"title":)" << "系统消息" << "正文" << "";
        QTest::newRow("empty cover") << R"({"coverUrl":""})" << "系统消息" << "正文" << "";
        // A number counts as a title and is turned into text, unlike null.
        QTest::newRow("number title") << R"({"title":12})" << "12" << "正文" << "";
    }
    void cardFields()
    {
        QFETCH(QString, extra);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, cover);
        // A QString column cannot hold "no value", so "-" is mapped back to nullopt here.
        const ChatSystemRules::Card card =
            ChatSystemRules::cardOf(notice(QStringLiteral("m1"), 1000, extra == QLatin1String("-") ? std::nullopt : std::optional(extra)));
        QCOMPARE(card.title, title);
        QCOMPARE(card.body, body);
        QCOMPARE(card.cover, cover);
    }

    void timeLabels_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("label");
        QTest::newRow("today") << QDateTime(QDate(2024, 3, 1), QTime(8, 5)) << "08:05";
        // "Yesterday" goes by calendar day, not by elapsed hours: 23:59 is only about ten hours
        // before the fixed 10:00. The date also crosses the end of a leap-year February.
        QTest::newRow("yesterday") << QDateTime(QDate(2024, 2, 29), QTime(23, 59)) << "昨天 23:59";
        QTest::newRow("earlier year") << QDateTime(QDate(2022, 1, 2), QTime(8, 30)) << "1/2 08:30";
        QTest::newRow("this year") << QDateTime(QDate(2024, 2, 7), QTime(9, 5)) << "2/7 09:05";
    }
    void timeLabels()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, label);
        const QDateTime now(QDate(2024, 3, 1), QTime(10, 0));
        QCOMPARE(ChatSystemRules::formatTime(at.toMSecsSinceEpoch(), now), label);
        // A timestamp of 0 means no time is known, so the label is empty instead of a date in
        // 1970.
        QCOMPARE(ChatSystemRules::formatTime(0, now), QString());
    }

    // The 50 newest of 60, newest first, as cards; their time labels count from the clock.
    void listsTheNewestFifty()
    {
        ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
        PageHost h(QSize(400, 700), kMe);
        ProviderContainer &c = h.signIn();
        // Notices are one minute apart from 08:00, so n59 falls at 08:59. With 50 rows kept, row 0
        // is n59 and row 49 is n10; n0 to n9 are cut off.
        const qint64 start = QDateTime(QDate(2024, 3, 1), QTime(8, 0)).toMSecsSinceEpoch();
        QList<MessageEntity> all;
        for (int i = 0; i < 60; ++i)
            all << notice(QStringLiteral("n%1").arg(i), start + i * 60000);
        await(h.session.db.saveMessages(all));
        auto *page = new ChatSystemPage(c, {}, h.newWindow());
        h.show(page);
        QVERIFY(testing::turnUntil([&] { return page->noticeModel()->rowCount() == 50; }, std::chrono::seconds(5)));
        QCOMPARE(page->noticeModel()->rowAt(0).card.messageId, QStringLiteral("n59"));
        QCOMPARE(page->noticeModel()->rowAt(49).card.messageId, QStringLiteral("n10"));
        QCOMPARE(page->noticeModel()->rowAt(0).time, QStringLiteral("08:59"));
        QVERIFY(page->stateText().isEmpty());
        h.session.settle();
    }

    void emptyListSaysSo()
    {
        PageHost h(QSize(400, 700), kMe);
        ProviderContainer &c = h.signIn();
        auto *page = new ChatSystemPage(c, {}, h.newWindow());
        h.show(page);
        QVERIFY(testing::turnUntil([&] { return page->stateText() == QStringLiteral("暂无系统通知"); },
                                   std::chrono::seconds(5)));
        h.session.settle();
    }

    // A tap opens the detail with the cleaned title and body, each encoded whole.
    void tapOpensTheDetail()
    {
        PageHost h(QSize(400, 700), kMe);
        ProviderContainer &c = h.signIn();
        h.recordPushes();
        await(h.session.db.saveMessage(
            notice(QStringLiteral("n1"), 5000, QStringLiteral(R"({"title":"【活动】A&B #1·🎉","intro":"x=1&y=2"})"))));
        auto *page = new ChatSystemPage(c, {}, h.newWindow());
        h.show(page);
        QVERIFY(testing::turnUntil([&] { return page->noticeModel()->rowCount() == 1; }, std::chrono::seconds(5)));
        // The card's rectangle is read and clicked only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        const QRect card = page->noticeList()->layoutAt(0).card;
        QTest::mouseClick(page->noticeList()->viewport(), Qt::LeftButton, {}, card.center());
        QVERIFY(testing::turnUntil([&] { return !h.pushes.isEmpty(); }, std::chrono::seconds(2)));
        const QUrl pushed(h.pushes.first());
        QCOMPARE(pushed.path(), QStringLiteral("/chat_system_content"));
        // Title and intro hold the characters that would break a query: a bare & would start
        // another item and a bare # would end the query. Reading each item back whole shows that
        // they were escaped.
        const QUrlQuery query(pushed);
        QCOMPARE(query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), QStringLiteral("n1"));
        QCOMPARE(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), QStringLiteral("[活动]A&B #1-"));
        QCOMPARE(query.queryItemValue(QStringLiteral("content"), QUrl::FullyDecoded), QStringLiteral("x=1&y=2"));
        h.session.settle();
    }

    // Opening clears the unread count; only the newest notice's sequence number above 0 is reported.
    void readReport_data()
    {
        QTest::addColumn<QString>("newestExtra"); // "-" for none
        QTest::addColumn<QString>("maxSeqNo");    // empty: no request
        QTest::newRow("no seqNo") << "-" << "";
        QTest::newRow("zero text") << extraWithSeqNo(QStringLiteral("0")) << "";
        QTest::newRow("negative") << extraWithSeqNo(-3) << "";
        QTest::newRow("not a number") << extraWithSeqNo(QStringLiteral("abc")) << "";
        QTest::newRow("number") << extraWithSeqNo(57) << "57";
        QTest::newRow("text") << extraWithSeqNo(QStringLiteral("57")) << "57";
    }
    void readReport()
    {
        QFETCH(QString, newestExtra);
        QFETCH(QString, maxSeqNo);
        PageHost h(QSize(400, 700), kMe);
        ProviderContainer &c = h.signIn();
        h.session.rest.service.on("PUT", QStringLiteral("/message/system/readed"),
                                  [](const FakeRequest &) { return FakeResponse::envelope(200, QJsonValue::Null); });
        // An older notice with a higher number never counts.
        await(h.session.db.saveMessage(notice(QStringLiteral("old"), 1000, extraWithSeqNo(99))));
        // When the newest row has no usable number, the older row's 99 is still in the store, so
        // an empty result also shows that there is no fallback to older notices.
        await(h.session.db.saveMessage(
            notice(QStringLiteral("new"), 2000, newestExtra == QLatin1String("-") ? std::nullopt : std::optional(newestExtra))));
        await(h.session.db.saveSession(rows::session(kMe, kSystem, {.type = 3, .unreadCount = 4})));
        auto *page = new ChatSystemPage(c, {}, h.newWindow());
        h.show(page);
        // The count drops from 4 to 0 in every data row, even where no request is due, which makes
        // it a usable signal that opening was handled.
        QVERIFY(testing::turnUntil(
            [&] {
                const std::optional<SessionEntity> s = await(h.session.db.getSession(kMe, kSystem));
                return s && s->unreadCount == 0;
            },
            std::chrono::seconds(5)));
        // Settling comes before the requests are read, because half of this check is about an
        // absence, which polling cannot wait for.
        h.session.settle();
        const QList<FakeRequest> sent = h.session.rest.service.requestsTo(QStringLiteral("/message/system/readed"));
        if (maxSeqNo.isEmpty()) {
            QVERIFY(sent.isEmpty());
            return;
        }
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("PUT"));
        QCOMPARE(sent.first().rawPath, QByteArray("/message/system/readed?maxSeqNo=") + maxSeqNo.toUtf8());
    }

    // Signed out: neither the store nor the service is asked.
    void signedOutReportsNothing()
    {
        PageHost h(QSize(400, 700), kMe);
        // The rows are still saved under kMe, so the empty text below comes from being signed out
        // and not from an empty store.
        ProviderContainer &c = h.session.makeSignedOutContainer();
        await(h.session.db.saveMessage(notice(QStringLiteral("n"), 2000, extraWithSeqNo(57))));
        await(h.session.db.saveSession(rows::session(kMe, kSystem, {.type = 3, .unreadCount = 4})));
        auto *page = new ChatSystemPage(c, {}, h.newWindow());
        h.show(page);
        QVERIFY(testing::turnUntil([&] { return page->stateText() == QStringLiteral("暂无系统通知"); },
                                   std::chrono::seconds(5)));
        h.session.settle();
        QCOMPARE(h.session.rest.service.requestCount(QStringLiteral("/message/system/readed")), 0);
        QCOMPARE(await(h.session.db.getSession(kMe, kSystem))->unreadCount, 4);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestChatSystemPage)
#include "test_chat_system_page.moc"
