/*
 * Checks the captcha dialog, and the hooks that open it from other screens, against a fake service
 * that numbers its captchas. The dialog fetches a picture when it opens, sends the typed code for
 * checking, and then either closes and reports the id and code, or stays open. A test changes the
 * service through plain fields that the handlers read at each request, so they can be set before
 * opening or between two requests. What the dialog reports is collected beside them. Each test
 * builds its own service, whose destructor clears the overlays before the window goes.
 */
#include "features/auth/widgets/captcha_dialog.h"
#include "shared/dialogs/loading_overlay.h"
#include "shared/dialogs/shell_dialogs.h"
#include "shared/dialogs/snack_bar.h"

#include "features/auth/providers/current_user_notifier.h"
#include "features/auth/providers/sms_code_controller.h"
#include "features/auth/widgets/old_device_confirm_dialog.h"
#include "shared/dialog_test_support.h"
#include "shared/services/shell_hooks.h"
#include "support/rest_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

using namespace dialogtest;

namespace {

const QString kImagePath = QStringLiteral("/captcha/img/code");
// Has to match the path the client requests letter for letter; with another spelling the handler
// would not be found.
const QString kVerifyPath = QStringLiteral("/captcha/img/vertify");
const QString kRightCode = QStringLiteral("ab12");

// Makes a real, decodable picture in one colour, encoded the way the service sends it, so the
// dialog's own decoding is exercised too.
QString pngBase64(QColor colour)
{
    QImage image(90, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// A service that hands out captchas "c1", "c2", ... and accepts kRightCode for any of them.
struct CaptchaService {
    // The handlers keep a pointer to this object, so it must stay where it was built and not be
    // copied or moved.
    CaptchaService()
    {
        fx.window.resize(480, 640);
        fx.window.show();
        (void)QTest::qWaitForWindowExposed(&fx.window);
        fx.service.on("POST", kImagePath, [this](const FakeRequest &) {
            // Counted before the override is looked at, so a replaced reply uses up a number as
            // well. After one replaced reply the next ordinary captcha is therefore "c2".
            ++issued;
            if (imageReply)
                return imageReply(issued);
            QJsonObject captcha;
            captcha.insert(QStringLiteral("id"), QStringLiteral("c%1").arg(issued));
            // Odd and even captchas differ in colour, so a reload changes the picture visibly.
            captcha.insert(QStringLiteral("image"), pngBase64(issued % 2 ? Qt::darkCyan : Qt::darkMagenta));
            return FakeResponse::envelope(200, captcha).withDelay(imageDelayMs);
        });
        fx.service.on("GET", kVerifyPath, [this](const FakeRequest &r) {
            // The failure is an answer with an error code and a message, which is different from a
            // check that succeeds and says false.
            if (verifyFails)
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务繁忙"));
            // The data is the bare true or false. The id isn't looked at here, so tests that care
            // about it read it from the recorded request.
            return FakeResponse::envelope(200, r.queryValue(QStringLiteral("code")) == kRightCode);
        });
    }
    // Open entries and the loading cover are removed first and pending work is drained after that,
    // while the fields which the handlers and the callback use are still alive.
    ~CaptchaService()
    {
        if (OverlayLayer *layer = OverlayLayer::find(&fx.window))
            layer->dismissAll();
        LoadingOverlay::hide();
        fx.drain();
    }

    // Returns the dialog inside the new entry, or null if none was opened.
    CaptchaDialog *open()
    {
        entry = CaptchaDialog::open(&fx.window, [this](QString id, QString code) {
            // Records the state at the moment of the callback. The entry may already be deleted by
            // then, which the guarded pointer shows as null and which counts as closed.
            closedBeforeCallback = entry.isNull() || entry->isClosed();
            // Id and code go into one flat list, so a single report makes it two long and a second
            // would make it four.
            verified << id << code;
        });
        return entry ? qobject_cast<CaptchaDialog *>(entry->content()) : nullptr;
    }

    RestFixture fx;
    int issued = 0;
    int imageDelayMs = 0;
    bool verifyFails = false;
    // When set, this replaces the normal reply, including its delay, and receives the number of
    // the request.
    std::function<FakeResponse(int)> imageReply;
    QPointer<OverlayEntry> entry;
    QStringList verified;
    bool closedBeforeCallback = false;
};

} // namespace

class TestCaptchaDialog final : public QObject {
    Q_OBJECT

private slots:
    // Without animations an entry counts as closed right after the click, which the cancel test
    // checks without waiting.
    void initTestCase() { OverlayLayer::setAnimationsEnabled(false); }

    void opensWithOneRequest()
    {
        CaptchaService s;
        // The delay keeps the first request open long enough for the tap below to fall into the
        // loading phase.
        s.imageDelayMs = 200;
        CaptchaDialog *dialog = s.open();
        QVERIFY(dialog);
        QVERIFY(dialog->isLoading());
        // A tap while the first picture loads starts nothing.
        QTest::mouseClick(dialog->imageArea(), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isLoading());
        QCOMPARE(s.fx.service.requestCount(kImagePath), 1);
        const FakeRequest request = s.fx.service.requestsTo(kImagePath).first();
        QCOMPARE(request.method, QByteArray("POST"));
        // An empty body, a null and an empty object are all accepted, as each of them carries no
        // parameters.
        QVERIFY(request.body.isEmpty() || request.json().isNull() || request.json().toObject().isEmpty());
        QCOMPARE(dialog->captchaId(), std::optional<QString>(QStringLiteral("c1")));
        QVERIFY(dialog->imageArea()->hasImage());
        QCOMPARE(dialog->imageArea()->toolTip(), QStringLiteral("点击换一张"));
        QCOMPARE(dialog->codeField()->placeholderText(), QStringLiteral("请输入图形验证码"));

        // The barrier does not close it.
        tapOutside(s.entry);
        QVERIFY(!s.entry->isClosed());
    }

    // Blanks count as no code at all: the dialog trims the text before deciding whether to send
    // it.
    void blankCodeSendsNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
    }
    void blankCodeSendsNothing()
    {
        QFETCH(QString, typed);
        CaptchaService s;
        CaptchaDialog *dialog = s.open();
        QTRY_VERIFY(!dialog->isLoading());
        QTest::keyClicks(dialog->codeField(), typed);
        clickChild(dialog, QStringLiteral("captchaConfirm"));
        // A request sent by mistake would need a moment to reach the service, so the count is read
        // only after a short pause.
        QTest::qWait(50);
        QCOMPARE(s.fx.service.requestCount(kVerifyPath), 0);
        QVERIFY(!s.entry->isClosed());
    }

    void rightCodeClosesThenReports()
    {
        CaptchaService s;
        CaptchaDialog *dialog = s.open();
        QTRY_VERIFY(!dialog->isLoading());
        // The blanks around the code are trimmed before it is sent, and the trimmed form is also
        // what gets reported.
        QTest::keyClicks(dialog->codeField(), QStringLiteral("  ab12 "));
        clickChild(dialog, QStringLiteral("captchaConfirm"));
        QTRY_COMPARE(s.verified.size(), 2);
        QCOMPARE(s.verified, (QStringList{QStringLiteral("c1"), kRightCode}));
        QVERIFY(s.closedBeforeCallback);
        const auto checks = s.fx.service.requestsTo(kVerifyPath);
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().method, QByteArray("GET"));
        QCOMPARE(checks.first().queryValue(QStringLiteral("id")), QStringLiteral("c1"));
        QCOMPARE(checks.first().queryValue(QStringLiteral("code")), kRightCode);
        // Success doesn't fetch another picture; the only request is the one made on opening.
        QCOMPARE(s.fx.service.requestCount(kImagePath), 1);
    }

    void wrongCodeClearsAndReloads()
    {
        CaptchaService s;
        CaptchaDialog *dialog = s.open();
        QTRY_VERIFY(!dialog->isLoading());
        QTest::keyClicks(dialog->codeField(), QStringLiteral("zzzz"));
        // Return in the field confirms just as the button does, so both ways are covered within
        // this test.
        QTest::keyClick(dialog->codeField(), Qt::Key_Return);
        // The second picture request is the first sign that the wrong answer has been handled.
        // Loading has to end as well before the id can be compared.
        QTRY_COMPARE(s.fx.service.requestCount(kImagePath), 2);
        QTRY_VERIFY(!dialog->isLoading());
        QCOMPARE(SnackBar::currentText(&s.fx.window), QStringLiteral("图形验证码错误，请重新输入"));
        QVERIFY(dialog->codeField()->text().isEmpty());
        QCOMPARE(dialog->captchaId(), std::optional<QString>(QStringLiteral("c2")));
        QVERIFY(s.verified.isEmpty());
        QVERIFY(!s.entry->isClosed());

        // The new captcha is the one checked next.
        QTest::keyClicks(dialog->codeField(), kRightCode);
        clickChild(dialog, QStringLiteral("captchaConfirm"));
        QTRY_COMPARE(s.verified, (QStringList{QStringLiteral("c2"), kRightCode}));
        QCOMPARE(s.fx.service.requestsTo(kVerifyPath).last().queryValue(QStringLiteral("id")), QStringLiteral("c2"));
    }

    // A check that fails says nothing about the code, so unlike a wrong one it leaves the typed
    // text and the picture alone and the user can confirm again.
    void failedCheckKeepsDialog()
    {
        CaptchaService s;
        s.verifyFails = true;
        CaptchaDialog *dialog = s.open();
        QTRY_VERIFY(!dialog->isLoading());
        QTest::keyClicks(dialog->codeField(), kRightCode);
        clickChild(dialog, QStringLiteral("captchaConfirm"));
        QTRY_COMPARE(s.fx.service.requestCount(kVerifyPath), 1);
        // The count rises as the request arrives, before its answer is back. Draining lets the
        // dialog handle that answer, otherwise the checks below would pass too early.
        s.fx.drain();
        QVERIFY(!s.entry->isClosed());
        QCOMPARE(dialog->codeField()->text(), kRightCode);
        QCOMPARE(s.fx.service.requestCount(kImagePath), 1);
        QVERIFY(s.verified.isEmpty());
    }

    // Only a failed request shows a message. A reply without a picture still hands over its id,
    // "c9", while one without data leaves the dialog with no id.
    void imageReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<QString>("id"); // empty: none
        QJsonObject noImage;
        noImage.insert(QStringLiteral("id"), QStringLiteral("c9"));
        QTest::newRow("failure") << 500 << QJsonValue(QJsonValue::Null) << "图形验证码获取失败，请重试" << "";
        QTest::newRow("no image") << 200 << QJsonValue(noImage) << "" << "c9";
        QTest::newRow("no data") << 200 << QJsonValue(QJsonValue::Null) << "" << "";
    }
    void imageReplies()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, data);
        QFETCH(QString, snack);
        QFETCH(QString, id);
        CaptchaService s;
        s.imageReply = [&](int) {
            return status == 200 ? FakeResponse::envelope(200, data) : FakeResponse::empty(status);
        };
        CaptchaDialog *dialog = s.open();
        // Without a picture the spinner ends and the refresh mark is there to tap.
        QTRY_VERIFY(!dialog->isLoading());
        QVERIFY(!dialog->imageArea()->hasImage());
        QCOMPARE(SnackBar::currentText(&s.fx.window), snack);
        // A missing id is turned into an empty string here, which is how the rows write it.
        QCOMPARE(dialog->captchaId().value_or(QString()), id);
        // Back to the normal reply. The tap must then start a fresh request, which shows that the
        // earlier failure ended the loading state and left the area usable.
        s.imageReply = {};
        QTest::mouseClick(dialog->imageArea(), Qt::LeftButton);
        QTRY_COMPARE(s.fx.service.requestCount(kImagePath), 2);
        QTRY_VERIFY(dialog->imageArea()->hasImage());
        QCOMPARE(dialog->captchaId(), std::optional<QString>(QStringLiteral("c2")));
    }

    void cancelReportsNothing()
    {
        CaptchaService s;
        // Cancel has to come while the picture is still on its way, so the reply is held back for
        // 150 ms.
        s.imageDelayMs = 150;
        CaptchaDialog *dialog = s.open();
        clickChild(dialog, QStringLiteral("captchaCancel"));
        QVERIFY(s.entry.isNull() || s.entry->isClosed());
        // The late picture lands on nothing.
        s.fx.drain();
        // The dialog may be gone by now, so its pointer isn't used again; only the service's own
        // records are read.
        QVERIFY(s.verified.isEmpty());
        QTRY_COMPARE(openEntries(&s.fx.window), 0);
    }

    void installedSeams()
    {
        CaptchaService s;
        // Both installers fill static hooks shared by the whole process. The test therefore calls
        // through the hooks, as the screens do, and puts them back at the end.
        installShellDialogs();
        installAccountDialogs();

        // The SMS button goes through the captcha dialog to the SMS request.
        auto *page = new QWidget(&s.fx.window);
        s.fx.service.on("POST", QStringLiteral("/captcha/sms/code"),
                        [](const FakeRequest &) { return FakeResponse::envelope(200); });
        SmsCodeController controller(page);
        // Starts at the controller and not at the dialog. The blanks around the number must be
        // gone in the request that follows.
        controller._sendVerificationCode(QStringLiteral(" 13800001111 "));
        OverlayEntry *entry = topEntry(&s.fx.window);
        QVERIFY(entry);
        auto *dialog = qobject_cast<CaptchaDialog *>(entry->content());
        QVERIFY(dialog);
        QTRY_VERIFY(!dialog->isLoading());
        QTest::keyClicks(dialog->codeField(), kRightCode);
        clickChild(dialog, QStringLiteral("captchaConfirm"));
        QTRY_COMPARE(s.fx.service.requestCount(QStringLiteral("/captcha/sms/code")), 1);
        // The request carries the trimmed phone number together with the id and code that the
        // dialog reported.
        const QJsonObject body = s.fx.service.requestsTo(QStringLiteral("/captcha/sms/code")).first().json().toObject();
        QCOMPARE(body.value(QStringLiteral("phone")).toString(), QStringLiteral("13800001111"));
        QCOMPARE(body.value(QStringLiteral("id")).toString(), QStringLiteral("c1"));
        QCOMPARE(body.value(QStringLiteral("code")).toString(), kRightCode);

        // The loading hooks drive the one overlay.
        ShellHooks::showLoading()(page, QStringLiteral("正在确认…"));
        QCOMPARE(LoadingOverlay::currentMessage(), QStringLiteral("正在确认…"));
        ShellHooks::hideLoading()();
        QVERIFY(!LoadingOverlay::isShown());

        // The choice hook is the confirm dialog with the caller's two texts.
        Answer<std::optional<bool>> answer;
        // The hook returns a task that finishes when a button is pressed, so the dialog can be
        // examined while the answer is still open.
        auto task = keep(ShellHooks::choice()(page, QStringLiteral("扫描到网页链接"), QStringLiteral("https://a.example"),
                                              QStringLiteral("关闭"), QStringLiteral("打开")),
                         &answer);
        OverlayEntry *choice = topEntry(&s.fx.window);
        QVERIFY(choice);
        QCOMPARE(choice->content()->findChild<QPushButton *>(QStringLiteral("modalCancel"))->text(), QStringLiteral("关闭"));
        QCOMPARE(choice->content()->findChild<QPushButton *>(QStringLiteral("modalConfirm"))->text(), QStringLiteral("打开"));
        clickChild(choice->content(), QStringLiteral("modalCancel"));
        QTRY_VERIFY(answer.done);
        // Cancel answers with false, which is not the same as an empty optional, the form that
        // stands for no answer.
        QCOMPARE(*answer.value, std::optional<bool>(false));

        // The hooks outlive this test's window. Left installed, they would change how the tests
        // after this one behave, so they are emptied or set to their plain versions.
        SmsCodeController::captchaHook() = {};
        CurrentUserNotifier::screens().showDeviceTrust = {};
        CurrentUserNotifier::screens().showOldDeviceConfirm = {};
        ShellHooks::showLoading() = &ShellHooks::plainShowLoading;
        ShellHooks::hideLoading() = &ShellHooks::plainHideLoading;
        ShellHooks::choice() = &ShellHooks::plainChoice;
    }

    void screenshots_data()
    {
        addThemeRows();
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        CaptchaService s;
        // The theme is applied before the dialog opens, so the dialog is built with the right
        // colours from the start.
        applyTheme(&s.fx.window, dark);
        CaptchaDialog *dialog = s.open();
        // The picture arrives asynchronously; without this wait the shot could show the loading
        // state.
        QTRY_VERIFY(dialog->imageArea()->hasImage());
        // The code is only typed to fill the field for the picture and isn't confirmed, so no
        // check is sent.
        QTest::keyClicks(dialog->codeField(), QStringLiteral("x7k2"));
        saveShot(&s.fx.window, QStringLiteral("captcha_dialog_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
};

QTEST_MAIN(TestCaptchaDialog)
#include "test_captcha_dialog.moc"
