/*
 * Drives a ChatVoiceRecordBar with hand-made mouse events and checks what it sends, which toast it
 * shows and which files it leaves on disk. Each case gets a fresh window, bar and clock from
 * init(), and the bar's callback appends finished notes to sent. Two kinds of time run side by
 * side: the length of a note moves only when a case advances the manual clock, while sound from
 * the device arrives in real time and has to be waited for. The usual order is therefore press,
 * wait for recording, advance, release, then wait for the outcome. cleanup() undoes the
 * process-wide settings that a case may have changed.
 */
#include "chat_input_host.h"

#include "core/common/toast_util.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "features/chat/services/voice_recorder.h"
#include "features/chat/widgets/chat_voice_record_bar.h"
#include "features/chat/widgets/voice_wave_painter.h"
#include "support/held_meeting.h"
#include "support/call_fixture.h"
#include "support/manual_clock.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace std::chrono_literals;

// Runs beside the private sound server of tests/support/with-pulseaudio: the
// microphone is a steady tone at half scale (about -6 dBFS).
class TestChatVoiceRecord final : public QObject {
    Q_OBJECT

    struct Sent {
        // The case owns the file once it is listed here; cleanup() deletes it.
        QString path;
        // Whole seconds: a note held for 1200 ms arrives as 1.
        int seconds = 0;
    };

    // Declared ahead of the window, so it also outlives it when the members are destroyed in
    // reverse order.
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<QWidget> window;
    // Not owned: the parent widget deletes it. theComposerHandsOnTheRecording() points it at
    // another bar for a while.
    ChatVoiceRecordBar *bar = nullptr;
    QList<Sent> sent;
    // Global coordinates of the bar's centre, from which the slides below are measured.
    QPoint pressAt;

    // Gives an empty string when no toast is up, so a case can check for silence with isEmpty().
    static QString toast()
    {
        ToastWidget *t = ToastUtil::currentToast();
        return t ? t->message() : QString();
    }

    // Delivers straight to the bar without hit testing, so a position far above it still arrives,
    // as it would for a widget that holds the mouse during a drag.
    void pointer(QEvent::Type type, QPoint global)
    {
        const QPoint local = bar->mapFromGlobal(global);
        // Qt's convention: a move names no causing button but lists the held one in buttons, while
        // a release names its button and no longer lists it as held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        // sendEvent() returns after the handler has run, so whatever the bar does at once can be
        // checked on the next line.
        QCoreApplication::sendEvent(bar, &e);
    }
    void press() { pointer(QEvent::MouseButtonPress, pressAt); }
    // Screen y grows downwards, so going up subtracts: from y = 600, moveUp(61) lands on 539.
    void moveUp(int by) { pointer(QEvent::MouseMove, pressAt - QPoint(0, by)); }
    void release(int up = 0) { pointer(QEvent::MouseButtonRelease, pressAt - QPoint(0, up)); }

    // Pressed and recording, with some real sound in the file.
    void startRecording()
    {
        // The manual clock stands still during both waits, so however long they really take, the
        // note's length starts at zero for the caller.
        press();
        // The bar waits for the device's first sound, which a loaded machine is slow to deliver.
        QVERIFY(::testing::turnUntil([this]() { return bar->isRecording(); }, std::chrono::seconds(60)));
        // Real audio has to reach the file; a loaded machine (a sanitizer build beside other
        // builds) took over five seconds for this.
        QVERIFY(::testing::turnUntil([this]() { return bar->recorder().recordedMs() >= 400; },
                                     std::chrono::seconds(60)));
    }

    static void saveShot(QWidget *w, const QString &name)
    {
        // Pictures are optional: with the variable unset nothing is grabbed or written.
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

private slots:
    // Qt Test calls this before each test function and again before each row of a data-driven one.
    void init()
    {
        // A minute apart, so no two cases name the same recording.
        static int minute = 0;
        // Recordings are named after the clock's milliseconds. The first run starts at 10:00 and
        // the second at 10:01; % 60 keeps the minute valid for QTime.
        clock = std::make_unique<ManualClock>(QDateTime(QDate(2024, 3, 1), QTime(10, minute++ % 60)));
        sent.clear();
        window = std::make_unique<QWidget>();
        window->resize(400, 700);
        auto *column = new QVBoxLayout(window.get());
        // The stretch takes the spare height and pushes the bar to the bottom of the window.
        column->addStretch(1);
        bar = new ChatVoiceRecordBar([this](const QString &path, int seconds) { sent.append({path, seconds}); },
                                     window.get());
        column->addWidget(bar);
        window->show();
        // The layout has to have placed the bar before pressAt is worked out below.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ToastUtil::navigatorKey().attach(window.get());
        pressAt = bar->mapToGlobal(bar->rect().center());
    }
    // Runs after a failed case too, so settings shared by the whole process do not leak into the
    // next one. An open call or meeting, for example, would make the bar refuse every later press.
    void cleanup()
    {
        ChatVoiceRecordBar::setPermissionRequest({});
        VoiceRecorder::setBackend({});
        CallPipManager::instance().close();
        MeetingPipManager::instance().close();
        ToastUtil::navigatorKey().detach();
        for (const Sent &s : std::as_const(sent))
            QFile::remove(s.path);
        // The window goes first and takes the bar with it, so the bar is gone before its clock.
        window.reset();
        clock.reset();
    }

    // The rows fit (dbfs + 50) / 50, held between 0.05 and 1: -25 gives 0.5, -50 gives 0 and is
    // raised to 0.05, and 3 gives 1.06 and is cut to 1.
    void meterLevelFollowsDbfs_data()
    {
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<double>("level");
        QTest::newRow("silence") << -160.0 << 0.05;
        QTest::newRow("-50 is the floor") << -50.0 << 0.05;
        QTest::newRow("-25 halfway") << -25.0 << 0.5;
        QTest::newRow("full scale") << 0.0 << 1.0;
        QTest::newRow("above full scale") << 3.0 << 1.0;
    }
    void meterLevelFollowsDbfs()
    {
        QFETCH(double, dbfs);
        QFETCH(double, level);
        QCOMPARE(VoiceWavePainter::levelOf(dbfs), level);
    }

    // Bars 0, 2, 4 and 6 grow with the level (10 or 24 times it), bars 1, 3 and 5 shrink (18 or 30
    // times 1.1 minus it), and none falls below 6. At level 0.5, bar 1 is 18 * 0.6 = 10.8 and bar
    // 2 is 24 * 0.5 = 12.
    void barHeights_data()
    {
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<QList<double>>("heights");
        QTest::newRow("-160 dBFS") << -160.0 << QList<double>{6, 18.9, 6, 31.5, 6, 18.9, 6};
        QTest::newRow("-25 dBFS") << -25.0 << QList<double>{6, 10.8, 12, 18, 12, 10.8, 6};
        QTest::newRow("0 dBFS") << 0.0 << QList<double>{10, 6, 24, 6, 24, 6, 10};
    }
    void barHeights()
    {
        QFETCH(double, dbfs);
        QFETCH(QList<double>, heights);
        const QList<QRectF> bars = VoiceWavePainter::bars(VoiceWavePainter::levelOf(dbfs), QSizeF(100, 32));
        // Checked before the loop, which uses one index for both lists.
        QCOMPARE(bars.size(), heights.size());
        for (int i = 0; i < bars.size(); ++i) {
            QVERIFY2(qAbs(bars.at(i).height() - heights.at(i)) < 1e-9, qPrintable(QString::number(i)));
            // The group of seven is centred on the canvas, each bar on its middle line.
            QCOMPARE(bars.at(i).left(), 18.0 + i * 10);
            // Seven bars 4 wide with gaps of 6 span 64, which leaves 18 on either side of a canvas
            // 100 wide.
            QCOMPARE(bars.at(i).width(), 4.0);
            QCOMPARE(bars.at(i).center().y(), 16.0);
        }
    }

    // A step of 0.02 is dropped and one of 0.04 from the kept level is taken. Input below the
    // range is raised to the minimum.
    void meterIgnoresSmallSteps()
    {
        VoiceWavePainter meter;
        meter.setLevel(0.5);
        meter.setLevel(0.52);
        QCOMPARE(meter.level(), 0.5);
        meter.setLevel(0.54);
        QCOMPARE(meter.level(), 0.54);
        meter.setLevel(-3);
        QCOMPARE(meter.level(), VoiceWavePainter::kMinLevel);
    }

    void tooShortIsDiscarded()
    {
        startRecording();
        QCOMPARE(bar->label(), QStringLiteral("松开 结束"));
        QVERIFY(bar->indicator());
        const QString path = bar->filePath();
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("voice_")));
        // Less than one whole second, so the bar has counted nothing when the finger lifts.
        clock->advance(500ms);
        release();
        // The indicator goes within the release itself; the toast may come later and is waited
        // for.
        QVERIFY(!bar->indicator());
        TURN_COMPARE(toast(), QStringLiteral("说话时间太短"));
        // Not waited for: once the toast is up the file must already be gone.
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(sent.isEmpty());
        QCOMPARE(bar->label(), QStringLiteral("按住说话"));
    }

    void oneTickSendsOneSecond()
    {
        startRecording();
        // Has to be read before the clock advances, because the name holds the time of the press.
        const QString expected = QDir::tempPath() + QStringLiteral("/voice_") + QString::number(clock->nowMs())
                                 + QStringLiteral(".m4a");
        QCOMPARE(bar->filePath(), expected);
        // One full second has passed; the remaining 200 ms do not count.
        clock->advance(1200ms);
        QCOMPARE(bar->seconds(), 1);
        release();
        TURN_COMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).seconds, 1);
        QCOMPARE(sent.at(0).path, expected);
        QFile file(expected);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.size() >= ChatVoiceRecordBar::kMinFileBytes);
        // An MPEG-4 file: its first box is "ftyp".
        QCOMPARE(file.read(8).mid(4), QByteArrayLiteral("ftyp"));
        QVERIFY(!bar->isRecording());
    }

    // The bar says it records only once sound reaches the file. A device slow to deliver (a
    // loaded machine, a headset switching profile) would otherwise lose the first seconds, a
    // short note all of them.
    void recordingBeginsWithSound()
    {
        // startRecording() would wait for 400 ms of sound and so hide the moment this case looks
        // at.
        press();
        QVERIFY(::testing::turnUntil([this]() { return bar->isRecording(); }, std::chrono::seconds(60)));
        QVERIFY2(bar->recorder().recordedMs() > 0, "recording shown before the recorder wrote any sound");
        QVERIFY(bar->indicator());
        // The clock never moved, so the note counts as zero seconds long and is thrown away.
        release();
        TURN_COMPARE(toast(), QStringLiteral("说话时间太短"));
    }

    // A second note held right after the first, while the first file is still being finished.
    void pressingAgainAtOnce()
    {
        startRecording();
        clock->advance(1200ms);
        release();
        // No events are processed between the release and this press. The 1200 ms advanced before
        // it give the second file a different name.
        press();
        QVERIFY2(::testing::turnUntil([this]() { return bar->isRecording(); }, std::chrono::seconds(20)),
                 "the second press never recorded");
        QVERIFY(::testing::turnUntil([this]() { return bar->recorder().recordedMs() >= 400; },
                                     std::chrono::seconds(60)));
        clock->advance(1200ms);
        release();
        TURN_COMPARE(sent.size(), 2);
        QVERIFY(sent.at(0).path != sent.at(1).path);
        for (const Sent &s : std::as_const(sent))
            QVERIFY2(QFileInfo(s.path).size() >= ChatVoiceRecordBar::kMinFileBytes, qPrintable(s.path));
    }

    void slidingUpCancels()
    {
        startRecording();
        const QString path = bar->filePath();
        // The boundary lies between 59 and 61 pixels above the press point: 61 enters the cancel
        // zone and 59 leaves it again.
        moveUp(61);
        QVERIFY(bar->isInCancelZone());
        QCOMPARE(bar->label(), QStringLiteral("松开手指，取消发送"));
        QVERIFY(!bar->indicator()->findChild<VoiceWavePainter *>()->isVisible());
        saveShot(window.get(), QStringLiteral("voice_record_cancel"));
        moveUp(59);
        QVERIFY(!bar->isInCancelZone());
        QCOMPARE(bar->label(), QStringLiteral("松开 结束"));
        QVERIFY(bar->indicator()->findChild<VoiceWavePainter *>()->isVisible());
        // Sideways does not matter.
        pointer(QEvent::MouseMove, pressAt + QPoint(150, -61));
        QVERIFY(bar->isInCancelZone());
        // Long enough to be sent, so only the cancel zone can explain that nothing is.
        clock->advance(2s);
        release(61);
        QVERIFY(!bar->indicator());
        TURN_VERIFY(!QFileInfo::exists(path));
        QVERIFY(sent.isEmpty());
        // Cancelling is silent, unlike a note that was too short.
        QVERIFY(toast().isEmpty());
    }

    void limitSendsEvenInTheCancelZone()
    {
        startRecording();
        moveUp(80);
        QVERIFY(bar->isInCancelZone());
        // After 58 s the bar still records; the 59th second ends the note, and the finger's place
        // in the cancel zone makes no difference.
        clock->advance(58s);
        QVERIFY(bar->isRecording());
        clock->advance(1s);
        QCOMPARE(toast(), QStringLiteral("录音已达上限，已自动发送"));
        QVERIFY(!bar->isRecording());
        TURN_COMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).seconds, ChatVoiceRecordBar::kMaxSeconds);
        QVERIFY(QFileInfo::exists(sent.at(0).path));
        // The finger lifted afterwards sends nothing more.
        release(80);
        // Would set off a ticker that had been left running.
        clock->advance(2s);
        QCoreApplication::processEvents();
        QCOMPARE(sent.size(), 1);
    }

    void meterFollowsTheMicrophone()
    {
        startRecording();
        // Sound has already reached the file, but the bar takes no sample until the clock moves.
        QCOMPARE(bar->level(), VoiceRecorder::kSilenceDbfs);
        // Each 100 ms sample takes the loudest input since the one before.
        QVERIFY(testing::turnUntil([&] { return bar->recorder().peekLevel() > -20; }));
        // Lets exactly one sample fall due, after the wait above has made sure that a loud peak is
        // there to take.
        clock->advance(100ms);
        QVERIFY(bar->level() > -20);
        // The tone is near -6 dBFS; the bound leaves a little room above full scale.
        QVERIFY(bar->level() < 0.5);
        // Taking a sample puts the held peak back to silence, so one loud moment does not colour
        // the samples after it.
        QCOMPARE(bar->recorder().peekLevel(), VoiceRecorder::kSilenceDbfs);
        auto *meter = bar->indicator()->findChild<VoiceWavePainter *>();
        // At -6 dBFS the meter would stand at 44 / 50 = 0.88.
        QCOMPARE(meter->level(), VoiceWavePainter::levelOf(bar->level()));
        saveShot(window.get(), QStringLiteral("voice_record_meter"));
        release();
        // The recorder has to finish before cleanup() destroys the bar.
        TURN_VERIFY(!bar->recorder().isRecording());
    }

    void missingFileIsNotSent()
    {
        startRecording();
        clock->advance(1200ms);
        QVERIFY(QFile::remove(bar->filePath()));
        release();
        // Only the prefix is compared, since the reason after it depends on the error.
        TURN_VERIFY(toast().startsWith(QStringLiteral("保存录音失败: ")));
        QVERIFY(sent.isEmpty());
    }

    // Stands in for the recorder: whatever it is asked to record becomes `bytes` bytes.
    static void recordBytes(int bytes)
    {
        // The byte count is captured by value because the backend is called after this helper has
        // returned. A failed write throws, which the bar reports as a recording that did not
        // start.
        VoiceRecorder::setBackend({.start = [bytes](const QString &path) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(bytes, 'a')) != bytes)
                throw std::runtime_error("test file not written");
        }});
    }

    // The rows sit on both sides of the limit: 199 bytes are refused and 200 are sent.
    void nearlyEmptyFilesAreRefused_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << 0 << true;
        QTest::newRow("199 bytes") << 199 << true;
        QTest::newRow("200 bytes") << 200 << false;
    }
    void nearlyEmptyFilesAreRefused()
    {
        QFETCH(int, bytes);
        QFETCH(bool, refused);
        // Has to be in place before the press, which is what starts the recorder.
        recordBytes(bytes);
        press();
        TURN_VERIFY(bar->isRecording());
        const QString path = bar->filePath();
        QVERIFY(QFileInfo::exists(path));
        // Held long enough: only the file's size decides.
        clock->advance(3s);
        release();
        if (refused) {
            TURN_COMPARE(toast(), QStringLiteral("说话时间太短或未录入声音"));
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(sent.isEmpty());
        } else {
            TURN_COMPARE(sent.size(), 1);
            QCOMPARE(sent.at(0).path, path);
            QCOMPARE(sent.at(0).seconds, 3);
            QCOMPARE(QFileInfo(path).size(), bytes);
            QVERIFY(toast().isEmpty());
        }
    }

    // A device that opens and never delivers: the press gives up, and leaves no file behind.
    void microphoneThatStaysSilent()
    {
        // The sound server's microphone is a pipe fed by this process; stopped, it feeds nothing.
        const QString tone = qEnvironmentVariable("ORVANE_TEST_TONE_PID");
        QVERIFY(!tone.isEmpty());
        QVERIFY(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-STOP"), tone}) == 0);
        // Resumes the tone on every way out, including a failed check; otherwise later cases would
        // get no sound.
        const auto resume = qScopeGuard(
            [tone] { QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-CONT"), tone}); });
        // What the pipe still held.
        QTest::qWait(300);
        press();
        // The file is named before any sound arrives, so a path exists while isRecording() is
        // still false.
        TURN_VERIFY(!bar->filePath().isEmpty());
        const QString path = bar->filePath();
        QVERIFY(!bar->isRecording());
        // Reaches the time limit for the first sound on the manual clock, without waiting for
        // real.
        clock->advance(std::chrono::milliseconds(VoiceRecorder::kFirstSoundMs));
        TURN_COMPARE(toast(), QStringLiteral("开始录音失败: 录音设备无响应"));
        QVERIFY(!bar->isRecording());
        QVERIFY(!bar->indicator());
        TURN_VERIFY(!QFileInfo::exists(path));
        // The button is still down when the bar gives up, so the late release must be ignored.
        release();
        QCoreApplication::processEvents();
        QVERIFY(sent.isEmpty());
    }

    void recorderThatWillNotStart()
    {
        VoiceRecorder::setBackend({.start = [](const QString &) { throw std::runtime_error("设备忙"); }});
        press();
        TURN_COMPARE(toast(), QStringLiteral("开始录音失败: 设备忙"));
        // The failure ends the press although no release has been sent yet.
        QVERIFY(!bar->isPressed());
        QVERIFY(!bar->isRecording());
        QVERIFY(!bar->indicator());
        QCOMPARE(bar->label(), QStringLiteral("按住说话"));
        // No ticker was left running and the release finds nothing to send.
        clock->advance(2s);
        QCOMPARE(bar->seconds(), 0);
        release();
        QCoreApplication::processEvents();
        QVERIFY(sent.isEmpty());

        // The next press starts afresh.
        recordBytes(400);
        // The 400-byte file is above the size limit, so this note can be sent.
        press();
        TURN_VERIFY(bar->isRecording());
        QVERIFY(bar->indicator());
        clock->advance(1s);
        release();
        TURN_COMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).seconds, 1);
    }

    void refusedDuringCallsAndMeetings_data()
    {
        QTest::addColumn<bool>("meeting");
        QTest::newRow("call") << false;
        QTest::newRow("meeting") << true;
    }
    void refusedDuringCallsAndMeetings()
    {
        QFETCH(bool, meeting);
        int asked = 0;
        // Counts the prompts. A count of zero shows that the bar checks for a call or meeting
        // before it asks for the microphone.
        ChatVoiceRecordBar::setPermissionRequest([&asked]() -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        });
        if (meeting)
            testing::holdMeeting(QStringLiteral("room-1"));
        else
            testing::startCall(QStringLiteral("42"));
        press();
        QCOMPARE(toast(), QStringLiteral("通话中，无法发送语音消息"));
        QCOMPARE(asked, 0);
        QVERIFY(!bar->isPressed());
        QVERIFY(!bar->isRecording());
        QVERIFY(!bar->indicator());
        release();
        QVERIFY(sent.isEmpty());
    }

    void refusedPermission()
    {
        ChatVoiceRecordBar::setPermissionRequest([]() -> QCoro::Task<bool> { co_return false; });
        press();
        TURN_COMPARE(toast(), QStringLiteral("请开启麦克风权限以发送语音消息"));
        QVERIFY(!bar->isPressed());
        QVERIFY(!bar->isRecording());
    }

    void releasedDuringThePromptRecordsNothing()
    {
        // The prompt stays open for one second of manual time, so the release below falls while it
        // is still unanswered.
        ChatVoiceRecordBar::setPermissionRequest([this]() -> QCoro::Task<bool> {
            co_await clock->sleep(1s);
            co_return true;
        });
        press();
        QVERIFY(bar->isPressed());
        release();
        // The prompt now answers yes, but the finger has gone, so that answer must not start a
        // recording.
        clock->advance(1s);
        QCoreApplication::processEvents();
        QVERIFY(!bar->isRecording());
        QVERIFY(!bar->recorder().isRecording());
        QVERIFY(!bar->indicator());
        // A second press once the prompt is over starts normally.
        ChatVoiceRecordBar::setPermissionRequest({});
        startRecording();
        release();
        TURN_COMPARE(toast(), QStringLiteral("说话时间太短"));
    }

    void theComposerHandsOnTheRecording()
    {
        ChatInputHost host(400);
        host.voiceMode = true;
        host.apply();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy voice(host.bar, &ChatInputBar::sendVoiceRequested);
        // From here the helpers drive the composer's own bar instead of the one from init(), so
        // pressAt is worked out again for the new window.
        bar = host.bar->findChild<ChatVoiceRecordBar *>();
        QVERIFY(bar && bar->isVisible());
        pressAt = bar->mapToGlobal(bar->rect().center());
        startRecording();
        // The indicator floats over the whole window, not inside the composer.
        QCOMPARE(bar->indicator()->parentWidget(), &host);
        clock->advance(2s);
        release();
        TURN_COMPARE(voice.size(), 1);
        // Puts the file on the list that cleanup() deletes; the signal carries the path first and
        // the seconds second.
        sent.append({voice.at(0).at(0).toString(), voice.at(0).at(1).toInt()});
        QCOMPARE(sent.at(0).seconds, 2);
        QVERIFY(QFileInfo(sent.at(0).path).size() >= ChatVoiceRecordBar::kMinFileBytes);
        // The host destroys this bar when the function returns; init() sets the pointer again for
        // the next case.
        bar = nullptr;
    }

    void leavingVoiceModeDiscards()
    {
        startRecording();
        const QString path = bar->filePath();
        clock->advance(3s);
        // Hiding alone ends the note, with no release sent. At 3 s it would otherwise be long
        // enough to send.
        bar->hide();
        QVERIFY(!bar->isRecording());
        QVERIFY(!bar->indicator());
        TURN_VERIFY(!QFileInfo::exists(path));
        QVERIFY(sent.isEmpty());
    }
};

// Runs the private slots as tests, apart from init(), cleanup() and the _data functions. The
// include after it is needed because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestChatVoiceRecord)
#include "test_chat_voice_record.moc"
