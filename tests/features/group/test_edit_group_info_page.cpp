/*
 * Drives the group edit page against a fake REST service and a local database, and checks what the
 * form shows, what is sent and which rows change. The usual path is to sign in, set the service's
 * answers with serve(), open the page with show(), edit the fields and confirm. Results are then
 * read from the toast text, the recorded modify requests, the values the page popped with and the
 * stored rows. The answers must be in place before the page opens, because show() waits for the
 * first load to end. A fresh host is built for each test function and data row, so nothing stored
 * carries over.
 */
#include "core/database/app_database.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_edit_rules.h"
#include "features/group/pages/edit_group_info_page.h"
#include "shared/services/image_picker_util.h"
#include "shared/widgets/overlay_layer.h"
#include "support/fake_image_picker.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The signed-in user and the group under test. The same group appears as "group_5" where the page
// or a session row is addressed, as "5" in row lookups and as the number 5 in JSON.
const QString kMe = QStringLiteral("100");
const QString kGroup = QStringLiteral("5");

QJsonObject obj(const char *text)
{
    // Text that does not parse yields an empty object rather than an error, so a typo in a literal
    // shows up only as missing fields.
    return QJsonDocument::fromJson(text).object();
}

using FakePicker = testing::FakeImagePicker;

// 19 letters and one emoji: 20 characters to the eye, 21 UTF-16 units.
QString twentyOneUnits()
{
    // 19 letters take 19 units and the emoji a surrogate pair of two, giving 21.
    return QString(19, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80");
}

} // namespace

// Fixture shared by all the tests. Qt Test runs init() before and cleanup() after each test
// function and each data row, on this one object.
class TestEditGroupInfoPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // One entry for each time the page asks to be closed, holding the result it passed. An empty
    // list means the page stayed open.
    QList<QVariant> pops;

    ProviderContainer &signedIn()
    {
        return h->signIn();
    }

    // Opens the page and turns the event loop for up to five seconds until a load has finished.
    // The outcome of the wait is dropped, so a load that never ends surfaces in the caller's own
    // checks.
    EditGroupInfoPage &show(ProviderContainer &c, const QString &groupId = QStringLiteral("group_5"))
    {
        PageNavigation nav;
        nav.pop = [this](const QVariant &result) { pops << result; };
        auto *page = &h->show(new EditGroupInfoPage(c, groupId, nav, h->newWindow()));
        (void)testing::turnUntil([page] { return page->finishedLoads() > 0; }, std::chrono::seconds(5));
        return *page;
    }

    // The group answers with `group`; the modify request is accepted unless refused.
    void serve(const QJsonObject &group, bool refuse = false)
    {
        // The broad routes give other paths a successful empty answer, so a side request does not
        // fail a test. The group lookup and the modify call then get answers of their own.
        FakeService &s = h->session.rest.service;
        for (const char *method : {"GET", "POST", "PUT", "DELETE"})
            s.onPrefix(method, QStringLiteral("/"),
                       [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        s.onPrefix("GET", QStringLiteral("/group/find/"),
                   [group](const FakeRequest &) { return FakeResponse::envelope(0, group); });
        // A refusal is an envelope with a non-zero code and a message; that message reappears in
        // the failure toast.
        s.on("PUT", QStringLiteral("/group/modify"), [refuse](const FakeRequest &) {
            return refuse ? FakeResponse::envelope(1, QJsonValue::Null, QStringLiteral("无权限"))
                          : FakeResponse::envelope(0, QJsonValue::Null);
        });
    }

    // Stores the group summary and its session under the old name and avatar. The insert runs on
    // the database worker, and waiting for it ensures that both rows exist before the page opens.
    void seedRows()
    {
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            GroupSummaryEntity g = rows::group(kMe, kGroup, {.name = QStringLiteral("旧名")});
            g.headImage = QStringLiteral("http://img.test/old.png");
            g.headImageThumb = QStringLiteral("http://img.test/old_t.png");
            rows::insert(c, g);
            rows::insert(c, rows::session(kMe, QStringLiteral("group_5"),
                                          {.targetId = kGroup, .name = QStringLiteral("旧名"),
                                           .avatar = QStringLiteral("http://img.test/old.png")}));
        }));
    }

    QList<FakeRequest> modifies() const { return h->session.rest.service.requestsTo(QStringLiteral("/group/modify")); }

private slots:
    void init()
    {
        OverlayLayer::setAnimationsEnabled(false);
        h = std::make_unique<PageHost>(QSize(420, 700), kMe);
        // The test object outlives each test, so results left by the previous one must be dropped
        // here.
        pops.clear();
    }
    // Also runs after a failed check, which matters for the picker backend: it is set globally,
    // and a fake left in place would reach the next test.
    void cleanup()
    {
        h->closeWindow();
        ImagePickerUtil::setBackend(nullptr);
        h.reset();
    }

    void loadFillsTheForm_data()
    {
        // Column names and types must match the QFETCH lines of the test itself.
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("thumb");
        // Both "name" and "groupName" are present and differ, so the row also proves that "name"
        // wins over "x".
        QTest::newRow("own keys") << QByteArray(R"({"name":"群A","groupName":"x","remarkGroupName":"备注",
            "showNickName":"我","headImage":"http:\/\/i/a.png","headImageThumb":"http:\/\/i/a_t.png"})")
                                  << QStringList{QStringLiteral("群A"), QStringLiteral("备注"), QStringLiteral("我")}
                                  << QStringLiteral("http://i/a_t.png");
        // With "name" and both head image keys absent, the name comes from "groupName" and the
        // thumbnail from "avatar". The missing remark and nickname leave their fields empty.
        QTest::newRow("fallback keys") << QByteArray(R"({"groupName":"群B","avatar":"http:\/\/i/b.png"})")
                                       << QStringList{QStringLiteral("群B"), QString(), QString()}
                                       << QStringLiteral("http://i/b.png");
    }
    void loadFillsTheForm()
    {
        QFETCH(QByteArray, group);
        QFETCH(QStringList, fields);
        QFETCH(QString, thumb);
        ProviderContainer &c = signedIn();
        serve(QJsonDocument::fromJson(group).object());
        EditGroupInfoPage &page = show(c);
        // The extra parentheses keep the commas inside the braces from being read as macro
        // arguments.
        QCOMPARE((QStringList{page.nameField()->text(), page.remarkField()->text(), page.nicknameField()->text()}),
                 fields);
        QCOMPARE(page.headImageThumb(), thumb);
    }

    void lengthsCountedInUtf16Units_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal"); // empty: sent
        const QString twenty(20, QLatin1Char('a'));
        QTest::newRow("name of 20") << QStringLiteral("editGroupName") << twenty << QString();
        // The emoji makes this 20 characters to the eye, so the field accepts it whole, yet
        // confirming refuses it for its 21 units.
        QTest::newRow("name of 21 units") << QStringLiteral("editGroupName") << twentyOneUnits()
                                          << QStringLiteral("群聊名称长度不能超过20个字符");
        QTest::newRow("remark of 20") << QStringLiteral("editGroupRemark") << twenty << QString();
        QTest::newRow("remark of 21 units") << QStringLiteral("editGroupRemark") << twentyOneUnits()
                                            << QStringLiteral("群聊备注长度不能超过20个字符");
        QTest::newRow("nickname of 20") << QStringLiteral("editGroupNickname") << twenty << QString();
        QTest::newRow("nickname of 21 units") << QStringLiteral("editGroupNickname") << twentyOneUnits()
                                              << QStringLiteral("我在本群的昵称长度不能超过20个字符");
        // Three blanks count as an empty name.
        QTest::newRow("empty name") << QStringLiteral("editGroupName") << QStringLiteral("   ")
                                    << QStringLiteral("请输入群聊名称");
    }
    void lengthsCountedInUtf16Units()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        ProviderContainer &c = signedIn();
        // The loaded name is valid, so in the remark and nickname rows only the field under test
        // can cause a refusal.
        serve(obj(R"({"id":5,"name":"群A"})"));
        EditGroupInfoPage &page = show(c);
        auto *edit = page.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->setText(text);
        // Ensures the field did not shorten the text; otherwise the 21-unit rows would confirm a
        // shorter value and prove nothing.
        QCOMPARE(edit->text(), text);
        // A real click also covers the button's enabled state and its connection, which a direct
        // call to confirm() would skip.
        QTest::mouseClick(page.confirmButton(), Qt::LeftButton);
        if (refusal.isEmpty()) {
            TURN_COMPARE(PageHost::toastText(), QStringLiteral("修改群聊信息成功"));
            QCOMPARE(modifies().size(), 1);
            QCOMPARE(pops, (QList<QVariant>{QVariant(true)}));
        } else {
            TURN_COMPARE(PageHost::toastText(), refusal);
            // An absent request cannot be waited for, so a wrongly sent one gets a moment to
            // appear before the count is checked.
            QTest::qWait(20);
            QCOMPARE(modifies().size(), 0);
            QVERIFY(pops.isEmpty());
        }
    }

    // The field stops at 20 characters as the eye counts them.
    void fieldTakesTwentyCharacters()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5})"));
        EditGroupInfoPage &page = show(c);
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        QString typed;
        // 25 emoji are 50 units. The field keeps 20 of them, which is 40 units; a plain limit of
        // 20 units would have kept only ten.
        for (int i = 0; i < 25; ++i)
            typed += emoji;
        page.nameField()->setText(typed);
        QCOMPARE(page.nameField()->text().size(), 40);
        QCOMPARE(GroupEditRules::perceivedLength(page.nameField()->text()), 20);
    }

    void bodyRules_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QByteArray>("body");
        // The two empty fields are treated differently: the remark goes out as an empty string,
        // while the nickname keeps the loaded "旧昵称".
        QTest::newRow("emptied remark is sent, emptied nickname left out")
            << QString() << QString()
            << QByteArray(R"({"id":5,"name":"新名","remarkGroupName":"","remarkNickName":"旧昵称",
                "headImage":"http:\/\/i/a.png","headImageThumb":"http:\/\/i/a_t.png","memberCount":3})");
        QTest::newRow("both given")
            << QStringLiteral("备注") << QStringLiteral("昵称")
            << QByteArray(R"({"id":5,"name":"新名","remarkGroupName":"备注","remarkNickName":"昵称",
                "headImage":"http:\/\/i/a.png","headImageThumb":"http:\/\/i/a_t.png","memberCount":3})");
    }
    // The loaded map goes back with the form's values; the loaded avatar is sent again unchanged.
    void bodyRules()
    {
        QFETCH(QString, remark);
        QFETCH(QString, nickname);
        QFETCH(QByteArray, body);
        ProviderContainer &c = signedIn();
        // "memberCount" has no field on the form and must come back untouched, which shows that
        // the loaded map is the base of the request.
        serve(obj(R"({"id":5,"name":"旧名","remarkGroupName":"旧备注","remarkNickName":"旧昵称",
            "headImage":"http:\/\/i/a.png","headImageThumb":"http:\/\/i/a_t.png","memberCount":3})"));
        EditGroupInfoPage &page = show(c);
        // The surrounding blanks must be gone from the body, where "新名" is expected.
        page.nameField()->setText(QStringLiteral(" 新名 "));
        page.remarkField()->setText(remark);
        page.nicknameField()->setText(nickname);
        page.confirm();
        TURN_COMPARE(modifies().size(), 1);
        // Comparing whole objects ignores key order but fails on any extra or missing key.
        QCOMPARE(modifies().first().json().toObject(), QJsonDocument::fromJson(body).object());
    }

    // Both stored rows take the new name and the uploaded avatar; nothing else changes.
    void uploadThenSaveUpdatesExistingRows()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.png"));
        {
            // The inner scope closes the file, so its bytes are written out before the upload
            // reads it.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(testing::solidPng(QSize(40, 40), Qt::red));
        }
        auto picker = std::make_shared<FakePicker>();
        picker->files = {file};
        ImagePickerUtil::setBackend(picker);
        ProviderContainer &c = signedIn();
        seedRows();
        serve(obj(R"({"id":5,"name":"旧名","headImage":"http:\/\/img.test/old.png"})"));
        // The answer holds one address and no separate thumbnail, so both image values are
        // expected to take it.
        h->session.rest.service.onPrefix("POST", QStringLiteral("/image/upload"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonObject{{QStringLiteral("url"), QStringLiteral("http://img.test/new.png")}});
        });
        EditGroupInfoPage &page = show(c);
        // Waits for the whole pick and upload, so the toast and image values can be checked
        // directly afterwards.
        testing::waitFor(page.pickAndUploadAvatar());
        QCOMPARE(PageHost::toastText(), QStringLiteral("群头像上传成功"));
        QCOMPARE(page.headImage(), QStringLiteral("http://img.test/new.png"));
        QCOMPARE(page.headImageThumb(), QStringLiteral("http://img.test/new.png"));

        page.nameField()->setText(QStringLiteral("新名"));
        page.confirm();
        // The rows are read only once the page has closed, so the save must have dealt with them
        // by then.
        TURN_COMPARE(pops.size(), 1);
        const QJsonObject sent = modifies().first().json().toObject();
        QCOMPARE(sent.value(QLatin1String("headImage")).toString(), QStringLiteral("http://img.test/new.png"));
        const auto summary = testing::waitFor(AppDatabase::instance().getGroupSummary(kMe, kGroup));
        QVERIFY(summary);
        QCOMPARE(summary->name, QStringLiteral("新名"));
        QCOMPARE(summary->showGroupName, QStringLiteral("新名"));
        QCOMPARE(summary->headImage, QStringLiteral("http://img.test/new.png"));
        QCOMPARE(summary->headImageThumb, QStringLiteral("http://img.test/new.png"));
        // The seeded owner must survive, showing that the row was updated and not replaced by one
        // built from the form.
        QCOMPARE(summary->ownerId, QStringLiteral("1"));
        const auto session = testing::waitFor(AppDatabase::instance().getSessionByTargetId(kMe, kGroup));
        QVERIFY(session);
        QCOMPARE(session->name, QStringLiteral("新名"));
        // An unset title becomes an empty string here, so it fails the comparison instead of being
        // dereferenced.
        QCOMPARE(session->title.value_or(QString()), QStringLiteral("新名"));
        QCOMPARE(session->avatar, QStringLiteral("http://img.test/new.png"));
        QCOMPARE(session->headImage.value_or(QString()), QStringLiteral("http://img.test/new.png"));
    }

    // Runs without seedRows(): a successful save must close the page yet leave both tables without
    // a row for this group. It also shows that an unchanged form can be confirmed.
    void missingRowsAreNotCreated()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5,"name":"旧名"})"));
        EditGroupInfoPage &page = show(c);
        page.confirm();
        TURN_COMPARE(pops.size(), 1);
        QVERIFY(!testing::waitFor(AppDatabase::instance().getGroupSummary(kMe, kGroup)));
        QVERIFY(!testing::waitFor(AppDatabase::instance().getSessionByTargetId(kMe, kGroup)));
    }

    void refusedSaveKeepsPageAndRows()
    {
        ProviderContainer &c = signedIn();
        seedRows();
        serve(obj(R"({"id":5,"name":"旧名"})"), true);
        EditGroupInfoPage &page = show(c);
        page.nameField()->setText(QStringLiteral("新名"));
        page.confirm();
        // The toast is a fixed prefix followed by the service's own message.
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("修改失败: 无权限"));
        QVERIFY(pops.isEmpty());
        // The typed name stays in the field, so the user can try again, while the stored row keeps
        // the old one.
        QCOMPARE(page.nameField()->text(), QStringLiteral("新名"));
        QCOMPARE(testing::waitFor(AppDatabase::instance().getGroupSummary(kMe, kGroup))->name, QStringLiteral("旧名"));
    }

    // The bare route: nothing is asked, nothing is sent and no success is shown.
    void withoutGroupNothingIsSent()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5})"));
        EditGroupInfoPage &page = show(c, QString());
        QVERIFY(!page.confirmButton()->isEnabled());
        page.nameField()->setText(QStringLiteral("新名"));
        // Calling confirm() directly bypasses the disabled button, so the page's own check for a
        // missing group is tested too.
        page.confirm();
        QTest::qWait(20);
        // Counts requests to any path, so it rules out the initial load as well as the modify
        // call.
        QCOMPARE(h->session.rest.service.requestCount(), 0);
        QVERIFY(PageHost::toastText() != QStringLiteral("修改群聊信息成功"));
        QVERIFY(PageHost::toastText() != QStringLiteral("群资料修改成功"));
        QVERIFY(pops.isEmpty());
    }

    void screenshots()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5,"name":"周末徒步群","remarkGroupName":"户外","showNickName":"小明"})"));
        for (const bool dark : {false, true}) {
            // The theme is applied before the page is built, so each picture shows a page created
            // under that theme.
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            show(c);
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("edit_group_info_dark")
                                                        : QStringLiteral("edit_group_info_light")));
        }
        // The theme belongs to the application and cleanup() does not reset it, so the light one
        // is put back here.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// Supplies main() with an application object, which widgets need. The moc include below it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestEditGroupInfoPage)
#include "test_edit_group_info_page.moc"
