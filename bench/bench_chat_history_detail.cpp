// The merged chat-record viewer over a record of 2,000 items against one of 20, in a 420 x 700
// window: from constructing the page to its first paint, then scrolling to the last item and
// painting that (goal: at most 2 times the small record for each). The items mix texts of one
// to several lines, pictures, videos, voice notes, cards and files, the same sequence in both
// records, so both first screens are alike; the pictures and covers are a few small PNGs served
// by the in-process fake service and loaded into the decoded-image cache before the timing, so
// the figures are the viewer's own work, not the network's.
#include "core/common/provider_container.h"
#include "features/chat/pages/chat_history_detail_page.h"
#include "features/chat/widgets/chat_history_detail_view.h"
#include "shared/widgets/network_image_loader.h"
#include "support/fake_service.h"
#include "support/pictures.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

const QSize kWindow(420, 700);
constexpr int kPictures = 6;

QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

struct Rig {
    QTemporaryDir dir;
    FakeService service;
    NetworkImageLoader loader{dir.filePath(QStringLiteral("cache"))};
    ProviderContainer ref;
    std::map<int, QVariantList> records;

    Rig()
    {
        NetworkImageLoader::installInstance(&loader);
        for (int i = 0; i < kPictures; ++i) {
            const QByteArray png = testing::solidPng(QSize(320, 240), QColor::fromHsv(i * 50, 160, 220));
            service.on("GET", QStringLiteral("/p/%1.png").arg(i),
                       [png](const FakeRequest &) { return FakeResponse::text(png, "image/png"); });
        }
        (void)recordOf(20);
        (void)recordOf(2000);
        // Both sizes' screens, painted until every picture they show is in the cache.
        for (const int n : {20, 2000}) {
            auto page = open(n);
            for (int round = 0; round < 3; ++round) {
                page->view()->scrollToRow(0);
                paint(*page);
                page->view()->scrollToEnd();
                paint(*page);
                (void)testing::turnUntil([] { return false; }, std::chrono::milliseconds(300));
            }
        }
    }
    ~Rig() { NetworkImageLoader::installInstance(nullptr); }

    [[nodiscard]] QString url(int i) const
    {
        return service.httpUrl().toString() + QStringLiteral("/p/%1.png").arg(i % kPictures);
    }

    [[nodiscard]] QVariantList record(int n) const
    {
        QVariantList list;
        list.reserve(n);
        for (int i = 0; i < n; ++i) {
            QJsonObject item{{QStringLiteral("sendNickName"), QStringLiteral("成员 %1").arg(i % 17)}};
            switch (i % 10) {
            case 1:
                item.insert(QStringLiteral("type"), 1);
                item.insert(QStringLiteral("content"), json({{QStringLiteral("url"), url(i)}}));
                break;
            case 4:
                item.insert(QStringLiteral("type"), 4);
                item.insert(QStringLiteral("content"), json({{QStringLiteral("videoUrl"), url(i) + QStringLiteral(".mp4")},
                                                             {QStringLiteral("coverUrl"), url(i + 1)}}));
                break;
            case 6:
                item.insert(QStringLiteral("type"), 3);
                item.insert(QStringLiteral("content"), json({{QStringLiteral("url"), url(i) + QStringLiteral(".m4a")},
                                                             {QStringLiteral("duration"), i % 60}}));
                break;
            case 8:
                item.insert(QStringLiteral("type"), 5);
                item.insert(QStringLiteral("content"), json({{QStringLiteral("nickName"), QStringLiteral("名片 %1").arg(i)},
                                                             {QStringLiteral("userId"), i},
                                                             {QStringLiteral("headImage"), url(i + 2)}}));
                break;
            case 9:
                item.insert(QStringLiteral("type"), 2);
                item.insert(QStringLiteral("content"), json({{QStringLiteral("name"), QStringLiteral("report-%1.pdf").arg(i)}}));
                break;
            default:
                item.insert(QStringLiteral("type"), 0);
                item.insert(QStringLiteral("content"),
                            QStringLiteral("第 %1 条消息，message number %1. ").arg(i).repeated(1 + i % 6));
                break;
            }
            list << item.toVariantMap();
        }
        return list;
    }

    // The record as the route hands it over, built once per size: the opener's work, not the viewer's.
    const QVariantList &recordOf(int n)
    {
        auto it = records.find(n);
        if (it == records.end())
            it = records.emplace(n, record(n)).first;
        return it->second;
    }

    std::unique_ptr<ChatHistoryDetailPage> open(int n)
    {
        auto page = std::make_unique<ChatHistoryDetailPage>(ref, QStringLiteral("聊天记录"), recordOf(n));
        page->resize(kWindow);
        page->show();
        QCoreApplication::sendPostedEvents();
        return page;
    }

    static void paint(ChatHistoryDetailPage &page)
    {
        QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&frame);
        page.render(&p);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
};

Rig &rig()
{
    static Rig r;
    return r;
}

void firstPaint(Rig &r, int n)
{
    std::unique_ptr<ChatHistoryDetailPage> page;
    samples::timed("record first paint/" + std::to_string(n), [&] {
        page = r.open(n);
        Rig::paint(*page);
    });
    page.reset();
    testing::settleEvents();
}

int scrollToEnd(Rig &r, int n)
{
    std::unique_ptr<ChatHistoryDetailPage> page = r.open(n);
    Rig::paint(*page);
    samples::timed("record scroll to end/" + std::to_string(n), [&] {
        page->view()->scrollToEnd();
        Rig::paint(*page);
    });
    const int measured = page->view()->measuredCount();
    page.reset();
    testing::settleEvents();
    return measured;
}

// Both sides of a figure take turns inside one benchmark, one first and then the other the next
// time round: the machine's other work rises and falls over seconds and would land on one side.
void BM_FirstPaint(benchmark::State &state)
{
    Rig &r = rig();
    int iteration = 0;
    for (auto _ : state) {
        const bool smallFirst = iteration++ % 2 == 0;
        firstPaint(r, smallFirst ? 20 : 2000);
        firstPaint(r, smallFirst ? 2000 : 20);
    }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollToEnd(benchmark::State &state)
{
    Rig &r = rig();
    int iteration = 0;
    for (auto _ : state) {
        const bool smallFirst = iteration++ % 2 == 0;
        const int a = scrollToEnd(r, smallFirst ? 20 : 2000);
        const int b = scrollToEnd(r, smallFirst ? 2000 : 20);
        // Rows read and measured: what is on the last screen, whatever the record's length.
        state.counters["measured 2000"] = smallFirst ? b : a;
        state.counters["measured 20"] = smallFirst ? a : b;
    }
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::Comparison kFirstPaint("chat record viewer first paint, 2,000 items vs 20",
                                      "record first paint/2000", "record first paint/20", "at most 2");
const samples::Comparison kScroll("chat record viewer scroll to the end and paint, 2,000 items vs 20",
                                  "record scroll to end/2000", "record scroll to end/20", "at most 2");

} // namespace
