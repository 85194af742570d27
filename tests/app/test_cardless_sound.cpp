// A machine without a sound card: the client plays a voice note as it starts up, and the
// terminal it was started from stays clean.
#include "app/my_app.h"
#include "core/common/cardless_sound.h"
#include "features/chat/services/voice_player_manager.h"

#include "support/wait_for.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Everything the process writes to its stderr (its own and the libraries') while it is held.
class StderrCapture final {
public:
    // Works on the file descriptor, not on a stream object, so output from C libraries is caught
    // too. Stderr is flushed first so that text already buffered goes to the terminal and not into
    // the file.
    explicit StderrCapture(const QString &file)
        : _file(file)
    {
        ::fflush(stderr);
        // Keeps a second descriptor for the real stderr; without it there would be no way back
        // after dup2().
        _saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { release(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Puts the real stderr back and returns what was written meanwhile. It may be called again, as
    // the destructor does: the restore is then skipped and only the file is read.
    QByteArray release()
    {
        if (_saved >= 0) {
            ::fflush(stderr);
            ::dup2(_saved, STDERR_FILENO);
            ::close(_saved);
            _saved = -1;
        }
        QFile in(_file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

private:
    QString _file;
    // -1 means nothing is held, either before the capture or after release().
    int _saved = -1;
};

} // namespace

class TestCardlessSound final : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Qt Test runs this once before the other slots, so the hooks are in place before any sound is
    // played.
    void initTestCase()
    {
        // As the client does before anything else.
        MyApp::installProcessHooks();
    }

    void cardListings_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<bool>("hasCards");
        // A listing can have text and still name no card, so being non-empty is not enough.
        QTest::newRow("none listed") << QByteArray("--- no soundcards ---\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("one card") << QByteArray(" 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                                "                      HDA Intel PCH at 0xf7f10000 irq 33\n")
                                  << true;
        // The first index need not be 0, and in the next row it fills both columns, with no
        // leading space.
        QTest::newRow("a second card only") << QByteArray(" 1 [Device         ]: USB-Audio - USB Audio Device\n")
                                            << true;
        QTest::newRow("two-digit index") << QByteArray("10 [Loopback       ]: Loopback - Loopback\n") << true;
    }
    void cardListings()
    {
        QFETCH(QByteArray, listing);
        QFETCH(bool, hasCards);
        QCOMPARE(listsSoundCards(listing), hasCards);
    }

    void voiceNotePlaysWithoutWritingToTheTerminal()
    {
        // With a real card the cardless path would not be exercised, so the test is skipped. If
        // the listing cannot be opened, the test goes ahead.
        QFile cards(QStringLiteral("/proc/asound/cards"));
        if (cards.open(QIODevice::ReadOnly) && listsSoundCards(cards.readAll()))
            QSKIP("this machine has a sound card");
        const QString clip = dir.filePath(QStringLiteral("note.m4a"));
        QProcess make;
        make.start(QStringLiteral("gst-launch-1.0"),
                   {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=20"),
                    QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"),
                    QStringLiteral("voaacenc"), QStringLiteral("!"), QStringLiteral("mp4mux"), QStringLiteral("!"),
                    QStringLiteral("filesink"), QStringLiteral("location=") + clip});
        // Also covers a missing gst-launch-1.0: a process that did not start makes
        // waitForFinished() return false.
        if (!make.waitForFinished(60000) || make.exitCode() != 0)
            QSKIP("no AAC encoder to make a clip with");

        // Starts only once the clip exists, so just the playback is measured.
        StderrCapture capture(dir.filePath(QStringLiteral("stderr")));
        bool ended = false;
        QString error;
        VoicePlayerManager::play(
            clip, QStringLiteral("m1"), [&](const QString &message) { error = message; }, {},
            [&](const QString &) { ended = true; });
        // Stops at the end of the clip or at the first error, whichever comes first, and gives up
        // after 20 seconds.
        const bool finished = ::testing::turnUntil([&]() { return ended || !error.isEmpty(); }, 20s);
        // Released before the checks, so that their own failure messages reach the terminal and
        // not the file.
        const QByteArray written = capture.release();
        // A failed QVERIFY returns at once, and the callbacks hold references to locals of this
        // function, so playback is stopped before the first check.
        VoicePlayerManager::stopCurrent();
        QVERIFY(finished);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(written.isEmpty(), written.constData());
    }
};

QTEST_MAIN(TestCardlessSound)
#include "test_cardless_sound.moc"
