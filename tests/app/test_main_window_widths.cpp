// The signed-in client's main window at the widths people give it: each width
// shows one layout from top to bottom, sign-out stays within reach, and each
// width is photographed.
#include "app/app_router.h"
#include "app/main_page.h"
#include "app/main_window.h"
#include "app/my_app.h"
#include "core/theme/app_settings_providers.h"
#include "core/theme/app_themes.h"
#include "core/theme/theme_controller.h"
#include "features/chat/pages/chat_page.h"
#include "features/chat/widgets/chat_message_list.h"
#include "features/chat/widgets/chat_title_bar.h"
#include "features/message/pages/message_list_page.h"
#include "features/message/widgets/conversation_list_model.h"
#include "shared/navigation/page_registry.h"
#include "shared/widgets/desktop_nav_rail.h"
#include "shared/widgets/orvane_hydro_glass_nav_bar.h"
#include "support/code_picture.h"
#include "support/rows.h"
#include "support/session_fixture.h"

#include <QDir>
#include <QListView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

const QString kMe = QStringLiteral("5");
constexpr int kConversations = 30;

// The visible controls that sign the user out.
QList<QWidget *> visibleSignOuts(QWidget &window)
{
    QList<QWidget *> out;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (w->accessibleName() == QStringLiteral("退出登录") && w->isVisible())
            out << w;
    }
    return out;
}

} // namespace

class TestMainWindowWidths final : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;
    ProviderContainer *c = nullptr;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MyApp> app;

    // The client as it starts with a stored session, in a window of that width.
    MainPage *start(int width, ThemeMode theme = ThemeMode::system)
    {
        for (int i = 0; i < kConversations; ++i)
            await(f->db.saveSession(rows::session(kMe, QStringLiteral("p2p_5_%1").arg(100 + i), {.time = 10000 - i})));
        c = &f->makeContainer(QStringLiteral("tok"), rows::user(kMe));
        themeModeProvider(*c).setValue(theme);
        window = std::make_unique<MainWindow>();
        // Tiling window managers give a window any width, whatever its minimum.
        window->setMinimumSize(0, 0);
        window->resize(width, 700);
        app = std::make_unique<MyApp>(*c, *window);
        app->start();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        if (!testing::turnUntil([&]() { return app->isReady(); }, std::chrono::seconds(10)))
            return nullptr;
        MainPage *page = nullptr;
        const bool up = testing::turnUntil([&]() {
            page = qobject_cast<MainPage *>(routerProvider(*c).view()->currentPage());
            auto *list = page ? qobject_cast<MessageListPage *>(page->tabPage(0)) : nullptr;
            return list && list->model()->rowCount() == kConversations;
        }, std::chrono::seconds(10));
        return up ? page : nullptr;
    }

    // A tap on the tab's item in whichever navigation the layout shows.
    static void tapTab(MainPage &page, int index)
    {
        if (page.isDesktopLayout()) {
            QTest::mouseClick(page.rail()->item(index), Qt::LeftButton);
        } else {
            OrvaneHydroGlassNavBar *bar = page.bar();
            const int quarter = bar->width() / 4;
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(quarter * index + quarter / 2, bar->height() / 2));
        }
    }

private slots:
    void init()
    {
        f = std::make_unique<SessionFixture>();
        f->rest.service.onPrefix("GET", QStringLiteral("/home/"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject());
        });
        f->rest.service.on("GET", QStringLiteral("/user/self"), [](const FakeRequest &) {
            QJsonObject p;
            p.insert(QStringLiteral("id"), 5);
            p.insert(QStringLiteral("nickname"), QStringLiteral("五"));
            return FakeResponse::envelope(200, p);
        });
        // The wide sign-in page asks for a code at once; unanswered, its failure toast would race the sign-out's.
        f->rest.service.on("POST", QStringLiteral("/qrLogin/generate"), [](const FakeRequest &) {
            QJsonObject data;
            data.insert(QStringLiteral("qrCode"), QStringLiteral("q1"));
            data.insert(QStringLiteral("pollToken"), QStringLiteral("poll"));
            data.insert(QStringLiteral("qrImage"), QString::fromLatin1(testing::codePictureDataUrl()));
            return FakeResponse::envelope(200, data);
        });
        f->rest.service.onPrefix("GET", QStringLiteral("/qrLogin/status/"), [](const FakeRequest &) {
            QJsonObject data;
            data.insert(QStringLiteral("status"), QStringLiteral("WAITING"));
            return FakeResponse::envelope(200, data);
        });
        f->rest.storeTokens(QStringLiteral("tok"), QStringLiteral("ref"));
        // The start-up's silent update check stays on loopback too.
        qputenv("ORVANE_DOWNLOAD_URL", f->rest.service.httpUrl().toString().toUtf8());
    }

    void cleanup()
    {
        app.reset();
        window.reset();
        f.reset();
        c = nullptr;
        // As in a new process: no page built for this test's container.
        PageRegistry::instance().clearPageFactories();
    }

    // Rail or tab bar, one pane or two, the chat's back arrow: all on the same side of one width.
    void oneLayoutPerWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("420") << 420 << false;
        QTest::newRow("700") << 700 << false;
        QTest::newRow("719") << 719 << false;
        QTest::newRow("720") << 720 << true;
        QTest::newRow("1000") << 1000 << true;
    }
    void oneLayoutPerWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        MainPage *page = start(width);
        QVERIFY(page);
        QCOMPARE(page->isDesktopLayout(), desktop);
        QCOMPARE(page->rail()->isVisible(), desktop);
        QCOMPARE(page->bar()->isVisible(), !desktop);
        auto *list = qobject_cast<MessageListPage *>(page->tabPage(0));
        QVERIFY(list);
        QCOMPARE(list->isSplit(), desktop);
        QCOMPARE(list->detailPane()->isVisible(), desktop);

        // The list ends above the tab bar, so its last row scrolls clear of it.
        QListView *view = list->listView();
        const int floor = desktop ? page->height() : page->bar()->mapTo(page, QPoint(0, 0)).y();
        QVERIFY2(view->viewport()->mapTo(page, QPoint(0, view->viewport()->height())).y() <= floor,
                 qPrintable(QString::number(floor)));
        view->scrollToBottom();
        const QRect last = view->visualRect(list->model()->index(kConversations - 1));
        QVERIFY(last.isValid());
        QVERIFY(view->viewport()->mapTo(page, last.bottomLeft()).y() < floor);

        view->scrollToTop();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->model()->index(0)).center());
        AppRouter &router = routerProvider(*c);
        if (desktop) {
            QCOMPARE(router.currentLocation(), QStringLiteral("/"));
            auto *chat = qobject_cast<ChatPage *>(list->detailPage());
            QVERIFY(chat);
            QVERIFY(chat->isVisible());
            QVERIFY(!chat->titleBar()->backButton()->isVisible());
        } else {
            QTRY_COMPARE(router.currentLocation(), QStringLiteral("/chat?id=p2p_5_100"));
            // The chat is a page of its own, with the way back; none stands beside the list.
            auto *chat = qobject_cast<ChatPage *>(router.view()->currentPage());
            QVERIFY(chat);
            QTRY_VERIFY(chat->titleBar()->backButton()->isVisible());
            QVERIFY(!list->detailPage());
            QTest::mouseClick(chat->titleBar()->backButton(), Qt::LeftButton);
            QTRY_COMPARE(router.currentLocation(), QStringLiteral("/"));
            QVERIFY(!list->detailPage());
            QVERIFY(page->bar()->isVisible());
        }
    }

    // One control signs out in each layout, on the "我的" tab of the narrow one.
    void signOutWithinReach_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("420") << 420;
        QTest::newRow("700") << 700;
        QTest::newRow("1000") << 1000;
    }
    void signOutWithinReach()
    {
        QFETCH(int, width);
        MainPage *page = start(width);
        QVERIFY(page);
        tapTab(*page, 3);
        QTRY_COMPARE(page->currentIndex(), 3);
        const QList<QWidget *> controls = visibleSignOuts(*window);
        QCOMPARE(controls.size(), 1);
        QTest::mouseClick(controls.first(), Qt::LeftButton);
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("已安全退出登录"));
        QTRY_COMPARE(routerProvider(*c).currentLocation(), QStringLiteral("/login"));
        QVERIFY(!f->rest.store.values().contains(QStringLiteral("auth_token")));
    }

    // For a person to look at: every width in both themes, a chat open where the layout has room for it.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (const int width : {420, 700, 1000}) {
            for (const bool dark : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1_%2").arg(width).arg(dark ? "dark" : "light")))
                    << width << dark;
        }
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // Chosen before the start, as a stored setting is.
        MainPage *page = start(width, dark ? ThemeMode::dark : ThemeMode::light);
        QVERIFY(page);
        auto *theme = app->findChild<ThemeController *>();
        QVERIFY(theme);
        QCOMPARE(&theme->currentTheme(), dark ? &AppThemes::darkTheme() : &AppThemes::lightTheme());
        auto *list = qobject_cast<MessageListPage *>(page->tabPage(0));
        if (list->isSplit()) {
            list->openRow(1);
            // The chat has read its (empty) history and laid out its input.
            QTRY_VERIFY(qobject_cast<ChatPage *>(list->detailPage()));
            auto *chat = qobject_cast<ChatPage *>(list->detailPage());
            QTRY_VERIFY(chat->messageList()->showsEmptyState());
            QTRY_VERIFY(chat->inputField() && chat->inputField()->isVisible() && chat->inputField()->height() > 40);
        }
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(window->grab().save(QDir(dir).filePath(QStringLiteral("main_window_%1.png").arg(tag))));
        tapTab(*page, 3);
        QTRY_COMPARE(page->currentIndex(), 3);
        // The glass indicator has come to rest over the tab.
        QTRY_VERIFY(page->isDesktopLayout() || qAbs(page->bar()->drawnAlignment() - page->bar()->alignment()) < 0.01);
        QVERIFY(window->grab().save(QDir(dir).filePath(QStringLiteral("main_window_%1_me.png").arg(tag))));
    }
};

QTEST_MAIN(TestMainWindowWidths)
#include "test_main_window_widths.moc"
