/*
 * Drives a ProfileFillQueue through its public calls, with look-ups answered by hand and time
 * moved by a ManualClock. A test adds requests, the queue calls the look-up, and FakeService parks
 * each call on a promise until answer() finishes it. What the queue then hands to its store lands
 * in the lists of the test class, which the checks read. Those lists and the clock are renewed for
 * each test. In every test the service is declared before the queue, so it outlives the queue and
 * the look-ups that point back to it.
 */
#include "core/database/profile_fill_queue.h"
#include "support/manual_clock.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTest>

#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Look-ups the test answers by hand: each peer's answer waits until the test gives it.
class FakeService final {
public:
    enum class Answer { profile, nobody, error, empty, nameOnly };

    // The returned function holds a bare pointer to this object, so the service has to stay in
    // place for as long as look-ups can start or resume.
    ProfileFillQueue::Lookup lookup()
    {
        return [this](QString peer) { return ask(std::move(peer)); };
    }

    void answer(const QString &peer, Answer answer)
    {
        // The peer must have an open look-up. A failed QVERIFY2 leaves only this helper, so the
        // calling test runs on after the failure is recorded.
        auto it = _open.find(peer);
        QVERIFY2(it != _open.end(), qPrintable(peer));
        it->second->addResult(answer);
        it->second->finish();
        // Erased before events run, because the resumed queue may start further look-ups that
        // write to _open. An entry for the same peer made then would otherwise be lost here.
        _open.erase(it);
        // The coroutine waiting on the future resumes through the event loop. Running it here lets
        // a test check the outcome right after answer() returns.
        QCoreApplication::processEvents();
    }

    // One entry per look-up in the order they started, repeats included. Answering removes
    // nothing, so its size counts every look-up so far.
    QStringList asked;
    [[nodiscard]] int open() const { return int(_open.size()); }

private:
    QCoro::Task<std::optional<QJsonObject>> ask(QString peer)
    {
        asked << peer;
        // Shared by this coroutine and _open, so the promise survives when answer() drops its
        // entry.
        auto promise = std::make_shared<QPromise<Answer>>();
        promise->start();
        _open[peer] = promise;
        QFuture<Answer> future = promise->future();
        const Answer a = co_await future;
        // The outcomes differ in form: an error leaves as an exception, nobody is an empty
        // optional, and empty is a real object without any fields.
        switch (a) {
        case Answer::profile:
            co_return QJsonObject{{QStringLiteral("nickName"), peer}, {QStringLiteral("headImage"), peer + ".png"}};
        case Answer::nameOnly:
            co_return QJsonObject{{QStringLiteral("nickName"), peer}};
        case Answer::empty:
            co_return QJsonObject{};
        case Answer::nobody:
            co_return std::nullopt;
        case Answer::error:
            throw std::runtime_error("network down");
        }
        co_return std::nullopt;
    }

    std::map<QString, std::shared_ptr<QPromise<Answer>>> _open;
};

// For example, fill(7) gives "5", "7" and "p2p_5_7".
SessionFillRequest fill(int peer)
{
    return SessionFillRequest{QStringLiteral("5"), QString::number(peer), QStringLiteral("p2p_5_%1").arg(peer)};
}

} // namespace

class TestProfileFillQueue final : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> _clock;
    QStringList _applied;
    QList<int> _batches;
    QStringList _remembered;

    ProfileFillQueue::Store store()
    {
        return [this](const QList<ProfileFillQueue::Found> &batch, const QList<ProfileFillQueue::Unanswered> &unanswered) {
            // Noted on every call, so a call that brings only unanswered peers adds a 0.
            _batches << int(batch.size());
            for (const ProfileFillQueue::Found &f : batch)
                _applied << f.peer;
            for (const ProfileFillQueue::Unanswered &u : unanswered)
                _remembered << u.peer + (u.answered ? QStringLiteral(" answered") : QStringLiteral(" failed"));
        };
    }

    // Answers every open look-up with a profile until none is open.
    static void answerAll(FakeService &service, const QStringList &peers)
    {
        // Each peer must be open when its turn comes. The list may be longer than what is in
        // flight, since an answer makes room for the next waiting peer.
        for (const QString &peer : peers)
            service.answer(peer, FakeService::Answer::profile);
    }

private slots:
    void init()
    {
        // The assignment builds the new clock before dropping an old one; cleanup() has already
        // cleared it, so two clocks never exist together.
        _clock = std::make_unique<ManualClock>();
        _applied.clear();
        _batches.clear();
        _remembered.clear();
    }
    void cleanup() { _clock.reset(); }

    void aFewInFlightAtATime()
    {
        FakeService service;
        ProfileFillQueue queue(service.lookup(), store());
        for (int peer = 100; peer < 120; ++peer)
            queue.add(fill(peer));
        // No events have run yet, so the look-ups must start within add() itself.
        QCOMPARE(queue.inFlight(), ProfileFillQueue::kMaxInFlight);
        QCOMPARE(queue.waiting(), 20 - ProfileFillQueue::kMaxInFlight);
        for (int peer = 100; peer < 120; ++peer) {
            service.answer(QString::number(peer), FakeService::Answer::profile);
            QVERIFY(service.open() <= ProfileFillQueue::kMaxInFlight);
        }
        QCOMPARE(service.asked.size(), 20);
        QCOMPARE(_applied.size(), 20);
        QCOMPARE(queue.inFlight(), 0);
    }

    void onePeerIsAskedOnceAtATime()
    {
        FakeService service;
        ProfileFillQueue queue(service.lookup(), store());
        queue.add(fill(7));
        queue.add(fill(7));
        queue.add({QStringLiteral("5"), QString(), QStringLiteral("p2p_5_7")}); // the same peer, by its session
        QCOMPARE(service.asked, QStringList{"7"});
        service.answer(QStringLiteral("7"), FakeService::Answer::profile);
        // Filled peers are not remembered: a row that lost its name again may ask again.
        queue.add(fill(7));
        // The clock has not moved, so this second look-up shows that a filled peer has no waiting
        // time.
        QCOMPARE(service.asked.size(), 2);
    }

    void unansweredPeersWait_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("applied");
        QTest::addColumn<QString>("remembered");
        QTest::newRow("failed") << int(FakeService::Answer::error) << QStringList() << QStringLiteral("8 failed");
        QTest::newRow("nobody") << int(FakeService::Answer::nobody) << QStringList() << QStringLiteral("8 answered");
        QTest::newRow("profile without name or avatar")
            << int(FakeService::Answer::empty) << QStringList() << QStringLiteral("8 answered");
        // The name is stored, but the row still lacks its avatar.
        QTest::newRow("profile without avatar")
            << int(FakeService::Answer::nameOnly) << QStringList{"8"} << QStringLiteral("8 answered");
    }
    void unansweredPeersWait()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, applied);
        QFETCH(QString, remembered);
        FakeService service;
        ProfileFillQueue queue(service.lookup(), store());
        queue.add(fill(8));
        service.answer(QStringLiteral("8"), FakeService::Answer(answer));
        QCOMPARE(queue.inFlight(), 0);
        QCOMPARE(_applied, applied);
        // Handed to the store, so a later start does not ask either.
        QCOMPARE(_remembered, QStringList{remembered});

        // Every sync repairs the rows again; the peer is not asked again for a while.
        _clock->advance(std::chrono::milliseconds(ProfileFillQueue::kRetryAfter) - std::chrono::milliseconds(1));
        // One millisecond short of kRetryAfter the peer is still held back; the next step lands
        // exactly on the limit, where asking is allowed again.
        queue.add(fill(8));
        QCOMPARE(service.asked.size(), 1);
        _clock->advance(std::chrono::milliseconds(1));
        queue.add(fill(8));
        QCOMPARE(service.asked.size(), 2);
    }

    // Found profiles are stored together: a full batch at once, the rest when nothing is left to ask.
    void foundProfilesAreStoredInBatches()
    {
        FakeService service;
        ProfileFillQueue queue(service.lookup(), store());
        QStringList peers;
        for (int peer = 100; peer < 120; ++peer) {
            queue.add(fill(peer));
            peers << QString::number(peer);
        }
        answerAll(service, peers);
        // Two batches are expected, which holds only for a kBatchSize from 10 to 19.
        QCOMPARE(_batches, (QList<int>{ProfileFillQueue::kBatchSize, 20 - ProfileFillQueue::kBatchSize}));
        QCOMPARE(_applied, peers);
    }

    // A profile found while others are still being asked waits at most the batch window.
    void aLoneProfileIsStoredAfterTheWindow()
    {
        FakeService service;
        ProfileFillQueue queue(service.lookup(), store());
        queue.add(fill(1));
        // Peer 2 stays open, so the queue still has something to ask and only the window can
        // trigger the first store.
        queue.add(fill(2));
        service.answer(QStringLiteral("1"), FakeService::Answer::profile);
        _clock->advance(ProfileFillQueue::kBatchWindow - std::chrono::milliseconds(1));
        QVERIFY(_applied.isEmpty());
        _clock->advance(std::chrono::milliseconds(1));
        QCOMPARE(_applied, QStringList{"1"});
        // This was the last open look-up, so its profile is stored without moving the clock.
        service.answer(QStringLiteral("2"), FakeService::Answer::profile);
        QCOMPARE(_applied, (QStringList{"1", "2"}));
    }

    // A page of the list is asked for at once; past it, the look-ups keep a pace.
    void pastABurstLookUpsKeepAPace()
    {
        FakeService service;
        ProfileFillQueue queue(service.lookup(), store());
        const int total = ProfileFillQueue::kBurst + 10;
        for (int peer = 0; peer < total; ++peer)
            queue.add(fill(1000 + peer));
        // Answers follow the order of asking. The list grows while the loop runs, as each answer
        // can start another look-up, and the loop ends once the burst is used up and nothing is
        // open.
        for (int answered = 0; service.open() > 0; ++answered)
            service.answer(service.asked[answered], FakeService::Answer::profile);
        QCOMPARE(service.asked.size(), ProfileFillQueue::kBurst);
        QCOMPARE(queue.waiting(), 10);

        // Nothing more starts while time stands still.
        QCoreApplication::processEvents();
        QCOMPARE(service.asked.size(), ProfileFillQueue::kBurst);
        // Three paces release exactly three more look-ups, though ten are waiting.
        _clock->advance(3 * ProfileFillQueue::kPace);
        QCOMPARE(service.asked.size(), ProfileFillQueue::kBurst + 3);
    }

    void goneWhileLookingUp()
    {
        FakeService service;
        auto queue = std::make_unique<ProfileFillQueue>(service.lookup(), store());
        queue->add(fill(9));
        queue->add(fill(10));
        // Both look-ups are still suspended here. Their promises belong to the service, so they
        // can be answered after the queue is gone, once with a result and once with an exception,
        // and neither may reach the store.
        queue.reset();
        service.answer(QStringLiteral("9"), FakeService::Answer::profile);
        service.answer(QStringLiteral("10"), FakeService::Answer::error);
        QVERIFY(_applied.isEmpty());
    }
};

// Supplies a QCoreApplication without a GUI, which the processEvents() calls rely on.
QTEST_GUILESS_MAIN(TestProfileFillQueue)
#include "test_profile_fill_queue.moc"
