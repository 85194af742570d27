/*
 * Checks how PageRoute turns a path and a query into a location and where that location is opened.
 * A recording function takes the router's place, so the tests compare the exact string and extra
 * that would have reached it. Wide windows are checked through their OverlayLayer instead, and
 * failures through the debug sink. Router and sink are global, so cleanup() clears both after each
 * test.
 */
#include "core/common/debug_print.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_push.h"
#include "shared/widgets/overlay_layer.h"

#include <QTest>
#include <QWidget>

#include <stdexcept>

namespace {

struct Pushed {
    QString location;
    QVariant extra;
};

// Installs a router push that notes each call. The list is held by reference, so nothing may be
// pushed once it has gone out of scope.
void recordInto(QList<Pushed> &into)
{
    ResponsiveNavigation::setRouterPush([&into](QString location, QVariant extra) -> QCoro::Task<QVariant> {
        into << Pushed{location, extra};
        // The recording is done before this task is made; the task itself ends at once with an
        // invalid value, like a page closed without a result.
        return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    });
}

} // namespace

class TestPageRoute final : public QObject {
    Q_OBJECT

private slots:
    void init() { OverlayLayer::setAnimationsEnabled(false); }
    void cleanup()
    {
        // An empty function means no router, the state missingOrFailingRouter() relies on for its
        // first push.
        ResponsiveNavigation::setRouterPush({});
        setDebugSink({});
    }

    // A value is never able to add a key, end the query or open a fragment.
    void pushOnRouterEncodesEveryValue_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<RouteBuilder::Query>("query");
        QTest::addColumn<QString>("location");
        // An empty query adds no question mark.
        QTest::newRow("no query") << "/create_group" << RouteBuilder::Query{} << "/create_group";
        QTest::newRow("plain id") << "/user_profile" << RouteBuilder::Query{{"id", "12"}, {"source", "1"}}
                                  << "/user_profile?id=12&source=1";
        // Inside a value, & becomes %26, = becomes %3D and # becomes %23, so the whole text stays
        // one id and admin never turns into a key.
        QTest::newRow("id with separators") << "/chat" << RouteBuilder::Query{{"id", "group_1&admin=1#x"}}
                                            << "/chat?id=group_1%26admin%3D1%23x";
        // Text is encoded as its UTF-8 bytes, three for each of these Chinese characters, and a
        // space becomes %20, not a plus sign.
        QTest::newRow("text with spaces and Chinese")
            << "/global_search" << RouteBuilder::Query{{"keyword", "小 明?"}}
            << "/global_search?keyword=%E5%B0%8F%20%E6%98%8E%3F";
        // The key and its equals sign stay, so an empty value differs from a missing one.
        QTest::newRow("empty value") << "/user_profile" << RouteBuilder::Query{{"id", ""}} << "/user_profile?id=";
    }
    void pushOnRouterEncodesEveryValue()
    {
        QFETCH(QString, path);
        QFETCH(RouteBuilder::Query, query);
        QFETCH(QString, location);
        QList<Pushed> pushed;
        recordInto(pushed);
        PageRoute::pushOnRouter(path, query);
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.first().location, location);
    }

    // A desktop-width window opens the location in its own layer, not on the router beneath it.
    void pushFollowsTheLayout()
    {
        QList<Pushed> pushed;
        recordInto(pushed);
        QWidget window;
        // The page is never resized itself, so the layout has to follow the width of its window:
        // 400 px goes to the router, 1280 px to a layer.
        auto *page = new QWidget(&window);
        window.resize(400, 700);
        PageRoute::push(page, QStringLiteral("/user_profile"), {{QStringLiteral("id"), QStringLiteral("a&b")}},
                        QStringLiteral("extra"));
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.first().location, QStringLiteral("/user_profile?id=a%26b"));
        QCOMPARE(pushed.first().extra, QVariant(QStringLiteral("extra")));

        window.resize(1280, 800);
        PageRoute::push(page, QStringLiteral("/probe"), {{QStringLiteral("id"), QStringLiteral("1")}});
        // Still the one push from the narrow window: the wide one did not reach the router.
        QCOMPARE(pushed.size(), 1);
        QVERIFY(OverlayLayer::find(&window));
        QCOMPARE(OverlayLayer::find(&window)->entries().size(), 1);
    }

    // Without a router nothing is pushed; a push that fails is logged with its location.
    void missingOrFailingRouter()
    {
        // No router is set yet, so this push must simply return.
        PageRoute::pushOnRouter(QStringLiteral("/chat"), {{QStringLiteral("id"), QStringLiteral("1")}});

        QStringList lines;
        setDebugSink([&lines](const QString &line) { lines << line; });
        ResponsiveNavigation::setRouterPush([](QString, QVariant) -> QCoro::Task<QVariant> {
            return []() -> QCoro::Task<QVariant> {
                throw std::runtime_error("gone");
                // Never reached, but a co_return makes this lambda a coroutine. Without it the
                // error would leave the call itself instead of being stored in the task and thrown
                // on await.
                co_return QVariant();
            }();
        });
        PageRoute::pushOnRouter(QStringLiteral("/chat"), {{QStringLiteral("id"), QStringLiteral("1")}});
        // Compared without running the event loop, so the failure must be logged before
        // pushOnRouter() returns. The line carries the full encoded location and the error's own
        // text.
        QCOMPARE(lines, QStringList{QStringLiteral("⚠️ push /chat?id=1 failed: gone")});
    }
};

QTEST_MAIN(TestPageRoute)
#include "test_page_route.moc"
