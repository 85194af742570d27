// The whole client, in one process, against the demo world: every page it can
// show is opened with the world's own people, groups and conversations, and
// every request a page sends on the way must be one the demo answers. A page
// that starts calling something new shows up here until the demo serves it.
#include "app/app_router.h"
#include "app/main_page.h"
#include "app/main_window.h"
#include "app/my_app.h"
#include "demo/demo_world.h"
#include "demo/demo_world_service.h"
#include "features/auth/services/auth_api_service.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/group/services/group_api_service.h"
#include "features/message/pages/message_list_page.h"
#include "features/message/services/message_api_service.h"
#include "features/message/widgets/conversation_list_model.h"
#include "shared/navigation/page_registry.h"
#include "shared/services/web_engine_setup.h"
#include "shared/widgets/orvane_hydro_glass_nav_bar.h"
#include "support/rows.h"
#include "support/session_fixture.h"

#include <QJsonArray>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace {

// As the client's main does, before the application exists.
const bool kWebEnginePrepared = (prepareWebEngineProcess(), true);

// Builds the location string the router is given. With no arguments the path comes back without a
// question mark. With {"sessionId", "group_12"} "/chat" becomes "/chat?sessionId=group_12".
// FullyEncoded percent-encodes names outside ASCII, such as a friend's name used as a keyword.
QString location(const QString &path, const QList<QPair<QString, QString>> &args = {})
{
    QUrlQuery query;
    for (const auto &[key, value] : args)
        query.addQueryItem(key, value);
    return args.isEmpty() ? path : path + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

// Ids are numbers in the world but strings in routes and in most service calls, so they pass
// through here in plain decimal.
QString id(qint64 value)
{
    return QString::number(value);
}

} // namespace

// One client and one world serve all the tests, and Qt Test runs the slots in the order they are
// declared. The page walk comes first, on the world as it was built. The tests that delete a
// friend and change the password follow, and signInPages stands last because it ends the session.
// Keep that order when adding a slot.
class TestDemoWalk final : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;
    // Answers the client's requests on the fixture's service and reports what it cannot answer
    // through a callback that writes to unserved.
    std::unique_ptr<demo::DemoWorldService> world;
    // Borrowed from the fixture, which hands it out by reference in initTestCase; never deleted
    // here.
    ProviderContainer *c = nullptr;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MyApp> app;
    // Filled by the world's callback at any moment and emptied by takeUnserved(). Lines nobody has
    // taken stay for the next check, so each test looks before it ends.
    QStringList unserved;

    // Until nothing the page started is still on the way, nor starts in the next turns.
    void quiet()
    {
        // Three idle rounds in a row are needed, since one idle moment may fall between a reply
        // and the request it sets off. Idle, idle, busy, idle, idle, idle stops after the sixth
        // round. The limit of 50 rounds ends the wait, after at least a second, even if something
        // is still in flight; it does not fail the test.
        for (int still = 0, round = 0; still < 3 && round < 50; ++round) {
            QTest::qWait(20);
            // Replies and database work are run through before the count is read, so a request
            // that either of them starts counts against this same round.
            f->rest.drain();
            settle(f->db.worker());
            still = f->rest.transport.inFlight() == 0 ? still + 1 : 0;
        }
    }

    // What the pages asked of the demo that it does not answer, since the last look.
    QString takeUnserved()
    {
        // The lines are joined before the list is cleared. Clearing it keeps one row's unanswered
        // requests from failing the next row too.
        const QString lines = unserved.join(QLatin1Char('\n'));
        unserved.clear();
        return lines;
    }

    // The friend as the service lists the signed-in user's friends; empty when no longer a friend.
    static QJsonObject friendOnService(const QString &friendId)
    {
        // Asks the service again instead of reading what a page holds, so the edits are checked
        // where they are kept. If no bootstrap comes back, the list counts as empty and so does
        // the result.
        const std::optional<QJsonObject> bootstrap = await(ContactsApiService::fetchFriendBootstrap());
        // Here f is one entry of the list, not the fixture, which a static method could not reach.
        // Its friendId is a JSON number and is turned into a string to compare.
        for (const QJsonValue &f : bootstrap.value_or(QJsonObject()).value(QLatin1String("friends")).toArray())
            if (QString::number(f.toObject().value(QLatin1String("friendId")).toInteger()) == friendId)
                return f.toObject();
        return {};
    }

    // Finds the user's entry in a freshly fetched member list. The result is empty when the user
    // is not in the group, and isManager read from an empty object gives false.
    static QJsonObject memberOnService(const QString &groupId, qint64 userId)
    {
        for (const QJsonValue &m : await(GroupApiService::fetchGroupMembers(groupId)))
            if (m.toObject().value(QLatin1String("userId")).toInteger() == userId)
                return m.toObject();
        return {};
    }

    // The service's refusal of a call, or empty when it was done.
    template<typename T>
    static QString refusalOf(QCoro::Task<T> &&task)
    {
        // The service calls report a refusal by throwing, and the exception comes out of await().
        // Tests for a refusal need just a non-empty text, so they do not depend on its wording.
        try {
            await(std::move(task));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // Null while the router shows another page, or none yet; the start-up wait relies on that.
    MainPage *mainPage() const { return qobject_cast<MainPage *>(routerProvider(*c).view()->currentPage()); }

private slots:
    void initTestCase()
    {
        f = std::make_unique<SessionFixture>();
        // Set up before the app starts, so that its first requests already find the world
        // answering. The callback keeps lines that begin with "UNSERVED " and drops the rest of
        // the log.
        world = std::make_unique<demo::DemoWorldService>(f->rest.service, false, [this](const QString &line) {
            if (line.startsWith(QLatin1String("UNSERVED ")))
                unserved << line;
        });
        const demo::World &w = demo::world();
        // The first account is the signed-in user throughout. Its tokens go both into the
        // fixture's store and into the container, so the requests and the client's state speak for
        // the same person.
        const demo::Account me = w.accounts().first();
        f->rest.storeTokens(QLatin1String(me.accessToken), QLatin1String(me.refreshToken));
        // Points the download address at the fixture's own service; it has to be in the
        // environment before the app is started.
        qputenv("ORVANE_DOWNLOAD_URL", f->rest.service.httpUrl().toString().toUtf8());
        c = &f->makeContainer(QLatin1String(me.accessToken), rows::user(id(w.self.id), w.self.name));
        window = std::make_unique<MainWindow>();
        // The one-column layout: every page is the router's, and leaving it is a pop.
        window->setMinimumSize(0, 0);
        // A widget cannot be resized below its minimum, so the minimum is lifted first and the
        // width of 420 then holds.
        window->resize(420, 760);
        app = std::make_unique<MyApp>(*c, *window);
        app->start();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(testing::turnUntil([&]() { return app->isReady(); }, std::chrono::seconds(10)));
        // Being ready does not mean the conversations have arrived, so this waits until the first
        // tab lists as many rows as the world has conversations. Until the main page and its list
        // exist the condition is simply false.
        QVERIFY(testing::turnUntil([&]() {
            MainPage *page = mainPage();
            auto *list = page ? qobject_cast<MessageListPage *>(page->tabPage(0)) : nullptr;
            return list && list->model()->rowCount() == w.conversations.size();
        }, std::chrono::seconds(20)));
        quiet();
        // Requests made during start-up are judged here, so they are not blamed on the first tab
        // opened later.
        QVERIFY2(unserved.isEmpty(), qPrintable(takeUnserved()));
    }

    void cleanupTestCase()
    {
        // The app was built on the container and the window, so it goes before both. The window
        // goes next, while the fixture behind its pages is still there.
        app.reset();
        window.reset();
        f.reset();
        world.reset();
        // The registry is one instance for the whole process, so its factories would otherwise
        // outlive the client they were set up for.
        PageRegistry::instance().clearPageFactories();
    }

    void everyTab()
    {
        MainPage *page = mainPage();
        QVERIFY(page);
        OrvaneHydroGlassNavBar *bar = page->bar();
        // The bar is clicked in the middle of each quarter. With a bar 400 wide, tab 2 is clicked
        // at 100 * 2 + 50 = 250.
        const int quarter = bar->width() / 4;
        // Tab 0 is already open, so it comes last: every click then changes the tab, and the walk
        // ends where everyPage expects to start.
        for (int index : {1, 2, 3, 0}) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(quarter * index + quarter / 2, bar->height() / 2));
            QTRY_COMPARE(page->currentIndex(), index);
            quiet();
            QVERIFY2(unserved.isEmpty(), qPrintable(QStringLiteral("tab %1:\n").arg(index) + takeUnserved()));
        }
    }

    void everyPage_data()
    {
        // Each row is a complete location, made from the world's own ids, so the page has real
        // data to ask for. The table is built after initTestCase and before any test has edited
        // the world.
        QTest::addColumn<QString>("where");
        const demo::World &w = demo::world();
        const demo::Group &owned = w.groups.at(0);    // the user owns it
        const demo::Group &managed = w.groups.at(1);  // the user manages it
        const demo::Group &joined = w.groups.at(2);   // a plain member
        const qint64 friendId = w.friends.first().id;
        // One row for every conversation, since a private chat and a group chat may ask for
        // different things.
        for (const demo::Conversation &conversation : w.conversations) {
            QTest::newRow(qPrintable(QStringLiteral("chat ") + conversation.sessionId))
                << location(QStringLiteral("/chat"), {{QStringLiteral("sessionId"), conversation.sessionId}});
        }
        QTest::newRow("search chat history")
            << location(QStringLiteral("/search_chat_history"), {{QStringLiteral("sessionId"), w.conversations.first().sessionId}});
        QTest::newRow("global search") << location(QStringLiteral("/global_search"), {{QStringLiteral("keyword"), w.friends.first().name}});
        QTest::newRow("chat settings") << location(QStringLiteral("/chat_settings"), {{QStringLiteral("friendId"), id(friendId)}});
        QTest::newRow("friend group select")
            << location(QStringLiteral("/friend_group_select"), {{QStringLiteral("friendId"), id(friendId)}});
        QTest::newRow("friend group manage") << location(QStringLiteral("/friend_group_manage"), {{QStringLiteral("groupId"), id(1)}});
        QTest::newRow("new friends") << location(QStringLiteral("/new_friends"));
        QTest::newRow("group applications") << location(QStringLiteral("/group_applications"));
        QTest::newRow("add friend") << location(QStringLiteral("/add_friend"));
        QTest::newRow("add friend, a requester")
            << location(QStringLiteral("/add_friend"), {{QStringLiteral("userId"), id(w.requests.first().fromId)}});
        QTest::newRow("add friend, a stranger") << location(QStringLiteral("/add_friend"), {{QStringLiteral("userId"), id(w.second.id)}});
        QTest::newRow("system announcement") << location(QStringLiteral("/system_announcement"));
        QTest::newRow("friend selector") << location(QStringLiteral("/friend_selector"));
        QTest::newRow("edit remark") << location(QStringLiteral("/edit_remark"), {{QStringLiteral("remark"), w.friends.first().name}});
        QTest::newRow("create group") << location(QStringLiteral("/create_group"));
        // Pages may ask for different things depending on the user's role, so each group page is
        // opened as owner, as manager and as plain member. The first entry spells out std::pair to
        // fix the element type; the braces after it take that type.
        for (const auto &[kind, group] : {std::pair{"owned", &owned}, {"managed", &managed}, {"joined", &joined}}) {
            const QString gid = id(group->id);
            // Eight paths for three roles give 24 rows, named like "/group_qr owned".
            for (const char *path : {"/group_info", "/group_settings", "/edit_group_info", "/group_admin", "/group_admins",
                                     "/group_members", "/group_notice_list", "/group_qr"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(path), QLatin1String(kind))))
                    << location(QLatin1String(path), {{QStringLiteral("groupId"), gid}});
            }
            // The same page serves five purposes chosen by type, which adds 15 rows, such as
            // "member select addAdmin owned".
            for (const char *type : {"addAdmin", "inviteMember", "removeMember", "muteMember", "unmuteMember"}) {
                QTest::newRow(qPrintable(QStringLiteral("member select %1 %2").arg(QLatin1String(type), QLatin1String(kind))))
                    << location(QStringLiteral("/group_member_select"),
                                {{QStringLiteral("groupId"), gid}, {QStringLiteral("type"), QLatin1String(type)}});
            }
        }
        QTest::newRow("agreement")
            << location(QStringLiteral("/agreement"), {{QStringLiteral("title"), QStringLiteral("隐私政策")},
                                                       {QStringLiteral("key"), QStringLiteral("PRIVACY_POLICY")}});
        QTest::newRow("qr confirm") << location(QStringLiteral("/qr_confirm"), {{QStringLiteral("qrCode"), QStringLiteral("demo-qr-1")}});
    }
    void everyPage()
    {
        QFETCH(QString, where);
        AppRouter &router = routerProvider(*c);
        // The stack's depth before the push is what the test returns to, whatever the page itself
        // opens meanwhile.
        const int depth = router.locationStack().size();
        router.push(where);
        QTRY_VERIFY(router.locationStack().size() > depth);
        quiet();
        // Taken before leaving, so that requests made on the page are told apart from those made
        // on the way back, which the last check covers.
        const QString lines = takeUnserved();
        // A page may have pushed others by itself, so one pop might not be enough. Leaving also
        // comes before the checks: a failed check returns at once and would leave the page open
        // under the next row.
        while (router.locationStack().size() > depth)
            router.pop();
        quiet();
        QVERIFY2(lines.isEmpty(), qPrintable(lines));
        QVERIFY2(unserved.isEmpty(), qPrintable(takeUnserved()));
    }

    // What the pages' buttons ask of the service, through the client's own calls, changes the world.
    void friendListEditsAreKept()
    {
        // The third friend is the one deleted below; the page rows above use the first.
        const QString friendId = id(demo::world().friends.at(2).id);
        const std::optional<QJsonObject> created = await(ContactsApiService::createFriendGroup(QStringLiteral("球友")));
        QVERIFY(created);
        const qint64 group = created->value(QLatin1String("groupId")).toInteger();
        QVERIFY(group > 0);
        // A second group of the same name must be refused.
        QVERIFY(!refusalOf(ContactsApiService::createFriendGroup(QStringLiteral("球友"))).isEmpty());
        await(ContactsApiService::moveFriendsToGroup({friendId}, group));
        await(ContactsApiService::setSpecialCare(friendId, true));
        QCOMPARE(friendOnService(friendId).value(QLatin1String("groupId")).toInteger(), group);
        QVERIFY(friendOnService(friendId).value(QLatin1String("isSpecialCare")).toBool());
        // The group goes, its friends stay, in no group.
        await(ContactsApiService::deleteFriendGroup(group));
        QVERIFY(!friendOnService(friendId).isEmpty());
        // The key itself must be gone. Reading a number from an absent key gives 0, which would
        // not tell "no group" from a group numbered 0.
        QVERIFY(!friendOnService(friendId).contains(QLatin1String("groupId")));
        // The deleted group's number must no longer be accepted as a target.
        QVERIFY(!refusalOf(ContactsApiService::moveFriendsToGroup({friendId}, group)).isEmpty());
        await(ContactsApiService::deleteFriend(friendId, true));
        QVERIFY(friendOnService(friendId).isEmpty());
        QVERIFY(!refusalOf(ContactsApiService::deleteFriend(friendId, true)).isEmpty());
        QVERIFY2(unserved.isEmpty(), qPrintable(takeUnserved()));
    }

    void ownerNamesManagersAndPinsAMessage()
    {
        const demo::World &w = demo::world();
        const demo::Group &owned = w.groups.at(0);
        const demo::Group &joinedOnly = w.groups.at(2);
        const qint64 member = owned.members.at(2);
        // Checked first, because making a manager of someone who already is one would prove
        // nothing.
        QVERIFY(!owned.managers.contains(member));
        await(GroupApiService::addManagers(id(owned.id), QJsonArray{member}));
        QVERIFY(memberOnService(id(owned.id), member).value(QLatin1String("isManager")).toBool());
        await(GroupApiService::removeManagers(id(owned.id), QJsonArray{member}));
        QVERIFY(!memberOnService(id(owned.id), member).value(QLatin1String("isManager")).toBool());
        // Only the owner names managers.
        QVERIFY(!refusalOf(GroupApiService::addManagers(id(joinedOnly.id), QJsonArray{joinedOnly.members.at(1)})).isEmpty());

        // A group's conversation is named after its id: group 12 has the session "group_12".
        const QString sessionId = QStringLiteral("group_") + id(owned.id);
        const std::optional<QJsonArray> history = await(MessageApiService::fetchMessageHistory(sessionId));
        QVERIFY(history && !history->isEmpty());
        const QJsonObject message = history->first().toObject();
        const QString messageId = message.value(QLatin1String("messageId")).toString();
        await(GroupApiService::setTopMessage(id(owned.id), messageId));
        const std::optional<QJsonObject> info = await(GroupApiService::getGroupInfo(id(owned.id)));
        QVERIFY(info);
        const QJsonObject top = info->value(QLatin1String("topMessage")).toObject();
        QCOMPARE(top.value(QLatin1String("messageId")).toString(), messageId);
        // The group's info carries the pinned message's text as well as its id, so both are
        // compared with the history.
        QCOMPARE(top.value(QLatin1String("content")).toString(), message.value(QLatin1String("content")).toString());
        QVERIFY(!refusalOf(GroupApiService::setTopMessage(id(owned.id), QStringLiteral("1"))).isEmpty());
        // A real message id, but sent for a group where the user is a plain member and to which
        // the message does not belong. The test asks for a refusal without telling which of the
        // two caused it.
        QVERIFY(!refusalOf(GroupApiService::setTopMessage(id(joinedOnly.id), messageId)).isEmpty());
        QVERIFY2(unserved.isEmpty(), qPrintable(takeUnserved()));
    }

    void aResetPasswordSignsIn()
    {
        const demo::Account me = demo::world().accounts().first();
        const QString phone = QLatin1String(me.phone);
        QVERIFY(!refusalOf(AuthApiService::resetPassword(phone, QStringLiteral("000000"), QStringLiteral("new-pass-1")))
                     .isEmpty());
        // The reset with the right code changes the account in the shared world. From here on the
        // account's built-in password is refused, so a later test must sign in with the new one.
        await(AuthApiService::resetPassword(phone, QLatin1String(demo::kSmsCode), QStringLiteral("new-pass-1")));
        QVERIFY(!refusalOf(AuthApiService::login(phone, QLatin1String(me.password))).isEmpty());
        const std::optional<QJsonObject> tokens = await(AuthApiService::login(phone, QStringLiteral("new-pass-1")));
        QVERIFY(tokens);
        QVERIFY2(unserved.isEmpty(), qPrintable(takeUnserved()));
    }

    // Signed out, the sign-in pages show their codes and forms.
    void signInPages()
    {
        // Clearing the token is enough to sign out: the router reacts by moving to the login page,
        // which is waited for before anything is pushed on top.
        c->authTokenProvider.setValue(std::nullopt);
        AppRouter &router = routerProvider(*c);
        QTRY_COMPARE(router.currentLocation(), QStringLiteral("/login"));
        quiet();
        for (const char *path : {"/register", "/forgot_password", "/risk_verification"}) {
            router.push(QLatin1String(path));
            quiet();
            router.pop();
        }
        quiet();
        QVERIFY2(unserved.isEmpty(), qPrintable(takeUnserved()));
    }
};

QTEST_MAIN(TestDemoWalk)
#include "test_demo_walk.moc"
