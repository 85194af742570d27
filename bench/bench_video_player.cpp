// The video player page from constructing and showing it, as its own window, to its first
// frame drawn (framesShown() > 0). Two figures:
//  - the user's own 10-minute clip against their own 2-second clip (goal: at most 1.5 times);
//  - the 2-second clip by web address, from the media cache against streamed from the
//    in-process fake service on loopback (no goal; reported).
// Both clips are VP8 WebM, 320 x 240 at 30 frames a second, GStreamer's test pattern. The long
// one takes about a minute and a half of one core to encode, so it is kept under /tmp by its
// parameters and made only when missing; the run prints how long that took, or that it was
// reused. Every open is a fresh page, deleted after (that deletion is timed too, on its own); the
// streamed case starts from an empty cache folder each time and lets the page's background
// download end, untimed, before the next open.
#include "features/chat/pages/video_player_page.h"
#include "shared/services/media_file_cache.h"
#include "shared/services/mpv_player.h"
#include "support/fake_service.h"
#include "support/samples.h"
#include "support/video_clip.h"
#include "support/wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kFps = 30;
constexpr int kShortFrames = 2 * kFps;
constexpr int kLongFrames = 10 * 60 * kFps;
constexpr int kIterations = 40;
const QSize kWindow(900, 600);
const QString kWebPath = QStringLiteral("/v/short.webm");

// The pipeline of testing::makeClip, which gives up after a minute: the long clip needs longer.
QString makeKeptClip(int frames, double &madeInSeconds)
{
    const QString dir = QDir::temp().filePath(QStringLiteral("orvane-bench-clips"));
    const QString file = QDir(dir).filePath(QStringLiteral("vp8-320x240-30fps-%1.webm").arg(frames));
    madeInSeconds = -1;
    if (QFileInfo(file).size() > 0)
        return file;
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launcher.isEmpty() || !QDir().mkpath(dir))
        return {};
    // Renamed only when whole, so an interrupted run never leaves a short clip to be reused.
    const QString unfinished = file + QStringLiteral(".unfinished");
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start(launcher, {QStringLiteral("-q"), QStringLiteral("videotestsrc"),
                       QStringLiteral("num-buffers=%1").arg(frames), QStringLiteral("!"),
                       QStringLiteral("video/x-raw,width=320,height=240,framerate=30/1"), QStringLiteral("!"),
                       QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"), QStringLiteral("!"),
                       QStringLiteral("filesink"), QStringLiteral("location=") + unfinished});
    const bool made = p.waitForFinished(-1) && p.exitCode() == 0 && QFileInfo(unfinished).size() > 0;
    if (!made || !QFile::rename(unfinished, file)) {
        QFile::remove(unfinished);
        return {};
    }
    madeInSeconds = double(clock.elapsed()) / 1000.0;
    return file;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Made once for the program: the 2-second clip in a temporary folder, the long one kept.
struct Clips {
    QTemporaryDir dir;
    QString shortClip;
    QString longClip;
    QByteArray shortBytes;
    double longMadeInSeconds = -1;

    Clips()
    {
        shortClip = testing::makeClip(dir.path(), kShortFrames, QStringLiteral("short.webm"));
        shortBytes = readAll(shortClip);
        longClip = makeKeptClip(kLongFrames, longMadeInSeconds);
        if (longMadeInSeconds >= 0)
            std::printf("made the 10-minute clip in %.1f s: %s\n", longMadeInSeconds, qPrintable(longClip));
        else if (!longClip.isEmpty())
            std::printf("reused the 10-minute clip %s\n", qPrintable(longClip));
        std::fflush(stdout);
    }
    [[nodiscard]] bool ready() const { return !shortBytes.isEmpty() && !longClip.isEmpty(); }
};

const Clips &madeClips()
{
    static const Clips c;
    return c;
}

// A benchmark's service serving the short clip, its own media cache, and libmpv loaded.
struct Rig {
    const Clips &clips = madeClips();
    QTemporaryDir dir;
    FakeService service;
    MediaFileCache cache{dir.filePath(QStringLiteral("cache"))};
    double processFirstOpenMs = 0;

    Rig()
    {
        // As the tests run libmpv: there is no sound device here (the clips carry no audio anyway).
        MpvPlayer::setExtraOptions({{"ao", "null"}});
        MediaFileCache::installInstance(&cache);
        const QByteArray bytes = clips.shortBytes;
        service.on("GET", kWebPath,
                   [bytes](const FakeRequest &r) { return testing::rangedFile(r, bytes, "video/webm"); });
        warmUp();
    }
    ~Rig()
    {
        MediaFileCache::installInstance(nullptr);
        MpvPlayer::setExtraOptions({});
    }

    [[nodiscard]] QString url() const { return service.httpUrl().toString() + kWebPath; }

    // The process's first video loads libmpv and its libraries: a cost of neither side.
    void warmUp()
    {
        if (clips.shortClip.isEmpty())
            return;
        QElapsedTimer clock;
        clock.start();
        auto page = std::make_unique<VideoPlayerPage>(clips.shortClip, false, QStringList{clips.shortClip});
        page->resize(kWindow);
        page->show();
        (void)testing::turnUntil([&page] { return page->framesShown() > 0 || page->hasError(); });
        processFirstOpenMs = double(clock.elapsed());
        page.reset();
        testing::settleEvents();
    }

    void emptyCache() { QDir(cache.folder()).removeRecursively(); }
};

struct Opened {
    std::unique_ptr<VideoPlayerPage> page;
    bool shown = false;
};

// Timed: a fresh page as a top-level window, up to its first frame.
Opened openTimed(const std::string &name, const QString &target, const QStringList &own)
{
    Opened o;
    samples::timed(name, [&]() {
        o.page = std::make_unique<VideoPlayerPage>(target, false, own);
        o.page->resize(kWindow);
        o.page->show();
        VideoPlayerPage *page = o.page.get();
        o.shown = testing::turnUntil([page] { return page->framesShown() > 0 || page->hasError(); })
                  && !page->hasError();
    });
    return o;
}

// The length the player read, as a check that the clip measured is the one meant.
qint64 lengthOf(VideoPlayerPage &page)
{
    (void)testing::turnUntil([&page] { return page.lengthMs() > 0 || page.hasError(); }, std::chrono::seconds(5));
    return page.lengthMs();
}

// Timed on its own: deleting the page stops libmpv on the UI thread, which the user feels on leaving.
void close(Opened &o, const std::string &name)
{
    samples::timed(name + " close", [&o] { o.page.reset(); });
    testing::settleEvents();
}

double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readLine().split(' ').value(0).toDouble() : 0;
}

// Both sides of a figure take turns inside one benchmark, first one then the other, then the
// other way round: other work on the machine rises and falls over seconds, and in separate
// runs of a few seconds each it lands on one side only.
bool firstSideFirst(int iteration)
{
    return iteration % 2 == 0;
}

constexpr const char *kLongName = "own file first frame/10 min";
constexpr const char *kShortName = "own file first frame/2 s";

// An own file opened, drawn, checked and closed; false when no frame of it came.
bool openOwn(const std::string &name, const QString &clip, qint64 &length)
{
    Opened o = openTimed(name, clip, {clip});
    if (!o.shown || o.page->source() != clip)
        return false;
    length = lengthOf(*o.page);
    close(o, name);
    return true;
}

void BM_VideoOwnFileFirstFrame(benchmark::State &state)
{
    if (!madeClips().ready()) {
        state.SkipWithError("GStreamer's test source or VP8 encoder is missing (tools/install-deps)");
        return;
    }
    Rig r;
    qint64 longLength = 0;
    qint64 shortLength = 0;
    int iteration = 0;
    const double loadBefore = loadAverage();
    for (auto _ : state) {
        const auto openLong = [&] { return openOwn(kLongName, r.clips.longClip, longLength); };
        const auto openShort = [&] { return openOwn(kShortName, r.clips.shortClip, shortLength); };
        const bool ok = firstSideFirst(iteration++) ? openLong() && openShort() : openShort() && openLong();
        if (!ok) {
            state.SkipWithError("no frame of the own file was drawn");
            break;
        }
    }
    state.counters["10 min close ms"] = samples::median(samples::of(std::string(kLongName) + " close")) / 1000.0;
    state.counters["2 s close ms"] = samples::median(samples::of(std::string(kShortName) + " close")) / 1000.0;
    state.counters["10 min length s"] = double(longLength) / 1000.0;
    state.counters["2 s length s"] = double(shortLength) / 1000.0;
    state.counters["10 min MiB"] = double(QFileInfo(r.clips.longClip).size()) / (1024.0 * 1024.0);
    state.counters["process first video ms"] = r.processFirstOpenMs;
    state.counters["load avg"] = (loadBefore + loadAverage()) / 2;
    if (r.clips.longMadeInSeconds >= 0)
        state.counters["10 min clip made in s"] = r.clips.longMadeInSeconds;
}
BENCHMARK(BM_VideoOwnFileFirstFrame)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char *kCachedName = "web first frame/cached";
constexpr const char *kStreamedName = "web first frame/streamed";

// The web clip opened, drawn from the source meant, checked and closed, and the page's own
// download of it ended; false with why not.
bool openWeb(Rig &r, bool streamed, qint64 &length, int &requests, std::string &why)
{
    const QString url = r.url();
    r.emptyCache();
    if (!streamed) {
        try {
            (void)testing::waitFor(r.cache.getOrDownload(url));
        } catch (const std::exception &e) {
            why = e.what();
            return false;
        }
    }
    r.service.clearRequests();
    const std::string name = streamed ? kStreamedName : kCachedName;
    Opened o = openTimed(name, url, {});
    const std::optional<QString> cached = r.cache.cachedFile(url);
    const bool rightSource = streamed ? o.page->source() == url : cached && o.page->source() == *cached;
    if (!o.shown || !rightSource) {
        why = "no frame of the web clip was drawn from the source meant";
        return false;
    }
    length = lengthOf(*o.page);
    close(o, name);
    // Ends here, not inside the next open.
    if (!testing::turnUntil([&] { return !r.cache.isDownloading(url); })) {
        why = "the background download did not end";
        return false;
    }
    requests = r.service.requestCount(kWebPath);
    return true;
}

void BM_VideoWebFirstFrame(benchmark::State &state)
{
    if (!madeClips().ready()) {
        state.SkipWithError("GStreamer's test source or VP8 encoder is missing (tools/install-deps)");
        return;
    }
    Rig r;
    qint64 length = 0;
    int cachedRequests = 0;
    int streamedRequests = 0;
    int iteration = 0;
    std::string why;
    const double loadBefore = loadAverage();
    for (auto _ : state) {
        const auto openCached = [&] { return openWeb(r, false, length, cachedRequests, why); };
        const auto openStreamed = [&] { return openWeb(r, true, length, streamedRequests, why); };
        const bool ok = firstSideFirst(iteration++) ? openCached() && openStreamed() : openStreamed() && openCached();
        if (!ok) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    r.emptyCache();
    state.counters["cached close ms"] = samples::median(samples::of(std::string(kCachedName) + " close")) / 1000.0;
    state.counters["streamed close ms"] = samples::median(samples::of(std::string(kStreamedName) + " close")) / 1000.0;
    state.counters["length s"] = double(length) / 1000.0;
    state.counters["clip KiB"] = double(r.clips.shortBytes.size()) / 1024.0;
    state.counters["cached GETs"] = cachedRequests;
    state.counters["streamed GETs"] = streamedRequests;
    state.counters["load avg"] = (loadBefore + loadAverage()) / 2;
}
BENCHMARK(BM_VideoWebFirstFrame)->Iterations(kIterations)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::Comparison kLength("video first frame, own 10-minute clip vs own 2-second clip", kLongName, kShortName,
                                  "at most 1.5");
const samples::Comparison kStreamed("video first frame of the 2-second web clip, streamed vs cached", kStreamedName,
                                    kCachedName);

} // namespace
