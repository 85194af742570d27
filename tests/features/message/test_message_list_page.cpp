/*
 * Drives the conversation list page as a user would, with rows in a local store and a fake REST
 * service behind it. A test signs in, stores its rows, then shows the page; the rows reach the
 * model some time later, so most checks on them retry until they hold. Row actions ask the service
 * first and change the stored row after its answer, and the page follows the store. The selected
 * conversation, the row limit, the search word and the network status are providers in the
 * signed-in container, which tests read and set directly. The host, the page registry and the
 * theme are put back around each test.
 */
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/chat/pages/chat_page.h"
#include "features/chat/providers/chat_page_data_mixin.h"
#include "features/message/pages/message_list_page.h"
#include "features/message/providers/message_providers.h"
#include "features/message/providers/network_status_notifier.h"
#include "features/message/widgets/conversation_list_model.h"
#include "features/message/widgets/network_status_banner.h"
#include "message_list_support.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_push.h"
#include "support/manual_clock.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/session_fixture.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

namespace {

using listtest::kMe;

// The toast shown after this was made, waited for: the same text may come twice in a row.
class NextToast final {
public:
    // Turns the event loop for up to five seconds until a toast other than the remembered one is
    // current. It gives an empty string if none came, so a missing toast fails the comparison and
    // does not hang the test.
    [[nodiscard]] QString text() const
    {
        const auto fresh = [this]() -> ToastWidget * {
            ToastWidget *toast = ToastUtil::currentToast();
            return toast != _before.data() ? toast : nullptr;
        };
        (void)testing::turnUntil([&]() { return fresh() != nullptr; }, std::chrono::seconds(5));
        return fresh() ? fresh()->message() : QString();
    }

private:
    // Taken when the object is made, so it has to be made before the action whose toast is wanted.
    // The guarded pointer turns null when the old toast is destroyed, so a new toast at the same
    // address is not mistaken for it.
    QPointer<ToastWidget> _before = ToastUtil::currentToast();
};

// Reads the rows the model shows, after its filter and in its order, which may be fewer than the
// rows it was given.
QStringList idsOf(const ConversationListModel &m)
{
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out << m.rowAt(i).item.session.sessionId;
    return out;
}

} // namespace

class TestMessageListPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    ProviderContainer &signedIn() { return h->signIn(); }
    void store(const QList<SessionEntity> &rows) { listtest::store(*h, rows); }

    // The default size is narrow enough for a single pane. The caller owns the page and may
    // destroy it in the middle of a test.
    static std::unique_ptr<MessageListPage> showPage(ProviderContainer &c, QSize size = {400, 700})
    {
        return listtest::showPage(c, size);
    }

private slots:
    // Qt Test runs this before every test function and every data row, so no stored row or
    // recorded request is carried over.
    void init() { h = listtest::host(); }
    void cleanup()
    {
        // The registry and the application outlive a single test. Factories registered with this
        // test's container have to go before the host does, and a dark theme would colour the
        // tests that follow.
        PageRegistry::instance().clearPageFactories();
        h.reset();
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    void orderPinAndMute()
    {
        ProviderContainer &c = signedIn();
        SessionEntity pinned = rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100});
        pinned.isTop = true;
        // Stored neither by time nor by pin, so the order below must come from sorting: the pinned
        // row first in spite of its time of 100, then 300, then 200.
        store({rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = 300}), pinned,
               rows::session(kMe, QStringLiteral("p2p_5_13"), {.time = 200})});
        auto page = showPage(c);
        QTRY_COMPARE(idsOf(*page->model()),
                     (QStringList{QStringLiteral("p2p_5_11"), QStringLiteral("p2p_5_12"), QStringLiteral("p2p_5_13")}));
        QCOMPARE(page->listState(), MessageListPage::ListState::list);

        h->session.rest.service.on("PUT", QStringLiteral("/session/top"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(200); });
        h->session.rest.service.on("PUT", QStringLiteral("/session/dnd"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(200); });
        // Row 2 is p2p_5_13 here. Once it is pinned the rows move, so the same index means
        // p2p_5_12 in the mute calls below.
        page->_togglePin(page->model()->rowAt(2).item.session);
        QTRY_COMPARE(PageHost::toastText(), QStringLiteral("置顶状态已更新"));
        // The row was not pinned, so the request has to carry the opposite of its present state.
        QCOMPARE(h->session.rest.service.requestsTo(QStringLiteral("/session/top")).first().json().toObject()
                     .value(QStringLiteral("isTop")), QJsonValue(true));
        // Two pinned rows are sorted by time between themselves, 200 before 100. The unpinned row
        // comes last although its 300 is the newest.
        QTRY_COMPARE(idsOf(*page->model()),
                     (QStringList{QStringLiteral("p2p_5_13"), QStringLiteral("p2p_5_11"), QStringLiteral("p2p_5_12")}));

        page->_toggleDnd(page->model()->rowAt(2).item.session);
        QTRY_COMPARE(PageHost::toastText(), QStringLiteral("已开启消息免打扰"));
        QTRY_VERIFY(page->model()->rowAt(2).isDnd);

        // A refused service call leaves the local row alone.
        h->session.rest.service.on("PUT", QStringLiteral("/session/dnd"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("不行"));
        });
        // The row is muted by now, so this call asks to unmute it, and the refusal must leave it
        // muted.
        page->_toggleDnd(page->model()->rowAt(2).item.session);
        QTRY_COMPARE(PageHost::toastText(), QStringLiteral("操作失败: 不行"));
        // The row is already muted, so checking at once would prove nothing. The wait gives a
        // wrong change time to show.
        QTest::qWait(200);
        QVERIFY(page->model()->rowAt(2).isDnd);
    }

    // A row action that ends after the page went still reaches the store, and says nothing.
    void actionEndingAfterThePageIsSilent()
    {
        ProviderContainer &c = signedIn();
        store({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100})});
        auto page = showPage(c);
        QTRY_COMPARE(page->model()->rowCount(), 1);
        // The delay keeps the answer back until the page has been destroyed.
        h->session.rest.service.on("PUT", QStringLiteral("/session/top"), [](const FakeRequest &) {
            return FakeResponse::envelope(200).withDelay(100);
        });
        page->_togglePin(page->model()->rowAt(0).item.session);
        page.reset();
        // The store is asked directly, since there is no page left to show the change.
        QTRY_VERIFY(await(h->session.db.getSession(kMe, QStringLiteral("p2p_5_11")))->isTop);
        // Lets pending events run first, so that a late toast would be there to be seen by the
        // check for none.
        testing::settleEvents();
        QCOMPARE(PageHost::toastText(), QString());
    }

    void contextMenuEntries()
    {
        ProviderContainer &c = signedIn();
        SessionEntity s = rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100});
        s.isTop = true;
        store({s});
        auto page = showPage(c);
        QTRY_COMPARE(page->model()->rowCount(), 1);
        // The rectangle is in the viewport's coordinates, so the mouse event has to go to the
        // viewport and not to the list view.
        const QRect row = page->listView()->visualRect(page->model()->index(0));
        QTest::mousePress(page->listView()->viewport(), Qt::RightButton, {}, row.center());
        QTRY_VERIFY(page->openMenu());
        QStringList labels;
        // Separators are skipped. The labels show what a click would do, so the pinned row offers
        // to unpin and the row that is not muted offers to mute.
        for (QAction *a : page->openMenu()->actions()) {
            if (!a->isSeparator())
                labels << a->text();
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("取消置顶"), QStringLiteral("消息免打扰"), QStringLiteral("删除对话")}));
        // Deleting is the last entry, as the labels above have just confirmed. A new entry after
        // it would make this line trigger something else.
        page->openMenu()->actions().last()->trigger();
        QTRY_COMPARE(page->model()->rowCount(), 0);
        QCOMPARE(PageHost::toastText(), QStringLiteral("会话已删除"));
    }

    void deleteClearsSelection()
    {
        ProviderContainer &c = signedIn();
        store({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100}),
               rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = 90})});
        auto page = showPage(c, {1000, 700});
        QTRY_COMPARE(page->model()->rowCount(), 2);
        page->openRow(0);
        QCOMPARE(selectedSessionIdProvider(c).value(), OptionalText(QStringLiteral("p2p_5_11")));
        // Made directly before its delete, and a second one before the next: both deletes show the
        // same text, so the text alone could not tell the toasts apart.
        const NextToast first;
        // Deleting a row that is not selected must leave the selection where it is.
        page->_deleteSession(QStringLiteral("p2p_5_12"));
        QCOMPARE(first.text(), QStringLiteral("会话已删除"));
        QCOMPARE(selectedSessionIdProvider(c).value(), OptionalText(QStringLiteral("p2p_5_11")));
        const NextToast second;
        // Now the selected row itself goes, and the selection has to be cleared with it, or it
        // would name a conversation that is no longer listed.
        page->_deleteSession(QStringLiteral("p2p_5_11"));
        QCOMPARE(second.text(), QStringLiteral("会话已删除"));
        QCOMPARE(selectedSessionIdProvider(c).value(), OptionalText());
        QTRY_COMPARE(page->model()->rowCount(), 0);
        QCOMPARE(page->listState(), MessageListPage::ListState::empty);
        QCOMPARE(page->stateText(), QStringLiteral("暂无消息"));
        // The messages stay; only the row went.
        QVERIFY(!await(h->session.db.getSession(kMe, QStringLiteral("p2p_5_11"))));
    }

    // The pane shows the chat of the selected row; a narrow window opens it as a page instead.
    void detailPaneShowsTheSelectedChat()
    {
        ProviderContainer &c = signedIn();
        store({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100}),
               rows::session(kMe, QStringLiteral("group_7"), {.time = 90}),
               rows::session(kMe, QStringLiteral("system_notification"), {.type = 3, .time = 80})});
        // The chat comes from the registry, as start-up attaches it.
        registerChatRoutes(PageRegistry::instance(), c);
        auto page = showPage(c, {1000, 700});
        QTRY_COMPARE(page->model()->rowCount(), 3);
        // Nothing is selected yet, so the pane holds no page even though the window is wide.
        QVERIFY(!page->detailPage());
        // Asks the page afresh each time and gives null when the pane holds another kind of page.
        // The system conversation below is told apart by that.
        const auto chatOf = [&]() { return qobject_cast<ChatPage *>(page->detailPage()); };
        page->openRow(0);
        QVERIFY(chatOf());
        QCOMPARE(chatOf()->sessionId(), QStringLiteral("p2p_5_11"));
        QVERIFY(chatOf()->isVisible());
        // The row handed its header over: the chat shows it before anything loads.
        QCOMPARE(chatOf()->data().chatTitle(), page->model()->rowAt(0).title);
        QVERIFY(!chatOf()->data().chatTitle().isEmpty());
        // A guarded pointer, so that the test can see the old chat being destroyed after another
        // row is opened, and not merely hidden.
        QPointer<ChatPage> first = chatOf();
        // The same row again keeps the chat it shows.
        page->openRow(0);
        QCOMPARE(chatOf(), first.data());
        page->openRow(1);
        QCOMPARE(chatOf()->sessionId(), QStringLiteral("group_7"));
        // Retried because the old chat may be deleted only when the event loop turns.
        QTRY_VERIFY(!first);
        // The system conversation fills the pane too, but not with a ChatPage.
        page->openRow(2);
        QVERIFY(page->detailPage());
        QVERIFY(!chatOf());
        // Clearing the selection from outside the page empties the pane as well.
        selectedSessionIdProvider(c).setValue(std::nullopt);
        QVERIFY(!page->detailPage());

        // Narrow, the route opens the chat (rowTapOpensConversation); the hidden pane holds none.
        page->openRow(1);
        QVERIFY(chatOf());
        // The chat is open while the window shrinks. The events have to be processed before the
        // layout is read, and then the pane must have let go of its page.
        page->resize(400, 700);
        QCoreApplication::processEvents();
        QVERIFY(!page->isSplit());
        QVERIFY(!page->detailPage());
    }

    // Sixty conversations, the first ten hidden as empty: scrolling to the end
    // of the forty shown still pages, and the search reaches past the limit.
    void pagingAndSearchPastFilteredRows()
    {
        ProviderContainer &c = signedIn();
        QList<SessionEntity> rows;
        for (int i = 0; i < 60; ++i) {
            // The times fall as i grows, so i is also the position in the list: p2p_5_100 is the
            // newest and p2p_5_159 the oldest.
            SessionEntity s = rows::session(kMe, QStringLiteral("p2p_5_%1").arg(100 + i), {.time = 10000 - i});
            // Rows with neither a name nor a last message are hidden, but they still count against
            // the limit: 50 fetched less 10 hidden leaves 40 shown.
            if (i < 10) {
                s.name.clear();
                s.lastMessage.reset();
            }
            // Position 59 lies beyond the first 50 rows, so a search among the loaded rows alone
            // could not find it.
            if (i == 59)
                s.name = QStringLiteral("FarAway");
            rows << s;
        }
        store(rows);
        auto page = showPage(c);
        QTRY_COMPARE(page->model()->sourceCount(), 50);
        QCOMPARE(page->model()->rowCount(), 40);
        QCOMPARE(sessionLimitProvider(c).value(), 50);
        QScrollBar *bar = page->listView()->verticalScrollBar();
        // Reaching the end raises the limit from 50 to 100. All 60 rows are then loaded, and 50 of
        // them are shown.
        bar->setValue(bar->maximum());
        QTRY_COMPARE(sessionLimitProvider(c).value(), 100);
        QTRY_COMPARE(page->model()->rowCount(), 50);
        bar->setValue(bar->maximum());
        // Gives a wrong further step time to happen before the limit is checked again.
        QTest::qWait(300);
        QCOMPARE(sessionLimitProvider(c).value(), 100); // 60 < 100: nothing more to fetch

        // The bar leaves the end before the limit is lowered, because reaching the end is what
        // raises it.
        bar->setValue(0);
        sessionLimitProvider(c).setValue(50);
        QTRY_COMPARE(page->model()->sourceCount(), 50);
        // The leading space is trimmed and case is ignored: the keyword becomes faraway and finds
        // FarAway, while the limit is back at 50.
        QTest::keyClicks(page->searchField(), QStringLiteral(" faraway"));
        QCOMPARE(sessionSearchKeywordProvider(c).value(), QStringLiteral("faraway"));
        QTRY_COMPARE(idsOf(*page->model()), QStringList{QStringLiteral("p2p_5_159")});
        page->searchField()->setText(QStringLiteral("nothing like it"));
        QTRY_COMPARE(page->listState(), MessageListPage::ListState::empty);
        QCOMPARE(page->stateText(), QStringLiteral("未搜索到匹配的会话"));
    }

    // A pushed message lifts its conversation to the top with one unread
    // within one window of the list's throttle, whatever the store's writes.
    void pushedMessageTopsTheListWithinOneWindow()
    {
        // Declared first, so it is in place before the sign-in and the page, and the page is
        // destroyed before it.
        ManualClock clock;
        // One window of the list's throttle going by, and what the worker ran meanwhile.
        const auto windowPasses = [&]() {
            // The order matters: the window has to end before the worker can run what it releases,
            // and the events then carry the results to the page.
            clock.advance(MessageProviders::kSessionsThrottle);
            settle(h->session.db.worker());
            QCoreApplication::processEvents();
        };
        ProviderContainer &c = signedIn();
        // The pushed frame is later handed over without a container or a user, so the active user
        // is set beforehand.
        CurrentUserNotifier::setActiveUserId(kMe);
        store({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 300}),
               rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = 200})});
        auto page = showPage(c);
        QTRY_COMPARE(page->model()->rowCount(), 2);
        // Lets the updates caused by the first load run out, so that the single window after the
        // push cannot be used up by them.
        for (int i = 0; i < 3; ++i) {
            windowPasses();
            settle(h->session.db.worker());
        }
        QCOMPARE(idsOf(*page->model()), (QStringList{QStringLiteral("p2p_5_11"), QStringLiteral("p2p_5_12")}));

        QJsonObject data;
        data.insert(QStringLiteral("messageId"), QStringLiteral("pushed-1"));
        // Sender 12 and receiver 5 belong to p2p_5_12, the older of the two conversations, so a
        // rise to the top can be seen.
        data.insert(QStringLiteral("sendId"), 12);
        data.insert(QStringLiteral("recvId"), 5);
        data.insert(QStringLiteral("type"), 0);
        data.insert(QStringLiteral("content"), QStringLiteral("新消息"));
        // The present time is far above the stored 300 and 200, so this conversation sorts first
        // once its row is updated.
        data.insert(QStringLiteral("sendTime"), QDateTime::currentMSecsSinceEpoch());
        QJsonObject frame;
        frame.insert(QStringLiteral("cmd"), 3);
        frame.insert(QStringLiteral("data"), data);
        await(CurrentUserNotifier::_processMessage(frame));
        // The store's writes are given time to finish before the clock moves. Real time passes
        // here, but no window of the throttle is advanced.
        for (int i = 0; i < 4; ++i) {
            settle(h->session.db.worker());
            QTest::qWait(5);
        }
        windowPasses();
        // Compared once and without a retry, because a change that needed a second window would be
        // a failure.
        QCOMPARE(page->model()->rowAt(0).item.session.sessionId, QStringLiteral("p2p_5_12"));
        QCOMPARE(page->model()->rowAt(0).unreadText, QStringLiteral("1"));
        QCOMPARE(page->model()->rowAt(0).preview, QStringLiteral("新消息"));
    }

    void pullStartsExactlyOneSync()
    {
        ProviderContainer &c = signedIn();
        store({rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = 100})});
        // The delay keeps the first sync running long enough for the second pull to fall within
        // it.
        h->session.rest.service.on("GET", QStringLiteral("/home/bootstrap"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject()).withDelay(300);
        });
        auto page = showPage(c);
        QTRY_COMPARE(page->model()->rowCount(), 1);
        // Drops what was requested while signing in and showing the page, so that only the pulls
        // are counted.
        h->session.rest.service.clearRequests();
        QWidget *viewport = page->listView()->viewport();
        // A drag of 110 pixels down from near the top, from y 10 to y 120. The move event is built
        // by hand so that it reports the left button as held.
        const auto pull = [&]() {
            QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 10));
            QMouseEvent move(QEvent::MouseMove, QPointF(100, 120), viewport->mapToGlobal(QPointF(100, 120)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 120));
        };
        pull();
        // Checked without waiting: the refresh has to be marked as running by the time the first
        // pull returns, or the second could start another.
        QVERIFY(page->isRefreshing());
        pull(); // while the first runs
        QTRY_VERIFY_WITH_TIMEOUT(!page->isRefreshing(), 5000);
        // A sync may go to either address, so the two counts are added and the sum has to be one.
        const auto syncs = [&]() {
            return h->session.rest.service.requestsTo(QStringLiteral("/home/bootstrap")).size()
                   + h->session.rest.service.requestsTo(QStringLiteral("/home/sync")).size();
        };
        QCOMPARE(syncs(), 1);
        // A short drag is a tap, not a pull.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, 10));
        // Time for a sync that was started by mistake to reach the service before the count is
        // checked again.
        QTest::qWait(100);
        QCOMPARE(syncs(), 1);
    }

    void rowTapOpensConversation_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QStringList>("pushed");
        // The route carries the conversation id as a query. At 650 the window is wider but still
        // has one pane, so it pushes the same route, while at 1000 nothing is pushed.
        QTest::newRow("narrow") << 400 << "p2p_5_11" << QStringList{QStringLiteral("/chat?id=p2p_5_11")};
        QTest::newRow("one pane below desktop") << 650 << "p2p_5_11" << QStringList{QStringLiteral("/chat?id=p2p_5_11")};
        QTest::newRow("desktop: pane only") << 1000 << "p2p_5_11" << QStringList{};
        // The system conversation has a route of its own, without an id.
        QTest::newRow("system notices") << 400 << "system_notification" << QStringList{QStringLiteral("/chat_system")};
    }
    void rowTapOpensConversation()
    {
        QFETCH(int, width);
        QFETCH(QString, sessionId);
        QFETCH(QStringList, pushed);
        // Recording has to start before the click, since the pushes are compared right after it.
        h->recordPushes();
        ProviderContainer &c = signedIn();
        store({rows::session(kMe, sessionId,
                             {.type = sessionId == QLatin1String("system_notification") ? 3 : 1, .time = 100})});
        auto page = showPage(c, {width, 700});
        QTRY_COMPARE(page->model()->rowCount(), 1);
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {},
                          page->listView()->visualRect(page->model()->index(0)).center());
        // The selection is set at every width, also where a page is pushed, and it is set by the
        // time the click returns.
        QCOMPARE(selectedSessionIdProvider(c).value(), OptionalText(sessionId));
        QCOMPARE(h->pushes, pushed);
    }

    void bannerFollowsNetworkStatus()
    {
        ProviderContainer &c = signedIn();
        auto page = showPage(c);
        // The target height is the one the banner is heading for, so it can be checked at once.
        // The actual height is waited for below.
        QCOMPARE(page->banner()->targetHeight(), 0);
        networkStatusProvider(c).setValue(SocketConnectionState::disconnected);
        // The text changes at once with the status, while the height takes some time to follow.
        QCOMPARE(page->banner()->text(), QStringLiteral("当前网络不可用，请检查你的网络设置"));
        QTRY_COMPARE(page->banner()->height(), NetworkStatusBanner::kHeight);
        h->recordPushes();
        // Clicked while the banner is open at its full height; the click has to lead to the
        // diagnosis page.
        QTest::mouseClick(page->banner(), Qt::LeftButton);
        QCOMPARE(h->pushes, QStringList{QStringLiteral("/network_diagnosis")});
        networkStatusProvider(c).setValue(SocketConnectionState::connected);
        QTRY_COMPARE(page->banner()->height(), 0);
    }

    void layoutAndAddMenu_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("split");
        QTest::addColumn<int>("addEntries");
        QTest::newRow("narrow") << 400 << false << 3;
        QTest::newRow("one pane below desktop") << 650 << false << 3;
        // The split layout offers one add entry fewer than the single pane, 2 instead of 3.
        QTest::newRow("desktop") << 1000 << true << 2;
    }
    void layoutAndAddMenu()
    {
        QFETCH(int, width);
        QFETCH(bool, split);
        QFETCH(int, addEntries);
        ProviderContainer &c = signedIn();
        auto page = showPage(c, {width, 700});
        QCOMPARE(page->isSplit(), split);
        QCOMPARE(page->detailPane()->isVisible(), split);
        if (split)
            QCOMPARE(page->listColumn()->width(), MessageListPage::kListColumnWidth);
        // The menu takes a global position, so the point near the top right corner is mapped from
        // the page first.
        page->showAddMenu(page->mapToGlobal(QPoint(width - 20, 20)));
        QTRY_VERIFY(page->openMenu());
        QCOMPARE(page->openMenu()->actions().size(), addEntries);
        page->openMenu()->close();
    }

    void skeletonLook_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << QSize(400, 700) << false;
        QTest::newRow("dark") << QSize(400, 700) << true;
        // Odd sides do not halve to whole pixels: half of 401 is 200.5. This row shows how the
        // skeleton is drawn then.
        QTest::newRow("odd_light") << QSize(401, 701) << false;
    }
    void skeletonLook()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        // The theme is applied before the page is built, so the page starts out in the right
        // colours.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        ProviderContainer &c = signedIn();
        // No rows are stored and a sync is marked as running, which together give the skeleton and
        // not the empty state.
        isSyncingProvider(c).setValue(true);
        auto page = showPage(c, size);
        QTRY_COMPARE(page->listState(), MessageListPage::ListState::skeleton);
        QVERIFY(testing::saveScreenshot(*page, QStringLiteral("message_list_skeleton_") + QString::fromLatin1(QTest::currentDataTag())));
        // A sync left running holds the fixture's teardown, which waits for it, for fifty seconds.
        isSyncingProvider(c).setValue(false);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::newRow("desktop_light") << 1000 << false;
        QTest::newRow("desktop_dark") << 1000 << true;
        QTest::newRow("narrow_light") << 400 << false;
        QTest::newRow("narrow_dark") << 400 << true;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        ProviderContainer &c = signedIn();
        SessionEntity top
            = rows::session(kMe, QStringLiteral("p2p_5_11"), {.time = QDateTime::currentMSecsSinceEpoch()});
        top.isTop = true;
        top.name = QStringLiteral("置顶的朋友");
        top.unreadCount = 3;
        // One hour back, in milliseconds. Muted, with unread messages and a mention, so the
        // picture shows these marks together on one row.
        SessionEntity muted
            = rows::session(kMe, QStringLiteral("group_7"), {.time = QDateTime::currentMSecsSinceEpoch() - 3600000});
        muted.name = QStringLiteral("安静的群");
        muted.isDnd = true;
        muted.unreadCount = 12;
        muted.lastMessage = QStringLiteral("[有人@我] 看这里");
        // 90000000 milliseconds are 25 hours, so this row's time falls on an earlier day than the
        // first row's.
        SessionEntity busy
            = rows::session(kMe, QStringLiteral("p2p_5_12"), {.time = QDateTime::currentMSecsSinceEpoch() - 90000000});
        busy.name = QStringLiteral("Alice");
        busy.unreadCount = 120;
        // The last message is stored as JSON text here, so the picture shows how the preview turns
        // it into words.
        busy.lastMessage = QStringLiteral("{\"content\":\"明天见\"}");
        // A fixed time, while the other rows are counted back from now. It keeps this row last in
        // the list.
        SessionEntity system
            = rows::session(kMe, QStringLiteral("system_notification"), {.type = 3, .time = 1700000000000LL});
        system.name = QStringLiteral("系统通知");
        store({top, muted, busy, system});
        auto page = showPage(c, {width, 640});
        QTRY_COMPARE(page->model()->rowCount(), 4);
        networkStatusProvider(c).setValue(SocketConnectionState::disconnected);
        // The banner has to be fully open before the picture is taken, or the list would be caught
        // halfway through its move.
        QTRY_COMPARE(page->banner()->height(), NetworkStatusBanner::kHeight);
        // Only the wide pictures open a row, so that they show the split layout with a selection.
        // In a narrow window opening a row would push a page.
        if (width > 720)
            page->openRow(1);
        // The data tag becomes part of the file name, so the four rows do not overwrite one
        // another's pictures.
        QVERIFY(testing::saveScreenshot(*page, QStringLiteral("message_list_") + QString::fromLatin1(QTest::currentDataTag())));
    }
};

QTEST_MAIN(TestMessageListPage)
#include "test_message_list_page.moc"
