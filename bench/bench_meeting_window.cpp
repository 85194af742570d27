// The meeting window's start, from the program's launch to its page loaded, against a program
// that is only a web view loading the same page; and what both hold in memory then (the
// program with its web engine processes). Both draw on an X display: run under
// tests/support/with-xvfb.
#include "support/fake_service.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// The two names are the ones BM_MeetingWindowStart passes to samples::add, so a rename has to be
// made in both places.
const samples::Comparison kStart("the meeting window's launch to its page loaded, vs a bare web view program",
                                 "meeting start/client", "meeting start/bare", "at most 1.3");

// The page itself reports its load event by requesting /loaded, which launch() waits for. With
// no-store the browser cache cannot answer that request, so it reaches the service.
const QByteArray kPage = "<!doctype html><html><head><meta charset=\"utf-8\"><title>m</title></head>"
                         "<body style=\"background:#1c1f25\"><div id=\"root\">meeting</div><script>"
                         "addEventListener('load', function () { fetch('/loaded', { cache: 'no-store' }); });"
                         "</script></body></html>";

QByteArray readProc(const QString &path)
{
    // A process can exit between the directory listing and this read; its file then yields an
    // empty array, which the parsing in treeRssKb passes over.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Resident kilobytes of pid and every process below it.
double treeRssKb(qint64 root)
{
    QHash<qint64, qint64> parents;
    QHash<qint64, double> rss;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray stat = readProc(QStringLiteral("/proc/%1/stat").arg(pid));
        // The process name sits in parentheses and may itself hold spaces or a ')', so the split
        // starts after the last one. From "42 (a b) S 7 ..." it gets "S", "7", ..., which puts the
        // parent pid at index 1.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2)
            continue;
        parents.insert(pid, fields[1].toLongLong());
        for (const QByteArray &line : readProc(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
            if (line.startsWith("VmRSS:"))
                rss.insert(pid, line.mid(6).trimmed().split(' ').first().toDouble());
    }
    double total = 0;
    for (auto it = rss.cbegin(); it != rss.cend(); ++it) {
        // Climbs from each process towards its ancestors and counts it once if root is among them.
        // With root 50, parent of 60, parent of 70, the walk 70, 60, 50 adds the memory of 70. An
        // unknown parent reads as 0 and ends the climb. Pages shared between processes count in
        // each of them.
        for (qint64 p = it.key(); p > 1; p = parents.value(p, 0)) {
            if (p == root) {
                total += it.value();
                break;
            }
        }
    }
    return total;
}

// Launch to the page's load event, in microseconds, and the tree's memory then; nothing when
// the page never loaded.
std::optional<std::pair<double, double>> launch(FakeService &service, const QString &program, const QStringList &args)
{
    // A /loaded request left from the previous launch would end the wait below at once.
    service.clearRequests();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    // Started before the process, so creating it is part of the measured time.
    clock.start();
    process.start(program, args);
    const bool loaded = testing::turnUntil([&] { return service.requestCount(QStringLiteral("/loaded")) > 0; }, 60s);
    // Read before the settling second below, which must not count as start time.
    const double us = double(clock.nsecsElapsed()) / 1000.0;
    std::optional<std::pair<double, double>> out;
    if (loaded) {
        // Settled: what the window holds while the meeting is on.
        (void)testing::turnUntil([] { return false; }, 1s);
        out = std::make_pair(us, treeRssKb(process.processId()));
    }
    // Comes after the memory reading, which needs the process tree alive. A program that ignores
    // the request for ten seconds is killed.
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();
    return out;
}

void BM_MeetingWindowStart(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display: tests/support/with-xvfb");
        return;
    }
    FakeService service;
    service.on("GET", QStringLiteral("/meeting"), [](const FakeRequest &) {
        return FakeResponse::text(kPage, "text/html; charset=utf-8");
    });
    service.on("GET", QStringLiteral("/loaded"), [](const FakeRequest &) { return FakeResponse::empty(204); });
    const QString url = service.httpUrl().toString() + QStringLiteral("/meeting");
    const QString arguments = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("roomId"), QStringLiteral("1")}})
            .toJson(QJsonDocument::Compact));
    for (auto _ : state) {
        const auto client = launch(service, QStringLiteral(ORVANE_CLIENT), {QStringLiteral("multi_window"), arguments});
        const auto bare = launch(service, QStringLiteral(BARE_WEB_VIEW), {url});
        // Samples are added only when both programs loaded, so the two series stay paired.
        if (!client || !bare) {
            state.SkipWithError(!client ? "the meeting window never loaded its page" : "the bare web view never loaded the page");
            return;
        }
        samples::add("meeting start/client", client->first);
        samples::add("meeting start/bare", bare->first);
        // Each iteration overwrites the counters, so the last one's memory is reported; 204800 kB
        // shows as 200.
        state.counters["client_rss_mb"] = client->second / 1024.0;
        state.counters["bare_rss_mb"] = bare->second / 1024.0;
    }
}
BENCHMARK(BM_MeetingWindowStart)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
