/*
 * Drives the profile edit page against a fake server and a fake image picker, from loading through
 * editing and uploading to saving. init() registers default replies for the three routes, and a
 * test changes a reply or a handler before the step that triggers the request. open() signs in and
 * shows the page; after that, tests act on its fields and buttons and wait for its busy flags to
 * drop. Results are read from three places: the recorded requests, the toast text, and the page's
 * own form and labels.
 */
#include "features/profile/models/edit_profile_rules.h"
#include "features/profile/pages/edit_profile_page.h"
#include "shared/services/image_picker_util.h"
#include "support/fake_image_picker.h"
#include "support/page_host.h"
#include "support/wait_for.h"

#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Text that is malformed or not an object gives an empty object, not an error, so a typing mistake
// in a row looks like a profile without keys.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// The sex of 2 is chosen on purpose: picking female on the page sends 0, so a 2 in a saved body
// can only come from the loaded profile. The email has no edit in these tests and shows that other
// keys are carried along.
QJsonObject loadedProfile()
{
    return QJsonObject{{QStringLiteral("userId"), QStringLiteral("100")},
                       {QStringLiteral("nickName"), QStringLiteral("小明")},
                       {QStringLiteral("signature"), QStringLiteral("你好")},
                       {QStringLiteral("sex"), 2},
                       {QStringLiteral("headImage"), QStringLiteral("https://cdn.test/h.jpg")},
                       {QStringLiteral("headImageThumb"), QStringLiteral("https://cdn.test/h_t.jpg")},
                       {QStringLiteral("background"), QStringLiteral("https://cdn.test/bg.jpg")},
                       {QStringLiteral("authStatus"), 1},
                       {QStringLiteral("phone"), QStringLiteral("138****0000")},
                       {QStringLiteral("email"), QStringLiteral("a@b.c")}};
}

} // namespace

class TestEditProfilePage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // Shared with ImagePickerUtil, so a test can set the files to be picked after the backend is
    // installed.
    std::shared_ptr<testing::FakeImagePicker> picker;
    QTemporaryDir dir;
    // The handlers read this and uploadReply when a request arrives, so changing them affects the
    // next request without registering a route again.
    QJsonValue selfReply;
    QJsonValue uploadReply;

    FakeService &service() { return h->session.rest.service; }
    // A fresh list of the requests received so far; call it again after each step.
    QList<FakeRequest> updates() { return service().requestsTo(QStringLiteral("/user/update")); }
    int selfRequests() { return int(service().requestsTo(QStringLiteral("/user/self")).size()); }

    // The outcome of the wait is dropped, so a load that takes over five seconds is not reported
    // here. A load that fails also ends the wait, and tests for which that matters check
    // hasLoaded().
    EditProfilePage &open(bool waitForLoad = true)
    {
        ProviderContainer &c = h->signIn();
        EditProfilePage &page = h->show(new EditProfilePage(c, h->navigation(), h->newWindow(QSize(400, 700))));
        if (waitForLoad)
            (void)testing::turnUntil([&page] { return !page.isLoading(); }, std::chrono::seconds(5));
        return page;
    }

    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        // With everything selected, insert() replaces the old text instead of adding to it.
        field->selectAll();
        field->insert(text);
    }

    // Saves and waits until the save is over either way.
    void saveAndWait(EditProfilePage &page)
    {
        page.save();
        // A failed QVERIFY leaves only this helper; the calling test carries on with its next
        // line.
        QVERIFY(testing::turnUntil([&page] { return !page.isSaving(); }, std::chrono::seconds(10)));
    }

private slots:
    void init()
    {
        // Has to come first: service() reaches the fake server through h.
        h = std::make_unique<PageHost>();
        h->recordPushes();
        picker = std::make_shared<testing::FakeImagePicker>();
        // The backend is global to the process, so cleanup() takes it out again before another
        // test runs.
        ImagePickerUtil::setBackend(picker);
        selfReply = loadedProfile();
        uploadReply = QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.test/new.jpg")}};
        service().on("GET", QStringLiteral("/user/self"), [this](const FakeRequest &) { return FakeResponse::envelope(200, selfReply); });
        service().on("PUT", QStringLiteral("/user/update"), [](const FakeRequest &) { return FakeResponse::envelope(200); });
        service().onPrefix("POST", QStringLiteral("/image/upload"),
                           [this](const FakeRequest &) { return FakeResponse::envelope(200, uploadReply); });
    }
    void cleanup()
    {
        h.reset();
        ImagePickerUtil::setBackend(nullptr);
    }

    void loadFillsTheForm()
    {
        EditProfilePage &page = open();
        QCOMPARE(page.nicknameField()->text(), QStringLiteral("小明"));
        QCOMPARE(page.signatureField()->text(), QStringLiteral("你好"));
        QVERIFY(page.femaleButton()->isChecked());
        QVERIFY(!page.maleButton()->isChecked());
        QCOMPARE(page.realNameText(), QStringLiteral("审核中"));
        QCOMPARE(page.phoneText(), QStringLiteral("138****0000"));
        QVERIFY(page.saveButton()->isEnabled());
    }

    void formRules_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("phone");
        // Without a phone key the userName is shown as the phone number; the rows with neither
        // show the text for "not bound".
        QTest::newRow("sex 1") << QByteArray(R"({"sex":1,"authStatus":2,"userName":"13800000000"})") << QStringLiteral("男")
                               << QStringLiteral("已认证") << QStringLiteral("13800000000");
        // The two fields differ in strictness: the sex is accepted as the text "1", but the
        // authStatus "2" as text does not count as verified, while the number 2 does.
        QTest::newRow("sex text 1") << QByteArray(R"({"sex":"1","authStatus":"2"})") << QStringLiteral("男")
                                    << QStringLiteral("未认证") << QStringLiteral("未绑定");
        QTest::newRow("sex 2") << QByteArray(R"({"sex":2})") << QStringLiteral("女") << QStringLiteral("未认证") << QStringLiteral("未绑定");
        // A missing sex gives the same gender as 2.
        QTest::newRow("no sex") << QByteArray("{}") << QStringLiteral("女") << QStringLiteral("未认证") << QStringLiteral("未绑定");
    }
    void formRules()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, gender);
        QFETCH(QString, auth);
        QFETCH(QString, phone);
        const QJsonObject p = json(profile.constData());
        QCOMPARE(EditProfileRules::formOf(p).gender, gender);
        QCOMPARE(EditProfileRules::authStatusText(p), auth);
        QCOMPARE(EditProfileRules::phoneText(p), phone);
    }

    void nicknameIsChecked()
    {
        EditProfilePage &page = open();
        // Three blanks are not empty until trimmed, so this shows that the check looks at the
        // trimmed name, and that it stops the save before a request goes out.
        type(page.nicknameField(), QStringLiteral("   "));
        page.save();
        QCOMPARE(PageHost::toastText(), QStringLiteral("昵称不能为空"));
        QVERIFY(updates().isEmpty());
        // Twenty go in; the field takes no 21st.
        page.nicknameField()->clear();
        // Sends 21 separate key presses, so the field's own limit has to stop the last one.
        QTest::keyClicks(page.nicknameField(), QString(21, QLatin1Char('a')));
        QCOMPARE(page.nicknameField()->text().size(), EditProfileRules::kMaxNickname);
        // The rule refuses 21 characters on its own and does not rely on the limit of the field.
        QCOMPARE(EditProfileRules::nicknameRefusal(QString(21, QLatin1Char('a'))),
                 std::optional<QString>(QStringLiteral("昵称长度不能超过20个字符")));
    }

    // The body carries every loaded key with the edits over it, encrypted on the wire; an untouched
    // sex stays as loaded; then the profile is read again and the page closes.
    void saveSendsTheLoadedProfileWithTheEdits()
    {
        EditProfilePage &page = open();
        type(page.nicknameField(), QStringLiteral("  阿明 "));
        type(page.signatureField(), QStringLiteral("新的签名"));
        saveAndWait(page);
        QCOMPARE(updates().size(), 1);
        const FakeRequest put = updates().first();
        // What travels is not a readable JSON object; the body has to be decrypted before its keys
        // can be compared.
        QVERIFY(!put.json().isObject());
        const std::optional<QJsonValue> body = put.decryptedJson();
        QVERIFY(body && body->isObject());
        const QJsonObject b = body->toObject();
        // The blanks typed around the name are gone in the body.
        QCOMPARE(b.value(QLatin1String("nickName")).toString(), QStringLiteral("阿明"));
        QCOMPARE(b.value(QLatin1String("signature")).toString(), QStringLiteral("新的签名"));
        QCOMPARE(b.value(QLatin1String("sex")).toInt(), 2);
        QCOMPARE(b.value(QLatin1String("headImage")).toString(), QStringLiteral("https://cdn.test/h.jpg"));
        QCOMPARE(b.value(QLatin1String("headImageThumb")).toString(), QStringLiteral("https://cdn.test/h_t.jpg"));
        QCOMPARE(b.value(QLatin1String("background")).toString(), QStringLiteral("https://cdn.test/bg.jpg"));
        QCOMPARE(b.value(QLatin1String("email")).toString(), QStringLiteral("a@b.c"));
        QCOMPARE(PageHost::toastText(), QStringLiteral("保存成功"));
        QCOMPARE(h->pops.size(), 1);
    }

    void pickedGenderIsSent_data()
    {
        QTest::addColumn<bool>("male");
        QTest::addColumn<int>("sex");
        QTest::newRow("男") << true << 1;
        // The loaded profile already has the female button checked, yet clicking it counts as a
        // choice: the body carries 0 and not the loaded 2.
        QTest::newRow("女") << false << 0;
    }
    void pickedGenderIsSent()
    {
        QFETCH(bool, male);
        QFETCH(int, sex);
        EditProfilePage &page = open();
        (male ? page.maleButton() : page.femaleButton())->click();
        saveAndWait(page);
        QCOMPARE(updates().size(), 1);
        QCOMPARE(updates().first().decryptedJson()->toObject().value(QLatin1String("sex")).toInt(), sex);
    }

    // A "url"-only reply fills both avatar addresses; the picture is uploaded to be kept.
    void avatarUpload()
    {
        EditProfilePage &page = open();
        QImage picture(30, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        const QString path = dir.filePath(QStringLiteral("me.png"));
        QVERIFY(picture.save(path));
        // One file makes the fake picker return a choice; the list is left empty where a pick is
        // to be cancelled.
        picker->files = {path};
        page.pickAvatar();
        QVERIFY(testing::turnUntil([&page] { return !page.isUploading(); }, std::chrono::seconds(5)));
        QCOMPARE(PageHost::toastText(), QStringLiteral("上传成功"));
        QCOMPARE(page.form().headImage, QStringLiteral("https://cdn.test/new.jpg"));
        // The reply has no thumbUrl, so the full address is used for the small picture too.
        QCOMPARE(page.form().headImageThumb, QStringLiteral("https://cdn.test/new.jpg"));
        const QList<FakeRequest> uploads = service().requestsTo(QStringLiteral("/image/upload"));
        QCOMPARE(uploads.size(), 1);
        // The whole raw path is compared, so the order of the two query parameters counts as well.
        QCOMPARE(uploads.first().rawPath, QByteArray("/image/upload?isPermanent=true&thumbSize=200"));
        saveAndWait(page);
        // The upload itself changes the form; the new address reaches the profile with the save.
        QCOMPARE(updates().first().decryptedJson()->toObject().value(QLatin1String("headImage")).toString(),
                 QStringLiteral("https://cdn.test/new.jpg"));
    }

    void uploadFailures_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no data") << QJsonValue(QJsonValue::Null) << QStringLiteral("上传失败: 接口无返回");
        // A small picture alone is not enough: without a url the upload counts as failed.
        QTest::newRow("no address") << QJsonValue(QJsonObject{{QStringLiteral("thumbUrl"), QStringLiteral("t.jpg")}})
                                    << QStringLiteral("上传失败: 无法解析返回的图片地址");
    }
    void uploadFailures()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, toast);
        uploadReply = reply;
        EditProfilePage &page = open();
        QImage picture(30, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = dir.filePath(QStringLiteral("bg.png"));
        QVERIFY(picture.save(path));
        picker->files = {path};
        page.pickBackground();
        QVERIFY(testing::turnUntil([&page] { return !page.isUploading(); }, std::chrono::seconds(5)));
        QCOMPARE(PageHost::toastText(), toast);
        // After a failed upload the form keeps the loaded background, so a later save would not
        // wipe it.
        QCOMPARE(page.form().background, QStringLiteral("https://cdn.test/bg.jpg"));
    }

    void cancelledPickSaysNothing()
    {
        EditProfilePage &page = open();
        // No files were given to the picker, which stands for a user who closes it: no upload and
        // no message follow.
        page.pickAvatar();
        QVERIFY(testing::turnUntil([&page] { return !page.isUploading(); }, std::chrono::seconds(5)));
        testing::settleEvents();
        QCOMPARE(PageHost::toastText(), QString());
        QVERIFY(service().requestsTo(QStringLiteral("/image/upload")).isEmpty());
    }

    // Without a loaded profile nothing is saved: the body would overwrite the real one.
    void noSaveAfterAFailedLoad_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("no data") << false;
        QTest::newRow("refused") << true;
    }
    void noSaveAfterAFailedLoad()
    {
        QFETCH(bool, refused);
        // Replaces the route from init() before open(), because the page asks for the profile as
        // soon as it is shown.
        service().on("GET", QStringLiteral("/user/self"), [refused](const FakeRequest &) {
            return refused ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("系统繁忙"))
                           : FakeResponse::envelope(200, QJsonValue::Null);
        });
        EditProfilePage &page = open();
        QVERIFY(!page.isLoading());
        QVERIFY(!page.hasLoaded());
        QVERIFY(!page.saveButton()->isEnabled());
        type(page.nicknameField(), QStringLiteral("阿明"));
        // Called directly, since a click on the disabled button would do nothing and would not
        // test the guard inside save().
        page.save();
        testing::settleEvents();
        QVERIFY(updates().isEmpty());
    }

    // Back from the phone page the profile is read again, over unsaved edits.
    void phonePageReloads()
    {
        EditProfilePage &page = open();
        type(page.nicknameField(), QStringLiteral("没保存"));
        QObject *row = page.phoneRow();
        // Set between the first load and the click, so only the second read sees the new number.
        selfReply = json(R"({"nickName":"小明","phone":"13900000000"})");
        QTest::mouseClick(static_cast<QWidget *>(row), Qt::LeftButton);
        QCOMPARE(h->pushes, QStringList{QStringLiteral("/bind_phone")});
        // The reload runs asynchronously, so this keeps turning the event loop until the text
        // matches.
        TURN_COMPARE(page.phoneText(), QStringLiteral("13900000000"));
        QCOMPARE(page.nicknameField()->text(), QStringLiteral("小明"));
        // One read on opening and one on coming back.
        QCOMPARE(selfRequests(), 2);
    }

    void oneSaveAtATime()
    {
        // The 300 ms keep the first save open while the two further attempts are made.
        service().on("PUT", QStringLiteral("/user/update"),
                     [](const FakeRequest &) { return FakeResponse::envelope(200).withDelay(300); });
        EditProfilePage &page = open();
        page.save();
        page.save();
        // By the button as well as by the method, since both ways must be blocked during a save.
        page.saveButton()->click();
        QVERIFY(testing::turnUntil([&page] { return !page.isSaving(); }, std::chrono::seconds(10)));
        QCOMPARE(updates().size(), 1);
    }
};

QTEST_MAIN(TestEditProfilePage)
#include "test_edit_profile_page.moc"
