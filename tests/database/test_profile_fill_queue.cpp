#include "core/database/profile_fill_queue.h"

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
    enum class Answer { profile, nobody, error, empty };

    ProfileFillQueue::Lookup lookup()
    {
        return [this](QString peer) { return ask(std::move(peer)); };
    }

    void answer(const QString &peer, Answer answer)
    {
        auto it = _open.find(peer);
        QVERIFY2(it != _open.end(), qPrintable(peer));
        it->second->addResult(answer);
        it->second->finish();
        _open.erase(it);
        QCoreApplication::processEvents();
    }

    QStringList asked;
    [[nodiscard]] int open() const { return int(_open.size()); }

private:
    QCoro::Task<std::optional<QJsonObject>> ask(QString peer)
    {
        asked << peer;
        auto promise = std::make_shared<QPromise<Answer>>();
        promise->start();
        _open[peer] = promise;
        QFuture<Answer> future = promise->future();
        const Answer a = co_await future;
        switch (a) {
        case Answer::profile:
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

SessionFillRequest fill(int peer)
{
    return SessionFillRequest{QStringLiteral("5"), QString::number(peer), QStringLiteral("p2p_5_%1").arg(peer)};
}

} // namespace

class TestProfileFillQueue final : public QObject {
    Q_OBJECT

    qint64 _now = 1'000'000;
    QStringList _applied;

    ProfileFillQueue::Apply apply()
    {
        return [this](const SessionFillRequest &, const QString &peer, const QJsonObject &profile) {
            if (profile.isEmpty())
                return false;
            _applied << peer;
            return true;
        };
    }

private slots:
    void init() { _applied.clear(); }

    void aFewInFlightAtATime()
    {
        FakeService service;
        ProfileFillQueue queue(service.lookup(), apply(), [this]() { return _now; });
        for (int peer = 100; peer < 120; ++peer)
            queue.add(fill(peer));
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
        ProfileFillQueue queue(service.lookup(), apply(), [this]() { return _now; });
        queue.add(fill(7));
        queue.add(fill(7));
        queue.add({QStringLiteral("5"), QString(), QStringLiteral("p2p_5_7")}); // the same peer, by its session
        QCOMPARE(service.asked, QStringList{"7"});
        service.answer(QStringLiteral("7"), FakeService::Answer::profile);
        // Filled peers are not remembered: a row that lost its name again may ask again.
        queue.add(fill(7));
        QCOMPARE(service.asked.size(), 2);
    }

    void unansweredPeersWait_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("failed") << int(FakeService::Answer::error);
        QTest::newRow("nobody") << int(FakeService::Answer::nobody);
        QTest::newRow("profile without name or avatar") << int(FakeService::Answer::empty);
    }
    void unansweredPeersWait()
    {
        QFETCH(int, answer);
        FakeService service;
        ProfileFillQueue queue(service.lookup(), apply(), [this]() { return _now; });
        queue.add(fill(8));
        service.answer(QStringLiteral("8"), FakeService::Answer(answer));
        QCOMPARE(queue.inFlight(), 0);
        QVERIFY(_applied.isEmpty());

        // Every sync repairs the rows again; the peer is not asked again for a while.
        _now += std::chrono::milliseconds(ProfileFillQueue::kRetryAfter).count() - 1;
        queue.add(fill(8));
        QCOMPARE(service.asked.size(), 1);
        _now += 1;
        queue.add(fill(8));
        QCOMPARE(service.asked.size(), 2);
    }

    void goneWhileLookingUp()
    {
        FakeService service;
        auto queue = std::make_unique<ProfileFillQueue>(service.lookup(), apply());
        queue->add(fill(9));
        queue->add(fill(10));
        queue.reset();
        service.answer(QStringLiteral("9"), FakeService::Answer::profile);
        service.answer(QStringLiteral("10"), FakeService::Answer::error);
        QVERIFY(_applied.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProfileFillQueue)
#include "test_profile_fill_queue.moc"
