/*
 * Takes QR sign-in and profile links through the whole flow: text is parsed into a target,
 * pictures are decoded, the scan page turns a detected text into a navigation call, and the
 * confirm page confirms or cancels the sign-in. Small fakes stand in for the camera and the
 * gallery, Recorder writes down the navigation a page asks for, and RestFixture answers the
 * requests. The hooks in ShellHooks and the picker backend are process-wide, so the tests that
 * replace the choice hook or the picker set them again at their end. The loading hooks are set
 * once, before the first test runs.
 */
#include "core/theme/app_themes.h"
#include "features/auth/pages/qr_login_confirm_page.h"
#include "features/auth/services/auth_api_service.h"
#include "shared/pages/scan_qr_page.h"
#include "shared/services/image_picker_util.h"
#include "shared/services/qr_image_decoder.h"
#include "shared/services/qr_payload_parser.h"
#include "shared/services/qr_scanner_backend.h"
#include "shared/services/shell_hooks.h"

#include "support/pictures.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Has to stand before the ZXing headers, because a macro only affects what is included after it.
// It selects the library's UTF-8 std::string interface.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace {

// Draws a code in memory, so the decoding tests need no picture files beside them.
QImage qrImage(const QString &text)
{
    // toStdString() yields UTF-8. The margin is the quiet zone of four modules that the QR
    // standard asks for around a code.
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text.toStdString(), 300, 300);
    // The size comes from the matrix and not from the 300 asked for, so the loops below stay
    // within both the image and the matrix.
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// Only counts calls and never reports a detection. The tests hand texts to the page themselves and
// keep the raw pointer to read the counters while the page is alive.
class FakeScanner final : public QrScannerBackend {
public:
    int starts = 0;
    int stops = 0;
    // Holds the last value the page asked for, not the number of switches.
    bool torch = false;
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void setTorch(bool on) override { torch = on; }
};

class OnePicture final : public ImagePickerBackend {
public:
    // May be changed between picks, since the list is read anew at each one.
    QStringList files;
    QCoro::Task<QStringList> pick(Kind) override
    {
        // A copy: the picker may be asked again.
        QStringList chosen = files;
        co_return chosen;
    }
    QCoro::Task<std::optional<qint64>> videoDurationMs(QString) override { co_return std::nullopt; }
};

// Keeps what a page asks of the router, so a test can compare destinations without any router.
struct Recorder {
    QStringList replaced;
    QList<QVariant> extras;
    QStringList gone;
    int pops = 0;
    // The callbacks capture this recorder by address, so it has to outlive the page that receives
    // them. The tests declare it before the page, which makes it the later one to be destroyed.
    PageNavigation nav()
    {
        PageNavigation n;
        // Both lists grow together, so the entry at one index of extras belongs to the location at
        // the same index of replaced.
        n.replace = [this](const QString &l, const QVariant &e) {
            replaced << l;
            extras << e;
        };
        n.go = [this](const QString &l) { gone << l; };
        // The result is dropped; the tests only ask how often a page closed itself.
        n.pop = [this](const QVariant &) { ++pops; };
        return n;
    }
};

} // namespace

// The data table stores its cells by metatype, so the enum has to be declared as one before it can
// be a column. The macro belongs outside any namespace.
Q_DECLARE_METATYPE(QrScanTarget::Kind)

class TestQrScan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Hooks that do nothing, so a page can announce loading while no shell is there to show
        // it.
        ShellHooks::showLoading() = [](QWidget *, const QString &) {};
        ShellHooks::hideLoading() = [] {};
    }

    void parse_data()
    {
        using K = QrScanTarget::Kind;
        QTest::addColumn<QString>("raw");
        QTest::addColumn<K>("kind");
        // Read according to kind: a location for user and group, the code for signIn, and left
        // empty for webLink.
        QTest::addColumn<QString>("value");
        QTest::newRow("user join link") << "https://join.x/?scan=true&userId=42" << K::user << "/user_profile?id=42&source=3";
        // With both ids present the user id decides, and the group id leaves no trace in the
        // location.
        QTest::newRow("user wins over group") << "https://join.x/?scan=true&userId=1&groupId=2" << K::user
                                              << "/user_profile?id=1&source=3";
        QTest::newRow("group_id key") << "https://join.x/?scan=true&group_id=9" << K::group << "/group_info?id=9";
        QTest::newRow("token query") << "https://x/login?token=abc" << K::signIn << "abc";
        QTest::newRow("qrCode beats token") << "https://x/a?token=t&qrCode=q" << K::signIn << "q";
        // No query key names a code here, so the last path segment ABC123 becomes the code.
        QTest::newRow("last segment") << "https://x/qr/ABC123" << K::signIn << "ABC123";
        // A last segment of qrLogin is not taken as a code, unlike ABC123 in the row before.
        QTest::newRow("path ends in qrLogin") << "https://x/web/qrLogin" << K::webLink << "";
        QTest::newRow("no path") << "https://x.example" << K::webLink << "";
        QTest::newRow("path ends in slash") << "https://x.example/docs/" << K::webLink << "";
        QTest::newRow("json user") << R"({"type":"user","userId":5})" << K::user << "/user_profile?id=5&source=3";
        QTest::newRow("json group") << R"({"type":"group","groupId":7})" << K::group << "/group_info?id=7";
        QTest::newRow("json login") << R"({"type":"login","qrCode":"L1"})" << K::signIn << "L1";
        // Text that is neither link nor JSON counts as a sign-in code: the outer spaces go, the
        // inner one stays.
        QTest::newRow("plain text") << "  hello code  " << K::signIn << "hello code";
        QTest::newRow("digits only") << " 12345 " << K::signIn << "12345";
        QTest::newRow("tag colon") << "scan qrCode:  XYZ  " << K::signIn << "XYZ";
        // The tagged value ends at the next ampersand and is then trimmed, so " Q9 " gives Q9 and
        // b=2 is left out.
        QTest::newRow("tag equals") << "a=1&qrCode= Q9 &b=2" << K::signIn << "Q9";
        // Ids reach locations: anything but digits is not an id.
        QTest::newRow("hostile user id") << "https://x/?userId=1%26source%3D9&scan=true" << K::webLink << "";
        // The group id is refused for its slashes and letters, and no location is built from it.
        // The whole raw text is then treated like any plain text and becomes the code.
        QTest::newRow("hostile json group") << R"({"groupId":"7/../admin"})" << K::signIn << R"({"groupId":"7/../admin"})";
    }
    void parse()
    {
        QFETCH(QString, raw);
        QFETCH(QrScanTarget::Kind, kind);
        QFETCH(QString, value);
        const QrScanTarget t = QrPayloadParser::parse(raw);
        QCOMPARE(t.kind, kind);
        // Rows of kind webLink end with the comparison of the kind, as they have no location or
        // code to compare.
        if (kind == QrScanTarget::Kind::user || kind == QrScanTarget::Kind::group)
            QCOMPARE(t.location(), value);
        else if (kind == QrScanTarget::Kind::signIn)
            QCOMPARE(t.signInCode, value);
    }

    void decodesStillImage()
    {
        // A round trip: the text drawn into the picture has to come back unchanged, and exactly
        // once.
        const QVariantList codes = QrImageDecoder::decode(qrImage(QStringLiteral("https://join.x/?scan=true&groupId=77")));
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes.first().toString(), QStringLiteral("https://join.x/?scan=true&groupId=77"));
        QVERIFY(QrImageDecoder::decode(QImage(50, 50, QImage::Format_RGB32)).isEmpty());
        // A file that cannot be read gives a result that tests as false.
        QVERIFY(!QrImageDecoder::decodeFile(QStringLiteral("/nonexistent.png")));
    }

    // Goes from a picked file to the navigation call, then repeats the way with a picture that
    // holds no code.
    void galleryPictureLeadsToLocation()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qr.png"));
        QVERIFY(qrImage(QStringLiteral(R"({"type":"user","userId":88})")).save(path));
        auto picker = std::make_shared<OnePicture>();
        picker->files = {path};
        // Replaces the picker for the whole process until the null backend is set at the end of
        // the test.
        ImagePickerUtil::setBackend(picker);
        RestFixture fx;
        Recorder rec;
        auto *scanner = new FakeScanner;
        ScanQrPage page(rec.nav(), scanner);
        // The import is a coroutine, so the test waits for it to finish before looking at the
        // recorder.
        testing::waitFor(page.importFromGallery());
        QCOMPARE(rec.replaced, QStringList{QStringLiteral("/user_profile?id=88&source=3")});
        // A code that was found stops the camera, and does so once.
        QCOMPARE(scanner->stops, 1);

        // A picture without a code.
        QImage blank(60, 60, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled to be sure there is nothing to find.
        blank.fill(Qt::white);
        // Saved over the first picture: the picker still names the same path and now delivers the
        // blank one.
        QVERIFY(blank.save(path));
        ScanQrPage second(rec.nav(), new FakeScanner);
        testing::waitFor(second.importFromGallery());
        QCOMPARE(RestFixture::toastText(), QStringLiteral("未识别到有效的二维码"));
        ImagePickerUtil::setBackend(nullptr);
    }

    void signInReportsScan_data()
    {
        QTest::addColumn<bool>("reporting");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("reported") << true << 200 << QString();
        QTest::newRow("service refuses") << true << 500 << QStringLiteral("二维码已过期");
        // Without a report function no request is made, and the expected text is the page's own
        // message and not one from the service.
        QTest::newRow("nobody to report to") << false << 200 << QStringLiteral("扫码识别失败");
    }
    void signInReportsScan()
    {
        QFETCH(bool, reporting);
        QFETCH(int, status);
        QFETCH(QString, error);
        RestFixture fx;
        fx.service.on("POST", QStringLiteral("/qrLogin/scan"), [&](const FakeRequest &) {
            // The refusal carries the row's text as its message, which should reach the confirm
            // page unchanged.
            return status == 200 ? FakeResponse::envelope(200) : FakeResponse::envelope(status, QJsonValue::Null, error);
        });
        Recorder rec;
        auto *scanner = new FakeScanner;
        ScanQrPage page(rec.nav(), scanner, reporting ? QrSignInReport(&AuthApiService::scanQrCode) : QrSignInReport());
        QSignalSpy handled(&page, &ScanQrPage::handled);
        // The empty entry is skipped, the first usable text gives SESSION1, and the text after it
        // is not looked at.
        page.onDetected({QVariant(), QStringLiteral("qrCode:SESSION1"), QStringLiteral("ignored")});
        // The page has to be busy as soon as the call returns, in all three rows. The next call
        // relies on that to be turned away.
        QVERIFY(page.isBusy());
        // A second detection while the first is reported is ignored.
        page.onQrCodeScanned(QStringLiteral("https://join.x/?userId=3"));
        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, 3000);
        // The request count also shows that the ignored detection sent nothing of its own.
        QCOMPARE(fx.service.requestCount(QStringLiteral("/qrLogin/scan")), reporting ? 1 : 0);
        // Success and failure lead to the same page; only the extra tells them apart.
        QCOMPARE(rec.replaced, QStringList{QStringLiteral("/qr_confirm")});
        const QVariantMap extra = rec.extras.first().toMap();
        QCOMPARE(extra.value(QStringLiteral("qrCode")).toString(), QStringLiteral("SESSION1"));
        // After a success the key is missing altogether, not present with an empty text.
        QCOMPARE(extra.contains(QStringLiteral("error")), !error.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(extra.value(QStringLiteral("error")).toString(), error);
    }

    void unknownLinkDialog_data()
    {
        QTest::addColumn<int>("choice"); // -1 dismissed, 0 close, 1 copy
        QTest::addColumn<int>("pops");
        QTest::addColumn<QString>("toast");
        // Copying and closing both leave the scan page. Dismissing the dialog stays on it, hence
        // no pop in the last row.
        QTest::newRow("copy") << 1 << 1 << QStringLiteral("链接已复制到剪贴板");
        QTest::newRow("close") << 0 << 1 << QString();
        QTest::newRow("tap outside") << -1 << 0 << QString();
    }
    void unknownLinkDialog()
    {
        QFETCH(int, choice);
        QFETCH(int, pops);
        QFETCH(QString, toast);
        RestFixture fx;
        // The clipboard outlives a row, and the rows that copy nothing expect it to be empty.
        QApplication::clipboard()->clear();
        QString shownText;
        // Takes the place of the real dialog and captures locals by reference, so it must not stay
        // installed after this function returns.
        ShellHooks::choice() = [&](QWidget *, QString title, QString text, QString, QString)
            -> QCoro::Task<std::optional<bool>> {
            shownText = title + QLatin1Char('|') + text;
            // Three outcomes in one optional: no value for dismissed, false for close, true for
            // copy.
            if (choice < 0)
                co_return std::nullopt;
            co_return choice == 1;
        };
        Recorder rec;
        auto *scanner = new FakeScanner;
        ScanQrPage page(rec.nav(), scanner);
        QSignalSpy handled(&page, &ScanQrPage::handled);
        const QString link = QStringLiteral("https://news.example/");
        page.onQrCodeScanned(link);
        // The signal comes once for each outcome, the dismissed dialog included, which makes it
        // the point to wait for.
        QTRY_COMPARE(handled.size(), 1);
        QCOMPARE(shownText, QStringLiteral("扫描到网页链接|") + link);
        QCOMPARE(rec.pops, pops);
        QCOMPARE(RestFixture::toastText(), toast);
        QCOMPARE(QApplication::clipboard()->text(), choice == 1 ? link : QString());
        // Scanning stays off after the dialog, even where the page remains open.
        QVERIFY(!page.isScanning());
        ShellHooks::choice() = &ShellHooks::plainChoice;
    }

    void torchToggles()
    {
        Recorder rec;
        auto *scanner = new FakeScanner;
        ScanQrPage page(rec.nav(), scanner);
        QCOMPARE(page.torchCaption(), QStringLiteral("轻点照亮"));
        page.toggleTorch();
        // Checks the backend as well as the caption, so the two cannot drift apart.
        QVERIFY(scanner->torch);
        QCOMPARE(page.torchCaption(), QStringLiteral("轻点关闭"));
        const QString shots = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        // Pictures are written only when the variable names a directory; a plain run skips this.
        // grab() renders the page without showing it.
        if (!shots.isEmpty() && QDir().mkpath(shots)) {
            page.resize(390, 760);
            page.grab().save(shots + QStringLiteral("/scan_qr_page.png"));
        }
    }

    void confirmPage_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QString>("toast");
        // The page stays busy once it has navigated away, and is released only when a failed
        // confirmation leaves the user on it to try again.
        QTest::addColumn<bool>("busyAfter");
        QTest::newRow("confirm ok") << "confirm" << 200 << QStringList{"/"} << QStringLiteral("登录成功") << true;
        QTest::newRow("confirm fails, stays") << "confirm" << 500 << QStringList{} << QString() << false;
        QTest::newRow("cancel ok") << "cancel" << 200 << QStringList{"/"} << QStringLiteral("已取消登录") << true;
        // Cancelling leads home whatever the service answers; the failed request costs only the
        // toast.
        QTest::newRow("cancel fails, still home") << "cancel" << 500 << QStringList{"/"} << QString() << true;
    }
    void confirmPage()
    {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QStringList, gone);
        QFETCH(QString, toast);
        QFETCH(bool, busyAfter);
        RestFixture fx;
        const QString path = QStringLiteral("/qrLogin/") + action;
        fx.service.on("POST", path, [&](const FakeRequest &) {
            // The failure is a bare HTTP status without an envelope, unlike the refusal in the
            // scan test.
            return status == 200 ? FakeResponse::envelope(200) : FakeResponse::empty(status);
        });
        Recorder rec;
        QrLoginConfirmPage page(QStringLiteral("C1"), std::nullopt, rec.nav());
        QCOMPARE(page.firstButton()->text(), QStringLiteral("确认登录"));
        QCOMPARE(page.secondButton()->text(), QStringLiteral("取消登录"));
        // Only the chosen branch is called, so each row sends a single request, to the path
        // registered above.
        testing::waitFor(action == QLatin1String("confirm") ? page.handleConfirm() : page.handleCancel());
        QCOMPARE(rec.gone, gone);
        // An empty text means that the row makes no claim about a toast.
        if (!toast.isEmpty())
            QCOMPARE(RestFixture::toastText(), toast);
        QCOMPARE(page.isBusy(), busyAfter);
        const auto requests = fx.service.requestsTo(path);
        QCOMPARE(requests.size(), 1);
    }

    void confirmPageFailureMode()
    {
        Recorder rec;
        // An error given to the constructor switches the page to failure mode. The markup in it
        // serves the label check below.
        QrLoginConfirmPage page(QStringLiteral("C1"), QStringLiteral("<b>过期</b>"), rec.nav());
        QVERIFY(page.isFailureMode());
        QCOMPARE(page.firstButton()->text(), QStringLiteral("重新扫码"));
        // In this mode the first button sends no confirmation but replaces the page with the
        // scanner.
        page.firstButton()->click();
        QCOMPARE(rec.replaced, QStringList{QStringLiteral("/scan_qr")});
        page.secondButton()->click();
        QCOMPARE(rec.gone, QStringList{QStringLiteral("/")});
        bool shown = false;
        for (const QLabel *label : page.findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("<b>过期</b>")) {
                shown = true;
                // With automatic detection a label would render the tags as bold text. Plain text
                // shows them as the characters they are.
                QCOMPARE(label->textFormat(), Qt::PlainText);
            }
        }
        QVERIFY(shown);
    }

    // The confirm page's close mark and badge are icons of the set, in both themes and both modes.
    void confirmPagePictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("failure");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("light failure") << false << true;
        QTest::newRow("dark failure") << true << true;
    }
    void confirmPagePictures()
    {
        QFETCH(bool, dark);
        QFETCH(bool, failure);
        // Applied before the page is built, so that the page is created under the theme its
        // picture is meant to show.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        Recorder rec;
        QrLoginConfirmPage page(QStringLiteral("C1"),
                                failure ? std::optional<QString>(QStringLiteral("二维码已过期")) : std::nullopt, rec.nav());
        page.resize(390, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Found by its object name, so renaming it in the page breaks this lookup.
        auto *close = page.findChild<QToolButton *>(QStringLiteral("qrConfirmClose"));
        QVERIFY(close);
        QVERIFY(!close->icon().isNull());
        QVERIFY(close->text().isEmpty());
        QCOMPARE(close->toolTip(), QStringLiteral("关闭"));
        // Exactly one label may carry a picture, the badge. The close mark is a tool button and is
        // not counted.
        int pictures = 0;
        for (const QLabel *label : page.findChildren<QLabel *>())
            if (!label->pixmap().isNull())
                ++pictures;
        QCOMPARE(pictures, 1);
        // Each row gets its own file name: dark with failure gives qr_login_confirm_failure_dark.
        QVERIFY(testing::saveScreenshot(page, QStringLiteral("qr_login_confirm_%1%2")
                                                  .arg(failure ? "failure_" : "", dark ? "dark" : "light")));
    }
};

// A Q_OBJECT class declared in a source file needs its moc output included after it, hence the
// last line.
QTEST_MAIN(TestQrScan)
#include "test_qr_scan.moc"
