// Three clients of one group video call, each a process of its own on the real engine (test
// pictures and tone, 127.0.0.1), against the fake service's call relay in this process: they
// are invited by a host that runs no client, accept, and every one sees the other two; a mute
// reaches the others, and a member who leaves takes its picture with it.
#include "support/fake_call_relay.h"
#include "support/fake_service.h"
#include "support/group_call_peer_process.h"
#include "support/wait_for.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// User 1 gets a device at the relay but no peer process, so it counts as joined there while no
// member ever lists a tile for it.
const QString kHost = QStringLiteral("1");
const QString kGroup = QStringLiteral("12");
// Each id gets both a relay device and a process. They are strings, which matters for the sorted
// comparison at the end.
const QStringList kMembers = {QStringLiteral("5"), QStringLiteral("9"), QStringLiteral("13")};

// The relay device and the peer process must be given the same token, so both take it from here:
// "5" gives "tok-5".
QString tokenOf(const QString &userId)
{
    return QStringLiteral("tok-") + userId;
}

} // namespace

class TestGroupCallMesh final : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Built on the service above and declared after it, so the relay also goes first when the
    // members are destroyed in reverse order.
    std::unique_ptr<FakeCallRelay> relay;
    std::vector<std::unique_ptr<GroupCallPeerProcess>> peers;
    // Feeds the logged lap times; no check depends on it.
    QElapsedTimer clock;

    // Looks the peer up by user id. An unknown id ends the whole run through qFatal, so callers
    // get a valid reference, good until cleanup() empties the list.
    GroupCallPeerProcess &peer(const QString &userId)
    {
        for (const auto &p : peers) {
            if (p->userId() == userId)
                return *p;
        }
        qFatal("no such peer");
    }

    // Every peer at once, or the first that fails it named.
    template<typename Condition>
    [[nodiscard]] bool allOf(Condition condition, std::chrono::milliseconds timeout)
    {
        // The condition has to hold for the whole list within one pass; peers that meet it at
        // different moments do not add up. With no peers it would hold at once.
        return testing::turnUntil(
            [&] {
                for (const auto &p : peers) {
                    if (!condition(*p))
                        return false;
                }
                return true;
            },
            timeout);
    }

    // restart() returns the time since the previous lap and sets the clock back to zero, so the
    // log shows the length of each stage, not a running total.
    void lap(const char *what)
    {
        qInfo("%s after %lld ms", what, qlonglong(clock.restart()));
    }

    // One line per peer, its id followed by its status as compact JSON, used as the failure
    // message so that a timeout shows what every process had reached.
    [[nodiscard]] QByteArray statuses() const
    {
        QByteArray out;
        for (const auto &p : peers)
            out += p->userId().toUtf8() + ' ' + QJsonDocument(p->status()).toJson(QJsonDocument::Compact) + '\n';
        return out;
    }

private slots:
    void init()
    {
        service = std::make_unique<FakeService>();
        relay = std::make_unique<FakeCallRelay>(*service, FakeCallRelay::SignIns::Answered);
        // An empty list gives the peers no STUN or TURN server, so their connections must come
        // from the addresses they have themselves.
        service->on("GET", QStringLiteral("/webrtc/config/iceServers"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("iceServers"), QJsonArray()}});
        });
        relay->addDevice(kHost, tokenOf(kHost));
        for (const QString &id : kMembers) {
            // The device is registered before its process is made, so the relay already knows the
            // token whenever that process signs in.
            relay->addDevice(id, tokenOf(id));
            peers.push_back(std::make_unique<GroupCallPeerProcess>(QStringLiteral(GROUP_CALL_PEER), *service, id,
                                                                   tokenOf(id)));
        }
        clock.start();
    }

    void cleanup()
    {
        // The reverse of init(): the processes and the relay were both given the service, so it
        // has to go last.
        peers.clear();
        relay.reset();
        service.reset();
    }

    void threeMembersSeeEachOtherMuteAndLeave()
    {
        QVERIFY2(testing::turnUntil(
                     [&] {
                         // Exactly one link per member, and before the call starts, so that the
                         // invitation has a link to arrive over.
                         for (const QString &id : kMembers) {
                             if (relay->linkCount(id) != 1)
                                 return false;
                         }
                         return true;
                     },
                     15s),
                 "a peer's link did not sign in");
        lap("links signed in");

        relay->startGroupCall(kGroup, kHost, kMembers);
        // Invited, not yet in: nothing leaves a member before it accepts.
        QVERIFY2(allOf([](const GroupCallPeerProcess &p) { return p.waiting() && !p.joined(); }, 15s), statuses().constData());
        // The relay's own list confirms what the peers report: with three invitations out, the
        // host is still alone in the call.
        QCOMPARE(relay->joinedMembers(kGroup), QStringList{kHost});
        lap("all waiting");

        for (const auto &p : peers)
            p->send("accept");
        QVERIFY2(allOf([](const GroupCallPeerProcess &p) { return p.joined(); }, 15s), statuses().constData());
        lap("all joined");
        QVERIFY2(allOf(
                     [](const GroupCallPeerProcess &p) {
                         // For 9 the list is 5 and 13. The host is left out because it has no
                         // process to send a picture.
                         QStringList others = kMembers;
                         others.removeAll(p.userId());
                         return p.seesPictures(others);
                     },
                     60s),
                 statuses().constData());
        lap("every member sees both others");
        // The relay told each join's devices, so no picture stands behind a placeholder.
        for (const auto &p : peers) {
            // The ids come from the same peer's list, so the member looked up here is expected to
            // exist before it is dereferenced.
            for (const QString &id : p->memberIds()) {
                QVERIFY2(!p->member(id)->value(QStringLiteral("cameraOff")).toBool(), statuses().constData());
                QVERIFY2(!p->member(id)->value(QStringLiteral("micOff")).toBool(), statuses().constData());
            }
        }

        peer(QStringLiteral("9")).send("mute");
        // False while 9 is not listed at all, so the wait goes on instead of reading an empty
        // optional.
        const auto showsNineMuted = [](const GroupCallPeerProcess &p) {
            const std::optional<QJsonObject> nine = p.member(QStringLiteral("9"));
            return nine && nine->value(QStringLiteral("micOff")).toBool();
        };
        QVERIFY2(testing::turnUntil(
                     [&] { return showsNineMuted(peer(QStringLiteral("5"))) && showsNineMuted(peer(QStringLiteral("13"))); },
                     10s),
                 statuses().constData());
        lap("the mute reached the others");

        peer(QStringLiteral("13")).send("quit");
        QVERIFY2(testing::turnUntil([&] { return peer(QStringLiteral("13")).closed(); }, 10s), statuses().constData());
        // The whole list must match, so a leftover tile for 13, or one for the host, would fail.
        // With one name in each list, order plays no part.
        QVERIFY2(testing::turnUntil(
                     [&] {
                         return peer(QStringLiteral("5")).memberIds() == QStringList{QStringLiteral("9")}
                             && peer(QStringLiteral("9")).memberIds() == QStringList{QStringLiteral("5")};
                     },
                     10s),
                 statuses().constData());
        lap("the leaver's picture went");
        // The two who stay still see each other, and the one who left has ended.
        QVERIFY(peer(QStringLiteral("5")).status().value(QStringLiteral("open")).toBool());
        QVERIFY(peer(QStringLiteral("9")).status().value(QStringLiteral("open")).toBool());
        // The call closing was checked above; the process ending is a separate, later step.
        QVERIFY(testing::turnUntil([&] { return !peer(QStringLiteral("13")).running(); }, 10s));
        QStringList staying = relay->joinedMembers(kGroup);
        // Sorted as text, so the order in which members joined does not matter: "1", "5", "9".
        staying.sort();
        QCOMPARE(staying, (QStringList{kHost, QStringLiteral("5"), QStringLiteral("9")}));
    }
};

// This process needs only a core application, since the clients run in processes of their own.
QTEST_GUILESS_MAIN(TestGroupCallMesh)
#include "test_group_call_mesh.moc"
