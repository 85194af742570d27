// The photo viewer over 200 pictures opened at the 101st against a viewer over one picture:
// from constructing and showing it to the window's first paint of the picture (goal: at most
// 1.5 times the single one). The pictures are 1600 x 1200 photo-like JPEGs, each its own,
// served over HTTP by the in-process fake service; every run starts from empty decoded and
// disk caches, so it downloads and decodes for real. Beside the time it reports what the
// 200 case holds once its window has settled: the pages holding a decoded picture (the
// viewer's promise is 3, whatever the count), their decoded bytes, the growth of the heap in
// use, and the growth of the resident memory on the process's first open.
#include "core/common/image_cache.h"
#include "core/common/image_decoder.h"
#include "features/chat/pages/photo_viewer_page.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/zoom_pager.h"
#include "support/fake_service.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QAbstractNetworkCache>
#include <QBuffer>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

using PageState = ZoomPager::PageState;

const QSize kPicture(1600, 1200);
// The flat patch the paint is checked against; 16-aligned so JPEG's blocks keep it flat.
const QSize kPatch(320, 240);
const QSize kWindow(1280, 800);
// JPEG's rounding of a flat patch stays well inside this, per channel.
constexpr int kTolerance = 8;
constexpr int kManyPictures = 200;
constexpr int kManyIndex = 100;

struct Picture {
    QString path;
    QByteArray bytes;
    QColor patch;
};

// A gradient with grain, so it compresses like a photo rather than like a flat fill, and a
// flat patch in the middle in the picture's own colour.
QByteArray photoLike(int seed, QColor patch)
{
    QImage image(kPicture, QImage::Format_RGB32);
    quint32 rng = 2463534242u ^ (quint32(seed + 1) * 2654435761u);
    const int r0 = (seed * 37) % 160;
    const int g0 = (seed * 71) % 160;
    const int b0 = (seed * 13) % 160;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            rng ^= rng << 13;
            rng ^= rng >> 17;
            rng ^= rng << 5;
            const int grain = int(rng % 25) - 12;
            line[x] = qRgb(std::clamp(r0 + x * 80 / kPicture.width() + grain, 0, 255),
                           std::clamp(g0 + y * 80 / kPicture.height() + grain, 0, 255),
                           std::clamp(b0 + (x + y) * 60 / (kPicture.width() + kPicture.height()) + grain, 0, 255));
        }
    }
    const QPoint corner((kPicture.width() - kPatch.width()) / 2, (kPicture.height() - kPatch.height()) / 2);
    for (int y = corner.y(); y < corner.y() + kPatch.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::fill(line + corner.x(), line + corner.x() + kPatch.width(), patch.rgb());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// Made once for the program: both cases' pictures, a distinct colour per address.
const std::vector<Picture> &pictures()
{
    static const std::vector<Picture> all = [] {
        std::vector<Picture> list;
        for (int i = 0; i <= kManyPictures; ++i) {
            const QColor patch = QColor::fromHsv((i * 47) % 360, 200, 90 + (i * 13) % 150);
            const QString path = i < kManyPictures ? QStringLiteral("/pictures/many/%1.jpg").arg(i)
                                                   : QStringLiteral("/pictures/one/0.jpg");
            list.push_back({path, photoLike(i, patch), patch});
        }
        return list;
    }();
    return all;
}

double residentMiB()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return read == 2 ? double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= kTolerance && std::abs(a.green() - b.green()) <= kTolerance
           && std::abs(a.blue() - b.blue()) <= kTolerance;
}

// Set once the window has painted the pager while its current page held the picture. The
// filter sees the event before the paint; the wait checks it after the paint has run.
class PictureShown final : public QObject {
public:
    explicit PictureShown(ZoomPager *pager)
        : _pager(pager)
    {
        pager->installEventFilter(this);
    }
    bool shown = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && _pager->pageState(_pager->currentIndex()) == PageState::loaded)
            shown = true;
        return false;
    }

private:
    ZoomPager *_pager;
};

// The service, a loader of the bench's own and the window the viewer opens in, as the
// main window it is pushed into stands on the screen before it.
struct Rig {
    FakeService service;
    QTemporaryDir dir;
    NetworkImageLoader loader{dir.filePath(QStringLiteral("cache"))};
    QWidget window;

    Rig()
    {
        for (const Picture &p : pictures()) {
            const QByteArray bytes = p.bytes;
            service.on("GET", p.path,
                       [bytes](const FakeRequest &) { return FakeResponse::text(bytes, "image/jpeg"); });
        }
        NetworkImageLoader::installInstance(&loader);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(kWindow);
        window.show();
        testing::settleEvents();
    }
    ~Rig()
    {
        NetworkImageLoader::installInstance(nullptr);
        ImageCache::instance().clear();
    }

    QString url(const Picture &p) const { return service.httpUrl().toString() + p.path; }

    // Nothing decoded or downloaded survives from the run before.
    void forget()
    {
        ImageCache::instance().clear();
        if (QAbstractNetworkCache *disk = loader.network().cache())
            disk->clear();
        service.clearRequests();
    }
};

// Waits for the pages still loading: the neighbours finish after the picture in view.
bool settle(ZoomPager *pager)
{
    return testing::turnUntil([pager] {
        for (int i = 0; i < pager->count(); ++i) {
            if (pager->pageState(i) == PageState::loading)
                return false;
        }
        return true;
    });
}

void close(std::unique_ptr<PhotoViewerPage> &page)
{
    page.reset();
    testing::settleEvents();
    ImageDecoder::pool().waitForDone();
}

// Bytes the allocator has handed out and not had back, over all its arenas. Unlike the
// resident size it does not hide a picture in memory that malloc kept from a run before.
double heapInUseMiB()
{
    const struct mallinfo2 m = ::mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The resident growth of the process's very first open: later ones reuse what malloc kept.
struct FirstOpen {
    std::string name;
    double growth = 0;
};
FirstOpen &firstOpen()
{
    static FirstOpen first;
    return first;
}

// Argument: pictures in the viewer (1 or 200).
void BM_PhotoViewerFirstPicture(benchmark::State &state)
{
    const bool many = state.range(0) > 1;
    const std::string name = std::string("viewer first picture/") + (many ? "200" : "1");
    Rig rig;
    QStringList urls;
    for (int i = 0; i < (many ? kManyPictures : 1); ++i)
        urls << rig.url(pictures()[size_t(many ? i : kManyPictures)]);
    const int index = many ? kManyIndex : 0;
    const Picture &shownPicture = pictures()[size_t(many ? kManyIndex : kManyPictures)];

    int decoded = 0;
    qint64 decodedBytes = 0;
    int requests = 0;
    std::vector<double> heapGrowth;
    for (auto _ : state) {
        rig.forget();
        const double before = residentMiB();
        const double heapBefore = heapInUseMiB();
        std::unique_ptr<PhotoViewerPage> page;
        bool painted = false;
        samples::timed(name, [&]() {
            page = std::make_unique<PhotoViewerPage>(urls, index, true);
            PictureShown watch(page->pager());
            rig.window.layout()->addWidget(page.get());
            page->show();
            painted = testing::turnUntil([&watch] { return watch.shown; });
        });
        if (!painted || page->pager()->pageState(index) != PageState::loaded) {
            state.SkipWithError("the picture was never painted");
            break;
        }
        ZoomPager *pager = page->pager();
        const bool settled = settle(pager);
        // Read before the grab below, whose frame is the bench's, not the viewer's.
        heapGrowth.push_back(heapInUseMiB() - heapBefore);
        if (firstOpen().name.empty())
            firstOpen() = {name, residentMiB() - before};
        const QImage frame = pager->grab().toImage();
        if (!settled || !near(frame.pixelColor(frame.rect().center()), shownPicture.patch)) {
            state.SkipWithError("the painted picture is not the one served");
            break;
        }
        decoded = pager->decodedPageCount();
        decodedBytes = ImageCache::instance().bytes();
        requests = rig.service.requestCount();
        close(page);
    }
    state.counters["decoded pages"] = decoded;
    state.counters["decoded MiB"] = double(decodedBytes) / (1024.0 * 1024.0);
    state.counters["requests"] = requests;
    state.counters["jpeg KiB"] = double(shownPicture.bytes.size()) / 1024.0;
    if (!heapGrowth.empty())
        state.counters["heap held MiB"] = samples::median(heapGrowth);
    if (firstOpen().name == name)
        state.counters["rss first open MiB"] = firstOpen().growth;
}
// The 200 case first, so its "rss first open" is that of a process that has opened no viewer
// before; the 1 case reports its own when run alone (--benchmark_filter=/1/).
BENCHMARK(BM_PhotoViewerFirstPicture)->Arg(kManyPictures)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::Comparison kFirstPicture("photo viewer first painted picture, 200 pictures vs 1",
                                        "viewer first picture/200", "viewer first picture/1", "at most 1.5");

} // namespace
