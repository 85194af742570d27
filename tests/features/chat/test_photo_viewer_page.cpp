/*
 * Drives the photo viewer in a real window against a FakeService, from opening to saving. Each
 * test gets a new Fixture, which installs the loader, the service address and the gallery folder,
 * and withdraws them afterwards. Pages are opened directly through open() or, as the application's
 * openers do it, through route() and the page registry. The tests follow paging and keys, which
 * addresses may be read from disk, copying to the clipboard, and both ways of saving. Results
 * arrive through the event loop, so most checks wait for a page state or a toast.
 */
#include "features/chat/pages/photo_viewer_page.h"

#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "core/database/tables.h"
#include "features/chat/utils/media_address.h"
#include "features/chat/models/chat_bubble_rules.h"
#include "features/chat/widgets/chat_gallery_dialog.h"
#include "features/group/services/group_member_sync.h"
#include "features/search/models/search_rules.h"
#include "shared/navigation/route_builder.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/dialogs/save_path_dialog.h"
#include "shared/navigation/page_registry.h"
#include "shared/services/media_permissions.h"
#include "shared/services/photo_gallery.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/spinner.h"

#include "support/fake_service.h"
#include "support/pictures.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using PageState = ZoomPager::PageState;
using Status = MediaPermissions::Status;

namespace {

// The wide size shows arrows and saves through a path dialog; the narrow one has no arrows and
// saves to the gallery.
const QSize kDesktop(1000, 720);
const QSize kNarrow(400, 720);

// An unreadable file gives an empty array, so comparing it with the expected bytes fails without a
// separate check.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY leaves only this function when it fails; the calling test goes on, and is still
    // marked as failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A BMP header that claims 40000 × 40000 pixels and carries none of them.
QByteArray hugeBmpHeader()
{
    QByteArray b(54, '\0');
    // Writes the lowest byte first, as BMP wants it: 40000 is 0x9C40 and goes in as 40 9C 00 00.
    auto put32 = [&b](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    // 54 is both the file's size and the offset of its pixels: 14 bytes of file header and 40 of
    // picture header, with nothing after them.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 40000);
    put32(22, 40000);
    b[26] = 1;
    // At 24 bits a pixel the claimed picture would need about 4.8 GB, so a decoder that trusted
    // the header would try to allocate that much.
    b[28] = 24;
    return b;
}

// The pictures and settings the viewer meets, and a window for it to stand in.
struct Fixture {
    FakeService service;
    // Declared before the loader, whose cache path is taken from it. Members go in reverse order,
    // so the loader is also gone before its folder is removed.
    QTemporaryDir dir;
    NetworkImageLoader loader{dir.filePath(QStringLiteral("cache"))};
    QWidget window;
    QString base;
    // Counts requests to leave. Nothing closes the page in response, so a test can ask twice.
    int pops = 0;

    Fixture()
    {
        base = service.httpUrl().toString();
        // Relative picture addresses are resolved against this base, so it is set before a page is
        // built.
        qputenv("ORVANE_API_URL", base.toUtf8());
        NetworkImageLoader::installInstance(&loader);
        // A layout built with the widget as its parent installs itself, so window.layout() is
        // valid on the next line.
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        // Toasts are shown in this window, not in the viewer, and can therefore outlast it.
        ToastUtil::navigatorKey().attach(&window);
        // Keeps saved pictures inside the temporary folder.
        PhotoGallery::setFolder(dir.filePath(QStringLiteral("gallery")));
    }
    // These settings belong to the process. The handlers that tests install capture local
    // variables by reference, so one left in place would point into a test that has returned.
    ~Fixture()
    {
        SavePathDialog::setAsk({});
        MediaPermissions::setBackend({});
        PhotoGallery::setFolder({});
        NetworkImageLoader::installInstance(nullptr);
        qunsetenv("ORVANE_API_URL");
    }

    void serve(const QString &path, const QByteArray &bytes, int delayMs = 0)
    {
        service.on("GET", path, [bytes, delayMs](const FakeRequest &) {
            // The type is image/png whatever the bytes are, so the BMP and the broken picture
            // arrive under the same label as a good one.
            const FakeResponse r = FakeResponse::text(bytes, "image/png");
            return delayMs > 0 ? r.withDelay(delayMs) : r;
        });
    }

    // One viewer at a time stands in the window, as on the screen.
    PhotoViewerPage *show(PhotoViewerPage *page, QSize size)
    {
        // Deletes at once, not later: a page pointer from an earlier open() or route() is dangling
        // after the next call.
        qDeleteAll(window.findChildren<PhotoViewerPage *>(Qt::FindDirectChildrenOnly));
        window.layout()->addWidget(page);
        window.resize(size);
        window.show();
        page->show();
        // Key tests need the page to have focus, which needs an active window. The result is
        // dropped here, and the tests that depend on focus check it themselves.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        return page;
    }

    PhotoViewerPage *open(QStringList urls, int index, bool canSave, QSize size = kDesktop, QStringList own = {})
    {
        // Leaving is reduced to a counter, and canPop always agrees, so the page has somewhere to
        // go back to.
        PageNavigation nav;
        nav.pop = [this](const QVariant &) { ++pops; };
        nav.canPop = [] { return true; };
        return show(new PhotoViewerPage(std::move(urls), index, canSave, std::move(own), nav), size);
    }

    // The viewer as the registry builds it from a location and an extra.
    PhotoViewerPage *route(const QString &location, const QVariant &extra = {}, QSize size = kDesktop)
    {
        // A fresh registry holds just the viewer's route. The page is built from the parsed
        // location and extra, so this covers the argument reading that open() bypasses.
        PageRegistry registry;
        registerPhotoViewerRoute(registry);
        const RouteState state = RouteState::parse(location, extra);
        const PageEntry *entry = registry.find(state.path);
        if (!entry)
            return nullptr;
        // A null result covers both an unknown path and a widget of another type; callers test for
        // it before use.
        auto *page = qobject_cast<PhotoViewerPage *>(registry.build(state.path, entry->arguments(state, RouteContext{})));
        return page ? show(page, size) : nullptr;
    }
};

QString toast()
{
    // With no toast on screen the result is an empty string, so a comparison fails or keeps
    // waiting instead of reading through null.
    ToastWidget *t = ToastUtil::currentToast();
    return t ? t->message() : QString();
}

bool settled(const PhotoViewerPage &page)
{
    // Either outcome counts as settled, for tests in which success and failure are both possible.
    const PageState s = page.pager()->pageState(page.index());
    return s == PageState::loaded || s == PageState::failed;
}

} // namespace

class TestPhotoViewerPage : public QObject {
    Q_OBJECT
private slots:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void counterArrowsAndKeys_data()
    {
        // "keys" is a string of L and R, pressed in order. "previous" and "next" say whether the
        // arrow buttons are visible at the end.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("one picture, keys do nothing") << 1 << 0 << true << "LR" << "1/1" << false << false;
        QTest::newRow("last of three, right does nothing") << 3 << 2 << true << "R" << "3/3" << true << false;
        QTest::newRow("last of three, left") << 3 << 2 << true << "L" << "2/3" << true << true;
        QTest::newRow("first, right twice") << 3 << 0 << true << "RR" << "3/3" << true << false;
        // Index 9 of three pictures is brought back to the last one, 3/3, with nothing after it.
        QTest::newRow("an index past the end is the last") << 3 << 9 << true << "" << "3/3" << true << false;
        // Only the buttons go away: the right key still moves from 2/3 to 3/3.
        QTest::newRow("narrow has no arrows") << 3 << 1 << false << "R" << "3/3" << false << false;
    }
    void counterArrowsAndKeys()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(bool, desktop);
        QFETCH(QString, keys);
        QFETCH(QString, counter);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        QStringList urls;
        for (int i = 0; i < count; ++i)
            urls << f->base + QStringLiteral("/p/%1.png").arg(i);
        PhotoViewerPage *page = f->open(urls, index, true, desktop ? kDesktop : kNarrow);
        // Keys are sent to the page as soon as it holds the focus, with no click needed first.
        QTRY_VERIFY(page->hasFocus());
        for (const QChar k : keys) {
            QTest::keyClick(page, k == u'L' ? Qt::Key_Left : Qt::Key_Right);
            // Lets each slide finish, so that "RR" counts as two separate steps.
            QTRY_VERIFY(!page->pager()->isAnimating());
        }
        QCOMPARE(page->counterText(), counter);
        // The page and its pager each keep an index, and they have to agree once the sliding is
        // over.
        QCOMPARE(page->pager()->currentIndex(), page->index());
        QCOMPARE(page->previousButton()->isVisible(), previous);
        QCOMPARE(page->nextButton()->isVisible(), next);
        // Pressing on at either end must not be taken as a wish to leave.
        QCOMPARE(f->pops, 0);
    }

    void arrowButtonsPageAndEscapeLeaves()
    {
        PhotoViewerPage *page = f->open({f->base + "/a.png", f->base + "/b.png"}, 0, false);
        // Without permission to save the button is never made, so it is null rather than hidden.
        QCOMPARE(page->saveButton(), nullptr);
        QVERIFY(page->copyButton()->isVisible());
        QTest::mouseClick(page->nextButton(), Qt::LeftButton);
        // Read before the animation is waited for: the counter changes when the step starts.
        QCOMPARE(page->counterText(), QStringLiteral("2/2"));
        QTRY_VERIFY(!page->pager()->isAnimating());
        QTest::mouseClick(page->previousButton(), Qt::LeftButton);
        QCOMPARE(page->counterText(), QStringLiteral("1/2"));
        // Focus stays with the page after a button, and a held key does not repeat.
        QTest::keyClick(page, Qt::Key_Right, {}, -1);
        // The event is built by hand because its last argument marks it as an auto-repeat. Had it
        // been obeyed, the page would have gone back to 1/2.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, {}, QString(), true);
        QApplication::sendEvent(page, &repeat);
        QTRY_VERIFY(!page->pager()->isAnimating());
        QCOMPARE(page->counterText(), QStringLiteral("2/2"));
        QTest::keyClick(page, Qt::Key_Escape);
        // Escape and the leave button use the same way out. The page survives the first because
        // pop only counts.
        QCOMPARE(f->pops, 1);
        QTest::mouseClick(page->leaveButton(), Qt::LeftButton);
        QCOMPARE(f->pops, 2);
    }

    // What the route hands over, read as the router and the desktop resolver read it.
    void routeArguments_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("canSave");
        // With no address there is still one page, not an empty viewer, and saving is on by
        // default.
        QTest::newRow("no url") << "/photo_viewer" << QVariant() << 1 << 0 << true;
        // Where both speak, the extra wins over the query.
        QTest::newRow("query false, extra true") << "/photo_viewer?url=a.png&canSave=false"
                                                 << QVariant(QVariantMap{{"canSave", true}}) << 1 << 0 << true;
        QTest::newRow("extra false") << "/photo_viewer?url=a.png" << QVariant(QVariantMap{{"canSave", false}}) << 1 << 0
                                     << false;
        // Only a real boolean true allows saving; the text "true" turns it off, which is stricter
        // than leaving the key out.
        QTest::newRow("extra text true") << "/photo_viewer?url=a.png" << QVariant(QVariantMap{{"canSave", "true"}}) << 1
                                         << 0 << false;
        QTest::newRow("query false alone") << "/photo_viewer?url=a.png&canSave=false" << QVariant() << 1 << 0 << false;
        QTest::newRow("string list and index")
            << "/photo_viewer" << QVariant(QVariantMap{{"urls", QStringList{"a", "b", "c"}}, {"index", 1}}) << 3 << 1
            << true;
        // Decoded data brings a plain variant list and a floating-point index; both are accepted,
        // and the list replaces the query's url.
        QTest::newRow("decoded list and index")
            << "/photo_viewer?url=z" << QVariant(QVariantMap{{"urls", QVariantList{"a", "b"}}, {"index", 1.0}}) << 2 << 1
            << true;
        // A list counts only together with an index. Without one the viewer falls back to the
        // single url, hence a count of 1 and not 2.
        QTest::newRow("list without index") << "/photo_viewer?url=z" << QVariant(QVariantMap{{"urls", QStringList{"a", "b"}}})
                                            << 1 << 0 << true;
    }
    void routeArguments()
    {
        QFETCH(QString, location);
        QFETCH(QVariant, extra);
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(bool, canSave);
        PhotoViewerPage *page = f->route(location, extra);
        QVERIFY(page);
        QCOMPARE(page->count(), count);
        QCOMPARE(page->index(), index);
        QCOMPARE(page->canSave(), canSave);
        QCOMPARE(page->saveButton() != nullptr, canSave);
    }

    void routeWithoutUrlIsOneFailedPage()
    {
        PhotoViewerPage *page = f->route(QStringLiteral("/photo_viewer"));
        QVERIFY(page);
        QCOMPARE(page->counterText(), QStringLiteral("1/1"));
        // The empty address fails on its own page, where the counter and buttons still work.
        QTRY_COMPARE(page->pager()->pageState(0), PageState::failed);
    }

    // Another user's path names a picture on the service, and is shown from there.
    void relativeAddressLoadsFromTheService()
    {
        f->serve(QStringLiteral("/pic/r.png"), testing::solidPng({30, 20}, Qt::magenta));
        // %2F in the query decodes to a slash, giving pic/r.png, which is then joined to the
        // service's base address.
        PhotoViewerPage *page = f->route(QStringLiteral("/photo_viewer?url=pic%2Fr.png"));
        QCOMPARE(page->currentUrl(), f->base + QStringLiteral("/pic/r.png"));
        QTRY_COMPARE(page->pager()->pageState(0), PageState::loaded);
        QCOMPARE(page->pager()->currentImage()->pixelColor(0, 0), QColor(Qt::magenta));
    }

    // A file on this machine is read only when an opener inside the client vouches for it.
    void localFilesOnlyFromOwnOpeners_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("vouch"); // 0 none, 1 string list, 2 decoded list
        QTest::addColumn<bool>("shown");
        QTest::newRow("query path") << "plain" << 0 << false;
        QTest::newRow("query file url") << "file" << 0 << false;
        QTest::newRow("decoded list cannot vouch") << "plain" << 2 << false;
        QTest::newRow("own opener") << "plain" << 1 << true;
        QTest::newRow("own opener, file url") << "file" << 1 << true;
    }
    void localFilesOnlyFromOwnOpeners()
    {
        QFETCH(QString, form);
        QFETCH(int, vouch);
        QFETCH(bool, shown);
        const QString path = f->dir.filePath(QStringLiteral("secret.png"));
        writeFile(path, testing::solidPng({8, 8}, Qt::red));
        // The same string is used as the picture's address and in ownFiles, so the two match in
        // either form.
        const QString address = form == QLatin1String("file") ? QStringLiteral("file://") + path : path;
        QVariantMap extra;
        // Vouching depends on the container's type. A QStringList is made by code in this process,
        // while decoded data yields a QVariantList, so a location or extra from outside cannot
        // name files to read.
        if (vouch == 1)
            extra.insert(QStringLiteral("ownFiles"), QStringList{address});
        if (vouch == 2)
            extra.insert(QStringLiteral("ownFiles"), QVariantList{address});
        // Encoding keeps the slashes and colon of the address from being read as part of the
        // location.
        const QString location = QStringLiteral("/photo_viewer?url=") + QString::fromUtf8(QUrl::toPercentEncoding(address));
        PhotoViewerPage *page = f->route(location, extra.isEmpty() ? QVariant() : QVariant(extra));
        // Refused and accepted files both settle, so one wait serves each row.
        QTRY_VERIFY(settled(*page));
        const std::optional<QImage> image = page->pager()->currentImage();
        QCOMPARE(image.has_value() && image->pixelColor(0, 0) == QColor(Qt::red), shown);
        if (!shown) {
            // A refused path is not passed over: it becomes an address on the service, which has
            // nothing there, and fails like any missing picture.
            QVERIFY(page->currentUrl().startsWith(f->base + QLatin1Char('/')));
            QCOMPARE(page->pager()->pageState(0), PageState::failed);
        }
    }

    // Every opener reaches the viewer through the registry with its pictures: each row is
    // the location and extra an opener builds, and the colours the viewer then shows.
    void openersReachTheViewer_data()
    {
        QTest::addColumn<QString>("opener");
        // One colour for each picture in viewing order; the list's length is also the expected
        // page count.
        QTest::addColumn<QStringList>("colours");
        QTest::newRow("group member avatar") << "group" << QStringList{"#ff0000"};
        QTest::newRow("chat avatar") << "avatar" << QStringList{"#ff0000"};
        QTest::newRow("chat pictures, narrow") << "gallery" << QStringList{"#ff0000", "#00ff00"};
        QTest::newRow("search, a web picture") << "search web" << QStringList{"#ff0000"};
        QTest::newRow("search, an own file") << "search own" << QStringList{"#00ff00"};
    }
    void openersReachTheViewer()
    {
        QFETCH(QString, opener);
        QFETCH(QStringList, colours);
        // Red always comes from the service and green from the disk, so a colour tells where a
        // picture was read from.
        f->serve(QStringLiteral("/w.png"), testing::solidPng({20, 20}, Qt::red));
        const QString web = f->base + QStringLiteral("/w.png");
        const QString own = f->dir.filePath(QStringLiteral("own.png"));
        writeFile(own, testing::solidPng({20, 20}, Qt::green));
        QString location = QStringLiteral("/photo_viewer");
        QVariant extra;
        if (opener == QLatin1String("group")) {
            // This opener hands over a location alone, and the extra stays empty.
            location = group_member_sync::viewerRoute(web);
        } else if (opener == QLatin1String("avatar")) {
            ChatBubbleRules::Gallery avatar;
            avatar.urls << web;
            extra = ChatBubbleRules::galleryExtra(avatar);
        } else if (opener == QLatin1String("gallery")) {
            // Builds the fields of a picture message; content is the JSON that names its source.
            const auto picture = [](const QString &id, bool isSelf, const QString &content) {
                MessageEntity m;
                m.messageId = id;
                m.isSelf = isSelf;
                m.sendId = isSelf ? QStringLiteral("7") : QStringLiteral("42");
                m.type = QStringLiteral("1");
                m.status = 1;
                m.content = content;
                return m;
            };
            // The rows come as m2, m1 and the expected colours are red, green, so the gallery
            // turns the order round and starts at m1. The own row also carries a url that is not
            // served: green proves that its local file was preferred.
            const QList<MessageEntity> rows = {
                picture(QStringLiteral("m2"), true, QStringLiteral(R"({"localPath":"%1","url":"upload/x.png"})").arg(own)),
                picture(QStringLiteral("m1"), false, QStringLiteral(R"({"url":"%1"})").arg(web)),
            };
            extra = ChatBubbleRules::galleryExtra(
                ChatBubbleRules::gallery(rows, QStringLiteral("m1"), {}, true, &MediaAddress::fileExists));
        } else {
            const QString address = opener.endsWith(QLatin1String("own")) ? own : web;
            const std::optional<QString> accepted = SearchRules::acceptedMediaSource(address, true);
            // Checked before the dereferences below, since a refused address gives an empty
            // optional.
            QVERIFY(accepted);
            location = RouteBuilder::build(location, {{QStringLiteral("url"), *accepted}});
            extra = SearchRules::viewerExtra(*accepted);
        }
        PhotoViewerPage *page = f->route(location, extra);
        QVERIFY(page);
        QCOMPARE(page->count(), colours.size());
        // The viewer has to start on page 0, because the first pass checks it without moving.
        for (int i = 0; i < colours.size(); ++i) {
            if (i > 0) {
                page->showNext();
                QTRY_VERIFY(!page->pager()->isAnimating());
            }
            QTRY_COMPARE(page->pager()->pageState(i), PageState::loaded);
            QCOMPARE(page->pager()->currentImage()->pixelColor(5, 5).name(), colours.at(i));
        }
    }

    // The desktop chat builds the viewer itself, in its dialog over the window.
    void desktopChatGalleryDialog()
    {
        f->serve(QStringLiteral("/d.png"), testing::solidPng({20, 20}, Qt::red));
        const QString own = f->dir.filePath(QStringLiteral("mine.png"));
        writeFile(own, testing::solidPng({20, 20}, Qt::green));
        f->window.resize(kDesktop);
        // The dialog stands over this window and takes its size from it, so the window is sized
        // and shown first.
        f->window.show();
        OverlayEntry *entry =
            ChatGalleryDialog::open(&f->window, {f->base + "/d.png", own}, 1, false, {own});
        QVERIFY(entry);
        auto *viewer = qobject_cast<PhotoViewerPage *>(entry->content());
        QVERIFY(viewer);
        QCOMPARE(viewer->size(), ChatGalleryDialog::sizeFor(kDesktop));
        QTRY_COMPARE(viewer->pager()->pageState(1), PageState::loaded);
        QCOMPARE(viewer->pager()->currentImage()->pixelColor(5, 5), QColor(Qt::green));
        QCOMPARE(viewer->counterText(), QStringLiteral("2/2"));
        QVERIFY(viewer->previousButton()->isVisible());
        QTest::keyClick(viewer, Qt::Key_Escape);
        // Closing may end with the layer gone or with the layer left empty, and either one is
        // accepted.
        QTRY_VERIFY(!OverlayLayer::find(&f->window) || !OverlayLayer::find(&f->window)->topEntry());
    }

    // A picture that cannot be decoded fails on its own page; its neighbours still show.
    void brokenAndHugePicturesFailAlone()
    {
        f->serve(QStringLiteral("/ok.png"), testing::solidPng({10, 10}, Qt::green));
        f->serve(QStringLiteral("/huge.bmp"), hugeBmpHeader());
        // A PNG's signature and header chunk take 33 bytes, so the first 30 hold no pixel data at
        // all.
        f->serve(QStringLiteral("/broken.png"), testing::solidPng({10, 10}, Qt::blue).left(30));
        PhotoViewerPage *page =
            f->open({f->base + "/huge.bmp", f->base + "/ok.png", f->base + "/broken.png"}, 1, true);
        QTRY_COMPARE(page->pager()->pageState(1), PageState::loaded);
        QTRY_COMPARE(page->pager()->pageState(0), PageState::failed);
        QTRY_COMPARE(page->pager()->pageState(2), PageState::failed);
    }

    void copyPutsThePictureAndAFileOnTheClipboard()
    {
        // Without this a picture left by another program or test could satisfy the checks below.
        QApplication::clipboard()->clear();
        f->serve(QStringLiteral("/c.png"), testing::solidPng({12, 9}, Qt::yellow));
        PhotoViewerPage *page = f->open({f->base + "/c.png"}, 0, false);
        QTest::mouseClick(page->copyButton(), Qt::LeftButton);
        // The first message appears within the click itself; the picture is fetched afterwards, so
        // the second one is waited for.
        QCOMPARE(toast(), QStringLiteral("正在复制图片..."));
        QTRY_COMPARE(toast(), QStringLiteral("已复制图片到剪贴板"));
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime && mime->hasImage());
        QCOMPARE(qvariant_cast<QImage>(mime->imageData()).size(), QSize(12, 9));
        // The clipboard also carries the picture as a local file, for programs that paste files
        // rather than images.
        QCOMPARE(mime->urls().size(), 1);
        QVERIFY(mime->urls().first().isLocalFile());
        QVERIFY(QFileInfo(mime->urls().first().toLocalFile()).fileName().startsWith(QStringLiteral("copy_img_")));

        // The service has no such picture. Opening this page also deletes the one before it.
        PhotoViewerPage *failing = f->open({f->base + "/none.png"}, 0, false);
        QTest::mouseClick(failing->copyButton(), Qt::LeftButton);
        QTRY_COMPARE(toast(), QStringLiteral("复制图片失败"));
    }

    // The desktop save: the dialog proposes a safe name, the file gets the served bytes.
    void desktopSaveWritesTheServedBytes_data()
    {
        QTest::addColumn<QString>("path");
        // A value ending in an underscore is a prefix, for a name the viewer makes up itself;
        // otherwise it is the whole proposed name.
        QTest::addColumn<QString>("proposed");
        QTest::newRow("named picture") << "/p/a.jpg" << "a.jpg";
        QTest::newRow("segment without a dot") << "/p/blob" << "orvane_image_";
        // The path decodes to /p/../../x.jpg. Only the last part may be proposed, or the name
        // could lead out of the folder the user picks.
        QTest::newRow("encoded climb") << "/p/..%2F..%2Fx.jpg" << "x.jpg";
    }
    void desktopSaveWritesTheServedBytes()
    {
        QFETCH(QString, path);
        QFETCH(QString, proposed);
        // The 5000 extra bytes after the PNG's end would be lost if the viewer decoded the picture
        // and encoded it again, so equality at the end proves that the served bytes were written.
        const QByteArray bytes = testing::solidPng({64, 48}, Qt::cyan) + QByteArray(5000, 'x');
        // The service matches decoded paths, so the handler is registered under the decoded form.
        // The 300 ms delay keeps the save running long enough to be seen.
        f->serve(QUrl::fromPercentEncoding(path.toUtf8()), bytes, 300);
        const QString chosen = f->dir.filePath(QStringLiteral("chosen.bin"));
        QStringList asked;
        // Stands in for the dialog: it notes title and name, then answers with the chosen path at
        // once.
        SavePathDialog::setAsk([&asked, chosen](QWidget *, QString title, QString name) -> QCoro::Task<QString> {
            asked << title << name;
            co_return chosen;
        });
        PhotoViewerPage *page = f->open({f->base + path}, 0, true);
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(page->isSaving());
        QVERIFY(page->savingSpinner()->isVisible());
        // A second press while saving opens nothing.
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(toast(), QStringLiteral("保存成功"));
        // One title and one name, so the dialog was asked once although the button was pressed
        // twice.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0), QStringLiteral("选择保存位置"));
        // A made-up name has a part that varies, so only its start and its .png ending are
        // compared.
        if (proposed.endsWith(u'_')) {
            QVERIFY(asked.at(1).startsWith(proposed));
            QVERIFY(asked.at(1).endsWith(QStringLiteral(".png")));
        } else {
            QCOMPARE(asked.at(1), proposed);
        }
        QCOMPARE(readAll(chosen), bytes);
        // The button must be usable again once the success message is out.
        QVERIFY(!page->isSaving());
        QVERIFY(!page->savingSpinner()->isVisible());
    }

    void desktopSaveFailures()
    {
        const QString chosen = f->dir.filePath(QStringLiteral("out.png"));
        int asks = 0;
        // The handler reads this by reference, so the test can turn later answers into a cancelled
        // dialog.
        QString answer = chosen;
        SavePathDialog::setAsk([&asks, &answer](QWidget *, QString, QString) -> QCoro::Task<QString> {
            ++asks;
            // A copy: g++ 12 moves from a captured reference named in co_return.
            co_return QString(answer);
        });
        PhotoViewerPage *missing = f->open({f->base + "/gone.png"}, 0, true);
        QTest::mouseClick(missing->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(toast(), QStringLiteral("保存失败: HTTP 404"));
        // A failed download must not leave an empty or partial file under the chosen name.
        QVERIFY(!QFileInfo::exists(chosen));
        QTRY_VERIFY(!missing->isSaving());

        // An own picture deleted since it was sent.
        const QString own = f->dir.filePath(QStringLiteral("sent.png"));
        writeFile(own, testing::solidPng({4, 4}, Qt::red));
        // The page is opened while the file still exists and the file is removed afterwards, so
        // the save meets the loss and not the opening.
        PhotoViewerPage *deleted = f->open({own}, 0, true, kDesktop, {own});
        QFile::remove(own);
        QTest::mouseClick(deleted->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(toast(), QStringLiteral("文件不存在，无法保存"));
        QVERIFY(!QFileInfo::exists(chosen));
        QVERIFY(!deleted->isSaving());
        QVERIFY(!deleted->savingSpinner()->isVisible());
        // The icon gives way to the spinner during a save, and has to come back after a failure
        // too.
        QVERIFY(!deleted->saveButton()->icon().isNull());

        // Cancelling says nothing and leaves the button ready.
        ToastUtil::show(QStringLiteral("-"));
        // An empty path is the dialog's answer for a cancel.
        answer.clear();
        QTest::mouseClick(deleted->saveButton(), Qt::LeftButton);
        // Three saves and three questions: the path is asked for even when the picture then turns
        // out to be missing.
        QTRY_COMPARE(asks, 3);
        QCOMPARE(toast(), QStringLiteral("-"));
        QVERIFY(!deleted->isSaving());
    }

    // An own local picture is copied whole into the chosen file.
    void desktopSaveCopiesAnOwnFile()
    {
        const QString own = f->dir.filePath(QStringLiteral("mine.png"));
        const QByteArray bytes = testing::solidPng({20, 20}, Qt::darkGreen);
        writeFile(own, bytes);
        const QString chosen = f->dir.filePath(QStringLiteral("copy.png"));
        QString proposed;
        SavePathDialog::setAsk([&proposed, chosen](QWidget *, QString, QString name) -> QCoro::Task<QString> {
            proposed = name;
            co_return chosen;
        });
        PhotoViewerPage *page = f->open({QStringLiteral("file://") + own}, 0, true, kDesktop, {QStringLiteral("file://") + own});
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(toast(), QStringLiteral("保存成功"));
        QCOMPARE(proposed, QStringLiteral("mine.png"));
        QCOMPARE(readAll(chosen), bytes);
    }

    // Narrow windows save into the gallery after the permission flow.
    void narrowSaveGoesToTheGallery_data()
    {
        // Statuses travel as ints, which the data table can hold without a registered type, and
        // are cast back in the test.
        QTest::addColumn<int>("photos");
        QTest::addColumn<int>("storageRequest");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("saved");
        // A limited grant is refused outright: nobody is asked, and the granted storage in this
        // row is never reached.
        QTest::newRow("limited grant") << int(Status::limited) << int(Status::granted)
                                       << QStringLiteral("没有保存图片的权限") << false;
        // Here photos are asked for and denied, then storage is asked for and granted, which is
        // enough to save. That makes the two requests counted below.
        QTest::newRow("photos denied, storage granted")
            << int(Status::denied) << int(Status::granted) << QStringLiteral("保存成功") << true;
    }
    void narrowSaveGoesToTheGallery()
    {
        QFETCH(int, photos);
        QFETCH(int, storageRequest);
        QFETCH(QString, toast);
        QFETCH(bool, saved);
        int requests = 0;
        MediaPermissions::setBackend(
            {[photos](MediaPermissions::Kind) { return Status(photos); },
             [&requests, storageRequest](MediaPermissions::Kind k) -> QCoro::Task<Status> {
                 ++requests;
                 co_return k == MediaPermissions::Kind::storage ? Status(storageRequest) : Status::denied;
             }});
        // Narrow saves must bypass the path dialog; the handler records a call and answers with a
        // cancel.
        bool dialogAsked = false;
        SavePathDialog::setAsk([&dialogAsked](QWidget *, QString, QString) -> QCoro::Task<QString> {
            dialogAsked = true;
            co_return QString();
        });
        const QByteArray bytes = testing::solidPng({16, 16}, Qt::darkBlue);
        f->serve(QStringLiteral("/n.png"), bytes);
        PhotoViewerPage *page = f->open({f->base + "/n.png"}, 0, true, kNarrow);
        // Taken before the click, because showing the picture already costs requests. A refused
        // save may not add one.
        const int before = int(f->service.requests().size());
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        // The fetched column hides the helper of the same name, hence the leading colons.
        QTRY_COMPARE(::toast(), toast);
        QVERIFY(!dialogAsked);
        const QStringList files = QDir(PhotoGallery::folder()).entryList(QDir::Files);
        QCOMPARE(files.size(), saved ? 1 : 0);
        if (saved) {
            QVERIFY(files.first().startsWith(QStringLiteral("orvane_image_")));
            // As with the desktop save, the file holds what was served and not a new encoding.
            QCOMPARE(readAll(QDir(PhotoGallery::folder()).filePath(files.first())), bytes);
            QCOMPARE(requests, 2);
        } else {
            QCOMPARE(requests, 0);
            QCOMPARE(int(f->service.requests().size()), before);
        }
        QTRY_VERIFY(!page->isSaving());
    }

    // A save that ends after the viewer closed still answers, and touches nothing of it.
    void saveOutlivesTheViewer()
    {
        // The 200 ms delay leaves time to close the viewer while the save is under way.
        f->serve(QStringLiteral("/late.png"), testing::solidPng({8, 8}, Qt::gray), 200);
        const QString chosen = f->dir.filePath(QStringLiteral("late.png"));
        SavePathDialog::setAsk([chosen](QWidget *, QString, QString) -> QCoro::Task<QString> { co_return chosen; });
        // The QPointer turns null when the page dies, so the test holds no dangling pointer.
        QPointer<PhotoViewerPage> page = f->open({f->base + "/late.png"}, 0, true);
        QTest::mouseClick(page->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(page->isSaving());
        // Deleted at once, not through the event loop, so the save resumes with no page left and
        // must not touch the button or spinner.
        delete page.data();
        // The message still appears because toasts belong to the window.
        QTRY_COMPARE(toast(), QStringLiteral("保存成功"));
        QVERIFY(QFileInfo::exists(chosen));
    }

    // For a person to look at, in each theme: the counter with both arrows, a zoomed page, a save under way.
    void screenshots()
    {
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            // The 400 ms delay holds the save open long enough for the last screenshot to catch
            // the spinner.
            for (const char *name : {"/s/1.png", "/s/2.png", "/s/3.png"})
                f->serve(QString::fromLatin1(name), testing::solidPng({640, 420}, QColor(0x3b, 0x8e, 0xd9)), 400);
            const QString chosen = f->dir.filePath(QStringLiteral("shot-%1.png").arg(theme));
            SavePathDialog::setAsk([chosen](QWidget *, QString, QString) -> QCoro::Task<QString> { co_return chosen; });
            PhotoViewerPage *page = f->open({f->base + "/s/1.png", f->base + "/s/2.png", f->base + "/s/3.png"}, 1, true);
            QTRY_COMPARE(page->pager()->pageState(1), PageState::loaded);
            QVERIFY(testing::saveScreenshot(f->window, QStringLiteral("photo_viewer_counter_") + theme));
            // Three steps of 1.2 make about 1.73 times the fitted scale, unless the upper limit
            // stops it sooner.
            for (int i = 0; i < 3; ++i)
                page->pager()->zoomAt(1.2, QPointF(300, 300));
            QVERIFY(page->pager()->scale() > page->pager()->scaleRange().min);
            QVERIFY(testing::saveScreenshot(f->window, QStringLiteral("photo_viewer_zoomed_") + theme));
            QTest::mouseClick(page->saveButton(), Qt::LeftButton);
            QTRY_VERIFY(page->isSaving());
            QVERIFY(testing::saveScreenshot(f->window, QStringLiteral("photo_viewer_saving_") + theme));
            // The save has to end before the next round, whose open() deletes this page and whose
            // handler replaces this one.
            QTRY_COMPARE(toast(), QStringLiteral("保存成功"));
        }
        // The theme is set on the application and the Fixture does not restore it, so it is put
        // back by hand.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

private:
    // Rebuilt by init() and dropped by cleanup(), which also deletes the window and the pages in
    // it.
    std::unique_ptr<Fixture> f;
};

QTEST_MAIN(TestPhotoViewerPage)
#include "test_photo_viewer_page.moc"
