/*
 * Runs festive-emoji effects over a plain window and reads them back through
 * GiftEffectManager::entries. Time comes from a ManualClock that init() builds before the host, so
 * effects advance and end when a test moves the clock. The tests cover which texts start an
 * effect, how message ids hold effects back in a list, how overlapping effects share the window
 * with input, and what remains after a failure.
 */
#include "core/common/lottie_service.h"
#include "features/chat/widgets/gift_effect_manager.h"
#include "support/manual_clock.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

// Full-window effects for single festive emoji, over a plain window.
class TestGiftEffects final : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        clock = std::make_unique<ManualClock>();
        host = std::make_unique<QWidget>();
        host->resize(400, 600);
    }
    void cleanup()
    {
        // The host and its effect widgets go while the clock still exists; deletions left pending
        // are then flushed before the next test.
        host.reset();
        clock.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void giftTriggers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("effects");
        // Surrounding blanks are ignored, but two emoji or an added letter give no effect.
        QTest::newRow("with blanks") << u"  \U0001F389\n"_qs << 1;
        QTest::newRow("cake plays its animation") << u"\U0001F382"_qs << 1;
        QTest::newRow("two") << u"\U0001F389\U0001F389"_qs << 0;
        QTest::newRow("with a letter") << u"\U0001F389x"_qs << 0;
        QTest::newRow("named form") << u"#庆祝;"_qs << 0;
        QTest::newRow("emoji not an effect") << u"\U0001F600"_qs << 0;
    }
    void giftTriggers()
    {
        QFETCH(QString, text);
        QFETCH(int, effects);
        host->show();
        GiftEffectManager::checkAndTrigger(host.get(), text);
        QCOMPARE(GiftEffectManager::entries(host.get()).size(), effects);
    }

    void giftEffectsFollowTheSeenIds()
    {
        host->show();
        auto *row = new QWidget(host.get());
        row->show();
        GiftEffectSeenIds seen;
        const QStringList first{u"a"_qs, u"b"_qs, u"c"_qs};
        seen.listArrived(first);
        for (const QString &id : first)
            triggerGiftEffectForRow(seen, row, id, u"\U0001F525"_qs);
        // Effects wait for the event loop, so without this turn the zero below would prove
        // nothing.
        QCoreApplication::processEvents();
        QCOMPARE(GiftEffectManager::entries(host.get()).size(), 0);
        // A later list holds the old ids and a new one.
        seen.listArrived(first + QStringList{u"d"_qs});
        triggerGiftEffectForRow(seen, row, u"d"_qs, u"\U0001F525"_qs);
        // The repeat for the same id must not add a second effect: the count below is 1.
        triggerGiftEffectForRow(seen, row, u"d"_qs, u"\U0001F525"_qs);
        QCOMPARE(GiftEffectManager::entries(host.get()).size(), 0); // only once the frame is drawn
        QCoreApplication::processEvents();
        QCOMPARE(GiftEffectManager::entries(host.get()).size(), 1);

        // A row gone from the screen before its frame ends plays nothing.
        row->hide();
        triggerGiftEffectForRow(seen, row, u"e"_qs, u"\U0001F525"_qs);
        QCoreApplication::processEvents();
        QCOMPARE(GiftEffectManager::entries(host.get()).size(), 1);
    }

    void effectsOverlapLetInputThroughAndGo()
    {
        auto *button = new QPushButton(u"下面的按钮"_qs, host.get());
        button->setGeometry(20, 20, 160, 40);
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks]() { ++clicks; });
        host->show();
        // The click below goes through windowHandle(), which needs the native window.
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));

        GiftEffectManager::checkAndTrigger(host.get(), u"\U0001F389"_qs);
        clock->advance(400ms);
        GiftEffectManager::checkAndTrigger(host.get(), u"\U0001F31F"_qs);
        const auto playing = GiftEffectManager::entries(host.get());
        QCOMPARE(playing.size(), 2);
        QCOMPARE(playing.at(0)->geometry(), host->rect());
        QVERIFY(playing.at(0)->currentFrame() > 0);

        QCOMPARE(host->childAt(button->geometry().center()), button);
        // Clicking the window rather than the button leaves Qt to pick the receiver, so an effect
        // that caught the mouse would keep clicks at 0.
        QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, button->geometry().center());
        QCOMPARE(clicks, 1);

        // Each goes after its own run.
        const auto duration = LottieService::instance().info(u"assets/emojis/1f389.json"_qs)->duration;
        // The clock now stands at duration + 1 ms. The first effect is over, while the second,
        // started at 400 ms, has run for duration - 399 ms.
        clock->advance(duration - 400ms + 1ms);
        QCOMPARE(GiftEffectManager::entries(host.get()).size(), 1);
        clock->advance(400ms);
        QCOMPARE(GiftEffectManager::entries(host.get()).size(), 0);
        // Widgets waiting for deferred deletion would still count as children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(host->findChildren<GiftEffectEntry *>().size(), 0);
        QCOMPARE(clock->activeTimers(), 0);
    }

    void aFailingEffectLeavesNothingBehind()
    {
        host->show();
        // Counted after show(), so only the two failing calls can change it.
        const int childrenBefore = host->children().size();
        GiftEffectManager::show(host.get(), u"assets/emojis/missing.json"_qs);
        GiftEffectManager::show(host.get(), u"/tmp/elsewhere.json"_qs);
        QCOMPARE(GiftEffectManager::entries(host.get()).size(), 0);
        QCOMPARE(host->children().size(), childrenBefore);
        QCOMPARE(clock->activeTimers(), 0);
    }

private:
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<QWidget> host;
};

QTEST_MAIN(TestGiftEffects)
#include "test_gift_effects.moc"
