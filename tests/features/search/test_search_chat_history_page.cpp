/*
 * Drives the chat history search page with stored messages, a fake service for the group's data
 * and a clock moved by hand. A slot usually calls seed() and serveGroup(), opens the page, waits
 * for the group's data, then types or picks a tab and compares results, sender names or opened
 * routes. The typing pause passes only when the test advances the clock, while database and
 * service answers arrive through the event loop and are waited for. The host's timers run on that
 * clock, so the clock is created first and destroyed last.
 */
#include "core/theme/app_themes.h"
#include "features/search/pages/search_chat_history_page.h"
#include "features/search/widgets/chat_history_model.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/widgets/empty_state.h"
#include "shared/widgets/search_widgets.h"
#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString kMe = QStringLiteral("5");
// The private session's id joins the user's own id and the peer's, here 5 and 9.
const QString kPrivate = QStringLiteral("p2p_5_9");
// The service's routes use the bare 77, and some stored rows do as well.
const QString kGroup = QStringLiteral("group_77");

using Body = SearchChatHistoryPage::Body;

qint64 minutesAgo(int minutes)
{
    // Widened before multiplying: the 400 days used below are 576,000 minutes or 34,560,000,000
    // ms, far beyond a 32-bit int.
    return Clock::current().nowMs() - qint64(minutes) * 60'000;
}

// Keeps the order of the rows, so comparing the ids checks the sorting too.
QStringList ids(const QList<MessageEntity> &rows)
{
    QStringList out;
    for (const MessageEntity &m : rows)
        out << m.messageId;
    return out;
}

// Taken from the model, whose rows hold the name chosen for display, whereas the results carry the
// stored messages.
QStringList senders(const ChatHistoryModel &model)
{
    QStringList out;
    for (const ChatHistoryRow &r : model.rows())
        out << r.senderName;
    return out;
}

// A larger number of minutes makes an older message. isSelf follows from the sender, so the two
// cannot contradict each other.
MessageEntity message(const QString &id, const QString &session, const QString &sender, const QString &type,
                      const QString &content, int minutes)
{
    MessageEntity m = rows::message(kMe, id, session,
                                    {.sendId = sender, .type = type, .content = content, .timestamp = minutesAgo(minutes),
                                     .isSelf = sender == kMe});
    return m;
}

// Whether a grab of the widget shows the colour somewhere: a picture has loaded.
bool shows(QWidget &w, const QColor &colour)
{
    const QImage image = w.grab().toImage();
    // Looks at every fourth pixel both ways, a sixteenth of them all, which is enough for a solid
    // picture and keeps repeated calls cheap.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

} // namespace

class TestSearchChatHistoryPage final : public QObject {
    Q_OBJECT

    // Before the host, as every timer of the page and the session runs on it; row times still
    // follow the wall clock.
    std::unique_ptr<ManualClock> clock;
    // Members are destroyed in reverse order, so here too the host goes before its clock.
    std::unique_ptr<PageHost> h;

    // The width decides where a tap leads: the default opens routes, while the 1000 px of the
    // desktop test selects the chat pane.
    SearchChatHistoryPage &open(const QString &sessionId, int width = 420)
    {
        // The window first: the previous page goes before the session it used.
        QWidget *window = h->newWindow(QSize(width, 720));
        auto &page = h->show(new SearchChatHistoryPage(h->signIn(), sessionId, window));
        h->activate();
        return page;
    }

    // Answers the group's data and members as the service does.
    void serveGroup(const char *info = "{\"ownerId\":\"1\",\"isForbidSave\":true,\"headImage\":\"http://x/g.png\"}")
    {
        // By default user 1 owns the group and saving is forbidden; a test passes other data to
        // change the page's rights.
        const QJsonObject group = QJsonDocument::fromJson(info).object();
        h->session.rest.service.on("GET", QStringLiteral("/group/find/77"),
                                   [group](const FakeRequest &) { return FakeResponse::envelope(200, group); });
        // Lists user 21 with a name and the signed-in user 5 as no manager. Senders 22 and 23 are
        // left out on purpose, so their names must come from elsewhere.
        h->session.rest.service.on("GET", QStringLiteral("/group/members/77"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonDocument::fromJson("[{\"userId\":\"21\",\"showNickName\":\"王五\"}, {\"userId\":\"5\",\"isManager\":false}]")
                                                   .array());
        });
    }

    // Within each conversation every message has its own age, so the newest-first order expected
    // by the tests is unambiguous.
    void seed()
    {
        await(h->session.db.worker().run([](SqlConnection &c) {
            // The private chat, and its peer's conversation row.
            rows::insert(c, rows::session(kMe, kPrivate, {.name = QStringLiteral("小九")}));
            rows::insert(c, message("p1", kPrivate, QStringLiteral("9"), "0", "Hello there", 300));
            // Holds the keyword twice in different case, yet must come up as one hit.
            rows::insert(c, message("p2", kPrivate, kMe, "0", "hello back, HELLO", 200));
            rows::insert(c, message("p3", kPrivate, QStringLiteral("9"), "0", "bye", 100));
            // The group: rows under both forms of its id, from a member, a friend outside the member
            // list and a stranger; the same text in another conversation never shows.
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("22"), {.remarkNickName = QStringLiteral("老李")}));
            rows::insert(c, message("g1", kGroup, QStringLiteral("21"), "0", "meeting at ten", 50));
            rows::insert(c, message("g2", QStringLiteral("77"), QStringLiteral("22"), "0", "meeting moved", 40));
            rows::insert(c, message("g3", kGroup, QStringLiteral("23"), "0", "no meeting", 30));
            rows::insert(c, message("x1", QStringLiteral("group_78"), QStringLiteral("21"), "0", "meeting", 20));
            // Has two addresses: the viewer test expects originUrl to be opened, not the
            // thumbnail.
            rows::insert(c, message("i1", kGroup, QStringLiteral("21"), "1",
                                    "{\"thumbUrl\":\"http://x/t1.png\",\"originUrl\":\"http://x/o1.png\"}", 60));
            // The cover is what the grid draws, and the video address is what a tap opens.
            rows::insert(c, message("v1", kGroup, QStringLiteral("21"), "4",
                                    "{\"coverUrl\":\"http://x/c.png\",\"videoUrl\":\"http://x/v.mp4\"}", 45));
            // The content is a bare address instead of JSON, which the page must accept as the
            // picture.
            rows::insert(c, message("i2", kGroup, QStringLiteral("21"), "1", "http://x/bare.png", 35));
            // Valid JSON without any address: it still takes a place in the grid but has no
            // picture.
            rows::insert(c, message("i3", kGroup, QStringLiteral("21"), "1", "{\"w\":3}", 25));
            // A path on the local disk sent by someone else; the page must neither draw nor open
            // it.
            rows::insert(c, message("i4", kGroup, QStringLiteral("21"), "1", "/home/other/secret.png", 15));
            // The file's name contains "meeting", but the text search for that word must not list
            // it; it belongs to the files tab.
            rows::insert(c, message("f1", kGroup, QStringLiteral("21"), "2", "{\"name\":\"meeting notes.pdf\"}", 10));
        }));
    }

    // The text, the typing pause, then the search it made.
    void type(SearchChatHistoryPage &page, const QString &text)
    {
        page.searchField()->setText(text);
        // The search starts while the clock advances, so isLoading() is already true when the wait
        // below begins, and the wait ends with the answer.
        clock->advance(SearchChatHistoryPage::kTypingPause);
        TURN_VERIFY(!page.isLoading());
    }

private slots:
    void init()
    {
        // Must exist before the host is built, because the host's timers attach to it.
        clock = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        // The name given here is the one expected as the sender of the user's own messages.
        h = std::make_unique<PageHost>(QSize(420, 720), kMe, QStringLiteral("我本人"));
        h->recordPushes();
    }
    void cleanup()
    {
        // The host's timers run on the clock, so the host has to go first.
        h.reset();
        clock.reset();
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    void opensOnTheHint()
    {
        seed();
        serveGroup();
        SearchChatHistoryPage &group = open(kGroup);
        QCOMPARE(group.body(), Body::hint);
        QCOMPARE(group.stateView()->content().hint, QStringLiteral("快速搜索群聊内容"));
        TURN_VERIFY(group.searchField()->hasFocus());
        // Opening the second page removes the first, so group must not be used from here on.
        SearchChatHistoryPage &single = open(kPrivate);
        QCOMPARE(single.stateView()->content().hint, QStringLiteral("快速搜索聊天内容"));
        QCOMPARE(single.searchCount(), 0);
    }

    void textHitsNewestFirst_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("hits");
        QTest::addColumn<QStringList>("names");
        // Spaces around the keyword and its case are ignored. p2 is 200 minutes old and p1 300, so
        // p2 comes first, named after the user, and p1 after the peer's conversation row.
        QTest::newRow("private") << kPrivate << " hello " << QStringList{"p2", "p1"} << QStringList{"我本人", "小九"};
        // Both stored forms of the group's id, named from the members, the friend row, else "成员".
        QTest::newRow("group") << kGroup << "MEETING" << QStringList{"g3", "g2", "g1"}
                               << QStringList{"成员", "老李", "王五"};
        QTest::newRow("nothing") << kGroup << "zzz" << QStringList{} << QStringList{};
    }
    void textHitsNewestFirst()
    {
        QFETCH(QString, session);
        QFETCH(QString, keyword);
        QFETCH(QStringList, hits);
        QFETCH(QStringList, names);
        seed();
        serveGroup();
        SearchChatHistoryPage &page = open(session);
        QAbstractItemModelTester tester(page.model());
        // The member list supplies names, so it has to be there before the search resolves its
        // senders.
        TURN_VERIFY(page.isMetaLoaded());
        type(page, keyword);
        QCOMPARE(ids(page.results()), hits);
        QCOMPARE(senders(*page.model()), names);
        QCOMPARE(page.body(), hits.isEmpty() ? Body::empty : Body::list);
        // Only the "nothing" row expects no hits, so its keyword can stand in the text literally.
        if (hits.isEmpty())
            QCOMPARE(page.stateView()->content().hint, QStringLiteral("未搜索到与'zzz'相关的内容"));
    }

    void tabsAndRepeats()
    {
        seed();
        serveGroup();
        SearchChatHistoryPage &page = open(kGroup);
        TURN_VERIFY(page.isMetaLoaded());
        // The media tab needs no keyword: choosing it is enough to fill the grid.
        page.selectTab(SearchChatHistoryPage::mediaTab);
        TURN_COMPARE(page.body(), Body::grid);
        QCOMPARE(ids(page.results()), (QStringList{"i4", "i3", "i2", "v1", "i1"}));
        // The reference stays usable below because the page keeps one model and refills it for
        // each tab.
        const ChatHistoryModel &model = *page.model();
        // Row 3 is v1, the 45-minute-old video between i2 and i1.
        QCOMPARE(model.rowAt(3).video, true);
        QCOMPARE(model.rowAt(3).picture, QStringLiteral("http://x/c.png"));
        QCOMPARE(model.rowAt(2).picture, QStringLiteral("http://x/bare.png"));
        QCOMPARE(model.rowAt(1).picture, QString());
        // Another user's message never makes the grid read a file here.
        QCOMPARE(model.rowAt(0).picture, QString());

        // The keyword does not filter the grid.
        type(page, QStringLiteral("meeting"));
        QCOMPARE(ids(page.results()), (QStringList{"i4", "i3", "i2", "v1", "i1"}));
        // Neither the same keyword with other spaces nor the tab already chosen may start a
        // search, even once the pause has passed.
        const int searches = page.searchCount();
        page.searchField()->setText(QStringLiteral(" meeting  "));
        page.selectTab(SearchChatHistoryPage::mediaTab);
        clock->advance(SearchChatHistoryPage::kTypingPause);
        QCOMPARE(page.searchCount(), searches);

        page.selectTab(SearchChatHistoryPage::filesTab);
        TURN_COMPARE(page.body(), Body::list);
        // Here the keyword does filter: "meeting" is matched against the file's name.
        QCOMPARE(ids(page.results()), QStringList{"f1"});
        QCOMPARE(model.rowAt(0).summary, QStringLiteral("[文件] meeting notes.pdf"));

        page.searchField()->clear();
        page.selectTab(SearchChatHistoryPage::allTab);
        // Unlike the media tab, the text tab has nothing to search without a keyword, so it falls
        // back to the hint.
        QCOMPARE(page.body(), Body::hint);
    }

    // Keystrokes closer together than the pause make one search, of the last text; the page
    // shows the last search meanwhile. A keystroke after the pause makes another.
    void typingPausesBeforeASearch()
    {
        using std::chrono::milliseconds;
        seed();
        SearchChatHistoryPage &page = open(kPrivate);
        QLineEdit *field = page.searchField();
        QTest::keyClick(field, 'h');
        // The steps of 150 ms have to stay shorter than kTypingPause, or the first key would
        // already start a search.
        clock->advance(milliseconds(150));
        QTest::keyClick(field, 'e');
        clock->advance(milliseconds(150));
        QTest::keyClick(field, 'l');
        // Each key restarts the pause, so it is measured from the 'l': one millisecond short of it
        // nothing has run, and the next millisecond starts the search for "hel".
        clock->advance(SearchChatHistoryPage::kTypingPause - milliseconds(1));
        QCOMPARE(page.searchCount(), 0);
        QCOMPARE(page.body(), Body::hint);
        QCOMPARE(page.stateView()->content().hint, QStringLiteral("快速搜索聊天内容"));
        clock->advance(milliseconds(1));
        QCOMPARE(page.searchCount(), 1);
        TURN_VERIFY(!page.isLoading());
        QCOMPARE(ids(page.results()), (QStringList{"p2", "p1"}));

        QTest::keyClick(field, 'p');
        QCOMPARE(page.searchCount(), 1);
        QCOMPARE(page.body(), Body::list); // the hits of "hel" until the pause
        clock->advance(SearchChatHistoryPage::kTypingPause);
        // The search itself starts inside advance(), so the count can be read at once; its answer
        // has to be waited for.
        QCOMPARE(page.searchCount(), 2);
        TURN_VERIFY(!page.isLoading());
        QCOMPARE(page.body(), Body::empty);
        QCOMPARE(page.stateView()->content().hint, QStringLiteral("未搜索到与'help'相关的内容"));
    }

    // Clearing the field and choosing a tab act at once, and the keystroke waiting goes with them.
    void clearingAndTabsDoNotWait()
    {
        seed();
        SearchChatHistoryPage &page = open(kPrivate);
        type(page, QStringLiteral("bye"));
        QCOMPARE(page.searchCount(), 1);
        page.searchField()->setText(QStringLiteral("byebye"));
        page.searchField()->clear();
        // No pause passes here: the hint returns and the hits of "bye" go immediately.
        QCOMPARE(page.body(), Body::hint);
        QVERIFY(page.results().isEmpty());
        clock->advance(SearchChatHistoryPage::kTypingPause);
        // The pause that "byebye" had begun was cancelled, so letting its time run out adds no
        // search.
        QCOMPARE(page.searchCount(), 1);

        page.searchField()->setText(QStringLiteral("hello"));
        page.selectTab(SearchChatHistoryPage::filesTab);
        // Choosing the tab searches at once with the text just typed, and the waiting keystroke
        // must not repeat it, so the count stays at 2 after the pause.
        QCOMPARE(page.searchCount(), 2);
        clock->advance(SearchChatHistoryPage::kTypingPause);
        QCOMPARE(page.searchCount(), 2);
        TURN_COMPARE(page.body(), Body::empty);
        QCOMPARE(page.stateView()->content().hint, QStringLiteral("未搜索到与'hello'相关的内容"));
    }

    void noMediaShowsTheEmptyText()
    {
        seed();
        SearchChatHistoryPage &page = open(kPrivate);
        page.selectTab(SearchChatHistoryPage::mediaTab);
        TURN_COMPARE(page.body(), Body::empty);
        // With no keyword typed the quotes stay empty, since the grid was searched without one.
        QCOMPARE(page.stateView()->content().hint, QStringLiteral("未搜索到与''相关的内容"));
    }

    void stateLook_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light") << false << 420;
        QTest::newRow("dark") << true << 420;
        QTest::newRow("odd") << false << 421;
    }
    void stateLook()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        // Applied before the page is built, so it starts in the theme being photographed.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        seed();
        SearchChatHistoryPage &page = open(kPrivate, width);
        QCOMPARE(page.body(), Body::hint);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(testing::saveScreenshot(page, QStringLiteral("search_chat_history_hint_") + tag));
        type(page, QStringLiteral("zzz"));
        QCOMPARE(page.body(), Body::empty);
        QVERIFY(testing::saveScreenshot(page, QStringLiteral("search_chat_history_empty_") + tag));
    }

    // The later search answers first (its sender is known already) and the earlier one,
    // still looking up two senders, must not replace it.
    void anOlderSearchAnsweringLateIsDropped()
    {
        seed();
        serveGroup();
        SearchChatHistoryPage &page = open(kGroup);
        TURN_VERIFY(page.isMetaLoaded());
        type(page, QStringLiteral("ten")); // caches sender 21
        // Matches g1, g2 and g3, whose senders 22 and 23 are not cached yet, so this search takes
        // longer than the next one, which finds g1 alone.
        page.searchField()->setText(QStringLiteral("meeting"));
        clock->advance(SearchChatHistoryPage::kTypingPause);
        page.searchField()->setText(QStringLiteral("meeting at"));
        clock->advance(SearchChatHistoryPage::kTypingPause);
        QCOMPARE(page.searchCount(), 3);
        TURN_VERIFY(!page.isLoading());
        // Gives the older search time to finish and deliver its answer; without this the check
        // could pass before that answer came in.
        settle(h->session.db.worker());
        QTest::qWait(0);
        QCOMPARE(ids(page.results()), QStringList{"g1"});
    }

    void tapsOpenTheViewerOrTheChat()
    {
        seed();
        serveGroup();
        SearchChatHistoryPage &page = open(kGroup);
        TURN_VERIFY(page.isMetaLoaded());
        // An ordinary member of a group that forbids saving.
        QVERIFY(!page.canSave());
        page.selectTab(SearchChatHistoryPage::mediaTab);
        TURN_COMPARE(page.body(), Body::grid);
        // The rows stand newest first: i4, i3, i2, v1 and i1, matching the order of the routes
        // below.
        for (int row = 0; row < 5; ++row)
            page.activateRow(row);
        QCOMPARE(h->pushes, (QStringList{
                             // a path from another user's content and a picture without address: the chat
                             "/chat?sessionId=group_77&messageId=i4",
                             "/chat?sessionId=group_77&messageId=i3",
                             "/photo_viewer?url=http%3A%2F%2Fx%2Fbare.png&canSave=false",
                             "/video_player?url=http%3A%2F%2Fx%2Fv.mp4&canSave=false",
                             "/photo_viewer?url=http%3A%2F%2Fx%2Fo1.png&canSave=false",
                         }));
        // Emptied so that the next comparison holds just the tap on the text hit.
        h->pushes.clear();
        page.selectTab(SearchChatHistoryPage::allTab);
        type(page, QStringLiteral("moved"));
        page.activateRow(0);
        // g2 is stored under the bare 77, yet the route carries the session id the page was opened
        // with.
        QCOMPARE(h->pushes, QStringList{"/chat?sessionId=group_77&messageId=g2"});
    }

    void managersMaySave()
    {
        seed();
        // User 5 is now the owner. The member list still says isManager false, so ownership alone
        // lifts the ban on saving.
        serveGroup("{\"ownerId\":\"5\",\"isForbidSave\":true}");
        SearchChatHistoryPage &page = open(kGroup);
        TURN_VERIFY(page.isMetaLoaded());
        QVERIFY(page.canSave());
    }

    void desktopTapShowsTheChatPane()
    {
        seed();
        SearchChatHistoryPage &page = open(kPrivate, 1000);
        type(page, QStringLiteral("bye"));
        page.activateRow(0);
        // The same tap in a narrow window would push a /chat route; here the chat is selected in
        // the pane instead.
        QVERIFY(h->pushes.isEmpty());
        QCOMPARE(selectedSessionIdProvider(*h->session.container).value(), std::optional<QString>(kPrivate));
        // The pane's chat opens at the hit (no chat is there to take it here).
        QCOMPARE(chatLocateTargetProvider(*h->session.container).value(),
                 std::optional<ChatLocateTarget>(ChatLocateTarget{kPrivate, QStringLiteral("p3")}));
    }

    // An older hit shows its whole date: no digit of it is cut at the left.
    void olderHitsShowTheirWholeDate()
    {
        // Fills its own row instead of calling seed(), so the keyword has a single hit. At 400
        // days old it needs the year in its label.
        await(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, message("old", kPrivate, QStringLiteral("42"), "0", QStringLiteral("meeting notes"),
                                    400 * 24 * 60));
        }));
        SearchChatHistoryPage &page = open(kPrivate);
        type(page, QStringLiteral("meeting"));
        TURN_COMPARE(page.model()->rowCount(), 1);
        const QString label = page.model()->rows().first().time;
        QCOMPARE(label.size(), 16); // yyyy-MM-dd HH:mm
        QListView *list = page.findChild<QListView *>();
        QVERIFY(list);
        const QRect row = list->visualRect(page.model()->index(0));
        const QImage shot = list->viewport()->grab(row).toImage();
        // Taken near the top right corner, 2 px in, as a spot where no text is expected.
        const QColor background = shot.pixelColor(shot.width() - 2, 2);
        // Adds up the differences of the three channels, so faint edge pixels do not count: on
        // white, a grey of 240 differs by 45 and is ignored, while 230 differs by 75 and counts.
        const auto differs = [&](QColor c) {
            return qAbs(c.red() - background.red()) + qAbs(c.green() - background.green())
                + qAbs(c.blue() - background.blue()) > 60;
        };
        // The time shares its band with the sender's name, far to the left; it is the band's right part.
        int left = shot.width();
        // The bounds start crossed over: if nothing is drawn, the width works out as minus the
        // row's width and the check fails.
        int right = -1;
        // Only the top 35 percent is scanned, so the message text below cannot widen the result;
        // the inner loop starts at the middle to leave out the sender's name.
        for (int y = 0; y < shot.height() * 35 / 100; ++y) {
            for (int x = shot.width() / 2; x < shot.width(); ++x) {
                if (differs(shot.pixelColor(x, y))) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
            }
        }
        QFont timeFont = list->font();
        // Has to match the size in which the time is drawn, or the measured width would not be
        // comparable.
        timeFont.setPixelSize(12);
        const int advance = QFontMetrics(timeFont).horizontalAdvance(label);
        // The advance includes the blank space beside the glyphs, so the painted pixels are
        // slightly narrower; 6 px are allowed for that.
        QVERIFY2(right - left + 1 >= advance - 6,
                 qPrintable(QStringLiteral("drawn %1 px of a %2 px date").arg(right - left + 1).arg(advance)));
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        // Passed straight to selectTab(), with 0 for the text tab and 1 for the media tab.
        QTest::addColumn<int>("tab");
        QTest::newRow("light text") << false << 0;
        QTest::newRow("dark text") << true << 0;
        QTest::newRow("light media") << false << 1;
        QTest::newRow("dark media") << true << 1;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, tab);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        seed();
        serveGroup();
        // Pictures the service really serves, so the grid and the avatars show what a user sees.
        const QString base = h->session.rest.service.httpUrl().toString();
        // One colour per picture, so a colour found in the grab tells which message's picture has
        // loaded.
        const QColor colours[] = {QColor(0xE5, 0x73, 0x73), QColor(0x64, 0xB5, 0xF6), QColor(0x81, 0xC7, 0x84)};
        for (int i = 0; i < 3; ++i) {
            const QByteArray png = testing::solidPng({240, 240}, colours[i]);
            // The handler runs long after this pass of the loop, so it keeps its own copy of the
            // bytes.
            h->session.rest.service.on("GET", QStringLiteral("/pic/%1.png").arg(i),
                                       [png](const FakeRequest &) { return FakeResponse::text(png, "image/png"); });
        }
        await(h->session.db.worker().run([base](SqlConnection &c) {
            // At 5, 4 and 3 minutes old these are newer than anything from seed(), so they lead
            // the grid.
            rows::insert(c, message("s1", kGroup, QStringLiteral("21"), "1",
                                    QStringLiteral("{\"thumbUrl\":\"%1/pic/0.png\"}").arg(base), 5));
            rows::insert(c, message("s2", kGroup, QStringLiteral("21"), "4",
                                    QStringLiteral("{\"coverUrl\":\"%1/pic/1.png\"}").arg(base), 4));
            rows::insert(c, message("s3", kGroup, kMe, "1", QStringLiteral("%1/pic/2.png").arg(base), 3));
        }));
        SearchChatHistoryPage &page = open(kGroup);
        TURN_VERIFY(page.isMetaLoaded());
        page.selectTab(tab);
        // Gives the text tab its hits; in the grid the keyword filters nothing.
        type(page, QStringLiteral("meeting"));
        // Pictures arrive after the search has finished, so the media shot waits until the one of
        // s3 is painted; the text tab has no grid to wait for.
        if (tab == SearchChatHistoryPage::mediaTab)
            TURN_VERIFY(shows(page, colours[2]));
        QVERIFY(testing::saveScreenshot(page, QStringLiteral("search_chat_history_%1_%2")
                                                  .arg(tab == 0 ? QStringLiteral("text") : QStringLiteral("media"),
                                                       dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
};

QTEST_MAIN(TestSearchChatHistoryPage)
#include "test_search_chat_history_page.moc"
