// Nine 12-megapixel camera pictures picked for a post and made ready for upload (scaled to fit
// 1080 by 1920, re-encoded at quality 80): the longest gap between the ticks of a 4 ms timer on
// the GUI thread meanwhile, against the longest gap of the same timer on an idle event loop
// for as long (goal: at most 2 times; the preparation runs off the GUI thread). A decode on
// the GUI thread would show as a gap of a few hundred milliseconds.
#include "shared/services/image_picker_util.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kPictures = 9;
constexpr int kTickMs = 4;

// A photo-like picture: broad gradients with fine noise, so the JPEG is as costly to
// decode as a camera's.
QImage cameraPicture()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
    sky.setColorAt(1, QColor(0xE8, 0xB0, 0x6A));
    painter.fillRect(image.rect(), sky);
    painter.end();
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(48)) - 24;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

struct Pictures {
    QTemporaryDir dir;
    QStringList paths;

    Pictures()
    {
        const QString first = dir.filePath(QStringLiteral("camera_0.jpg"));
        cameraPicture().save(first, "JPEG", 92);
        paths << first;
        for (int i = 1; i < kPictures; ++i) {
            const QString copy = dir.filePath(QStringLiteral("camera_%1.jpg").arg(i));
            QFile::copy(first, copy);
            paths << copy;
        }
    }
};

Pictures &pictures()
{
    static Pictures p;
    return p;
}

class NinePictures final : public ImagePickerBackend {
public:
    QCoro::Task<QStringList> pick(Kind) override
    {
        QStringList chosen = pictures().paths;
        co_return chosen;
    }
    QCoro::Task<std::optional<qint64>> videoDurationMs(QString) override { co_return std::nullopt; }
};

// The longest time between two ticks while the loop runs until `done` says so.
template<typename Done>
double longestGapMs(Done &&done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(kTickMs);
    QEventLoop loop;
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done())
            loop.quit();
    });
    ticks.start();
    loop.exec();
    return double(std::max(longest, clock.nsecsElapsed() - last)) / 1e6;
}

void BM_PreparePictures(benchmark::State &state)
{
    ImagePickerUtil::setBackend(std::make_shared<NinePictures>());
    double took = 0;
    for (auto _ : state) {
        QStringList prepared;
        bool finished = false;
        QElapsedTimer clock;
        clock.start();
        auto drive = [&]() -> QCoro::Task<> {
            prepared = co_await ImagePickerUtil::pickMultiImagesFromGallery(kPictures);
            finished = true;
        };
        QCoro::Task<> running = drive();
        const double gap = longestGapMs([&] { return finished; });
        took = double(clock.elapsed());
        samples::add("prepare nine pictures: longest GUI gap", gap * 1000);
        state.counters["longest gap ms"] = gap;
        state.counters["prepared"] = double(prepared.size());
        for (const QString &path : std::as_const(prepared))
            QFile::remove(path);

        QElapsedTimer idle;
        idle.start();
        const double idleGap = longestGapMs([&] { return idle.elapsed() >= qint64(took); });
        samples::add("idle event loop: longest gap", idleGap * 1000);
        state.counters["idle gap ms"] = idleGap;
    }
    state.counters["prepare ms"] = took;
    ImagePickerUtil::setBackend(nullptr);
}
BENCHMARK(BM_PreparePictures)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::Comparison kStall("longest GUI-thread gap, preparing nine 12-megapixel pictures vs idle",
                                 "prepare nine pictures: longest GUI gap", "idle event loop: longest gap",
                                 "at most 2");

} // namespace
