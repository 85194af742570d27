// What the real client costs a returning user in its first seconds, with a
// long-time user's store (5,000 conversations, 200,000 messages, a quarter in
// one chat, no peer looked up yet) against a small one (20 conversations, 100
// messages); and what its sign-in page costs while nobody signs in. The client
// and the fake service run as processes of their own; the figures are read
// from /proc: CPU (user + system) and memory of the client at 8 s, the most
// user look-ups the service saw in flight at once, and over 30 s on the
// sign-in page the CPU and the wake-ups (voluntary context switches of every
// thread), offscreen and on a virtual X display. Manual time is the client's
// CPU time. Start-up takes three samples of each size, small and big in turn,
// and reports the medians' ratios and the look-ups in flight against the
// client's bound (ProfileFillQueue::kMaxInFlight).
//
// Run by hand: build/bench/bench_startup. It runs itself on a virtual X
// display and under a private session bus and keyring, so the stored session
// never reaches the user's.
#include "core/common/instance_id.h"
#include "core/database/profile_fill_queue.h"
#include "core/network/secure_storage_helper.h"
#include "demo/demo_world.h"
#include "e2e/e2e_support.h"
#include "support/big_store.h"
#include "support/samples.h"
#include "support/test_key.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const QString kMe = QString::number(demo::world().self.id); // the account the fake service signs in
constexpr int kStartUpMs = 8000;
constexpr int kIdleMs = 30000;

const bigstore::Shape kBig{};
const bigstore::Shape kSmall{20, 100, 0, 0};

// One moment of the client as the kernel accounts it.
struct ProcessSample {
    double cpuMs = 0;
    double rssMb = 0;
    double hwmMb = 0;
    QMap<QString, qint64> wakeupsByThread; // "name tid" -> voluntary switches

    // Those of the threads still running, since `before`: a thread that ended took its count along.
    [[nodiscard]] QMap<QString, qint64> wakeupsSince(const ProcessSample &before) const
    {
        QMap<QString, qint64> since;
        for (auto it = wakeupsByThread.cbegin(); it != wakeupsByThread.cend(); ++it)
            if (const qint64 n = it.value() - before.wakeupsByThread.value(it.key(), 0); n > 0)
                since.insert(it.key(), n);
        return since;
    }
};

QByteArray readProc(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "Name:   value kB" of a status file.
qint64 statusField(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    return 0;
}

ProcessSample sample(qint64 pid)
{
    ProcessSample s;
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    // The command name may hold spaces and parentheses; the fields follow the last ')'.
    const QByteArray stat = readProc(dir + QStringLiteral("/stat"));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12) {
        const double ticks = double(sysconf(_SC_CLK_TCK));
        s.cpuMs = double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / ticks;
    }
    const QByteArray status = readProc(dir + QStringLiteral("/status"));
    s.rssMb = double(statusField(status, "VmRSS")) / 1024.0;
    s.hwmMb = double(statusField(status, "VmHWM")) / 1024.0;
    const QStringList tids = QDir(dir + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        const QString task = dir + QStringLiteral("/task/") + tid;
        const QString name = QString::fromUtf8(readProc(task + QStringLiteral("/comm")).trimmed());
        s.wakeupsByThread.insert(name + u' ' + tid,
                                 statusField(readProc(task + QStringLiteral("/status")), "voluntary_ctxt_switches"));
    }
    return s;
}

std::map<std::string, double> &figures()
{
    static std::map<std::string, double> f;
    return f;
}

// The stored session of a returning user, under the instance id both processes use.
bool storeSession(const QString &instance)
{
    qputenv(InstanceId::kEnvName, instance.toUtf8());
    const QString token = QLatin1String(demo::kAccessToken);
    testing::waitFor(SecureStorageHelper::saveTokens(token, QLatin1String(demo::kRefreshToken)));
    testing::waitFor(SecureStorageHelper::write(QString::fromLatin1(SecureStorageHelper::kActiveUserIdKey), kMe));
    return testing::waitFor(SecureStorageHelper::getToken()) == std::optional<QString>(token);
}

// The client started from a stored session on a fresh home holding a store of the given
// shape, beside the fake service run with the given switches; `since` runs from the client's
// start. The caller ends the client once it has read its figures.
struct StoreRun {
    QTemporaryDir home;
    e2e::Service service;
    QProcess client;
    QElapsedTimer since;

    // Empty, or what went wrong.
    std::string start(const QString &instance, const bigstore::Shape &shape, const QStringList &serviceSwitches)
    {
        if (!e2e::prepareHome(home) || !storeSession(instance))
            return "no private home or keyring";
        bigstore::build(home.filePath(QStringLiteral("Documents")), kMe, shape);
        if (!service.start(serviceSwitches))
            return "the fake service did not start";
        since.start();
        if (!e2e::startClient(client, home, QStringLiteral("offscreen"), instance, service.ports))
            return "the client did not start";
        return {};
    }

    // The service's newest "LOOKUPS <answered> <most in flight>", split; empty when it did not answer.
    QList<QByteArray> lookups()
    {
        const auto counts = [this]() {
            QByteArrayList lines;
            for (const QByteArray &line : service.out.all().split('\n'))
                if (line.startsWith("LOOKUPS "))
                    lines << line;
            return lines;
        };
        const qsizetype before = counts().size();
        service.process.write("LOOKUPS\n");
        if (!QTest::qWaitFor([&]() { return counts().size() > before; }, 5000))
            return {};
        const QList<QByteArray> parts = counts().last().split(' ');
        return parts.size() == 3 ? parts : QList<QByteArray>();
    }

    void end()
    {
        client.terminate();
        client.waitForFinished(20000);
    }
};

// One start-up of the client on a fresh home with the store of that size; its figures go
// to the samples "<size>/<figure>". An empty answer, or what went wrong.
std::string startOnce(bool big)
{
    const std::string size = big ? "big" : "small";
    StoreRun run;
    if (std::string error = run.start(QStringLiteral("bench-startup-") + QString::fromStdString(size),
                                      big ? kBig : kSmall, {QStringLiteral("store")});
        !error.empty())
        return error;
    // The event loop runs meanwhile, so both processes' output keeps being read.
    QTest::qWait(int(kStartUpMs - run.since.elapsed()));
    const bool running = run.client.state() == QProcess::Running;
    const ProcessSample at = sample(run.client.processId());
    const QList<QByteArray> parts = run.lookups();
    const bool synced = run.service.out.has("SIGNED_IN") && run.service.out.has("SYNC /home/sync");
    run.end();
    if (!running || !synced || parts.isEmpty())
        return "the client did not sign in and sync from its stored session";
    samples::add(size + "/cpu_ms", at.cpuMs);
    samples::add(size + "/rss_mb", at.rssMb);
    samples::add(size + "/hwm_mb", at.hwmMb);
    samples::add(size + "/lookups_in_flight_max", parts[2].toDouble());
    samples::add(size + "/lookups_answered", parts[1].toDouble());
    return {};
}

// The small store and the big one in turn, each iteration, so a change of the machine's
// load meets both alike. Manual time is the two start-ups' CPU time.
void BM_StartUp(benchmark::State &state)
{
    for (auto _ : state) {
        double cpuMs = 0;
        for (bool big : {false, true}) {
            if (const std::string error = startOnce(big); !error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
            cpuMs += samples::of(big ? "big/cpu_ms" : "small/cpu_ms").back();
        }
        state.SetIterationTime(cpuMs / 1000.0);
    }
    for (const char *size : {"small", "big"})
        for (const char *figure : {"cpu_ms", "rss_mb", "lookups_in_flight_max"})
            state.counters[std::string(size) + " " + figure] =
                samples::median(samples::of(std::string(size) + "/" + figure));
}
BENCHMARK(BM_StartUp)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// On the offscreen platform only the client's own timers wake it; on the
// virtual X display each repaint also goes to the X server and back.
void BM_SignInIdle(benchmark::State &state)
{
    const bool x11 = state.range(0) == 1;
    const QString platform = x11 ? QStringLiteral("xcb") : QStringLiteral("offscreen");
    state.SetLabel(platform.toStdString());
    for (auto _ : state) {
        QTemporaryDir home;
        const QString instance = QStringLiteral("bench-idle");
        qputenv(InstanceId::kEnvName, instance.toUtf8());
        e2e::Service service;
        QProcess client;
        // The code stays unconfirmed: the page counts down and polls for as long as it is shown.
        if (!e2e::prepareHome(home) || !service.start({QStringLiteral("password")})
            || !e2e::startClient(client, home, platform, instance, service.ports)) {
            state.SkipWithError("the fake service or the client did not start");
            return;
        }
        if (!QTest::qWaitFor([&]() { return service.out.has("QR_STATUS WAITING"); }, 20000)) {
            state.SkipWithError("the sign-in page never polled its code");
            return;
        }
        QTest::qWait(2000); // past the first page's paints
        const ProcessSample from = sample(client.processId());
        QTest::qWait(kIdleMs);
        if (client.state() != QProcess::Running) {
            state.SkipWithError("the client ended on its sign-in page");
            return;
        }
        const ProcessSample to = sample(client.processId());
        const qsizetype polls = service.out.all().count("QR_STATUS");
        client.terminate();
        client.waitForFinished(20000);
        const double cpuMs = to.cpuMs - from.cpuMs;
        const QMap<QString, qint64> byThread = to.wakeupsSince(from);
        double wakeups = 0;
        for (const qint64 n : byThread)
            wakeups += double(n);
        state.SetIterationTime(cpuMs / 1000.0);
        state.counters["cpu_ms"] = cpuMs;
        state.counters["wakeups"] = wakeups;
        state.counters["wakeups_per_s"] = wakeups * 1000.0 / kIdleMs;
        figures()[platform.toStdString() + "/cpu_ms"] = cpuMs;
        figures()[platform.toStdString() + "/wakeups_per_s"] = wakeups * 1000.0 / kIdleMs;
        std::printf("\nWake-ups on the idle sign-in page (%s) over %d s, by thread (%lld code polls in all):\n",
                    qPrintable(platform), kIdleMs / 1000, static_cast<long long>(polls));
        for (auto it = byThread.cbegin(); it != byThread.cend(); ++it)
            std::printf("  %-28s %6lld\n", qPrintable(it.key()), static_cast<long long>(it.value()));
        std::fflush(stdout);
    }
}
BENCHMARK(BM_SignInIdle)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The conversation list of the big store, whose peers the service finds nobody for, from
// kListIdleFromMs after start on. Returning (argument 1): the last run asked for every peer
// a minute ago, so nothing should wake the client. First start (0): nobody was asked yet,
// and the client asks for them all at its steady pace.
constexpr int kListIdleFromMs = 20000;
constexpr int kListIdleMs = 10000;

void BM_ListIdle(benchmark::State &state)
{
    const bool returning = state.range(0) == 1;
    const std::string kind = returning ? "returning" : "first";
    state.SetLabel(kind);
    for (auto _ : state) {
        bigstore::Shape shape = kBig;
        if (returning)
            shape.peersAskedAtMs = QDateTime::currentMSecsSinceEpoch() - 60000;
        StoreRun run;
        if (const std::string error =
                run.start(QStringLiteral("bench-list-idle"), shape, {QStringLiteral("store"), QStringLiteral("faceless")});
            !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        QTest::qWait(int(kListIdleFromMs - run.since.elapsed()));
        const QList<QByteArray> before = run.lookups();
        const ProcessSample from = sample(run.client.processId());
        QTest::qWait(kListIdleMs);
        const bool running = run.client.state() == QProcess::Running;
        const ProcessSample to = sample(run.client.processId());
        const QList<QByteArray> after = run.lookups();
        run.end();
        if (!running || before.isEmpty() || after.isEmpty()) {
            state.SkipWithError("the client did not stay on its list");
            return;
        }
        const double askedBefore = before[1].toDouble();
        const double askedAfter = after[1].toDouble();
        const double cpuMs = to.cpuMs - from.cpuMs;
        double wakeups = 0;
        for (const qint64 n : to.wakeupsSince(from))
            wakeups += double(n);
        state.SetIterationTime(cpuMs / 1000.0);
        figures()[kind + "/cpu_ms"] = cpuMs;
        figures()[kind + "/wakeups_per_s"] = wakeups * 1000.0 / kListIdleMs;
        figures()[kind + "/lookups"] = askedAfter - askedBefore;
        figures()[kind + "/lookups_before"] = askedBefore;
    }
}
BENCHMARK(BM_ListIdle)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Report(benchmark::State &state)
{
    for (auto _ : state) {
    }
    auto &f = figures();
    const auto ratio = [](const char *what, const std::string &key, const char *unit, const char *goal) {
        const std::vector<double> big = samples::of("big/" + key);
        const std::vector<double> small = samples::of("small/" + key);
        const double b = samples::median(big);
        const double s = samples::median(small);
        std::printf("%-30s %9.1f %s vs %9.1f %s   ratio of medians %5.2f (%zu and %zu samples)   (goal %s)\n", what,
                    b, unit, s, unit, s > 0 ? b / s : 0.0, big.size(), small.size(), goal);
    };
    std::printf("\nStart-up, big store against the small one, at %d s, in turn:\n", kStartUpMs / 1000);
    ratio("CPU, user + system", "cpu_ms", "ms", "at most 2");
    ratio("RSS", "rss_mb", "MB", "at most 1.3");
    ratio("peak RSS (VmHWM)", "hwm_mb", "MB", "none stated; shows the peak");
    // The bound holds in every sample or not at all: the most of each run, and the most of all.
    for (const char *size : {"big", "small"}) {
        const std::vector<double> seen = samples::of(std::string(size) + "/lookups_in_flight_max");
        const double most = seen.empty() ? 0 : *std::max_element(seen.begin(), seen.end());
        std::string each;
        for (const double n : seen)
            each += (each.empty() ? "" : ", ") + std::to_string(int(n));
        std::printf("user look-ups in flight, %-5s  most %2.0f (each run: %s) against the bound %d: %s\n", size, most,
                    each.c_str(), ProfileFillQueue::kMaxInFlight,
                    seen.empty() ? "not measured" : most <= ProfileFillQueue::kMaxInFlight ? "within" : "OVER");
    }
    for (const char *platform : {"offscreen", "xcb"})
        if (f.count(std::string(platform) + "/cpu_ms") != 0) // a filtered run may leave it out
            std::printf("Sign-in page idle over %d s, %-9s CPU %6.1f ms, %5.2f wake-ups a second (goal 1, the "
                        "countdown's)\n",
                        kIdleMs / 1000, platform, f[std::string(platform) + "/cpu_ms"],
                        f[std::string(platform) + "/wakeups_per_s"]);
    for (const char *kind : {"returning", "first"})
        if (f.count(std::string(kind) + "/cpu_ms") != 0)
            std::printf("Conversation list idle from %d s to %d s, %-9s start, peers nobody is found for: CPU %6.1f ms, "
                        "%5.2f wake-ups a second, %.0f look-ups (%.0f before) (goal 0 CPU on a returning start)\n",
                        kListIdleFromMs / 1000, (kListIdleFromMs + kListIdleMs) / 1000, kind,
                        f[std::string(kind) + "/cpu_ms"], f[std::string(kind) + "/wakeups_per_s"],
                        f[std::string(kind) + "/lookups"], f[std::string(kind) + "/lookups_before"]);
    std::fflush(stdout);
}
BENCHMARK(BM_Report)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // A virtual X display and a private session bus and keyring: the wrappers
    // run this program again with the marker set.
    if (!qEnvironmentVariableIsSet("ORVANE_BENCH_WRAPPED")) {
        qputenv("ORVANE_BENCH_WRAPPED", "1");
        std::string self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
        std::vector<char *> args{const_cast<char *>(WITH_XVFB), const_cast<char *>(WITH_SECRET_SERVICE), self.data()};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(WITH_XVFB, args.data());
        std::perror(WITH_XVFB);
        return 1;
    }
    QCoreApplication app(argc, argv);
    testkey::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
