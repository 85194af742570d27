/*
 * Drives CreateGroupPage with a fake service, a fake image picker and the session's local
 * database, from picking the avatar to opening the new group's chat. A typical test scripts the
 * answers with serve() and serveUpload(), shows the page, fills its fields and calls create() or
 * clicks the button. It then waits for the recorded navigation, and compares the request bodies,
 * the toast and the stored rows. The picker backend, the debug sink and the page registry are
 * shared by the whole process, so init() and cleanup() set them up and take them down around every
 * test.
 */
#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/database/app_database.h"
#include "core/theme/app_themes.h"
#include "features/group/pages/create_group_page.h"
#include "features/group/pages/group_routes.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_util.h"
#include "shared/services/image_picker_util.h"
#include "shared/widgets/add_menu.h"
#include "shared/widgets/app_menu.h"
#include "shared/widgets/overlay_layer.h"
#include "support/fake_image_picker.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Besides being the signed-in user, this id is expected as the only member in the create request
// and as the owner in the stored summary.
const QString kMe = QStringLiteral("100");

// Text that does not parse gives an empty object without an error. Bodies are compared as objects,
// so the order of their keys does not matter.
QJsonObject obj(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

using FakePicker = testing::FakeImagePicker;

// Records how the page left: by replacing itself with a location or by popping.
struct Navigation {
    QStringList replaced;
    int pops = 0;
};

} // namespace

// The host is made anew for each test, while the temporary directory lives as long as this object
// and is removed with it.
class TestCreateGroupPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // Shared with ImagePickerUtil, so a test can still change what the next pick returns after the
    // picker was installed.
    std::shared_ptr<FakePicker> picker;
    QTemporaryDir files;
    Navigation nav;
    // Filled by the sink that init() installs; it is the only way a test sees a failure the user
    // is not told about.
    QStringList debugLines;

    ProviderContainer &signedIn()
    {
        return h->signIn();
    }

    // Gives the page callbacks that only take notes, so it stays alive after leaving and its state
    // can still be read.
    CreateGroupPage &show(ProviderContainer &c)
    {
        PageNavigation n;
        n.replace = [this](const QString &location, const QVariant &) { nav.replaced << location; };
        n.pop = [this](const QVariant &) { ++nav.pops; };
        auto *page = &h->show(new CreateGroupPage(c, n, h->newWindow()));
        return *page;
    }

    // Every other call is answered with nothing, so the sync the page starts runs quietly.
    void serve(const QJsonValue &createReply, int createCode = 0)
    {
        FakeService &s = h->session.rest.service;
        // Handlers are kept per HTTP method, so the catch-all has to be registered for each of the
        // four.
        for (const char *method : {"GET", "POST", "PUT", "DELETE"})
            s.onPrefix(method, QStringLiteral("/"),
                       [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        // Code 0 means success and hands out the reply. With another code the data is null and
        // only the message is left for the toast.
        s.on("POST", QStringLiteral("/group/create"), [createReply, createCode](const FakeRequest &) {
            return createCode == 0 ? FakeResponse::envelope(0, createReply)
                                   : FakeResponse::envelope(createCode, QJsonValue::Null, QStringLiteral("群数量已达上限"));
        });
    }

    // Meant to follow serve(), whose catch-all would otherwise answer the upload with null, the
    // "no answer" case.
    void serveUpload(const QJsonValue &reply, int code = 0)
    {
        h->session.rest.service.onPrefix("POST", QStringLiteral("/image/upload"), [reply, code](const FakeRequest &) {
            return FakeResponse::envelope(code, reply, code ? QStringLiteral("文件过大") : QString());
        });
    }

    // Writes a real picture to disk and makes it the next pick. Without this call the picker has
    // no files, which the page takes as a cancelled pick.
    void pickAPicture()
    {
        const QString file = files.filePath(QStringLiteral("a.png"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The file is flushed and closed when out goes out of scope, so it is complete before the
        // page reads it.
        out.write(testing::solidPng(QSize(40, 40), Qt::red));
        picker->files = {file};
    }

    QList<FakeRequest> creates() const { return h->session.rest.service.requestsTo(QStringLiteral("/group/create")); }
    QList<FakeRequest> modifies() const { return h->session.rest.service.requestsTo(QStringLiteral("/group/modify")); }

    // Blocks until the query is done. No value means there is no row, which the failure tests
    // check for.
    std::optional<SessionEntity> sessionRow(const QString &groupId)
    {
        return testing::waitFor(AppDatabase::instance().getSessionByTargetId(kMe, groupId));
    }
    std::optional<GroupSummaryEntity> summaryRow(const QString &groupId)
    {
        return testing::waitFor(AppDatabase::instance().getGroupSummary(kMe, groupId));
    }
    // Counts group sessions under any id, so a row written under an unexpected id is noticed too,
    // which sessionRow() would miss.
    int groupSessions()
    {
        // The statement runs on the database worker, like the page's own writes.
        return testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            return int(c.queryInteger("SELECT COUNT(*) FROM sessions WHERE type = 2").value_or(0));
        }));
    }

private slots:
    void init()
    {
        // Dialogs then open and close without an animation to wait for, which keeps their geometry
        // and state readable straight away.
        OverlayLayer::setAnimationsEnabled(false);
        h = std::make_unique<PageHost>(QSize(420, 700), kMe);
        picker = std::make_shared<FakePicker>();
        ImagePickerUtil::setBackend(picker);
        nav = {};
        debugLines.clear();
        // The sink refers to this object, so cleanup() has to take it out again.
        setDebugSink([this](const QString &line) { debugLines << line; });
    }
    // Takes things down in the reverse sense of their use: the window with its page goes while
    // picker, registry and session still exist, and the host goes last.
    void cleanup()
    {
        setDebugSink({});
        h->closeWindow();
        ImagePickerUtil::setBackend(nullptr);
        // Some tests register routes with this host's container. Those factories must be gone
        // before the host is, or a later build could reach a container that no longer exists.
        PageRegistry::instance().clearPageFactories();
        h.reset();
    }

    void uploadReplies_data()
    {
        QTest::addColumn<QByteArray>("reply"); // the envelope's data
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("headImage");
        QTest::addColumn<QString>("thumb");
        // All three addresses are present: originUrl wins over url for the full picture. The \/ in
        // the text is a legal JSON escape for a plain slash, so the expected values have none.
        QTest::newRow("origin and thumb") << QByteArray(R"({"originUrl":"http:\/\/i/o.png","thumbUrl":"http:\/\/i/t.png","url":"http:\/\/i/u.png"})")
                                          << 0 << QStringLiteral("群头像上传成功") << QStringLiteral("http://i/o.png")
                                          << QStringLiteral("http://i/t.png");
        // With a single address, it serves as both the picture and the thumbnail.
        QTest::newRow("url only") << QByteArray(R"({"url":"http:\/\/i/u.png"})") << 0 << QStringLiteral("群头像上传成功")
                                  << QStringLiteral("http://i/u.png") << QStringLiteral("http://i/u.png");
        // The addresses may also sit one level deeper, under a data object inside the envelope's
        // own data.
        QTest::newRow("nested data") << QByteArray(R"({"data":{"url":"http:\/\/i/n.png","thumbUrl":"http:\/\/i/nt.png"}})")
                                     << 0 << QStringLiteral("群头像上传成功") << QStringLiteral("http://i/n.png")
                                     << QStringLiteral("http://i/nt.png");
        // An answer without an address and no answer at all are told apart in the toast, though
        // both leave the avatar empty.
        QTest::newRow("data without url") << QByteArray(R"({"data":{"size":3}})") << 0
                                          << QStringLiteral("上传失败: 无法解析返回的图片地址") << QString() << QString();
        QTest::newRow("no answer") << QByteArray("null") << 0 << QStringLiteral("上传失败: 接口无返回") << QString()
                                   << QString();
        // A non-zero code takes the error path, where the toast carries the service's own message.
        QTest::newRow("refused") << QByteArray("null") << 1 << QStringLiteral("上传异常: 文件过大") << QString()
                                 << QString();
    }
    void uploadReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, code);
        QFETCH(QString, toast);
        QFETCH(QString, headImage);
        QFETCH(QString, thumb);
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":77})"));
        // obj() would turn "null" into an empty object, which the page treats as an answer, so the
        // null has to be made by hand.
        const QJsonValue data = reply == "null" ? QJsonValue(QJsonValue::Null) : QJsonValue(obj(reply));
        serveUpload(data, code);
        pickAPicture();
        CreateGroupPage &page = show(c);
        testing::waitFor(page.pickAndUploadAvatar());
        QCOMPARE(PageHost::toastText(), toast);
        QCOMPARE(page.headImage(), headImage);
        QCOMPARE(page.headImageThumb(), thumb);
        // Uploading the avatar is a step of its own and must not create the group yet.
        QCOMPARE(h->session.rest.service.requestCount(QStringLiteral("/group/create")), 0);
    }

    void cancelledPickSendsNothing()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":77})"));
        CreateGroupPage &page = show(c);
        testing::waitFor(page.pickAndUploadAvatar());
        // Counts requests to every path, so it also shows that opening the page sends nothing by
        // itself.
        QCOMPARE(h->session.rest.service.requestCount(), 0);
        QCOMPARE(PageHost::toastText(), QString());
    }

    // A failed upload keeps the group creatable without an avatar, and the body then carries none.
    void failedUploadThenCreateWithoutAvatar()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":77})"));
        serveUpload(QJsonValue::Null, 1);
        pickAPicture();
        CreateGroupPage &page = show(c);
        testing::waitFor(page.pickAndUploadAvatar());
        // The failed upload must not have left a local group behind before create() is even
        // called.
        QVERIFY(groupSessions() == 0);
        page.nameField()->setText(QStringLiteral("  徒步  "));
        page.create();
        TURN_COMPARE(nav.replaced.size(), 1);
        // Compares the whole body, so the avatar keys have to be missing and not merely empty. The
        // trimmed name is sent under both name and groupName.
        QCOMPARE(creates().first().json().toObject(),
                 obj(R"({"name":"徒步","groupName":"徒步","memberIds":["100"]})"));
    }

    // Covers the shapes of the service's reply and the two cases in which a successful creation
    // writes no local rows.
    void createAndOpen_data()
    {
        QTest::addColumn<bool>("signedInUser");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("newId"); // empty: nothing is written
        QTest::addColumn<QStringList>("replaced");
        QTest::addColumn<int>("pops");
        QTest::newRow("id") << true << QByteArray(R"({"id":77,"memberCount":1})") << QStringLiteral("77")
                            << QStringList{QStringLiteral("/chat?id=group_77")} << 0;
        // The id may come as groupId and as text; the chat's location and the rows are the same as
        // for a numeric id.
        QTest::newRow("groupId as text") << true << QByteArray(R"({"groupId":"78"})") << QStringLiteral("78")
                                         << QStringList{QStringLiteral("/chat?id=group_78")} << 0;
        // Without an id there is no chat to open, so the page just pops. The group was still made,
        // and the success toast is shown.
        QTest::newRow("reply without id") << true << QByteArray(R"({"name":"x"})") << QString() << QStringList() << 1;
        // The chat opens, but rows are stored per user, and here there is none to store them for.
        QTest::newRow("nobody signed in") << false << QByteArray(R"({"id":79})") << QString()
                                          << QStringList{QStringLiteral("/chat?id=group_79")} << 0;
    }
    // Upload, create, the local rows and the new group's chat.
    void createAndOpen()
    {
        QFETCH(bool, signedInUser);
        QFETCH(QByteArray, reply);
        QFETCH(QString, newId);
        QFETCH(QStringList, replaced);
        QFETCH(int, pops);
        ProviderContainer &c = signedInUser ? signedIn() : h->session.makeSignedOutContainer();
        serve(obj(reply));
        serveUpload(obj(R"({"originUrl":"http:\/\/img.test/g.png","thumbUrl":"http:\/\/img.test/g_t.png"})"));
        pickAPicture();
        CreateGroupPage &page = show(c);
        testing::waitFor(page.pickAndUploadAvatar());
        page.nameField()->setText(QStringLiteral(" 周末徒步 "));
        QTest::mouseClick(page.createButton(), Qt::LeftButton);
        // Leaving by either way adds one, so a single wait serves the rows that replace and the
        // row that pops. The two are told apart right after.
        TURN_COMPARE(nav.replaced.size() + nav.pops, 1);
        QCOMPARE(nav.replaced, replaced);
        QCOMPARE(nav.pops, pops);
        QCOMPARE(PageHost::toastText(), QStringLiteral("群聊创建成功！"));
        QCOMPARE(creates().size(), 1);
        QJsonObject expectedBody = obj(R"({"name":"周末徒步","groupName":"周末徒步","headImage":"http:\/\/img.test/g.png",
            "headImageThumb":"http:\/\/img.test/g_t.png"})");
        // With nobody signed in the list is sent empty, not left out.
        expectedBody.insert(QStringLiteral("memberIds"), signedInUser ? QJsonArray{kMe} : QJsonArray{});
        QCOMPARE(creates().first().json().toObject(), expectedBody);
        // Remark and nickname were not filled in, so no second request follows.
        QCOMPARE(modifies().size(), 0);
        if (newId.isEmpty()) {
            QCOMPARE(groupSessions(), 0);
            return;
        }
        const auto session = sessionRow(newId);
        QVERIFY(session);
        // The session id is the group's id behind "group_", so 77 becomes group_77, the same text
        // the chat's location carries.
        QCOMPARE(session->sessionId, QStringLiteral("group_") + newId);
        QCOMPARE(session->type, qint64(2));
        QCOMPARE(session->name, QStringLiteral("周末徒步"));
        // The session keeps the full picture only, while the summary below keeps the picture and
        // its thumbnail.
        QCOMPARE(session->avatar, QStringLiteral("http://img.test/g.png"));
        const auto summary = summaryRow(newId);
        QVERIFY(summary);
        QCOMPARE(summary->name, QStringLiteral("周末徒步"));
        // The reply names no owner; the page enters the user who created the group.
        QCOMPARE(summary->ownerId, kMe);
        QCOMPARE(summary->headImage, QStringLiteral("http://img.test/g.png"));
        QCOMPARE(summary->headImageThumb, QStringLiteral("http://img.test/g_t.png"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("requests");
        // Code 0 means the service would accept the request, so the refusal has to come from the
        // page, before anything is sent.
        QTest::newRow("empty name") << QString() << 0 << QStringLiteral("请输入群聊名称") << 0;
        QTest::newRow("spaces only") << QStringLiteral("   ") << 0 << QStringLiteral("请输入群聊名称") << 0;
        QTest::newRow("service refuses") << QStringLiteral("群") << 1 << QStringLiteral("创建失败: 群数量已达上限") << 1;
    }
    // A refusal writes nothing, keeps the page and its inputs, and lets the user try again.
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, toast);
        QFETCH(int, requests);
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":77})"), code);
        CreateGroupPage &page = show(c);
        page.nameField()->setText(name);
        page.remarkField()->setText(QStringLiteral("备注"));
        page.create();
        TURN_COMPARE(PageHost::toastText(), toast);
        // The toast can show before the page has left its busy state, and the button is only
        // usable again after that.
        TURN_VERIFY(!page.isCreating());
        QCOMPARE(creates().size(), requests);
        QCOMPARE(modifies().size(), 0);
        QCOMPARE(groupSessions(), 0);
        // 77 is the id the service would have given, so a row under it would mean that the page
        // stored a group that was refused.
        QVERIFY(!summaryRow(QStringLiteral("77")));
        QVERIFY(nav.replaced.isEmpty() && nav.pops == 0);
        // The text stays as typed, spaces included: it is trimmed for the check and the request,
        // not in the field.
        QCOMPARE(page.nameField()->text(), name);
        QVERIFY(page.createButton()->isEnabled());
    }

    // A second tap while the request runs sends nothing more.
    void oneRequestPerTap()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":77})"));
        CreateGroupPage &page = show(c);
        page.nameField()->setText(QStringLiteral("群"));
        page.create();
        page.create();
        // After two direct calls the button is tried as well, because a tap must not get past the
        // running request either.
        QTest::mouseClick(page.createButton(), Qt::LeftButton);
        // Waiting for the navigation lets the whole creation run through, so a late second request
        // would be counted below.
        TURN_COMPARE(nav.replaced.size(), 1);
        QCOMPARE(creates().size(), 1);
    }

    // The group exists once the service said so: a store that cannot write still shows success,
    // leaves for the chat and sends nothing twice; the failure is logged.
    void localWriteFailureStillSucceeds()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":77})"));
        // Makes every insert into sessions fail with a known message, which stands in for a full
        // disk. The trigger sits in this test's database.
        testing::waitFor(h->session.db.worker().run([](SqlConnection &sql) {
            sql.executeRaw("CREATE TRIGGER refuse BEFORE INSERT ON sessions BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        }));
        CreateGroupPage &page = show(c);
        page.nameField()->setText(QStringLiteral("群"));
        page.create();
        TURN_COMPARE(nav.replaced, QStringList{QStringLiteral("/chat?id=group_77")});
        QCOMPARE(PageHost::toastText(), QStringLiteral("群聊创建成功！"));
        QCOMPARE(creates().size(), 1);
        QVERIFY(!sessionRow(QStringLiteral("77")));
        // One line per failure: the write must be neither retried in a loop nor passed over in
        // silence.
        const QStringList logged = debugLines.filter(QStringLiteral("createGroup local write ERROR"));
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged.first().contains(QStringLiteral("disk full")));
    }

    void remarkAndNicknameFollowCreation_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QByteArray>("sent"); // empty: no modify request
        QTest::addColumn<QString>("toast");
        // A nickname of spaces counts as not filled in, so no modify request is expected.
        QTest::newRow("neither") << QString() << QStringLiteral("  ") << false << QByteArray()
                                 << QStringLiteral("群聊创建成功！");
        // The body repeats the group as the create reply described it and adds the filled fields,
        // trimmed: " 户外 " is sent as "户外".
        QTest::newRow("both") << QStringLiteral(" 户外 ") << QStringLiteral("小明") << false
                              << QByteArray(R"({"id":77,"name":"徒步","memberCount":1,"remarkGroupName":"户外","remarkNickName":"小明"})")
                              << QStringLiteral("群聊创建成功！");
        // The empty field is left out of the body instead of being sent as an empty text.
        QTest::newRow("remark only") << QStringLiteral("户外") << QString() << false
                                     << QByteArray(R"({"id":77,"name":"徒步","memberCount":1,"remarkGroupName":"户外"})")
                                     << QStringLiteral("群聊创建成功！");
        // The group exists already, so a refusal changes only the toast and not the way to the
        // chat.
        QTest::newRow("refused") << QStringLiteral("户外") << QString() << true
                                 << QByteArray(R"({"id":77,"name":"徒步","memberCount":1,"remarkGroupName":"户外"})")
                                 << QStringLiteral("群聊创建成功，备注和昵称未保存: 无权限");
    }
    // The create request carries neither; a filled field follows as one modify request.
    void remarkAndNicknameFollowCreation()
    {
        QFETCH(QString, remark);
        QFETCH(QString, nickname);
        QFETCH(bool, refuse);
        QFETCH(QByteArray, sent);
        QFETCH(QString, toast);
        ProviderContainer &c = signedIn();
        // The reply carries name and member count because the modify request is expected to send
        // them on.
        serve(obj(R"({"id":77,"name":"徒步","memberCount":1})"));
        h->session.rest.service.on("PUT", QStringLiteral("/group/modify"), [refuse](const FakeRequest &) {
            return refuse ? FakeResponse::envelope(1, QJsonValue::Null, QStringLiteral("无权限"))
                          : FakeResponse::envelope(0, QJsonValue::Null);
        });
        CreateGroupPage &page = show(c);
        page.nameField()->setText(QStringLiteral("徒步"));
        page.remarkField()->setText(remark);
        page.nicknameField()->setText(nickname);
        page.create();
        TURN_COMPARE(nav.replaced.size(), 1);
        QCOMPARE(PageHost::toastText(), toast);
        QCOMPARE(creates().size(), 1);
        // Guards the split: the remark belongs in the second request and must not slip into the
        // first.
        QVERIFY(!creates().first().json().toObject().contains(QStringLiteral("remarkGroupName")));
        QCOMPARE(modifies().size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty())
            QCOMPARE(modifies().first().json().toObject(), obj(sent));
        const auto summary = summaryRow(QStringLiteral("77"));
        QVERIFY(summary);
        // The local summary takes the values only when they were sent and the service accepted
        // them, so it never shows a remark the service refused.
        const bool stored = !sent.isEmpty() && !refuse;
        // A missing value and an empty one both mean no remark here.
        QCOMPARE(summary->remarkGroupName.value_or(QString()), stored ? remark.trimmed() : QString());
        QCOMPARE(summary->remarkNickName.value_or(QString()), stored ? nickname.trimmed() : QString());
    }

    void addMenuOpensTheForm_data()
    {
        QTest::addColumn<int>("width");
        // The two widths lie on either side of ResponsiveUtil::kDesktopMinWidth, which decides
        // between a dialog and a pushed page.
        QTest::newRow("desktop") << 1000;
        QTest::newRow("narrow") << 400;
    }
    // On the desktop a dialog of at most 560 by 680 that closes on success and selects the new chat.
    void addMenuOpensTheForm()
    {
        QFETCH(int, width);
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":77})"));
        // The dialog gets its page from the shared registry, so the route has to be registered
        // there before the menu entry is triggered.
        registerGroupRoutes(PageRegistry::instance(), c);
        h->recordPushes();
        QWidget window;
        window.resize(width, 800);
        window.show();
        AppMenu *menu = popupAddMenu(&window, QPoint(width - 20, 40));
        QAction *entry = nullptr;
        // Found by its label, so renaming the entry makes the check after the loop fail.
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral("创建Kesto群"))
                entry = a;
        QVERIFY(entry);
        entry->trigger();
        OverlayLayer *layer = OverlayLayer::find(&window);
        if (width < ResponsiveUtil::kDesktopMinWidth) {
            QCOMPARE(h->pushes, QStringList{QStringLiteral("/create_group")});
            // An overlay may still be up at this point, for example for the menu, so the test only
            // rules out one that holds the form.
            QVERIFY(!layer || !layer->topEntry() || !qobject_cast<CreateGroupPage *>(layer->topEntry()->content()));
            menu->close();
            return;
        }
        QVERIFY(h->pushes.isEmpty());
        QVERIFY(layer && layer->topEntry());
        // The entry deletes itself once closed.
        QPointer<OverlayEntry> dialog = layer->topEntry();
        auto *page = qobject_cast<CreateGroupPage *>(dialog->content());
        QVERIFY(page);
        // The window of 1000 by 800 leaves room for the full size; a smaller one could not tell
        // the limit from the space available.
        QCOMPARE(dialog->cardGeometry().size(), QSize(560, 680));
        page->nameField()->setText(QStringLiteral("群"));
        page->create();
        // Closing may already have deleted the entry, in which case the QPointer is null; both
        // outcomes count as closed.
        TURN_VERIFY(!dialog || dialog->isClosed());
        // On the desktop the chat is opened by switching to tab 0 and selecting the session, in
        // place of the navigation a narrow window uses.
        QCOMPARE(currentTabProvider(c).value(), 0);
        QCOMPARE(selectedSessionIdProvider(c).value(), OptionalText(QStringLiteral("group_77")));
        QVERIFY(h->pushes.isEmpty());
    }

    void screenshots()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":77})"));
        registerGroupRoutes(PageRegistry::instance(), c);
        // The theme is applied to the whole application, before the window is made, so its widgets
        // are built with the right colours.
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            QWidget window;
            window.resize(1000, 760);
            window.show();
            // The task is not waited for, since the dialog has to stay open for the picture.
            runDetached(ResponsiveUtil::openCreateGroup(&window), QStringLiteral("test"));
            OverlayLayer *layer = OverlayLayer::find(&window);
            QVERIFY(layer && layer->topEntry());
            auto *page = qobject_cast<CreateGroupPage *>(layer->topEntry()->content());
            QVERIFY(page);
            page->nameField()->setText(QStringLiteral("周末徒步群"));
            QVERIFY(testing::saveScreenshot(window, dark ? QStringLiteral("create_group_dark")
                                                         : QStringLiteral("create_group_light")));
            // Closed by hand with an empty answer, before the local window that holds it is
            // destroyed at the end of the round.
            layer->topEntry()->close(QVariant());
        }
        // The loop ends with the dark theme, which would otherwise stay on for whatever runs next
        // in this process.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// Creates the application object, runs the slots one after another and turns the result into the
// exit code.
QTEST_MAIN(TestCreateGroupPage)
#include "test_create_group_page.moc"
