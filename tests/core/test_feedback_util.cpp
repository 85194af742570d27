/*
 * Drives taps and message tips through FeedbackUtil and counts the sounds and haptic pulses that
 * come out. Before every slot, init swaps the player and the haptics for counters, installs the
 * tap route and shows a fresh window; cleanup takes the window, the clock and the counters away
 * again. Held times and message gaps come from a manual clock, so the limits are tested exactly
 * and without waiting.
 */
#include "core/common/feedback_util.h"
#include "support/manual_clock.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// A window with a button and a text field, the tap route installed and time in the test's hand.
class TestFeedbackUtil final : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> _clock;
    // Filled by the replacement player in the order of play, so nothing is heard; clicks() and
    // tones() count their own kind in it.
    QList<FeedbackSound> _played;
    int _haptics = 0;
    QWidget *_window = nullptr;
    QPushButton *_button = nullptr;
    QLineEdit *_field = nullptr;

    int clicks() const { return static_cast<int>(_played.count(FeedbackSound::click)); }
    int tones() const { return static_cast<int>(_played.count(FeedbackSound::alert)); }

private slots:
    // Qt Test calls this before each slot, and cleanup after it, so no count or window carries
    // over.
    void init()
    {
        _clock = std::make_unique<ManualClock>();
        FeedbackUtil::resetState();
        FeedbackUtil::setSoundPlayer([this](FeedbackSound s) { _played << s; });
        FeedbackUtil::setHaptics([this]() { ++_haptics; });
        FeedbackUtil::init();
        // Emptied after FeedbackUtil::init, so that the counts hold only what the slot itself
        // causes.
        _played.clear();
        _haptics = 0;
        _window = new QWidget;
        auto *layout = new QVBoxLayout(_window);
        _button = new QPushButton(QStringLiteral("确定"), _window);
        _field = new QLineEdit(_window);
        layout->addWidget(_button);
        layout->addWidget(_field);
        _window->resize(300, 200);
        _window->show();
        // Mouse events sent through the native window need it to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(_window));
    }
    void cleanup()
    {
        // The window owns the button and the field, so this frees all three; init then sets the
        // pointers anew.
        delete _window;
        _clock.reset();
        // The replaced functions capture this object, so they are dropped before it can go away.
        FeedbackUtil::setSoundPlayer({});
        FeedbackUtil::setHaptics({});
    }

    void installsRouteOnce()
    {
        QVERIFY(FeedbackUtil::isPointerRouteInstalled());
        // init has already run for this slot. A second route would see the same click again and
        // raise both counts to 2.
        FeedbackUtil::init();
        QTest::mouseClick(_button, Qt::LeftButton);
        QCOMPARE(clicks(), 1);
        QCOMPARE(_haptics, 1);
    }

    void everyTapOfADoubleClickCounts()
    {
        // Through the window, as the platform delivers it: the second press becomes a double-click.
        QTest::mouseDClick(_window->windowHandle(), Qt::LeftButton, {}, _button->mapTo(_window, QPoint(10, 10)));
        QCOMPARE(clicks(), 2);
    }

    void bundledSoundsExist()
    {
        // Each slot runs with the player replaced, so a missing resource would go unnoticed
        // without this check.
        QVERIFY(QFile::exists(QStringLiteral(":/sounds/click.wav")));
        QVERIFY(QFile::exists(QStringLiteral(":/sounds/alert.wav")));
    }

    void tapFilter_data()
    {
        QTest::addColumn<int>("moveX");
        QTest::addColumn<int>("moveY");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("feedback");
        QTest::newRow("still tap") << 0 << 0 << 50 << true;
        // The distance is 14.1 px, which still counts as a tap.
        QTest::newRow("small move") << 10 << 10 << 50 << true;
        QTest::newRow("moved 20 px") << 20 << 0 << 50 << false;
        // Each axis moves only 13 px, so a limit checked per axis could let this pass; the
        // straight-line distance decides.
        QTest::newRow("diagonal 13,13 is 18.4 px") << 13 << 13 << 50 << false;
        // Together with the next row this places the limit on the held time above 249 ms and at or
        // below 300 ms.
        QTest::newRow("held 249 ms") << 0 << 0 << 249 << true;
        QTest::newRow("held 300 ms") << 0 << 0 << 300 << false;
    }
    void tapFilter()
    {
        QFETCH(int, moveX);
        QFETCH(int, moveY);
        QFETCH(int, heldMs);
        QFETCH(bool, feedback);
        const QPoint start(20, _button->height() / 2);
        // Press and release both go to the window, at the button's place. The clock moves between
        // them, which makes the held time exactly heldMs.
        QTest::mousePress(_window, Qt::LeftButton, {}, _button->mapTo(_window, start));
        _clock->advance(std::chrono::milliseconds(heldMs));
        QTest::mouseRelease(_window, Qt::LeftButton, {}, _button->mapTo(_window, start) + QPoint(moveX, moveY));
        QCOMPARE(clicks(), feedback ? 1 : 0);
        QCOMPARE(_haptics, feedback ? 1 : 0);
    }

    void noFeedbackOnTextInput()
    {
        QTest::mouseClick(_field, Qt::LeftButton);
        QCOMPARE(clicks(), 0);
        // With the field focused, a tap on the button gives none either.
        _field->setFocus();
        QTRY_VERIFY(_field->hasFocus());
        // A button normally takes the focus when clicked. Without this the field would lose it,
        // and the case under test would be gone.
        _button->setFocusPolicy(Qt::NoFocus);
        QTest::mouseClick(_button, Qt::LeftButton);
        QCOMPARE(clicks(), 0);
        // The same click now sounds, which shows that the field's focus was what kept it silent.
        _field->clearFocus();
        QTest::mouseClick(_button, Qt::LeftButton);
        QCOMPARE(clicks(), 1);
    }

    void flagsGateTheTap()
    {
        FeedbackUtil::setHapticEnabled(false);
        QTest::mouseClick(_button, Qt::LeftButton);
        QCOMPARE(_haptics, 0);
        // The two flags are independent: the click still sounds with haptics off.
        QCOMPARE(clicks(), 1);
        FeedbackUtil::setClickSoundEnabled(false);
        QTest::mouseClick(_button, Qt::LeftButton);
        // The count stays at the 1 from the first tap, so the second added nothing.
        QCOMPARE(clicks(), 1);
    }

    void messageTipThrottle_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("expected");
        QTest::newRow("1.5 s apart") << 1500 << 2 << 1;
        QTest::newRow("2.1 s apart") << 2100 << 3 << 3;
        // The limit itself is allowed: a message exactly 2000 ms after the last tone sounds again.
        QTest::newRow("exactly 2 s apart") << 2000 << 2 << 2;
        // Fifty messages 10 ms apart span 490 ms, all inside the gap opened by the first, so one
        // tone is left.
        QTest::newRow("burst") << 10 << 50 << 1;
    }
    void messageTipThrottle()
    {
        QFETCH(int, gapMs);
        QFETCH(int, messages);
        QFETCH(int, expected);
        for (int i = 0; i < messages; ++i) {
            FeedbackUtil::playMessageTip();
            _clock->advance(std::chrono::milliseconds(gapMs));
        }
        QCOMPARE(tones(), expected);
    }

    void messageSoundOffPlaysNothingAndKeepsTheTime()
    {
        FeedbackUtil::playMessageTip();
        const qint64 first = FeedbackUtil::lastMessageTipTime();
        QCOMPARE(first, _clock->elapsed().count());
        FeedbackUtil::setMessageSoundEnabled(false);
        // Five seconds is well past the 2 s gap, so the silence that follows can only come from
        // the flag.
        _clock->advance(std::chrono::seconds(5));
        FeedbackUtil::playMessageTip();
        QCOMPARE(tones(), 1);
        // A muted tip must not move the stored time, which belongs to the last tone really played.
        QCOMPARE(FeedbackUtil::lastMessageTipTime(), first);
    }
};

QTEST_MAIN(TestFeedbackUtil)
#include "test_feedback_util.moc"
