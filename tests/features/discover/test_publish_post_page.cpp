/*
 * Drives the page for publishing a post against a fake service and a fake media picker, and checks
 * the requests, toasts, pops and widget state that follow. A test sets canned replies and delays
 * in the fields, calls open() to sign in and show the page, fills in text or media, and publishes.
 * The handlers from serve() read those fields when a request arrives, so a test may change them up
 * to that moment. init() builds host, picker and handlers anew for each run, and cleanup() undoes
 * the static settings of picker and player. Results come after publish() has returned, so the
 * tests turn the event loop until a condition holds.
 */
#include "features/discover/models/publish_post_rules.h"
#include "features/discover/pages/publish_post_page.h"
#include "features/discover/widgets/publish_media_views.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/services/image_picker_util.h"
#include "shared/services/mpv_player.h"
#include "shared/widgets/limited_plain_text_edit.h"
#include "support/fake_image_picker.h"
#include "support/page_host.h"
#include "support/video_clip.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using FakePicker = testing::FakeImagePicker;

// Types as a keyboard does, one key press a character (QTest's clicks take Latin-1 only).
void type(QWidget *field, const QString &text)
{
    // One event carries one UTF-16 unit, so a surrogate pair would arrive as two halves;
    // textIsLimited() sends its emoji as an input method commit for that reason.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

// A key missing from the body reads as an empty string further on, so a comparison with QString()
// holds for an absent key and for an empty value alike.
QJsonObject postBody(const FakeRequest &r)
{
    return r.json().toObject();
}

} // namespace

// Each slot below is a test of its own, and a slot ending in _data feeds rows to the one of the
// same name. The fields are the shared state between a test, the handlers and the helpers; init()
// puts the replies and delays back to defaults that let a publish succeed.
class TestPublishPostPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // Shared with ImagePickerUtil, which holds it as its backend; kept here so that a test can set
    // what is picked and read what was asked for.
    std::shared_ptr<FakePicker> picker;
    // Lives as long as the test object, not one test: files of the same name are written over by
    // later tests, and the directory goes at the end of the run.
    QTemporaryDir dir;
    // The answers of the picture uploads in turn; past the end, an address made from the count.
    QList<QJsonValue> imageReplies;
    // Sent for each video upload. Tests vary its keys to see which addresses the page finds in it.
    QJsonValue videoReply;
    // Holds back the answers of both upload routes, which gives a test time to act while an upload
    // is still running.
    int uploadDelayMs = 0;
    // Holds back the answer to the post itself, accepted or refused, so that the publishing state
    // can be looked at.
    int postDelayMs = 0;
    QJsonValue postError; // a text: the service refuses the post with it
    // Not owned. It is set by open(), so it may be used only after that call in the same test;
    // init() does not clear it.
    ProviderContainer *container = nullptr;

    FakeService &service() { return h->session.rest.service; }

    // Writes a real PNG of 40 by 30 pixels, so the page gets a file that can be read and decoded,
    // and returns its full path. A second call with the same name replaces the file.
    QString picture(const QString &name)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }

    // The names count from zero: pictures(3) gives p0.png, p1.png and p2.png in that order, and
    // pictures(0) an empty list. The order matters to the tests that compare uploads with files.
    QStringList pictures(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << picture(QStringLiteral("p%1.png").arg(i));
        return out;
    }

    // Registers the three routes a publish can reach. It needs the host to exist already, as the
    // handlers are kept by the service inside it.
    void serve()
    {
        service().onPrefix("POST", QStringLiteral("/image/upload"), [this](const FakeRequest &) {
            // The request being answered is already in the count, so the first upload has n = 1
            // and takes imageReplies.at(0). With two replies listed, a third upload has n = 3 and
            // gets the made address ending in i3.jpg.
            const int n = int(service().requestsTo(QStringLiteral("/image/upload")).size());
            const QJsonValue reply = n <= imageReplies.size()
                ? imageReplies.at(n - 1)
                : QJsonValue(QJsonObject{{QStringLiteral("originUrl"), QStringLiteral("https://cdn.test/i%1.jpg").arg(n)}});
            return FakeResponse::envelope(200, reply).withDelay(uploadDelayMs);
        });
        service().on("POST", QStringLiteral("/video/upload"), [this](const FakeRequest &) {
            return FakeResponse::envelope(200, videoReply).withDelay(uploadDelayMs);
        });
        service().on("POST", QStringLiteral("/poster/add"), [this](const FakeRequest &) {
            // A null value, as init() leaves it, is no string and so lets the post through; an
            // empty string would still count as a refusal.
            if (postError.isString())
                return FakeResponse::envelope(500, QJsonValue::Null, postError.toString()).withDelay(postDelayMs);
            return FakeResponse::envelope(200).withDelay(postDelayMs);
        });
    }

    // Signs in before the page is built, because the page takes the container that signIn()
    // returns. The events are settled so that the page is shown and laid out before a test clicks
    // on positions inside it. The reference stays good only while the page lives.
    PublishPostPage &open()
    {
        ProviderContainer &c = h->signIn();
        container = &c;
        PublishPostPage &page = h->show(new PublishPostPage(c, h->navigation(), h->newWindow(QSize(560, 680))));
        testing::settleEvents();
        return page;
    }

    // Picks through the page's own entry point and waits until the number of pictures changes.
    // When nothing is added the wait just runs out after five seconds and its result is dropped,
    // so callers check the size themselves.
    void pickImages(PublishPostPage &page, const QStringList &files)
    {
        picker->files = files;
        // Read before the pick starts; a picker that answers at once would otherwise leave no
        // change to wait for.
        const qsizetype before = page.selectedImages().size();
        page.pickImage();
        (void)testing::turnUntil([&] { return page.selectedImages().size() != before; }, std::chrono::seconds(5));
    }

    QList<FakeRequest> posts() { return service().requestsTo(QStringLiteral("/poster/add")); }

    // Publishes and waits until it has ended either way; not longer, as a playing preview
    // never lets the events settle and the toast would be gone.
    void publishAndWait(PublishPostPage &page)
    {
        // A failing check in this helper returns from the helper alone; the calling test goes on
        // and meets its own checks with the publish perhaps still running.
        page.publish();
        QVERIFY(testing::turnUntil([&] { return !page.isPublishing(); }, std::chrono::seconds(10)));
    }

private slots:
    // Runs before each test and before each data row, so no row sees the requests, pops or
    // pictures of the one before.
    void init()
    {
        // The host comes first: serve() at the end registers its handlers on the service that the
        // host owns.
        h = std::make_unique<PageHost>(QSize(560, 680));
        picker = std::make_shared<FakePicker>();
        ImagePickerUtil::setBackend(picker);
        imageReplies.clear();
        videoReply = QJsonObject{{QStringLiteral("videoUrl"), QStringLiteral("https://cdn.test/v.mp4")},
                                 {QStringLiteral("coverUrl"), QStringLiteral("https://cdn.test/v.jpg")}};
        uploadDelayMs = 0;
        postDelayMs = 0;
        // Back to null, which the post handler takes as no refusal.
        postError = QJsonValue();
        serve();
    }
    // The host is dropped while the fake backend is still set. Backend and player options are
    // static, so without the last two calls they would carry over into the next test.
    void cleanup()
    {
        h.reset();
        ImagePickerUtil::setBackend(nullptr);
        MpvPlayer::setExtraOptions({});
    }

    // What reaches "/poster/add" for the post's text and media.
    void postCarriesTextAndMedia_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("images");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("vp");
        // The blanks are trimmed to an empty text, yet the post is allowed because a picture is
        // there. The same blanks without a picture are refused, as nothingToPostOrSignedOut()
        // checks.
        QTest::newRow("spaces and one picture") << QStringLiteral("   ") << 1 << QString()
                                                << QStringLiteral("[\"https://cdn.test/i1.jpg\"]");
        // Outer blanks go, the text between stays as typed. No pictures gives the two characters
        // "[]", not an empty string.
        QTest::newRow("text only") << QStringLiteral("  周末去爬山  ") << 0 << QStringLiteral("周末去爬山") << QStringLiteral("[]");
        QTest::newRow("three pictures in order")
            << QStringLiteral("看") << 3 << QStringLiteral("看")
            << QStringLiteral("[\"https://cdn.test/i1.jpg\",\"https://cdn.test/i2.jpg\",\"https://cdn.test/i3.jpg\"]");
    }
    // Follows one publish from typing to the closing of the page: the text and the media list in
    // the body, one upload for each picture, the toast and the result handed back.
    void postCarriesTextAndMedia()
    {
        QFETCH(QString, typed);
        QFETCH(int, images);
        QFETCH(QString, text);
        QFETCH(QString, vp);
        PublishPostPage &page = open();
        type(page.textField(), typed);
        const QStringList files = pictures(images);
        if (images > 0)
            pickImages(page, files);
        // Guards the rest of the test: pickImages() reports no timeout, so a pick that failed
        // shows up here and not as a puzzling body later.
        QCOMPARE(page.selectedImages().size(), images);
        publishAndWait(page);
        QCOMPARE(posts().size(), 1);
        const QJsonObject body = postBody(posts().first());
        QCOMPARE(body.value(QLatin1String("invitationText")).toString(), text);
        // The addresses travel as JSON written into a string field, so they are compared as text.
        // Spacing counts too: the list must be written in compact form.
        QCOMPARE(body.value(QLatin1String("invitationVp")).toString(), vp);
        QCOMPARE(body.value(QLatin1String("invitationVideo")).toString(), QString());
        QCOMPARE(body.value(QLatin1String("posterId")).toString(), h->userId);
        QCOMPARE(body.value(QLatin1String("issueCity")).toString(), QString());
        // Each picture as the multipart "file", not kept, with its thumbnail asked for.
        const QList<FakeRequest> uploads = service().requestsTo(QStringLiteral("/image/upload"));
        QCOMPARE(uploads.size(), images);
        for (int i = 0; i < images; ++i) {
            // The raw path is compared whole, which fixes the order of the two query parameters as
            // well as their values.
            QCOMPARE(uploads.at(i).rawPath, QByteArray("/image/upload?isPermanent=false&thumbSize=200"));
            QVERIFY(uploads.at(i).body.contains("name=\"file\""));
            // Ties the upload at i to the file at i, so pictures sent in another order fail even
            // when their number is right.
            QVERIFY(uploads.at(i).body.contains(QFileInfo(files.at(i)).fileName().toUtf8()));
        }
        QCOMPARE(PageHost::toastText(), QStringLiteral("发布成功"));
        // Exactly one pop, carrying true; a second pop or another value would fail the comparison
        // of the lists.
        QCOMPARE(h->pops, QList<QVariant>{QVariant(true)});
    }

    // The page takes the video's address from "videoUrl", "url" or "originUrl", on the top level
    // or one level down in "data". A reply without "coverUrl" must give an empty list, not a list
    // holding an empty address.
    void videoPostCarriesItsAddresses_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("vp");
        QTest::newRow("with cover") << QJsonValue(QJsonObject{{QStringLiteral("videoUrl"), QStringLiteral("https://cdn.test/v.mp4")},
                                                              {QStringLiteral("coverUrl"), QStringLiteral("https://cdn.test/c.jpg")}})
                                    << QStringLiteral("https://cdn.test/v.mp4") << QStringLiteral("[\"https://cdn.test/c.jpg\"]");
        QTest::newRow("no cover") << QJsonValue(QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.test/u.mp4")}})
                                  << QStringLiteral("https://cdn.test/u.mp4") << QStringLiteral("[]");
        QTest::newRow("inside data")
            << QJsonValue(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("originUrl"), QStringLiteral("https://cdn.test/d.mp4")},
                                                                           {QStringLiteral("coverUrl"), QStringLiteral("https://cdn.test/d.jpg")}}}})
            << QStringLiteral("https://cdn.test/d.mp4") << QStringLiteral("[\"https://cdn.test/d.jpg\"]");
    }
    void videoPostCarriesItsAddresses()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, video);
        QFETCH(QString, vp);
        // An empty path means that the clip could not be made on this machine; the test is then
        // skipped, not failed.
        const QString clip = testing::makeClip(dir.path(), 15);
        if (clip.isEmpty())
            QSKIP("GStreamer's test source or VP8 encoder is missing");
        // Sends mpv's sound to its null output, so no audio device is needed. It is set before the
        // page opens so that it is in place when the preview makes its player.
        MpvPlayer::setExtraOptions({{QByteArrayLiteral("ao"), QByteArrayLiteral("null")}});
        videoReply = reply;
        PublishPostPage &page = open();
        picker->files = {clip};
        // The length in milliseconds is stated by the fake picker; it is chosen to go with the
        // clip made above.
        picker->duration = 500;
        page.pickVideo();
        QVERIFY(testing::turnUntil([&] { return !page.selectedVideo().isEmpty(); }, std::chrono::seconds(5)));
        publishAndWait(page);
        QCOMPARE(posts().size(), 1);
        const QJsonObject body = postBody(posts().first());
        QCOMPARE(body.value(QLatin1String("invitationVideo")).toString(), video);
        QCOMPARE(body.value(QLatin1String("invitationVp")).toString(), vp);
        // One upload for the one video: neither the shape of the reply nor a missing cover makes
        // the page send it again.
        QCOMPARE(service().requestsTo(QStringLiteral("/video/upload")).size(), 1);
    }

    // A clip made here plays in the square on its own and starts again at its end.
    void videoPreviewLoopsAndShowsItsLength()
    {
        const QString clip = testing::makeClip(dir.path(), 45);
        if (clip.isEmpty())
            QSKIP("GStreamer's test source or VP8 encoder is missing");
        MpvPlayer::setExtraOptions({{QByteArrayLiteral("ao"), QByteArrayLiteral("null")}});
        PublishPostPage &page = open();
        picker->files = {clip};
        picker->duration = 1500;
        page.pickVideo();
        QVERIFY(testing::turnUntil([&] { return !page.selectedVideo().isEmpty(); }, std::chrono::seconds(5)));
        PublishVideoPreview *preview = page.videoPreview();
        QVERIFY(preview->isVisible());
        QVERIFY(!page.imageGrid()->isVisible());
        // "inf" is mpv's value for repeating the file without end, read back from the player
        // itself.
        QCOMPARE(preview->player()->property("loop-file"), QStringLiteral("inf"));
        QVERIFY(testing::turnUntil([&] { return preview->framesShown() > 0 && preview->isPlaying(); }, std::chrono::seconds(10)));
        // A length of 1500 ms reads 00:01: the part second is dropped, not rounded up to two.
        TURN_COMPARE(preview->durationText(), QStringLiteral("00:01"));
        qint64 furthest = 0;
        bool wrapped = false;
        QObject::connect(preview->player(), &MpvPlayer::positionChanged, preview, [&](qint64 ms) {
            // Allows 300 ms of jitter before a step back counts as a new round. With 1400 as the
            // furthest point, a report of 1200 gives 1500 < 1400 and is ignored, while a report of
            // 50 gives 350 < 1400 and sets the flag.
            if (ms + 300 < furthest)
                wrapped = true;
            furthest = std::max(furthest, ms);
        });
        QVERIFY(testing::turnUntil([&] { return wrapped; }, std::chrono::seconds(10)));
        QVERIFY(!preview->player()->isEofReached());
        // A tap pauses it; the remove mark takes it away.
        QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(40, 90));
        TURN_VERIFY(!preview->isPlaying());
        // The centre of the mark is asked of the widget, so the test keeps working when the mark
        // is moved or resized. Removing the video must also drop the player and bring the picture
        // grid back.
        QTest::mouseClick(preview, Qt::LeftButton, {}, preview->removeRect().center());
        QVERIFY(page.selectedVideo().isEmpty());
        QVERIFY(!preview->hasPlayer());
        QVERIFY(page.imageGrid()->isVisible());
    }

    // The picker gets what is left of nine; more than that is not taken, and at nine the add tile goes.
    void imagePickerIsLimited()
    {
        PublishPostPage &page = open();
        pickImages(page, pictures(7));
        QCOMPARE(page.selectedImages().size(), 7);
        QVERIFY(page.imageGrid()->showsAddTile());
        QStringList three;
        for (int i = 0; i < 3; ++i)
            three << picture(QStringLiteral("more%1.png").arg(i));
        pickImages(page, three);
        QCOMPARE(page.selectedImages().size(), 9);
        // Of the three offered, the first two are taken in their order: 7 + 2 makes nine and the
        // third is left out.
        QCOMPARE(page.selectedImages().mid(7), three.mid(0, 2));
        QVERIFY(!page.imageGrid()->showsAddTile());
        // Called straight on the page, since the add tile is gone at nine; the limit has to hold
        // on this path as well and answers with a toast.
        page.pickImage();
        QCOMPARE(PageHost::toastText(), QStringLiteral("最多选择9张图片"));
        // Removing one by its mark brings the tile back.
        const QString second = page.selectedImages().at(1);
        // Removes the first picture, so the former second one, remembered above, must move to the
        // front.
        QTest::mouseClick(page.imageGrid(), Qt::LeftButton, {}, page.imageGrid()->removeRect(0).center());
        QCOMPARE(page.selectedImages().size(), 8);
        QCOMPARE(page.selectedImages().first(), second);
        QVERIFY(page.imageGrid()->showsAddTile());
    }

    // Pictures and a video exclude each other. The first half shows it on the page, the second
    // asks the rules directly for cases that would otherwise need a real clip.
    void mediaRefusals()
    {
        PublishPostPage &page = open();
        pickImages(page, pictures(2));
        page.pickVideo();
        QCOMPARE(PageHost::toastText(), QStringLiteral("已选择图片，不能同时添加视频"));
        // The list holds the picture pick alone: the refused video pick was stopped before it
        // reached the picker.
        QCOMPARE(picker->asked, QList<ImagePickerBackend::Kind>{ImagePickerBackend::Kind::images});

        // The rules return the text to show, or nullopt when the pick may go ahead. The first
        // argument is the number of pictures, the second whether a video is chosen.
        QCOMPARE(PublishPostRules::imagePickRefusal(0, true), std::optional<QString>(QStringLiteral("已选择视频，不能同时添加图片")));
        QCOMPARE(PublishPostRules::videoPickRefusal(0, true), std::optional<QString>(QStringLiteral("只能发布一个视频")));
        QCOMPARE(PublishPostRules::videoPickRefusal(0, false), std::nullopt);
    }

    // The add tile opens the menu; each entry closes it before its picker opens.
    void mediaMenuOpensThePickers()
    {
        PublishPostPage &page = open();
        QTest::mouseClick(page.imageGrid(), Qt::LeftButton, {}, page.imageGrid()->addTileRect().center());
        QVERIFY(page.mediaMenu());
        auto *images = page.mediaMenu()->findChild<QPushButton *>(QStringLiteral("publishMenuImages"));
        QVERIFY(images);
        // Must be set before the click, because the click leads to the picker that reads it.
        picker->files = pictures(1);
        images->click();
        // The menu may be deleted already or merely closed; both count, so the test does not
        // depend on when its memory is freed.
        TURN_VERIFY(page.mediaMenu() == nullptr || page.mediaMenu()->isClosed());
        TURN_COMPARE(page.selectedImages().size(), qsizetype(1));
    }

    void failedUploadKeepsEverything()
    {
        // The first picture gets an address and the second an empty object, which counts as a
        // failed upload despite status 200. The third is never sent, hence two upload requests for
        // three pictures: they go one after another and stop at the first failure.
        imageReplies = {QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn.test/a.jpg")}}, QJsonObject{}};
        PublishPostPage &page = open();
        type(page.textField(), QStringLiteral("留着"));
        const QStringList files = pictures(3);
        pickImages(page, files);
        publishAndWait(page);
        QCOMPARE(PageHost::toastText(), QStringLiteral("发表失败: 图片上传失败"));
        QCOMPARE(service().requestsTo(QStringLiteral("/image/upload")).size(), 2);
        QCOMPARE(posts().size(), 0);
        QCOMPARE(page.selectedImages().size(), 3);
        QCOMPARE(page.textField()->toPlainText(), QStringLiteral("留着"));
        // No pop means that the page stays open with its text and pictures, ready for another try.
        QVERIFY(h->pops.isEmpty());
        QVERIFY(!page.progressLayer()->isVisible());
        QCOMPARE(page.progress(), 0.0);
    }

    void serviceRefusalIsShown()
    {
        // Text alone is enough to reach the post route, so the refusal tested here comes from the
        // post and not from an upload.
        postError = QStringLiteral("内容违规");
        PublishPostPage &page = open();
        type(page.textField(), QStringLiteral("你好"));
        publishAndWait(page);
        QCOMPARE(PageHost::toastText(), QStringLiteral("发表失败: 内容违规"));
        QVERIFY(h->pops.isEmpty());
    }

    void videoWithoutAddressFails()
    {
        const QString clip = testing::makeClip(dir.path(), 15);
        if (clip.isEmpty())
            QSKIP("GStreamer's test source or VP8 encoder is missing");
        MpvPlayer::setExtraOptions({{QByteArrayLiteral("ao"), QByteArrayLiteral("null")}});
        // A cover without any video address must count as a failed upload, although the service
        // answered with 200.
        videoReply = QJsonObject{{QStringLiteral("coverUrl"), QStringLiteral("https://cdn.test/c.jpg")}};
        PublishPostPage &page = open();
        picker->files = {clip};
        picker->duration = 500;
        page.pickVideo();
        QVERIFY(testing::turnUntil([&] { return !page.selectedVideo().isEmpty(); }, std::chrono::seconds(5)));
        publishAndWait(page);
        QCOMPARE(PageHost::toastText(), QStringLiteral("发表失败: 视频上传失败"));
        QCOMPARE(posts().size(), 0);
        QCOMPARE(page.selectedVideo(), clip);
    }

    // Both refusals happen before anything is sent, so the toast can be read directly after the
    // click without waiting.
    void nothingToPostOrSignedOut()
    {
        PublishPostPage &page = open();
        type(page.textField(), QStringLiteral("   "));
        page.publishButton()->click();
        QCOMPARE(PageHost::toastText(), QStringLiteral("说点什么或选择图片/视频吧"));
        QVERIFY(!page.isPublishing());
        type(page.textField(), QStringLiteral("有话"));
        // The sign-in is dropped after the page was built, which shows that the page looks at the
        // user when publishing and not just at the start.
        signedInUserProvider(*container).setValue(std::nullopt);
        page.publishButton()->click();
        QCOMPARE(PageHost::toastText(), QStringLiteral("登录失效，请重新登录"));
        QVERIFY(!page.isPublishing());
        // Gives a request that was sent by mistake time to arrive before the posts are counted.
        testing::settleEvents();
        QCOMPARE(posts().size(), 0);
    }

    // "发表" pressed again while the first one runs sends nothing more.
    void publishIsSingleFlight()
    {
        // Keeps the first publish open for 300 ms, so that the two further tries fall inside it.
        postDelayMs = 300;
        PublishPostPage &page = open();
        type(page.textField(), QStringLiteral("一次"));
        page.publishButton()->click();
        // Checked without turning events: the flag has to be set within the click itself, or a
        // quick second press could slip through.
        QVERIFY(page.isPublishing());
        QVERIFY(page.progressLayer()->isVisible());
        QCOMPARE(page.progressLayer()->text(), QStringLiteral("正在发布..."));
        page.publish();
        page.publishButton()->click();
        QVERIFY(testing::turnUntil([&] { return !page.isPublishing(); }, std::chrono::seconds(10)));
        testing::settleEvents();
        QCOMPARE(posts().size(), 1);
    }

    // The video's share of the upload in whole per cent, kept while the post is made.
    void videoProgressText()
    {
        // The share is cut to whole per cent, not rounded: 0.999 reads 99%, so 100% does not
        // appear before the upload is done.
        QCOMPARE(PublishPostRules::progressText(true, 0), QStringLiteral("正在上传视频 0%"));
        QCOMPARE(PublishPostRules::progressText(true, 0.999), QStringLiteral("正在上传视频 99%"));
        QCOMPARE(PublishPostRules::progressText(true, 1), QStringLiteral("正在上传视频 100%"));
        // One picture of four is done and the next is half sent: (1 + 50 / 100) / 4 = 0.375.
        QCOMPARE(PublishPostRules::imageProgress(1, 4, 50, 100), 0.375);
        // A total of zero bytes gives 0.0, even with one picture done, and so avoids a division by
        // zero.
        QCOMPARE(PublishPostRules::imageProgress(1, 4, 50, 0), 0.0);

        const QString clip = testing::makeClip(dir.path(), 15);
        if (clip.isEmpty())
            QSKIP("GStreamer's test source or VP8 encoder is missing");
        MpvPlayer::setExtraOptions({{QByteArrayLiteral("ao"), QByteArrayLiteral("null")}});
        // Leaves 400 ms between the arrival of the post and its answer, in which the text at 100%
        // can be read.
        postDelayMs = 400;
        PublishPostPage &page = open();
        picker->files = {clip};
        picker->duration = 500;
        page.pickVideo();
        QVERIFY(testing::turnUntil([&] { return !page.selectedVideo().isEmpty(); }, std::chrono::seconds(5)));
        page.publish();
        QCOMPARE(page.progressLayer()->text(), QStringLiteral("正在上传视频 0%"));
        // Once the video is up and the post is on its way, the last figure stands.
        QVERIFY(testing::turnUntil([&] { return service().requestCount(QStringLiteral("/poster/add")) == 1; },
                                   std::chrono::seconds(10)));
        QVERIFY(page.isPublishing());
        QCOMPARE(page.progressLayer()->text(), QStringLiteral("正在上传视频 100%"));
        QVERIFY(testing::turnUntil([&] { return !page.isPublishing(); }, std::chrono::seconds(10)));
    }

    // Closing the page while a picture uploads: the post still goes out, nothing of the page is touched.
    void closingDuringUploadStillPosts()
    {
        uploadDelayMs = 300;
        // A pointer and not a reference, as the test deletes the page itself. After the delete
        // only the host and the service may be asked.
        auto *page = &open();
        type(page->textField(), QStringLiteral("走了"));
        pickImages(*page, pictures(2));
        page->publish();
        QVERIFY(page->isPublishing());
        delete page;
        QVERIFY(testing::turnUntil([&] { return posts().size() == 1; }, std::chrono::seconds(10)));
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("发布成功"));
        // The page is gone by now, so a pop at this point would close whatever lies beneath it.
        QVERIFY(h->pops.isEmpty());
        QCOMPARE(postBody(posts().first()).value(QLatin1String("invitationText")).toString(), QStringLiteral("走了"));
    }

    // 1500 UTF-16 units go in; the next one, and a pair that would pass the limit, do not.
    void textIsLimited()
    {
        PublishPostPage &page = open();
        LimitedPlainTextEdit *field = page.textField();
        field->setFocus();
        type(field, QString(1499, QLatin1Char('a')));
        QCOMPARE(page.counterText(), QStringLiteral("1499/1500"));
        // An emoji is two units: it does not fit in the one left.
        QInputMethodEvent emoji(QString(), {});
        // 1499 + 2 = 1501 is over the limit, so the whole emoji is turned away; taking its first
        // half would leave a broken character. One input method commit delivers both units
        // together.
        emoji.setCommitString(QString::fromUtf8("😀"));
        QApplication::sendEvent(field, &emoji);
        QCOMPARE(field->toPlainText().size(), 1499);
        type(field, QStringLiteral("b"));
        QCOMPARE(field->toPlainText().size(), 1500);
        QCOMPARE(page.counterText(), QStringLiteral("1500/1500"));
        type(field, QStringLiteral("c"));
        QCOMPARE(field->toPlainText().size(), 1500);
        QVERIFY(field->toPlainText().endsWith(QLatin1Char('b')));

        // A paste is cut to what fits, never inside a pair.
        const struct {
            // The number of letters in the field before the paste. With 1497, "x" and one emoji
            // fill it to 1500 and the second emoji is dropped. With 1498, "x" makes 1499 and the
            // emoji no longer fits, so one unit stays free.
            int before;
            const char *pasted;
            const char *kept;
        } pastes[] = {{1497, "x😀😀", "x😀"}, {1498, "x😀", "x"}};
        for (const auto &p : pastes) {
            field->clear();
            type(field, QString(p.before, QLatin1Char('a')));
            QApplication::clipboard()->setText(QString::fromUtf8(p.pasted));
            field->paste();
            // Compares just what lies behind the letters typed first, which is the part that the
            // paste added.
            QCOMPARE(field->toPlainText().mid(p.before), QString::fromUtf8(p.kept));
        }
    }
};

// Makes a QApplication and runs the slots. The moc output is included below because the class with
// Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestPublishPostPage)
#include "test_publish_post_page.moc"
