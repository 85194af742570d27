/*
 * Drives the app router through its public calls and checks where it lands, which arguments a page
 * receives and what remains on the stack. Each test builds a fixture with its own token container,
 * page registry and router, so no route state passes from one test to the next. A location first
 * meets the redirect for the current token, then the route table turns its query and extra into
 * arguments, and the registry's factory builds the page; a path without a factory ends on the
 * error page. The navigation hooks are process-wide instead, so the tests that install them also
 * detach the window they attached.
 */
#include "app/app_router.h"
#include "app/my_app.h"
#include "app/route_error_page.h"
#include "app/splash_page.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "shared/navigation/responsive_push.h"
#include "shared/navigation/route_builder.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// A router over its own container and page registry, with the signed-in user's id in the test's hand.
struct RouterFixture {
    // The lambda reads userId through `this` at each call, so a test can change the id after
    // construction, and the fixture must stay at its address. In the same way, factories set on
    // the registry later still reach the router.
    explicit RouterFixture(std::optional<QString> token, std::optional<QString> user = std::nullopt)
        : ref(token)
        , userId(std::move(user))
        , router(ref, [this]() { return userId; }, {}, nullptr, registry)
    {
        // Without slides a test can look at the page and the stack right after a navigation; the
        // test of the slide itself turns them on again.
        router.view()->setAnimated(false);
        // A container starts at "checking" when given nothing; signing out is a write.
        if (!token)
            ref.authTokenProvider.setValue(std::nullopt);
    }
    // Declaration order matters here: the router is built last, after the container, the user id
    // and the registry it works with, and it is destroyed before them.
    ProviderContainer ref;
    std::optional<QString> userId;
    PageRegistry registry;
    AppRouter router;
};

// The token has three states: this marker text while the sign-in is being checked, no value when
// signed out, and other text when signed in.
const std::optional<QString> kChecking = QStringLiteral("checking");
const std::optional<QString> kSignedOut = std::nullopt;
const std::optional<QString> kToken = QStringLiteral("tok");

// Gives the empty optional a printable form for the row names.
QString tokenName(const std::optional<QString> &t)
{
    return t ? *t : QStringLiteral("none");
}

} // namespace

// Lets the optional token and user id be columns of a test table and come back through QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestAppRouter final : public QObject {
    Q_OBJECT

private slots:
    void tableHas95UniquePaths()
    {
        const QList<PageEntry> table = routeTable();
        QList<PageEntry> routes;
        QSet<QString> paths;
        for (const PageEntry &e : table) {
            QVERIFY2(e.path.startsWith(QLatin1Char('/')), qPrintable(e.path));
            QVERIFY(e.arguments);
            // The table carries paths and argument builders only. Pages are supplied through the
            // registry, so an entry that brings its own factory fails here.
            QVERIFY2(!e.factory, qPrintable(e.path));
            paths.insert(e.path);
            if (e.routed)
                routes << e;
        }
        // The set drops duplicates, so the two sizes agree only when no path occurs twice.
        QCOMPARE(paths.size(), table.size());
        QCOMPARE(routes.size(), 95);
        QCOMPARE(routes.first().path, QStringLiteral("/"));
        QCOMPARE(routes.last().path, QStringLiteral("/network_diagnosis"));
        // The desktop's own path is no route of the router.
        QCOMPARE(table.size(), 96);
        QCOMPARE(table.last().path, QStringLiteral("/system_announcement"));
        RouterFixture f(kToken);
        // An entry that is not routed behaves like an unknown path: it yields no arguments, and
        // going there shows the error page.
        QVERIFY(!f.router.argumentsFor(QStringLiteral("/system_announcement")));
        f.router.go(QStringLiteral("/system_announcement"));
        QVERIFY(qobject_cast<RouteErrorPage *>(f.router.view()->currentPage()));
    }

    void redirect_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("lands");
        // Names each row after its token and starting location, so that a failure shows both. The
        // temporaries behind qPrintable live to the end of the statement, which covers the
        // formatting of the name.
        const auto row = [](const std::optional<QString> &t, const char *from, const char *to) {
            QTest::addRow("%s %s", qPrintable(tokenName(t)), from) << t << QString::fromUtf8(from) << QString::fromUtf8(to);
        };
        // While the token is being checked, the splash page takes over from each of these
        // locations, and the query is dropped.
        row(kChecking, "/login", "/splash");
        row(kChecking, "/chat?id=5", "/splash");
        row(kChecking, "/agreement", "/splash");
        row(kChecking, "/splash", "/splash");
        // Signed out, the agreement and the sign-in pages stay open with their query intact. Other
        // paths lead to a plain "/login" that does not carry the location asked for.
        row(kSignedOut, "/agreement?key=TERMS", "/agreement?key=TERMS");
        row(kSignedOut, "/splash", "/login");
        row(kSignedOut, "/", "/login");
        row(kSignedOut, "/chat?id=5", "/login");
        row(kSignedOut, "/register", "/register");
        row(kSignedOut, "/forgot_password", "/forgot_password");
        row(kSignedOut, "/risk_verification", "/risk_verification");
        row(kSignedOut, "/login?mode=add", "/login?mode=add");
        // Signed in, the sign-in pages lead home unless the query says exactly mode=add;
        // "mode=other" does not count. The agreement stays open in both states.
        row(kToken, "/login", "/");
        row(kToken, "/login?mode=add", "/login?mode=add");
        row(kToken, "/register?mode=add", "/register?mode=add");
        row(kToken, "/register?mode=other", "/");
        row(kToken, "/forgot_password", "/");
        row(kToken, "/agreement", "/agreement");
        row(kToken, "/splash", "/");
        row(kToken, "/chat?id=5", "/chat?id=5");
        // Paths compare exactly; an unknown one is not a sign-in path.
        row(kToken, "/login/", "/login/");
    }
    void redirect()
    {
        QFETCH(std::optional<QString>, token);
        QFETCH(QString, location);
        QFETCH(QString, lands);
        RouterFixture f(token);
        f.router.go(location);
        // The location is compared with its query, so a redirect that lost or added one would
        // show.
        QCOMPARE(f.router.currentLocation(), lands);
    }

    void startsAtSplash()
    {
        // No go() is called here: this is the location and page the router has after construction.
        RouterFixture f(kChecking);
        QCOMPARE(f.router.currentLocation(), QStringLiteral("/splash"));
        QVERIFY(qobject_cast<SplashPage *>(f.router.view()->currentPage()));
        QCOMPARE(qobject_cast<SplashPage *>(f.router.view()->currentPage())->caption(), QStringLiteral("正在初始化..."));
    }

    void chatSessionId_data()
    {
        QTest::addColumn<std::optional<QString>>("user");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("sessionId");
        const std::optional<QString> me = QStringLiteral("45");
        // The smaller id comes first, compared as numbers. With user 45, peer 123 gives p2p_45_123
        // and peer 7 gives p2p_7_45; a text comparison would put "45" before "7" and give a
        // different session for the second.
        QTest::newRow("larger peer") << me << "/chat?id=123" << "p2p_45_123";
        QTest::newRow("smaller peer") << me << "/chat?id=7" << "p2p_7_45";
        // Ids that already name a session, with a group_ or p2p_ prefix, pass through unchanged
        // from either key.
        QTest::newRow("group id kept") << me << "/chat?sessionId=group_9" << "group_9";
        QTest::newRow("p2p id kept") << me << "/chat?id=p2p_1_2" << "p2p_1_2";
        // A target that is not a number cannot be ordered against the user's id, so the session id
        // holds the target alone.
        QTest::newRow("not a number") << me << "/chat?id=abc" << "p2p_abc";
        QTest::newRow("no key is target 1") << me << "/chat" << "p2p_1_45";
        // When both keys are present, id wins: 50 is paired with 45, and the 9 is ignored.
        QTest::newRow("id before sessionId") << me << "/chat?sessionId=9&id=50" << "p2p_45_50";
        QTest::newRow("own id pairs with itself") << me << "/chat?id=45" << "p2p_45_45";
        // Without a user id there is nothing to pair, and an empty id counts as none: both rows
        // give p2p_ and the target.
        QTest::newRow("signed out") << std::optional<QString>() << "/chat?id=123" << "p2p_123";
        QTest::newRow("empty user id") << std::optional<QString>(QString()) << "/chat?id=123" << "p2p_123";
    }
    void chatSessionId()
    {
        QFETCH(std::optional<QString>, user);
        QFETCH(QString, location);
        QFETCH(QString, sessionId);
        RouterFixture f(kToken, user);
        QString built;
        // The factory stands in for the chat page and records the argument it is given. It runs
        // within go(), so `built` is filled by the time of the comparison.
        f.registry.setPageFactory(QStringLiteral("/chat"), [&built](const RouteArgs &args, const PageNavigation &) -> QWidget * {
            built = args.value(QStringLiteral("sessionId")).toString();
            return new QWidget;
        });
        f.router.go(location);
        QCOMPARE(built, sessionId);
        QVERIFY(!qobject_cast<RouteErrorPage *>(f.router.view()->currentPage()));
    }

    void chatReadsTheUserWhenItBuilds()
    {
        RouterFixture f(kToken, QStringLiteral("45"));
        QCOMPARE(f.router.argumentsFor(QStringLiteral("/chat?id=7"))->value(QStringLiteral("sessionId")).toString(),
                 QStringLiteral("p2p_7_45"));
        // The same location now gives another session: the user id is read when the arguments are
        // built, not when the router is created. As 3 is below 7, the user's id moves to the
        // front.
        f.userId = QStringLiteral("3");
        QCOMPARE(f.router.argumentsFor(QStringLiteral("/chat?id=7"))->value(QStringLiteral("sessionId")).toString(),
                 QStringLiteral("p2p_3_7"));
    }

    void chatCarriesTheMessageToOpenAt()
    {
        RouterFixture f(kToken, QStringLiteral("45"));
        // The query is split before it is decoded: %26 becomes an ampersand inside the value and
        // %20 a space, so "m%26%201" arrives as "m& 1".
        const auto located = f.router.argumentsFor(QStringLiteral("/chat?sessionId=group_9&messageId=m%26%201"));
        QCOMPARE(located->value(QStringLiteral("messageId")).toString(), QStringLiteral("m& 1"));
        // A missing messageId leaves the key out altogether instead of passing an empty text, so a
        // page can test for its presence.
        QVERIFY(!f.router.argumentsFor(QStringLiteral("/chat?id=7"))->contains(QStringLiteral("messageId")));
    }

    // Ids go into routes through RouteBuilder: whatever they hold, the page gets them back whole.
    void idsSurviveTheRoute_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("number") << "5";
        // Put in unescaped, this id would end at the ampersand and bring a second groupId with the
        // value 6.
        QTest::newRow("ampersand and equals") << "5&groupId=6";
        // These characters separate the parts of a URL; a bare # would cut off the rest as a
        // fragment.
        QTest::newRow("slash, question mark, hash") << "a/b?c#d";
        // A plus sign must come back as a plus sign and a space as a space, though form encoding
        // writes a space as a plus.
        QTest::newRow("plus and space") << "a+b c";
        QTest::newRow("percent") << "100%";
        QTest::newRow("chinese") << "群 7";
    }
    void idsSurviveTheRoute()
    {
        QFETCH(QString, id);
        RouterFixture f(kToken, QStringLiteral("45"));
        const QString location = RouteBuilder::build(QStringLiteral("/group_settings"), {{QStringLiteral("groupId"), id}});
        QCOMPARE(f.router.argumentsFor(location)->value(QStringLiteral("groupId")).toString(), id);
        // This route takes its group from the query key id but hands it to the page as groupId, so
        // the round trip also crosses a change of key.
        const QString two = RouteBuilder::build(QStringLiteral("/group_qr"), {{QStringLiteral("id"), id},
                                                                        {QStringLiteral("isAllowInvite"), QStringLiteral("false")}});
        QCOMPARE(f.router.argumentsFor(two)->value(QStringLiteral("groupId")).toString(), id);
        QCOMPARE(f.router.argumentsFor(two)->value(QStringLiteral("isAllowInvite")).toBool(), false);
    }

    void queryDefaults_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<QVariantMap>("expected");
        // Numeric arguments fall back to a default when the text does not parse. The default
        // belongs to the route: 0 for a complaint id here, 1 for the source of add_friend below.
        QTest::newRow("complaint id not a number")
            << "/complaint_detail?id=x" << QVariant() << QVariantMap{{"id", 0}};
        QTest::newRow("complaint info id") << "/complaint_info?id=12" << QVariant() << QVariantMap{{"id", 12}};
        QTest::newRow("add_friend source not a number")
            << "/add_friend?source=x&userId=8" << QVariant() << QVariantMap{{"source", 1}, {"userId", "8"}};
        // Keys are compared as a whole set, so this row also states that an absent userId is left
        // out, not passed empty.
        QTest::newRow("add_friend without user id") << "/add_friend?source=3" << QVariant() << QVariantMap{{"source", 3}};
        // Unknown and missing types both become addAdmin.
        QTest::newRow("member select unknown type")
            << "/group_member_select?type=remove" << QVariant() << QVariantMap{{"type", "addAdmin"}};
        QTest::newRow("member select missing type") << "/group_member_select" << QVariant() << QVariantMap{{"type", "addAdmin"}};
        QTest::newRow("member select mute")
            << "/group_member_select?type=muteMember" << QVariant() << QVariantMap{{"type", "muteMember"}};
        // The opener's extra wins over the query for the group: group_5 replaces 9. Unrelated keys
        // in the extra, such as "other", do not reach the page.
        QTest::newRow("member select takes the opener's group")
            << "/group_member_select?type=inviteMember&groupId=9"
            << QVariant(QVariantMap{{"groupId", "group_5"}, {"other", 1}})
            << QVariantMap{{"type", "inviteMember"}, {"groupId", "group_5"}};
        // The list, the index and canSave from the extra replace what the query implies; the url
        // from the query is still passed along.
        QTest::newRow("photo viewer extra overrides query")
            << "/photo_viewer?url=a.png&canSave=false"
            << QVariant(QVariantMap{{"urls", QVariantList{"x", "y"}}, {"index", 1}, {"canSave", true}})
            << QVariantMap{{"url", "a.png"}, {"urls", QStringList{"x", "y"}}, {"index", 1}, {"canSave", true}};
        // Without an extra, the single url becomes a list of one at index 0.
        QTest::newRow("photo viewer query forbids saving")
            << "/photo_viewer?url=a.png&canSave=false" << QVariant()
            << QVariantMap{{"url", "a.png"}, {"urls", QStringList{"a.png"}}, {"index", 0}, {"canSave", false}};
        // A canSave of the wrong type counts as false: the text "true" is not a boolean. Only when
        // it is given nowhere does the default, true, apply, as in the next row.
        QTest::newRow("photo viewer non-boolean extra canSave forbids")
            << "/photo_viewer?url=a.png" << QVariant(QVariantMap{{"canSave", "true"}})
            << QVariantMap{{"url", "a.png"}, {"urls", QStringList{"a.png"}}, {"index", 0}, {"canSave", false}};
        // The list is taken only together with an index. With the index missing, "x" is ignored
        // and the viewer falls back to the url from the query.
        QTest::newRow("photo viewer list without index shows the url")
            << "/photo_viewer?url=a.png" << QVariant(QVariantMap{{"urls", QVariantList{"x"}}})
            << QVariantMap{{"url", "a.png"}, {"urls", QStringList{"a.png"}}, {"index", 0}, {"canSave", true}};
        QTest::newRow("complaint initiate defaults") << "/complaint_initiate" << QVariant()
                                                     << QVariantMap{{"targetName", QStringLiteral("举报对象")},
                                                                    {"targetId", ""},
                                                                    {"targetType", "1"}};
        QTest::newRow("complaint initiate fallbacks")
            << "/complaint_initiate?targetName=n&targetId=4&type=2" << QVariant()
            << QVariantMap{{"targetName", "n"}, {"targetId", "4"}, {"targetType", "2"}};
        QTest::newRow("premium detail") << "/premium_number_detail?price=x" << QVariant()
                                        << QVariantMap{{"number", "66666"}, {"price", 0.0}, {"beType", 0}};
        QTest::newRow("group notice id fallback") << "/group_notice_list?id=3" << QVariant() << QVariantMap{{"groupId", "3"}};
        // The group_ prefix is kept as sent; the route does not reduce the id to its number.
        QTest::newRow("group management id as sent")
            << "/group_admin?groupId=group_5" << QVariant() << QVariantMap{{"groupId", "group_5"}};
        QTest::newRow("group management bare") << "/group_admin" << QVariant() << QVariantMap{{"groupId", ""}};
        QTest::newRow("group managers id") << "/group_admins?groupId=5" << QVariant() << QVariantMap{{"groupId", "5"}};
        QTest::newRow("edit group info id") << "/edit_group_info?groupId=5" << QVariant() << QVariantMap{{"groupId", "5"}};
        QTest::newRow("group qr invite") << "/group_qr?groupId=3&isAllowInvite=false" << QVariant()
                                         << QVariantMap{{"groupId", "3"}, {"isAllowInvite", false}};
        // Only the exact lower-case text "false" turns invitations off. "False" and "0", in this
        // row and the next, leave them on.
        QTest::newRow("group qr invite False") << "/group_qr?id=3&isAllowInvite=False" << QVariant()
                                               << QVariantMap{{"groupId", "3"}, {"isAllowInvite", true}};
        QTest::newRow("group qr invite 0") << "/group_qr?id=3&isAllowInvite=0" << QVariant()
                                           << QVariantMap{{"groupId", "3"}, {"isAllowInvite", true}};
        // The value is encoded twice: reading the query turns %255B into %5B, and a second
        // decoding turns that into an opening bracket, so the page gets "[1]".
        QTest::newRow("group video infos decoded")
            << "/chat_group_video?userInfos=%255B1%255D&isHost=true" << QVariant()
            << QVariantMap{{"groupId", ""}, {"inviterId", ""}, {"isHost", true}, {"autoAccept", false}, {"userInfos", "[1]"}};
        // The extra may be a plain text, taken as the code, or a map with the code and an error.
        // Another type, such as the number 5 below, gives an empty code.
        QTest::newRow("qr confirm text extra") << "/qr_confirm" << QVariant(QStringLiteral("code1"))
                                               << QVariantMap{{"qrCode", "code1"}};
        QTest::newRow("qr confirm map extra")
            << "/qr_confirm" << QVariant(QVariantMap{{"qrCode", "c"}, {"error", "expired"}})
            << QVariantMap{{"qrCode", "c"}, {"error", "expired"}};
        QTest::newRow("qr confirm other extra") << "/qr_confirm" << QVariant(5) << QVariantMap{{"qrCode", ""}};
        QTest::newRow("agreement") << "/agreement?key=K" << QVariant()
                                   << QVariantMap{{"title", QStringLiteral("协议内容")}, {"key", "K"}};
        QTest::newRow("forward selector ignores action")
            << "/forward_selector?action=merge&cardUserId=3" << QVariant()
            << QVariantMap{{"messages", QVariantList{}},
                           {"sourceSessionId", ""},
                           {"isGroupSource", false},
                           {"forwardType", "single"},
                           {"cardUserId", "3"}};
    }
    void queryDefaults()
    {
        QFETCH(QString, location);
        QFETCH(QVariant, extra);
        QFETCH(QVariantMap, expected);
        RouterFixture f(kToken, QStringLiteral("45"));
        const std::optional<RouteArgs> args = f.router.argumentsFor(location, extra);
        // Must come before the loop: argumentsFor returns an empty optional for a path it does not
        // route.
        QVERIFY(args);
        // Both key lists come out sorted, so this one comparison catches missing and surplus
        // arguments alike, which the loop over the expected keys could not.
        QCOMPARE(args->keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant actual = args->value(it.key());
            // Numbers compare by value, whatever width the table used.
            if (it->typeId() == QMetaType::Int || it->typeId() == QMetaType::Double)
                QCOMPARE(actual.toDouble(), it->toDouble());
            else if (it->typeId() == QMetaType::QStringList || it->typeId() == QMetaType::QVariantList)
                QCOMPARE(actual.toStringList(), it->toStringList());
            else
                QCOMPARE(actual, *it);
        }
    }

    void errorPage_data()
    {
        QTest::addColumn<QString>("location");
        // The markup in the query checks that the page shows a location as text and does not
        // render it.
        QTest::newRow("unknown path") << "/nowhere?x=<b>1</b>";
        // This path is in the route table, but the fixture's registry has no factory for it, and
        // the result is the same error page.
        QTest::newRow("table path whose page is not built yet") << "/settings";
    }
    void errorPage()
    {
        QFETCH(QString, location);
        RouterFixture f(kToken);
        f.router.go(location);
        auto *page = qobject_cast<RouteErrorPage *>(f.router.view()->currentPage());
        QVERIFY(page);
        QVERIFY(page->text().startsWith(QStringLiteral("页面未找到: ")));
        QVERIFY(page->text().contains(location));
        const auto labels = page->findChildren<QLabel *>();
        // Exactly one label means that the format check below covers all the label text on the
        // page.
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->textFormat(), Qt::PlainText);
    }

    void errorPageBack_data()
    {
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("pops to the page beneath")
            << QStringList{QStringLiteral("/agreement?key=A"), QStringLiteral("/nowhere")} << QStringLiteral("返回")
            << QStringList{QStringLiteral("/agreement?key=A")};
        // With a single entry on the stack there is nothing beneath, so the button changes its
        // caption and leads to "/" instead of popping.
        QTest::newRow("goes home with nothing to pop")
            << QStringList{QStringLiteral("/nowhere")} << QStringLiteral("返回首页") << QStringList{QStringLiteral("/")};
        // A route that ended on the error page is still a full stack entry: popping "/settings"
        // returns to "/bill", which has no page here either.
        QTest::newRow("a route without its page pops too")
            << QStringList{QStringLiteral("/agreement"), QStringLiteral("/bill"), QStringLiteral("/settings")}
            << QStringLiteral("返回") << QStringList{QStringLiteral("/agreement"), QStringLiteral("/bill")};
    }
    void errorPageBack()
    {
        QFETCH(QStringList, opened);
        QFETCH(QString, button);
        QFETCH(QStringList, after);
        RouterFixture f(kToken);
        f.registry.setPageFactory(QStringLiteral("/agreement"),
                                  [](const RouteArgs &, const PageNavigation &) { return new QWidget; });
        RouterView *view = f.router.view();
        view->resize(400, 600);
        view->show();
        // The view has to be on screen: isVisible() is false for a button in a hidden window, and
        // the click should reach a laid-out widget.
        QVERIFY(QTest::qWaitForWindowExposed(view));
        // The first location replaces the stack through go(); the rest are pushed on top, so the
        // stack matches `opened` from bottom to top.
        f.router.go(opened.first());
        for (const QString &location : opened.mid(1))
            f.router.push(location);
        auto *page = qobject_cast<RouteErrorPage *>(view->currentPage());
        QVERIFY(page);
        QVERIFY(page->backButton()->isVisible());
        QCOMPARE(page->backButton()->text(), button);
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        // From the click on, only the router is asked, because the error page behind `page` has
        // just been left.
        QCOMPARE(f.router.locationStack(), after);
        view->hide();
    }

    void tokenChangeRerunsRedirectOnce()
    {
        RouterFixture f(kChecking);
        f.router.go(QStringLiteral("/chat?id=1"));
        QCOMPARE(f.router.currentLocation(), QStringLiteral("/splash"));
        // Created after the first landing, so it counts only the moves caused by token changes.
        QSignalSpy moves(&f.router, &AppRouter::locationChanged);

        f.ref.authTokenProvider.setValue(QStringLiteral("a"));
        QCOMPARE(f.router.refreshCount(), 1);
        // The chat location asked for during the check is not resumed; leaving the splash page
        // leads home.
        QCOMPARE(f.router.currentLocation(), QStringLiteral("/"));
        QCOMPARE(moves.count(), 1);

        // A refreshed token is a change: the redirect runs again and leaves "/" alone.
        f.ref.authTokenProvider.setValue(QStringLiteral("b"));
        QCOMPARE(f.router.refreshCount(), 2);
        QCOMPARE(moves.count(), 1);

        // Writing the value already held is no change, so the count stays at 2.
        f.ref.authTokenProvider.setValue(QStringLiteral("b"));
        QCOMPARE(f.router.refreshCount(), 2);

        f.ref.authTokenProvider.setValue(std::nullopt);
        QCOMPARE(f.router.refreshCount(), 3);
        QCOMPARE(f.router.currentLocation(), QStringLiteral("/login"));
        // Signing out replaces the whole stack, so no page of the signed-in user is left to pop
        // back to.
        QCOMPARE(f.router.locationStack(), QStringList{QStringLiteral("/login")});
    }

    void pushAndPop()
    {
        RouterFixture f(kToken);
        f.router.go(QStringLiteral("/agreement?key=A"));
        f.router.push(QStringLiteral("/about_us"));
        f.router.push(QStringLiteral("/settings"));
        QCOMPARE(f.router.view()->depth(), 3);
        QVERIFY(f.router.canPop());
        QSignalSpy popped(&f.router, &AppRouter::popped);
        // A page asks to be closed through the layout-neutral call.
        ResponsiveUtil::pop(f.router.view()->currentPage(), 5);
        QCOMPARE(popped.count(), 1);
        // The value given to pop() arrives as the second argument of the signal.
        QCOMPARE(popped.first().at(1), QVariant(5));
        QCOMPARE(f.router.currentLocation(), QStringLiteral("/about_us"));
        // Replacing swaps the top entry only, so "/about_us" gives way to "/bill" while the
        // agreement beneath stays.
        f.router.replace(QStringLiteral("/bill"));
        QCOMPARE(f.router.locationStack(), (QStringList{QStringLiteral("/agreement?key=A"), QStringLiteral("/bill")}));
        f.router.pop();
        // The first pop removes "/bill"; this one finds a single entry and does nothing, so the
        // router is never left without a page.
        f.router.pop();
        QCOMPARE(f.router.locationStack(), QStringList{QStringLiteral("/agreement?key=A")});
        QVERIFY(!f.router.canPop());
    }

    void pushAndPopSlideWhileShown()
    {
        RouterFixture f(kToken);
        RouterView *view = f.router.view();
        view->setAnimated(true);
        view->resize(800, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        f.router.go(QStringLiteral("/agreement"));
        // Guarded pointers, because the popped page is deleted during the test and a plain pointer
        // could not show that.
        QPointer<QWidget> first = view->currentPage();
        f.router.push(QStringLiteral("/bill"));
        QPointer<QWidget> second = view->currentPage();
        // The entering page starts off to the right and comes to rest in place.
        QVERIFY(second->x() > 0);
        QTRY_COMPARE(second->pos(), QPoint(0, 0));
        // The covered page is hidden once the slide is over, so this waits in the event loop
        // instead of checking at once.
        QTRY_VERIFY(first->isHidden());
        QCOMPARE(second->size(), QSize(800, 600));

        f.router.pop();
        // After a pop the page beneath is current and visible immediately, while the leaving page
        // lives on until it is deleted, which the wait below covers.
        QCOMPARE(view->currentPage(), first.data());
        QVERIFY(first->isVisible());
        QTRY_VERIFY(second.isNull());
        QCOMPARE(first->pos(), QPoint(0, 0));
        view->hide();
    }

    void navigatorKeyGoesThroughTheRouter()
    {
        RouterFixture f(kSignedOut);
        MyApp::installNavigation(f.router);
        QWidget window;
        // Places the view inside the window that the navigator key is attached to.
        f.router.view()->setParent(&window);
        ToastUtil::navigatorKey().attach(&window);
        QVERIFY(ToastUtil::navigatorKey().go(QStringLiteral("/register")));
        QCOMPARE(f.router.currentLocation(), QStringLiteral("/register"));
        // Redirects apply to services' navigation too.
        QVERIFY(ToastUtil::navigatorKey().go(QStringLiteral("/settings")));
        QCOMPARE(f.router.currentLocation(), QStringLiteral("/login"));
        ToastUtil::navigatorKey().detach();
        // The window is declared after the fixture and so is destroyed first; a view still inside
        // it would be deleted along with it, ahead of the router.
        f.router.view()->setParent(nullptr);
    }

    // A router that goes takes its hooks along, but not those a newer router holds.
    void navigationHooksGoWithTheirRouter()
    {
        QWidget window;
        ToastUtil::navigatorKey().attach(&window);
        // Held by pointer so that it can be destroyed in the middle of the test, while the newer
        // router is installed.
        auto older = std::make_unique<RouterFixture>(kSignedOut);
        MyApp::installNavigation(older->router);
        {
            RouterFixture newer(kSignedOut);
            MyApp::installNavigation(newer.router);
            // The older router goes after the newer one has taken over the hooks. If its cleanup
            // cleared them regardless of the holder, the checks below would find no navigator.
            older.reset();
            // The cast gives both sides the same pointer type, which QCOMPARE needs.
            QCOMPARE(ResponsiveUtil::rootNavigator(), static_cast<PageNavigator *>(&newer.router));
            QVERIFY(ToastUtil::navigatorKey().go(QStringLiteral("/register")));
            QCOMPARE(newer.router.currentLocation(), QStringLiteral("/register"));
            QVERIFY(ResponsiveNavigation::routerPush());
        }
        QCOMPARE(ResponsiveUtil::rootNavigator(), nullptr);
        // The window is still attached at this point, so the refusal comes from the missing router
        // and not from a missing window.
        QVERIFY(!ToastUtil::navigatorKey().go(QStringLiteral("/register")));
        QVERIFY(!ToastUtil::navigatorKey().maybePop());
        QVERIFY(!ResponsiveNavigation::routerPush());
        ToastUtil::navigatorKey().detach();
    }

    void splashScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void splashScreenshots()
    {
        QFETCH(bool, dark);
        const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
        // Applied before the fixture exists, so the splash page is built under the theme being
        // tested.
        AppThemes::apply(*qApp, theme);
        RouterFixture f(kChecking);
        RouterView *view = f.router.view();
        view->resize(960, 640);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        const QImage shot = view->grab().toImage();
        // The page background follows the theme.
        QCOMPARE(shot.pixelColor(5, 5), theme.pageBackground);
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        // The colour check above has already run by now; without a directory, only saving the
        // picture is skipped.
        if (dir.isEmpty())
            QSKIP("ORVANE_SCREENSHOT_DIR not set");
        QDir().mkpath(dir);
        QVERIFY(shot.save(QDir(dir).filePath(dark ? QStringLiteral("splash_dark.png") : QStringLiteral("splash_light.png"))));
        view->hide();
    }
};

// QTEST_MAIN creates the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestAppRouter)
#include "test_app_router.moc"
