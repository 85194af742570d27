/*
 * Runs a MediaFileCache against a FakeService and checks the files it leaves and the requests it
 * makes. init() gives each test a new temporary folder and service; folder() names a subfolder in
 * it that does not exist yet, and address() turns a path into the service's URL. Downloads start
 * either with getOrDownload(), whose result is awaited, or with downloadInBackground(), whose end
 * is seen through isDownloading() or cachedFile(). Tests then compare the folder's whole listing
 * and the request count, so a leftover partial file or a second request shows up.
 */
#include "shared/services/file_download_util.h"
#include "shared/services/media_file_cache.h"

#include "support/fake_service.h"
#include "support/wait_for.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A file that cannot be opened reads as empty, so the tests compare against bodies that are not
// empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in the folder, hidden and partial files included.
QStringList filesIn(const QString &folder)
{
    // QDir sorts by name unless told otherwise, and the list comparisons rely on that order; a
    // missing folder gives an empty list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Backdates a file. The modification time stands for the last use here, and setFileTime() needs
// the file open, though not for writing.
bool setUsed(const QString &path, const QDateTime &when)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

FakeService::Handler serving(const QByteArray &body, int delayMs = 0)
{
    // Captures by value, since the service calls the handler after serving() has returned.
    return [body, delayMs](const FakeRequest &) {
        const FakeResponse response = FakeResponse::text(body, "video/mp4");
        return delayMs > 0 ? response.withDelay(delayMs) : response;
    };
}

} // namespace

class TestMediaFileCache : public QObject {
    Q_OBJECT
private slots:
    // Test mode moves the standard paths to separate places, so the default cache does not point
    // into the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _service = std::make_unique<FakeService>();
        QVERIFY(_service->isListening());
    }
    void cleanup()
    {
        // A failed check returns from the test at once and may leave a pointer to a local cache
        // installed; cleanup() still runs and takes it out.
        MediaFileCache::installInstance(nullptr);
        _service.reset();
        _dir.reset();
    }

    void defaultInstanceLivesInTheCacheLocation()
    {
        QCOMPARE(MediaFileCache::instance().folder(),
                 QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/media"));
        MediaFileCache mine(folder());
        MediaFileCache::installInstance(&mine);
        QCOMPARE(&MediaFileCache::instance(), &mine);
        MediaFileCache::installInstance(nullptr);
        QVERIFY(&MediaFileCache::instance() != &mine);
    }

    // The folder appears with the first download; the file holds the bytes served, and
    // every later ask is answered from it.
    void downloadedFileIsServedFromTheCache()
    {
        const QByteArray body = QByteArray(5000, 'v') + "end";
        _service->on("GET", QStringLiteral("/v/clip.mp4"), serving(body));
        MediaFileCache cache(folder());
        const QString url = address(QStringLiteral("/v/clip.mp4"));
        QVERIFY(!cache.cachedFile(url));
        QVERIFY(!QFileInfo::exists(folder()));

        const QString path = testing::waitFor(cache.getOrDownload(url));
        QCOMPARE(QFileInfo(path).fileName(), sha256Hex(url) + QStringLiteral(".mp4"));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder()).absoluteFilePath());
        QCOMPARE(readAll(path), body);
        QCOMPARE(cache.cachedFile(url), std::optional<QString>(path));
        QCOMPARE(testing::waitFor(cache.getOrDownload(url)), path);
        cache.downloadInBackground(url);
        // False straight after the call, with no event loop turn between: the cached file kept a
        // download from starting at all.
        QVERIFY(!cache.isDownloading(url));
        QCOMPARE(_service->requestCount(QStringLiteral("/v/clip.mp4")), 1);
        // One name in the listing also shows that no partial file stayed behind.
        QCOMPARE(filesIn(folder()), QStringList{QFileInfo(path).fileName()});

        // Another cache object on the same folder (the next start) finds it too.
        MediaFileCache next(folder());
        QCOMPARE(next.cachedFile(url), std::optional<QString>(path));
    }

    // Background and immediate askers of one address share one request and one file.
    void oneDownloadPerAddress()
    {
        const QByteArray body(3000, 'x');
        // The 150 ms delay keeps the request open while the other askers join it.
        _service->on("GET", QStringLiteral("/slow.mp4"), serving(body, 150));
        _service->on("GET", QStringLiteral("/other.mp4"), serving("other", 150));
        MediaFileCache cache(folder());
        const QString url = address(QStringLiteral("/slow.mp4"));
        const QString other = address(QStringLiteral("/other.mp4"));

        cache.downloadInBackground(url);
        QVERIFY(cache.isDownloading(url));
        QVERIFY(!cache.cachedFile(url));
        auto first = cache.getOrDownload(url);
        auto second = cache.getOrDownload(url);
        cache.downloadInBackground(url);
        cache.downloadInBackground(other);
        QVERIFY(cache.isDownloading(other));

        const QString a = testing::waitFor(std::move(first));
        const QString b = testing::waitFor(std::move(second));
        QCOMPARE(a, b);
        QCOMPARE(readAll(a), body);
        QVERIFY(!cache.isDownloading(url));
        QCOMPARE(_service->requestCount(QStringLiteral("/slow.mp4")), 1);
        // Nobody awaits this download, so its end is watched from outside.
        TURN_VERIFY(!cache.isDownloading(other));
        QCOMPARE(_service->requestCount(QStringLiteral("/other.mp4")), 1);
        QCOMPARE(readAll(*cache.cachedFile(other)), QByteArray("other"));
    }

    // A failed download, in the background or awaited, leaves nothing that looks cached,
    // and the next ask tries again.
    void failedDownloadLeavesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("error");
        QTest::newRow("not found") << 404 << QByteArray("gone") << false << QStringLiteral("HTTP 404");
        QTest::newRow("server error") << 500 << QByteArray("oops") << false << QStringLiteral("HTTP 500");
        QTest::newRow("over the cap") << 200 << QByteArray(kCap + 1, 'b') << false
                                      << QStringLiteral("文件超过大小上限");
        // The handler drops the link for this row and ignores status and body.
        QTest::newRow("dropped connection") << 200 << QByteArray() << true << QStringLiteral("网络错误");
        QTest::newRow("empty body") << 200 << QByteArray() << false << QStringLiteral("文件为空");
    }
    void failedDownloadLeavesNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(QString, error);
        const QString path = QStringLiteral("/bad.mp4");
        _service->on("GET", path, [=](const FakeRequest &) {
            return drop ? FakeResponse::drop() : FakeResponse::text(body, "video/mp4", status);
        });
        // The total bound of 100 times the cap is far out of reach, so it is the per-file cap that
        // refuses the body of 2049 bytes.
        MediaFileCache cache(folder(), kCap, 100 * kCap);
        const QString url = address(path);

        // Qt sends a GET again once when the link closes before any answer: count at least.
        cache.downloadInBackground(url);
        TURN_VERIFY(!cache.isDownloading(url));
        const int afterBackground = _service->requestCount(path);
        QVERIFY(afterBackground >= 1);
        QCOMPARE(filesIn(folder()), QStringList());
        QVERIFY(!cache.cachedFile(url));

        // Stays empty when nothing is thrown, and an empty text fails the startsWith() below, so a
        // missing exception is caught too.
        QString thrown;
        try {
            (void)testing::waitFor(cache.getOrDownload(url));
        } catch (const FileDownloadUtil::Error &e) {
            thrown = QString::fromUtf8(e.what());
        }
        QVERIFY2(thrown.startsWith(error), qPrintable(thrown));
        QCOMPARE(filesIn(folder()), QStringList());
        QVERIFY(!cache.cachedFile(url));
        QVERIFY(!cache.isDownloading(url));
        const int afterAwaited = _service->requestCount(path);
        QVERIFY(afterAwaited > afterBackground);

        // Registering the path again replaces its handler. Exactly one more request shows that the
        // failure was not remembered.
        _service->on("GET", path, serving("fixed"));
        QCOMPARE(readAll(testing::waitFor(cache.getOrDownload(url))), QByteArray("fixed"));
        QCOMPARE(_service->requestCount(path), afterAwaited + 1);
    }

    // The name is a hash of the address plus an extension from the path. Kept extensions are up to
    // eight ASCII letters or digits, put in lower case; otherwise the name goes without one, and
    // the address is still accepted.
    void fileNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::newRow("video") << "/v/a.mp4" << ".mp4";
        QTest::newRow("upper case") << "/a.MOV" << ".mov";
        QTest::newRow("last dot wins") << "/a.tar.gz" << ".gz";
        QTest::newRow("query and fragment ignored") << "/a.webm?name=x.exe#t=1.sh" << ".webm";
        QTest::newRow("eight characters") << "/a.abcdefgh" << ".abcdefgh";
        QTest::newRow("nine characters") << "/a.abcdefghi" << "";
        QTest::newRow("no dot") << "/video" << "";
        QTest::newRow("no path") << "" << "";
        QTest::newRow("trailing dot") << "/a." << "";
        QTest::newRow("directory") << "/a.mp4/" << "";
        QTest::newRow("encoded separator") << "/a.mp4%2Fclip" << "";
        QTest::newRow("punctuation") << "/a.mp-4" << "";
        QTest::newRow("encoded control") << "/a.mp%0A4" << "";
        QTest::newRow("encoded nul") << "/a.mp4%00" << "";
        QTest::newRow("not ascii") << "/a.%D0%BC%D0%BF4" << "";
        // These two fit the form and are still refused; SH shows that the case of the letters does
        // not matter.
        QTest::newRow("launcher") << "/a.desktop" << "";
        QTest::newRow("script") << "/a.SH" << "";
    }
    void fileNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, extension);
        const QString url = QStringLiteral("https://media.example.test") + path;
        const std::optional<QString> name = MediaFileCache::fileNameFor(url);
        QVERIFY(name);
        QCOMPARE(*name, sha256Hex(url) + extension);
        QCOMPARE(MediaFileCache::fileNameFor(url), name);
        // The query has no part in the extension but does count in the hash, so each version of an
        // address gets its own file.
        QVERIFY(MediaFileCache::fileNameFor(url + QStringLiteral("?v=2")) != name);
    }

    // Nothing but a web address is read, fetched or named: never a file on this machine.
    void onlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file url") << "file:///etc/passwd";
        QTest::newRow("bare absolute path") << "/etc/passwd";
        QTest::newRow("bare relative path") << "etc/passwd.mp4";
        QTest::newRow("other scheme") << "ftp://media.example.test/a.mp4";
        QTest::newRow("no host") << "https:///a.mp4";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("empty") << "";
    }
    void onlyWebAddresses()
    {
        QFETCH(QString, url);
        // A file where a careless cache might look for one.
        QVERIFY(QDir().mkpath(folder()));
        // Carries the very name that a hash of this address with .mp4 would give, so a cache that
        // hashed first and checked the scheme later would find it.
        QFile planted(QDir(folder()).filePath(sha256Hex(url) + QStringLiteral(".mp4")));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("local");
        planted.close();
        MediaFileCache cache(folder());

        QVERIFY(!MediaFileCache::fileNameFor(url));
        QVERIFY(!cache.cachedFile(url));
        cache.downloadInBackground(url);
        QVERIFY(!cache.isDownloading(url));
        QVERIFY_THROWS_EXCEPTION(FileDownloadUtil::Error, (void)testing::waitFor(cache.getOrDownload(url)));
        QCOMPARE(_service->requestCount(), 0);
        // The planted file is the one left: not removed, and nothing added.
        QCOMPARE(filesIn(folder()).size(), 1);
    }

    // Over the bound, the least recently used files go first; a file just used or just
    // added stays, and files the cache did not write are never counted or removed.
    void leastRecentlyUsedFilesAreEvicted()
    {
        for (const char *name : {"/a.mp4", "/b.mp4", "/c.mp4", "/d.mp4"})
            _service->on("GET", QString::fromLatin1(name), serving(QByteArray(1000, name[1])));
        _service->on("GET", QStringLiteral("/big.mp4"), serving(QByteArray(3500, 'B')));
        // Up to 4000 bytes for one file and 3000 for the folder: the first three files fill it
        // exactly, and big.mp4 at 3500 passes the first limit but not the second.
        MediaFileCache cache(folder(), 4000, 3000);
        const auto url = [this](const char *name) { return address(QString::fromLatin1(name)); };

        const QDateTime now = QDateTime::currentDateTimeUtc();
        int hoursAgo = 4;
        for (const char *name : {"/a.mp4", "/b.mp4", "/c.mp4"}) {
            const QString path = testing::waitFor(cache.getOrDownload(url(name)));
            // hoursAgo steps down after each use, so a was used 4 hours ago, b 3 and c 2. Without
            // this the downloads would lie too close together to order reliably.
            QVERIFY(setUsed(path, now.addSecs(-3600 * hoursAgo--)));
        }
        // Larger than the whole bound and a day old, it would be the first to go if the cache
        // counted it.
        QFile foreign(QDir(folder()).filePath(QStringLiteral("notes.txt")));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write(QByteArray(5000, 'n'));
        foreign.close();
        QVERIFY(setUsed(foreign.fileName(), now.addSecs(-3600 * 24)));
        QVERIFY(cache.cachedFile(url("/a.mp4"))); // the oldest, used again

        // The folder reaches 4000 bytes, so one file must go. The lookup above renewed a, which
        // leaves b as the oldest, and removing it brings the sum back to 3000.
        const QString d = testing::waitFor(cache.getOrDownload(url("/d.mp4")));
        QVERIFY(cache.cachedFile(url("/a.mp4")));
        QVERIFY(!cache.cachedFile(url("/b.mp4")));
        QVERIFY(cache.cachedFile(url("/c.mp4")));
        QVERIFY(QFileInfo::exists(d));
        QVERIFY(foreign.exists());

        // Alone over the bound: everything else goes, the new file stays.
        const QString big = testing::waitFor(cache.getOrDownload(url("/big.mp4")));
        // Hex digits sort before the n of notes.txt, so the order of this list is fixed.
        QCOMPARE(filesIn(folder()), QStringList({QFileInfo(big).fileName(), QStringLiteral("notes.txt")}));
    }

    // A partial file a dead download left is cleared once it has lain untouched for an hour;
    // a fresh one, perhaps another window's download, and files of others stay.
    void abandonedPartialFilesAreCleared()
    {
        _service->on("GET", QStringLiteral("/new.mp4"), serving("new video"));
        QVERIFY(QDir().mkpath(folder()));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString stale = sha256Hex(QStringLiteral("stale")) + QStringLiteral(".mp4.part");
        const QString fresh = sha256Hex(QStringLiteral("fresh")) + QStringLiteral(".mp4.part");
        // Two hours is past the one-hour limit and 60 seconds is not. notes.part is old enough but
        // does not have the hash form of the cache's names, so it counts as somebody else's.
        for (const auto &[name, age] : {std::pair{stale, 7200}, {fresh, 60}, {QStringLiteral("notes.part"), 7200}}) {
            QFile f(QDir(folder()).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("half");
            f.close();
            QVERIFY(setUsed(f.fileName(), now.addSecs(-age)));
        }
        MediaFileCache cache(folder());
        const QString path = testing::waitFor(cache.getOrDownload(address(QStringLiteral("/new.mp4"))));
        QStringList expected{QFileInfo(path).fileName(), fresh, QStringLiteral("notes.part")};
        // The order of two hashes is not known beforehand, so the expected list is sorted like the
        // listing.
        expected.sort();
        QCOMPARE(filesIn(folder()), expected);
    }

    // Downloads outlive the cache object: a waiter still gets its answer, the finished
    // file still lands where the next cache finds it, and nothing touches the gone cache.
    void cacheDestroyedWhileDownloading()
    {
        _service->on("GET", QStringLiteral("/late.mp4"), serving("late video", 200));
        _service->on("GET", QStringLiteral("/lost.mp4"),
                     [](const FakeRequest &) { return FakeResponse::empty(404).withDelay(200); });
        _service->on("GET", QStringLiteral("/quiet.mp4"), serving("quiet video", 200));
        const QString late = address(QStringLiteral("/late.mp4"));
        const QString lost = address(QStringLiteral("/lost.mp4"));
        const QString quiet = address(QStringLiteral("/quiet.mp4"));
        auto cache = std::make_unique<MediaFileCache>(folder(), kCap, 2 * kCap);
        cache->downloadInBackground(late);
        cache->downloadInBackground(lost);
        cache->downloadInBackground(quiet);
        auto lateWaiter = cache->getOrDownload(late);
        auto lostWaiter = cache->getOrDownload(lost);
        // The answers are 200 ms away, so all three downloads are still running when the cache
        // goes.
        cache.reset();

        const QString path = testing::waitFor(std::move(lateWaiter));
        QCOMPARE(readAll(path), QByteArray("late video"));
        QVERIFY_THROWS_EXCEPTION(FileDownloadUtil::Error, (void)testing::waitFor(std::move(lostWaiter)));
        MediaFileCache next(folder());
        // Nobody holds a task for quiet; that it finished shows in a new cache on the same folder.
        TURN_VERIFY(next.cachedFile(quiet));
        QCOMPARE(next.cachedFile(late), std::optional<QString>(path));
        QVERIFY(!next.cachedFile(lost));
        // One request per address: the waiters shared the background downloads, and looking things
        // up in next fetched nothing.
        QCOMPARE(_service->requestCount(), 3);
        // These are late and quiet; nothing of lost stays, not even a partial file.
        TURN_COMPARE(filesIn(folder()).size(), 2);
    }

private:
    static constexpr int kCap = 2048;

    // Left uncreated, so tests can see when the cache makes it; those that plant files before any
    // download call mkpath() first.
    [[nodiscard]] QString folder() const { return _dir->filePath(QStringLiteral("media")); }
    [[nodiscard]] QString address(const QString &path) const { return _service->httpUrl().toString() + path; }

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<FakeService> _service;
};

QTEST_GUILESS_MAIN(TestMediaFileCache)
#include "test_media_file_cache.moc"
