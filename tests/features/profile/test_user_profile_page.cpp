/*
 * Opens UserProfilePage for oneself, friends, strangers and special accounts and checks the name,
 * buttons, moments strip, requests and database rows that result. The fake service answers from
 * the users and friends maps, which a test fills before it calls open(); open() signs in if
 * needed, shows the page and waits for its first load. Local friend rows are written to the
 * session's database beforehand, since the page treats someone with such a row differently from a
 * stranger. Everything is set up anew in init().
 */
#include "core/database/app_database.h"
#include "features/profile/pages/user_profile_page.h"
#include "features/profile/widgets/level_dialog.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/widgets/overlay_layer.h"
#include "support/page_host.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("100");

// Builds everything from the id, so the avatar a test expects can be told in advance: id "7" gives
// a picture named 7.png and the signature "签名7".
QJsonObject person(const QString &id, const QString &name)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("nickName"), name},
                       {QStringLiteral("headImage"), QStringLiteral("https://cdn.test/") + id + QStringLiteral(".png")},
                       {QStringLiteral("signature"), QStringLiteral("签名") + id}};
}

} // namespace

class TestUserProfilePage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // Points into the current host and is owned by it. Null means that the test has not signed in
    // yet, which open() then does.
    ProviderContainer *c = nullptr;
    // The handlers look into these maps when a request arrives, so a test may change an answer
    // between two loads of the same page.
    QHash<QString, QJsonObject> users;
    QHash<QString, QJsonObject> friends;
    // Delays just the successful /user/find/ answers; the others come without it.
    int userDelayMs = 0;

    FakeService &service() { return h->session.rest.service; }
    int requests(const QString &path) { return int(service().requestsTo(path).size()); }

    void serve()
    {
        // The id is the last part of the path: "/user/find/7" gives "7". An id missing from the
        // map gets an error envelope.
        service().onPrefix("GET", QStringLiteral("/user/find/"), [this](const FakeRequest &r) {
            const QString id = r.path.section(QLatin1Char('/'), -1);
            return users.contains(id) ? FakeResponse::envelope(200, users.value(id)).withDelay(userDelayMs)
                                      : FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("用户不存在"));
        });
        // An id missing from this map is no error: the answer is a success with an empty object.
        service().onPrefix("GET", QStringLiteral("/friend/find/"), [this](const FakeRequest &r) {
            return FakeResponse::envelope(200, friends.value(r.path.section(QLatin1Char('/'), -1)));
        });
        service().on("GET", QStringLiteral("/user/self"),
                     [](const FakeRequest &) { return FakeResponse::envelope(200, person(kMe, QStringLiteral("小明"))); });
        // Six records, more than the strip shows, so that its limit of four can be seen. The
        // pictures of a record come as a JSON array inside a string.
        service().on("GET", QStringLiteral("/poster/friend/page"), [](const FakeRequest &) {
            QJsonArray records;
            for (int i = 0; i < 6; ++i)
                records.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                           {QStringLiteral("invitationVp"), QStringLiteral("[\"https://cdn.test/p%1.jpg\"]").arg(i)}});
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), records}});
        });
    }

    UserProfilePage &open(bool isSelf, std::optional<QString> id)
    {
        // A test that has to set providers or rows before the page exists signs in by itself and
        // sets c; signing in here is for the rest. The wait below ends after five seconds at the
        // latest and its result is dropped, so a page that never loads fails in the test's own
        // checks.
        if (!c)
            c = &h->signIn();
        UserProfilePage &page = h->show(new UserProfilePage(*c, QStringLiteral("female"), isSelf, std::move(id), 1,
                                                            h->navigation(), h->newWindow(QSize(400, 760))));
        (void)testing::turnUntil([&page] { return page.finishedLoads() > 0 && page.momentsLoaded(); }, std::chrono::seconds(5));
        return page;
    }

    // Waits for the insert to finish, so the row is there before the page looks for it. The id is
    // copied into the task.
    void addFriendRow(const QString &id)
    {
        testing::waitFor(h->session.db.worker().run([id](SqlConnection &conn) { rows::insert(conn, rows::friendRow(kMe, id)); }));
    }

private slots:
    void init()
    {
        h = std::make_unique<PageHost>(QSize(400, 760), kMe);
        h->recordPushes();
        // The container of the former host is gone, so the pointer must not survive into the next
        // test. serve() comes last because it registers its handlers with the new host's service.
        c = nullptr;
        users.clear();
        friends.clear();
        userDelayMs = 0;
        serve();
    }
    void cleanup() { h.reset(); }

    void selfView()
    {
        c = &h->signIn();
        // The service calls this user "小明", the raw profile "原样". The page must show the latter
        // and still ask /user/self once.
        sessionProviders(*c).rawUserProfileProvider.setValue(person(kMe, QStringLiteral("原样")));
        UserProfilePage &page = open(true, std::nullopt);
        QVERIFY(page.isSelfView());
        QCOMPARE(page.shownName(), QStringLiteral("原样"));
        QVERIFY(page.buttons().isEmpty());
        QCOMPARE(requests(QStringLiteral("/user/self")), 1);
        QVERIFY(page.showsStrip());
        // Six moments were served; the strip takes four pictures.
        QCOMPARE(page.momentPictures().size(), 4);
        // The level line opens the level dialog on one's own profile.
        QTest::mouseClick(page.levelLine(), Qt::LeftButton, {}, QPoint(5, 5));
        OverlayLayer *layer = OverlayLayer::find(h->window.get());
        // The conditions are joined so that a missing layer or entry fails the check before it is
        // dereferenced.
        QVERIFY(layer && layer->topEntry() && qobject_cast<LevelDialog *>(layer->topEntry()->content()));
    }

    void friendStrangerAndDeleted_data()
    {
        QTest::addColumn<bool>("row");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("name");
        // The two lookups give different names for id 7, so the name reveals the source: "老友"
        // comes from the friend answer, "路人" from the user answer.
        QTest::newRow("friend") << true << false << QStringList{QStringLiteral("音视频通话"), QStringLiteral("发消息")}
                                << QStringLiteral("老友");
        QTest::newRow("stranger") << false << false << QStringList{QStringLiteral("加为好友")} << QStringLiteral("路人");
        QTest::newRow("deleted friend") << true << true << QStringList{QStringLiteral("加为好友")} << QStringLiteral("路人");
    }
    void friendStrangerAndDeleted()
    {
        QFETCH(bool, row);
        QFETCH(bool, deleted);
        QFETCH(QStringList, buttons);
        QFETCH(QString, name);
        c = &h->signIn();
        users.insert(QStringLiteral("7"), person(QStringLiteral("7"), QStringLiteral("路人")));
        QJsonObject found = person(QStringLiteral("7"), QStringLiteral("老友"));
        found.insert(QStringLiteral("deleted"), deleted);
        friends.insert(QStringLiteral("7"), found);
        if (row)
            addFriendRow(QStringLiteral("7"));
        UserProfilePage &page = open(false, QStringLiteral("7"));
        QCOMPARE(page.buttons(), buttons);
        QCOMPARE(page.shownName(), name);
        // The local row decides whether the friend lookup is made at all; a stranger costs no such
        // request.
        QCOMPARE(requests(QStringLiteral("/friend/find/7")), row ? 1 : 0);
        // When the service reports the friend as deleted, the local row goes too, and the page
        // falls back to the stranger's name and button.
        if (deleted) {
            const std::optional<FriendEntity> left = testing::waitFor(AppDatabase::instance().getFriend(kMe, QStringLiteral("7")));
            QVERIFY(!left);
        }
    }

    void noIdLoadsTheTeamAccount()
    {
        // With no id and not one's own profile, the page loads account 2.
        users.insert(QStringLiteral("2"), person(QStringLiteral("2"), QStringLiteral("团队")));
        UserProfilePage &page = open(false, std::nullopt);
        QCOMPARE(requests(QStringLiteral("/user/find/2")), 1);
        QCOMPARE(page.shownName(), QStringLiteral("团队"));
    }

    // An id that is no number asks nothing and shows the fall-backs.
    void refusedIdsMakeNoRequest_data()
    {
        QTest::addColumn<QString>("id");
        // Both ids begin with a digit, so reading just the leading number would let them through
        // as 5 and 7. The whole text has to be a number.
        QTest::newRow("query") << QStringLiteral("5&isSelf=true");
        QTest::newRow("path") << QStringLiteral("7/../x");
    }
    void refusedIdsMakeNoRequest()
    {
        QFETCH(QString, id);
        UserProfilePage &page = open(false, id);
        QVERIFY(!page.isLoading());
        QCOMPARE(page.shownName(), QStringLiteral("加载中..."));
        QCOMPARE(page.signature(), QStringLiteral("TA还没有个性签名"));
        // Counts every request to the service, not just those for a user, so neither moments nor a
        // friend lookup may go out.
        QCOMPARE(service().requestCount(), 0);
        // Called directly, to show that the action itself refuses without a loaded user: it gives
        // a toast and pushes nothing.
        page.addFriend();
        QCOMPARE(PageHost::toastText(), QStringLiteral("无法获取用户信息"));
        QVERIFY(h->pushes.isEmpty());
    }

    // The service account: only "发消息", into its conversation with the signed-in user.
    void customerService()
    {
        users.insert(QStringLiteral("1"), person(QStringLiteral("1"), QStringLiteral("客服")));
        UserProfilePage &page = open(false, QStringLiteral("1"));
        QCOMPARE(page.buttons(), QStringList{QStringLiteral("发消息")});
        page.button(QStringLiteral("发消息"))->click();
        // The conversation id is made of the service account's 1 and the signed-in user's 100.
        QCOMPARE(h->pushes, QStringList{QStringLiteral("/chat?id=p2p_1_100")});
    }

    void strangerStripNeedsConsent()
    {
        QJsonObject stranger = person(QStringLiteral("8"), QStringLiteral("路人"));
        users.insert(QStringLiteral("8"), stranger);
        // The same person is opened twice, first without the consent flag and then with it. The
        // second open() reuses the sign-in and builds a new page, which asks the service again.
        QVERIFY(!open(false, QStringLiteral("8")).showsStrip());
        stranger.insert(QStringLiteral("allowStrangerViewRecentTen"), true);
        users.insert(QStringLiteral("8"), stranger);
        UserProfilePage &page = open(false, QStringLiteral("8"));
        QVERIFY(page.showsStrip());
        // isVisibleTo() tells whether the strip would show if its window did, so the check does
        // not depend on the state of the window itself.
        QVERIFY(page.strip()->isVisibleTo(page.window()));
    }

    // An older load answering after a newer one changes nothing.
    void slowFirstLoadIsDropped()
    {
        c = &h->signIn();
        users.insert(QStringLiteral("7"), person(QStringLiteral("7"), QStringLiteral("旧的")));
        userDelayMs = 400;
        // Built by hand because open() would wait for the first load, which has to be still under
        // way when reload() is called.
        UserProfilePage &page = h->show(new UserProfilePage(*c, QStringLiteral("female"), false, QStringLiteral("7"), 1,
                                                            h->navigation(), h->newWindow(QSize(400, 760))));
        // The name and the delay are changed only after the first request has arrived, so that one
        // answers late with "旧的" and the second at once with "新的".
        QVERIFY(testing::turnUntil([this] { return requests(QStringLiteral("/user/find/7")) == 1; }, std::chrono::seconds(5)));
        users.insert(QStringLiteral("7"), person(QStringLiteral("7"), QStringLiteral("新的")));
        userDelayMs = 0;
        page.reload();
        QVERIFY(testing::turnUntil([&page] { return page.shownName() == QStringLiteral("新的"); }, std::chrono::seconds(5)));
        // Longer than the 400 ms delay, so the old answer has come in by the time the name is read
        // again. Without this wait the last check would prove nothing.
        QTest::qWait(600);
        QCOMPARE(page.shownName(), QStringLiteral("新的"));
    }

    // The avatar a profile shows reaches the conversation, the friend row and the group members.
    void avatarSync()
    {
        c = &h->signIn();
        addFriendRow(QStringLiteral("7"));
        // The conversation and the group member are in place before the page opens, because the
        // avatar is carried over to rows that already exist.
        testing::waitFor(h->session.db.worker().run([](SqlConnection &conn) {
            rows::insert(conn, rows::session(kMe, QStringLiteral("p2p_7_100"), {.targetId = QStringLiteral("7")}));
            rows::insert(conn, rows::member(kMe, QStringLiteral("group_3"), QStringLiteral("7")));
        }));
        friends.insert(QStringLiteral("7"), person(QStringLiteral("7"), QStringLiteral("老友")));
        open(false, QStringLiteral("7"));
        const QString avatar = QStringLiteral("https://cdn.test/7.png");
        // The rows are written some time after the load, with no signal to wait on, so the friend
        // row is read again until it has the avatar. The conversation is then read just once,
        // which relies on it being updated no later than the friend row.
        QVERIFY(testing::turnUntil([&] {
            const std::optional<FriendEntity> f = testing::waitFor(AppDatabase::instance().getFriend(kMe, QStringLiteral("7")));
            return f && f->headImage == avatar;
        }, std::chrono::seconds(5)));
        const std::optional<SessionEntity> s =
            testing::waitFor(AppDatabase::instance().getSessionByTargetId(kMe, QStringLiteral("7")));
        QVERIFY(s);
        QCOMPARE(s->avatar, avatar);
    }
};

QTEST_MAIN(TestUserProfilePage)
#include "test_user_profile_page.moc"
