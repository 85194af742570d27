#include "features/discover/models/zorvin_notice_items.h"
#include "features/discover/pages/my_zorvin_messages_page.h"
#include "features/discover/widgets/zorvin_notice_delegate.h"
#include "features/discover/widgets/zorvin_notice_list_model.h"
#include "shared/navigation/page_registry.h"
#include "shared/utils/time_util.h"
#include "support/page_host.h"
#include "support/wait_for.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

const QString kPagePath = QStringLiteral("/dynamic/notice/page");
const QString kClearPath = QStringLiteral("/dynamic/notice/clear");

QJsonObject notice(int i)
{
    return QJsonObject{{QStringLiteral("id"), QString::number(9000 + i)},
                       {QStringLiteral("operatorNickName"), QStringLiteral("好友%1").arg(i)},
                       {QStringLiteral("operatorHeadImage"), QString()},
                       {QStringLiteral("createTime"), QStringLiteral("2026-12-30 10:00:00")},
                       {QStringLiteral("noticeType"), 1},
                       {QStringLiteral("poster"), QJsonObject{{QStringLiteral("invitationText"), QStringLiteral("今天")}}}};
}

// JSON written with single quotes, so no escaped quote reaches moc.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(QString::fromUtf8(text).replace(u'\'', u'"').toUtf8()).object();
}

// The JSON text of a list of addresses, as a post's "invitationVp" holds it.
QString jsonList(const QStringList &urls)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(urls)).toJson(QJsonDocument::Compact));
}

} // namespace

class TestMyZorvinMessagesPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // What the service holds; each request gets its page of them.
    QList<QJsonObject> served;
    std::optional<qint64> total; // none: the answer carries no "total"
    // Set: the page answers this instead (an empty object: no data at all).
    std::optional<QJsonValue> answer;
    bool failPages = false;
    bool failClear = false;
    int pageDelayMs = 0;

    FakeService &service() { return h->session.rest.service; }
    int requestsTo(const QString &path) { return int(service().requestsTo(path).size()); }
    QStringList pagesAsked()
    {
        QStringList out;
        for (const FakeRequest &r : service().requestsTo(kPagePath))
            out << r.queryValue(QStringLiteral("pageNo")) + QLatin1Char('/') + r.queryValue(QStringLiteral("pageSize"));
        return out;
    }

    void serve()
    {
        service().on("GET", kPagePath, [this](const FakeRequest &r) {
            if (failPages)
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务繁忙")).withDelay(pageDelayMs);
            if (answer)
                return FakeResponse::envelope(200, *answer).withDelay(pageDelayMs);
            const int page = std::max(1, r.queryValue(QStringLiteral("pageNo")).toInt());
            const int size = std::max(1, r.queryValue(QStringLiteral("pageSize")).toInt());
            QJsonArray records;
            for (int i = (page - 1) * size; i < std::min(int(served.size()), page * size); ++i)
                records.append(served.at(i));
            QJsonObject data{{QStringLiteral("records"), records}};
            if (total)
                data.insert(QStringLiteral("total"), *total);
            return FakeResponse::envelope(200, data).withDelay(pageDelayMs);
        });
        service().on("DELETE", kClearPath, [this](const FakeRequest &) {
            return failClear ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("清除失败"))
                             : FakeResponse::envelope(200);
        });
    }

    MyZorvinMessagesPage &open(bool wait = true)
    {
        (void)h->signIn();
        auto &page = h->show(new MyZorvinMessagesPage(h->navigation(), h->newWindow()));
        if (wait) {
            (void)testing::turnUntil([&page] { return !page.isLoading(); }, std::chrono::seconds(5));
            testing::settleEvents();
        }
        return page;
    }

    void serveNotices(int count)
    {
        served.clear();
        for (int i = 1; i <= count; ++i)
            served << notice(i);
        total = count;
    }

    // Moves the real list's scroll bar, the laid-out list's end counted from its maximum.
    static void scrollTo(MyZorvinMessagesPage &page, int fromEnd)
    {
        testing::settleEvents();
        QScrollBar *bar = page.listView()->verticalScrollBar();
        bar->setValue(std::max(0, bar->maximum() - fromEnd));
        testing::settleEvents();
    }

    // Scrolls the real list to its end and lets the load that starts finish.
    static void scrollToEnd(MyZorvinMessagesPage &page)
    {
        scrollTo(page, 0);
        (void)testing::turnUntil([&page] { return !page.isLoading(); }, std::chrono::seconds(5));
        testing::settleEvents();
    }

    // The item the page made of one record served alone.
    ZorvinNoticeItem itemServed(const QJsonObject &record)
    {
        served = {record};
        total = 1;
        MyZorvinMessagesPage &page = open();
        if (page.notices().size() != 1)
            return {};
        return page.notices().first();
    }

private slots:
    void init()
    {
        h = std::make_unique<PageHost>();
        served.clear();
        total.reset();
        answer.reset();
        failPages = false;
        failClear = false;
        pageDelayMs = 0;
        serve();
    }
    void cleanup() { h.reset(); }

    // No notices: the text in place of the list, no spinner, and the clear all the same.
    void nothingToShow_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::newRow("empty records") << QJsonValue(obj("{'records':[],'total':0}"));
        QTest::newRow("no records") << QJsonValue(obj("{'total':3}"));
        QTest::newRow("no data") << QJsonValue(QJsonValue::Null);
    }
    void nothingToShow()
    {
        QFETCH(QJsonValue, reply);
        answer = reply;
        MyZorvinMessagesPage &page = open();
        QVERIFY(page.isEmptyShown());
        QVERIFY(page.emptyLabel()->isVisible());
        QCOMPARE(page.emptyLabel()->text(), QStringLiteral("暂无通知消息"));
        QVERIFY(!page.hasMore());
        QVERIFY(!page.model()->hasSpinnerRow());
        QCOMPARE(requestsTo(kClearPath), 1);
        QCOMPARE(service().requestsTo(kClearPath).first().method, QByteArray("DELETE"));
        scrollToEnd(page);
        QCOMPARE(requestsTo(kPagePath), 1);
    }

    void pagesAsTheListScrolls()
    {
        serveNotices(45);
        MyZorvinMessagesPage &page = open();
        QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!page.isEmptyShown());
        QCOMPARE(int(page.notices().size()), 20);
        QCOMPARE(page.model()->cardCount(), 20);
        QVERIFY(page.model()->hasSpinnerRow());
        QVERIFY(page.spinnerView() && page.spinnerView()->isVisibleTo(page.listView()));
        QCOMPARE(requestsTo(kClearPath), 1);
        // A page landing does not call the next one by itself.
        QCOMPARE(pagesAsked(), QStringList{QStringLiteral("1/20")});

        scrollToEnd(page);
        QCOMPARE(int(page.notices().size()), 40);
        // The new page waits below the screen instead of pulling it to the new end.
        QScrollBar *bar = page.listView()->verticalScrollBar();
        QVERIFY(bar->value() < bar->maximum() - MyZorvinMessagesPage::kPagingDistance);
        QVERIFY(page.model()->hasSpinnerRow());
        QVERIFY(page.hasMore());
        scrollToEnd(page);
        QCOMPARE(int(page.notices().size()), 45);
        QVERIFY(!page.hasMore());
        QVERIFY(!page.model()->hasSpinnerRow());
        QVERIFY(!page.spinnerView());
        QCOMPARE(page.notices().last().username, QStringLiteral("好友45"));

        scrollTo(page, 300);
        scrollToEnd(page);
        QCOMPARE(pagesAsked(), (QStringList{QStringLiteral("1/20"), QStringLiteral("2/20"), QStringLiteral("3/20")}));
        QCOMPARE(requestsTo(kClearPath), 1);
    }

    // Scrolling while a page is on its way asks for nothing more.
    void oneRequestAtATime()
    {
        serveNotices(45);
        MyZorvinMessagesPage &page = open();
        pageDelayMs = 300;
        scrollTo(page, 0);
        QVERIFY(page.isLoading());
        scrollTo(page, 50);
        scrollTo(page, 0);
        page.refresh();
        testing::settleEvents();
        TURN_VERIFY(!page.isLoading());
        QCOMPARE(requestsTo(kPagePath), 2);
        QCOMPARE(int(page.notices().size()), 40);
    }

    // Without "total" the count held is never below it: paging ends after the first page.
    void noTotalIsOnePage()
    {
        serveNotices(45);
        total.reset();
        MyZorvinMessagesPage &page = open();
        QCOMPARE(int(page.notices().size()), 20);
        QVERIFY(!page.hasMore());
        QVERIFY(!page.model()->hasSpinnerRow());
        scrollToEnd(page);
        QCOMPARE(requestsTo(kPagePath), 1);
    }

    void noticeTypes_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("heart");
        QTest::newRow("like") << obj("{'noticeType':1,'commentContent':'不显示'}") << 1 << "赞了你的动态" << "" << true;
        QTest::newRow("comment") << obj("{'noticeType':2,'commentContent':'nice'}") << 2 << "评论了你的动态" << "nice"
                                 << false;
        QTest::newRow("reply") << obj("{'noticeType':3,'replyCommentContent':'同意','commentContent':'原评论'}") << 3
                               << "回复了你的评论" << "同意" << false;
        QTest::newRow("reply without its text") << obj("{'noticeType':3,'commentContent':'原评论'}") << 3
                                                << "回复了你的评论" << "原评论" << false;
        QTest::newRow("unknown type") << obj("{'noticeType':5,'commentContent':'不显示'}") << 5 << "赞了你的动态" << ""
                                      << false;
        QTest::newRow("actionType only") << obj("{'actionType':2,'commentContent':'好看'}") << 2 << "评论了你的动态"
                                         << "好看" << false;
        QTest::newRow("noticeType before actionType") << obj("{'noticeType':3,'actionType':2,'commentContent':'x'}") << 3
                                                      << "回复了你的评论" << "x" << false;
        QTest::newRow("no type") << obj("{'commentContent':'不显示'}") << 1 << "赞了你的动态" << "" << true;
        QTest::newRow("number content as text") << obj("{'noticeType':2,'commentContent':1024}") << 2 << "评论了你的动态"
                                                << "1024" << false;
    }
    void noticeTypes()
    {
        QFETCH(QJsonObject, record);
        QFETCH(int, type);
        QFETCH(QString, action);
        QFETCH(QString, content);
        QFETCH(bool, heart);
        const ZorvinNoticeItem item = itemServed(record);
        QCOMPARE(item.noticeType, type);
        QCOMPARE(item.actionText, action);
        QCOMPARE(item.content, content);

        QFont font;
        const ZorvinNoticeCardLayout layout = ZorvinNoticeDelegate::layoutFor(item, QRect(0, 0, 400, 0), font);
        QCOMPARE(layout.heart.isEmpty(), !heart);
        QCOMPARE(ZorvinNoticeDelegate::actionColor(type), heart ? QColor(0xF4, 0x43, 0x36) : QColor(0x21, 0x96, 0xF3));
        // The content line is there only with content; the card holds the whole column.
        QCOMPARE(layout.content.isEmpty(), content.isEmpty());
        QVERIFY(layout.card.bottom() >= std::max(layout.thumbnail.bottom(), layout.action.bottom()));
        if (!content.isEmpty())
            QVERIFY(layout.card.bottom() >= layout.content.bottom());
    }

    void thumbnails_data()
    {
        const QString a = QStringLiteral("https://a.example/1.jpg");
        const QString b = QStringLiteral("https://a.example/2.jpg");
        const QString video = QStringLiteral("https://oss.example/v.mp4");
        QTest::addColumn<QJsonObject>("poster");
        QTest::addColumn<QString>("thumbnail");
        QTest::addColumn<QString>("posterText");
        QTest::newRow("video") << QJsonObject{{"invitationVideo", video}, {"invitationVp", jsonList({a})}}
                               << video + "?x-oss-process=video/snapshot,t_1000,f_jpg,w_400,m_fast" << "";
        QTest::newRow("JSON list of two") << QJsonObject{{"invitationVp", jsonList({a, b})}} << a << "";
        QTest::newRow("comma list") << QJsonObject{{"invitationVp", a + "," + b}, {"invitationText", "春游"}} << ""
                                    << "春游";
        QTest::newRow("empty JSON list") << QJsonObject{{"invitationVp", "[]"}} << "" << "";
        QTest::newRow("no pictures") << QJsonObject{{"invitationText", "只有字"}} << "" << "只有字";
    }
    void thumbnails()
    {
        QFETCH(QJsonObject, poster);
        QFETCH(QString, thumbnail);
        QFETCH(QString, posterText);
        QCOMPARE(ZorvinNoticeItems::extractThumbnail(poster), thumbnail);
        QJsonObject record = notice(1);
        record.insert(QStringLiteral("poster"), poster);
        const ZorvinNoticeItem item = itemServed(record);
        QCOMPARE(item.thumbnail, thumbnail);
        QCOMPARE(item.posterText, posterText);
        // Without a thumbnail, or until it is in, the grey tile with the text shows.
        QVERIFY(!h->window->findChild<MyZorvinMessagesPage *>()->delegate()->hasThumbnailPicture(item));
    }

    // The text tile holds three lines at most, the last cut with an ellipsis.
    void posterTextFitsThreeLines()
    {
        QFont font;
        font.setPixelSize(10);
        const QStringList short_ = ZorvinNoticeDelegate::posterTextLines(QStringLiteral("动态"), font, 46);
        QCOMPARE(short_, QStringList{QStringLiteral("动态")});
        const QStringList long_ = ZorvinNoticeDelegate::posterTextLines(QString(60, QChar(0x6625)), font, 46);
        QCOMPARE(int(long_.size()), ZorvinNoticeDelegate::kPosterTextLines);
        QVERIFY(long_.last().endsWith(QChar(0x2026)));
        for (const QString &line : long_)
            QVERIFY(QFontMetrics(font).horizontalAdvance(line) <= 46);
    }

    void defaults_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("hasId");
        QTest::newRow("nothing") << QJsonObject() << "未知用户" << "" << "刚刚" << false;
        QTest::newRow("empty time") << obj("{'id':7,'createTime':''}") << "未知用户" << "" << "刚刚" << true;
        QTest::newRow("sender's name and avatar")
            << obj("{'senderNickname':'阿花','senderAvatar':'https://a.example/s.png'}") << "阿花" << "https://a.example/s.png"
            << "刚刚" << false;
        QTest::newRow("operator first")
            << obj("{'operatorNickName':'阿草','senderNickname':'阿花','operatorHeadImage':'https://a.example/o.png','senderAvatar':'x'}")
            << "阿草" << "https://a.example/o.png" << "刚刚" << false;
        QTest::newRow("a time") << obj("{'createTime':'2026-12-30 10:00:00'}") << "未知用户" << ""
                                << TimeUtil::formatFriendlyTime(QStringLiteral("2026-12-30 10:00:00")) << false;
    }
    void defaults()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, username);
        QFETCH(QString, avatar);
        QFETCH(QString, time);
        QFETCH(bool, hasId);
        const ZorvinNoticeItem item = itemOf(record);
        QCOMPARE(item.username, username);
        QCOMPARE(item.avatar, avatar);
        QCOMPARE(item.time, time);
        QCOMPARE(item.id.has_value(), hasId);
        QCOMPARE(item.noticeType, 1);
        QCOMPARE(item.posterText, QString());
        QCOMPARE(item.thumbnail, QString());
    }

    // A failed first page: its toast, no clear; trying again asks for page 1 and then clears.
    void aFailedFirstPageIsTriedAgain()
    {
        serveNotices(3);
        failPages = true;
        MyZorvinMessagesPage &page = open();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("加载通知失败: 服务繁忙"));
        QCOMPARE(requestsTo(kClearPath), 0);
        QCOMPARE(page.page(), 1);
        QVERIFY(page.hasMore());
        QVERIFY(page.isEmptyShown());

        failPages = false;
        QTest::keyClick(&page, Qt::Key_F5);
        TURN_COMPARE(int(page.notices().size()), 3);
        TURN_COMPARE(requestsTo(kClearPath), 1);
        QCOMPARE(pagesAsked(), (QStringList{QStringLiteral("1/20"), QStringLiteral("1/20")}));
        QVERIFY(!page.isEmptyShown());
        QCOMPARE(page.page(), 2);
    }

    // A later page that fails keeps what is shown; the next scroll near the end asks for it again.
    void aFailedLaterPageKeepsTheList()
    {
        serveNotices(45);
        MyZorvinMessagesPage &page = open();
        failPages = true;
        scrollToEnd(page);
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("加载通知失败: 服务繁忙"));
        QCOMPARE(int(page.notices().size()), 20);
        QCOMPARE(page.page(), 2);
        QVERIFY(page.hasMore());
        QVERIFY(page.model()->hasSpinnerRow());
        // The failure alone does not try again.
        testing::settleEvents();
        QCOMPARE(requestsTo(kPagePath), 2);

        failPages = false;
        scrollTo(page, 300);
        QCOMPARE(requestsTo(kPagePath), 2);
        scrollToEnd(page);
        QCOMPARE(int(page.notices().size()), 40);
        QCOMPARE(pagesAsked(), (QStringList{QStringLiteral("1/20"), QStringLiteral("2/20"), QStringLiteral("2/20")}));
        QCOMPARE(requestsTo(kClearPath), 1);
    }

    // A record that is not an object fails the page as a whole.
    void aBrokenRecordFailsThePage()
    {
        answer = QJsonValue(obj("{'records':[{'noticeType':1}, 3],'total':2}"));
        MyZorvinMessagesPage &page = open();
        TURN_VERIFY(PageHost::toastText().startsWith(QStringLiteral("加载通知失败: ")));
        QVERIFY(page.notices().isEmpty());
        QCOMPARE(requestsTo(kClearPath), 0);
    }

    void aFailedClearIsIgnored()
    {
        serveNotices(2);
        failClear = true;
        MyZorvinMessagesPage &page = open();
        TURN_COMPARE(requestsTo(kClearPath), 1);
        TURN_VERIFY(!page.isLoading());
        QCOMPARE(int(page.notices().size()), 2);
        QVERIFY(!PageHost::toastText().startsWith(QStringLiteral("加载通知失败")));
    }

    // The answer lands after the page is gone: nothing is touched, and the clear still goes out.
    void anAnswerAfterThePageClosed()
    {
        serveNotices(5);
        pageDelayMs = 200;
        MyZorvinMessagesPage &page = open(false);
        // While the first page loads: the spinner row, not the empty text.
        QVERIFY(page.isLoading());
        QVERIFY(!page.isEmptyShown());
        QVERIFY(page.model()->hasSpinnerRow());
        TURN_COMPARE(requestsTo(kPagePath), 1);
        bool due = false;
        const QMetaObject::Connection watch =
            connect(&service(), &FakeService::answerDue, this, [&due](const FakeRequest &r) {
                if (r.path == kPagePath)
                    due = true;
            });
        h->closeWindow();
        TURN_VERIFY(due);
        testing::settleEvents();
        TURN_COMPARE(requestsTo(kClearPath), 1);
        testing::settleEvents();
        disconnect(watch);
    }

    // The route builds the page; its chevron leaves through the page's navigation.
    void theRouteAndTheBackChevron()
    {
        ProviderContainer &c = h->signIn();
        PageRegistry registry;
        registerMyZorvinMessagesRoute(registry, c);
        QWidget *built = registry.build(QStringLiteral("/my_zorvin_messages"), {}, h->navigation());
        auto *page = qobject_cast<MyZorvinMessagesPage *>(built);
        QVERIFY(page);
        page->setParent(h->newWindow());
        h->show(page);
        TURN_VERIFY(!page->isLoading());
        bool titled = false;
        for (const QLabel *label : page->findChildren<QLabel *>())
            titled = titled || (label->text() == QStringLiteral("我的消息") && label->isVisible());
        QVERIFY(titled);
        auto *back = page->findChild<QToolButton *>(QStringLiteral("pageBack"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(int(h->pops.size()), 1);
    }

private:
    static ZorvinNoticeItem itemOf(const QJsonObject &record) { return ZorvinNoticeItems::itemOf(record); }
};

QTEST_MAIN(TestMyZorvinMessagesPage)
#include "test_my_zorvin_messages_page.moc"
