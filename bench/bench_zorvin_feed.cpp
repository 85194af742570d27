// The moments feed with 1,000 posts loaded against one with 15: a scroll step of 120 px with
// the layout and the paint of what it brings on screen (goal: at most 1.5 times the 15), and
// a page of 15 appended at the end of each, from the scroll that asks for it to the rows in
// the list (a report; it holds the fake service's answer over 127.0.0.1). The posts mix
// text, long folded text, one, three and four pictures, likers and comments; the pictures
// are served by the in-process fake service.
#include "features/discover/pages/zorvin_page.h"
#include "shared/widgets/windowed_list_view.h"
#include "support/page_host.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kStep = 120;
// The stretch every scroll run walks, the same in both feeds.
constexpr int kFrom = 300;
constexpr int kTo = 2300;

QByteArray png(QColor colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QJsonObject postAt(int i, const QString &base)
{
    QJsonArray pictures;
    const int count = i % 4 == 1 ? 1 : i % 4 == 2 ? 3 : i % 4 == 3 ? 4 : 0;
    for (int k = 0; k < count; ++k)
        pictures.append(base + QStringLiteral("/pic/%1.png").arg((i + k) % 8));
    QJsonArray likers;
    for (int k = 0; k < i % 5; ++k)
        likers.append(QJsonObject{{QStringLiteral("id"), QString::number(200 + k)},
                                  {QStringLiteral("avatar"), base + QStringLiteral("/pic/%1.png").arg(k)}});
    QJsonArray comments;
    for (int k = 0; k < i % 3; ++k)
        comments.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("c%1-%2").arg(i).arg(k)},
                                    {QStringLiteral("discussantId"), QString::number(300 + k)},
                                    {QStringLiteral("nickName"), QStringLiteral("朋友%1").arg(k)},
                                    {QStringLiteral("superiorId"), k == 1 ? QStringLiteral("c%1-0").arg(i) : QStringLiteral("0")},
                                    {QStringLiteral("discussText"), QStringLiteral("说得好，周末一起去")}});
    QString text = QStringLiteral("第 %1 条动态，今天的天气很好。").arg(i);
    if (i % 6 == 0)
        text = text.repeated(12);
    return QJsonObject{{QStringLiteral("id"), QString::number(i + 1)},
                       {QStringLiteral("posterId"), QString::number(7 + i % 9)},
                       {QStringLiteral("nickName"), QStringLiteral("作者%1").arg(i % 9)},
                       {QStringLiteral("invitationText"), text},
                       {QStringLiteral("invitationVp"), QString::fromUtf8(QJsonDocument(pictures).toJson(QJsonDocument::Compact))},
                       {QStringLiteral("likesNumber"), likers.size()},
                       {QStringLiteral("likeUsers"), likers},
                       {QStringLiteral("posterComments"), comments},
                       {QStringLiteral("commentsNumber"), comments.size()},
                       {QStringLiteral("createTime"), QStringLiteral("2026-12-30 10:00:00")}};
}

// A feed page in a phone-sized window, with `posts` loaded page by page as a user scrolls.
struct FeedOnScreen {
    PageHost host{QSize(420, 800)};
    QList<QJsonObject> posts;
    // Pages the service says it has; more than it holds keeps the end asking.
    int pages = 0;
    ZorvinPage *page = nullptr;
    QImage frame;

    explicit FeedOnScreen(int count, bool endless = false)
    {
        FakeService &service = host.session.rest.service;
        const QString base = service.httpUrl().toString();
        for (int i = 0; i < 8; ++i) {
            const QByteArray bytes = png(QColor::fromHsv(i * 45, 120, 220));
            service.on("GET", QStringLiteral("/pic/%1.png").arg(i),
                       [bytes](const FakeRequest &) { return FakeResponse::text(bytes, "image/png"); });
        }
        for (int i = 0; i < count; ++i)
            posts << postAt(i, base);
        service.on("GET", QStringLiteral("/poster/friend/page"), [this, endless, &service](const FakeRequest &r) {
            const int no = std::max(1, r.queryValue(QStringLiteral("pageNo")).toInt());
            const int size = std::max(1, r.queryValue(QStringLiteral("pageSize")).toInt());
            QJsonArray records;
            for (int i = (no - 1) * size; i < no * size; ++i) {
                if (i < posts.size())
                    records.append(posts.at(i));
                else if (endless)
                    records.append(postAt(i, service.httpUrl().toString()));
            }
            const int held = int((posts.size() + size - 1) / size);
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), records},
                                                           {QStringLiteral("current"), no},
                                                           {QStringLiteral("pages"), endless ? 1000000 : held}});
        });
        ProviderContainer &c = host.signIn();
        page = &host.show(new ZorvinPage(c, false, std::nullopt, {}, host.newWindow()));
        (void)testing::turnUntil([this] { return page->finishedLoads() > 0; }, std::chrono::seconds(10));
        while (int(page->posts().size()) < count) {
            const int before = int(page->posts().size());
            appendPage();
            if (int(page->posts().size()) == before)
                break;
        }
        testing::settleEvents();
        frame = QImage(page->listView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // Scrolls to the end and waits for the page that asks for.
    void appendPage()
    {
        const int before = int(page->posts().size());
        page->listView()->setDistanceFromBottom(0);
        (void)testing::turnUntil([&] { return int(page->posts().size()) > before && !page->isLoading(); },
                                 std::chrono::seconds(10));
    }

    void paint()
    {
        QPainter p(&frame);
        page->listView()->viewport()->render(&p);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
};

// Argument: posts loaded.
void BM_FeedScrollStep(benchmark::State &state)
{
    FeedOnScreen feed(int(state.range(0)));
    QScrollBar *bar = feed.page->listView()->verticalScrollBar();
    bar->setValue(kFrom);
    feed.paint();
    const std::string name = "feed scroll step/" + std::to_string(state.range(0));
    for (auto _ : state) {
        const int next = bar->value() + kStep > std::min(kTo, bar->maximum()) ? kFrom : bar->value() + kStep;
        samples::timed(name, [&]() {
            bar->setValue(next);
            feed.paint();
        });
    }
    state.counters["posts"] = double(feed.page->posts().size());
    state.counters["live rows"] = feed.page->listView()->liveWidgetCount();
}
BENCHMARK(BM_FeedScrollStep)->Arg(15)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Argument: posts loaded before the first page is appended; each iteration appends one more.
void BM_FeedAppendPage(benchmark::State &state)
{
    FeedOnScreen feed(int(state.range(0)), true);
    const std::string name = "feed append page/" + std::to_string(state.range(0));
    for (auto _ : state) {
        samples::timed(name, [&]() {
            feed.appendPage();
            feed.paint();
        });
    }
    state.counters["posts"] = double(feed.page->posts().size());
}
BENCHMARK(BM_FeedAppendPage)->Arg(15)->Arg(1000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::Comparison kScroll("moments feed scroll step, 1,000 vs 15 posts", "feed scroll step/1000",
                                  "feed scroll step/15", "at most 1.5");
const samples::Comparison kAppend("moments feed page appended, to 1,000 vs to 15 posts", "feed append page/1000",
                                  "feed append page/15");

} // namespace
