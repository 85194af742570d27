/*
 * Sends a group call invitation through the call signal router and checks what it does to the page
 * stack. Each case builds a fresh client, pushes some pages, delivers the invitation and expects
 * exactly one new location on top. No page is registered for that location, so the router shows
 * its error page, and the test leaves it by button, Esc or mouse. The stack must then be what it
 * was before the invitation.
 */
#include "app/app_router.h"
#include "app/main_window.h"
#include "app/my_app.h"
#include "app/route_error_page.h"
#include "core/common/provider_container.h"
#include "features/call/services/call_signal_router.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

// The location expected from the data in invite(). The user list is percent-encoded twice: "["
// becomes "%5B", then "%255B", so "[1]" arrives as "%255B1%255D".
const QString kCall = QStringLiteral("/chat_group_video?groupId=300&inviterId=9&isHost=false&userInfos=%255B1%255D");

// The main window with a signed-in router whose pages are plain widgets; the
// group call route has no screen yet.
struct Client {
    Client()
        : ref(std::optional<QString>(QStringLiteral("tok")))
        , router(ref, []() { return std::optional<QString>(QStringLiteral("5")); }, {}, nullptr, registry)
    {
        // The checks read the current page straight after a push, without waiting for a transition
        // to end.
        router.view()->setAnimated(false);
        for (const char *path : {"/", "/settings", "/about_us"}) {
            registry.setPageFactory(QString::fromLatin1(path), [](const RouteArgs &, const PageNavigation &) {
                return new QWidget;
            });
        }
        MyApp::installNavigation(router);
        router.go(QStringLiteral("/"));
        window.pageArea()->addWidget(router.view());
        window.pageArea()->setCurrentWidget(router.view());
        window.show();
    }
    // Waits for the routing to finish, so the caller can compare the stack at once. The group, the
    // sender and the content all reappear in kCall.
    void invite()
    {
        QJsonObject data;
        data.insert(QStringLiteral("groupId"), QStringLiteral("300"));
        data.insert(QStringLiteral("content"), QStringLiteral("[1]"));
        testing::waitFor(CallSignalRouter::route(200, QStringLiteral("group_300"), QStringLiteral("9"), data));
    }

    // Members are built in this order, whatever the initialiser list says: the router takes both
    // the container and the registry, so they must come before it.
    ProviderContainer ref;
    PageRegistry registry;
    AppRouter router;
    MainWindow window;
};

} // namespace

class TestCallInvitation final : public QObject {
    Q_OBJECT

private slots:
    // The invitation goes on top of whatever is shown, and every way back leads to it again.
    void invitationIsPushed_data()
    {
        QTest::addColumn<QStringList>("shown");
        // Selects the way back: "button" and "esc" are matched by name, and any other value means
        // the mouse's back button.
        QTest::addColumn<QString>("back");
        QTest::newRow("over the main page, its button") << QStringList{} << "button";
        QTest::newRow("over a pushed page, its button") << QStringList{"/settings"} << "button";
        QTest::newRow("over two pushed pages, Esc") << QStringList{"/settings", "/about_us"} << "esc";
        QTest::newRow("over the main page, the mouse's back button") << QStringList{} << "mouse";
    }
    void invitationIsPushed()
    {
        QFETCH(QStringList, shown);
        QFETCH(QString, back);
        Client client;
        for (const QString &location : shown)
            client.router.push(location);
        // The constructor's go("/") is the bottom entry, so two pushed pages give "/",
        // "/settings", "/about_us".
        const QStringList before = QStringList{QStringLiteral("/")} + shown;
        QCOMPARE(client.router.locationStack(), before);

        client.invite();
        QCOMPARE(client.router.locationStack(), before + QStringList{kCall});
        auto *page = qobject_cast<RouteErrorPage *>(client.router.view()->currentPage());
        QVERIFY(page);
        // A widget is visible only if its ancestors are, so this also depends on the window shown
        // by the constructor.
        QVERIFY(page->isVisible());
        QCOMPARE(page->backButton()->text(), QStringLiteral("返回"));

        if (back == QLatin1String("button"))
            QTest::mouseClick(page->backButton(), Qt::LeftButton);
        else if (back == QLatin1String("esc"))
            QTest::keyClick(page, Qt::Key_Escape);
        else
            QTest::mouseClick(page, Qt::BackButton);
        // Only the invitation has gone; the pages pushed before it are still there, in order.
        QCOMPARE(client.router.locationStack(), before);
    }
};

QTEST_MAIN(TestCallInvitation)
#include "test_call_invitation.moc"
