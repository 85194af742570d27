/*
 * Runs the group info page against a fake REST service and a local database, then checks its
 * texts, button, toasts, requests and navigation. A test signs in, registers the service's replies
 * and only then builds the page, because loading starts the group lookup. The host, the two
 * navigation lists and the signed-in session are shared state that is renewed before every test
 * row. Membership comes from rows in the local database, while the group's details and the outcome
 * of an application come from the service.
 */
#include "core/theme/app_themes.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/group/pages/group_info_page.h"
#include "shared/widgets/spinner.h"
#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Both the host's user and the owner of the rows written by joinLocally(), so those rows count for
// the signed-in user.
const QString kMe = QStringLiteral("100");

// Text that doesn't parse gives an empty object instead of an error, so a typo in a literal shows
// up only as missing values.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Qt Test runs the private slots as tests and pairs each with its _data slot; the helpers above
// them are plain methods, so they are not run as tests.
class TestGroupInfoPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // Locations the page asked to open, kept apart by kind: a member's button pushes the chat,
    // while a fresh join replaces the page with it.
    QStringList pushes;
    QStringList replaces;

    ProviderContainer &signedIn()
    {
        return h->signIn();
    }

    // Builds the page with recording navigation and turns the event loop until loading ends. The
    // wait's result is dropped, so after five seconds a page that is still loading is returned as
    // well and the caller's own checks have to catch it.
    GroupInfoPage &show(ProviderContainer &c, const QString &groupId)
    {
        PageNavigation nav;
        nav.push = [this](const QString &location) { pushes << location; };
        nav.replace = [this](const QString &location, const QVariant &) { replaces << location; };
        auto *page = &h->show(new GroupInfoPage(c, groupId, nav, h->newWindow()));
        (void)testing::turnUntil([page] { return !page->isLoading(); }, std::chrono::seconds(5));
        return *page;
    }

    // Call before show(). The catch-all replies come first and the specific ones after them, since
    // the tests count on the later registration to win. A nonzero applyCode makes the application
    // fail with a message; 0 sends applyReply with an empty one.
    void serve(const QJsonObject &group, const QJsonValue &applyReply = QJsonValue::Null, int applyCode = 0)
    {
        FakeService &s = h->session.rest.service;
        for (const char *method : {"GET", "POST", "PUT", "DELETE"})
            s.onPrefix(method, QStringLiteral("/"),
                       [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        s.onPrefix("GET", QStringLiteral("/group/find/"),
                   [group](const FakeRequest &) { return FakeResponse::envelope(0, group); });
        s.on("POST", QStringLiteral("/group/request/apply"), [applyReply, applyCode](const FakeRequest &) {
            return FakeResponse::envelope(applyCode, applyReply, applyCode ? QStringLiteral("已在群内") : QString());
        });
    }

    int applies() const
    {
        int n = 0;
        for (const FakeRequest &r : h->session.rest.service.requests())
            n += r.path == QLatin1String("/group/request/apply") ? 1 : 0;
        return n;
    }

    // Waits for the database worker, so the row is stored on return. The open page notices it only
    // in a later turn of the event loop, hence the TURN_ checks after it.
    void joinLocally(const QString &groupId, bool quit = false)
    {
        testing::waitFor(h->session.db.worker().run([groupId, quit](SqlConnection &c) {
            rows::insert(c, rows::group(kMe, groupId, {.quit = quit}));
        }));
    }

private slots:
    void init()
    {
        h = std::make_unique<PageHost>(QSize(400, 700), kMe); // the narrow layout
        // One test object serves all tests and data rows, so locations from an earlier row would
        // otherwise still be in the lists.
        pushes.clear();
        replaces.clear();
    }
    void cleanup() { h.reset(); }

    // The number line, the name and the notice from the group map.
    void shownValues_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("notice");
        QTest::newRow("count") << "5" << R"({"name":"书友会","memberCount":12,"notice":"周六见"})" << "书友会"
                               << "ID: 5  ·  12人" << "周六见";
        // A count of 0 is treated like a missing one: the separator stays and nothing follows it.
        // The name here comes from groupName, as there is no name key.
        QTest::newRow("no count") << "5" << R"({"groupName":"g","memberCount":0})" << "g" << "ID: 5  ·  "
                                  << "暂无群公告";
        // The remark wins over the name, and beautifulMark takes the place of the id in the number
        // line.
        QTest::newRow("premium number") << "5" << R"({"remarkGroupName":"备注","name":"n","beautifulMark":"888"})"
                                        << "备注" << "ID: 888  ·  " << "暂无群公告";
        // An empty group gives the placeholder name and notice, and the "group_" prefix is cut
        // from the shown id.
        QTest::newRow("prefixed id") << "group_5" << R"({})" << "群聊" << "ID: 5  ·  " << "暂无群公告";
    }
    void shownValues()
    {
        QFETCH(QString, id);
        QFETCH(QString, group);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, notice);
        ProviderContainer &c = signedIn();
        serve(QJsonDocument::fromJson(group.toUtf8()).object());
        GroupInfoPage &page = show(c, id);
        QCOMPARE(page.shownName(), name);
        QCOMPARE(page.numberLine(), number);
        QCOMPARE(page.noticeText(), notice);
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("groupInfoName"))->text(), name);
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("groupInfoNumber"))->text(), number);
        // The request takes the bare id.
        QCOMPARE(h->session.rest.service.requests().first().path, QStringLiteral("/group/find/5"));
    }

    // Status 2 joins at once and opens the chat a second later; anything else waits for approval.
    void apply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("joined");
        QTest::newRow("status 2") << R"({"status":2})" << true;
        QTest::newRow("status 1") << R"({"status":1})" << false;
        // The status has to be a JSON number; the string "2" counts as waiting for approval.
        QTest::newRow("text 2") << R"({"status":"2"})" << false;
        QTest::newRow("no reply") << "" << false;
    }
    void apply()
    {
        QFETCH(QString, reply);
        QFETCH(bool, joined);
        // Stands ahead of the page so that the one-second wait before the chat opens moves only
        // with advance().
        ManualClock clock;
        ProviderContainer &c = signedIn();
        // The pointer from qPrintable() lives until the end of this full expression, which is long
        // enough for obj() to parse it.
        serve(obj(R"({"name":"g"})"), reply.isEmpty() ? QJsonValue::Null : QJsonValue(obj(qPrintable(reply))));
        GroupInfoPage &page = show(c, QStringLiteral("group_5"));
        page.reasonField()->setPlainText(QStringLiteral("  想加入  "));
        page.submitApply();
        page.submitApply(); // the button is off while the request runs
        TURN_VERIFY(page.hasApplied());
        QCOMPARE(applies(), 1);
        for (const FakeRequest &r : h->session.rest.service.requests())
            if (r.path == QLatin1String("/group/request/apply")) {
                // Takes the decrypted body if there is one, else the plain JSON. toInteger() gives
                // 0 for a string, so the check below also proves that "group_5" was sent as the
                // number 5.
                const QJsonObject body = r.decryptedJson().value_or(r.json()).toObject();
                QCOMPARE(body.value(QLatin1String("remark")).toString(), QStringLiteral("想加入"));
                QCOMPARE(body.value(QLatin1String("groupId")).toInteger(), 5);
            }
        QCOMPARE(PageHost::toastText(), joined ? QStringLiteral("成功加入群聊")
                                                 : QStringLiteral("申请已提交，等待群主/管理员审核"));
        // Tests the waiting rows only; with joined true it passes whatever the button's state.
        QVERIFY(!page.actionButton()->isEnabled() || joined);
        // Pins the delay from both sides: nothing at 999 ms, the chat at 1000 ms.
        clock.advance(std::chrono::milliseconds(999));
        QVERIFY(replaces.isEmpty());
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(replaces, joined ? QStringList{"/chat?id=group_5"} : QStringList{});
        if (!joined)
            QCOMPARE(page.actionButton()->text(), QStringLiteral("已发送申请，等待验证"));
    }

    // Until the group is in, the spinner alone; then the group's parts and the reason for a visitor.
    void spinnerUntilLoaded()
    {
        ManualClock clock;
        ProviderContainer &c = signedIn();
        serve(obj(R"({"name":"g"})"));
        h->session.rest.service.onPrefix("GET", QStringLiteral("/group/find/"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, obj(R"({"name":"g"})")).withDelay(1000);
        });
        // Goes round show(), which would wait for the end of loading while the delayed reply is
        // held until the clock advances.
        auto &page = h->show(new GroupInfoPage(c, QStringLiteral("5"), {}, h->newWindow()));
        // The request must have reached the service before the clock moves, or its delay would not
        // have begun.
        TURN_COMPARE(h->session.rest.service.requestCount(QStringLiteral("/group/find/5")), 1);
        QVERIFY(page.isLoading());
        auto *spinner = page.findChild<Spinner *>();
        auto *name = page.findChild<QLabel *>(QStringLiteral("groupInfoName"));
        QVERIFY(spinner && spinner->isVisible());
        QVERIFY(!name->isVisible());
        QVERIFY(!page.reasonField()->isVisible());
        clock.advance(std::chrono::milliseconds(1000));
        TURN_VERIFY(!page.isLoading());
        QVERIFY(!spinner->isVisible());
        QVERIFY(name->isVisible());
        QCOMPARE(name->text(), QStringLiteral("g"));
        QVERIFY(page.reasonField()->isVisible());
    }

    void blankReasonRefused()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"name":"g"})"));
        GroupInfoPage &page = show(c, QStringLiteral("5"));
        // Spaces alone are trimmed to nothing, so the page refuses them before any request goes
        // out.
        page.reasonField()->setPlainText(QStringLiteral("   "));
        page.submitApply();
        QCOMPARE(PageHost::toastText(), QStringLiteral("请输入申请备注消息"));
        QCOMPARE(applies(), 0);
    }

    void refusalEnablesAgain()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"name":"g"})"), QJsonValue::Null, 500);
        GroupInfoPage &page = show(c, QStringLiteral("5"));
        // The reason is left as the page filled it in; a blank one would be refused and the
        // service's error never reached.
        page.submitApply();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("发送失败: 已在群内"));
        QVERIFY(!page.isSubmitting());
        QVERIFY(!page.hasApplied());
        QVERIFY(page.actionButton()->isEnabled());
        QVERIFY(page.reasonField()->isEnabled());
    }

    // A member sees "发消息"; a group gained later turns the visitor's view into the member's.
    void memberView()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"name":"g"})"));
        joinLocally(QStringLiteral("6"), true); // a quit row is no membership
        GroupInfoPage &page = show(c, QStringLiteral("group_5"));
        QVERIFY(!page.isMember());
        QCOMPARE(page.actionButton()->text(), QStringLiteral("发送申请"));
        auto *name = page.findChild<QLabel *>(QStringLiteral("groupInfoName"));
        QPlainTextEdit *reason = page.reasonField();
        QVERIFY(reason->isVisible());
        reason->setPlainText(QStringLiteral("我是小明"));
        // The row holds the bare id while the page was opened with "group_5"; both must lead to
        // the same group.
        joinLocally(QStringLiteral("5"));
        TURN_VERIFY(page.isMember());
        TURN_COMPARE(page.actionButton()->text(), QStringLiteral("发消息"));
        QVERIFY(!page.reasonField()->isVisible());
        // The change moved the parts in place: the same name and reason, the typed text kept.
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("groupInfoName")), name);
        QCOMPARE(name->text(), QStringLiteral("g"));
        QCOMPARE(page.reasonField(), reason);
        QCOMPARE(reason->toPlainText(), QStringLiteral("我是小明"));
        QTest::mouseClick(page.actionButton(), Qt::LeftButton);
        QCOMPARE(pushes, QStringList{"/chat?id=group_5"});
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("group_info_member")));
    }

    void screenshots()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"name":"周末徒步群","memberCount":36,"notice":"本周六早上八点，西门集合。"})"));
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            show(c, QStringLiteral("5"));
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("group_info_visitor_dark")
                                                        : QStringLiteral("group_info_visitor_light")));
        }
        // The theme belongs to the application, which outlives the host that cleanup() destroys,
        // so it is set back here.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// Supplies main() with the application object. The moc include has to follow because the Q_OBJECT
// class is defined in a source file, not a header.
QTEST_MAIN(TestGroupInfoPage)
#include "test_group_info_page.moc"
