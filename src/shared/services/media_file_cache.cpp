/*
 * Maps an address to a file name by hashing its text, serves that file when it is there and
 * otherwise downloads it beside its final name. The map of running downloads lets later askers
 * join by sharing one record, which carries the outcome and signals its end. The download
 * coroutine holds copies of what it needs and a guarded pointer to the cache. When it ends it
 * fills the record, lets the cache drop its entry and trim the folder, and then wakes the askers.
 */
#include "shared/services/media_file_cache.h"

#include "core/common/debug_print.h"
#include "core/common/signal_wait.h"
#include "core/common/web_address.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

// One download of one address; every asker waits for the same one. Shared by the
// askers and the download, so it outlives the cache.
class MediaFileDownload final : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    QString path;  // set when the file is in place
    QString error; // set when it is not

signals:
    void done();
};

namespace {

const QString kNotWeb = QStringLiteral("只能下载网络地址");
const QString kNotWritten = QStringLiteral("无法写入文件");
const QString kEmpty = QStringLiteral("文件为空");
const QString kPartialSuffix = QStringLiteral(".part");
// A partial file nobody has written to for this long was left by a download that died with
// its program; a live one, perhaps of another window of the program, writes far more often.
constexpr qint64 kAbandonedPartialSeconds = 3600;

MediaFileCache *&installed()
{
    static MediaFileCache *cache = nullptr;
    return cache;
}

// The query plays no part: "/v/Clip.MP4?x=1" gives ".mp4". A segment without a dot, or with an
// ending such as "mp4-old", gives none.
QString extensionOf(const QUrl &url)
{
    const QString segment = url.path(QUrl::FullyDecoded).section(u'/', -1);
    const qsizetype dot = segment.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    const QString ext = segment.mid(dot + 1).toLower();
    if (ext.isEmpty() || ext.size() > 8)
        return {};
    for (const QChar c : ext) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return {};
    }
    const QString dotted = QStringLiteral(".") + ext;
    // No launcher name, even in a folder nobody opens by hand.
    if (FileDownloadUtil::isLaunchable(QStringLiteral("media") + dotted))
        return {};
    return dotted;
}

// Only names this cache writes count towards its bound or are ever removed.
bool isCacheName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}(\\.[a-z0-9]{1,8})?$"));
    return pattern.match(name).hasMatch();
}

// Replaces an older copy in one step (another window of the program may have made it).
bool moveInPlace(const QString &from, const QString &to)
{
    // QFile::rename refuses an existing target, so the standard library's rename is used; its
    // error_code form reports failure without throwing.
    std::error_code failure;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            failure);
    return !failure;
}

} // namespace

MediaFileCache::MediaFileCache(QString folder, qint64 maxFileBytes, qint64 maxTotalBytes, QObject *parent)
    : QObject(parent)
    , _folder(std::move(folder))
    , _maxFileBytes(maxFileBytes)
    , _maxTotalBytes(maxTotalBytes)
{
}

MediaFileCache::~MediaFileCache() = default;

MediaFileCache &MediaFileCache::instance()
{
    if (MediaFileCache *cache = installed())
        return *cache;
    static MediaFileCache shared(defaultFolder());
    return shared;
}

void MediaFileCache::installInstance(MediaFileCache *cache)
{
    // The pointer is borrowed and the destructor does not clear it: pass nullptr before the
    // installed cache dies.
    installed() = cache;
}

QString MediaFileCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/media");
}

std::optional<QString> MediaFileCache::fileNameFor(const QString &url)
{
    const QUrl address(url);
    if (!isWebUrl(address))
        return std::nullopt;
    // Hashes the text as given, so two spellings of one address make two files. With ".mp4" the
    // name has 64 + 4 = 68 characters.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash) + extensionOf(address);
}

std::optional<QString> MediaFileCache::cachedFile(const QString &url)
{
    const std::optional<QString> name = fileNameFor(url);
    if (!name)
        return std::nullopt;
    const QString path = QDir(_folder).filePath(*name);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0)
        return std::nullopt;
    // The modification time is the use time that eviction orders by.
    QFile file(path);
    // A failed time update is ignored: the file is still a hit, just older in the eviction order.
    if (file.open(QIODevice::ReadOnly))
        (void)file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return path;
}

void MediaFileCache::downloadInBackground(const QString &url)
{
    const std::optional<QString> name = fileNameFor(url);
    if (!name) {
        debugPrint(QStringLiteral("⚠️ media cache: not a web address"));
        return;
    }
    // The map is asked first, so cachedFile() does not mark an older copy as used while its
    // address is being fetched.
    if (_inFlight.contains(url) || cachedFile(url))
        return;
    (void)_start(url, *name);
}

QCoro::Task<QString> MediaFileCache::getOrDownload(QString url)
{
    const std::optional<QString> name = fileNameFor(url);
    if (!name)
        throw FileDownloadUtil::Error(kNotWeb.toStdString());
    const std::optional<QString> hit = cachedFile(url);
    if (hit)
        co_return *hit;
    // The download may already be over here, with done() emitted; waiting for it then would miss
    // the signal.
    const std::shared_ptr<MediaFileDownload> flight = _start(url, *name);
    // Nothing of this cache is touched after the wait: it may be gone by then.
    if (!flight->finished)
        (void)co_await waitForSignal(flight.get(), &MediaFileDownload::done);
    if (!flight->finished || !flight->error.isEmpty()) {
        const QString why = flight->error.isEmpty() ? kNotWritten : flight->error;
        throw FileDownloadUtil::Error(why.toStdString());
    }
    const QString path = flight->path;
    co_return path;
}

std::shared_ptr<MediaFileDownload> MediaFileCache::_start(const QString &url, const QString &name)
{
    if (std::shared_ptr<MediaFileDownload> running = _inFlight.value(url))
        return running;
    auto flight = std::make_shared<MediaFileDownload>();
    // Must come before _download(): when that ends without suspending, _finished() removes the
    // entry, and a later insert would leave a dead one for later askers to join.
    _inFlight.insert(url, flight);
    // Detached: it ends on its own, and may end before this returns.
    [[maybe_unused]] auto task = _download(QPointer<MediaFileCache>(this), url, _folder, name, _maxFileBytes, flight);
    return flight;
}

QCoro::Task<> MediaFileCache::_download(QPointer<MediaFileCache> self, QString url, QString folder, QString name,
                                        qint64 maxBytes, std::shared_ptr<MediaFileDownload> flight)
{
    const QString target = QDir(folder).filePath(name);
    const QString partial = target + kPartialSuffix;
    QString error;
    if (!QDir().mkpath(folder)) {
        error = kNotWritten;
    } else {
        const QUrl address(url);
        try {
            co_await FileDownloadUtil::download(address, partial, maxBytes);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = kNotWritten;
        }
        // An empty body would be renamed into place, yet cachedFile() would go on treating it as a
        // miss.
        if (error.isEmpty() && QFileInfo(partial).size() <= 0)
            error = kEmpty;
        if (error.isEmpty() && !moveInPlace(partial, target))
            error = kNotWritten;
        if (!error.isEmpty())
            QFile::remove(partial);
    }
    flight->finished = true;
    if (error.isEmpty())
        flight->path = target;
    else
        flight->error = error;
    // The failure texts never carry the address, which may hold tokens.
    if (!error.isEmpty())
        debugPrint(QStringLiteral("⚠️ media download failed: %1").arg(error));
    // Comes before done(): an asker that wakes and tries again after a failure then starts a new
    // download instead of joining this one. The guard is null when the cache died during the
    // transfer.
    if (self)
        self->_finished(url, name, error.isEmpty());
    emit flight->done();
}

void MediaFileCache::_finished(const QString &url, const QString &name, bool ok)
{
    _inFlight.remove(url);
    if (ok)
        _evictBeside(name);
}

// Sweeps stale partials, then removes the oldest files until the bound holds. With a bound of 10
// and files of 3, 4 and 5, oldest first, the total of 12 drops to 9 after one removal. The folder
// may stay over the bound when what is left is kept, busy or cannot be removed.
void MediaFileCache::_evictBeside(const QString &keptName)
{
    struct Entry {
        QString name;
        qint64 size;
        QDateTime used;
    };
    // Files of running downloads are spared, partial or older copy. The one just finished has left
    // the map, hence keptName.
    QSet<QString> busy;
    for (auto it = _inFlight.cbegin(); it != _inFlight.cend(); ++it) {
        const std::optional<QString> name = fileNameFor(it.key());
        if (name)
            busy.insert(*name);
    }
    QList<Entry> entries;
    qint64 total = 0;
    const QDir dir(_folder);
    const QFileInfoList infos = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QFileInfo &info : infos) {
        const QString name = info.fileName();
        // Tested ahead of isCacheName(): 64 hex digits plus ".part", the partial of a name without
        // extension, would match that pattern and be counted as a whole file.
        if (name.endsWith(kPartialSuffix)) {
            const QString finalName = name.chopped(kPartialSuffix.size());
            if (isCacheName(finalName) && !busy.contains(finalName)
                && info.lastModified().secsTo(now) > kAbandonedPartialSeconds)
                QFile::remove(info.filePath());
            continue;
        }
        if (!isCacheName(name))
            continue;
        total += info.size();
        entries.append({info.fileName(), info.size(), info.lastModified()});
    }
    if (total <= _maxTotalBytes)
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.used != b.used ? a.used < b.used : a.name < b.name;
    });
    for (const Entry &entry : entries) {
        if (total <= _maxTotalBytes)
            break;
        if (entry.name == keptName || busy.contains(entry.name))
            continue;
        // Subtracts just what really went, so a file that resists removal makes the loop go on to
        // the next.
        if (QFile::remove(dir.filePath(entry.name)))
            total -= entry.size;
    }
}

#include "media_file_cache.moc"
