// What a three-member group video call costs through the whole client against a bare webrtcbin
// triangle doing the same on 127.0.0.1: from the last member's accept to every member showing
// both others' pictures, and the CPU of one member over five steady seconds. The client side is
// three group_call_peer processes (the call state reads its user, link and requests
// process-wide, so one process is one member) on the real engine with test media, signalled
// through the fake service's call relay in this process, invited by a host that runs no client.
// The bare side is one process holding all three nodes, a fresh one each time as the members'
// are (each pays its process's first DTLS certificate); a member's share of its CPU is a third.
#include "support/fake_call_relay.h"
#include "support/fake_service.h"
#include "support/group_call_peer_process.h"
#include "support/raw_webrtc_pair.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kMembers = 3;
constexpr auto kSteadyStretch = 5s;

// User and system CPU of a process so far, in microseconds.
double processCpuUs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold spaces; the fields after it start with the state (field 3).
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble(); // utime, stime
    return ticks * 1e6 / double(sysconf(_SC_CLK_TCK));
}

// Three members in their own processes, invited and waiting with their cameras running.
class ClientMesh {
public:
    ClientMesh()
        : _relay(_service, FakeCallRelay::SignIns::Answered)
    {
        _service.on("GET", QStringLiteral("/webrtc/config/iceServers"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("iceServers"), QJsonArray()}});
        });
        _relay.addDevice(QStringLiteral("1"), QStringLiteral("tok-1"));
        for (const QString &id : _ids) {
            _relay.addDevice(id, QStringLiteral("tok-") + id);
            _peers.push_back(std::make_unique<GroupCallPeerProcess>(QStringLiteral(GROUP_CALL_PEER), _service, id,
                                                                    QStringLiteral("tok-") + id));
        }
    }

    [[nodiscard]] bool invite()
    {
        const bool signedIn = testing::turnUntil(
            [this] {
                for (const QString &id : _ids) {
                    if (_relay.linkCount(id) != 1)
                        return false;
                }
                return true;
            },
            15s);
        if (!signedIn)
            return false;
        _relay.startGroupCall(QStringLiteral("12"), QStringLiteral("1"), _ids);
        return all([](const GroupCallPeerProcess &p) { return p.waiting() && p.ownFrames() > 0; }, 15s);
    }
    void acceptAll()
    {
        for (const auto &p : _peers)
            p->send("accept");
    }
    // Every member shows both others with at least this many pictures.
    [[nodiscard]] bool allSee(int frames, std::chrono::milliseconds timeout)
    {
        return all(
            [this, frames](const GroupCallPeerProcess &p) {
                QStringList others = _ids;
                others.removeAll(p.userId());
                return p.seesPictures(others, frames);
            },
            timeout);
    }
    [[nodiscard]] std::vector<double> cpuUs() const
    {
        std::vector<double> out;
        for (const auto &p : _peers)
            out.push_back(processCpuUs(p->pid()));
        return out;
    }

private:
    template<typename Condition>
    [[nodiscard]] bool all(Condition condition, std::chrono::milliseconds timeout)
    {
        return testing::turnUntil(
            [&] {
                for (const auto &p : _peers) {
                    if (!condition(*p))
                        return false;
                }
                return true;
            },
            timeout);
    }

    const QStringList _ids{QStringLiteral("5"), QStringLiteral("9"), QStringLiteral("13")};
    FakeService _service;
    FakeCallRelay _relay;
    std::vector<std::unique_ptr<GroupCallPeerProcess>> _peers;
};

// A run that never got there is no sample.
void addSample(const std::string &name, double us)
{
    if (us > 0)
        samples::add(name, us);
    else
        std::fprintf(stderr, "%s: no sample, the pictures never all arrived\n", name.c_str());
}

double ratioOfMedians(const std::string &a, const std::string &b)
{
    const double below = samples::median(samples::of(b));
    return below > 0 ? samples::median(samples::of(a)) / below : 0;
}

double sinceUs(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A turn of the loop for the stretch: the members' processes and the relay keep running.
void runFor(std::chrono::milliseconds stretch)
{
    (void)testing::turnUntil([] { return false; }, stretch);
}

// ------------------------------------------------------------------ the bare triangle, as a child

const char *const kRawMeshFlag = "--raw-mesh";

// The child: builds the triangle, writes "pictures <us>" from its negotiation to every node
// showing both others, then "flowing" once 30 pictures came from everyone, and ends when its
// input does.
int rawMeshChild()
{
    rawwebrtc::RawMesh mesh(kMembers);
    const auto start = Clock::now();
    mesh.negotiate();
    const auto waitFor = [&mesh](int frames) {
        const auto deadline = Clock::now() + 60s;
        while (!mesh.allSee(frames) && Clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return mesh.allSee(frames);
    };
    if (!waitFor(1))
        return 1;
    std::printf("pictures %.0f\n", sinceUs(start));
    std::fflush(stdout);
    if (!waitFor(30))
        return 1;
    std::printf("flowing\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

class RawMeshProcess {
public:
    RawMeshProcess()
    {
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kRawMeshFlag)});
    }
    ~RawMeshProcess()
    {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(5000))
            _process.kill();
        _process.waitForFinished(2000);
    }
    RawMeshProcess(const RawMeshProcess &) = delete;
    RawMeshProcess &operator=(const RawMeshProcess &) = delete;

    // The words after `word` on the child's line that starts with it.
    [[nodiscard]] std::optional<QByteArray> waitForLine(const QByteArray &word)
    {
        std::optional<QByteArray> found;
        (void)testing::turnUntil(
            [&] {
                while (!found && _process.canReadLine()) {
                    const QByteArray line = _process.readLine().trimmed();
                    if (line.startsWith(word))
                        found = line.mid(word.size()).trimmed();
                }
                return found.has_value() || _process.state() == QProcess::NotRunning;
            },
            60s);
        return found;
    }
    [[nodiscard]] qint64 pid() const { return _process.processId(); }

private:
    QProcess _process;
};

// ------------------------------------------------------------------ the last accept to all pictures

double clientFirstPicturesUs()
{
    ClientMesh mesh;
    if (!mesh.invite())
        return 0;
    mesh.acceptAll();
    const auto start = Clock::now();
    return mesh.allSee(1, 60s) ? sinceUs(start) : 0;
}

double rawFirstPicturesUs()
{
    RawMeshProcess raw;
    const std::optional<QByteArray> us = raw.waitForLine("pictures");
    return us ? us->toDouble() : 0;
}

void BM_MeshAcceptToPictures(benchmark::State &state)
{
    for (auto _ : state) {
        addSample("mesh pictures/client", clientFirstPicturesUs());
        addSample("mesh pictures/raw", rawFirstPicturesUs());
    }
    state.counters["client/raw"] = ratioOfMedians("mesh pictures/client", "mesh pictures/raw");
}
BENCHMARK(BM_MeshAcceptToPictures)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ CPU of one member

// Once the pictures flow (30 from everyone, then a second more), the stretch's process CPU:
// one sample per member on the client side, a third of the child on the bare side.
void clientMemberCpu()
{
    ClientMesh mesh;
    const bool invited = mesh.invite();
    if (invited)
        mesh.acceptAll();
    if (!invited || !mesh.allSee(30, 60s)) {
        std::fprintf(stderr, "member cpu/client: no sample, the pictures never all arrived\n");
        return;
    }
    runFor(1s);
    const std::vector<double> before = mesh.cpuUs();
    runFor(kSteadyStretch);
    const std::vector<double> after = mesh.cpuUs();
    for (std::size_t i = 0; i < before.size(); ++i)
        samples::add("member cpu/client", after[i] - before[i]);
}

void rawMemberCpu()
{
    RawMeshProcess raw;
    if (!raw.waitForLine("flowing")) {
        std::fprintf(stderr, "member cpu/raw: no sample, the pictures never all arrived\n");
        return;
    }
    runFor(1s);
    const double before = processCpuUs(raw.pid());
    runFor(kSteadyStretch);
    samples::add("member cpu/raw", (processCpuUs(raw.pid()) - before) / kMembers);
}

void BM_MemberCpu(benchmark::State &state)
{
    for (auto _ : state) {
        clientMemberCpu();
        rawMemberCpu();
    }
    state.counters["client/raw"] = ratioOfMedians("member cpu/client", "member cpu/raw");
}
BENCHMARK(BM_MemberCpu)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

const samples::Comparison kPictures("the last accept to every member showing both others' pictures, three members, "
                                    "the whole client vs a bare webrtcbin triangle",
                                    "mesh pictures/client", "mesh pictures/raw", "at most 1.5");
const samples::Comparison kCpu("CPU of one member over five steady seconds, the whole client vs a third of a bare "
                               "webrtcbin triangle",
                               "member cpu/client", "member cpu/raw", "at most 1.3");

} // namespace

// The benchmarks, or with kRawMeshFlag the bare triangle they start as a child.
int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == kRawMeshFlag)
        return rawMeshChild();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    samples::printComparisons();
    benchmark::Shutdown();
    return 0;
}
